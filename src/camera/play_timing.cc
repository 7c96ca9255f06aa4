/*
 * Turns the stamps of saved cameras, in hundredths, into a send time, a move length and an end
 * time for each, in milliseconds.
 */
#include "play_timing.h"

#include <algorithm>

word transitionTime(std::uint32_t previousStamp, std::uint32_t timeStamp,
                    float speedMulti) {
  // Tested before the unsigned subtraction, which would wrap; the negated comparison also turns
  // away a NaN speed.
  if (previousStamp > timeStamp || !(speedMulti > 0))
    return 0;
  double ms = static_cast<double>(timeStamp - previousStamp) * 10.0 *
              static_cast<double>(speedMulti);
  if (ms >= 65535.0)
    return 65535;
  return static_cast<word>(ms);
}

std::vector<PlayStep> playSteps(const std::vector<savedCamera>& cameras) {
  std::vector<PlayStep> steps;
  steps.reserve(cameras.size());
  for (std::size_t i = 0; i < cameras.size(); ++i) {
    PlayStep s;
    s.stampMs = static_cast<std::int64_t>(cameras[i].timeStamp) * 10;
    // Stamp 150 gives 1500 - 990 = 510 ms; stamp 50 would give -490 and is held at 0.
    s.sendMs = std::max<std::int64_t>(0, s.stampMs - kLookAhead * 10);
    s.moveMs = 0;
    if (i > 0 && !cameras[i].cut) {
      s.moveMs = transitionTime(cameras[i - 1].timeStamp, cameras[i].timeStamp,
                                kLookAheadSpeedMulti);
    }
    s.endMs = s.sendMs + s.moveMs;
    steps.push_back(s);
  }
  return steps;
}
