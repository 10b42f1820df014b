// The pure parts of the Wayland screen copy: a compositor's buffer read into
// the display's bitmap (formats, rows bottom-up, turned or mirrored outputs,
// another scale), which output is the primary display, and the choice among
// the ways to copy.
#include <gtest/gtest.h>
#include <wayland-client-protocol.h>

#include <sstream>
#include <vector>

#include "core/error.h"
#include "wayland/screen_copy_choice.h"
#include "wayland/screen_pixels.h"
#include "wayland/wlr_screen_copy.h"

namespace kwp::qt {
namespace {

// A buffer of little-endian words, `stride` bytes a row (4 * width and more).
std::vector<uint8_t> Buffer(const std::vector<std::vector<uint32_t>>& rows, int stride) {
    // Padding is filled with 0xEE, so any read of bytes past a row's pixels shows up as a wrong
    // pixel.
    std::vector<uint8_t> bytes(size_t(stride) * rows.size(), 0xEE);  // padding that must not be read
    for (size_t y = 0; y < rows.size(); ++y)
        for (size_t x = 0; x < rows[y].size(); ++x)
            for (int b = 0; b < 4; ++b) bytes[y * size_t(stride) + x * 4 + size_t(b)] = uint8_t(rows[y][x] >> (8 * b));
    return bytes;
}

// The bitmap is turned back into rows of words, so a whole picture is compared at once.
std::vector<std::vector<uint32_t>> Picture(const core::Bitmap& bitmap) {
    std::vector<std::vector<uint32_t>> rows(size_t(bitmap.Height()));
    for (int y = 0; y < bitmap.Height(); ++y)
        for (int x = 0; x < bitmap.Width(); ++x) rows[size_t(y)].push_back(bitmap.Pixel(x, y));
    return rows;
}

// Every word encodes red 0x12, green 0x34 and blue 0x56. The ARGB2101010 case sets the two low
// bits (0x04B, 0x0D3, 0x15B), which still read 0x12, 0x34 and 0x56 because 0x04B >> 2 is 0x12.
// That shows the extra bits are dropped, not rounded up to 0x13. Rank is 0 for the two 8888
// formats with red high and 1 for the other read formats.
TEST(ScreenPixelsTest, FormatsAreReadAsRgb) {
    struct Case {
        uint32_t format;
        uint32_t word;  // red 0x12 (10-bit 0x048), green 0x34 (0x0D0), blue 0x56 (0x158)
        int rank;
    };
    const Case cases[] = {
        {WL_SHM_FORMAT_XRGB8888, 0xFF123456u, 0},
        {WL_SHM_FORMAT_ARGB8888, 0x80123456u, 0},
        {WL_SHM_FORMAT_XBGR8888, 0x00563412u, 1},
        {WL_SHM_FORMAT_ABGR8888, 0xFF563412u, 1},
        {WL_SHM_FORMAT_XRGB2101010, (0x048u << 20) | (0x0D0u << 10) | 0x158u, 1},
        {WL_SHM_FORMAT_ARGB2101010, (3u << 30) | (0x04Bu << 20) | (0x0D3u << 10) | 0x15Bu, 1},
        {WL_SHM_FORMAT_XBGR2101010, (0x158u << 20) | (0x0D0u << 10) | 0x048u, 1},
        {WL_SHM_FORMAT_ABGR2101010, (2u << 30) | (0x158u << 20) | (0x0D0u << 10) | 0x048u, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(FormatName(c.format));
        EXPECT_EQ(FormatRank(c.format), c.rank);
        // One row of two pixels with an 8-byte stride. The second word is 0 and must stay 0, so
        // the alpha or X bits of the first never spill over.
        const auto bytes = Buffer({{c.word, 0}}, 8);
        core::Bitmap into(2, 1, 24);
        CopyUpright(bytes.data(), {c.format, 2, 1, 8, false, WL_OUTPUT_TRANSFORM_NORMAL}, into);
        EXPECT_EQ(into.Pixel(0, 0), core::Rgb(0x12, 0x34, 0x56));
        EXPECT_EQ(into.Pixel(1, 0), 0u);
    }
    // A rank of -1 marks a format that is not read, such as the 16- and 24-bit ones.
    EXPECT_EQ(FormatRank(WL_SHM_FORMAT_RGB565), -1);
    EXPECT_EQ(FormatRank(WL_SHM_FORMAT_RGB888), -1);
    EXPECT_EQ(FormatName(WL_SHM_FORMAT_XRGB8888), "XR24");
    EXPECT_EQ(FormatName(WL_SHM_FORMAT_ABGR2101010), "AB30");
}

// The buffer as the compositor drew it for each output transform, and the
// display as seen: A B C / D E F turned back (as sway 1.7 draws them, and as
// the portal's picture shows them).
TEST(ScreenPixelsTest, TurnedAndMirroredOutputsAreTurnedBack) {
    // Distinct values per cell make any misplaced pixel show up in the row comparison.
    const uint32_t A = 0xA, B = 0xB, C = 0xC, D = 0xD, E = 0xE, F = 0xF;
    const std::vector<std::vector<uint32_t>> buffer = {{A, B, C}, {D, E, F}};
    struct Case {
        int32_t transform;
        std::vector<std::vector<uint32_t>> seen;
    };
    const Case cases[] = {
        {WL_OUTPUT_TRANSFORM_NORMAL, {{A, B, C}, {D, E, F}}},
        {WL_OUTPUT_TRANSFORM_90, {{D, A}, {E, B}, {F, C}}},
        {WL_OUTPUT_TRANSFORM_180, {{F, E, D}, {C, B, A}}},
        {WL_OUTPUT_TRANSFORM_270, {{C, F}, {B, E}, {A, D}}},
        {WL_OUTPUT_TRANSFORM_FLIPPED, {{C, B, A}, {F, E, D}}},
        {WL_OUTPUT_TRANSFORM_FLIPPED_90, {{A, D}, {B, E}, {C, F}}},
        {WL_OUTPUT_TRANSFORM_FLIPPED_180, {{D, E, F}, {A, B, C}}},
        {WL_OUTPUT_TRANSFORM_FLIPPED_270, {{F, C}, {E, B}, {D, A}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.transform);
        for (bool yInvert : {false, true}) {
            // Rows bottom-up in memory: the same display.
            auto rows = buffer;
            // With rows stored bottom-up, swapping them in memory and setting y-invert must give
            // the same display.
            if (yInvert) std::swap(rows[0], rows[1]);
            const auto bytes = Buffer(rows, 16);
            const CopiedBuffer layout{WL_SHM_FORMAT_XRGB8888, 3, 2, 16, yInvert, c.transform};
            // For 90 and 270 turns the upright size swaps the sides: the 3x2 buffer becomes a 2x3
            // bitmap.
            const UprightSize size = UprightSizeOf(layout);
            core::Bitmap into(size.width, size.height, 24);
            CopyUpright(bytes.data(), layout, into);
            EXPECT_EQ(Picture(into), c.seen) << "y-invert " << yInvert;
        }
    }
}

// A 2x2 buffer fills a 4x3 bitmap. The expected rows fit source row = y * 2 / 3 rounded down (0,
// 0, 1) and source column = x / 2, so no pixels are blended.
TEST(ScreenPixelsTest, AnotherScaleIsMetByTheNearestPixel) {
    const auto bytes = Buffer({{1, 2}, {3, 4}}, 8);
    core::Bitmap into(4, 3, 24);
    CopyUpright(bytes.data(), {WL_SHM_FORMAT_XRGB8888, 2, 2, 8, false, WL_OUTPUT_TRANSFORM_NORMAL}, into);
    EXPECT_EQ(Picture(into), (std::vector<std::vector<uint32_t>>{{1, 1, 2, 2}, {1, 1, 2, 2}, {3, 3, 4, 4}}));
}

// A 4x2 24-bit bitmap is accepted only for a buffer of the same size and 16-byte stride in
// XRGB8888 or ARGB8888, with no transform. Another byte order, stride, turn or height is refused.
TEST(ScreenPixelsTest, ABitmapTakesOnlyItsOwnLayout) {
    const core::Bitmap bitmap(4, 2, 24);
    const CopiedBuffer own{WL_SHM_FORMAT_XRGB8888, 4, 2, 16, false, WL_OUTPUT_TRANSFORM_NORMAL};
    EXPECT_TRUE(BitmapTakesCopy(own, bitmap));
    CopiedBuffer other = own;
    other.format = WL_SHM_FORMAT_ARGB8888;
    EXPECT_TRUE(BitmapTakesCopy(other, bitmap));
    other.format = WL_SHM_FORMAT_XBGR8888;
    EXPECT_FALSE(BitmapTakesCopy(other, bitmap));
    other = own;
    other.stride = 20;
    EXPECT_FALSE(BitmapTakesCopy(other, bitmap));
    other = own;
    other.transform = WL_OUTPUT_TRANSFORM_180;
    EXPECT_FALSE(BitmapTakesCopy(other, bitmap));
    EXPECT_FALSE(BitmapTakesCopy(own, core::Bitmap(4, 3, 24)));

    EXPECT_TRUE(LayoutIsSound(own));
    // Refused layouts: zero width, a 12-byte stride below the 16 bytes that 4 pixels need, and a
    // width of 70000 even with a matching 280000-byte stride.
    for (const CopiedBuffer& bad : {CopiedBuffer{1, 0, 2, 0, false, 0}, CopiedBuffer{1, 4, 2, 12, false, 0},
                                    CopiedBuffer{1, 70000, 1, 280000, false, 0}})
        EXPECT_FALSE(LayoutIsSound(bad)) << bad.width << "x" << bad.height << " stride " << bad.stride;

    core::Bitmap rows(2, 3, 24);
    for (int y = 0; y < 3; ++y) rows.SetPixel(0, y, uint32_t(y));
    // FlipRows reverses the row order in place: values 0, 1, 2 become 2, 1, 0.
    FlipRows(rows);
    EXPECT_EQ(rows.Pixel(0, 0), 2u);
    EXPECT_EQ(rows.Pixel(0, 1), 1u);
    EXPECT_EQ(rows.Pixel(0, 2), 0u);
}

// The output whose name equals Qt's is chosen. A different name, no outputs, or several unnamed
// outputs give -1, while a single unnamed output is taken whatever Qt calls its screen.
TEST(PrimaryOutputTest, TheOutputOfQtsNameOrTheOnlyOne) {
    EXPECT_EQ(PrimaryOutputIndex({"DP-1", "HDMI-A-1"}, "HDMI-A-1"), 1);
    EXPECT_EQ(PrimaryOutputIndex({"DP-1", "HDMI-A-1"}, "DP-2"), -1);
    EXPECT_EQ(PrimaryOutputIndex({"", ""}, ""), -1);  // unnamed outputs (wl_output before version 4)
    EXPECT_EQ(PrimaryOutputIndex({""}, "XWAYLAND0"), 0);
    EXPECT_EQ(PrimaryOutputIndex({}, "DP-1"), -1);
}

// Reports the name it was built with, and its copy returns an empty bitmap.
class NamedCopy : public ScreenCopy {
public:
    explicit NamedCopy(const char* name) : name_(name) {}
    const char* Name() const override { return name_; }
    core::Bitmap CopyScreen(const QRect&) override { return {}; }

private:
    const char* name_;
};

// Three paths are probed in the order direct, desktop, portal. Each probe records its name, only
// portal accepts, and the others decline with "no <name> here".
struct Candidates {
    std::vector<std::string> probed;
    std::vector<ScreenCopyCandidate> list;
    Candidates() {
        for (const char* name : {"direct", "desktop", "portal"}) {
            // The probes capture this and write to probed, so a Candidates object must stay where
            // it was built while its list is used.
            list.push_back({name, [this, name] {
                                probed.push_back(name);
                                if (std::string(name) == "portal") return ScreenCopyProbe{std::make_unique<NamedCopy>(name), {}};
                                return ScreenCopyProbe{nullptr, std::string("no ") + name + " here"};
                            }});
        }
    }
};

TEST(ScreenCopyChoiceTest, TheFirstThatAcceptsQuietly) {
    Candidates candidates;
    std::ostringstream out;
    // With no path named, candidates are probed in order until one accepts; without verbose,
    // nothing is written.
    const auto copy = ChooseScreenCopy(candidates.list, "", false, out);
    ASSERT_TRUE(copy);
    EXPECT_STREQ(copy->Name(), "portal");
    EXPECT_EQ(candidates.probed, (std::vector<std::string>{"direct", "desktop", "portal"}));
    EXPECT_EQ(out.str(), "");

    std::ostringstream verbose;
    // Verbose output logs each declining path with its reason, then the path chosen.
    ChooseScreenCopy(candidates.list, "", true, verbose);
    EXPECT_EQ(verbose.str(),
              "kwpshot: screen copy direct declined: no direct here\n"
              "kwpshot: screen copy desktop declined: no desktop here\n"
              "kwpshot: screen copy: portal\n");
}

// A named path is the only one probed. When it declines, an object with that name is still
// returned, its reason is written even without verbose, and its CopyScreen throws that same
// reason.
TEST(ScreenCopyChoiceTest, ANamedPathAloneAndItsReasonWhenItCannot) {
    Candidates candidates;
    std::ostringstream out;
    const auto portal = ChooseScreenCopy(candidates.list, "portal", false, out);
    ASSERT_TRUE(portal);
    EXPECT_STREQ(portal->Name(), "portal");
    EXPECT_EQ(candidates.probed, std::vector<std::string>{"portal"});
    EXPECT_EQ(out.str(), "");

    const auto desktop = ChooseScreenCopy(candidates.list, "desktop", false, out);
    ASSERT_TRUE(desktop);
    EXPECT_STREQ(desktop->Name(), "desktop");
    const std::string reason = "The screen copy \"desktop\" that KWPSHOT_SCREEN_COPY asks for cannot be used: no desktop here";
    EXPECT_EQ(out.str(), "kwpshot: " + reason + "\n");
    try {
        desktop->CopyScreen(QRect(0, 0, 10, 10));
        ADD_FAILURE() << "a path that declined copied";
    } catch (const core::Error& error) {
        EXPECT_EQ(error.what(), reason);
    }

    std::ostringstream unknown;
    // An unknown name is reported with the list of known names, and the choice falls back to the
    // first path that accepts.
    const auto usual = ChooseScreenCopy(candidates.list, "grim", false, unknown);
    ASSERT_TRUE(usual);
    EXPECT_STREQ(usual->Name(), "portal");
    EXPECT_EQ(unknown.str(),
              "kwpshot: KWPSHOT_SCREEN_COPY=grim is none of direct desktop portal; the first that can serve is taken\n");
}

TEST(ScreenCopyChoiceTest, NoneWhenAllDecline) {
    Candidates candidates;
    // Removing portal leaves only paths that decline, so no copy is returned.
    candidates.list.pop_back();
    std::ostringstream out;
    EXPECT_FALSE(ChooseScreenCopy(candidates.list, "", false, out));
}

}  // namespace
}  // namespace kwp::qt
