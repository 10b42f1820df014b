#include "portal_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <QImageReader>
#include <cerrno>
#include <string>
#include <system_error>

#include "core/error.h"
#include "core/unique_fd.h"

namespace kwp::qt {

namespace {

std::string Quoted(const QString& path) { return "\"" + path.toStdString() + "\""; }

[[noreturn]] void CannotRead(const QString& path, const std::string& why) {
    throw core::Error("Cannot read the screenshot " + Quoted(path) + ": " + why);
}

bool NotBefore(const timespec& time, const timespec& sent) {
    return time.tv_sec != sent.tv_sec ? time.tv_sec > sent.tv_sec : time.tv_nsec >= sent.tv_nsec;
}

// The folder part and the name part of an absolute path ("/a/b.png" ->
// "/a", "b.png"); empty parts for anything else.
std::pair<std::string, std::string> SplitPath(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (path.empty() || path[0] != '/' || slash == std::string::npos || slash + 1 == path.size()) return {};
    return {slash == 0 ? std::string("/") : path.substr(0, slash), path.substr(slash + 1)};
}

// Removes the name `path` when what it names now is `opened` and the
// request made it. The check and the removal go through one descriptor of
// the folder, so both see the same folder whatever its path leads through.
void RemoveIfMadeByRequest(const std::string& path, const struct stat& opened, const timespec& sent) {
    const auto [folder, name] = SplitPath(path);
    if (name.empty() || name == "." || name == "..") return;
    const core::UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.Valid()) return;
    struct stat atName {};
    if (::fstatat(dir.Get(), name.c_str(), &atName, AT_SYMLINK_NOFOLLOW) != 0) return;
    if (!MadeByRequest(opened, atName, ::geteuid(), sent)) return;
    ::unlinkat(dir.Get(), name.c_str(), 0);
}

}  // namespace

timespec PortalRequestTime() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    return now;
}

bool MadeByRequest(const struct stat& opened, const struct stat& atName, uid_t uid, const timespec& sent) {
    return atName.st_dev == opened.st_dev && atName.st_ino == opened.st_ino && S_ISREG(atName.st_mode) &&
           atName.st_uid == uid && atName.st_nlink == 1 && NotBefore(atName.st_mtim, sent);
}

QImage ReadPortalPicture(const QString& path, const timespec& sent) {
    const std::string name = QFile::encodeName(path).toStdString();
    if (name.empty() || name[0] != '/') CannotRead(path, "it is not a file's full path");
    const core::UniqueFd fd(::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
    if (!fd.Valid()) {
        const int error = errno;
        CannotRead(path, error == ELOOP ? std::string("it is a link") : std::generic_category().message(error));
    }
    struct stat opened {};
    if (::fstat(fd.Get(), &opened) != 0) CannotRead(path, std::generic_category().message(errno));
    if (!S_ISREG(opened.st_mode)) CannotRead(path, "it is not a plain file");
    if (opened.st_uid != ::geteuid()) CannotRead(path, "it belongs to another user");

    QImage picture;
    {
        QFile file;
        if (file.open(fd.Get(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle)) {
            QImageReader reader(&file);
            picture = reader.read();
        }
    }
    // Read or not, a copy of the screen the request made is not left lying around.
    RemoveIfMadeByRequest(name, opened, sent);
    return picture;
}

void RemovePortalFile(const QString& path, const timespec& sent) {
    const std::string name = QFile::encodeName(path).toStdString();
    const core::UniqueFd fd(::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
    if (!fd.Valid()) return;
    struct stat opened {};
    if (::fstat(fd.Get(), &opened) != 0) return;
    RemoveIfMadeByRequest(name, opened, sent);
}

}  // namespace kwp::qt
