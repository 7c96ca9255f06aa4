/*
 * Builds the paths and names of sequence, picture and autosave files and does the reads, writes
 * and clean-up on them through filecompat. The saves all meet in writeFile, which makes the
 * folders and replaces the target by way of a temporary file, while both loads meet in readFile,
 * which caps the size and then parses. File names are the only index: autosaves are recognised,
 * ordered, pruned and recovered by the stamp and process identifier in their names. AutosaveWriter
 * puts a thread in front of writeAutosave; post leaves one pending snapshot under mu_, and run
 * takes it and writes it with the mutex released.
 */
#include "sequence_store.h"

#include <algorithm>
#include <ctime>
#include <system_error>
#include <utility>

#include "filecompat.h"
#include "named_folder.h"

namespace {

constexpr char kJsonSuffix[] = ".json";
constexpr char kPictureSuffix[] = ".svg";
constexpr char kTemporaryMarker[] = ".tmp-";
constexpr char kAutosaveFolder[] = "autosave";

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Checks the half-open range [from, to). An empty range or one past the end gives false, so a name
// that lacks its number is rejected.
bool allDigits(const std::string& text, std::size_t from, std::size_t to) {
  return from < to && to <= text.size() &&
         std::all_of(text.begin() + static_cast<std::ptrdiff_t>(from),
                     text.begin() + static_cast<std::ptrdiff_t>(to), isDigit);
}

// The stem of |fileName| when it ends in ".json", otherwise empty.
std::string jsonStem(const std::string& fileName) {
  std::size_t suffix = sizeof(kJsonSuffix) - 1;
  // A file named just ".json" has no stem and counts as no match, which lets callers use the empty
  // string as the refusal.
  if (fileName.size() <= suffix || !fileName.ends_with(kJsonSuffix))
    return std::string();
  return fileName.substr(0, fileName.size() - suffix);
}

// ".NAME.json.tmp-PID" or ".NAME.svg.tmp-PID": a temporary file of this
// store's writes.
bool isTemporaryFile(const std::string& fileName) {
  if (fileName.empty() || fileName[0] != '.')
    return false;
  std::size_t marker = fileName.rfind(kTemporaryMarker);
  if (marker == std::string::npos)
    return false;
  // For ".race.json.tmp-123" the marker is at 10, so the nine characters from 1 give "race.json".
  // With the marker at 0, as in ".tmp-12", the count wraps round and the target becomes "tmp-12",
  // which has neither suffix and is refused.
  std::string target = fileName.substr(1, marker - 1);
  bool picture = target.size() > sizeof(kPictureSuffix) - 1 &&
                 target.ends_with(kPictureSuffix);
  return (picture || !jsonStem(target).empty()) &&
         allDigits(fileName, marker + sizeof(kTemporaryMarker) - 1,
                   fileName.size());
}

// "YYYYMMDD-HHMMSS-PID", as autosaveNameFor makes them.
bool isAutosaveName(const std::string& name) {
  // The length test comes first because it makes the indexing of 8 and 15 valid, for the empty
  // stem of a non-JSON file too.
  return name.size() > 16 && allDigits(name, 0, 8) && name[8] == '-' &&
         allDigits(name, 9, 15) && name[15] == '-' &&
         allDigits(name, 16, name.size());
}

// Orders autosave names newest first: by the start stamp, then, for runs
// started within the same second, by the process identifier as a number.
bool newerAutosave(const std::string& a, const std::string& b) {
  int stamps = a.compare(0, 15, b, 0, 15);
  if (stamps != 0)
    return stamps > 0;
  // The stamps are equal here and both names have the same fixed part, so the longer name has the
  // longer number. "-500" thus sorts before "-99", which a plain text comparison would reverse.
  if (a.size() != b.size())
    return a.size() > b.size();
  return a > b;
}

// The autosave names in |folder|, newest first.
std::vector<std::string> autosaveNames(const std::string& folder) {
  std::vector<filecompat::FileInfo> files;
  std::string reason;
  std::vector<std::string> names;
  // A folder that cannot be listed, for instance before the first autosave, counts as one without
  // autosaves.
  if (!filecompat::listFiles(folder, &files, &reason))
    return names;
  for (const filecompat::FileInfo& file : files) {
    std::string stem = jsonStem(file.name);
    if (isAutosaveName(stem))
      names.push_back(stem);
  }
  std::sort(names.begin(), names.end(), newerAutosave);
  return names;
}

void removeStaleIn(const std::string& folder,
                   std::chrono::system_clock::time_point now) {
  std::vector<filecompat::FileInfo> files;
  std::string reason;
  if (!filecompat::listFiles(folder, &files, &reason))
    return;
  for (const filecompat::FileInfo& file : files) {
    // An age of exactly kStaleTemporaryAge is already stale; a file stamped later than |now| has a
    // negative age and stays. A failed removal is ignored, and the file is met again at the next
    // clean-up.
    if (isTemporaryFile(file.name) &&
        now - file.modified >= SequenceStore::kStaleTemporaryAge)
      filecompat::removeFile(folder + "/" + file.name, &reason);
  }
}

}  // namespace

