#include "core/bgr_packing.h"

#include <gtest/gtest.h>

#include <vector>

namespace kwp::core {
namespace {

// Every count around the 4- and 16-pixel steps: blue, green, red of each
// pixel in order, the fourth byte dropped, nothing written past the end.
TEST(BgrPackingTest, EachPixelsBlueGreenRedInOrderAndNothingPastTheEnd) {
    for (int count : {0, 1, 3, 4, 5, 15, 16, 17, 31, 32, 33, 47, 48, 1923}) {
        std::vector<uint32_t> pixels(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i)  // a fourth byte that must not show
            pixels[static_cast<size_t>(i)] = 0xA5000000u ^ (static_cast<uint32_t>(i) * 0x010203u + 0x0D0E0Fu);
        std::vector<uint8_t> out(3 * static_cast<size_t>(count) + 16, 0xEE);
        PackBgr(pixels.data(), count, out.data());
        for (int i = 0; i < count; ++i) {
            const uint32_t p = pixels[static_cast<size_t>(i)];
            const size_t at = 3 * static_cast<size_t>(i);
            ASSERT_EQ(out[at], static_cast<uint8_t>(p)) << count << " pixels, pixel " << i;
            ASSERT_EQ(out[at + 1], static_cast<uint8_t>(p >> 8)) << count << " pixels, pixel " << i;
            ASSERT_EQ(out[at + 2], static_cast<uint8_t>(p >> 16)) << count << " pixels, pixel " << i;
        }
        for (size_t at = 3 * static_cast<size_t>(count); at < out.size(); ++at)
            ASSERT_EQ(out[at], 0xEE) << count << " pixels: a byte written past the end";
    }
}

}  // namespace
}  // namespace kwp::core
