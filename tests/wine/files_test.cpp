// The Windows program's file routines, run under Wine by the Wine suite:
//
//   files_test FOLDER    works in FOLDER (made afresh), prints one line per
//                        failed check and a last line "files_test: N failed"
//
// Exit code 0 when every check passed, 1 otherwise, 2 on a wrong command line.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/bmp.h"
#include "core/error.h"
#include "platform/win32/files.h"
#include "platform/win32/read_only_file.h"
#include "platform/win32/text.h"

namespace {

namespace fs = std::filesystem;
using kwp::core::Bytes;
using kwp::core::Durability;
using kwp::core::FileSink;
using kwp::platform::win32::ReadOnlyFile;
using kwp::platform::win32::ReplaceFileWithW;
using kwp::platform::win32::SystemErrorText;
using kwp::platform::win32::Utf8;

int failed = 0;
fs::path folder;

void Check(bool ok, const std::string& what) {
    if (ok) return;
    ++failed;
    std::printf("FAIL %s\n", what.c_str());
}

std::string PathOf(const std::wstring& name) { return Utf8((folder / name).wstring()); }

Bytes Pattern(size_t size, uint8_t seed) {
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 31 + seed + (i >> 12));
    return bytes;
}

void Put(const std::wstring& name, const Bytes& bytes) {
    std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

Bytes Get(const std::wstring& name) {
    std::ifstream in(folder / name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::wstring> Names() {
    std::vector<std::wstring> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
    return names;
}

std::string ErrorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const kwp::core::Error& error) {
        return error.what();
    }
    return "";
}

std::string Expected(std::string_view pattern, const std::string& path, const std::string& reason) {
    return kwp::core::FillTemplate(pattern, {path, reason});
}

// A handle another program would hold: the given access and sharing.
struct Held {
    Held(const std::string& path, DWORD access, DWORD share)
        : handle(CreateFileW(kwp::platform::win32::Wide(path).c_str(), access, share, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr)) {}
    ~Held() {
        if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    }
    HANDLE handle;
};

void ReadsPiecesOnDemand() {
    const Bytes bytes = Pattern(700 * 1024 + 3, 1);
    Put(L"picture.bmp", bytes);
    ReadOnlyFile file(PathOf(L"picture.bmp"));
    Check(file.Size() == bytes.size(), "reader: size");
    // Out of order and across every boundary a buffer might have.
    for (const auto& [offset, size] : std::vector<std::pair<size_t, size_t>>{
             {600 * 1024, 100 * 1024 + 3}, {0, 14}, {14, 256 * 1024}, {bytes.size() - 1, 1}, {5, 0}}) {
        Bytes piece(size);
        file.ReadAt(offset, piece.data(), size);
        Check(std::equal(piece.begin(), piece.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset)),
              "reader: the piece at " + std::to_string(offset));
    }
    // Others may read meanwhile, not write.
    Check(Held(PathOf(L"picture.bmp"), GENERIC_READ, FILE_SHARE_READ).handle != INVALID_HANDLE_VALUE,
          "reader: another reader is refused");
    Check(Held(PathOf(L"picture.bmp"), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE).handle ==
              INVALID_HANDLE_VALUE,
          "reader: another writer is let in");
    uint8_t past[2];
    Check(ErrorOf([&] { file.ReadAt(bytes.size() - 1, past, 2); }) == kwp::core::kBitmapNotValid,
          "reader: a read past the end");
    Put(L"empty.bmp", {});
    Check(ReadOnlyFile(PathOf(L"empty.bmp")).Size() == 0, "reader: an empty file");
}

