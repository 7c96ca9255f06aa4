#include <gtest/gtest.h>

#include "director.h"

TEST(TransitionTimeTest, GapTimesTenTimesSpeed) {
  struct Case {
    std::uint32_t previous;
    std::uint32_t stamp;
    float speedMulti;
    word time;
  } cases[] = {
      {100, 140, 1.5f, 600},  // the worked example
      {100, 140, 2.0f, 800},
      {100, 140, 0.0f, 0},
      {140, 200, 1.5f, 900},
      {100, 100, 2.0f, 0},     // equal stamps
      {0, 4369, 1.5f, 65535},  // the longest gap that fits at 1.5
      {0, 3276, 2.0f, 65520},
      {0, 3277, 2.0f, 65535},  // one more no longer fits: the longest move
      {0, 4370, 1.5f, 65535},
      {0, 4294967295u, 2.0f, 65535},
      {200, 100, 1.5f, 0},  // the camera before holds the later stamp
      {1, 0, 2.0f, 0},
      {0, 1, 1.5f, 15},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.time, transitionTime(c.previous, c.stamp, c.speedMulti))
        << c.previous << " -> " << c.stamp << " x" << c.speedMulti;
  }
}

TEST(NextTickMarkTest, StaysOnTheGridAndSkipsMissedMarks) {
  using std::chrono::milliseconds;
  const std::chrono::steady_clock::time_point start{};
  struct Case {
    int nowMs;   // time of the call, after the previous mark at 0
    int nextMs;  // expected next mark
  } cases[] = {
      {0, 25},              // right after the mark
      {3, 25},              // work took 3 ms: still the same mark, no drift
      {24, 25},  {25, 50},  // woke exactly on the mark
      {26, 50},             // overslept by 1 ms: the mark after
      {90, 100},            // a stall of several periods: no catch-up burst
  };
  for (const Case& c : cases) {
    EXPECT_EQ(start + milliseconds(c.nextMs),
              nextTickMark(start, start + milliseconds(c.nowMs), kTickPeriod))
        << c.nowMs;
  }
  // A clock reading before the mark (the first call) gives the next mark.
  EXPECT_EQ(start + milliseconds(50),
            nextTickMark(start + milliseconds(25), start, kTickPeriod));
}
