#pragma once
// A JPEG of a bitmap made on a thread of its own, so that the caller can use
// the same pixels meanwhile (write them to the bitmap file): the two together
// take about as long as the longer of them, not their sum.
#include <atomic>
#include <exception>
#include <thread>

#include "core/bitmap.h"
#include "core/file_io.h"

namespace kwp::core {

class JpegJob {
public:
    // Starts encoding `bitmap` at `quality` (as EncodeJpeg). The bitmap must
    // stay alive and unchanged until Take() or the destructor. Where no
    // thread can be started, Take() encodes on the caller's thread.
    JpegJob(const Bitmap& bitmap, int quality);
    JpegJob(const Bitmap&&, int) = delete;  // the bitmap must outlive the job
    // Stops the encoding at its next block of rows and waits for it.
    ~JpegJob();
    JpegJob(const JpegJob&) = delete;
    JpegJob& operator=(const JpegJob&) = delete;

    const Bitmap& Source() const { return bitmap_; }
    int Quality() const { return quality_; }

    // Waits for the JPEG and hands it over (once); throws what the encoding
    // threw.
    Bytes Take();

private:
    void Encode();

    const Bitmap& bitmap_;
    const int quality_;
    std::atomic<bool> stop_{false};
    Bytes jpeg_;
    std::exception_ptr failure_;
    std::thread thread_;
};

}  // namespace kwp::core
