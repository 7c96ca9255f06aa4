#include "replay_time.h"

#include <cmath>

ReplayCs replayCsOf(double ms) {
  if (!(ms >= 0) || ms / 10 >= static_cast<double>(kLatestReplayCs) + 1)
    return -1;
  return static_cast<ReplayCs>(std::floor(ms / 10));
}
