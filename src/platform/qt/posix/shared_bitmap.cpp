#include "shared_bitmap.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <set>
#include <string>

#include "core/error.h"
#include "core/unique_fd.h"

namespace kwp::qt {

namespace {

// The memory behind shared bitmaps; unmapped and closed with the last bitmap
// that uses it.
struct SharedMemory {
    core::UniqueFd fd;
    void* map = MAP_FAILED;
    size_t bytes = 0;
    uint64_t serial = 0;
    ~SharedMemory();
};

// Which lenders are ours (the program runs on one thread).
std::set<const void*>& Live() {
    static std::set<const void*> live;
    return live;
}

SharedMemory::~SharedMemory() {
    Live().erase(this);
    if (map != MAP_FAILED) ::munmap(map, bytes);
}

// Sizes the memory and reserves every page of it now. A page of a memfd is
// only taken at its first write, and one that cannot be had then (shared
// memory full, or limited) kills the program with SIGBUS; reserved here, the
// lack is an error. Sealed against shrinking, so the compositor, which maps
// it too, cannot cut it short under the program either.
void Reserve(int fd, size_t bytes) {
    int error;
    do error = ::posix_fallocate(fd, 0, off_t(bytes));
    while (error == EINTR);
    if (error != 0)
        throw core::Error("Not enough memory for the screen's copy (" + std::to_string(bytes >> 20) +
                          " MiB): " + std::strerror(error));
    ::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_SEAL);
}

}  // namespace

core::Bitmap NewSharedBitmap(int width, int height, int bitsPerPixel) {
    if (width <= 0 || height <= 0) return core::Bitmap(width, height, bitsPerPixel);
    static uint64_t serials = 0;
    auto memory = std::make_shared<SharedMemory>();
    memory->serial = ++serials;
    memory->bytes = size_t(width) * size_t(height) * 4;
    memory->fd = core::UniqueFd(::memfd_create("kwpshot-snapshot", MFD_CLOEXEC | MFD_ALLOW_SEALING));
    if (!memory->fd.Valid()) return core::Bitmap(width, height, bitsPerPixel);
    Reserve(memory->fd.Get(), memory->bytes);
    memory->map = ::mmap(nullptr, memory->bytes, PROT_READ | PROT_WRITE, MAP_SHARED, memory->fd.Get(), 0);
    if (memory->map == MAP_FAILED) return core::Bitmap(width, height, bitsPerPixel);
    Live().insert(memory.get());
    auto* pixels = static_cast<uint32_t*>(memory->map);
    return core::Bitmap::Over(width, height, bitsPerPixel, pixels, std::move(memory));
}

std::optional<SharedPixels> SharedPixelsOf(const core::Bitmap& bitmap) {
    const void* lender = bitmap.Lender();
    if (!lender || !Live().count(lender)) return std::nullopt;
    const auto* memory = static_cast<const SharedMemory*>(lender);
    // Only a bitmap that spans the whole memory can be shown from it.
    if (static_cast<const void*>(bitmap.Data()) != memory->map ||
        size_t(bitmap.Width()) * size_t(bitmap.Height()) * 4 != memory->bytes)
        return std::nullopt;
    return SharedPixels{memory->fd.Get(), memory->bytes, memory->serial};
}

}  // namespace kwp::qt
