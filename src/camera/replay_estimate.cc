/*
 * Runs the replay time forward from one base, a replay time paired with a wall-clock time. Reports
 * replace the base, jump or not; a change of state first moves it up to the given moment. Answers
 * take the recorded requests in first-in, first-out order.
 */
#include "replay_estimate.h"

#include <cmath>

bool ReplayEstimate::report(std::uint32_t ctime, Clock::time_point wall) {
  const double reported = static_cast<double>(ctime) * 10;
  // The estimate must be read before the base is replaced below, or the difference would be 0.
  const bool jump = known_ && std::fabs(reported - at(wall)) >
                                  static_cast<double>(kJumpToleranceMs);
  known_ = true;
  baseMs_ = reported;
  baseWall_ = wall;
  return jump;
}

void ReplayEstimate::asked(Clock::time_point wall) {
  if (asked_.size() == kMostAsked)
    asked_.pop_front();
  asked_.push_back(wall);
}

bool ReplayEstimate::answer(std::optional<std::uint32_t> ctime,
                            Clock::time_point wall) {
  if (asked_.empty())
    return ctime && report(*ctime, wall);
  const Clock::time_point askedAt = asked_.front();
  asked_.pop_front();
  if (!ctime)
    return false;
  const double reported = static_cast<double>(*ctime) * 10;
  // With an estimate of 1900 now and 1100 at the request, an answer of 1100 is under 1400 but not
  // under 600, so it is old.
  const double tolerance = static_cast<double>(kJumpToleranceMs);
  // Behind the estimate now, but not behind it at the request: old.
  if (known_ && reported < at(wall) - tolerance &&
      reported >= at(askedAt) - tolerance)
    return false;
  return report(*ctime, wall);
}

void ReplayEstimate::setState(bool paused, float speed,
                              Clock::time_point wall) {
  if (known_) {
    // Counts the time since the base at the old speed and pause state, so it must come before both
    // are changed below.
    baseMs_ = at(wall);
    baseWall_ = wall;
  }
  paused_ = paused;
  if (speed >= 0.0f && speed <= kFastestSpeed)
    speed_ = speed;
}

void ReplayEstimate::seed(std::uint32_t ctime, Clock::time_point wall) {
  if (known_)
    return;
  known_ = true;
  baseMs_ = static_cast<double>(ctime) * 10;
  baseWall_ = wall;
}

double ReplayEstimate::at(Clock::time_point wall) const {
  if (!known_ || paused_ || wall <= baseWall_)
    return baseMs_;
  const double elapsedMs =
      std::chrono::duration<double, std::milli>(wall - baseWall_).count();
  return baseMs_ + elapsedMs * speed_;
}
