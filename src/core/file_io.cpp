// Whole-file reads and atomic replacement on Linux and other POSIX systems.
// (The Windows program has its own: platform/win32/files.*.)
#include "core/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <deque>
#include <random>
#include <system_error>
#include <utility>

#include "core/error.h"
#include "core/unique_fd.h"

namespace kwp::core {

namespace {

// Links followed before giving up, as the kernel does.
constexpr int kMaxLinks = 40;

std::string ErrnoText(int error) { return std::generic_category().message(error); }

[[noreturn]] void ThrowCannotCreate(const std::string& path, std::string_view reason) {
    throw Error(FillTemplate(kCannotCreateFile, {path, reason}));
}

// Why a file was not read: an errno, or a file that is not a regular one.
std::string RefusalOf(const struct stat& st) {
    return S_ISDIR(st.st_mode) ? ErrnoText(EISDIR) : std::string(kNotRegularFile);
}

// The file's bytes, or the reason they cannot be had. A FIFO or a device is
// refused before it is opened; the open does not wait (a FIFO swapped in
// meanwhile would block it) and what was opened is checked again.
std::pair<std::optional<Bytes>, std::string> ReadFile(const std::string& path, size_t maxSize) {
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0) return {std::nullopt, ErrnoText(errno)};
    if (!S_ISREG(st.st_mode)) return {std::nullopt, RefusalOf(st)};
    UniqueFd file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file.Valid()) return {std::nullopt, ErrnoText(errno)};
    if (::fstat(file.Get(), &st) != 0) return {std::nullopt, ErrnoText(errno)};
    if (!S_ISREG(st.st_mode)) return {std::nullopt, RefusalOf(st)};
    if (static_cast<uint64_t>(st.st_size) > maxSize) return {std::nullopt, ErrnoText(EFBIG)};

    Bytes bytes;
    constexpr size_t kChunk = 64 * 1024;
    for (;;) {
        const size_t had = bytes.size();
        bytes.resize(had + kChunk);
        const ssize_t got = ::read(file.Get(), bytes.data() + had, kChunk);
        bytes.resize(had + static_cast<size_t>(std::max<ssize_t>(got, 0)));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return {std::nullopt, ErrnoText(errno)};
        if (bytes.size() > maxSize) return {std::nullopt, ErrnoText(EFBIG)};  // it grew meanwhile
        if (got == 0) return {std::move(bytes), ""};
    }
}

// The folder that is to hold the file, open, and the file's name in it.
struct Target {
    UniqueFd folder;  // O_PATH
    std::string name;
};

// The parts of a path between its slashes; "." parts say nothing.
std::deque<std::string> PartsOf(const std::string& path) {
    std::deque<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        const size_t slash = std::min(path.find('/', start), path.size());
        if (slash > start && path.compare(start, slash - start, ".") != 0)
            parts.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    return parts;
}

// A path that can only name a folder: "", "x/", "x/." or "x/..".
bool NamesAFolder(const std::string& path) {
    const std::string last = path.substr(path.find_last_of('/') + 1);
    return last.empty() || last == "." || last == "..";
}

