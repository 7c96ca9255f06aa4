// The replay time between the simulator's reports of it: the last reported
// time, run on by the wall-clock time since at the replay's speed, and held
// while the replay is paused. A report far from the estimate is a jump: the
// user moved the replay.
//
// An answer to a request for the replay time tells the time at some moment
// between the request and its reading, and a stalled machine reads it late:
// it is a jump only when it lies far from the estimate of every moment
// since the request. One that a stall has made old leaves the estimate, which
// ran on meanwhile, as it is; taken as the time now, it would move the
// estimate back, and the next answer forward, as if the user had moved the
// replay twice.
//
// A plain value: the caller gives every wall-clock time, so that tables of
// cases can drive it.
#ifndef SHOTWRIGHT_REPLAY_ESTIMATE_H_
#define SHOTWRIGHT_REPLAY_ESTIMATE_H_

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>

class ReplayEstimate {
 public:
  using Clock = std::chrono::steady_clock;

  // A report farther than this from the estimate is a jump.
  static constexpr std::int64_t kJumpToleranceMs = 500;
  // Speeds outside 0 to this are not taken (the last good one stays).
  static constexpr float kFastestSpeed = 1000.0f;
  // Requests kept waiting for their answers; an older one is forgotten,
  // and the answer to it is judged from the request after it.
  static constexpr std::size_t kMostAsked = 64;

  // The replay time |ctime| (hundredths of a second) reported at |wall|.
  // Returns true when it lies more than kJumpToleranceMs from the estimate
  // for |wall|; the first report is no jump.
  bool report(std::uint32_t ctime, Clock::time_point wall);
  // A request for the replay time went out at |wall|.
  void asked(Clock::time_point wall);
  // The answer to the oldest request not yet answered, read at |wall|: its
  // |ctime|, or none when it has no time (an error). Returns true when it
  // is a jump; an answer with no request waiting is a report().
  bool answer(std::optional<std::uint32_t> ctime, Clock::time_point wall);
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
  std::deque<Clock::time_point> asked_;  // requests not yet answered, oldest
                                         // first
};

#endif  // SHOTWRIGHT_REPLAY_ESTIMATE_H_
