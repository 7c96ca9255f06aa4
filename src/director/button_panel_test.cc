#include <gtest/gtest.h>

#include "director.h"

TEST(TimeStringTest, MinutesWithinTheHourAndSeconds) {
  struct Case {
    std::uint32_t in;
    const char* out;
  } cases[] = {
      {0, "0min0"},      {59, "0min59"},           {60, "1min0"},
      {125, "2min5"},    {3600, "0min0"},          {3725, "2min5"},
      {3599, "59min59"}, {4294967295u, "28min15"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.out, timeString(c.in)) << c.in;
}

TEST(CameraTextTest, ColourMarksTheCurrentCamera) {
  EXPECT_EQ("cam ^13 ^3at 12345^4(2min3^4)", cameraText(3, 12345, false));
  EXPECT_EQ("cam ^53 ^3at 12345^4(2min3^4)", cameraText(3, 12345, true));
  EXPECT_EQ("cam ^10 ^3at 0^4(0min0^4)", cameraText(0, 0, false));
  // Hundredths are dropped, not rounded.
  EXPECT_EQ("cam ^199 ^3at 5999^4(0min59^4)", cameraText(99, 5999, false));
}

// A text without room for its terminating zero makes no button: the
// longest camera text must leave that room.
TEST(CameraTextTest, LongestTextFitsAButton) {
  EXPECT_LT(cameraText(4294967295u, 4294967295u, true).size(),
            sizeof(IS_BTN::Text));
}
