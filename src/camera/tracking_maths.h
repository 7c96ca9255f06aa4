// The tracking camera's arithmetic, apart from the director state, so that
// each formula can be checked on its own. The tracking camera's role
// (placeCamera, mci_message and the rest) uses it.
//
// Units: positions in 1/65536 m, angles in InSim units (65536 to a turn),
// field of view in degrees. The float and double steps are fixed: changing a
// float to a double, or the order of two products, moves results by a unit.
#ifndef SHOTWRIGHT_TRACKING_MATHS_H_
#define SHOTWRIGHT_TRACKING_MATHS_H_

#include <cstdint>

#include "insim.h"

// InSim angle units per degree, as a float: 182.04444885253906.
constexpr float ANGLE_CONSTANT = 182.04445f;
// The degrees-per-radian factor the camera uses (180/pi would be 57.29578).
// With ANGLE_CONSTANT it gives 10419.078 units per radian, so half a turn
// comes out as 32732 units.
constexpr double kDegreesPerRadian = 57.23370361328125;
// Scales the height-to-distance ratio before the pitch's tangent.
constexpr double kPitchFactor = 0.9;
// 1000 m in 1/65536 m: the field of view is 1000 / distance in metres.
constexpr float kFovNumerator = 65536000.0f;
constexpr float kFovCap = 60.0f;
// A quarter turn, the steepest pitch the camera is sent.
constexpr std::int32_t kQuarterTurn = 16384;
// One position step of the camera on each axis, 1 m.
constexpr std::int32_t camSpeed = 65536;
// Transition time of every tracking move.
constexpr word kTrackingMoveTime = 900;

// Truncates |units| toward zero. Returns 0 when |units| is not finite or the
// truncated value does not fit a signed 32-bit integer.
std::int32_t truncateAngle(double units);

// Truncates |value| toward zero, saturating at the signed 32-bit limits
// (a float of an int32 near the top rounds up to 2^31, one past the range).
std::int32_t truncateToInt32(float value);

// Heading, in angle units, of a camera at (camX, camY) looking at a car at
// (posX, posY): 0 toward -Y, 16366 toward +X, -32732 toward +Y, -16366
// toward -X; 0 when the two points coincide.
std::int32_t trackingHeading(std::int32_t camX, std::int32_t camY, float posX,
                             float posY);

// Pitch, in angle units, of a camera at height camH looking at a car at
// height posH, |d| away horizontally (1/65536 m). Positive looks down.
// 0 when the height-to-distance quotient is not finite (d is 0). Never more
// than a quarter turn either way: where the tangent would pass its pole and
// flip the camera, a quarter turn toward the car is returned instead.
std::int32_t trackingPitch(std::int32_t camH, float posH, float d);

// Field of view in degrees for a car |d| away (1/65536 m): 1000 m / d,
// capped at 60 (so 60 when d is 0).
float trackingFov(float d);

#endif  // SHOTWRIGHT_TRACKING_MATHS_H_
