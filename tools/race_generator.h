// A made-up race, recorded as a scan would record it: cars of different
// pace on a 4 km loop, reported to a RaceLogger 20 times a second of
// replay, with pit stops, contacts, a spin that ends under a yellow flag
// and three that carry on, a retirement, each lap, the finish and the
// result, and (if asked) a jump forward that leaves a gap.
// For the benchmarks and the sample chart; no test depends on its numbers.
#ifndef SHOTWRIGHT_RACE_GENERATOR_H_
#define SHOTWRIGHT_RACE_GENERATOR_H_

#include <cstdint>

#include "race_log.h"

struct GeneratedRaceShape {
  int cars = 40;
  int minutes = 60;      // replay time from the start to the end
  bool withGap = false;  // a jump forward of two minutes at 40 %
  std::uint64_t seed = 1;
};

RaceLog generateRace(const GeneratedRaceShape& shape);

#endif  // SHOTWRIGHT_RACE_GENERATOR_H_
