/*
 * Checks the tracking camera's pitch, heading, field of view and number conversions against exact
 * expected values. The functions under test keep no state, so the cases do not depend on their
 * order. Many of them sit on an edge, where one unit of distance or one step past the integer
 * range changes the outcome.
 */
#include "tracking_maths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace {

constexpr std::int32_t kMetre = 65536;

// For the camera 10 m up and 100 m away the quotient is -0.1 and the argument -0.09; its tangent,
// about -0.09024, times -10419.078 gives 940.26, cut to 940. With d 0 the quotient is infinite, or
// NaN when level, and both give 0.
TEST(TrackingMathsTest, Pitch) {
  struct Row {
    const char* name;
    std::int32_t camH;
    float posH, d;
    std::int32_t pitch;
  } rows[] = {
      {"level", 0, 0.0f, 100.0f * kMetre, 0},
      {"camera 10 m up, car 100 m", 10 * kMetre, 0.0f, 100.0f * kMetre, 940},
      {"car 10 m up, 100 m", 0, 10.0f * kMetre, 100.0f * kMetre, -940},
      {"camera on the car", 10 * kMetre, 0.0f, 0.0f, 0},
      {"camera on the car, level", 0, 0.0f, 0.0f, 0},
      // Quarter-turn threshold: 587255 units is the nearest distance whose
      // pitch stays below a quarter turn.
      {"just outside the quarter turn", 10 * kMetre, 0.0f, 587255.0f, 16383},
      {"just inside the quarter turn", 10 * kMetre, 0.0f, 587254.0f, 16384},
      {"6 m: tangent near its pole", 10 * kMetre, 0.0f, 6.0f * kMetre, 16384},
      // The tangent's argument crosses -pi/2 between these two distances:
      // a huge positive tangent on the near side, a huge negative one past
      // it. Both are held at a quarter turn down.
      {"last distance before the pole", 10 * kMetre, 0.0f, 375494.0f, 16384},
      {"first distance past the pole", 10 * kMetre, 0.0f, 375493.0f, 16384},
      {"5 m: would flip to look up", 10 * kMetre, 0.0f, 5.0f * kMetre, 16384},
      {"1 cm", 10 * kMetre, 0.0f, 655.0f, 16384},
      {"above: just outside", 0, 10.0f * kMetre, 587255.0f, -16383},
      {"above: just inside", 0, 10.0f * kMetre, 587254.0f, -16384},
      {"above: past the pole", 0, 10.0f * kMetre, 375493.0f, -16384},
      {"above: 5 m", 0, 10.0f * kMetre, 5.0f * kMetre, -16384},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(trackingPitch(row.camH, row.posH, row.d), row.pitch);
  }
}

TEST(TrackingMathsTest, HeadingAndFov) {
  const float m100 = 100.0f * kMetre;
  EXPECT_EQ(trackingHeading(0, 0, m100, 0.0f), 16366);
  EXPECT_EQ(trackingHeading(0, 0, 0.0f, -m100), 0);
  // The X difference is a positive zero and the Y difference is negative, so atan2 gives +pi, and
  // the negative factor turns that into -32732 rather than 32732.
  EXPECT_EQ(trackingHeading(0, 0, 0.0f, m100), -32732);
  EXPECT_EQ(trackingHeading(0, 0, -m100, 0.0f), -16366);
  EXPECT_EQ(trackingHeading(kMetre, kMetre, kMetre, kMetre), 0);
  // Half-way between -Y and +X.
  EXPECT_EQ(trackingHeading(0, 0, m100, -m100), 8183);

  EXPECT_EQ(trackingFov(100.0f * kMetre), 10.0f);
  EXPECT_EQ(trackingFov(20.0f * kMetre), 50.0f);
  // 65536000 / 1048576 is 62.5, which the cap lowers to 60.
  EXPECT_EQ(trackingFov(16.0f * kMetre), 60.0f);
  EXPECT_EQ(trackingFov(1000.0f * kMetre), 1.0f);
  // The division by 0 gives infinity, which the cap also brings down to 60.
  EXPECT_EQ(trackingFov(0.0f), 60.0f);
}

TEST(TrackingMathsTest, Truncation) {
  EXPECT_EQ(truncateAngle(16366.9), 16366);
  EXPECT_EQ(truncateAngle(-32732.5), -32732);
  EXPECT_EQ(truncateAngle(-0.7), 0);
  // The range is tested after truncation, so a fraction past the limit still fits.
  EXPECT_EQ(truncateAngle(2147483647.9), 2147483647);
  EXPECT_EQ(truncateAngle(-2147483648.9), -2147483647 - 1);
  EXPECT_EQ(truncateAngle(2147483648.0), 0);
  EXPECT_EQ(truncateAngle(-2147483649.0), 0);
  EXPECT_EQ(truncateAngle(std::numeric_limits<double>::infinity()), 0);
  EXPECT_EQ(truncateAngle(std::nan("")), 0);

  EXPECT_EQ(truncateToInt32(-32767.5f), -32767);
  // 2^31 saturates here, while truncateAngle gives 0 for the same value.
  EXPECT_EQ(truncateToInt32(2147483648.0f),
            std::numeric_limits<std::int32_t>::max());
  EXPECT_EQ(truncateToInt32(-2147483648.0f),
            std::numeric_limits<std::int32_t>::min());
  // Beyond 2^24 units a float keeps 24 bits: 16777217 becomes 16777216.
  EXPECT_EQ(truncateToInt32(static_cast<float>(16777217)), 16777216);
}

}  // namespace
