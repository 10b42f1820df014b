/*
 * Checks the JPEG encoder against libjpeg itself. Test pictures are encoded both by EncodeJpeg and
 * by the cjpeg program found on PATH, and the two outputs are compared byte for byte. libjpeg's
 * decoder, driven through a setjmp/longjmp error handler, reads outputs back to check size and
 * colour. A small marker walker splits a stream into segments so the header, quantisation tables,
 * frame and scan can be checked one at a time. Further tests cover quality clamping, bitmap depth,
 * empty input, library error codes, a throwing sink, input from BMP readers and lent memory, and
 * the background JpegJob.
 */
#include "core/jpeg.h"

#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>

#include "core/bmp.h"
#include "core/bytes_sink.h"
#include "core/error.h"
#include "core/jpeg_job.h"

namespace kwp::core {
namespace {

namespace fs = std::filesystem;

// Gradients, hard edges and noise, so that every DCT path and Huffman code
// length gets used.
Bitmap TestPicture(int width, int height) {
    Bitmap b(width, height);
    // A fixed seed, so every run and both encoders see the same pixels.
    uint32_t noise = 12345;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // A linear congruential step on a 32-bit word that wraps on overflow; the next line
            // keeps only its top byte as the noise value.
            noise = noise * 1103515245u + 12345u;
            const uint8_t n = static_cast<uint8_t>(noise >> 24);
            // A ramp from 0 at the first column to 255 at the last; the max with 1 keeps a
            // one-pixel-wide picture from dividing by zero, and that column then gets 0.
            const uint8_t r = static_cast<uint8_t>(x * 255 / std::max(width - 1, 1));
            const uint8_t g = static_cast<uint8_t>(y * 255 / std::max(height - 1, 1));
            // A checkerboard of 37x23 cells; neither size is a multiple of 8, so cell edges fall
            // inside DCT blocks rather than on their borders.
            const bool edge = ((x / 37) + (y / 23)) % 2 == 0;
            // Cells of 64x48 where (x/64 + y/48) % 3 == 1 take noise instead, for example the cell
            // at x 64..127, y 0..47.
            const bool noisy = (x / 64 + y / 48) % 3 == 1;
            b.SetPixel(x, y, noisy ? Rgb(n, static_cast<uint8_t>(n ^ 0x5A), static_cast<uint8_t>(x ^ y))
                                   : Rgb(r, edge ? g : static_cast<uint8_t>(255 - g), edge ? 0x20 : 0xE0));
        }
    }
    return b;
}

// Returns the first regular file named `program` in the PATH directories, in PATH order, or an
// empty string when PATH is unset or no directory has it; empty entries are skipped rather than
// read as the current directory.
std::string FindOnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        if (dir.empty()) continue;
        const fs::path candidate = fs::path(dir) / program;
        // The error_code overload keeps a missing or unreadable directory from throwing; such a
        // candidate just counts as absent.
        std::error_code ec;
        if (fs::is_regular_file(candidate, ec)) return candidate.string();
    }
    return {};
}

// A file name of this test's own in the test temp folder.
fs::path TempFile(const std::string& suffix) {
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string("kwpshot_") + info->test_suite_name() + "_" + info->name() + "_" + suffix;
    // Parameterised test names contain '/', for example a suite name of
    // SizesAndQualities/JpegMatchesCjpegTest, which would otherwise turn the name into a subfolder
    // path.
    for (char& c : name)
        if (c == '/') c = '_';
    return fs::path(testing::TempDir()) / name;
}

// Writes a binary PPM (P6): a text header with the width, height and maxval 255, then rows top to
// bottom of R, G and B bytes taken from bits 16..23, 8..15 and 0..7 of each pixel word.
void WritePpm(const Bitmap& b, const fs::path& path) {
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << b.Width() << " " << b.Height() << "\n255\n";
    // One row buffer of 3 bytes per pixel, refilled for every row.
    std::vector<char> row(static_cast<size_t>(b.Width()) * 3);
    for (int y = 0; y < b.Height(); ++y) {
        for (int x = 0; x < b.Width(); ++x) {
            const uint32_t p = b.Pixel(x, y);
            row[3 * x] = static_cast<char>(p >> 16);
            row[3 * x + 1] = static_cast<char>(p >> 8);
            row[3 * x + 2] = static_cast<char>(p);
        }
        out.write(row.data(), static_cast<std::streamsize>(row.size()));
    }
}

