// The stretches of a reel of highlights: which parts of a race a film of a
// given length shows. The planner (race_planner.h) says where a stretch may
// lie, what it wants in order, and how interesting each moment is; this
// fits them to the length. Pure.
//
// The wanted pieces are taken in their order while they fit: each is kept
// when the stretches with it still add up to no more than the length.
// Then windows of the most interesting time fill what is left, and the ends
// of the least interesting stretches grow or shrink to the length. Always:
// stretches lie within the usable time, none is shorter than
// kLeastReelStretchCs, and two less than kJoinGapCs apart within one piece
// of usable time are joined into one.
#ifndef SHOTWRIGHT_RACE_REEL_H_
#define SHOTWRIGHT_RACE_REEL_H_

#include <cstddef>
#include <vector>

#include "race_log.h"

// Stretches closer than this are joined; none is shorter than that.
constexpr ReplayCs kJoinGapCs = 1000;
constexpr ReplayCs kLeastReelStretchCs = 800;
// What is left after the wanted pieces is filled with windows this long,
// tried at this spacing.
constexpr ReplayCs kFillWindowCs = 2000;
constexpr ReplayCs kFillSpacingCs = 500;

// How interesting the race is from |time| to the next sample's time.
struct InterestSample {
  ReplayCs time;
  double value;
};

struct ReelInput {
  TimeSpans usable;                      // where stretches may lie
  ReplayCs length = 0;                   // what the stretches add up to
  std::vector<TimeSpan> wanted;          // in the order they are taken
  std::vector<InterestSample> interest;  // in time order
};

struct ReelChoice {
  std::vector<TimeSpan> stretches;  // in time order, apart
  std::vector<bool> taken;          // for each wanted piece: in the reel
  ReplayCs length = 0;              // what the stretches add up to
};

// The reel's stretches. The length is met exactly unless the usable time
// is shorter, or the joins and least lengths leave no way to it.
ReelChoice chooseReel(const ReelInput& input);

#endif  // SHOTWRIGHT_RACE_REEL_H_
