/*
 * Copies the primary output with wlroots' screencopy protocol, on a connection of the program's
 * own, with every wait bounded by kWlrCopyWait. ProbeWlrScreenCopy and CopyScreen each connect
 * afresh and bind wl_shm, the manager and every wl_output. Each then picks the output whose
 * connector name is Qt's primary screen and asks for a frame, to learn which shared-memory buffers
 * it accepts. The probe stops there. CopyScreen has the frame copied either straight into the
 * snapshot's shared bitmap, when its layout fits, or into sealed scratch memory that CopyUpright
 * reads into the bitmap.
 */
#include "wlr_screen_copy.h"

#include <QGuiApplication>
#include <QScreen>
#include <fcntl.h>
#include <sys/mman.h>
#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>

#include "core/error.h"
#include "core/unique_fd.h"
#include "posix/shared_bitmap.h"
#include "screen_pixels.h"
#include "wl_connection.h"
#include "wlr-screencopy-unstable-v1-client-protocol.h"

namespace kwp::qt {

namespace {

using Clock = std::chrono::steady_clock;
using Deadline = WlConnection::Deadline;

// Release, which also tells the compositor, exists only from WL_OUTPUT_RELEASE_SINCE_VERSION on;
// an older proxy is destroyed on the client side only.
void DropOutput(wl_output* output) {
    if (wl_output_get_version(output) >= WL_OUTPUT_RELEASE_SINCE_VERSION)
        wl_output_release(output);
    else
        wl_output_destroy(output);
}

struct Output {
    WlOwned<wl_output, DropOutput> proxy;
    std::string name;  // the connector's ("HEADLESS-1", "DP-2"), from version 4
    // Stays normal when no geometry event comes.
    int32_t transform = WL_OUTPUT_TRANSFORM_NORMAL;
};

// What one connection sees of the compositor. Members go in reverse order:
// the proxies before the connection they live on.
struct Compositor {
    std::unique_ptr<WlConnection> connection;
    WlOwned<wl_registry, wl_registry_destroy> registry;
    WlOwned<wl_shm, wl_shm_destroy> shm;
    WlOwned<zwlr_screencopy_manager_v1, zwlr_screencopy_manager_v1_destroy> manager;
    std::vector<std::unique_ptr<Output>> outputs;
};

// Only the transform is kept; CopyScreen gives it to the chosen offer, which CopyUpright then
// undoes.
void OutputGeometry(void* data, wl_output*, int32_t, int32_t, int32_t, int32_t, int32_t, const char*, const char*,
                    int32_t transform) {
    static_cast<Output*>(data)->transform = transform;
}
void OutputMode(void*, wl_output*, uint32_t, int32_t, int32_t, int32_t) {}
void OutputDone(void*, wl_output*) {}
void OutputScale(void*, wl_output*, int32_t) {}
// Only version 4 sends names; below it every name stays empty, and PrimaryOutputIndex can then
// match only a lone output.
void OutputName(void* data, wl_output*, const char* name) { static_cast<Output*>(data)->name = name; }
void OutputDescription(void*, wl_output*, const char*) {}
const wl_output_listener kOutputListener = {OutputGeometry, OutputMode,  OutputDone,
                                            OutputScale,    OutputName, OutputDescription};

void Global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
    auto* compositor = static_cast<Compositor*>(data);
    // The first global of each kind is kept; a later announcement of the same kind is not bound.
    if (std::strcmp(interface, wl_shm_interface.name) == 0 && !compositor->shm) {
        compositor->shm.reset(static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1)));
    } else if (std::strcmp(interface, zwlr_screencopy_manager_v1_interface.name) == 0 && !compositor->manager) {
        // Bound at most at version 3, the version whose buffer_done event FrameBufferDone handles.
        compositor->manager.reset(static_cast<zwlr_screencopy_manager_v1*>(wl_registry_bind(
            registry, name, &zwlr_screencopy_manager_v1_interface, std::min<uint32_t>(version, 3))));
    } else if (std::strcmp(interface, wl_output_interface.name) == 0) {
        // Each Output lives on the heap, so the pointer given to its listener stays valid while
        // `outputs` grows.
        auto output = std::make_unique<Output>();
        output->proxy.reset(static_cast<wl_output*>(
            wl_registry_bind(registry, name, &wl_output_interface, std::min<uint32_t>(version, 4))));
        wl_output_add_listener(output->proxy.get(), &kOutputListener, output.get());
        compositor->outputs.push_back(std::move(output));
    }
}
void GlobalRemoved(void*, wl_registry*, uint32_t) {}  // a copy of a removed output fails on its own
const wl_registry_listener kRegistryListener = {Global, GlobalRemoved};