// Reads the whole file as bytes; a file that cannot be opened gives an empty result.
Bytes ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// What the library's own command-line encoder makes of the same pixels.
std::optional<Bytes> Cjpeg(const Bitmap& b, int quality) {
    const std::string cjpeg = FindOnPath("cjpeg");
    if (cjpeg.empty()) {
        ADD_FAILURE() << "cjpeg not found on PATH; it comes with the package libjpeg-turbo-progs "
                         "(scripts/install-deps.sh installs it)";
        return std::nullopt;
    }
    const fs::path ppm = TempFile("in.ppm"), jpg = TempFile("out.jpg");
    WritePpm(b, ppm);
    // Paths are wrapped in single quotes for the shell. -dct float and -baseline pick the DCT and
    // 8-bit tables that ByteIdentical expects EncodeJpeg to reproduce.
    const std::string command = "'" + cjpeg + "' -dct float -baseline -quality " + std::to_string(quality) +
                                " -outfile '" + jpg.string() + "' '" + ppm.string() + "'";
    const int status = std::system(command.c_str());
    std::optional<Bytes> out;
    // The output is read only on a zero status; on any other status the caller gets nullopt and
    // the test has already failed.
    if (status == 0) out = ReadFile(jpg);
    else ADD_FAILURE() << command << " failed with status " << status;
    // Both temp files are removed on the success path and the failure path alike.
    fs::remove(ppm);
    fs::remove(jpg);
    return out;
}

