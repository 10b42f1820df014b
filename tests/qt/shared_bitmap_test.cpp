// Which bitmaps the overlay can show from shared memory on Wayland.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

#include "core/error.h"
#include "posix/shared_bitmap.h"

namespace kwp::qt {
namespace {

TEST(SharedBitmapTest, OnlyTheSharedBitmapItselfIsShared) {
    core::Bitmap shared = NewSharedBitmap(64, 32, 24);
    const auto pixels = SharedPixelsOf(shared);
    ASSERT_TRUE(pixels);
    EXPECT_EQ(pixels->bytes, 64u * 32u * 4u);
    EXPECT_EQ(shared.BitsPerPixel(), 24);
    shared.SetPixel(63, 31, core::Rgb(1, 2, 3));  // the memory is writable to its end
    EXPECT_EQ(shared.Pixel(63, 31), core::Rgb(1, 2, 3));

    const core::Bitmap copy = shared;  // a copy has memory of its own
    EXPECT_FALSE(SharedPixelsOf(copy));
    EXPECT_FALSE(SharedPixelsOf(shared.Crop({0, 0, 10, 10})));
    EXPECT_FALSE(SharedPixelsOf(core::Bitmap(64, 32)));

    const core::Bitmap moved = std::move(shared);  // a move takes the memory along
    ASSERT_TRUE(SharedPixelsOf(moved));
    EXPECT_EQ(SharedPixelsOf(moved)->serial, pixels->serial);
}

TEST(SharedBitmapTest, EveryAllocationIsTold) {
    auto first = std::make_unique<core::Bitmap>(NewSharedBitmap(8, 8, 32));
    const uint64_t serial = SharedPixelsOf(*first)->serial;
    first.reset();  // its descriptor may be given to the next one
    const core::Bitmap second = NewSharedBitmap(8, 8, 32);
    ASSERT_TRUE(SharedPixelsOf(second));
    EXPECT_NE(SharedPixelsOf(second)->serial, serial);
    EXPECT_FALSE(SharedPixelsOf(NewSharedBitmap(0, 8, 32)));
}

// Every page is had before a pixel is written, and the compositor, which
// maps the memory too, cannot shrink it under the program.
TEST(SharedBitmapTest, TheMemoryIsReservedAndCannotShrink) {
    const core::Bitmap shared = NewSharedBitmap(640, 480, 32);
    const auto pixels = SharedPixelsOf(shared);
    ASSERT_TRUE(pixels);
    struct stat st{};
    ASSERT_EQ(::fstat(pixels->fd, &st), 0);
    EXPECT_EQ(size_t(st.st_size), pixels->bytes);
    EXPECT_GE(size_t(st.st_blocks) * 512, pixels->bytes) << "pages reserved";
    const int seals = ::fcntl(pixels->fd, F_GET_SEALS);
    EXPECT_TRUE(seals >= 0 && (seals & F_SEAL_SHRINK)) << seals;
    EXPECT_NE(::ftruncate(pixels->fd, 4096), 0);
}

// Memory that cannot be had fails that capture with an error (here a file
// size limit stands for a full shared memory), instead of a SIGBUS at the
// first write.
TEST(SharedBitmapTest, MemoryThatCannotBeReservedIsAnError) {
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit small{1 << 20, 1 << 20};
        if (::setrlimit(RLIMIT_FSIZE, &small) != 0) _exit(3);
        try {
            core::Bitmap big = NewSharedBitmap(1024, 1024, 32);
            big.SetPixel(1023, 1023, core::Rgb(1, 2, 3));
        } catch (const core::Error& error) {
            _exit(std::string(error.what()).starts_with("Not enough memory for the screen's copy") ? 0 : 2);
        }
        _exit(1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: no error, 2: another error, 3: no limit";
}

}  // namespace
}  // namespace kwp::qt