// One copy of an output: first the buffers it can go into, then the copy.
struct Frame {
    WlOwned<zwlr_screencopy_frame_v1, zwlr_screencopy_frame_v1_destroy> proxy;
    std::vector<CopiedBuffer> offers;  // shared-memory buffers only
    bool described = false;
    bool ready = false;
    bool failed = false;
    uint32_t flags = 0;
};

// Sizes past INT32_MAX are clamped so they fit CopiedBuffer's int fields.
void FrameBuffer(void* data, zwlr_screencopy_frame_v1* proxy, uint32_t format, uint32_t width, uint32_t height,
                 uint32_t stride) {
    auto* frame = static_cast<Frame*>(data);
    CopiedBuffer offer;
    offer.format = format;
    offer.width = int(std::min<uint32_t>(width, INT32_MAX));
    offer.height = int(std::min<uint32_t>(height, INT32_MAX));
    offer.stride = int(std::min<uint32_t>(stride, INT32_MAX));
    frame->offers.push_back(offer);
    // Before version 3 this is the only description there is.
    if (zwlr_screencopy_frame_v1_get_version(proxy) < ZWLR_SCREENCOPY_FRAME_V1_BUFFER_DONE_SINCE_VERSION)
        frame->described = true;
}
void FrameFlags(void* data, zwlr_screencopy_frame_v1*, uint32_t flags) { static_cast<Frame*>(data)->flags = flags; }
void FrameReady(void* data, zwlr_screencopy_frame_v1*, uint32_t, uint32_t, uint32_t) {
    static_cast<Frame*>(data)->ready = true;
}
void FrameFailed(void* data, zwlr_screencopy_frame_v1*) { static_cast<Frame*>(data)->failed = true; }
void FrameDamage(void*, zwlr_screencopy_frame_v1*, uint32_t, uint32_t, uint32_t, uint32_t) {}
void FrameDmabuf(void*, zwlr_screencopy_frame_v1*, uint32_t, uint32_t, uint32_t) {}
// From version 3 this event ends the offers, which may name several formats.
void FrameBufferDone(void* data, zwlr_screencopy_frame_v1*) { static_cast<Frame*>(data)->described = true; }
const zwlr_screencopy_frame_v1_listener kFrameListener = {FrameBuffer, FrameFlags,  FrameReady,    FrameFailed,
                                                          FrameDamage, FrameDmabuf, FrameBufferDone};

// Why the compositor cannot be used, in words that follow "the screen copy
// ... :"; empty when a wait ended as wanted.
std::string WaitProblem(const Compositor& compositor, WlConnection::Wait wait) {
    if (wait == WlConnection::Wait::TimedOut)
        return "the compositor did not answer within " + std::to_string(kWlrCopyWait.count() / 1000) + " seconds";
    if (wait == WlConnection::Wait::Broken)
        return "the connection to the compositor broke off (" + compositor.connection->Failure() + ")";
    return {};
}

// Connects and learns the globals and the outputs' names and transforms.
std::string Connect(Compositor& compositor, Deadline deadline) {
    std::string why;
    compositor.connection = WlConnection::Open(why);
    if (!compositor.connection) return why;
    compositor.registry.reset(wl_display_get_registry(compositor.connection->Display()));
    // Global writes straight into `compositor` through this pointer, so `compositor` must stay
    // where it is while the connection is read.
    wl_registry_add_listener(compositor.registry.get(), &kRegistryListener, &compositor);
    // The first round trip binds the globals, the second brings the outputs' events.
    for (int trip = 0; trip < 2; ++trip)
        if (std::string problem = WaitProblem(compositor, compositor.connection->RoundTrip(deadline));
            !problem.empty())
            return problem;
    return {};
}

std::string QtPrimaryName() {
    QScreen* primary = QGuiApplication::primaryScreen();
    return primary ? primary->name().toStdString() : std::string();
}

Output* PrimaryOutput(const Compositor& compositor) {
    std::vector<std::string> names;
    // Names are gathered in the order of `outputs`, so the index found maps straight back to it.
    for (const auto& output : compositor.outputs) names.push_back(output->name);
    const int index = PrimaryOutputIndex(names, QtPrimaryName());
    return index < 0 ? nullptr : compositor.outputs[size_t(index)].get();
}