SequenceStore::SequenceStore(std::string folder)
    : folder_(std::move(folder)), pid_(filecompat::processId()) {}

std::string SequenceStore::autosaveFolder() const {
  return folder_ + "/" + kAutosaveFolder;
}

std::string SequenceStore::sequencePath(const std::string& name) const {
  return folder_ + "/" + name + kJsonSuffix;
}

std::string SequenceStore::picturePath(const std::string& name) const {
  return folder_ + "/" + name + kPictureSuffix;
}

std::string SequenceStore::autosavePath(const std::string& autosaveName) const {
  return autosaveFolder() + "/" + autosaveName + kJsonSuffix;
}

bool SequenceStore::writeFile(const std::string& folder,
                              const std::string& fileName,
                              const std::string& contents,
                              std::string* error) const {
  // The store's folder comes first because the autosave folder lies inside it.
  if (!filecompat::makeFolder(folder_, error))
    return false;
  if (folder != folder_ && !filecompat::makeFolder(folder, error))
    return false;
  // The temporary file sits in the target's own folder, so the rename stays within one directory.
  // The process identifier keeps two running programs from writing to the same temporary file.
  std::string temporary =
      folder + "/." + fileName + kTemporaryMarker + std::to_string(pid_);
  return filecompat::writeFileAtomically(folder + "/" + fileName, temporary,
                                         contents, error);
}

bool SequenceStore::readFile(const std::string& path, SequenceData* out,
                             std::string* error) const {
  std::string text;
  return readCappedFile(path, kMaxSequenceFileBytes,
                        "larger than 1 MiB, not read", &text, error) &&
         parseSequence(text, path, out, error);
}

// Compares the whole text, so it works only while the name checks below hand out kSequenceNameRule
// unchanged, with no path or prefix added.
bool isNameRefusal(const std::string& error) {
  return error == kSequenceNameRule;
}

bool SequenceStore::saveSequence(const std::string& name,
                                 const std::vector<savedCamera>& cameras,
                                 const std::string& replayName,
                                 std::string* error) const {
  // Both checks come before writeFile, so a refused save does not even create the folder.
  if (!isValidSequenceName(name)) {
    *error = kSequenceNameRule;
    return false;
  }
  if (cameras.empty()) {
    *error = "no cameras to save";
    return false;
  }
  return writeFile(folder_, name + kJsonSuffix,
                   sequenceToJson(cameras, replayName), error);
}

bool SequenceStore::savePicture(const std::string& name, const std::string& svg,
                                std::string* error) const {
  if (!isValidSequenceName(name)) {
    *error = kSequenceNameRule;
    return false;
  }
  return writeFile(folder_, name + kPictureSuffix, svg, error);
}

bool SequenceStore::loadSequence(const std::string& name, SequenceData* out,
                                 std::string* error) const {
  if (!isValidSequenceName(name)) {
    *error = kSequenceNameRule;
    return false;
  }
  return readFile(sequencePath(name), out, error);
}

bool SequenceStore::listSequences(std::vector<std::string>* names,
                                  std::string* error) const {
  return listNamedFiles(folder_, kJsonSuffix, names, error);
}

std::string SequenceStore::autosaveNameFor(
    std::chrono::system_clock::time_point runStart, unsigned long pid) {
  std::time_t when = std::chrono::system_clock::to_time_t(runStart);
  std::tm local{};
  // Without a local time the names still sort by the start, in UTC.
  if (!filecompat::localTime(when, &local)) {
    const std::tm* utc = std::gmtime(&when);
    if (utc != nullptr)
      local = *utc;
  }
  char stamp[32];
  // The stamp is 15 characters for a four-digit year, the width that isAutosaveName and
  // newerAutosave count on. A change of format must be made in all three.
  std::size_t length =
      std::strftime(stamp, sizeof(stamp), "%Y%m%d-%H%M%S", &local);
  return std::string(stamp, length) + "-" + std::to_string(pid);
}

bool SequenceStore::writeAutosave(const std::string& autosaveName,
                                  const std::vector<savedCamera>& cameras,
                                  const std::string& replayName,
                                  std::string* error) const {
  // Pruning waits for a successful write, so a failed one costs no earlier autosave.
  if (!writeFile(autosaveFolder(), autosaveName + kJsonSuffix,
                 sequenceToJson(cameras, replayName), error))
    return false;
  removeOldAutosaves(autosaveName);
  return true;
}

void SequenceStore::removeOldAutosaves(
    const std::string& ownAutosaveName) const {
  // Counting this run's file in advance leaves room for nine others at a limit of 10. With twelve
  // earlier autosaves, the nine newest stay and three go, even when a clock set back makes this
  // run's name the oldest.
  std::size_t kept = 1;  // this run's
  std::string reason;
  for (const std::string& name : autosaveNames(autosaveFolder())) {
    if (name == ownAutosaveName)
      continue;
    if (kept < kAutosavesKept)
      ++kept;
    else
      filecompat::removeFile(autosavePath(name), &reason);
  }
}

