// How long a move of the replay takes before the simulator answers it, and
// where the replay is meanwhile.
//
// A single-player replay jumps at once. A multiplayer replay has no such
// jump: the simulator gets to the new time by running the replay there,
// which takes a short wait and then a time in proportion to the replay time
// it runs through; a move backward runs the replay again from its start.
// Only the answer (an IS_RIP with the request's ReqI) says the move is done;
// until then the replay is on its way, not where the program asked.
//
// Both are pure: they take the caller's times (ms on its clock) and replay
// times (hundredths) and keep no clock of their own.
#ifndef SHOTWRIGHT_REPLAY_MOVE_H_
#define SHOTWRIGHT_REPLAY_MOVE_H_

#include <cstdint>
#include <string>

struct MoveTiming {
  // Wall ms before the replay starts running to the destination.
  std::int64_t waitMs = 0;
  // Replay seconds it runs through in a wall second on its way; 0 gets
  // there at once (after the wait).
  double replaySecondsPerSecond = 0;
  // The move never gets there and is never answered: a simulator stuck in
  // its search.
  bool never = false;

  // Answered at once, as a single-player replay is. The default.
  static MoveTiming instant() { return MoveTiming(); }
  // As a multiplayer replay: half a second, then a minute of replay in a
  // second.
  static MoveTiming multiplayer() { return {500, 60.0, false}; }
  static MoveTiming stuck() { return {0, 0, true}; }

  bool isInstant() const {
    return !never && waitMs == 0 && replaySecondsPerSecond <= 0;
  }
  // Where the run to |to| from |from| starts: there, going forward; the
  // start of the replay, going back.
  static std::uint32_t origin(std::uint32_t from, std::uint32_t to) {
    return to >= from ? from : 0;
  }
  // Wall ms the move from |from| to |to| takes until its answer; INT64_MAX
  // for a move that never gets there.
  std::int64_t durationMs(std::uint32_t from, std::uint32_t to) const;
  // In words, for the stand-in's console: "at once", "0.50 s, then 60 s of
  // replay a second" ...
  std::string text() const;
};

// A move of the replay under way, asked at |startMs| when the replay stood
// at |from|, to |to| (within the replay).
class ReplayMove {
 public:
  ReplayMove(const MoveTiming& timing, std::uint32_t from, std::uint32_t to,
             std::int64_t startMs);

  std::uint32_t from() const { return from_; }
  std::uint32_t to() const { return to_; }
  std::int64_t startMs() const { return startMs_; }
  // When the replay gets there and the answer goes; INT64_MAX for never.
  std::int64_t doneMs() const { return doneMs_; }
  bool doneBy(std::int64_t nowMs) const { return nowMs >= doneMs_; }
  // Where the replay is at |nowMs|: where it was during the wait, then on
  // its run from the origin, then at |to|.
  std::uint32_t at(std::int64_t nowMs) const;

 private:
  MoveTiming timing_;
  std::uint32_t from_, to_, origin_;
  std::int64_t startMs_, doneMs_;
};

#endif  // SHOTWRIGHT_REPLAY_MOVE_H_
