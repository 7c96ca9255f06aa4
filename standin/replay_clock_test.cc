#include "replay_clock.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

TEST(ReplayClock, SpeedPauseAndSeek) {
  ReplayClock clock(1000);
  EXPECT_EQ(clock.at(0), 0u);
  EXPECT_EQ(clock.at(2000), 200u);
  clock.setSpeed(2000, 0.5f);
  EXPECT_EQ(clock.at(4000), 300u);
  clock.pause(4000);
  EXPECT_EQ(clock.at(9000), 300u);
  clock.seek(9000, 50);
  EXPECT_EQ(clock.at(9500), 50u);
  clock.resume(10000);
  EXPECT_EQ(clock.at(12000), 150u);
  EXPECT_EQ(clock.at(100000), 1000u);  // never past the end
}

// A resume dated later holds the replay where it stands until then: a
// simulator that stalls for a moment.
TEST(ReplayClock, ResumeDatedLaterHoldsTheReplayUntilThen) {
  ReplayClock clock(100000);
  clock.pause(0);
  clock.seek(0, 500);
  clock.resume(3000);
  EXPECT_EQ(clock.at(1000), 500u);
  EXPECT_EQ(clock.at(2999), 500u);
  EXPECT_EQ(clock.at(3009), 500u);
  EXPECT_EQ(clock.at(3010), 501u);
}

// reaches() is the first millisecond at which at() says so, whatever the
// speed rounds to.
TEST(ReplayClock, ReachesIsTheFirstMomentAtSaysSo) {
  struct Row {
    const char* name;
    float speed;
    std::uint32_t target;  // from 100 at 1000 ms
    std::int64_t expected;
  } rows[] = {
      {"there already", 1.0f, 100, 1000},
      {"behind already", 1.0f, 40, 1000},
      {"one hundredth on", 1.0f, 101, 1010},
      {"half a second on", 1.0f, 150, 1500},
      {"at half speed", 0.5f, 101, 1020},
      {"at eight times", 8.0f, 101, 1002},
      {"at three times, between milliseconds", 3.0f, 101, 1004},
      {"at a speed that is no binary fraction", 0.1f, 101, 1100},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ReplayClock clock(100000);
    clock.setSpeed(0, row.speed);
    clock.seek(1000, 100);
    std::int64_t t = clock.reaches(row.target);
    EXPECT_EQ(t, row.expected);
    EXPECT_GE(clock.at(t), row.target);
    if (t > 1000) {
      EXPECT_LT(clock.at(t - 1), row.target);
    }
  }
}

TEST(ReplayClock, NeverReachedWhenPausedOrPastTheEnd) {
  ReplayClock clock(1000);
  EXPECT_EQ(clock.reaches(1001), std::numeric_limits<std::int64_t>::max());
  clock.pause(0);
  EXPECT_EQ(clock.reaches(1), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(clock.reaches(0), 0);
}

}  // namespace
