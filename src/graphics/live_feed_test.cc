/*
 * Plays a small simulated race into a race state and a live feed, then checks the messages the
 * feed makes. The fixture sends a set of cars every 50 hundredths and remembers how far it got, so
 * a test can play on, step in with a report of its own and play further. The race state takes each
 * set first, since the feed is given the set that the state holds. Expected gaps follow from the
 * fixed distances between the cars, with some tolerance.
 */
#include "live_feed.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "graphics_test_race.h"
#include "race_test_records.h"

namespace {

using namespace graphics_test;

// The test race as the director would feed it, report by report, up to
// replay time |until| (hundredths); times in the live feed are ms.
class LiveFeedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const Runner& r : kRunners)
      race_.newPlayer(r.plid, r.name, false);
  }

  // Goes on from where the last call stopped, so a time already played sends nothing more. The
  // start goes in ahead of the set of the same time, as it clears the feed and gives the nodes
  // that set needs.
  void playUntil(ReplayCs until) {
    for (; next_ <= until; next_ += kSetEvery) {
      if (next_ == kStart)
        feed_.raceStart(kStart * 10, false, kLaps, kNodes, 0);
      const std::vector<CompCar> set = setAt(next_);
      race_.carReports(set.data(), set.size());
      feed_.cars(next_ * 10, race_.latestSet());
    }
  }

  FeedMessage at(ReplayCs time, byte shown = 0) {
    playUntil(time);
    return feed_.message(time * 10, shown, "auto", race_);
  }

  RaceState race_;
  LiveFeed feed_;
  ReplayCs next_ = kFirstSet;
};

// At 2600 car 2 has moved for 1450 hundredths and is at progress 245, where the leader was at
// 2450, so its gap is 1500 ms. Car 3 is at 220, which the leader reached at 2200 and car 2 at
// 2350, for 4000 and 2500 ms.
TEST_F(LiveFeedTest, CarsInRaceOrderWithTheirGaps) {
  const FeedMessage m = at(2600, 3);
  ASSERT_EQ(3u, m.cars.size());
  EXPECT_EQ(1, m.cars[0].plid);
  EXPECT_EQ("Ann Lee", m.cars[0].name);
  EXPECT_FALSE(m.cars[0].gapMs);
  ASSERT_TRUE(m.cars[1].gapMs && m.cars[2].gapMs && m.cars[2].intervalMs);
  EXPECT_NEAR(1500, *m.cars[1].gapMs, 300);
  EXPECT_NEAR(4000, *m.cars[2].gapMs, 300);
  EXPECT_NEAR(2500, *m.cars[2].intervalMs, 300);
  EXPECT_EQ(3, m.shown);
  EXPECT_EQ("auto", m.mode);
  EXPECT_EQ(2600, m.replayTime);
  EXPECT_EQ(2, m.lap);
  EXPECT_EQ(kLaps, m.laps);
  EXPECT_FALSE(m.result);
}

TEST_F(LiveFeedTest, LapIsZeroBeforeTheStart) {
  EXPECT_EQ(0, at(950).lap);
  EXPECT_EQ(1, at(1500).lap);
}

// Told the race by an answer (a listing) at 2000, mid-race, with no start
// seen: the lap once the leader moves on, each gap once its car reaches
// where the leader was seen (car 2 at 2150, car 3 at 2400).
TEST_F(LiveFeedTest, JoinedMidRaceTheLapAndTheGapsComeFromTheReports) {
  feed_.raceStart(20000, true, kLaps, kNodes, 0);
  // Playing from 2000 skips the step at kStart, so the feed is never told of a start.
  next_ = 2000;
  const struct {
    const char* name;
    ReplayCs time;
    int lap;
    std::optional<std::int64_t> gap2;  // about, in ms
    // The leader is first seen at progress 200. At 2200 car 2 is at 205, where the leader was at
    // 2050, which gives 1500 ms.
    std::optional<std::int64_t> gap3;
  } cases[] = {
      {"one set: not yet seen to move", 2000, 0, std::nullopt, std::nullopt},
      {"the leader moved on", 2050, 2, std::nullopt, std::nullopt},
      {"car 2 short of the leader's first place", 2100, 2, std::nullopt,
       std::nullopt},
      {"car 2 past it", 2200, 2, 1500, std::nullopt},
      {"car 3 past it too", 2450, 2, 1500, 4000},
  };
  // All cases share one feed and play on from each other, so they must stay in order of time.
  for (const auto& c : cases) {
    const FeedMessage m = at(c.time);
    EXPECT_EQ(c.lap, m.lap) << c.name;
    EXPECT_EQ(kLaps, m.laps) << c.name;
    ASSERT_EQ(3u, m.cars.size()) << c.name;
    EXPECT_EQ(c.gap2.has_value(), m.cars[1].gapMs.has_value()) << c.name;
    EXPECT_EQ(c.gap3.has_value(), m.cars[2].gapMs.has_value()) << c.name;
    if (c.gap2 && m.cars[1].gapMs) {
      EXPECT_NEAR(*c.gap2, *m.cars[1].gapMs, 300) << c.name;
    }
    if (c.gap3 && m.cars[2].gapMs) {
      EXPECT_NEAR(*c.gap3, *m.cars[2].gapMs, 300) << c.name;
    }
    EXPECT_FALSE(m.banner) << c.name << ": no start was seen";
  }
}

// Told the race before its start: the cars stand on the grid, and the lap
// is 0 until the start.
TEST_F(LiveFeedTest, ToldBeforeTheStartTheLapWaitsForIt) {
  // The nodes are known from here on, but the leader's progress stays at 100 before the start.
  // That is a single passing, which does not count as moving on.
  feed_.raceStart(9000, true, kLaps, kNodes, 0);
  EXPECT_EQ(0, at(990).lap);
  EXPECT_EQ(1, at(1100).lap);
}

