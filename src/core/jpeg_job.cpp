/*
 * Runs EncodeJpeg over the bitmap on a thread that the constructor starts, with the bytes
 * collected in jpeg_. Take joins that thread, or encodes inline when none could be started, then
 * hands over the bytes or the exception the encoding raised. The destructor sets stop_, which the
 * row source checks before each block of rows, so an unwanted encoding ends early and quietly.
 */
#include "core/jpeg_job.h"

#include <system_error>
#include <utility>

#include "core/bytes_sink.h"
#include "core/jpeg.h"

namespace kwp::core {

namespace {

struct Stopped {};

// The bitmap's rows, until the job is asked to stop.
class StoppableRows final : public RowSource {
public:
    StoppableRows(const Bitmap& bitmap, const std::atomic<bool>& stop) : rows_(bitmap), stop_(stop) {}
    int Width() const override { return rows_.Width(); }
    int Height() const override { return rows_.Height(); }
    RowLayout Layout() const override { return rows_.Layout(); }
    int Rows(int first, int most, const uint8_t** rows) override {
        // Checked once per request for rows, so a stop takes effect at the next block and never in
        // the middle of one.
        if (stop_.load(std::memory_order_relaxed)) throw Stopped{};
        return rows_.Rows(first, most, rows);
    }

private:
    BitmapRows rows_;
    const std::atomic<bool>& stop_;
};

}  // namespace

JpegJob::JpegJob(const Bitmap& bitmap, int quality) : bitmap_(bitmap), quality_(quality) {
    try {
        thread_ = std::thread([this] { Encode(); });
    } catch (const std::system_error&) {
        // No thread to be had: Take() does the work.
    }
}

JpegJob::~JpegJob() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
}

void JpegJob::Encode() {
    try {
        StoppableRows rows(bitmap_, stop_);
        BytesSink sink(jpeg_);
        EncodeJpeg(rows, quality_, sink);
    } catch (const Stopped&) {
    } catch (...) {
        // Any other failure is kept for Take to rethrow on the caller's thread; a Stopped ends the
        // encoding with no failure recorded.
        failure_ = std::current_exception();
    }
}

Bytes JpegJob::Take() {
    if (thread_.joinable())
        thread_.join();
    else
        Encode();
    // The exchange leaves failure_ empty once the failure is rethrown.
    if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
    return std::move(jpeg_);
}

}  // namespace kwp::core
