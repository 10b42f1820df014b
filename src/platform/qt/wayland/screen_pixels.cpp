/*
 * Turns a copied wl_shm buffer into an upright RGB bitmap. FormatRank sorts formats into native
 * (0), convertible (1) and unreadable (-1). LayoutIsSound and UprightSizeOf check a buffer and
 * give its size, and BitmapTakesCopy tells when the buffer's bytes already match the bitmap's.
 * CopyUpright maps each output pixel back through the transform and y-inversion, scaling by
 * nearest sample where the sizes differ.
 */
#include "screen_pixels.h"

#include <wayland-client-protocol.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace kwp::qt {

namespace {

// A side of 32768 gives a row of 131072 bytes, so width * 4 in LayoutIsSound stays within int.
constexpr int kMaxSide = 1 << 15;  // no output is wider: keeps every product in range

// A wl_shm pixel: a little-endian 32-bit word, wherever the row starts.
uint32_t LoadWord(const uint8_t* p) {
    // Read byte by byte, so an unaligned row start and a big-endian host give the same word.
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

uint32_t ToRgb(uint32_t word, uint32_t format) {
    switch (format) {
        case WL_SHM_FORMAT_XBGR8888:
        case WL_SHM_FORMAT_ABGR8888:
            // Red sits in the low byte and is moved up: for example word 0x00332211 gives
            // 0x112233.
            return (word & 0xFFu) << 16 | (word & 0xFF00u) | (word >> 16 & 0xFFu);
        case WL_SHM_FORMAT_XRGB2101010:
        case WL_SHM_FORMAT_ARGB2101010:  // the top 8 of each 10 bits
            // Red sits in bits 20 to 29, green in 10 to 19 and blue in 0 to 9, so shifts of 22, 12
            // and 2 keep each field's top eight bits.
            return (word >> 22 & 0xFFu) << 16 | (word >> 12 & 0xFFu) << 8 | (word >> 2 & 0xFFu);
        case WL_SHM_FORMAT_XBGR2101010:
        case WL_SHM_FORMAT_ABGR2101010:
            return (word >> 2 & 0xFFu) << 16 | (word >> 12 & 0xFFu) << 8 | (word >> 22 & 0xFFu);
        default:  // XRGB8888, ARGB8888
            return word & 0xFFFFFFu;
    }
}

bool QuarterTurn(int32_t transform) {
    return transform == WL_OUTPUT_TRANSFORM_90 || transform == WL_OUTPUT_TRANSFORM_270 ||
           transform == WL_OUTPUT_TRANSFORM_FLIPPED_90 || transform == WL_OUTPUT_TRANSFORM_FLIPPED_270;
}

// Where pixel (x, y) of the upright picture (w x h) lies in the buffer. The
// compositor drew the picture into the output's buffer turned by the
// transform (90: a quarter turn counter-clockwise, the flipped ones mirrored
// left to right first), so that the turned panel shows it upright.
std::pair<int, int> BufferPixel(int x, int y, int w, int h, int32_t transform) {
    switch (transform) {
        // For example, with transform 90 and an upright picture 4 wide and 3 tall (buffer 3 wide
        // and 4 tall), upright pixel (0, 0) is read from buffer column 0, row 3.
        case WL_OUTPUT_TRANSFORM_90: return {y, w - 1 - x};
        case WL_OUTPUT_TRANSFORM_180: return {w - 1 - x, h - 1 - y};
        case WL_OUTPUT_TRANSFORM_270: return {h - 1 - y, x};
        case WL_OUTPUT_TRANSFORM_FLIPPED: return {w - 1 - x, y};
        case WL_OUTPUT_TRANSFORM_FLIPPED_90: return {y, x};
        case WL_OUTPUT_TRANSFORM_FLIPPED_180: return {x, h - 1 - y};
        case WL_OUTPUT_TRANSFORM_FLIPPED_270: return {h - 1 - y, w - 1 - x};
        default: return {x, y};
    }
}

}  // namespace

int FormatRank(uint32_t format) {
    switch (format) {
        case WL_SHM_FORMAT_XRGB8888:
        case WL_SHM_FORMAT_ARGB8888:
            return 0;
        case WL_SHM_FORMAT_XBGR8888:
        case WL_SHM_FORMAT_ABGR8888:
        case WL_SHM_FORMAT_XRGB2101010:
        case WL_SHM_FORMAT_ARGB2101010:
        case WL_SHM_FORMAT_XBGR2101010:
        case WL_SHM_FORMAT_ABGR2101010:
            return 1;
        default:
            return -1;
    }
}

std::string FormatName(uint32_t format) {
    // wl_shm's own two codes are not fourcc codes.
    if (format == WL_SHM_FORMAT_ARGB8888) return "AR24";
    if (format == WL_SHM_FORMAT_XRGB8888) return "XR24";
    std::string name;
    // Any other code is read as four characters with the first in the low byte; a byte outside
    // printable ASCII shows as '?'.
    for (int shift = 0; shift < 32; shift += 8) {
        const char c = char(format >> shift & 0xFFu);
        name += c >= 0x20 && c < 0x7F ? c : '?';
    }
    return name;
}

bool LayoutIsSound(const CopiedBuffer& buffer) {
    return buffer.width > 0 && buffer.height > 0 && buffer.width <= kMaxSide && buffer.height <= kMaxSide &&
           buffer.stride >= buffer.width * 4;
}

UprightSize UprightSizeOf(const CopiedBuffer& buffer) {
    // A quarter turn swaps the sides: a 1080 x 1920 buffer on a 90-degree output is a 1920 x 1080
    // picture.
    if (QuarterTurn(buffer.transform)) return {buffer.height, buffer.width};
    return {buffer.width, buffer.height};
}

bool BitmapTakesCopy(const CopiedBuffer& buffer, const core::Bitmap& bitmap) {
    // True when the buffer's bytes are the bitmap's row for row: native format, no transform, the
    // same size, and a stride with no padding.
    return FormatRank(buffer.format) == 0 && buffer.transform == WL_OUTPUT_TRANSFORM_NORMAL &&
           buffer.width == bitmap.Width() && buffer.height == bitmap.Height() && buffer.stride == buffer.width * 4;
}

void FlipRows(core::Bitmap& bitmap) {
    const size_t words = size_t(bitmap.Width());
    for (int top = 0, bottom = bitmap.Height() - 1; top < bottom; ++top, --bottom)
        std::swap_ranges(bitmap.Row(top), bitmap.Row(top) + words, bitmap.Row(bottom));
}

void CopyUpright(const uint8_t* pixels, const CopiedBuffer& buffer, core::Bitmap& into) {
    const UprightSize upright = UprightSizeOf(buffer);
    const int width = into.Width(), height = into.Height();
    if (into.Empty()) return;
    // A buffer that fails the check gives an all-zero bitmap, and nothing is read from pixels.
    if (!LayoutIsSound(buffer)) {
        std::fill_n(into.Data(), size_t(width) * size_t(height), 0u);
        return;
    }
    // Any other size is filled by nearest sample: for example, 960 output columns from 1920 take
    // upright columns 0, 2, 4 and so on.
    const bool scaled = width != upright.width || height != upright.height;
    // With yInvert, the buffer's rows run bottom to top, so upright row y is read from row height
    // - 1 - y.
    auto rowAt = [&](int y) { return pixels + size_t(buffer.yInvert ? buffer.height - 1 - y : y) * size_t(buffer.stride); };
    for (int y = 0; y < height; ++y) {
        uint32_t* out = into.Row(y);
        const int uy = scaled ? int(int64_t(y) * upright.height / height) : y;
        if (!scaled && buffer.transform == WL_OUTPUT_TRANSFORM_NORMAL) {
            const uint8_t* row = rowAt(uy);
            if (FormatRank(buffer.format) == 0) {
                std::memcpy(out, row, size_t(width) * 4);  // the top byte is never read
            } else {
                for (int x = 0; x < width; ++x) out[x] = ToRgb(LoadWord(row + size_t(x) * 4), buffer.format);
            }
            continue;
        }
        for (int x = 0; x < width; ++x) {
            const int ux = scaled ? int(int64_t(x) * upright.width / width) : x;
            const auto [bx, by] = BufferPixel(ux, uy, upright.width, upright.height, buffer.transform);
            out[x] = ToRgb(LoadWord(rowAt(by) + size_t(bx) * 4), buffer.format);
        }
    }
}

}  // namespace kwp::qt
