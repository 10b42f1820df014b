/*
 * Tests the whole-file read and replace helpers against real files, in a fresh temporary folder
 * for each test. Reads must return every byte, or fail with the path and the system's reason.
 * Replaces must leave either the new bytes or the old file, never a leftover temporary, and must
 * keep the target's permission bits and links, and refuse files that are not regular. ErrorOf
 * turns a thrown Error into its text. InChild forks, so that umask changes, uid switches, seccomp
 * filters and self-kills stay out of the test process. Fault-injection tests skip when the child
 * exits with kNoFaultInjection.
 */
#include "core/file_io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

#include "core/error.h"

namespace kwp::core {
namespace {
namespace fs = std::filesystem;

// Copies the characters byte for byte, so embedded zeros and high bytes survive the comparison
// with what a read returns.
Bytes B(std::string_view text) { return Bytes(text.begin(), text.end()); }

class FileIoTest : public testing::Test {
protected:
    void SetUp() override {
        // The random suffix keeps repeated or parallel runs apart. create_directories does not
        // fail on an existing folder, so a collision would share it rather than throw.
        folder_ = fs::temp_directory_path() / ("kwpshot-file-io-" + std::to_string(std::random_device{}()));
        fs::create_directories(folder_);
    }
    // Runs even after failed expectations, so the Names() checks of the next test start from an
    // empty folder.
    void TearDown() override { fs::remove_all(folder_); }

    std::string PathOf(const std::string& name) const { return (folder_ / name).string(); }

    void Put(const std::string& name, std::string_view content) const {
        // The temporary stream is closed at the end of the statement, so the bytes are on disk
        // before the next line reads or replaces them; binary mode keeps "\r\n" as written.
        std::ofstream(folder_ / name, std::ios::binary) << content;
    }

    std::string Get(const std::string& path) const {
        std::ifstream in(path, std::ios::binary);
        // A missing or unreadable file gives "", because the stream fails; an empty result
        // therefore does not prove the file exists.
        return {std::istreambuf_iterator<char>(in), {}};
    }

    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        // Sorted so results can be compared with fixed lists. Used to show that no temporary file
        // is left beside the target.
        for (const auto& entry : fs::directory_iterator(folder_)) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // The error text a call throws, or "" when it throws none.
    template <class F>
    static std::string ErrorOf(F&& call) {
        // Only Error is caught; any other exception propagates and fails the test.
        try {
            call();
        } catch (const Error& e) {
            return e.what();
        }
        return "";
    }

    // Runs `body` in a child process and returns its exit code, or 128 +
    // the signal that ended it.
    template <class F>
    static int InChild(F&& body) {
        // Flushing stdio first keeps buffered output from being written twice, once by each
        // process.
        std::fflush(nullptr);
        const pid_t child = fork();
        // _exit skips static destructors and atexit handlers in the child, so it does not tear
        // down gtest's state or the fixture's folder.
        if (child == 0) _exit(body());
        int status = 0;
        waitpid(child, &status, 0);
        // For example, a child killed by SIGKILL (9) gives 137.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    fs::path folder_;
};

// Fails the test process (SIGALRM) instead of letting a blocked call hang it.
class HangGuard {
public:
    // After 20 seconds SIGALRM's default action ends the process, so a read blocked on a fifo
    // fails the run instead of stalling it.
    HangGuard() { alarm(20); }
    ~HangGuard() { alarm(0); }
};

// The exit code of a child whose system cannot inject faults.
constexpr int kNoFaultInjection = 99;

// Fault injection in a child process: the listed system calls fail with
// `error`; with `onlyUnnamedOpens`, only the opens that ask for an unnamed
// file (as on a file system without them).
void FailSystemCalls(const std::vector<long>& calls, int error, bool onlyUnnamedOpens = false) {
    // Loads the system call number into the accumulator. Each listed call then gets its own
    // compare block.
    std::vector<sock_filter> filter = {BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr))};
    for (long call : calls) {
        // Without onlyUnnamedOpens a block is JEQ then RET ERRNO, so a mismatch skips 1. With it,
        // the block is JEQ, LD flags, JSET, RET ALLOW, RET ERRNO, so a mismatch skips 4 to reach
        // the next JEQ.
        const auto skip = static_cast<uint8_t>(onlyUnnamedOpens ? 4 : 1);  // to the next call's test
        filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<uint32_t>(call), 0, skip));
        if (onlyUnnamedOpens) {
            // openat(dir, name, flags, mode): flags are the third argument.
            filter.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[2])));
            // __O_TMPFILE includes the O_DIRECTORY bit, so that bit is masked out and a plain
            // directory open is not failed. When the bit is set, jump 1 skips the allow and lands
            // on the errno return.
            filter.push_back(BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, __O_TMPFILE & ~O_DIRECTORY, 1, 0));
            filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
        }
        // The call is not run; it returns -1 with errno set to `error`.
        filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | static_cast<uint32_t>(error)));
    }
    // Any call not listed is allowed.
    filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    sock_fprog program{static_cast<unsigned short>(filter.size()), filter.data()};
    // An unprivileged process may install a filter only after PR_SET_NO_NEW_PRIVS. If either step
    // fails, the child exits with kNoFaultInjection so the parent skips instead of failing.
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
        _exit(kNoFaultInjection);
}