// Asks for a copy of `output` and waits for the buffers it can go into.
std::string Describe(Compositor& compositor, Output& output, Frame& frame, Deadline deadline) {
    // Overlay cursor 0: the pointer is left out of the copy.
    frame.proxy.reset(zwlr_screencopy_manager_v1_capture_output(compositor.manager.get(), 0, output.proxy.get()));
    zwlr_screencopy_frame_v1_add_listener(frame.proxy.get(), &kFrameListener, &frame);
    const auto wait =
        compositor.connection->DispatchUntil([&] { return frame.described || frame.failed; }, deadline);
    if (std::string problem = WaitProblem(compositor, wait); !problem.empty()) return problem;
    // A failed event before the description ends the copy here.
    if (frame.failed) return "the compositor refused to copy the primary display";
    return {};
}

// The offer read best: the bitmap's own format first.
std::optional<CopiedBuffer> BestOffer(const Frame& frame) {
    // Lower rank wins and a tie keeps the earlier offer; offers XBGR8888 (1) then XRGB8888 (0)
    // give XRGB8888.
    std::optional<CopiedBuffer> best;
    for (const CopiedBuffer& offer : frame.offers) {
        const int rank = FormatRank(offer.format);
        if (rank >= 0 && LayoutIsSound(offer) && (!best || rank < FormatRank(best->format))) best = offer;
    }
    return best;
}

std::string Unreadable(const Frame& frame) {
    std::string formats;
    // No shm offer at all means the frame was described only with dma-bufs, whose events are not
    // recorded.
    for (const CopiedBuffer& offer : frame.offers) formats += (formats.empty() ? "" : ", ") + FormatName(offer.format);
    return "the compositor offers the screen only " +
           (formats.empty() ? std::string("as a dma-buf") : "in pixel formats this program cannot read (" + formats + ")");
}

// Shared memory the compositor copies into when the bitmap cannot take the
// copy as it comes; gone with the copy. As the snapshot's memory, every page
// is reserved at once and the file sealed against shrinking, so that neither
// side meets a missing page (SIGBUS) while the copy is written or read.
class ScratchMemory {
public:
    // On any failure `map_` stays MAP_FAILED, so Valid is false, and `fd_` closes itself.
    explicit ScratchMemory(size_t bytes) : bytes_(bytes) {
        fd_ = core::UniqueFd(::memfd_create("kwpshot-screen-copy", MFD_CLOEXEC | MFD_ALLOW_SEALING));
        if (!fd_.Valid()) return;
        int error;
        // posix_fallocate returns its error instead of setting errno; an interrupted call is tried
        // again.
        do error = ::posix_fallocate(fd_.Get(), 0, off_t(bytes));
        while (error == EINTR);
        if (error != 0) return;
        ::fcntl(fd_.Get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_SEAL);
        // Read-only: the program only reads what the compositor wrote.
        map_ = ::mmap(nullptr, bytes, PROT_READ, MAP_SHARED, fd_.Get(), 0);
    }
    ~ScratchMemory() {
        if (map_ != MAP_FAILED) ::munmap(map_, bytes_);
    }
    ScratchMemory(const ScratchMemory&) = delete;
    ScratchMemory& operator=(const ScratchMemory&) = delete;
    bool Valid() const { return map_ != MAP_FAILED; }
    int Fd() const { return fd_.Get(); }
    const uint8_t* Pixels() const { return static_cast<const uint8_t*>(map_); }

private:
    core::UniqueFd fd_;
    void* map_ = MAP_FAILED;
    size_t bytes_;
};

class WlrScreenCopy : public ScreenCopy {
public:
    const char* Name() const override { return "wlroots"; }
    core::Bitmap CopyScreen(const QRect& device) override;
};

