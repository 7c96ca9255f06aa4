#include "replay_clock.h"

#include <algorithm>
#include <cmath>
#include <limits>

ReplayClock::ReplayClock(std::uint32_t length) : length_(length) {}

std::uint32_t ReplayClock::at(std::int64_t nowMs) const {
  if (paused_)
    return base_;
  double moved = static_cast<double>(nowMs - baseMs_) * speed_ / 10.0;
  double t = base_ + std::max(0.0, moved);
  return t >= length_ ? length_ : static_cast<std::uint32_t>(t);
}

void ReplayClock::rebase(std::int64_t nowMs) {
  base_ = at(nowMs);
  baseMs_ = nowMs;
}

void ReplayClock::pause(std::int64_t nowMs) {
  rebase(nowMs);
  paused_ = true;
}

void ReplayClock::resume(std::int64_t nowMs) {
  rebase(nowMs);
  paused_ = false;
}

void ReplayClock::seek(std::int64_t nowMs, std::uint32_t to) {
  base_ = std::min(to, length_);
  baseMs_ = nowMs;
}

void ReplayClock::setSpeed(std::int64_t nowMs, float speed) {
  rebase(nowMs);
  speed_ = speed;
}

std::int64_t ReplayClock::reaches(std::uint32_t replayTime) const {
  if (at(baseMs_) >= replayTime)
    return baseMs_;
  if (paused_ || replayTime > length_ || !(speed_ > 0))
    return std::numeric_limits<std::int64_t>::max();
  // The inverse of at(), then a step either way for its rounding.
  std::int64_t t =
      baseMs_ + static_cast<std::int64_t>(std::ceil(
                    static_cast<double>(replayTime - base_) * 10.0 / speed_));
  while (t > baseMs_ && at(t - 1) >= replayTime)
    --t;
  while (at(t) < replayTime)
    ++t;
  return t;
}
