/*
 * Works out when a move of the replay ends and where the replay is until then. The duration is
 * fixed once, when a ReplayMove is built, and at() checks that end first, then the wait, then the
 * run from the origin.
 */
#include "replay_move.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "number_text.h"

namespace {

constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::max();

}  // namespace

std::int64_t MoveTiming::durationMs(std::uint32_t from,
                                    std::uint32_t to) const {
  if (never)
    return kNever;
  std::int64_t run = 0;
  if (replaySecondsPerSecond > 0) {
    // The origin is never beyond the destination, so the unsigned difference cannot wrap. From
    // 12100 back to 12000 the origin is 0 and the run 12000 hundredths, 2000 ms at a rate of 60.
    double hundredths = to - origin(from, to);
    run = static_cast<std::int64_t>(
        std::ceil(hundredths * 10.0 / replaySecondsPerSecond));
  }
  return waitMs + run;
}

std::string MoveTiming::text() const {
  if (never)
    return "never: the replay does not get there and the move is not "
           "answered";
  if (isInstant())
    return "at once";
  std::string out = fixedText(waitMs / 1000.0, 2) + " s";
  if (replaySecondsPerSecond > 0)
    out += ", then " + fixedText(replaySecondsPerSecond, 0) +
           " s of replay a second (a move back runs from the start)";
  return out;
}

ReplayMove::ReplayMove(const MoveTiming& timing, std::uint32_t from,
                       std::uint32_t to, std::int64_t startMs)
    : timing_(timing),
      from_(from),
      to_(to),
      origin_(MoveTiming::origin(from, to)),
      startMs_(startMs) {
  std::int64_t duration = timing.durationMs(from, to);
  // kNever is the largest value, so adding a positive start to it would overflow.
  doneMs_ = duration == kNever ? kNever : startMs + duration;
}

std::uint32_t ReplayMove::at(std::int64_t nowMs) const {
  if (doneBy(nowMs))
    return to_;
  std::int64_t running = nowMs - startMs_ - timing_.waitMs;
  if (timing_.never || running < 0)
    return from_;
  if (!(timing_.replaySecondsPerSecond > 0))
    return origin_;  // at the end of the wait: done
  double run = static_cast<double>(running) * timing_.replaySecondsPerSecond /
               10.0;  // hundredths
  // From 1000 to 7000 at a rate of 60, 999 ms of running give 5994, so 6994.
  return origin_ + static_cast<std::uint32_t>(
                       std::min(run, static_cast<double>(to_ - origin_)));
}
