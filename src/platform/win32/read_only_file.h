#pragma once
// A file opened for reading in pieces, by UTF-8 path.
#include <mutex>
#include <string>

#include "core/bmp.h"
#include "platform/win32/handles.h"

namespace kwp::platform::win32 {

class ReadOnlyFile final : public core::FileSource {
public:
    // Others may read the file meanwhile, not write, rename or delete it.
    // Anything but a disk file (a device such as CON, a pipe) is refused
    // before a byte is read. Throws core::Error("Cannot open file "<path>".
    // <reason>") with the system's reason.
    explicit ReadOnlyFile(const std::string& path);
    ~ReadOnlyFile() override;
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    uint64_t Size() const override { return size_; }
    // A read error throws "Cannot open file ..." with the system's reason; a
    // file that has become shorter than it was at the opening throws
    // "Bitmap image is not valid".
    void ReadAt(uint64_t offset, void* data, size_t size) override;

    // Windows refuses to put a file in place of one that is still open, so
    // the replacement of a file this program is reading (the JPEG made from
    // the bitmap file it replaces) first closes every ReadOnlyFile open on
    // the file now at `path`; their later reads fail with "Cannot open file".
    // Does nothing when there is no file at `path`.
    static void CloseAllOn(const std::wstring& path);

private:
    void Close();

    std::string path_;
    uint64_t size_ = 0;
    // The file's identity (volume and index), which every name of it shares.
    DWORD volume_ = 0;
    ULONGLONG index_ = 0;
    std::mutex mutex_;  // the handle, which CloseAllOn may take from another thread
    FileHandle file_;
};

}  // namespace kwp::platform::win32
