// A small race for the feed's tests: three cars on a track of 100 nodes,
// two laps, each car 0.1 node a hundredth (a lap in 10 s) from the start
// at 1000, the second 1.5 s and the third 4 s behind the first; a report
// set every 50 hundredths from 900 to 3600.
#ifndef SHOTWRIGHT_GRAPHICS_TEST_RACE_H_
#define SHOTWRIGHT_GRAPHICS_TEST_RACE_H_

#include <algorithm>
#include <cmath>
#include <vector>

#include "insim.h"
#include "race_test_records.h"
#include "replay_time.h"

namespace graphics_test {

constexpr ReplayCs kStart = 1000;
constexpr ReplayCs kFirstSet = 900;
constexpr ReplayCs kLastSet = 3600;
constexpr ReplayCs kSetEvery = 50;
constexpr word kNodes = 100;
constexpr int kLaps = 2;
struct Runner {
  byte plid;
  const char* name;
  ReplayCs behindCs;  // how far behind the first car
};
constexpr Runner kRunners[] = {
    {1, "Ann Lee", 0}, {2, "Cy Dunn", 150}, {3, "Eli Fox", 400}};

// The set at |time|: each car's lap and node from its progress, which
// stands at the line (lap 1, node 0) until its own start. The last car
// stands still for |standCs| from |standFrom|, when given.
inline std::vector<CompCar> setAt(ReplayCs time, ReplayCs standFrom = 0,
                                  ReplayCs standCs = 0) {
  std::vector<CompCar> cars;
  byte position = 1;
  for (const Runner& r : kRunners) {
    ReplayCs moving = std::max<ReplayCs>(0, time - kStart - r.behindCs);
    if (&r == &kRunners[2] && standCs > 0 && time > standFrom)
      moving -= std::min(time - standFrom, standCs);
    const double progress = 100 + 0.1 * static_cast<double>(moving);
    const int whole = static_cast<int>(std::floor(progress));
    cars.push_back(race_test::onLap(race_test::car(r.plid, position++),
                                    static_cast<word>(whole / kNodes),
                                    static_cast<word>(whole % kNodes)));
  }
  return race_test::wholeSet(cars);
}

}  // namespace graphics_test

#endif  // SHOTWRIGHT_GRAPHICS_TEST_RACE_H_