bool SequenceStore::loadAutosave(const std::string& autosaveName,
                                 SequenceData* out, std::string* error) const {
  // An accepted name holds only digits and dashes, so the path built from it cannot leave the
  // autosave folder.
  if (!isAutosaveName(autosaveName)) {
    *error = "\"" + autosaveName + "\" is not an autosave";
    return false;
  }
  return readFile(autosavePath(autosaveName), out, error);
}

bool SequenceStore::newestRecoverable(const std::string& ownAutosaveName,
                                      RecoverableSequence* found) const {
  for (const std::string& name : autosaveNames(autosaveFolder())) {
    SequenceData data;
    std::string error;
    // Damaged and empty autosaves are passed over in favour of the next older one. |data| is new
    // in each round, and |found| is filled only after all three tests have passed.
    if (name == ownAutosaveName || !loadAutosave(name, &data, &error) ||
        data.cameras.empty())
      continue;
    found->name = name;
    found->path = autosavePath(name);
    found->data = std::move(data);
    return true;
  }
  return false;
}

void SequenceStore::removeStaleTemporaryFiles(
    std::chrono::system_clock::time_point now) const {
  removeStaleIn(folder_, now);
  removeStaleIn(autosaveFolder(), now);
}

// |store| is kept as a plain pointer and used by the thread, so it must outlive the writer.
AutosaveWriter::AutosaveWriter(const SequenceStore* store,
                               std::string autosaveName,
                               FailureReport onFailure)
    : store_(store),
      name_(std::move(autosaveName)),
      onFailure_(std::move(onFailure)) {}

// Destroying a std::thread that is still joinable ends the program, so the thread is joined here
// if the owner has not stopped it.
AutosaveWriter::~AutosaveWriter() { stop(); }

bool AutosaveWriter::start() {
  {
    MutexLock lock(&mu_);
    if (running_)
      return true;
    running_ = true;
    // Cleared so that a stopped writer can be started again; otherwise the new thread would end as
    // soon as nothing was pending.
    stopping_ = false;
  }
  // std::thread reports a failed start only by throwing.
  try {
    thread_ = std::thread(&AutosaveWriter::run, this);
  } catch (const std::system_error&) {
    // Taken back so that a later stop() does not join a thread that never began. Snapshots posted
    // meanwhile stay pending for another start.
    MutexLock lock(&mu_);
    running_ = false;
    return false;
  }
  return true;
}

void AutosaveWriter::post(std::vector<savedCamera> cameras,
                          std::string replayName) {
  std::optional<Snapshot> snapshot(
      Snapshot{std::move(cameras), std::move(replayName)});
  {
    MutexLock lock(&mu_);
    pending_.swap(snapshot);
    // Counts replaced snapshots as well, which is what lets waitUntilWritten account for posts
    // that never get a write of their own.
    ++posted_;
  }
  // |snapshot| now holds the one replaced, if any, freed outside the lock.
  wake_.notify_one();
}

void AutosaveWriter::waitUntilWritten() {
  MutexLock lock(&mu_);
  HeldMutex held(&mu_);
  // Fixed at entry, so posts made during the wait do not prolong it.
  std::uint64_t target = posted_;
  while (running_ && handled_ < target)
    written_.wait(held);
}

void AutosaveWriter::stop() {
  {
    MutexLock lock(&mu_);
    if (!running_)
      return;
    stopping_ = true;
  }
  wake_.notify_one();
  // Joined without the mutex, which run() needs in order to take the last snapshot and finish.
  thread_.join();
  {
    MutexLock lock(&mu_);
    // Changed only after the join, so a waiter is not released while the last write is still going
    // on. The notification below frees those whose loop ends on running_ alone.
    running_ = false;
  }
  written_.notify_all();
}

std::string AutosaveWriter::lastError() const {
  MutexLock lock(&mu_);
  return lastError_;
}

void AutosaveWriter::run() {
  for (;;) {
    Snapshot snapshot;
    std::uint64_t taken;
    {
      MutexLock lock(&mu_);
      HeldMutex held(&mu_);
      while (!pending_.has_value() && !stopping_)
        wake_.wait(held);
      // Tests for a snapshot rather than for stopping_: one still pending when stop is asked for
      // is written first, and the next round ends the thread.
      if (!pending_.has_value())
        return;
      snapshot = std::move(*pending_);
      pending_.reset();
      // The snapshot taken stands for every post so far. If posts 3, 4 and 5 arrived during one
      // write, only 5 is written, and handled_ then goes from 2 to 5.
      taken = posted_;
    }
    std::string error;
    // No lock is held during the write, so post() can replace the pending snapshot meanwhile.
    bool written = store_->writeAutosave(name_, snapshot.cameras,
                                         snapshot.replayName, &error);
    // The report goes out before handled_ is raised, so whoever returns from waitUntilWritten
    // finds it already made. failing_ suppresses further reports until a write succeeds.
    if (!written && !failing_ && onFailure_)
      onFailure_(error);
    failing_ = !written;
    {
      MutexLock lock(&mu_);
      handled_ = taken;
      lastError_ = written ? std::string() : error;
    }
    written_.notify_all();
  }
}