TEST_F(LiveFeedTest, EachEventShowsForFiveSecondsAndTheNextReplacesIt) {
  const struct {
    const char* name;
    // Events come in ms and askedAt is in hundredths. Those at 15000 come just as the start's
    // banner, set at 10000, runs out, so its rank cannot hold them back.
    void (*event)(LiveFeed&);  // at 1500; null for none
    ReplayCs askedAt;
    const char* kind;  // null: no banner
    const char* text;
    std::vector<byte> plids;
  } cases[] = {
      {"incident",
       [](LiveFeed& f) { f.incident(15000, 3, 2); },
       1600,
       "incident",
       "Incident: Eli Fox and Cy Dunn",
       {2, 3}},
      {"fastest lap",
       [](LiveFeed& f) { f.lap(15000, 2, 39081); },
       1600,
       "fastest-lap",
       "Fastest lap: Cy Dunn 0:39.08",
       {2}},
      {"pit stop with its time in the lane",
       [](LiveFeed& f) {
         // 33400 - 10000 is 23400 ms in the lane, shown as 0:23.40. The question at 34000 ms falls
         // within 5 s of the exit, which is when the event is made.
         f.pitLane(10000, 3, true);
         f.pitLane(33400, 3, false);
       },
       3400,
       "pit",
       "Pit stop: Eli Fox 0:23.40",
       {3}},
      {"winner's crossing",
       [](LiveFeed& f) { f.crossed(15000, 1, 20000, 10000, 2, false); },
       1600,
       "finish",
       "Ann Lee wins",
       {1}},
      {"gone after 5 s",
       [](LiveFeed& f) { f.incident(15000, 3, 2); },
       2000,
       nullptr,
       "",
       {}},
      {"the start", nullptr, 1499, "start", "Race start", {}},
      {"the start's after 5 s", nullptr, 1500, nullptr, "", {}},
  };
  for (const auto& c : cases) {
    RaceState race;
    for (const Runner& r : kRunners)
      race.newPlayer(r.plid, r.name, false);
    LiveFeed feed;
    feed.raceStart(kStart * 10, false, kLaps, kNodes, 0);
    if (c.event != nullptr)
      c.event(feed);
    const FeedMessage m = feed.message(c.askedAt * 10, 0, "auto", race);
    if (c.kind == nullptr) {
      EXPECT_FALSE(m.banner) << c.name;
      continue;
    }
    ASSERT_TRUE(m.banner) << c.name;
    EXPECT_STREQ(c.kind, bannerKindName(m.banner->kind)) << c.name;
    EXPECT_EQ(c.text, m.banner->text) << c.name;
    EXPECT_EQ(c.plids, m.banner->plids) << c.name;
  }
}

TEST_F(LiveFeedTest, AnOvertakeOnTheTrackIsABanner) {
  playUntil(1500);
  // Car 2 takes the lead from car 1.
  std::vector<CompCar> set = setAt(1550);
  // Only the positions change, while car 1 stays further along the track: the feed finds overtakes
  // by position, not by progress.
  set[0].Position = 2;
  set[1].Position = 1;
  race_.carReports(set.data(), set.size());
  feed_.cars(15500, race_.latestSet());
  const FeedMessage m = feed_.message(15600, 0, "auto", race_);
  ASSERT_TRUE(m.banner);
  EXPECT_EQ(BannerKind::kOvertake, m.banner->kind);
  EXPECT_EQ("Cy Dunn passes Ann Lee for the lead", m.banner->text);
  EXPECT_EQ((std::vector<byte>{1, 2}), m.banner->plids);
  EXPECT_EQ(2, m.cars[0].plid);
}

TEST_F(LiveFeedTest, ResultFromTheFinishesThenTheConfirmedResults) {
  playUntil(3000);
  feed_.crossed(30000, 1, 20000, 10000, 2, false);
  feed_.crossed(31500, 2, 21500, 9900, 2, false);
  // The second report of car 1 replaces its first, so the result has two rows and not three.
  feed_.crossed(31600, 1, 20000, 10000, 2, true);
  const auto result = feed_.message(31700, 0, "auto", race_).result;
  ASSERT_TRUE(result);
  ASSERT_EQ(2u, result->size());
  EXPECT_EQ((FeedResultRow{1, 1, "Ann Lee", 20000, 10000, 2, std::nullopt}),
            (*result)[0]);
  EXPECT_EQ((FeedResultRow{2, 2, "Cy Dunn", 21500, 9900, 2, 1500}),
            (*result)[1]);
}

TEST_F(LiveFeedTest, ACarThatLeavesIsRetiredAtTheEnd) {
  playUntil(1500);
  // The sets played after this still hold car 1, so the message has to leave it out of the running
  // cars and add it as retired behind them.
  race_.playerLeft(1);
  feed_.left(15000, 1);
  const FeedMessage m = at(1600);
  ASSERT_EQ(3u, m.cars.size());
  EXPECT_EQ(2, m.cars[0].plid);
  EXPECT_EQ(1, m.cars[2].plid);
  EXPECT_TRUE(m.cars[2].retired);
  EXPECT_FALSE(m.cars[0].retired);
}

TEST_F(LiveFeedTest, AJumpForgetsTheTimingAndTheBanner) {
  playUntil(2000);
  // At 20000 this would still be showing, and car 2 would have a gap, if the jump did not clear
  // both.
  feed_.incident(19000, 2, 3);
  feed_.replayJumped();
  const FeedMessage m = feed_.message(20000, 0, "auto", race_);
  EXPECT_FALSE(m.banner);
  ASSERT_EQ(3u, m.cars.size());
  EXPECT_FALSE(m.cars[1].gapMs);
}

}  // namespace
