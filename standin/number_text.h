// The simulator's numbers as the stand-in writes them for people, on its
// console and in its timeline: replay times, positions and angles.
#ifndef SHOTWRIGHT_NUMBER_TEXT_H_
#define SHOTWRIGHT_NUMBER_TEXT_H_

#include <cstdint>
#include <string>

#include "insim.h"

// "m:ss.hh" for a replay time in hundredths.
std::string replayTimeText(std::uint32_t replayTime);

// "m:ss.hh" for a lap or race time in milliseconds, the hundredths cut.
std::string lapTimeText(std::uint32_t ms);

// |v| with |decimals| digits after the point.
std::string fixedText(double v, int decimals);

// "(x, y, z) m" for a position in 1/65536 m, one decimal each.
std::string positionText(const Vec& pos);

// An angle in the protocol's units (65536 to the turn) as degrees, from 0 up
// to 360, or, |isSigned|, from -180 up to 180.
double angleDegrees(word units, bool isSigned);

#endif  // SHOTWRIGHT_NUMBER_TEXT_H_
