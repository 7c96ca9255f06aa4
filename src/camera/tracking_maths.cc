#include "tracking_maths.h"

#include <cmath>
#include <limits>

namespace {

// pi/2 as the nearest double, just below the true value, so tan() of it is
// still a large positive number rather than past the pole.
constexpr double kHalfPi = 1.5707963267948966;

}  // namespace

std::int32_t truncateAngle(double units) {
  if (!std::isfinite(units))
    return 0;
  const double whole = std::trunc(units);
  if (whole < -2147483648.0 || whole > 2147483647.0)
    return 0;
  return static_cast<std::int32_t>(whole);
}

std::int32_t truncateToInt32(float value) {
  if (std::isnan(value))
    return 0;
  if (value >= 2147483648.0f)
    return std::numeric_limits<std::int32_t>::max();
  if (value < -2147483648.0f)
    return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(value);
}

std::int32_t trackingHeading(std::int32_t camX, std::int32_t camY, float posX,
                             float posY) {
  // The differences in float, the arctangent and both products in double.
  const float ordinate = static_cast<float>(camX) - posX;
  const float abscissa = static_cast<float>(camY) - posY;
  const double radians =
      std::atan2(static_cast<double>(ordinate), static_cast<double>(abscissa));
  return truncateAngle(radians * -static_cast<double>(ANGLE_CONSTANT) *
                       kDegreesPerRadian);
}

std::int32_t trackingPitch(std::int32_t camH, float posH, float d) {
  // The quotient in float; the factor, the tangent and the products in
  // double.
  const float quotient = (posH - static_cast<float>(camH)) / d;
  if (!std::isfinite(quotient))
    return 0;
  const double argument = static_cast<double>(quotient) * kPitchFactor;
  // A car below the camera has a negative argument and a positive pitch.
  const std::int32_t towardCar = argument < 0 ? kQuarterTurn : -kQuarterTurn;
  // Past the tangent's pole the sign flips and the camera would turn to the
  // sky; close to it the pitch passes straight down. Both are held at a
  // quarter turn toward the car.
  if (argument <= -kHalfPi || argument >= kHalfPi)
    return towardCar;
  const double units = std::tan(argument) *
                       -static_cast<double>(ANGLE_CONSTANT) * kDegreesPerRadian;
  if (units > kQuarterTurn || units < -kQuarterTurn)
    return towardCar;
  return truncateAngle(units);
}

float trackingFov(float d) {
  float fov = kFovNumerator / d;
  if (fov > kFovCap)
    fov = kFovCap;
  return fov;
}
