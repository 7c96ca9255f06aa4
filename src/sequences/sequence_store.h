// Saved camera sequences on disk: the named sequences a user saves, and one
// autosave file per run from which a later run recovers the list.
//
// Layout, below the store's folder (the program's is "cameras" in its
// working directory):
//   NAME.json                    a sequence the user saved as NAME
//   NAME.svg                     its picture
//   autosave/STAMP-PID.json      a run's autosave; STAMP is the run's start
//                                in local time, YYYYMMDD-HHMMSS
//   .FILE.tmp-PID                a write in progress (FILE is the target's
//                                name); one left by a killed run is stale
// Folders are made when first needed. Every write goes through a temporary
// file and a rename, so that a crash leaves the old file or the new one.
#ifndef SHOTWRIGHT_SEQUENCE_STORE_H_
#define SHOTWRIGHT_SEQUENCE_STORE_H_

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "saved_camera.h"
#include "sequence_file.h"
#include "thread_annotations.h"

// A run's autosave, found for recovery.
struct RecoverableSequence {
  std::string name;   // the autosave's name, as for loadAutosave
  std::string path;   // its file
  SequenceData data;  // what it holds: at least one camera
};

// The files of one folder of sequences. It holds no state beyond its
// folder, so one store may serve several threads at once.
// True when a store call refused for the name alone: the name breaks the
// rule of sequence names (kSequenceNameRule), and nothing was touched.
bool isNameRefusal(const std::string& error);

class SequenceStore {
 public:
  // Autosaves kept, this run's included.
  static constexpr std::size_t kAutosavesKept = 10;
  // A temporary file this old belongs to no write in progress.
  static constexpr std::chrono::minutes kStaleTemporaryAge{1};

  explicit SequenceStore(std::string folder);

  const std::string& folder() const { return folder_; }
  std::string autosaveFolder() const;
  // The file of sequence |name| and of autosave |autosaveName|.
  std::string sequencePath(const std::string& name) const;
  std::string autosavePath(const std::string& autosaveName) const;

  // Writes |cameras| as sequence |name|, replacing a sequence of that name.
  // Refuses a name that isValidSequenceName rejects and an empty list (a
  // file is never overwritten with nothing), writing nothing. |error| says
  // why not.
  bool saveSequence(const std::string& name,
                    const std::vector<savedCamera>& cameras,
                    const std::string& replayName, std::string* error) const;

  // The file of the picture of sequence |name|.
  std::string picturePath(const std::string& name) const;

  // Writes |svg| as the picture of sequence |name|, replacing the one
  // there, the same way as a sequence. Refuses a name that
  // isValidSequenceName rejects.
  bool savePicture(const std::string& name, const std::string& svg,
                   std::string* error) const;

  // Reads sequence |name| whole and checks it before anything is handed
  // over: |out| changes only when the file is good. A file over
  // kMaxSequenceFileBytes is refused unread.
  bool loadSequence(const std::string& name, SequenceData* out,
                    std::string* error) const;

  // The names of the saved sequences, the most recently written first.
  // No folder yet is no sequences.
  bool listSequences(std::vector<std::string>* names, std::string* error) const;

  // The autosave name of a run started at |runStart| in process |pid|:
  // "YYYYMMDD-HHMMSS-PID" in local time, so that names sort by the start.
  static std::string autosaveNameFor(
      std::chrono::system_clock::time_point runStart, unsigned long pid);

  // Writes |cameras|, even none, as autosave |autosaveName|, then removes
  // the oldest autosaves beyond kAutosavesKept, never |autosaveName|
  // itself. Only the write's failure is reported: the removal is tried
  // again after the next write.
  bool writeAutosave(const std::string& autosaveName,
                     const std::vector<savedCamera>& cameras,
                     const std::string& replayName, std::string* error) const;

  bool loadAutosave(const std::string& autosaveName, SequenceData* out,
                    std::string* error) const;

  // The newest autosave, other than |ownAutosaveName| (this run's), that
  // loads and holds at least one camera. False when there is none.
  bool newestRecoverable(const std::string& ownAutosaveName,
                         RecoverableSequence* found) const;

  // Removes the temporary files, of the sequences and the autosaves, last
  // written kStaleTemporaryAge or more before |now|: a write takes well
  // under a second, so such a file is left by a run that was killed in a
  // write, whatever process identifier its name holds (identifiers are
  // reused, by this run too). A younger one may be another running
  // program's write and is left alone.
  void removeStaleTemporaryFiles(
      std::chrono::system_clock::time_point now) const;

 private:
  bool writeFile(const std::string& folder, const std::string& fileName,
                 const std::string& contents, std::string* error) const;
  bool readFile(const std::string& path, SequenceData* out,
                std::string* error) const;
  void removeOldAutosaves(const std::string& ownAutosaveName) const;

  const std::string folder_;
  const unsigned long pid_;  // marks this process's temporary files
};

// Writes a run's autosave on a thread of its own, so that whoever changes
// the list never waits for a disk. The owner posts a snapshot of the list
// after each change; the thread writes the newest snapshot it has, skipping
// those that a newer one replaced before their turn.
//
// The owner starts and stops the thread; the destructor stops it when the
// owner has not.
class AutosaveWriter {
 public:
  // Called on the writer thread, with |error|, when a write fails after the
  // previous one succeeded or at the first write: once per run of failures.
  // It may post, but must not stop or destroy the writer.
  typedef std::function<void(const std::string& error)> FailureReport;

  AutosaveWriter(const SequenceStore* store, std::string autosaveName,
                 FailureReport onFailure);
  ~AutosaveWriter();

  AutosaveWriter(const AutosaveWriter&) = delete;
  AutosaveWriter& operator=(const AutosaveWriter&) = delete;

  const std::string& autosaveName() const { return name_; }

  // Starts the thread. False when the system could not start one; posts
  // are then kept but not written.
  bool start() EXCLUDES(mu_);

  // Hands over the list as it now is. Never does I/O and never waits for a
  // write: it only takes the place of a snapshot not yet written.
  void post(std::vector<savedCamera> cameras, std::string replayName)
      EXCLUDES(mu_);

  // Waits until every snapshot posted before the call is written or has
  // failed. Returns at once when the thread is not running.
  void waitUntilWritten() EXCLUDES(mu_);

  // Writes the snapshot still pending, if any, and ends the thread.
  void stop() EXCLUDES(mu_);

  // Why the latest write failed; empty when it succeeded or none was made.
  std::string lastError() const EXCLUDES(mu_);

 private:
  struct Snapshot {
    std::vector<savedCamera> cameras;
    std::string replayName;
  };

  void run() EXCLUDES(mu_);

  const SequenceStore* const store_;
  const std::string name_;
  const FailureReport onFailure_;

  mutable Mutex mu_;
  std::condition_variable_any wake_;     // a post, or stop asked for
  std::condition_variable_any written_;  // a snapshot handled
  std::optional<Snapshot> pending_ GUARDED_BY(mu_);  // newest, not taken yet
  std::uint64_t posted_ GUARDED_BY(mu_) = 0;         // snapshots posted
  std::uint64_t handled_ GUARDED_BY(mu_) = 0;        // posts written or failed
  bool running_ GUARDED_BY(mu_) = false;             // the thread is started
  bool stopping_ GUARDED_BY(mu_) = false;            // stop() asked it to end
  std::string lastError_ GUARDED_BY(mu_);            // of the latest write

  bool failing_ = false;  // writer thread only: the latest write failed
  std::thread thread_;    // owner only: started by start, joined by stop
};

#endif  // SHOTWRIGHT_SEQUENCE_STORE_H_