mode_t ModeOf(const fs::path& path) {
    struct stat st{};
    // lstat reports a link's own mode, not its target's. The mask keeps permission, setuid, setgid
    // and sticky bits; a missing path gives 0.
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST_F(FileIoTest, ReadsEveryByte) {
    // The explicit length of 11 keeps the embedded NUL and everything after it, which the C-string
    // constructor would cut off.
    const std::string content("BM\0\r\n\xFF\x1A end", 11);
    Put("a.bin", content);
    EXPECT_EQ(ReadWholeFile(PathOf("a.bin")), B(content));
    EXPECT_EQ(TryReadWholeFile(PathOf("a.bin"), 1024), B(content));
    Put("empty", "");
    EXPECT_EQ(ReadWholeFile(PathOf("empty")), Bytes{});

    // A 300 KiB file with a single 'y' at 123457, so a read done in several pieces fails on any
    // dropped, repeated or shifted piece.
    std::string big(300 * 1024, 'x');
    big[123457] = 'y';
    Put("big", big);
    EXPECT_EQ(ReadWholeFile(PathOf("big")), B(big));
}

TEST_F(FileIoTest, UnreadableFilesNameThePathAndTheReason) {
    Put("plain", "x");
    fs::create_directory(folder_ / "folder");
    struct Case {
        std::string path;
        int error;
    };
    const std::vector<Case> cases = {
        {PathOf("missing.ini"), ENOENT},
        {PathOf("folder"), EISDIR},
        {PathOf("plain") + "/below", ENOTDIR},
    };
    // Each failure must read the same way from both readers: an exception naming the path and
    // strerror, or nullopt.
    for (const Case& c : cases) {
        EXPECT_EQ(ErrorOf([&] { ReadWholeFile(c.path); }),
                  "Cannot open file \"" + c.path + "\". " + std::strerror(c.error));
        EXPECT_EQ(TryReadWholeFile(c.path, 1024), std::nullopt) << c.path;
    }
}

TEST_F(FileIoTest, ReplaceWritesTheNewBytesAndLeavesNothingElse) {
    // Each later content is shorter than the one before, so a replace that overwrote without
    // truncating would leave a tail behind.
    ReplaceWholeFile(PathOf("kwpshot.ini"), B("first, longer content\r\n"));
    EXPECT_EQ(Get(PathOf("kwpshot.ini")), "first, longer content\r\n");
    ReplaceWholeFile(PathOf("kwpshot.ini"), B("short"));
    EXPECT_EQ(Get(PathOf("kwpshot.ini")), "short");
    ReplaceWholeFile(PathOf("kwpshot.ini"), {});
    EXPECT_EQ(Get(PathOf("kwpshot.ini")), "");
    // Only the target remains, so no temporary outlived the three replaces.
    EXPECT_EQ(Names(), std::vector<std::string>{"kwpshot.ini"});
}

TEST_F(FileIoTest, ReplaceWithTakesTheBytesInPiecesOrNothingWhenFillThrows) {
    // Both durabilities must give callers the same result and the same cleanup.
    for (Durability durability : {Durability::Flushed, Durability::Unflushed}) {
        Put("out.jpg", "old");
        ReplaceFileWith(PathOf("out.jpg"), durability, [](FileSink& sink) {
            sink.Write("ab", 2);
            // A zero-length write must be accepted and add nothing.
            sink.Write("", 0);
            sink.Write("cde", 3);
        });
        EXPECT_EQ(Get(PathOf("out.jpg")), "abcde");

        // The fill writes and then throws; the Error must reach the caller, with the previous
        // "abcde" kept and no partial temporary left.
        EXPECT_THROW(ReplaceFileWith(PathOf("out.jpg"), durability,
                                     [](FileSink& sink) {
                                         sink.Write("partial", 7);
                                         throw Error("JPEG error #1");
                                     }),
                     Error);
        EXPECT_EQ(Get(PathOf("out.jpg")), "abcde");
        EXPECT_EQ(Names(), std::vector<std::string>{"out.jpg"});
    }
}

TEST_F(FileIoTest, ReplaceTakesUtf8Paths) {
    const std::string path = PathOf("\xE6\x88\xAA\xE5\x9B\xBE.jpg");  // 截图.jpg
    ReplaceWholeFile(path, B("jpeg"));
    EXPECT_EQ(ReadWholeFile(path), B("jpeg"));
}

TEST_F(FileIoTest, ReplaceKeepsPermissionBits) {
    // None of these equals 0644, the mode a new file takes under the usual umask 022, so each must
    // be copied from the old file.
    for (fs::perms mode : {fs::perms(0640), fs::perms(0604), fs::perms(0755)}) {
        Put("kwpshot.ini", "old");
        fs::permissions(folder_ / "kwpshot.ini", mode);
        ReplaceWholeFile(PathOf("kwpshot.ini"), B("new"));
        EXPECT_EQ(fs::status(folder_ / "kwpshot.ini").permissions(), mode);
        EXPECT_EQ(Get(PathOf("kwpshot.ini")), "new");
    }
}

TEST_F(FileIoTest, ReplaceThroughALinkKeepsTheLink) {
    Put("real.ini", "old");
    fs::create_symlink("real.ini", folder_ / "link.ini");
    // The bytes must land in real.ini. Putting the new file at the link's own path would turn
    // link.ini into a regular file.
    ReplaceWholeFile(PathOf("link.ini"), B("new"));
    EXPECT_TRUE(fs::is_symlink(folder_ / "link.ini"));
    EXPECT_EQ(Get(PathOf("real.ini")), "new");
    EXPECT_EQ(Names(), (std::vector<std::string>{"link.ini", "real.ini"}));
}

TEST_F(FileIoTest, FailedReplaceKeepsWhatWasThere) {
    Put("plain", "old");
    fs::create_directories(folder_ / "folder" / "inside");
    struct Case {
        std::string path;
        std::string reason;  // "" where the system's words vary
    };
    // The cases are a missing parent, a parent that is a file, a target that is a folder, and a
    // kernel file that cannot be replaced.
    const std::vector<Case> cases = {
        {PathOf("missing/kwpshot.ini"), std::strerror(ENOENT)},
        {PathOf("plain") + "/kwpshot.ini", std::strerror(ENOTDIR)},
        {PathOf("folder"), ""},
        {"/proc/version", ""},
    };
    // Captured first, to show afterwards that the failed replace did not touch it.
    const std::string procVersion = Get("/proc/version");
    for (const Case& c : cases) {
        std::string error = ErrorOf([&] { ReplaceWholeFile(c.path, B("new")); });
        std::string expected = "Cannot create file \"" + c.path + "\". ";
        // Checks the fixed prefix, then that some reason follows it even where the exact words are
        // not known.
        EXPECT_EQ(error.substr(0, expected.size()), expected) << error;
        EXPECT_GT(error.size(), expected.size()) << "no reason given";
        if (!c.reason.empty()) {
            EXPECT_EQ(error, expected + c.reason);
        }
    }
    EXPECT_EQ(Get(PathOf("plain")), "old");
    EXPECT_TRUE(fs::is_directory(folder_ / "folder" / "inside"));
    EXPECT_EQ(Get("/proc/version"), procVersion);
    // No case may leave a temporary in the folder.
    EXPECT_EQ(Names(), (std::vector<std::string>{"folder", "plain"}));
}

TEST_F(FileIoTest, WriteFailingHalfwayKeepsTheOldFile) {
    Put("kwpshot.ini", "old content");
    // A file size limit makes the write stop after a few bytes, as a full disk would.
    auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit previous{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    rlimit small = previous;
    // A 16-byte limit: the 1000-byte write stops partway, while the 11-byte old file is already in
    // place.
    small.rlim_cur = 16;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string error = ErrorOf([&] { ReplaceWholeFile(PathOf("kwpshot.ini"), Bytes(1000, 'n')); });
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_EQ(error, "Cannot create file \"" + PathOf("kwpshot.ini") + "\". " + std::strerror(EFBIG));
    EXPECT_EQ(Get(PathOf("kwpshot.ini")), "old content");
    EXPECT_EQ(Names(), std::vector<std::string>{"kwpshot.ini"});
}

TEST_F(FileIoTest, ReadOnlyFileIsNotReplaced) {
    // Root passes permission checks, so the replace would succeed.
    if (geteuid() == 0) GTEST_SKIP() << "root may write any file";
    Put("kwpshot.ini", "old");
    fs::permissions(folder_ / "kwpshot.ini", fs::perms(0444));
    EXPECT_EQ(ErrorOf([&] { ReplaceWholeFile(PathOf("kwpshot.ini"), B("new")); }),
              "Cannot create file \"" + PathOf("kwpshot.ini") + "\". " + std::strerror(EACCES));
    EXPECT_EQ(Get(PathOf("kwpshot.ini")), "old");
}

constexpr size_t kMiB = 1024 * 1024;

TEST_F(FileIoTest, ReadRefusesWhatIsNotARegularFileWithoutWaiting) {
    // Opening a fifo for reading waits for a writer, and /dev/zero never ends, so a reader that
    // did not refuse them would stall or grow forever.
    HangGuard guard;
    ASSERT_EQ(mkfifo(PathOf("fifo").c_str(), 0600), 0);
    fs::create_symlink("fifo", folder_ / "to-fifo");
    fs::create_symlink("/dev/zero", folder_ / "zero");
    // Refusal must also hold when the fifo is reached through a link.
    for (const std::string name : {"fifo", "to-fifo", "zero"}) {
        EXPECT_EQ(ErrorOf([&] { ReadWholeFile(PathOf(name)); }),
                  "Cannot open file \"" + PathOf(name) + "\". " + std::string(kNotRegularFile));
        EXPECT_EQ(TryReadWholeFile(PathOf(name), kMiB), std::nullopt) << name;
    }
}

TEST_F(FileIoTest, TryReadGivesNothingForAFileOverTheLimit) {
    // The limit is inclusive: exactly kMiB is read, one byte more gives nullopt.
    Put("full", std::string(kMiB, 'x'));
    Put("over", std::string(kMiB + 1, 'x'));
    ASSERT_TRUE(TryReadWholeFile(PathOf("full"), kMiB));
    EXPECT_EQ(TryReadWholeFile(PathOf("full"), kMiB)->size(), kMiB);
    EXPECT_EQ(TryReadWholeFile(PathOf("over"), kMiB), std::nullopt);
}

TEST_F(FileIoTest, ReplaceRefusesWhatIsNotARegularFileAndLeavesIt) {
    HangGuard guard;
    ASSERT_EQ(mkfifo(PathOf("fifo").c_str(), 0600), 0);
    fs::create_symlink("fifo", folder_ / "to-fifo");
    for (const std::string name : {"fifo", "to-fifo"}) {
        EXPECT_EQ(ErrorOf([&] { ReplaceWholeFile(PathOf(name), B("new")); }),
                  "Cannot create file \"" + PathOf(name) + "\". " + std::string(kNotRegularFile));
    }
    // symlink_status does not follow links, so this checks that the fifo itself was neither
    // replaced nor removed.
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(folder_ / "fifo")));
    EXPECT_EQ(Names(), (std::vector<std::string>{"fifo", "to-fifo"}));
}

