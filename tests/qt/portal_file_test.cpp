// The portal's picture file: read only when it is a plain file of the
// user's own, never through a link or from a FIFO, and removed only when it
// is the file the request made.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <chrono>
#include <thread>

#include "core/error.h"
#include "portal/portal_file.h"

namespace kwp::qt {
namespace {

// Each test gets a fresh temporary directory, and every picture is written inside it.
class PortalFileTest : public ::testing::Test {
protected:
    QString Path(const QString& name) const { return dir_.filePath(name); }

    // The picture is a 4x3 PNG of one colour, so a successful read can be checked by its size and
    // any single pixel.
    QString WritePicture(const QString& name) const {
        QImage picture(4, 3, QImage::Format_RGB32);
        picture.fill(qRgb(1, 2, 3));
        EXPECT_TRUE(picture.save(Path(name), "PNG"));
        return Path(name);
    }

    // A moment the file system's clock has certainly passed.
    static timespec Later() {
        // The 30 ms pause puts the returned moment strictly after the modification time of every
        // file written before the call, even where file-system timestamps are coarse.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        return PortalRequestTime();
    }

    QTemporaryDir dir_;
};

// The request time is taken before the file exists, so the file's modification time is at or after
// it. The file is read and then removed.
TEST_F(PortalFileTest, AFileMadeAfterTheRequestIsReadAndRemoved) {
    const timespec sent = PortalRequestTime();
    const QString path = WritePicture("Screenshot.png");
    const QImage picture = ReadPortalPicture(path, sent);
    EXPECT_EQ(picture.size(), QSize(4, 3));
    EXPECT_EQ(picture.pixel(3, 2), qRgb(1, 2, 3));
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(PortalFileTest, FilesTheRequestDidNotMakeStay) {
    // Written before the request went out.
    const QString old = WritePicture("keep.png");
    // A file older than the request is still read, but it is left in place.
    EXPECT_FALSE(ReadPortalPicture(old, Later()).isNull());
    EXPECT_TRUE(QFile::exists(old));

    // A second name for the user's file, made after the request.
    const QString mine = WritePicture("mine.png");
    const timespec sent = Later();
    // A hard link gives the file a second name, so its link count becomes 2. Reading through
    // either name works, and neither name is removed.
    ASSERT_EQ(::link(QFile::encodeName(mine).constData(), QFile::encodeName(Path("linked.png")).constData()), 0);
    EXPECT_FALSE(ReadPortalPicture(Path("linked.png"), sent).isNull());
    EXPECT_TRUE(QFile::exists(Path("linked.png")));
    EXPECT_TRUE(QFile::exists(mine));

    // RemovePortalFile (a late answer) follows the same rule.
    RemovePortalFile(old, Later());
    EXPECT_TRUE(QFile::exists(old));
    // Here the time is taken before the file is written, so the file counts as made by the request
    // and is removed.
    const timespec early = PortalRequestTime();
    const QString fresh = WritePicture("fresh.png");
    RemovePortalFile(fresh, early);
    EXPECT_FALSE(QFile::exists(fresh));
}

TEST_F(PortalFileTest, WhatIsNotAPlainFileOfTheUsersIsRefusedAndKept) {
    const timespec sent = PortalRequestTime();
    const QString target = WritePicture("target.png");
    ASSERT_TRUE(QFile::link(target, Path("link.png")));
    // Opening a FIFO for reading would wait for a writer, so the call must refuse it without
    // opening it in a way that blocks, or the test hangs.
    ASSERT_EQ(::mkfifo(QFile::encodeName(Path("fifo.png")).constData(), 0600), 0);
    ASSERT_TRUE(QDir(dir_.path()).mkdir("folder.png"));
    const struct {
        const char* what;
        QString path;
        const char* reason;
    } cases[] = {
        {"a link", Path("link.png"), "it is a link"},
        {"a FIFO, without blocking", Path("fifo.png"), "not a plain file"},
        {"a folder", Path("folder.png"), "not a plain file"},
        {"nothing", Path("missing.png"), "No such file"},
        {"a relative path", "target.png", "full path"},
    };
    // Every case must throw a core::Error whose message contains the reason text. A normal return
    // counts as a failure.
    for (const auto& c : cases) {
        try {
            ReadPortalPicture(c.path, sent);
            ADD_FAILURE() << c.what << " was read";
        } catch (const core::Error& error) {
            EXPECT_NE(std::string(error.what()).find(c.reason), std::string::npos) << c.what << ": " << error.what();
        }
    }
    // After all the refusals, the link, its target and the FIFO are all still present.
    EXPECT_TRUE(QFileInfo(Path("link.png")).isSymLink());
    EXPECT_TRUE(QFile::exists(target));
    EXPECT_TRUE(QFileInfo(Path("fifo.png")).exists());
}

TEST_F(PortalFileTest, AnotherUsersFileIsRefused) {
    // Only root can give a file to another owner. Uid and gid 65534 are used as that other owner.
    if (::geteuid() != 0) GTEST_SKIP() << "giving a file away needs root";
    const timespec sent = PortalRequestTime();
    const QString path = WritePicture("theirs.png");
    ASSERT_EQ(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
    EXPECT_THROW(ReadPortalPicture(path, sent), core::Error);
    EXPECT_TRUE(QFile::exists(path));
}

// MadeByRequest compares the stat of the opened file with the stat found at its name. It requires
// the same device and inode, a plain file owned by the given uid with one link, and a modification
// time not before the request.
TEST(MadeByRequestTest, SameFileOwnedOneNameWrittenAfterTheRequest) {
    struct stat opened {};
    opened.st_dev = 5;
    opened.st_ino = 77;
    opened.st_mode = S_IFREG | 0600;
    opened.st_uid = 1000;
    opened.st_nlink = 1;
    opened.st_mtim = {100, 500};
    const timespec sent{100, 400};
    EXPECT_TRUE(MadeByRequest(opened, opened, 1000, sent));
    // A modification time equal to the request time, to the nanosecond, still counts as made by
    // the request.
    EXPECT_TRUE(MadeByRequest(opened, opened, 1000, {100, 500}));  // the same tick

    // Times compare by seconds first: {99, 999999999} has more nanoseconds than the request's
    // {100, 400}, yet it is earlier and refused.
    const struct {
        const char* what;
        void (*change)(struct stat&);
    } cases[] = {
        {"another file now has the name", [](struct stat& s) { s.st_ino = 78; }},
        {"on another device", [](struct stat& s) { s.st_dev = 6; }},
        {"not a plain file", [](struct stat& s) { s.st_mode = S_IFLNK | 0777; }},
        {"another user's", [](struct stat& s) { s.st_uid = 1001; }},
        {"a second name", [](struct stat& s) { s.st_nlink = 2; }},
        {"written before the request", [](struct stat& s) { s.st_mtim = {100, 399}; }},
        {"a second earlier", [](struct stat& s) { s.st_mtim = {99, 999999999}; }},
    };
    // Each case changes one field of the name's stat from an otherwise accepted pair, so any
    // single mismatch must refuse.
    for (const auto& c : cases) {
        struct stat atName = opened;
        c.change(atName);
        EXPECT_FALSE(MadeByRequest(opened, atName, 1000, sent)) << c.what;
    }
}

}  // namespace
}  // namespace kwp::qt
