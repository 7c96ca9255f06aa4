// How far a scan's stamp of an event may lie from when the event happened.
//
// The scan stamps an event with the replay time it estimates as it handles
// the simulator's report, so a report that the stand-in sends late, or that
// the program reads late, is stamped late by the delay times the replay
// speed: at 8x, 40 ms of a loaded machine are 0.3 s. The same delay holds
// back the car reports beside it, so that the log has no set of cars for as
// long. An event may lie off by the longest gap between the sets of the log
// around it: on an idle machine the interval of the car reports, so that an
// event logged seconds off still fails.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "race_log.h"

// The most a stamp of an event at |at| may lie off: |tolerance| (how close
// an idle machine comes) and the longest gap between the sets of |log| from
// |tolerance| before |at| to |tolerance| after it.
inline ReplayCs stampError(const RaceLog& log, ReplayCs at,
                           ReplayCs tolerance) {
  ReplayCs gap = 0;
  for (std::size_t i = 1; i < log.sets.size(); ++i) {
    const ReplayCs before = log.sets[i - 1].time, after = log.sets[i].time;
    if (after >= at - tolerance && before <= at + tolerance)
      gap = std::max(gap, after - before);
  }
  return tolerance + gap;
}

// Whether |stamp| is a stamp the scan may have given an event at |at|.
inline bool stampedNear(ReplayCs stamp, ReplayCs at, ReplayCs tolerance,
                        const RaceLog& log) {
  return std::llabs(stamp - at) <= stampError(log, at, tolerance);
}

// How much longer than usual the log went without a set of cars around
// |at|: the longest gap between its sets from |within| before |at| to
// |within| after it, less the median gap between its sets. A stall of the
// program while it scanned stamps the sets after it late by as much; on a
// machine that never stalled it is 0, or nearly.
inline ReplayCs stallAround(const RaceLog& log, ReplayCs at, ReplayCs within) {
  if (log.sets.size() < 2)
    return 0;
  std::vector<ReplayCs> gaps;
  gaps.reserve(log.sets.size() - 1);
  ReplayCs longest = 0;
  for (std::size_t i = 1; i < log.sets.size(); ++i) {
    const ReplayCs before = log.sets[i - 1].time, after = log.sets[i].time;
    gaps.push_back(after - before);
    if (after >= at - within && before <= at + within)
      longest = std::max(longest, after - before);
  }
  std::nth_element(gaps.begin(), gaps.begin() + gaps.size() / 2, gaps.end());
  return std::max<ReplayCs>(0, longest - gaps[gaps.size() / 2]);
}
