/*
 * Keeps the position as an origin, base_ at base_ms_, and works out the rest on demand; each
 * change of speed, play state or position moves that origin to the time given, so a new setting
 * leaves the replay time already run as it was.
 */
#include "replay_clock.h"

#include <algorithm>
#include <cmath>
#include <limits>

ReplayClock::ReplayClock(std::uint32_t length) : length_(length) {}

std::uint32_t ReplayClock::at(std::int64_t now_ms) const {
  if (paused_)
    return base_;
  double moved = static_cast<double>(now_ms - base_ms_) * speed_ / 10.0;
  double t = base_ + std::max(0.0, moved);
  return t >= length_ ? length_ : static_cast<std::uint32_t>(t);
}

void ReplayClock::rebase(std::int64_t now_ms) {
  // at() still needs the old base_ms_, so base_ is taken first; the other way round the time since
  // the last change would be lost.
  base_ = at(now_ms);
  base_ms_ = now_ms;
}

void ReplayClock::pause(std::int64_t now_ms) {
  rebase(now_ms);
  paused_ = true;
}

void ReplayClock::resume(std::int64_t now_ms) {
  rebase(now_ms);
  paused_ = false;
}

void ReplayClock::seek(std::int64_t now_ms, std::uint32_t to) {
  base_ = std::min(to, length_);
  base_ms_ = now_ms;
}

void ReplayClock::setSpeed(std::int64_t now_ms, float speed) {
  rebase(now_ms);
  speed_ = speed;
}

std::int64_t ReplayClock::reaches(std::uint32_t replay_time) const {
  if (at(base_ms_) >= replay_time)
    return base_ms_;
  // at() never passes length_, nor base_ while paused or without a positive speed, so the search
  // below would not end.
  if (paused_ || replay_time > length_ || !(speed_ > 0))
    return std::numeric_limits<std::int64_t>::max();
  // The inverse of at(), then a step either way for its rounding.
  std::int64_t t =
      base_ms_ + static_cast<std::int64_t>(std::ceil(
                     static_cast<double>(replay_time - base_) * 10.0 / speed_));
  while (t > base_ms_ && at(t - 1) >= replay_time)
    --t;
  while (at(t) < replay_time)
    ++t;
  return t;
}
