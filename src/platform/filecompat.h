// The few file operations the sequence store needs, behind one interface.
// filecompat_posix.cc implements them with POSIX calls, filecompat_win32.cc
// with the Windows API; nothing else in the code sees either.
//
// Paths are narrow strings with '/' between folders, which both platforms
// accept. Every operation reports failure by its return value and, where it
// takes |reason|, a short text that names the file and what failed, such as
// "cannot write cameras/.a.json.tmp-12: No space left on device"; none of
// them throws.
#ifndef SHOTWRIGHT_FILECOMPAT_H_
#define SHOTWRIGHT_FILECOMPAT_H_

#include <chrono>
#include <cstddef>
#include <ctime>
#include <string>
#include <vector>

namespace filecompat {

// Makes the folder |path| (its parent must exist). Succeeds when a folder
// of that name is there already; fails when a file is.
bool makeFolder(const std::string& path, std::string* reason);

// One regular file of a folder.
struct FileInfo {
  std::string name;                                // within the folder
  std::chrono::system_clock::time_point modified;  // last written
};

// The regular files of |folder| in no particular order; folders and other
// kinds of entries are left out. A folder that does not exist holds none.
bool listFiles(const std::string& folder, std::vector<FileInfo>* files,
               std::string* reason);

enum class ReadResult {
  kRead,      // |contents| holds the whole file
  kMissing,   // no file of that name
  kTooLarge,  // more than the cap; nothing was read
  kFailed,    // |reason| says why
};

// Reads the whole file |path| into |contents| when it holds at most
// |maxBytes| bytes.
ReadResult readWholeFile(const std::string& path, std::size_t maxBytes,
                         std::string* contents, std::string* reason);

// Replaces the file |path| with |contents| so that a crash or a kill at any
// moment leaves either the old file or the new one whole: writes
// |tempPath|, which must be in the same folder, flushes it to the disk and
// renames it over |path|. On failure the temporary file is removed again
// where it can be, and |path| is as it was.
bool writeFileAtomically(const std::string& path, const std::string& tempPath,
                         const std::string& contents, std::string* reason);

bool removeFile(const std::string& path, std::string* reason);

// The running process's identifier.
unsigned long processId();

// |when| in the local time zone. False when the platform cannot say.
bool localTime(std::time_t when, std::tm* local);

}  // namespace filecompat

#endif  // SHOTWRIGHT_FILECOMPAT_H_
