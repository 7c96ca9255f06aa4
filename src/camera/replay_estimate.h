// The replay time between the simulator's reports of it: the last reported
// time, run on by the wall-clock time since at the replay's speed, and held
// while the replay is paused. A report far from the estimate is a jump: the
// user moved the replay.
//
// A plain value: the caller gives every wall-clock time, so that tables of
// cases can drive it.
#ifndef SHOTWRIGHT_REPLAY_ESTIMATE_H_
#define SHOTWRIGHT_REPLAY_ESTIMATE_H_

#include <chrono>
#include <cstdint>

class ReplayEstimate {
 public:
  using Clock = std::chrono::steady_clock;

  // A report farther than this from the estimate is a jump.
  static constexpr std::int64_t kJumpToleranceMs = 500;
  // Speeds outside 0 to this are not taken (the last good one stays).
  static constexpr float kFastestSpeed = 1000.0f;

  // The replay time |ctime| (hundredths of a second) reported at |wall|.
  // Returns true when it lies more than kJumpToleranceMs from the estimate
  // for |wall|; the first report is no jump.
  bool report(std::uint32_t ctime, Clock::time_point wall);
  // The replay's pause state and speed, as of |wall|.
  void setState(bool paused, float speed, Clock::time_point wall);
  // Seeds the estimate with |ctime| at |wall| unless a report came already.
  void seed(std::uint32_t ctime, Clock::time_point wall);

  bool known() const { return known_; }
  bool paused() const { return paused_; }
  double speed() const { return speed_; }
  // The estimated replay time at |wall|, in milliseconds, with the
  // fraction that a smooth camera path needs; 0 before any report or seed.
  // Never earlier than the last report.
  double at(Clock::time_point wall) const;

 private:
  bool known_ = false;
  double baseMs_ = 0;  // replay time at baseWall_, ms
  Clock::time_point baseWall_{};
  bool paused_ = false;
  double speed_ = 1.0;
};

#endif  // SHOTWRIGHT_REPLAY_ESTIMATE_H_
