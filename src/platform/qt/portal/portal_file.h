#pragma once
// The picture file a portal answers with. The answer names a path; what lies
// there is read only when it is a plain file of the user's own, opened
// without following a final link and without blocking (a FIFO put there
// cannot hang the program), and decoded from that same descriptor. Once
// read, the file is removed when it is the one the request made: still the
// same file under that name, the user's, with one name only, and written
// after the request was sent. Anything else at that path stays untouched.
#include <sys/stat.h>
#include <sys/types.h>

#include <QImage>
#include <QString>
#include <ctime>

namespace kwp::qt {

// The moment a request goes out, on the clock the file system stamps files
// with (its coarse real-time clock: a file written later never carries an
// earlier time).
timespec PortalRequestTime();

// True when `atName` (lstat of the name now) is the file `opened` (fstat of
// the descriptor that was read) and that file was made by a request sent at
// `sent`: same device and inode, a regular file owned by `uid` with a single
// name, last written at or after `sent`.
bool MadeByRequest(const struct stat& opened, const struct stat& atName, uid_t uid, const timespec& sent);

// Reads the picture at `path` as described above and removes the file when
// the request sent at `sent` made it (read or not). Throws core::Error with
// the reason when the path is not a file to read; a file that holds no
// picture gives a null image.
QImage ReadPortalPicture(const QString& path, const timespec& sent);

// Removes `path` when the request sent at `sent` made it; for an answer that
// came after the program stopped waiting.
void RemovePortalFile(const QString& path, const timespec& sent);

}  // namespace kwp::qt