// `pub` comes first so that the library's `err` pointer to it is also a pointer to the whole
// struct, which the error_exit handler casts back to reach `jump`.
struct DecodeErrors {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

// Decodes with libjpeg into `out`; false on a library error. Only plain data
// lives in this frame, since an error jumps back into it.
[[gnu::noinline]] bool DecodeInto(const Bytes& data, Bitmap& out) {
    jpeg_decompress_struct cinfo{};
    DecodeErrors err{};
    cinfo.err = jpeg_std_error(&err.pub);
    // error_exit must not return, so it longjmps to the setjmp below; setjmp then returns 1, and
    // that branch destroys the decompressor and reports false.
    err.pub.error_exit = [](j_common_ptr c) { std::longjmp(reinterpret_cast<DecodeErrors*>(c->err)->jump, 1); };
    // Warnings and trace messages are dropped rather than printed.
    err.pub.output_message = [](j_common_ptr) {};
    // setjmp returns 0 on the direct call, so decoding goes on; it returns nonzero only when a
    // library error jumps back here.
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data.data(), static_cast<unsigned long>(data.size()));
    jpeg_read_header(&cinfo, TRUE);
    // Asks for RGB samples whatever colour space the stream stores.
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    out = Bitmap(static_cast<int>(cinfo.output_width), static_cast<int>(cinfo.output_height));
    // A buffer for one scanline at 3 bytes per pixel; jpeg_read_scanlines is asked for one row at
    // a time.
    std::vector<JSAMPLE> row(cinfo.output_width * 3);
    JSAMPROW rows[1] = {row.data()};
    while (cinfo.output_scanline < cinfo.output_height) {
        // y is read before the call, because jpeg_read_scanlines advances output_scanline.
        const int y = static_cast<int>(cinfo.output_scanline);
        jpeg_read_scanlines(&cinfo, rows, 1);
        for (int x = 0; x < out.Width(); ++x) out.SetPixel(x, y, Rgb(row[3 * x], row[3 * x + 1], row[3 * x + 2]));
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

// On a decode failure the test is marked failed and an empty default Bitmap is returned, so the
// caller's size checks fail too.
Bitmap Decode(const Bytes& data) {
    Bitmap out;
    EXPECT_TRUE(DecodeInto(data, out)) << "libjpeg could not read the output";
    return out;
}

// Each parameter is a (width, height) pair and a quality.
class JpegMatchesCjpegTest : public testing::TestWithParam<std::tuple<std::pair<int, int>, int>> {};

// The output is byte for byte what the library's encoder gives with the float
// DCT, baseline tables and the same quality.
TEST_P(JpegMatchesCjpegTest, ByteIdentical) {
    const auto [size, quality] = GetParam();
    const Bitmap b = TestPicture(size.first, size.second);
    const Bytes ours = EncodeJpeg(b, quality);
    const std::optional<Bytes> theirs = Cjpeg(b, quality);
    // Stops here when cjpeg is missing or failed; Cjpeg has already recorded why.
    ASSERT_TRUE(theirs);
    ASSERT_FALSE(ours.empty());
    // Comparing with == inside EXPECT_TRUE prints only the two sizes on failure rather than every
    // byte.
    EXPECT_TRUE(ours == *theirs) << "ours " << ours.size() << " bytes, cjpeg " << theirs->size() << " bytes";
}

// Names each case WIDTHxHEIGHT_qQUALITY, for example 17x9_q50; TempFile then uses this in its file
// names.
std::string CaseName(const testing::TestParamInfo<JpegMatchesCjpegTest::ParamType>& info) {
    const auto& size = std::get<0>(info.param);
    return std::to_string(size.first) + "x" + std::to_string(size.second) + "_q" + std::to_string(std::get<1>(info.param));
}

// 5 sizes times 5 qualities gives 25 cases. They include a single pixel, a single row and a single
// column, sizes that fill no 16x16 block evenly, and quality 0, which lies outside 1..100.
INSTANTIATE_TEST_SUITE_P(SizesAndQualities, JpegMatchesCjpegTest,
                         testing::Combine(testing::Values(std::pair{1, 1}, std::pair{1, 37}, std::pair{37, 1},
                                                          std::pair{17, 9}, std::pair{1920, 1080}),
                                          testing::Values(0, 1, 50, 75, 100)),
                         CaseName);

// Quality is clamped: 0 and -7 give the bytes of quality 1, and 250 gives those of 100. The last
// check shows that quality changes the output at all, so the equalities are not met trivially.
TEST(JpegTest, QualityIsLimitedToOneToHundred) {
    const Bitmap b = TestPicture(40, 24);
    const Bytes q1 = EncodeJpeg(b, 1);
    EXPECT_EQ(EncodeJpeg(b, 0), q1);
    EXPECT_EQ(EncodeJpeg(b, -7), q1);
    EXPECT_EQ(EncodeJpeg(b, 250), EncodeJpeg(b, 100));
    EXPECT_NE(EncodeJpeg(b, 50), EncodeJpeg(b, 75));
}

TEST(JpegTest, DepthPlaysNoPart) {
    const Bitmap b32 = TestPicture(20, 10);
    Bitmap b24(20, 10, 24);
    // Copies 200 elements, which is 20x10, one per pixel; this relies on both depths keeping one
    // element per pixel in Data().
    std::copy(b32.Data(), b32.Data() + 200, b24.Data());
    EXPECT_EQ(EncodeJpeg(b24, 50), EncodeJpeg(b32, 50));
}

// A zero width or a zero height gives empty output rather than an error, at either depth.
TEST(JpegTest, EmptyBitmapGivesNoBytes) {
    EXPECT_TRUE(EncodeJpeg(Bitmap(), 50).empty());
    EXPECT_TRUE(EncodeJpeg(Bitmap(0, 8), 50).empty());
    EXPECT_TRUE(EncodeJpeg(Bitmap(8, 0, 24), 50).empty());
}

TEST(JpegTest, ColoursComeOutTheRightWayRound) {
    // Red on the left, blue on the right, in blocks big enough to be flat.
    Bitmap b(32, 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x) b.SetPixel(x, y, x < 16 ? Rgb(255, 0, 0) : Rgb(0, 0, 255));
    for (int quality : {50, 100}) {
        const Bitmap back = Decode(EncodeJpeg(b, quality));
        ASSERT_EQ(back.Width(), 32);
        ASSERT_EQ(back.Height(), 16);
        // x 4 and x 27 lie well inside each 16-pixel half, away from the boundary at x 16 where
        // blocks may blend the two colours; y 8 is mid-height.
        for (auto [x, want] : {std::pair{4, Rgb(255, 0, 0)}, {27, Rgb(0, 0, 255)}}) {
            const uint32_t got = back.Pixel(x, 8);
            // Each of the red, green and blue bytes must be within 8 of the value wanted.
            for (int shift : {16, 8, 0})
                EXPECT_NEAR(static_cast<int>((got >> shift) & 0xFF), static_cast<int>((want >> shift) & 0xFF), 8)
                    << "quality " << quality << " x " << x << " got " << std::hex << got;
        }
    }
}

// A marker byte (the one after 0xFF) and its body without the two length bytes; SOI and EOI have
// empty bodies.
struct Segment {
    uint8_t marker;
    Bytes body;
};

// The marker segments of a JPEG stream in order; the entropy-coded data after
// SOS is skipped. Fails the test on a stream that does not parse.
std::vector<Segment> Segments(const Bytes& data) {
    std::vector<Segment> out;
    size_t at = 0;
    // Two bytes are needed to read a marker; fewer left means the loop ends and EOI was never
    // found.
    while (at + 1 < data.size()) {
        if (data[at] != 0xFF) {
            ADD_FAILURE() << "no marker at " << at;
            return out;
        }
        const uint8_t marker = data[at + 1];
        at += 2;
        // SOI and EOI carry no length field. EOI must also be the last two bytes of the stream.
        if (marker == 0xD8 || marker == 0xD9) {
            out.push_back({marker, {}});
            if (marker == 0xD9) {
                EXPECT_EQ(at, data.size()) << "bytes after EOI";
                return out;
            }
            continue;
        }
        if (at + 2 > data.size()) break;
        // The big-endian length counts its own two bytes, so a length of 0x0011 (17) gives a body
        // of 15 bytes.
        const size_t length = size_t{data[at]} << 8 | data[at + 1];
        // A length too short to cover itself, or one running past the end, stops the walk and
        // falls through to the missing-EOI failure.
        if (length < 2 || at + length > data.size()) break;
        out.push_back({marker, Bytes(data.begin() + at + 2, data.begin() + at + length)});
        at += length;
        // After the scan data, 0xFF 0x00 is a stuffed data byte and 0xFF 0xD0..0xD7 are restart
        // markers, so both are skipped; any other 0xFF pair ends the skip.
        if (marker == 0xDA) {  // entropy-coded data up to the next real marker
            while (at + 1 < data.size() && !(data[at] == 0xFF && data[at + 1] != 0 && (data[at + 1] & 0xF8) != 0xD0)) ++at;
        }
    }
    ADD_FAILURE() << "stream ends without EOI";
    return out;
}

class JpegStructureTest : public testing::TestWithParam<std::pair<int, int>> {};

TEST_P(JpegStructureTest, BaselineJfifWithNothingElse) {
    const auto [width, height] = GetParam();
    // Structure is checked at quality 75 only.
    const std::vector<Segment> s = Segments(EncodeJpeg(TestPicture(width, height), 75));
    ASSERT_GE(s.size(), 4u);
    EXPECT_EQ(s.front().marker, 0xD8);
    ASSERT_EQ(s[1].marker, 0xE0);
    // "JFIF", version 1.01, density unit 0, density 1:1, no thumbnail.
    EXPECT_EQ(s[1].body, (Bytes{'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0}));
    EXPECT_EQ(s.back().marker, 0xD9);

    int sof = 0, sos = 0, dht = 0;
    std::vector<int> dqtIds;
    // Starts after SOI and APP0 and stops before the last segment, which was checked to be EOI.
    for (size_t i = 2; i + 1 < s.size(); ++i) {
        const Segment& seg = s[i];
        switch (seg.marker) {
            case 0xDB:
                // Each 8-bit DQT entry is 65 bytes: one byte with the precision in the high nibble
                // (0 means 8-bit) and the table id in the low nibble, then 64 values. A segment
                // may hold several entries, so ids are gathered across all DQT segments.
                for (size_t at = 0; at + 65 <= seg.body.size(); at += 65) {
                    EXPECT_EQ(seg.body[at] >> 4, 0) << "8-bit tables only";
                    dqtIds.push_back(seg.body[at] & 0x0F);
                }
                break;
            case 0xC0: {
                ++sof;
                // SOF0 body: precision 8, then height and width big-endian, then 3 components.
                // Component 1 is sampled 2x2 with table 0; components 2 and 3 are sampled 1x1 with
                // table 1.
                const Bytes expected = {8,
                                        static_cast<uint8_t>(height >> 8), static_cast<uint8_t>(height),
                                        static_cast<uint8_t>(width >> 8), static_cast<uint8_t>(width),
                                        3, 1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1};
                EXPECT_EQ(seg.body, expected);
                break;
            }
            case 0xC4: ++dht; break;
            case 0xDA:
                ++sos;
                // One scan of all 3 components. Component 1 uses DC/AC tables 0/0, components 2
                // and 3 use 1/1, with spectral range 0..63 and no successive approximation.
                EXPECT_EQ(seg.body, (Bytes{3, 1, 0x00, 2, 0x11, 3, 0x11, 0, 63, 0}));
                break;
            default: ADD_FAILURE() << "unexpected marker 0x" << std::hex << int{seg.marker};
        }
    }
    EXPECT_EQ(sof, 1);
    EXPECT_EQ(sos, 1);
    // Counts segments, not tables, so this expects exactly four DHT segments, one table in each.
    EXPECT_EQ(dht, 4);
    // Table ids must appear in this order and without repeats.
    EXPECT_EQ(dqtIds, (std::vector<int>{0, 1}));

    const Bitmap back = Decode(EncodeJpeg(TestPicture(width, height), 75));
    EXPECT_EQ(back.Width(), width);
    EXPECT_EQ(back.Height(), height);
}

// 300 exceeds 255, so the size bytes in the SOF check have a nonzero high byte: 300 is 0x012C,
// written as 1, 44.
INSTANTIATE_TEST_SUITE_P(Sizes, JpegStructureTest,
                         testing::Values(std::pair{1, 1}, std::pair{1, 300}, std::pair{300, 1}, std::pair{17, 9}));

TEST(JpegTest, LibraryErrorBecomesJpegErrorWithItsCode) {
    // Wider than a JPEG can be: the library refuses it when compression starts.
    const Bitmap tooWide(70000, 1);
    try {
        EncodeJpeg(tooWide, 50);
        ADD_FAILURE() << "encoded without an error";
    } catch (const Error& e) {
        // The library's message code is carried as "JPEG error #" followed by the number.
        EXPECT_EQ(std::string(e.what()), "JPEG error #" + std::to_string(JERR_IMAGE_TOO_BIG));
    }
}

// Read back from a BMP file at either depth, or taken from lent memory whose
// top bytes hold anything, the picture gives the same bytes as from a bitmap.
TEST(JpegTest, SameBytesFromAFileOrLentMemory) {
    // An odd width and height, so neither is a multiple of a block.
    const Bitmap b = TestPicture(333, 77);
    const Bytes expected = EncodeJpeg(b, 50);
    for (const int bpp : {24, 32}) {
        Bitmap atDepth(333, 77, bpp);
        for (int y = 0; y < 77; ++y)
            for (int x = 0; x < 333; ++x) atDepth.SetPixel(x, y, b.Pixel(x, y));
        // The picture goes through a BMP encoding at each depth and is streamed back through
        // BmpReader into the overload that writes to a sink.
        BytesSource file(EncodeBmp(atDepth));
        BmpReader reader(file);
        Bytes out;
        BytesSink sink(out);
        EncodeJpeg(reader, 50, sink);
        EXPECT_TRUE(out == expected) << bpp;
    }
    std::vector<uint32_t> words(b.Data(), b.Data() + 333 * 77);
    // Fills the otherwise unused top byte of each word; the expected bytes show that it never
    // reaches the output.
    for (uint32_t& word : words) word |= 0xC3000000u;
    const Bitmap lent = Bitmap::Over(333, 77, 24, words.data(), nullptr);
    EXPECT_TRUE(EncodeJpeg(lent, 50) == expected);
}

// An error of the sink leaves the encoder as it came, not as a library error.
TEST(JpegTest, SinkErrorIsThrownOn) {
    // The sink throws on its first write, which comes from inside the encoder.
    struct FailingSink : FileSink {
        void Write(const void*, size_t) override { throw Error("Cannot create file \"x\". Disk quota exceeded"); }
    } sink;
    const Bitmap picture = TestPicture(640, 480);
    BitmapRows rows(picture);
    try {
        EncodeJpeg(rows, 90, sink);
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        // The sink's own message arrives unchanged rather than being replaced by a "JPEG error #"
        // message.
        EXPECT_STREQ(e.what(), "Cannot create file \"x\". Disk quota exceeded");
    }
}

// The JPEG made beside other work is the one made in line; a library error
// reaches the taker; a job dropped unfinished stops without being waited out.
TEST(JpegJobTest, SameBytesErrorsPassedOnAndDroppedJobsStop) {
    const Bitmap picture = TestPicture(1280, 720);
    JpegJob job(picture, 50);
    // Take gives the finished bytes, which must equal an encode done on this thread.
    EXPECT_TRUE(job.Take() == EncodeJpeg(picture, 50));

    const Bitmap tooWide(70000, 1);
    JpegJob failing(tooWide, 50);
    try {
        // Take rethrows the error raised while encoding on the job's side.
        failing.Take();
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()), "JPEG error #" + std::to_string(JERR_IMAGE_TOO_BIG));
    }

    const Bitmap large = TestPicture(3840, 2160);
    // Each job goes out of scope at the end of its iteration without Take, while its 3840x2160
    // encode at quality 100 may still be running.
    for (int i = 0; i < 20; ++i) JpegJob dropped(large, 100);
}

}  // namespace
}  // namespace kwp::core
