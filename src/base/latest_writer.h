// Writes snapshots on a thread of its own, so that whoever makes them never
// waits for a disk. The owner posts a snapshot whenever it likes; the thread
// writes the newest one it has, skipping those that a newer one replaced
// before their turn.
#ifndef SHOTWRIGHT_LATEST_WRITER_H_
#define SHOTWRIGHT_LATEST_WRITER_H_

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "thread_annotations.h"

template <typename Snapshot>
class LatestWriter {
 public:
  // Writes |snapshot| on the writer thread; false with |error| when it
  // could not. It may post, but must not stop or destroy the writer.
  typedef std::function<bool(const Snapshot& snapshot, std::string* error)>
      Write;

  explicit LatestWriter(Write write) : write_(std::move(write)) {}
  ~LatestWriter() { stop(); }

  LatestWriter(const LatestWriter&) = delete;
  LatestWriter& operator=(const LatestWriter&) = delete;

  // Starts the thread. False when the system could not start one; posts
  // are then kept but not written.
  bool start() EXCLUDES(mu_) {
    MutexLock lock(&mu_);
    if (running_)
      return true;
    // std::thread reports a failed start only by throwing.
    try {
      thread_ = std::thread(&LatestWriter::run, this);
    } catch (const std::system_error&) {
      return false;
    }
    running_ = true;
    stopping_ = false;
    return true;
  }

  // Hands over |snapshot|. Never does I/O and never waits for a write: it
  // only takes the place of a snapshot not yet written.
  void post(Snapshot snapshot) EXCLUDES(mu_) {
    MutexLock lock(&mu_);
    pending_ = std::move(snapshot);
    ++posted_;
    wake_.notify_all();
  }

  // Waits until every snapshot posted before the call is written or has
  // failed. Returns at once when the thread is not running.
  void waitUntilWritten() EXCLUDES(mu_) {
    MutexLock lock(&mu_);
    HeldMutex held(&mu_);
    const std::uint64_t target = posted_;
    while (running_ && handled_ < target)
      written_.wait(held);
  }

  // Writes the snapshot still pending, if any, and ends the thread.
  void stop() EXCLUDES(mu_) {
    {
      MutexLock lock(&mu_);
      if (!running_)
        return;
      stopping_ = true;
      wake_.notify_all();
    }
    thread_.join();
    MutexLock lock(&mu_);
    running_ = false;
    written_.notify_all();
  }

 private:
  void run() EXCLUDES(mu_) {
    for (;;) {
      std::optional<Snapshot> snapshot;
      std::uint64_t upTo = 0;
      {
        MutexLock lock(&mu_);
        HeldMutex held(&mu_);
        while (!pending_ && !stopping_)
          wake_.wait(held);
        if (!pending_)
          return;
        snapshot = std::move(pending_);
        pending_.reset();
        upTo = posted_;
      }
      std::string error;
      write_(*snapshot, &error);
      MutexLock lock(&mu_);
      handled_ = upTo;
      written_.notify_all();
    }
  }

  const Write write_;
  std::thread thread_;

  Mutex mu_;
  std::condition_variable_any wake_;     // a post, or stop asked for
  std::condition_variable_any written_;  // a snapshot handled
  std::optional<Snapshot> pending_ GUARDED_BY(mu_);  // newest, not taken yet
  std::uint64_t posted_ GUARDED_BY(mu_) = 0;         // snapshots posted
  std::uint64_t handled_ GUARDED_BY(mu_) = 0;        // posts written or failed
  bool running_ GUARDED_BY(mu_) = false;             // the thread is started
  bool stopping_ GUARDED_BY(mu_) = false;            // stop() asked it to end
};

#endif  // SHOTWRIGHT_LATEST_WRITER_H_