// The widest permission bits of any file in `folder` other than `target`, or
// open in this process, that could hold a replacement's bytes.
mode_t WidestTemporaryMode(const fs::path& folder, const fs::path& target) {
    mode_t widest = 0;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path() != target) widest |= ModeOf(entry.path());
    // A file that has no entry in the folder is found only through this process's open
    // descriptors.
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        const std::string opened = fs::read_symlink(entry.path(), error).string();
        // Skips descriptors whose link cannot be read, those outside the folder, and the target
        // itself.
        if (error || opened.rfind(folder.string() + "/", 0) != 0 || opened == target.string()) continue;
        struct stat st{};
        // Only regular files count; the descriptor number is the entry's file name.
        if (::fstat(std::stoi(entry.path().filename().string()), &st) == 0 && S_ISREG(st.st_mode))
            widest |= st.st_mode & 07777;
    }
    return widest;
}

// Restores the umask it replaced.
class Umask {
public:
    // umask returns the old mask, which is kept for the destructor to restore.
    explicit Umask(mode_t mask) : previous_(::umask(mask)) {}
    ~Umask() { ::umask(previous_); }

private:
    mode_t previous_;
};

TEST_F(FileIoTest, TheNewBytesAreNeverInAFileWiderThanTheTarget) {
    const Umask noMask(0);  // the mode given at creation is the mode
    for (mode_t mode : {0600, 0640, 0604, 0400}) {
        Put("kwpshot.ini", "old");
        ::chmod(PathOf("kwpshot.ini").c_str(), mode);
        // Starts at 0777, so the check fails if the fill never ran.
        mode_t widest = 0777;
        // Without root a 0400 target cannot be written.
        if (mode == 0400 && geteuid() != 0) continue;  // may not be written
        ReplaceFileWith(PathOf("kwpshot.ini"), Durability::Flushed, [&](FileSink& sink) {
            sink.Write("secret", 6);
            // Measured while the new bytes sit only in the temporary, before the replace
            // completes.
            widest = WidestTemporaryMode(folder_, folder_ / "kwpshot.ini");
        });
        // Example: a 0640 target and a 0644 temporary give 0004, so the check fails.
        EXPECT_EQ(widest & ~mode, 0u) << std::oct << mode << " widened to " << widest;
        EXPECT_EQ(ModeOf(folder_ / "kwpshot.ini"), mode);
        EXPECT_EQ(Get(PathOf("kwpshot.ini")), "secret");
    }
}