void ReaderRefusals() {
    Put(L"held.bmp", Pattern(100, 2));
    const Held writer(PathOf(L"held.bmp"), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
    Check(writer.handle != INVALID_HANDLE_VALUE, "refusals: cannot hold the file for writing");
    struct Case {
        std::string path;
        std::string reason;
    };
    for (const Case& c : std::vector<Case>{
             {PathOf(L"held.bmp"), SystemErrorText(ERROR_SHARING_VIOLATION)},
             {PathOf(L"missing.bmp"), SystemErrorText(ERROR_FILE_NOT_FOUND)},
             {PathOf(L"no-folder\\a.bmp"), SystemErrorText(ERROR_PATH_NOT_FOUND)},
             {"NUL", std::string(kwp::core::kNotRegularFile)},
         }) {
        const std::string error = ErrorOf([&] { ReadOnlyFile file(c.path); });
        Check(error == Expected(kwp::core::kCannotOpenFile, c.path, c.reason), "refusals: " + c.path + ": " + error);
    }
}

// Writes `bytes` in the uneven pieces the encoders hand over: small ones, and
// one larger than the sink's buffer.
void WriteInPieces(FileSink& sink, const Bytes& bytes) {
    size_t at = 0;
    for (size_t size : {size_t{54}, size_t{1}, size_t{7680}, size_t{300 * 1024}, size_t{4096}}) {
        for (int i = 0; i < 40 && at + size <= bytes.size(); ++i, at += size) sink.Write(bytes.data() + at, size);
    }
    sink.Write(bytes.data() + at, bytes.size() - at);
}

void ReplacesInPieces() {
    for (Durability durability : {Durability::Flushed, Durability::Unflushed}) {
        const Bytes bytes = Pattern(13 * 1024 * 1024 + 5, durability == Durability::Flushed ? 3 : 4);
        Put(L"out.jpg", Bytes(3, 'o'));
        ReplaceFileWithW(PathOf(L"out.jpg"), durability, [&](FileSink& sink) { WriteInPieces(sink, bytes); });
        Check(Get(L"out.jpg") == bytes, "replace: the new bytes");
        ReplaceFileWithW(PathOf(L"out.jpg"), durability, [](FileSink&) {});
        Check(Get(L"out.jpg").empty(), "replace: an empty file");
    }
    Check(Names() == std::vector<std::wstring>{L"out.jpg"}, "replace: files left beside the output");
}

void AFillThatThrowsChangesNothing() {
    const Bytes old = Pattern(1000, 5);
    Put(L"kept.jpg", old);
    const std::vector<std::wstring> before = Names();
    for (const std::wstring& name : {std::wstring(L"kept.jpg"), std::wstring(L"new.jpg")}) {
        // Past the buffer, so that the temporary file holds bytes when it goes.
        const std::string error = ErrorOf([&] {
            ReplaceFileWithW(PathOf(name), Durability::Flushed, [](FileSink& sink) {
                const Bytes bytes = Pattern(1024 * 1024, 6);
                sink.Write(bytes.data(), bytes.size());
                sink.Write(bytes.data(), 10);
                throw kwp::core::Error("JPEG error #1");
            });
        });
        Check(error == "JPEG error #1", "throwing fill: the error " + error);
    }
    Check(Get(L"kept.jpg") == old, "throwing fill: the old file changed");
    Check(Names() == before, "throwing fill: the folder changed");
}

// The JPEG step: the replacement is made from the file it replaces, which is
// still open for reading when the new file takes its name.
void ReplacesTheFileBeingRead() {
    const Bytes bitmap = Pattern(600 * 1024, 7);
    Put(L"shot.jpg", bitmap);
    ReadOnlyFile source(PathOf(L"shot.jpg"));
    ReplaceFileWithW(PathOf(L"shot.jpg"), Durability::Flushed, [&](FileSink& sink) {
        Bytes piece(50 * 1024);
        for (uint64_t at = 0; at < source.Size(); at += piece.size()) {
            source.ReadAt(at, piece.data(), piece.size());
            for (uint8_t& byte : piece) byte ^= 0xff;
            sink.Write(piece.data(), piece.size());
        }
    });
    Bytes expected = bitmap;
    for (uint8_t& byte : expected) byte ^= 0xff;
    Check(Get(L"shot.jpg") == expected, "read and replaced: the new bytes");
    uint8_t byte;
    Check(ErrorOf([&] { source.ReadAt(0, &byte, 1); }).starts_with("Cannot open file"),
          "read and replaced: the reader still reads");

    // Another program's handle is not taken: the move fails, the file stays.
    const Held other(PathOf(L"shot.jpg"), GENERIC_READ, FILE_SHARE_READ);
    const std::string error = ErrorOf([&] {
        ReplaceFileWithW(PathOf(L"shot.jpg"), Durability::Flushed, [](FileSink& sink) { sink.Write("x", 1); });
    });
    Check(error.starts_with(Expected(kwp::core::kCannotCreateFile, PathOf(L"shot.jpg"), "")),
          "held by another: " + error);
    Check(Get(L"shot.jpg") == expected, "held by another: the file changed");
    Check(Names() == std::vector<std::wstring>{L"shot.jpg"}, "held by another: files left beside it");
}

// A preview, the indexer or a virus scanner holds the old file open for a
// moment, without letting it be deleted: the move waits for it.
void ReplacesAFileHeldForAMoment() {
    Put(L"held.jpg", Bytes(3, 'o'));
    const Bytes bytes = Pattern(5000, 8);
    for (DWORD share : {DWORD{FILE_SHARE_READ}, DWORD{0}}) {
        auto holder = std::make_unique<Held>(PathOf(L"held.jpg"), GENERIC_READ, share);
        Check(holder->handle != INVALID_HANDLE_VALUE, "held for a moment: cannot hold the file");
        std::thread release([&holder] {
            Sleep(300);
            holder.reset();
        });
        const std::string error = ErrorOf([&] {
            ReplaceFileWithW(PathOf(L"held.jpg"), Durability::Flushed,
                             [&](FileSink& sink) { sink.Write(bytes.data(), bytes.size()); });
        });
        release.join();
        Check(error.empty(), "held for a moment (share " + std::to_string(share) + "): " + error);
        Check(Get(L"held.jpg") == bytes, "held for a moment: the new bytes");
    }
    Check(Names() == std::vector<std::wstring>{L"held.jpg"}, "held for a moment: files left beside it");
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: files_test FOLDER\n");
        return 2;
    }
    // Every line goes out at once, so that a run stopped from outside still
    // shows how far it came.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    struct Routine {
        const char* name;
        void (*run)();
    };
    for (const Routine& routine : {Routine{"ReadsPiecesOnDemand", ReadsPiecesOnDemand},
                                   Routine{"ReaderRefusals", ReaderRefusals},
                                   Routine{"ReplacesInPieces", ReplacesInPieces},
                                   Routine{"AFillThatThrowsChangesNothing", AFillThatThrowsChangesNothing},
                                   Routine{"ReplacesTheFileBeingRead", ReplacesTheFileBeingRead},
                                   Routine{"ReplacesAFileHeldForAMoment", ReplacesAFileHeldForAMoment}}) {
        std::printf("%s\n", routine.name);
        // Each in a folder of its own, with a name that is not ASCII.
        folder = fs::path(argv[1]) / L"文件";
        fs::remove_all(folder);
        fs::create_directories(folder);
        try {
            routine.run();
        } catch (const std::exception& error) {
            Check(false, std::string("an error left a check: ") + error.what());
        }
    }
    std::printf("files_test: %d failed\n", failed);
    return failed == 0 ? 0 : 1;
}
