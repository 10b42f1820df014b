/*
 * Opens a disk file for reading at explicit offsets, records its size and identity, and lists
 * itself in a process-wide registry. CloseAllOn uses the registry to find every reader of the file
 * now at a path, under any of its names, and close its handle. ReadAt and Close share each
 * object's mutex, so a handle is never closed during a read.
 */
#include "platform/win32/read_only_file.h"

#include <algorithm>
#include <vector>

#include "core/error.h"
#include "platform/win32/text.h"

namespace kwp::platform::win32 {
namespace {

[[noreturn]] void CannotOpen(const std::string& path, const std::string& reason) {
    throw core::Error(core::FillTemplate(core::kCannotOpenFile, {path, reason}));
}

[[noreturn]] void CannotOpen(const std::string& path, DWORD code) { CannotOpen(path, SystemErrorText(code)); }

struct Identity {
    DWORD volume = 0;
    ULONGLONG index = 0;
};

bool IdentityOf(HANDLE file, Identity& identity) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file, &info)) return false;
    identity.volume = info.dwVolumeSerialNumber;
    // The index joins the two 32-bit halves: high 1, low 5 gives 0x100000005.
    identity.index = (ULONGLONG{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
    return true;
}

// Every ReadOnlyFile alive, for CloseAllOn.
std::mutex openLock;
std::vector<ReadOnlyFile*> openFiles;

}  // namespace

ReadOnlyFile::ReadOnlyFile(const std::string& path)
    : path_(path),
      file_(CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr)) {
    if (!file_) CannotOpen(path_, GetLastError());
    // A console, a printer port or a pipe could keep a read waiting.
    if (GetFileType(file_.Get()) != FILE_TYPE_DISK) CannotOpen(path_, std::string(core::kNotRegularFile));
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file_.Get(), &size)) CannotOpen(path_, GetLastError());
    size_ = static_cast<uint64_t>(size.QuadPart);
    Identity identity;
    if (!IdentityOf(file_.Get(), identity)) CannotOpen(path_, GetLastError());
    volume_ = identity.volume;
    index_ = identity.index;
    // The object is registered only after every check has passed. A constructor that throws runs
    // no destructor, so the erase in the destructor always finds its entry.
    const std::lock_guard lock(openLock);
    openFiles.push_back(this);
}

ReadOnlyFile::~ReadOnlyFile() {
    const std::lock_guard lock(openLock);
    openFiles.erase(std::find(openFiles.begin(), openFiles.end(), this));
}

void ReadOnlyFile::ReadAt(uint64_t offset, void* data, size_t size) {
    const std::lock_guard lock(mutex_);
    // After CloseAllOn has closed this file, the handle is empty and reads fail here.
    if (!file_) CannotOpen(path_, ERROR_INVALID_HANDLE);
    auto* out = static_cast<uint8_t*>(data);
    while (size > 0) {
        OVERLAPPED at{};  // the position of this read; the handle itself is synchronous
        at.Offset = static_cast<DWORD>(offset);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        // Each read is capped at 16 MiB (1 << 24), so the count fits a DWORD.
        const DWORD want = static_cast<DWORD>(std::min<size_t>(size, 1u << 24));
        DWORD got = 0;
        if (!ReadFile(file_.Get(), out, want, &got, &at)) {
            const DWORD error = GetLastError();
            if (error != ERROR_HANDLE_EOF) CannotOpen(path_, error);
        }
        // A zero-byte read, including one at end of file, means the file is now shorter than
        // asked.
        if (got == 0) throw core::Error(std::string(core::kBitmapNotValid));
        out += got;
        offset += got;
        size -= got;
    }
}

void ReadOnlyFile::Close() {
    const std::lock_guard lock(mutex_);
    file_.Reset();
}

void ReadOnlyFile::CloseAllOn(const std::wstring& path) {
    // The open asks only for attributes and allows every kind of sharing, so it can sit beside the
    // readers' handles.
    FileHandle target(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    Identity identity;
    if (!target || !IdentityOf(target.Get(), identity)) return;
    const std::lock_guard lock(openLock);
    // The locks are always taken in the same order: openLock first, then each file's mutex_ inside
    // Close.
    for (ReadOnlyFile* file : openFiles)
        if (file->volume_ == identity.volume && file->index_ == identity.index) file->Close();
}

}  // namespace kwp::platform::win32