TEST_F(FileIoTest, ANewFileTakesTheUmask) {
    for (mode_t mask : {022, 027, 077}) {
        const Umask umask(mask);
        fs::remove(folder_ / "new.jpg");
        ReplaceWholeFile(PathOf("new.jpg"), B("new"));
        // Example: mask 027 gives 0666 & ~027 = 0640.
        EXPECT_EQ(ModeOf(folder_ / "new.jpg"), 0666 & ~mask);
    }
}

// Exit codes of the child processes below.
constexpr int kReplaced = 0, kRefused = 1, kWrong = 2;

TEST_F(FileIoTest, AModeThatCannotBeSetFailsTheReplace) {
    for (mode_t mode : {0600, 0640, 0604}) {
        Put("kwpshot.ini", "old");
        ::chmod(PathOf("kwpshot.ini").c_str(), mode);
        const int outcome = InChild([&] {
            ::umask(0);
            // Every chmod variant is failed, so the replace has no way left to set the mode.
            std::vector<long> chmods = {SYS_chmod, SYS_fchmod, SYS_fchmodat};
#ifdef SYS_fchmodat2
            chmods.push_back(SYS_fchmodat2);
#endif
            FailSystemCalls(chmods, EPERM);
            const std::string error = ErrorOf([&] { ReplaceWholeFile(PathOf("kwpshot.ini"), B("new")); });
            if (error.empty()) return kReplaced;
            return error == "Cannot create file \"" + PathOf("kwpshot.ini") + "\". " + std::strerror(EPERM) ? kRefused
                                                                                                            : kWrong;
        });
        if (outcome == kNoFaultInjection) GTEST_SKIP() << "no seccomp filters here";
        // Either the bytes went in with the old mode, or nothing changed.
        EXPECT_EQ(ModeOf(folder_ / "kwpshot.ini"), mode) << std::oct << mode;
        ASSERT_TRUE(outcome == kReplaced || outcome == kRefused) << outcome;
        EXPECT_EQ(Get(PathOf("kwpshot.ini")), outcome == kReplaced ? "new" : "old");
        EXPECT_EQ(Names(), std::vector<std::string>{"kwpshot.ini"});
    }
}

