#include "number_text.h"

#include <cstdio>

namespace {

constexpr double kUnitsPerMetre = 65536.0;
constexpr double kUnitsPerTurn = 65536.0;

}  // namespace

std::string ReplayTimeText(std::uint32_t replay_time) {
  char buf[32];
  std::snprintf(buf, sizeof(buf), "%u:%02u.%02u", replay_time / 6000,
                replay_time / 100 % 60, replay_time % 100);
  return buf;
}

double AngleDegrees(word units, bool is_signed) {
  double v = is_signed ? static_cast<std::int16_t>(units) : units;
  return v * 360.0 / kUnitsPerTurn;
}

std::string Fixed(double v, int decimals) {
  char buf[48];
  std::snprintf(buf, sizeof(buf), "%.*f", decimals, v);
  return buf;
}

std::string Position(const Vec& pos) {
  // Built by appending: g++ 12 at -O3 warns (-Wrestrict) on the inlined
  // insert of "(" + std::string, a known false alarm.
  std::string text = "(";
  text += Fixed(pos.x / kUnitsPerMetre, 1);
  text += ", ";
  text += Fixed(pos.y / kUnitsPerMetre, 1);
  text += ", ";
  text += Fixed(pos.z / kUnitsPerMetre, 1);
  text += ") m";
  return text;
}
