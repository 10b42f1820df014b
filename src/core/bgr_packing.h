#pragma once
// Packs 0x??RRGGBB pixels into the blue-green-red byte triples of a 24-bit
// BMP row: the one conversion a full-screen save does on every pixel, twice
// (writing the bitmap file, then checking it), so it uses the processor's
// byte shuffles where there are any.
#include <cstdint>

namespace kwp::core {

// Writes 3 * count bytes to `out`: for each pixel its low three bytes in
// memory order on a little-endian machine (blue, green, red).
void PackBgr(const uint32_t* pixels, int count, uint8_t* out);

}  // namespace kwp::core
