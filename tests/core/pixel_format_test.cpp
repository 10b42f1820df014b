/*
 * Checks PixelFormat, which turns server pixels described by a PixelLayout (depth, bits per pixel,
 * byte order, channel masks, row padding) into 0xRRGGBB words and back again. Table-driven cases
 * pair one pixel's bytes with the word it must give and the bytes it must write back. Exhaustive
 * loops send every 8-, 15- and 16-bit pixel through ToWords, PixelOf and bit inversion. Other
 * tests cover row padding, the native layout, colour maps, refused layouts, and layouts with
 * extreme masks or odd row padding.
 */
#include "core/pixel_format.h"

#include <gtest/gtest.h>

#include <vector>

namespace kwp::core {
namespace {

// rowPadBits is left at its default here; the cases further on that need other padding set it
// themselves.
PixelLayout Layout(int depth, int bpp, uint32_t r, uint32_t g, uint32_t b, bool msbFirst = false) {
    PixelLayout layout;
    layout.depth = depth;
    layout.bitsPerPixel = bpp;
    layout.msbFirst = msbFirst;
    layout.redMask = r;
    layout.greenMask = g;
    layout.blueMask = b;
    return layout;
}

// 555 keeps its 15 bits of depth in 16-bit pixels, and k30 has 10-bit fields. kRgb matches the
// 0xRRGGBB word itself, while kBgr has the same masks reversed.
const PixelLayout k565 = Layout(16, 16, 0xF800, 0x07E0, 0x001F);
const PixelLayout k555 = Layout(15, 16, 0x7C00, 0x03E0, 0x001F);
const PixelLayout k332 = Layout(8, 8, 0xE0, 0x1C, 0x03);
const PixelLayout k30 = Layout(30, 32, 0x3FF00000, 0x000FFC00, 0x000003FF);
const PixelLayout kBgr = Layout(24, 32, 0x0000FF, 0x00FF00, 0xFF0000);
const PixelLayout kRgb = Layout(24, 32, 0xFF0000, 0x00FF00, 0x0000FF);

struct PixelCase {
    const char* what;
    PixelLayout layout;
    // Least significant byte first unless msbFirst is set: 565 red is 0xF800, stored as 0x00,
    // 0xF8.
    std::vector<uint8_t> bytes;  // one pixel as the server holds it
    uint32_t word;
    std::vector<uint8_t> back = {};  // the word written back, when not `bytes`
};

TEST(PixelFormat, ServerPixelsBecomeWordsWithFieldsWidenedByRepeatingTheirBits) {
    // Fields are widened by repeating their bits. In "565 middle" the pixel 0x8410 splits into
    // 10000, 100000 and 10000; the 5-bit 10000 becomes 10000100 (0x84) and the 6-bit 100000
    // becomes 10000010 (0x82).
    const std::vector<PixelCase> cases = {
        {"565 red", k565, {0x00, 0xF8}, 0xFF0000},
        {"565 green", k565, {0xE0, 0x07}, 0x00FF00},
        {"565 blue", k565, {0x1F, 0x00}, 0x0000FF},
        {"565 middle: 10000 100000 10000", k565, {0x10, 0x84}, 0x848284},
        {"565 most significant byte first", Layout(16, 16, 0xF800, 0x07E0, 0x001F, true), {0xF8, 0x00}, 0xFF0000},
        {"555 red", k555, {0x00, 0x7C}, 0xFF0000},
        {"555 top bit ignored", k555, {0x1F, 0x80}, 0x0000FF, {0x1F, 0x00}},
        {"332 red and blue", k332, {0xE3}, 0xFF00FF},
        {"332 one bit of blue: 01 -> 01010101", k332, {0x01}, 0x000055},
        {"30-bit fields keep their top 8 bits", k30, {0xFF, 0x03, 0x00, 0x20}, 0x8000FF, {0xFF, 0x03, 0x20, 0x20}},
        {"blue-green-red masks", kBgr, {0x11, 0x22, 0x33, 0x00}, 0x112233},
        {"24-bit pixels, three bytes", Layout(24, 24, 0xFF0000, 0x00FF00, 0x0000FF), {0x33, 0x22, 0x11}, 0x112233},
        {"native words lose their top byte", kRgb, {0x33, 0x22, 0x11, 0xAB}, 0x112233, {0x33, 0x22, 0x11, 0x00}},
    };
    for (const PixelCase& c : cases) {
        std::optional<PixelFormat> format = PixelFormat::Of(c.layout);
        ASSERT_TRUE(format) << c.what;
        uint32_t word = 0;
        // ToWords takes the source bytes, a width and a height, and fills one word per pixel.
        format->ToWords(c.bytes.data(), 1, 1, &word);
        EXPECT_EQ(word, c.word) << c.what;
        // RowBytes(1) can exceed the pixel's own bytes (2 bytes of 565 pad to 4), so the
        // comparison below trims the buffer to the case's byte count.
        std::vector<uint8_t> back(format->RowBytes(1));
        // For the 30-bit case the word 0x200003FF gives a red field of 0x200, so red is 0x80 and
        // blue 0x3FF gives 0xFF. Writing back widens 0x80 to 0x202, making 0x202003FF, whose bytes
        // are FF 03 20 20.
        format->FromWords(&word, 1, back.data());
        // Back again: the same bytes, but for bits no mask covers (0) and
        // fields wider than 8 bits (widened by repeating the 8).
        EXPECT_EQ(std::vector<uint8_t>(back.begin(), back.begin() + long(c.bytes.size())),
                  c.back.empty() ? c.bytes : c.back)
            << c.what;
    }
}

TEST(PixelFormat, EveryPixelOfFewerBitsComesBackAndInvertsAsTheServerInverts) {
    for (const PixelLayout& layout : {k565, k555, k332}) {
        const PixelFormat format = *PixelFormat::Of(layout);
        // Every pixel value of the depth: 65535 for 565, 32767 for 555, 255 for 332.
        const uint32_t all = (uint32_t{1} << layout.depth) - 1;
        for (uint32_t pixel = 0; pixel <= all; ++pixel) {
            // Little-endian bytes; an 8-bit layout reads only the first.
            uint8_t bytes[2] = {uint8_t(pixel), uint8_t(pixel >> 8)};
            uint32_t got = 0, inverted = 0;
            format.ToWords(bytes, 1, 1, &got);
            // PixelOf must recover the exact pixel, since widening by repetition keeps each
            // field's original bits at the top.
            ASSERT_EQ(format.PixelOf(got), pixel) << layout.depth << " " << pixel;
            const uint32_t flipped = ~pixel & all;
            uint8_t flippedBytes[2] = {uint8_t(flipped), uint8_t(flipped >> 8)};
            format.ToWords(flippedBytes, 1, 1, &inverted);
            // Inverting the pixel's bits inverts the widened word: 332 blue 01 gives 0x55, and 10
            // gives 0xAA, which is ~0x55 in the low byte.
            ASSERT_EQ(inverted, ~got & 0xFFFFFFu) << layout.depth << " " << pixel;
        }
    }
}

TEST(PixelFormat, RowsArePaddedAndOnlyTheNativeLayoutIsTakenAsItIs) {
    const PixelFormat format = *PixelFormat::Of(k565);
    EXPECT_EQ(format.RowBytes(3), 8u);  // 6 bytes padded to 32 bits
    // Two rows of three 565 pixels, each row followed by two padding bytes (0xEE) that ToWords
    // must skip; the second row is white, black and 0x8410.
    const std::vector<uint8_t> rows = {0x00, 0xF8, 0xE0, 0x07, 0x1F, 0x00, 0xEE, 0xEE,
                                       0xFF, 0xFF, 0x00, 0x00, 0x10, 0x84, 0xEE, 0xEE};
    std::vector<uint32_t> words(6);
    format.ToWords(rows.data(), 3, 2, words.data());
    EXPECT_EQ(words, (std::vector<uint32_t>{0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x000000, 0x848284}));
    // Only the layout with masks equal to the word's own channels, stored least significant byte
    // first, counts as native; reversed masks or msbFirst rule it out.
    EXPECT_FALSE(format.IsNative());
    EXPECT_TRUE(PixelFormat::Of(kRgb)->IsNative());
    EXPECT_FALSE(PixelFormat::Of(kBgr)->IsNative());
    EXPECT_FALSE(PixelFormat::Of(Layout(24, 32, 0xFF0000, 0x00FF00, 0x0000FF, true))->IsNative());
}

TEST(PixelFormat, ColourMapsAreReadAndWrittenByTheirEntries) {
    // All masks are zero at 8 bits, which is what makes the layout use a colour map.
    PixelLayout layout = Layout(8, 8, 0, 0, 0);
    PixelFormat format = *PixelFormat::Of(layout);
    EXPECT_TRUE(format.UsesColourMap());
    std::vector<uint32_t> colours(256, 0x000000);
    colours[1] = 0xFFFFFF;
    colours[2] = 0xC00000;
    colours[3] = 0x000001;  // nearly black, apart from entry 0
    format.SetColourMap(colours, true);
    const uint8_t pixels[] = {2, 1, 3};
    uint32_t words[3] = {};
    // Pixels are entry numbers, so 2 reads as 0xC00000 and 3 as 0x000001.
    format.ToWords(pixels, 3, 1, words);
    EXPECT_EQ(words[0], 0xC00000u);
    EXPECT_EQ(words[2], 0x000001u);
    EXPECT_EQ(format.PixelOf(0xC00000), 2u);
    EXPECT_EQ(format.PixelOf(0x000001), 3u) << "an exact colour is its own entry";
    // 0xB01010 is closer to entry 2's 0xC00000 than to white or to the black entries.
    EXPECT_EQ(format.PixelOf(0xB01010), 2u) << "another colour is the nearest entry";
    EXPECT_EQ(format.PixelOf(0xF0F0F0), 1u);
}

TEST(PixelFormat, LayoutsItCannotConvertAreRefused) {
    EXPECT_FALSE(PixelFormat::Of(Layout(4, 4, 0x8, 0x4, 0x3)));              // 4 bits per pixel
    EXPECT_FALSE(PixelFormat::Of(Layout(16, 16, 0xF00F, 0x07E0, 0x0010)));   // a mask in two runs
    EXPECT_FALSE(PixelFormat::Of(Layout(16, 16, 0x1F0000, 0x07E0, 0x001F)));  // beyond the pixel
    EXPECT_FALSE(PixelFormat::Of(Layout(16, 16, 0, 0x07E0, 0x001F)));        // one mask missing
    EXPECT_FALSE(PixelFormat::Of(Layout(12, 16, 0, 0, 0)));                  // a map of 4096 entries
}

// Layouts a fuzzer found, each converted safely now: a full 32-bit mask
// (shifts by 32), a colour map at 32 bits per pixel (a table of every pixel
// value, 16 GiB), rows that do not start on a word (a padding of 40 bits).
TEST(PixelFormat, FuzzedLayoutsAreConvertedWithoutHarm) {
    struct FuzzCase {
        const char* what;
        PixelLayout layout;
        int rowPadBits;
        int width, height;
        std::vector<uint8_t> rows;
        // Word counts also equal width times height for each accepted case.
        std::vector<uint32_t> words;  // none: the layout is refused
        std::vector<uint32_t> colours = {};
    };
    // In "full 32-bit masks" the word is 0x12345678. Red's mask 0x0000FFFF gives 0x5678, whose top
    // 8 bits are 0x56; green's 0xFFFFFF00 gives 0x123456, top 0x12; blue's full mask gives top
    // 0x12; together 0x561212.
    const std::vector<FuzzCase> cases = {
        {"a full 32-bit mask wider than the pixel", Layout(17, 24, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFA6), 32, 1, 1, {}, {}},
        {"full 32-bit masks", Layout(17, 32, 0x0000FFFF, 0xFFFFFF00, 0xFFFFFFFF), 32, 1, 1,
         {0x78, 0x56, 0x34, 0x12}, {0x561212}},
        {"a colour map of depth 1 at 32 bits per pixel: bits above the depth are no part of the entry",
         Layout(1, 32, 0, 0, 0), 8, 2, 1, {0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF}, {0xFFFFFF, 0x000000},
         {0x000000, 0xFFFFFF, 0x123456}},
        {"native rows padded to 40 bits: the second starts off a word", kRgb, 40, 2, 2,
         {1, 2, 3, 0, 4, 5, 6, 0, 0xEE, 0xEE, 7, 8, 9, 0, 10, 11, 12, 0, 0xEE, 0xEE},
         {0x030201, 0x060504, 0x090807, 0x0C0B0A}},
    };
    for (const FuzzCase& c : cases) {
        PixelLayout layout = c.layout;
        // In the native case 64 bits of row round up to a multiple of 40, which is 80 bits or 10
        // bytes, so the second row starts at byte 10, not on a 4-byte word.
        layout.rowPadBits = c.rowPadBits;
        std::optional<PixelFormat> format = PixelFormat::Of(layout);
        ASSERT_EQ(format.has_value(), !c.words.empty()) << c.what;
        if (!format) continue;
        // The depth-1 map reads only bit 0: 0xFFFFFFFF is entry 1 (white) and 0xFFFFFFFE is entry
        // 0 (black), so entry 2 is never reached.
        if (!c.colours.empty()) format->SetColourMap(c.colours, true);
        // Confirms that the case's bytes cover exactly the rows ToWords will read.
        ASSERT_EQ(format->RowBytes(c.width) * size_t(c.height), c.rows.size()) << c.what;
        std::vector<uint32_t> words(c.words.size());
        format->ToWords(c.rows.data(), c.width, c.height, words.data());
        EXPECT_EQ(words, c.words) << c.what;
        std::vector<uint8_t> back(format->RowBytes(c.width));
        format->FromWords(words.data(), c.width, back.data());  // no fault on the way back either
    }
}

}  // namespace
}  // namespace kwp::core
