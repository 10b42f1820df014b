#pragma once
// A compositor's copy of an output made into the primary display's bitmap:
// its pixel format read as 0x00RRGGBB words, its rows the right way up, the
// output's rotation or mirroring undone, so the bitmap is the display as a
// user sees it, in device pixels. No Wayland calls: the copy is already in
// memory.
#include <cstdint>
#include <string>

#include "core/bitmap.h"

namespace kwp::qt {

// A copy as the compositor described it (zwlr_screencopy_frame_v1's buffer
// and flags events, and the output's wl_output.transform).
struct CopiedBuffer {
    uint32_t format = 0;  // a wl_shm.format
    int width = 0;        // in buffer pixels: the output's mode, not turned
    int height = 0;
    int stride = 0;       // bytes from one row to the next
    bool yInvert = false;  // rows bottom-up
    int32_t transform = 0;  // a wl_output.transform
};

// How well the program reads a wl_shm format: 0 for the formats the bitmap
// holds as they are (XRGB8888, ARGB8888), 1 for those it converts (XBGR8888,
// ABGR8888 and the 10-bit 2101010 ones), -1 for the rest.
int FormatRank(uint32_t format);
// "XR24" and the like: a format as its code reads, for error texts.
std::string FormatName(uint32_t format);

// A layout the program can read: a size, and rows at least a row of
// 4-byte pixels apart (every readable format has 4-byte pixels).
bool LayoutIsSound(const CopiedBuffer& buffer);

// Width and height of the output as seen: the buffer's, swapped by a quarter
// turn.
struct UprightSize {
    int width = 0, height = 0;
};
UprightSize UprightSizeOf(const CopiedBuffer& buffer);

// True when the compositor can write straight into `bitmap`'s memory: the
// format is the bitmap's own, rows are packed and the output is not turned or
// mirrored. Rows bottom-up are then turned over in place (FlipRows).
bool BitmapTakesCopy(const CopiedBuffer& buffer, const core::Bitmap& bitmap);
void FlipRows(core::Bitmap& bitmap);

// `pixels` (laid out as `buffer` says) into `into`, upright; scaled to
// into's size by the nearest pixel where the sizes differ (an output at
// another scale than the display's in Qt).
void CopyUpright(const uint8_t* pixels, const CopiedBuffer& buffer, core::Bitmap& into);

}  // namespace kwp::qt