core::Bitmap WlrScreenCopy::CopyScreen(const QRect& device) {
    // One deadline covers the connection, the description and the copy: a slow start leaves less
    // time for the copy.
    const Deadline deadline = Clock::now() + kWlrCopyWait;
    auto fail = [](const std::string& why) { return core::Error("The screen copy failed: " + why); };
    Compositor compositor;
    if (std::string why = Connect(compositor, deadline); !why.empty()) throw fail(why);
    // The probe found these at start, but this new connection may not.
    if (!compositor.manager || !compositor.shm) throw fail("the compositor no longer offers it");
    Output* output = PrimaryOutput(compositor);
    if (!output) throw fail("the primary display is gone");
    Frame frame;
    if (std::string why = Describe(compositor, *output, frame, deadline); !why.empty()) throw fail(why);
    std::optional<CopiedBuffer> layout = BestOffer(frame);
    if (!layout) throw fail(Unreadable(frame));
    // The transform belongs to the output, not the frame, so it is set on the chosen offer here.
    layout->transform = output->transform;

    // The bitmap has the display's size in device pixels, which can differ from the buffer's;
    // CopyUpright scales when it does.
    core::Bitmap bitmap = NewSharedBitmap(device.width(), device.height(), 24);
    const std::optional<SharedPixels> shared = SharedPixelsOf(bitmap);
    if (!shared) throw fail("no shared memory for the picture");
    // Straight into the bitmap when it can take the copy as it comes; else
    // into scratch memory that is then read into it.
    const bool straight = BitmapTakesCopy(*layout, bitmap);
    std::optional<ScratchMemory> scratch;
    int fd = shared->fd;
    size_t bytes = shared->bytes;
    if (!straight) {
        // Scratch memory is sized by the offer: a 3840x2160 buffer with stride 15360 needs
        // 33,177,600 bytes.
        bytes = size_t(layout->stride) * size_t(layout->height);
        scratch.emplace(bytes);
        if (!scratch->Valid()) throw fail("no shared memory for the copy");
        fd = scratch->Fd();
    }
    // wl_shm_create_pool takes its size as an int32_t.
    if (bytes > size_t(INT32_MAX)) throw fail("the screen is too large");
    WlOwned<wl_buffer, wl_buffer_destroy> buffer;
    {
        // The pool is destroyed at the end of the block; the buffer made from it keeps using the
        // memory.
        WlOwned<wl_shm_pool, wl_shm_pool_destroy> pool(wl_shm_create_pool(compositor.shm.get(), fd, int32_t(bytes)));
        buffer.reset(wl_shm_pool_create_buffer(pool.get(), 0, layout->width, layout->height, layout->stride,
                                               layout->format));
    }
    // The buffer is destroyed on return, which comes only after ready, failed, the deadline or a
    // broken connection.
    zwlr_screencopy_frame_v1_copy(frame.proxy.get(), buffer.get());
    const auto wait = compositor.connection->DispatchUntil([&] { return frame.ready || frame.failed; }, deadline);
    if (std::string why = WaitProblem(compositor, wait); !why.empty()) throw fail(why);
    if (frame.failed) throw fail("the compositor could not copy the primary display");

    // The flags event comes before ready, so it is read only now.
    layout->yInvert = (frame.flags & ZWLR_SCREENCOPY_FRAME_V1_FLAGS_Y_INVERT) != 0;
    // Converted copies come out upright from CopyUpright; a straight copy with bottom-up rows is
    // turned over in place.
    if (!straight)
        CopyUpright(scratch->Pixels(), *layout, bitmap);
    else if (layout->yInvert)
        FlipRows(bitmap);
    return bitmap;
}

}  // namespace

// An exact name match wins; otherwise a lone output is taken even with an empty or other name.
// Names {""} with primary "DP-2" give 0, and {"", ""} give -1.
int PrimaryOutputIndex(const std::vector<std::string>& outputNames, const std::string& primaryName) {
    if (!primaryName.empty())
        for (size_t i = 0; i < outputNames.size(); ++i)
            if (outputNames[i] == primaryName) return int(i);
    return outputNames.size() == 1 ? 0 : -1;
}

// Proves only that a copy can be asked for and read: `frame` is destroyed uncopied when this
// returns.
ScreenCopyProbe ProbeWlrScreenCopy() {
    const Deadline deadline = Clock::now() + kWlrCopyWait;
    auto declined = [](std::string why) { return ScreenCopyProbe{nullptr, std::move(why)}; };
    Compositor compositor;
    if (std::string why = Connect(compositor, deadline); !why.empty()) return declined(why);
    if (!compositor.manager) return declined("the compositor offers no zwlr_screencopy_manager_v1");
    if (!compositor.shm) return declined("the compositor offers no wl_shm");
    Output* output = PrimaryOutput(compositor);
    if (!output)
        return declined("none of the compositor's " + std::to_string(compositor.outputs.size()) +
                        " outputs is known as Qt's primary display \"" + QtPrimaryName() + "\"");
    // Which buffers a copy could go into: asked, and the frame dropped uncopied.
    Frame frame;
    if (std::string why = Describe(compositor, *output, frame, deadline); !why.empty()) return declined(why);
    if (!BestOffer(frame)) return declined(Unreadable(frame));
    return {std::make_unique<WlrScreenCopy>(), {}};
}

}  // namespace kwp::qt
