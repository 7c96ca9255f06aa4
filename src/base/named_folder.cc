/*
 * Writes, reads and lists files in one folder under names that the user gives. The write and read
 * methods put the name through checkName before they build a path from it, while list leaves the
 * filtering to listNamedFiles. Failures come back as false with the reason in |error|.
 */
#include "named_folder.h"

#include <utility>

#include "file_names.h"
#include "filecompat.h"

namespace {

constexpr char kTemporaryMarker[] = ".tmp-";

}  // namespace

bool readCappedFile(const std::string& path, std::size_t maxBytes,
                    const std::string& tooLarge, std::string* text,
                    std::string* error) {
  std::string reason;
  switch (filecompat::readWholeFile(path, maxBytes, text, &reason)) {
    case filecompat::ReadResult::kRead:
      return true;
    case filecompat::ReadResult::kMissing:
      *error = path + ": no such file";
      return false;
    case filecompat::ReadResult::kTooLarge:
      *error = path + ": " + tooLarge;
      return false;
    // |reason| is passed on as it stands; unlike in the two cases above, no path is put before it
    // here.
    case filecompat::ReadResult::kFailed:
      break;
  }
  *error = reason;
  return false;
}

NamedFolder::NamedFolder(std::string folder)
    : folder_(std::move(folder)), pid_(filecompat::processId()) {}

// Joins the parts without checking |name|; a caller from outside has to call checkName itself.
std::string NamedFolder::path(const std::string& name,
                              const std::string& suffix) const {
  return folder_ + "/" + name + suffix;
}

bool NamedFolder::checkName(const std::string& name, std::string* error) {
  if (isValidSequenceName(name))
    return true;
  *error = kSequenceNameRule;
  return false;
}

bool NamedFolder::write(const std::string& name, const std::string& suffix,
                        const std::string& contents, std::string* error) const {
  // The name goes first, so that a refused one does not leave a new folder behind.
  if (!checkName(name, error) || !filecompat::makeFolder(folder_, error))
    return false;
  // For "a", ".json" and process 12 the file is ".a.json.tmp-12". No valid name starts with a dot,
  // so it cannot clash with a named file, and the process id keeps two processes that write the
  // same name apart.
  const std::string temporary =
      folder_ + "/." + name + suffix + kTemporaryMarker + std::to_string(pid_);
  return filecompat::writeFileAtomically(path(name, suffix), temporary,
                                         contents, error);
}

bool NamedFolder::read(const std::string& name, const std::string& suffix,
                       std::size_t maxBytes, std::string* text,
                       std::string* error) const {
  if (!checkName(name, error))
    return false;
  return readCappedFile(path(name, suffix), maxBytes, "too large, not read",
                        text, error);
}

bool NamedFolder::list(const std::string& suffix,
                       std::vector<std::string>* names,
                       std::string* error) const {
  return listNamedFiles(folder_, suffix, names, error);
}
