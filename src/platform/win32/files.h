#pragma once
// Files replaced whole, by UTF-8 path, with the system's error descriptions.
// (platform/win32/read_only_file.h reads them.)
#include <functional>
#include <string>

#include "core/file_io.h"

namespace kwp::platform::win32 {

// Hands a new file beside `path` to `fill`, which writes straight into it
// (through a buffer of a few hundred kilobytes), flushes it to disk
// (Durability::Flushed; Unflushed leaves that to the system) and moves it over
// `path`: a failure, or `fill` throwing, leaves the old file
// whole. The new file is made with the old one's access list, so it is never
// open to more users than the old one was; it is marked for deletion while it
// is written, so a program killed meanwhile leaves nothing behind. A device or
// a pipe at `path` is refused. Throws
// core::Error("Cannot create file "<path>". <reason>"). A ReadOnlyFile of
// this program still open on the old file is closed before the move; a move
// that another program's handle on the old file refuses is tried again for
// about a second.
void ReplaceFileWithW(const std::string& path, core::Durability durability,
                      const std::function<void(core::FileSink&)>& fill);

}  // namespace kwp::platform::win32
