// The Windows side of the file layer, on the ANSI entry points of the
// Windows API, which take the same narrow paths as the rest of the program.
#include <windows.h>

#include <cstdint>
#include <ctime>
#include <utility>

#include "filecompat.h"

namespace filecompat {

namespace {

// Asks Windows for the text with inserts left unexpanded, because no arguments are supplied for
// them. A code without a text comes out as its number, such as "error 1234".
std::string errorText(DWORD error) {
  char text[512];
  DWORD length =
      FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                     nullptr, error, 0, text, sizeof(text), nullptr);
  // The system's texts end in a full stop and a line break.
  while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n' ||
                        text[length - 1] == '.' || text[length - 1] == ' '))
    --length;
  if (length == 0)
    return "error " + std::to_string(error);
  return std::string(text, length);
}

// Sets |reason| to |what| and the text of the thread's last error; returns
// false.
bool fail(const std::string& what, std::string* reason) {
  // Saved before errorText runs, since FormatMessageA can replace the thread's last error.
  DWORD error = GetLastError();
  *reason = what + ": " + errorText(error);
  return false;
}

// Windows reports a missing last component and a missing parent folder with different codes;
// callers treat both as absent.
bool isMissing(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

std::chrono::system_clock::time_point timeOf(const FILETIME& t) {
  // FILETIME counts 100 ns from 1601-01-01; the system clock from 1970.
  constexpr std::int64_t kUnixEpoch = 116444736000000000LL;
  // The high half is widened to 64 bits before the shift, which would otherwise push it out of a
  // 32-bit value. For example, a joined count of 116444736010000000 leaves 10000000 ticks, and
  // times 100 that is 1000000000 ns, one second after the start of 1970.
  std::int64_t ticks =
      static_cast<std::int64_t>(
          (static_cast<std::uint64_t>(t.dwHighDateTime) << 32) |
          t.dwLowDateTime) -
      kUnixEpoch;
  return std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(
          std::chrono::nanoseconds(ticks * 100)));
}

bool writeAll(HANDLE file, const std::string& contents) {
  const char* p = contents.data();
  std::size_t left = contents.size();
  while (left > 0) {
    // WriteFile takes a 32-bit count, so big contents go in pieces of at most 1 GiB: 2.5 GiB is
    // written as 1, 1 and 0.5 GiB.
    DWORD chunk = left > 0x40000000 ? 0x40000000 : static_cast<DWORD>(left);
    DWORD written = 0;
    if (!WriteFile(file, p, chunk, &written, nullptr) || written == 0)
      return false;
    // Advances by what was really written, which may be less than the piece asked for.
    p += written;
    left -= written;
  }
  return true;
}

}  // namespace

bool makeFolder(const std::string& path, std::string* reason) {
  if (CreateDirectoryA(path.c_str(), nullptr))
    return true;
  if (GetLastError() != ERROR_ALREADY_EXISTS)
    return fail("cannot make folder " + path, reason);
  // ERROR_ALREADY_EXISTS is given for a file of that name too, so the attributes decide whether it
  // is a folder.
  DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    return true;
  *reason = path + " is there but not a folder";
  return false;
}