TEST_F(FileIoTest, AKillBeforeTheRenameLeavesNothingBehind) {
    Put("kwpshot.ini", "old");
    const int outcome = InChild([&] {
        ReplaceFileWith(PathOf("kwpshot.ini"), Durability::Flushed, [](FileSink& sink) {
            sink.Write("new", 3);
            ::raise(SIGKILL);
        });
        // Reached only if the process somehow survived the kill.
        return kWrong;
    });
    EXPECT_EQ(outcome, 128 + SIGKILL);
    EXPECT_EQ(Get(PathOf("kwpshot.ini")), "old");
    EXPECT_EQ(Names(), std::vector<std::string>{"kwpshot.ini"});
}

TEST_F(FileIoTest, WithoutUnnamedFilesANamedTemporaryDoesTheSame) {
    Put("kwpshot.ini", "old");
    ::chmod(PathOf("kwpshot.ini").c_str(), 0640);
    const int outcome = InChild([&] {
        ::umask(0);
        // Only opens that ask for an unnamed file fail, which forces the named-temporary path.
        FailSystemCalls({SYS_open, SYS_openat}, EOPNOTSUPP, true);
        bool named = false;
        mode_t widest = 0777;
        ReplaceFileWith(PathOf("kwpshot.ini"), Durability::Unflushed, [&](FileSink& sink) {
            sink.Write("new", 3);
            // Two entries means the target plus a named temporary beside it.
            named = Names().size() == 2;
            widest = WidestTemporaryMode(folder_, folder_ / "kwpshot.ini");
        });
        // The child reports success only if a named temporary existed and was never wider than the
        // target's 0640.
        return named && (widest & ~0640) == 0 ? kReplaced : kWrong;
    });
    if (outcome == kNoFaultInjection) GTEST_SKIP() << "no seccomp filters here";
    EXPECT_EQ(outcome, kReplaced);
    EXPECT_EQ(Get(PathOf("kwpshot.ini")), "new");
    EXPECT_EQ(ModeOf(folder_ / "kwpshot.ini"), 0640u);
    EXPECT_EQ(Names(), std::vector<std::string>{"kwpshot.ini"});
}