UniqueFd OpenFolder(int at, const char* name, const std::string& shown) {
    UniqueFd folder(::openat(at, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.Valid()) ThrowCannotCreate(shown, ErrnoText(errno));
    return folder;
}

// Where the file at `path` is to be replaced: the path walked one part at a
// time through open folders, its symbolic links followed as the kernel
// would, those in folders too and a link at the end (the file it leads to is
// replaced). In a sticky folder that all may write (as /tmp), another user
// could have planted a link to turn the write onto one of this user's files
// or folders; any such link on the way is followed only when the user or the
// folder's owner owns it, as the kernel's protected_symlinks rule has it for
// the last one. What was checked is what is used: no part is looked up twice.
Target FindTarget(const std::string& path, const std::string& shown) {
    if (NamesAFolder(path)) ThrowCannotCreate(shown, ErrnoText(EISDIR));
    UniqueFd folder = OpenFolder(AT_FDCWD, path.starts_with('/') ? "/" : ".", shown);
    std::deque<std::string> parts = PartsOf(path);
    if (parts.empty()) ThrowCannotCreate(shown, ErrnoText(EISDIR));
    for (int links = 0;;) {
        const std::string part = std::move(parts.front());
        parts.pop_front();
        const bool last = parts.empty();
        struct stat st{};
        if (::fstatat(folder.Get(), part.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (last) return {std::move(folder), part};  // a new file, or a reason found later
            ThrowCannotCreate(shown, ErrnoText(errno));
        }
        if (!S_ISLNK(st.st_mode)) {
            if (last) return {std::move(folder), part};
            folder = OpenFolder(folder.Get(), part.c_str(), shown);
            continue;
        }
        if (++links > kMaxLinks) ThrowCannotCreate(shown, ErrnoText(ELOOP));
        struct stat dir{};
        if (::fstat(folder.Get(), &dir) != 0) ThrowCannotCreate(shown, ErrnoText(errno));
        const bool shared = (dir.st_mode & S_ISVTX) && (dir.st_mode & S_IWOTH);
        if (shared && st.st_uid != ::geteuid() && st.st_uid != dir.st_uid) ThrowCannotCreate(shown, ErrnoText(EACCES));

        std::string target(PATH_MAX, '\0');
        const ssize_t length = ::readlinkat(folder.Get(), part.c_str(), target.data(), target.size());
        if (length < 0) ThrowCannotCreate(shown, ErrnoText(errno));
        if (static_cast<size_t>(length) >= target.size()) ThrowCannotCreate(shown, ErrnoText(ENAMETOOLONG));
        target.resize(static_cast<size_t>(length));
        // A link at the end that leads to a folder ("/home/u/") names no file.
        if (last && NamesAFolder(target)) ThrowCannotCreate(shown, ErrnoText(EISDIR));
        if (target.starts_with('/')) folder = OpenFolder(AT_FDCWD, "/", shown);
        std::deque<std::string> inner = PartsOf(target);
        if (inner.empty()) ThrowCannotCreate(shown, ErrnoText(last ? EISDIR : ENOENT));
        parts.insert(parts.begin(), inner.begin(), inner.end());
    }
}

// What the replacement must keep of the file it replaces.
struct OldFile {
    mode_t mode;  // permission bits
    uid_t owner;
    gid_t group;
};

// The file now at `name`, if any. It must be a regular file that this user
// may write: a file the user may not change stays as it is, even though its
// folder would let it be replaced.
std::optional<OldFile> InspectOld(int folder, const std::string& name, const std::string& shown) {
    struct stat st{};
    if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) return std::nullopt;
        ThrowCannotCreate(shown, ErrnoText(errno));
    }
    if (!S_ISREG(st.st_mode)) ThrowCannotCreate(shown, S_ISLNK(st.st_mode) ? ErrnoText(ELOOP) : RefusalOf(st));
    UniqueFd probe(::openat(folder, name.c_str(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
    if (!probe.Valid()) ThrowCannotCreate(shown, ErrnoText(errno));
    if (::fstat(probe.Get(), &st) != 0) ThrowCannotCreate(shown, ErrnoText(errno));
    if (!S_ISREG(st.st_mode)) ThrowCannotCreate(shown, RefusalOf(st));
    return OldFile{st.st_mode & 0777, st.st_uid, st.st_gid};
}

// A name beside the target for a file on its way in.
std::string TemporaryName(const std::string& name) {
    static std::mt19937_64 pick(std::random_device{}() ^ (uint64_t{std::random_device{}()} << 32));
    std::string temporary = "." + name + ".";
    uint64_t tag = pick();
    for (int i = 0; i < 10; ++i, tag /= 36) temporary += "0123456789abcdefghijklmnopqrstuvwxyz"[tag % 36];
    return temporary + ".tmp";
}

// The file being written: unnamed until it is complete, or named beside the
// target where the file system has no unnamed files. Going out of scope
// without Place() removes it.
class Replacement {
public:
    Replacement(int folder, std::string name, mode_t mode, const std::string& shown)
        : folder_(folder), name_(std::move(name)), shown_(shown) {
        // An unnamed file can be linked in only through /proc.
        file_ = UniqueFd(::openat(folder_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
        if (file_.Valid() && ::access(ProcPath().c_str(), F_OK) == 0) return;
        if (!file_.Valid() && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOENT)
            ThrowCannotCreate(shown_, ErrnoText(errno));
        file_ = UniqueFd();
        for (int attempt = 0; !file_.Valid(); ++attempt) {
            temporary_ = TemporaryName(name_);
            file_ = UniqueFd(
                ::openat(folder_, temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
            if (!file_.Valid() && (errno != EEXIST || attempt == 100)) {
                temporary_.clear();
                ThrowCannotCreate(shown_, ErrnoText(errno));
            }
        }
    }
    Replacement(const Replacement&) = delete;
    Replacement& operator=(const Replacement&) = delete;
    ~Replacement() {
        if (!temporary_.empty()) ::unlinkat(folder_, temporary_.c_str(), 0);
    }

    int Get() const { return file_.Get(); }

    // Puts the complete file in the target's place.
    //
    // An unnamed file has no name to leave behind while it is written. It is
    // linked straight to the target's name when that name is free; linkat
    // cannot replace a name, so otherwise it is linked to a temporary name and
    // renamed over the target at once: a kill can leave a stray name only
    // between those two system calls. A named temporary has been there all
    // along and is renamed the same way.
    void Place() {
        if (temporary_.empty()) {
            if (::linkat(AT_FDCWD, ProcPath().c_str(), folder_, name_.c_str(), AT_SYMLINK_FOLLOW) == 0) {
                if (!file_.Close()) {
                    const int error = errno;
                    ::unlinkat(folder_, name_.c_str(), 0);
                    ThrowCannotCreate(shown_, ErrnoText(error));
                }
                return;
            }
            if (errno != EEXIST) ThrowCannotCreate(shown_, ErrnoText(errno));
            for (int attempt = 0;; ++attempt) {
                const std::string temporary = TemporaryName(name_);
                if (::linkat(AT_FDCWD, ProcPath().c_str(), folder_, temporary.c_str(), AT_SYMLINK_FOLLOW) == 0) {
                    temporary_ = temporary;
                    break;
                }
                if (errno != EEXIST || attempt == 100) ThrowCannotCreate(shown_, ErrnoText(errno));
            }
        }
        if (!file_.Close()) ThrowCannotCreate(shown_, ErrnoText(errno));
        if (::renameat(folder_, temporary_.c_str(), folder_, name_.c_str()) != 0)
            ThrowCannotCreate(shown_, ErrnoText(errno));
        temporary_.clear();
    }

private:
    std::string ProcPath() const { return "/proc/self/fd/" + std::to_string(file_.Get()); }

    int folder_;
    std::string name_;
    const std::string& shown_;
    UniqueFd file_;
    std::string temporary_;  // the name it has beside the target, if any
};

// Gives the new file the old one's owner, group and permission bits before it
// holds a byte. Where the group cannot be kept, the group gets no rights, so
// no one can read the new file who could not read the old one.
void TakeOverOld(int file, const OldFile& old, const std::string& shown) {
    struct stat st{};
    if (::fstat(file, &st) != 0) ThrowCannotCreate(shown, ErrnoText(errno));
    mode_t mode = old.mode;
    if (st.st_uid != old.owner || st.st_gid != old.group) {
        // Only root may give a file away; anyone may choose one of their groups.
        if (::fchown(file, old.owner, old.group) != 0 && ::fchown(file, static_cast<uid_t>(-1), old.group) != 0)
            mode &= ~mode_t{070};
    }
    if (::fstat(file, &st) != 0) ThrowCannotCreate(shown, ErrnoText(errno));
    if ((st.st_mode & 07777) != mode && ::fchmod(file, mode) != 0) ThrowCannotCreate(shown, ErrnoText(errno));
}

class DescriptorSink final : public FileSink {
public:
    DescriptorSink(int fd, const std::string& shown) : fd_(fd), shown_(shown) {}
    void Write(const void* data, size_t size) override {
        const auto* bytes = static_cast<const uint8_t*>(data);
        while (size > 0) {
            const ssize_t wrote = ::write(fd_, bytes, size);
            if (wrote < 0 && errno == EINTR) continue;
            if (wrote <= 0) ThrowCannotCreate(shown_, ErrnoText(wrote < 0 ? errno : EIO));
            bytes += wrote;
            size -= static_cast<size_t>(wrote);
        }
    }

private:
    int fd_;
    const std::string& shown_;
};

// Makes a rename inside the folder durable.
void FlushFolderToDisk(int folder) {
    UniqueFd dir(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.Valid()) ::fsync(dir.Get());
}

}  // namespace

Bytes ReadWholeFile(const std::string& path) {
    auto [bytes, reason] = ReadFile(path, SIZE_MAX);
    if (!bytes) throw Error(FillTemplate(kCannotOpenFile, {path, reason}));
    return std::move(*bytes);
}

std::optional<Bytes> TryReadWholeFile(const std::string& path, size_t maxSize) {
    return ReadFile(path, maxSize).first;
}

void ReplaceFileWith(const std::string& path, Durability durability, const std::function<void(FileSink&)>& fill) {
    const auto [folder, name] = FindTarget(path, path);

    const std::optional<OldFile> old = InspectOld(folder.Get(), name, path);
    // Only the owner's bits until the old file's owner, group and bits are
    // taken over; a new file gets 0666 less the umask.
    Replacement file(folder.Get(), name, old ? old->mode & 0700 : 0666, path);
    if (old) TakeOverOld(file.Get(), *old, path);
    DescriptorSink sink(file.Get(), path);
    fill(sink);
    if (durability == Durability::Flushed && ::fsync(file.Get()) != 0) ThrowCannotCreate(path, ErrnoText(errno));
    file.Place();
    if (durability == Durability::Flushed) FlushFolderToDisk(folder.Get());
}

void ReplaceWholeFile(const std::string& path, const Bytes& bytes) {
    ReplaceFileWith(path, Durability::Flushed, [&](FileSink& sink) { sink.Write(bytes.data(), bytes.size()); });
}

}  // namespace kwp::core
