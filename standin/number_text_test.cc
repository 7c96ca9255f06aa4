/*
 * Checks the number formatters against exact strings and degrees, with inputs chosen at rounding
 * and sign boundaries.
 */
#include "number_text.h"

#include <gtest/gtest.h>

namespace {

TEST(ReplayTimeText, MinutesSecondsAndHundredths) {
  struct Row {
    std::uint32_t hundredths;
    const char* text;
  } rows[] = {
      {0, "0:00.00"},
      {12345, "2:03.45"},
      {5999, "0:59.99"},
      {360000, "60:00.00"},  // minutes do not roll over into hours
  };
  for (const Row& row : rows)
    EXPECT_EQ(replayTimeText(row.hundredths), row.text) << row.hundredths;
}

TEST(Position, MetresToOneDecimal) {
  EXPECT_EQ(positionText({0, -60 * 65536, 15 * 65536}), "(0.0, -60.0, 15.0) m");
  // 3277 / 65536 is just over 0.05, so it rounds away from zero to -0.1, while a single unit
  // disappears.
  EXPECT_EQ(positionText({13107, -3277, 1}), "(0.2, -0.1, 0.0) m");
}

TEST(AngleDegrees, UnsignedAndSignedReadings) {
  struct Row {
    word units;
    bool isSigned;
    double degrees;
  } rows[] = {
      {0, false, 0},      {16384, false, 90},  {49152, false, 270},
      {49152, true, -90}, {32768, true, -180}, {16384, true, 90},
  };
  // EXPECT rather than ASSERT lets the remaining rows run after a mismatch.
  for (const Row& row : rows)
    EXPECT_DOUBLE_EQ(angleDegrees(row.units, row.isSigned), row.degrees)
        << row.units << (row.isSigned ? " signed" : "");
  // 60000 units are about 329.59 degrees, so this shows rounding, not cutting.
  EXPECT_EQ(fixedText(angleDegrees(60000, false), 0), "330");
}

}  // namespace
