/*
 * Does the program's file work with POSIX calls: making and listing folders, reading a file under
 * a size cap, and replacing a file through a temporary one. A failing call leaves its cause in
 * errno, and fail() turns that into the caller's reason text, so it has to run before another call
 * can change errno. A replacement goes through writeAll, fsync, close and rename in that order,
 * and syncFolder then flushes the folder that holds the new name. Nothing is kept between calls.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include "filecompat.h"

namespace filecompat {

namespace {

std::string errorText(int error) {
  return std::system_category().message(error);
}

// Sets |reason| to |what| and the text of errno; returns false.
bool fail(const std::string& what, std::string* reason) {
  // Taken first, since building the message may itself change errno.
  int error = errno;
  *reason = what + ": " + errorText(error);
  return false;
}

std::chrono::system_clock::time_point timeOf(const timespec& t) {
  auto since =
      std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
  // The clock's own tick may be coarser than a nanosecond, so the conversion has to be an explicit
  // cast.
  return std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(since));
}

// "cameras/a.json" gives "cameras", a bare "a.json" gives ".", and "/a.json" gives "/" rather than
// an empty name.
std::string folderOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos)
    return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool writeAll(int fd, const std::string& contents) {
  const char* p = contents.data();
  std::size_t left = contents.size();
  while (left > 0) {
    // write may take fewer bytes than asked, so the loop goes on from where it stopped; a signal
    // before the first byte just means trying again.
    ssize_t n = write(fd, p, left);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return false;
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

// Makes a rename in |folder| durable. A file system that cannot sync a
// folder (EINVAL) has nothing to make durable there.
bool syncFolder(const std::string& folder, std::string* reason) {
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0)
    return fail("opening " + folder + " to flush it", reason);
  bool ok = fsync(fd) == 0 || errno == EINVAL;
  if (!ok)
    fail("flushing " + folder + " to disk", reason);
  close(fd);
  return ok;
}

}  // namespace

bool makeFolder(const std::string& path, std::string* reason) {
  if (mkdir(path.c_str(), 0777) == 0)
    return true;
  if (errno != EEXIST)
    return fail("cannot make folder " + path, reason);
  // EEXIST does not say what holds the name. stat follows symbolic links, so a link to a folder
  // counts as a folder.
  struct stat st;
  if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
    return true;
  *reason = path + " is there but not a folder";
  return false;
}

bool listFiles(const std::string& folder, std::vector<FileInfo>* files,
               std::string* reason) {
  files->clear();
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) {
    if (errno == ENOENT)
      return true;
    return fail("cannot list " + folder, reason);
  }
  for (;;) {
    // readdir returns null both at the end and on failure; only an errno cleared beforehand tells
    // the two apart after the loop.
    errno = 0;
    dirent* entry = readdir(dir);
    if (entry == nullptr)
      break;
    struct stat st;
    // An entry removed since readdir named it is no longer a file here.
    if (fstatat(dirfd(dir), entry->d_name, &st, 0) != 0 || !S_ISREG(st.st_mode))
      continue;
    files->push_back(FileInfo{entry->d_name, timeOf(st.st_mtim)});
  }
  // Decided before closedir, which could overwrite errno.
  bool ok = errno == 0 || fail("cannot list " + folder, reason);
  closedir(dir);
  return ok;
}

ReadResult readWholeFile(const std::string& path, std::size_t maxBytes,
                         std::string* contents, std::string* reason) {
  int fd;
  do {
    fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    if (errno == ENOENT)
      return ReadResult::kMissing;
    fail("cannot open " + path, reason);
    return ReadResult::kFailed;
  }
  struct stat st;
  ReadResult result = ReadResult::kRead;
  std::string data;
  // Asked of the open descriptor, not the path, so the checks concern the very file that is read,
  // even if the name is replaced meanwhile.
  if (fstat(fd, &st) != 0) {
    fail("cannot read " + path, reason);
    result = ReadResult::kFailed;
  } else if (!S_ISREG(st.st_mode)) {
    *reason = path + " is not a file";
    result = ReadResult::kFailed;
  } else if (static_cast<std::size_t>(st.st_size) > maxBytes) {
    result = ReadResult::kTooLarge;
  } else {
    // Read one byte past the cap, so that a file grown since fstat is seen.
    char buffer[65536];
    for (;;) {
      ssize_t n = ::read(fd, buffer, sizeof(buffer));
      if (n < 0 && errno == EINTR)
        continue;
      if (n < 0) {
        fail("cannot read " + path, reason);
        result = ReadResult::kFailed;
        break;
      }
      if (n == 0)
        break;
      data.append(buffer, static_cast<std::size_t>(n));
      if (data.size() > maxBytes) {
        result = ReadResult::kTooLarge;
        break;
      }
    }
  }
  close(fd);
  // The caller's string changes only on full success; a partial read is dropped with the local
  // buffer.
  if (result == ReadResult::kRead)
    *contents = std::move(data);
  return result;
}

bool writeFileAtomically(const std::string& path, const std::string& tempPath,
                         const std::string& contents, std::string* reason) {
  int fd;
  do {
    fd = open(tempPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0)
    return fail("cannot create " + tempPath, reason);
  // From here the first failure sets the reason, and later steps are skipped except closing and
  // removing the temporary file.
  bool ok = true;
  if (!writeAll(fd, contents))
    ok = fail("cannot write " + tempPath, reason);
  else if (fsync(fd) != 0)
    ok = fail("cannot flush " + tempPath + " to disk", reason);
  // close comes first in the condition so that it runs even after a failure; its own error counts
  // only when nothing failed earlier.
  if (close(fd) != 0 && ok)
    ok = fail("cannot write " + tempPath, reason);
  // Reached only once the contents are flushed, so the new name cannot point to data that is still
  // unwritten.
  if (ok && rename(tempPath.c_str(), path.c_str()) != 0)
    ok = fail("cannot rename " + tempPath + " to " + path, reason);
  if (!ok) {
    unlink(tempPath.c_str());
    return false;
  }
  return syncFolder(folderOf(path), reason);
}

bool removeFile(const std::string& path, std::string* reason) {
  return unlink(path.c_str()) == 0 || fail("cannot remove " + path, reason);
}

unsigned long processId() { return static_cast<unsigned long>(getpid()); }

bool localTime(std::time_t when, std::tm* local) {
  return localtime_r(&when, local) != nullptr;
}

}  // namespace filecompat