// A link in a folder that others may write (as /tmp) is followed only when
// the user or the folder's owner made it, as the kernel's protected_symlinks
// rule has it; elsewhere every link is followed. The same holds for a link to
// a folder on the way (shared/x -> mine, the path shared/x/notes.txt), which
// the kernel follows when its rule is off.
TEST_F(FileIoTest, ALinkPlantedInASharedFolderIsNotFollowed) {
    // Root is needed to chown the folders and links and to switch to the other ids.
    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as two other users";
    const uid_t user = 64101, stranger = 64102;  // any ids: the kernel needs no account
    // 0755 lets the switched user pass through the test folder.
    fs::permissions(folder_, fs::perms(0755));
    fs::create_directory(folder_ / "mine");
    ASSERT_EQ(::chown((folder_ / "mine").c_str(), user, user), 0);
    const fs::path victim = folder_ / "mine" / "notes.txt";

    struct Case {
        const char* name;
        mode_t folderMode;
        uid_t folderOwner, linkOwner;
        bool followed;
    };
    const std::vector<Case> cases = {
        {"stranger's link in a sticky shared folder", 01777, 0, stranger, false},
        {"stranger's link, folder owned by the user", 01777, user, stranger, false},
        {"user's own link", 01777, 0, user, true},
        {"folder owner's link", 01777, 0, 0, true},
        {"not sticky", 0777, 0, stranger, true},
        {"sticky but not writable by all", 01775, 0, stranger, true},
    };
    // Each ownership case is tried with a link to the file and with a link to the folder on the
    // way.
    for (const bool toFolder : {false, true})
        for (const Case& c : cases) {
            const std::string name = std::string(c.name) + (toFolder ? ", a link to a folder" : ", a link to the file");
            const fs::path shared = folder_ / "shared";
            fs::remove_all(shared);
            fs::create_directory(shared);
            // The owner comes from the case and the group is root; with the mode, this decides
            // whether the folder is shared and sticky.
            ASSERT_EQ(::chown(shared.c_str(), c.folderOwner, 0), 0);
            ASSERT_EQ(::chmod(shared.c_str(), c.folderMode), 0);
            const fs::path link = toFolder ? shared / "x" : shared / "shot.jpg";
            fs::create_symlink(toFolder ? victim.parent_path() : victim, link);
            // lchown sets the link's own owner, which is what the rule checks.
            ASSERT_EQ(::lchown(link.c_str(), c.linkOwner, c.linkOwner), 0);
            {
                // The scope closes the stream before the chown and before the child's replace.
                std::ofstream(victim) << "the user's own file";
            }
            ASSERT_EQ(::chown(victim.c_str(), user, user), 0);

            const std::string path = toFolder ? (link / "notes.txt").string() : link.string();
            const int outcome = InChild([&] {
                // setgid comes first because after setuid the process could no longer change its
                // group.
                if (setgid(user) != 0 || setuid(user) != 0) return kWrong;
                const std::string error = ErrorOf([&] { ReplaceWholeFile(path, B("jpeg")); });
                if (error.empty()) return kReplaced;
                // A refusal counts only with EACCES, the same error the kernel gives.
                return error == "Cannot create file \"" + path + "\". " + std::strerror(EACCES) ? kRefused : kWrong;
            });
            EXPECT_EQ(outcome, c.followed ? kReplaced : kRefused) << name;
            EXPECT_EQ(Get(victim.string()), c.followed ? "jpeg" : "the user's own file") << name;
            // Whatever the outcome, the link itself must not be replaced.
            EXPECT_TRUE(fs::is_symlink(link)) << name;
        }
}

