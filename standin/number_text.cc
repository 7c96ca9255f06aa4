/*
 * Formats replay times, angles and positions for display, each through snprintf into a local
 * buffer returned as a std::string.
 */
#include "number_text.h"

#include <cstdio>

namespace {

constexpr double kUnitsPerTurn = 65536.0;

}  // namespace

std::string replayTimeText(std::uint32_t replayTime) {
  char buf[32];
  // 6000 hundredths make a minute: 7509 gives 1, then 75 % 60 = 15 and 09, so "1:15.09".
  std::snprintf(buf, sizeof(buf), "%u:%02u.%02u", replayTime / 6000,
                replayTime / 100 % 60, replayTime % 100);
  return buf;
}

std::string lapTimeText(std::uint32_t ms) { return replayTimeText(ms / 10); }

double angleDegrees(word units, bool isSigned) {
  // The cast reads the upper half of the range as negative: 49152 becomes -16384, hence -90
  // degrees.
  double v = isSigned ? static_cast<std::int16_t>(units) : units;
  return v * 360.0 / kUnitsPerTurn;
}

std::string fixedText(double v, int decimals) {
  char buf[48];
  std::snprintf(buf, sizeof(buf), "%.*f", decimals, v);
  return buf;
}

std::string positionText(const Vec& pos) {
  // Built by appending: g++ 12 at -O3 warns (-Wrestrict) on the inlined
  // insert of "(" + std::string, a known false alarm.
  std::string text = "(";
  text += fixedText(pos.x / kUnitsPerMetre, 1);
  text += ", ";
  text += fixedText(pos.y / kUnitsPerMetre, 1);
  text += ", ";
  text += fixedText(pos.z / kUnitsPerMetre, 1);
  text += ") m";
  return text;
}
