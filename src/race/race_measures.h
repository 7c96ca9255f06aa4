// What the auto director and the race analysis measure alike: how far one
// car is behind another in seconds, when two cars are in a battle, and when
// a contact is an incident. One definition, so that a battle the analysis
// finds in a scanned race is the battle the auto director would have shown.
#ifndef SHOTWRIGHT_RACE_MEASURES_H_
#define SHOTWRIGHT_RACE_MEASURES_H_

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "insim.h"

// No race has more cars than PLIDs: a set of car reports that grows past
// this many never ends, and is given up.
constexpr std::size_t kMostCarsInSet = 256;

// A battle: the attacker is at most this many seconds behind.
constexpr double kBattleGapS = 1.0;
// The attacker's speed in the gap is taken as at least this, in m/s, so that
// two cars standing side by side do not make an endless battle of nothing.
constexpr double kLeastGapSpeed = 10.0;
// A contact closing at this many tenths of a m/s or more is an incident.
constexpr unsigned kIncidentClosingSpeed = 30;
// The closing speed is the low 12 bits of IS_CON SpClose.
constexpr word kClosingSpeedMask = 0x0FFF;

// The gap in seconds from an attacker at (ax, ay, az) moving at
// |attackerSpeed| m/s to a defender at (dx, dy, dz), positions in metres:
// the straight distance over the attacker's speed, the speed taken as at
// least kLeastGapSpeed.
inline double battleGapS(double ax, double ay, double az, double attackerSpeed,
                         double dx, double dy, double dz) {
  const double x = ax - dx;
  const double y = ay - dy;
  const double z = az - dz;
  return std::sqrt(x * x + y * y + z * z) /
         std::max(attackerSpeed, kLeastGapSpeed);
}

// The closing speed of an IS_CON, in tenths of a m/s.
inline unsigned closingSpeed(word spClose) {
  return spClose & kClosingSpeedMask;
}

#endif  // SHOTWRIGHT_RACE_MEASURES_H_