// A stranger's link reached through the user's own links is refused too.
TEST_F(FileIoTest, EveryLinkOfAChainIsChecked) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as two other users";
    const uid_t user = 64101, stranger = 64102;
    fs::permissions(folder_, fs::perms(0755));
    fs::create_directory(folder_ / "mine");
    fs::create_directory(folder_ / "shared");
    ASSERT_EQ(::chown((folder_ / "mine").c_str(), user, user), 0);
    ASSERT_EQ(::chmod((folder_ / "shared").c_str(), 01777), 0);
    std::ofstream(folder_ / "mine" / "notes.txt") << "the user's own file";
    ASSERT_EQ(::chown((folder_ / "mine" / "notes.txt").c_str(), user, user), 0);
    const auto link = [&](const fs::path& to, const fs::path& at, uid_t owner) {
        fs::create_symlink(to, at);
        ASSERT_EQ(::lchown(at.c_str(), owner, owner), 0);
    };
    // The user's link leads to a stranger's link in the same shared folder.
    link(folder_ / "mine" / "notes.txt", folder_ / "shared" / "planted", stranger);
    // A relative target, resolved inside shared, so the user's own link leads straight to the
    // stranger's.
    link("planted", folder_ / "shared" / "shot.jpg", user);
    // The user's link to a folder leads to a stranger's link to a folder.
    link(folder_ / "mine", folder_ / "shared" / "x", stranger);
    // Resolved from mine, so the path passes through the stranger's link to a folder in shared.
    link("../shared/x", folder_ / "mine" / "go", user);

    for (const fs::path& path : {folder_ / "shared" / "shot.jpg", folder_ / "mine" / "go" / "notes.txt"}) {
        const int outcome = InChild([&] {
            if (setgid(user) != 0 || setuid(user) != 0) return kWrong;
            return ErrorOf([&] { ReplaceWholeFile(path.string(), B("jpeg")); }).empty() ? kReplaced : kRefused;
        });
        EXPECT_EQ(outcome, kRefused) << path;
        // Both chains must be refused, leaving the user's file as it was.
        EXPECT_EQ(Get((folder_ / "mine" / "notes.txt").string()), "the user's own file") << path;
    }
}

