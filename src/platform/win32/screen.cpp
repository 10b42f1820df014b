#include "platform/win32/screen.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/error.h"

namespace kwp::platform::win32 {
namespace {

constexpr int kBandPixels = 64 * 1024;
constexpr uint32_t kOpaque = 0xFF000000u;

}  // namespace

int DisplayBitmapDepth() {
    WindowDc screen(nullptr);
    const int depth = screen ? GetDeviceCaps(screen.Get(), BITSPIXEL) : 32;
    return depth == 24 ? 24 : 32;
}

BITMAPINFO TopDownInfo(int width, int height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    return info;
}

core::Bitmap CopyScreenArea(int width, int height) {
    WindowDc screen(nullptr);
    if (!screen) throw core::Error("Canvas does not allow drawing");
    const int depth = GetDeviceCaps(screen.Get(), BITSPIXEL) == 24 ? 24 : 32;
    core::Bitmap copy(width, height, depth);
    if (copy.Empty()) return copy;

    MemoryDc memory(CreateCompatibleDC(screen.Get()));
    BITMAPINFO info = TopDownInfo(width, height);
    void* bits = nullptr;
    BitmapHandle section(CreateDIBSection(screen.Get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!memory || !section || !bits) throw core::Error("Out of system resources");
    {
        Selection selected(memory.Get(), section.Get());
        if (!BitBlt(memory.Get(), 0, 0, width, height, screen.Get(), 0, 0, SRCCOPY))
            throw core::Error("Canvas does not allow drawing");
        GdiFlush();
    }
    // The section's rows are 0x??RRGGBB words already; the top byte is not
    // part of the picture.
    std::memcpy(copy.Data(), bits, static_cast<size_t>(width) * height * 4);
    for (uint32_t* p = copy.Data(), *end = p + static_cast<size_t>(width) * height; p != end; ++p) *p &= 0x00ffffff;
    return copy;
}

BitmapHandle ToDeviceBitmap(const core::Bitmap& bitmap) {
    WindowDc screen(nullptr);
    if (!screen) throw core::Error("Canvas does not allow drawing");
    const int width = bitmap.Width(), height = bitmap.Height();
    BitmapHandle device(CreateCompatibleBitmap(screen.Get(), width, height));
    if (!device) throw core::Error("Out of system resources");
    // The rows go over a band at a time, each pixel with its alpha byte 255
    // (the bitmap's top bytes are 0, or anything in lent memory), so that a
    // program that honours alpha in a 32-bit bitmap shows it opaque. The
    // bands are bottom-up: SetDIBits counts its scan lines from the bottom.
    const int bandRows = std::clamp(kBandPixels / std::max(width, 1), 1, std::max(height, 1));
    std::vector<uint32_t> band(static_cast<size_t>(width) * bandRows);
    BITMAPINFO info = TopDownInfo(width, height);
    info.bmiHeader.biHeight = height;
    for (int top = 0; top < height; top += bandRows) {
        const int rows = std::min(bandRows, height - top);
        for (int i = 0; i < rows; ++i) {
            const uint32_t* from = bitmap.Row(top + rows - 1 - i);
            uint32_t* to = band.data() + static_cast<size_t>(i) * width;
            for (int x = 0; x < width; ++x) to[x] = from[x] | kOpaque;
        }
        if (!SetDIBits(screen.Get(), device.Get(), static_cast<UINT>(height - top - rows), static_cast<UINT>(rows),
                       band.data(), &info, DIB_RGB_COLORS))
            throw core::Error("Out of system resources");
    }
    return device;
}

}  // namespace kwp::platform::win32