bool listFiles(const std::string& folder, std::vector<FileInfo>* files,
               std::string* reason) {
  files->clear();
  WIN32_FIND_DATAA found;
  // The pattern matches every entry, including "." and "..", which the directory test below leaves
  // out.
  HANDLE search = FindFirstFileA((folder + "/*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    if (isMissing(GetLastError()))
      return true;
    return fail("cannot list " + folder, reason);
  }
  // A continue in a do-while jumps to the condition, so a skipped entry still moves the search on
  // to the next one.
  do {
    if ((found.dwFileAttributes &
         (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0)
      continue;
    files->push_back(FileInfo{found.cFileName, timeOf(found.ftLastWriteTime)});
  } while (FindNextFileA(search, &found));
  // FindNextFileA returns false both at the end and on failure, and the last error tells which. It
  // is read before FindClose can change it.
  bool ok = GetLastError() == ERROR_NO_MORE_FILES ||
            fail("cannot list " + folder, reason);
  FindClose(search);
  return ok;
}

ReadResult readWholeFile(const std::string& path, std::size_t maxBytes,
                         std::string* contents, std::string* reason) {
  // Sharing all three kinds of access lets other programs write, rename or delete the file while
  // it is open here, so a reader does not block them.
  HANDLE file =
      CreateFileA(path.c_str(), GENERIC_READ,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    if (isMissing(GetLastError()))
      return ReadResult::kMissing;
    fail("cannot open " + path, reason);
    return ReadResult::kFailed;
  }
  ReadResult result = ReadResult::kRead;
  std::string data;
  LARGE_INTEGER size;
  // Device names such as NUL can be opened like files but have no contents to load, so only disk
  // files go on to the size check.
  if (GetFileType(file) != FILE_TYPE_DISK) {
    *reason = path + " is not a file";
    result = ReadResult::kFailed;
  } else if (!GetFileSizeEx(file, &size)) {
    fail("cannot read " + path, reason);
    result = ReadResult::kFailed;
  } else if (static_cast<std::uint64_t>(size.QuadPart) > maxBytes) {
    result = ReadResult::kTooLarge;
  } else {
    // Read one byte past the cap, so that a file grown since the size was
    // taken is seen.
    char buffer[65536];
    for (;;) {
      DWORD n = 0;
      if (!::ReadFile(file, buffer, sizeof(buffer), &n, nullptr)) {
        fail("cannot read " + path, reason);
        result = ReadResult::kFailed;
        break;
      }
      // A successful read of zero bytes marks the end of the file.
      if (n == 0)
        break;
      data.append(buffer, n);
      if (data.size() > maxBytes) {
        result = ReadResult::kTooLarge;
        break;
      }
    }
  }
  CloseHandle(file);
  // The caller's string is replaced only by a complete read; in the other cases it keeps what it
  // had.
  if (result == ReadResult::kRead)
    *contents = std::move(data);
  return result;
}

bool writeFileAtomically(const std::string& path, const std::string& tempPath,
                         const std::string& contents, std::string* reason) {
  // Opened without sharing, so no other program can open the temporary file while it is half
  // written. CREATE_ALWAYS empties a leftover of the same name.
  HANDLE file = CreateFileA(tempPath.c_str(), GENERIC_WRITE, 0, nullptr,
                            CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE)
    return fail("cannot create " + tempPath, reason);
  bool ok = true;
  // The flush is tried only after a complete write, and a failure at either step keeps the rename
  // below from running.
  if (!writeAll(file, contents))
    ok = fail("cannot write " + tempPath, reason);
  else if (!FlushFileBuffers(file))
    ok = fail("cannot flush " + tempPath + " to disk", reason);
  // The handle is closed on success and failure alike, and before the move, because a file opened
  // without sharing cannot be renamed while open. An earlier reason is not overwritten.
  if (!CloseHandle(file) && ok)
    ok = fail("cannot write " + tempPath, reason);
  // Replaces the target in one step, and returns only once the rename is on
  // the disk.
  if (ok && !MoveFileExA(tempPath.c_str(), path.c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    ok = fail("cannot rename " + tempPath + " to " + path, reason);
  if (!ok)
    DeleteFileA(tempPath.c_str());
  return ok;
}

// A file that is already gone counts as a failure, with the system's text as the reason.
bool removeFile(const std::string& path, std::string* reason) {
  return DeleteFileA(path.c_str()) || fail("cannot remove " + path, reason);
}

unsigned long processId() { return GetCurrentProcessId(); }

// Microsoft's localtime_s takes the result first and returns zero on success.
bool localTime(std::time_t when, std::tm* local) {
  return localtime_s(local, &when) == 0;
}

}  // namespace filecompat