// Links and folders on the way are walked as the kernel walks them.
TEST_F(FileIoTest, ReplaceFindsTheFileThroughLinksAndDots) {
    fs::create_directories(folder_ / "a" / "b");
    Put("a/b/shot.jpg", "old");
    fs::create_symlink("a/b", folder_ / "up");            // relative, to a folder
    fs::create_symlink(folder_ / "a", folder_ / "abs");   // absolute, to a folder
    fs::create_symlink("../b/shot.jpg", folder_ / "a" / "b" / "again");  // to the file, through ".."
    // Each path reaches a/b/shot.jpg by a different route; writing the path itself as content
    // shows which replace landed.
    const std::vector<std::string> paths = {"up/shot.jpg", "abs/b/shot.jpg", "abs/./b/../b/shot.jpg",
                                            "up/again", "a//b/shot.jpg"};
    for (const std::string& path : paths) {
        ReplaceWholeFile(PathOf(path), B(path));
        EXPECT_EQ(Get(PathOf("a/b/shot.jpg")), path);
        // The file must stay a regular file, not become a link, after each replace.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(folder_ / "a" / "b" / "shot.jpg"))) << path;
    }
    fs::create_symlink("a/b/", folder_ / "to-folder");
    fs::create_symlink("a/b/shot.jpg/.", folder_ / "through-the-file");
    // A trailing slash, a link ending in a slash, "..", a file used as a folder, and a missing
    // folder each name no replaceable file and must fail.
    for (const char* path : {"a/b/", "to-folder", "a/b/..", "a/b/shot.jpg/.", "through-the-file", "nothing/shot.jpg"})
        EXPECT_NE(ErrorOf([&] { ReplaceWholeFile(PathOf(path), B("x")); }), "") << path;
    // The failed attempts left the content of the last successful replace.
    EXPECT_EQ(Get(PathOf("a/b/shot.jpg")), "a//b/shot.jpg");
}

}  // namespace
}  // namespace kwp::core
