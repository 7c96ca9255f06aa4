/*
 * Keeps each race in one folder as two files of the same name, a .json log and a .svg chart. Names
 * are checked before a path is made from them for reading or writing. Both files are written
 * through writeFile; only the log is read back, and the list of races asks for log files alone.
 */
#include "race_store.h"

#include <algorithm>
#include <utility>

#include "file_names.h"
#include "filecompat.h"
#include "race_log_file.h"

namespace {

constexpr char kLogSuffix[] = ".json";
constexpr char kChartSuffix[] = ".svg";
constexpr char kTemporaryMarker[] = ".tmp-";

}  // namespace

RaceStore::RaceStore(std::string folder)
    : folder_(std::move(folder)), pid_(filecompat::processId()) {}

std::string RaceStore::logPath(const std::string& name) const {
  return folder_ + "/" + name + kLogSuffix;
}

std::string RaceStore::chartPath(const std::string& name) const {
  return folder_ + "/" + name + kChartSuffix;
}

bool RaceStore::checkName(const std::string& name, std::string* error) {
  if (isValidSequenceName(name))
    return true;
  *error = kSequenceNameRule;
  return false;
}

bool RaceStore::write(const std::string& name, const std::string& json,
                      const std::string& svg, std::string* error) const {
  // The steps stop at the first failure: a bad name touches no file, and no chart is written when
  // its log could not be.
  return checkName(name, error) && writeFile(name + kLogSuffix, json, error) &&
         writeFile(name + kChartSuffix, svg, error);
}

bool RaceStore::read(const std::string& name, RaceLog* out,
                     std::string* error) const {
  if (!checkName(name, error))
    return false;
  const std::string path = logPath(name);
  std::string text;
  std::string reason;
  switch (filecompat::readWholeFile(path, kMaxRaceLogBytes, &text, &reason)) {
    case filecompat::ReadResult::kRead:
      return parseRaceLog(text, path, out, error);
    case filecompat::ReadResult::kMissing:
      *error = path + ": no such file";
      return false;
    case filecompat::ReadResult::kTooLarge:
      *error = path + ": too large, not read";
      return false;
    // The other failures have messages of their own; here |reason| is passed on below the switch.
    case filecompat::ReadResult::kFailed:
      break;
  }
  *error = reason;
  return false;
}

bool RaceStore::list(std::vector<std::string>* names,
                     std::string* error) const {
  return listNamedFiles(folder_, kLogSuffix, names, error);
}

bool RaceStore::writeFile(const std::string& fileName,
                          const std::string& contents,
                          std::string* error) const {
  // This runs for each file, so makeFolder has to succeed when the folder is already there.
  if (!filecompat::makeFolder(folder_, error))
    return false;
  // For race1.json and process 42 the name is .race1.json.tmp-42: the process id keeps two
  // programs that write the same race apart, and the ending differs from the one that list asks
  // for.
  const std::string temporary =
      folder_ + "/." + fileName + kTemporaryMarker + std::to_string(pid_);
  return filecompat::writeFileAtomically(folder_ + "/" + fileName, temporary,
                                         contents, error);
}
