/*
 * Keeps each race as two files that share a name and differ only in suffix, leaving the disk work
 * to files_ and adding only the parsing of a log.
 */
#include "race_store.h"

#include <utility>

#include "race_log_file.h"

namespace {

constexpr char kLogSuffix[] = ".json";
constexpr char kChartSuffix[] = ".svg";

}  // namespace

RaceStore::RaceStore(std::string folder) : files_(std::move(folder)) {}

std::string RaceStore::logPath(const std::string& name) const {
  return files_.path(name, kLogSuffix);
}

std::string RaceStore::chartPath(const std::string& name) const {
  return files_.path(name, kChartSuffix);
}

bool RaceStore::checkName(const std::string& name, std::string* error) {
  return NamedFolder::checkName(name, error);
}

bool RaceStore::write(const std::string& name, const std::string& json,
                      const std::string& svg, std::string* error) const {
  // False can still mean the new log is on disk, when only the chart failed.
  return files_.write(name, kLogSuffix, json, error) &&
         files_.write(name, kChartSuffix, svg, error);
}

bool RaceStore::read(const std::string& name, RaceLog* out,
                     std::string* error) const {
  std::string text;
  // A failed read ends here, before the parser or |out| is touched.
  return files_.read(name, kLogSuffix, kMaxRaceLogBytes, &text, error) &&
         parseRaceLog(text, logPath(name), out, error);
}

bool RaceStore::list(std::vector<std::string>* names,
                     std::string* error) const {
  // Listed by the log's suffix alone, so a chart doesn't count as a second race.
  return files_.list(kLogSuffix, names, error);
}
