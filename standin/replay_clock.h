// ReplayClock is the replay's position as the simulator keeps it: it moves
// with wall time scaled by the replay speed while the replay plays, and
// stands while it is paused. The stand-in's world runs it, and the
// end-to-end harness and the benchmark driver answer the program's
// replay-time requests from it.
//
// It reads no clock of its own: every time is given by the caller, |now_ms|
// on the caller's millisecond clock, so that a test can move time by hand.
// Replay times are hundredths of a second. Not thread-safe; a caller on
// several threads guards it.
#ifndef SHOTWRIGHT_REPLAY_CLOCK_H_
#define SHOTWRIGHT_REPLAY_CLOCK_H_

#include <cstdint>

class ReplayClock {
 public:
  explicit ReplayClock(std::uint32_t length);

  // Replay time at |now_ms|, never beyond the length.
  std::uint32_t at(std::int64_t now_ms) const;
  std::uint32_t length() const { return length_; }
  bool paused() const { return paused_; }
  float speed() const { return speed_; }

  void pause(std::int64_t now_ms);
  // Plays on from |now_ms|; until then, a |now_ms| in the future, the
  // replay stands where it is.
  void resume(std::int64_t now_ms);
  // Moves to |to| (clamped to the length); the play state stays.
  void seek(std::int64_t now_ms, std::uint32_t to);
  void setSpeed(std::int64_t now_ms, float speed);

  // The first time, on the caller's clock, at which at() gives
  // |replay_time| or more while nothing changes: the time of the last
  // change when the replay is there already, INT64_MAX when it never gets
  // there (paused, or beyond the length).
  std::int64_t reaches(std::uint32_t replay_time) const;

 private:
  // Makes |now_ms| the new origin, so that a change applies from now on.
  void rebase(std::int64_t now_ms);

  std::uint32_t length_;      // replay length, hundredths
  std::uint32_t base_ = 0;    // replay time at base_ms_
  std::int64_t base_ms_ = 0;  // caller's time of the last change
  bool paused_ = false;       // the replay stands still
  float speed_ = 1.0f;        // replay seconds per wall second
};

#endif  // SHOTWRIGHT_REPLAY_CLOCK_H_
