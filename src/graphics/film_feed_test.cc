/*
 * Runs FilmFeed on small races made with LogBuilder and analyseRace, then asks for messages at
 * chosen replay times. Times in the log and in the calls are hundredths of a second, while laps,
 * totals and gaps are milliseconds, so a gap of 1500 is 150 on the replay clock. Most checks use
 * the race from testRace; those that need another event, a standing car or no nodes build their
 * own log.
 */
#include "film_feed.h"

#include <gtest/gtest.h>

#include "graphics_test_race.h"
#include "race_test_records.h"

namespace {

using namespace graphics_test;
using race_test::fin;
using race_test::LogBuilder;

// Three cars run two laps of 10 s, car 2 crossing 1.5 s and car 3 4 s after car 1. The events
// agree with each other: the winner finishes at 3000, the others at 3150 and 3400, with totals of
// 20000, 21500 and 24000 ms.
RaceAnalysis testRace() {
  LogBuilder b;
  for (const Runner& r : kRunners)
    b.joined(800, r.plid, r.name);
  b.start(kStart, race_test::rst(kLaps, kNodes, 0));
  for (ReplayCs t = kFirstSet; t <= kLastSet; t += kSetEvery)
    b.set(t, setAt(t));
  // Car 3 is named before car 2 on purpose: the banner's text keeps this order, while its plids
  // are sorted.
  b.contact(1300, 3, 2, 50);
  b.lap(2000, race_test::lap(1, 1, 10000, 10000));
  // Equal to car 1's lap of 10000 ms, so it must not raise a second fastest-lap banner.
  b.lap(2150, race_test::lap(2, 1, 10000, 11500));
  b.finish(3000, fin(1, 20000, 10000, 2));
  b.finish(3150, fin(2, 21500, 10000, 2));
  b.finish(3400, fin(3, 24000, 10000, 2));
  return analyseRace(b.build());
}

class FilmFeedTest : public ::testing::Test {
 protected:
  FilmFeed feed_{testRace()};
};

// Gaps are asked for on both laps and after the winner has finished, where they must stay the
// same. The interval of car 3 is the difference of the two gaps, 4000 - 1500 = 2500.
TEST_F(FilmFeedTest, CarsInRaceOrderWithTheirGapsFromTheSamePlace) {
  const struct {
    const char* name;
    ReplayCs time;
    std::int64_t gap2, gap3;  // ms
    std::int64_t interval3;
  } cases[] = {
      {"first lap", 1700, 1500, 4000, 2500},
      {"second lap", 2600, 1500, 4000, 2500},
      {"winner past the line", 3100, 1500, 4000, 2500},
  };
  for (const auto& c : cases) {
    const FeedMessage m = feed_.at(c.time, 2, "film");
    ASSERT_EQ(3u, m.cars.size()) << c.name;
    EXPECT_EQ(1, m.cars[0].plid) << c.name;
    EXPECT_EQ(2, m.cars[1].plid) << c.name;
    EXPECT_EQ(3, m.cars[2].plid) << c.name;
    EXPECT_EQ("Cy Dunn", m.cars[1].name) << c.name;
    EXPECT_EQ(2, m.cars[1].position) << c.name;
    EXPECT_FALSE(m.cars[0].gapMs) << c.name;
    EXPECT_FALSE(m.cars[0].intervalMs) << c.name;
    // The gaps are optional, so the row stops here rather than read an empty one below.
    ASSERT_TRUE(m.cars[1].gapMs && m.cars[2].gapMs && m.cars[2].intervalMs)
        << c.name;
    // Places between two reports are interpolated, so the gaps are compared within 300 ms instead
    // of exactly.
    EXPECT_NEAR(c.gap2, *m.cars[1].gapMs, 300) << c.name;
    EXPECT_NEAR(c.gap3, *m.cars[2].gapMs, 300) << c.name;
    EXPECT_NEAR(c.interval3, *m.cars[2].intervalMs, 300) << c.name;
    EXPECT_EQ(2, m.shown) << c.name;
    EXPECT_EQ("film", m.mode) << c.name;
    EXPECT_EQ(c.time, m.replayTime) << c.name;
    EXPECT_EQ(kLaps, m.laps) << c.name;
  }
}

// Before the start the lap is 0, and at 3300, past the winner's finish at 3000, it must stay at
// the race's two laps.
TEST_F(FilmFeedTest, LapIsTheLeadersFromTheStartToTheRaceLength) {
  const struct {
    const char* name;
    ReplayCs time;
    int lap;
  } cases[] = {
      {"before the start", 950, 0},
      {"first lap", 1500, 1},
      {"second lap", 2500, 2},
      {"after the flag, never past the race", 3300, 2},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.lap, feed_.at(c.time, 0, "film").lap) << c.name;
}

// The times sit on the edges of the 500 hundredths a banner lasts: the incident of 1300 still
// shows at 1799 and is gone at 1800. It also replaces the start banner of 1000, which would have
// lasted until 1500 but ranks lower.
TEST_F(FilmFeedTest, EachBannerShowsFromItsEventForFiveSeconds) {
  const struct {
    const char* name;
    ReplayCs time;
    const char* kind;  // null: no banner
    const char* text;
    std::vector<byte> plids;
  } cases[] = {
      {"before the start", 950, nullptr, "", {}},
      {"the start", 1000, "start", "Race start", {}},
      {"the incident replaces it",
       1300,
       "incident",
       "Incident: Eli Fox and Cy Dunn",
       {2, 3}},
      {"still at 4.99 s",
       1799,
       "incident",
       "Incident: Eli Fox and Cy Dunn",
       {2, 3}},
      {"gone after 5 s", 1800, nullptr, "", {}},
      {"the first lap is the fastest",
       2000,
       "fastest-lap",
       "Fastest lap: Ann Lee 0:10.00",
       {1}},
      {"an equal lap is no new fastest",
       2160,
       "fastest-lap",
       "Fastest lap: Ann Lee 0:10.00",
       {1}},
      {"the winner", 3000, "finish", "Ann Lee wins", {1}},
  };
  for (const auto& c : cases) {
    const FeedMessage m = feed_.at(c.time, 0, "film");
    // The rows without a banner end here, since the checks below read its fields.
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

// The lesser event comes second, so choosing simply the newest banner would fail at 1330. At 1800
// the incident has run out but the lap, begun at 1320, lasts until 1820 and takes over for what is
// left of its time.
TEST(FilmFeedBannerTest, AnIncidentKeepsItsBannerAgainstALesserEventJustAfter) {
  LogBuilder b;
  for (const Runner& r : kRunners)
    b.joined(800, r.plid, r.name);
  b.start(kStart, race_test::rst(kLaps, kNodes, 0));
  for (ReplayCs t = kFirstSet; t <= kLastSet; t += kSetEvery)
    b.set(t, setAt(t));
  b.contact(1300, 3, 2, 50);
  // A lap, the first and so the fastest, a moment after the incident.
  b.lap(1320, race_test::lap(1, 1, 10000, 10000));
  const FilmFeed feed(analyseRace(b.build()));
  const struct {
    const char* name;
    ReplayCs time;
    const char* kind;
  } cases[] = {
      {"the incident", 1310, "incident"},
      {"the lap comes, the incident stays", 1330, "incident"},
      {"the incident's 5 s are over: the lap's are not", 1800, "fastest-lap"},
      {"both are over", 1820, nullptr},
  };
  for (const auto& c : cases) {
    const FeedMessage m = feed.at(c.time, 0, "film");
    if (c.kind == nullptr) {
      EXPECT_FALSE(m.banner) << c.name;
      continue;
    }
    ASSERT_TRUE(m.banner) << c.name;
    EXPECT_STREQ(c.kind, bannerKindName(m.banner->kind)) << c.name;
  }
}

// The result is absent one hundredth before the finish, has the winner's row alone at 3000, and
// holds the three rows after the last crossing at 3400.
TEST_F(FilmFeedTest, ResultGrowsAsEachCarCrossesTheLine) {
  EXPECT_FALSE(feed_.at(2999, 0, "film").result);
  const auto winner = feed_.at(3000, 0, "film").result;
  ASSERT_TRUE(winner);
  ASSERT_EQ(1u, winner->size());
  // The winner has no gap; the others' gaps below are their totals less the winner's 20000 ms.
  EXPECT_EQ((FeedResultRow{1, 1, "Ann Lee", 20000, 10000, 2, std::nullopt}),
            (*winner)[0]);
  const auto all = feed_.at(3500, 0, "film").result;
  ASSERT_TRUE(all);
  ASSERT_EQ(3u, all->size());
  EXPECT_EQ((FeedResultRow{2, 2, "Cy Dunn", 21500, 10000, 2, 1500}), (*all)[1]);
  EXPECT_EQ((FeedResultRow{3, 3, "Eli Fox", 24000, 10000, 2, 4000}), (*all)[2]);
}

// The gap must grow while the car stands, not just when it moves again: 4000 ms before the stop,
// 5000 after 1 s of standing at 2100, 6200 at 2220, then steady at 7000 once the 3 s are over.
TEST(FilmFeedEdgeTest, ACarThatStandsStillFallsBehindAsItStands) {
  // The last car, 4 s behind, stands for 3 s from 2000.
  LogBuilder b;
  for (const Runner& r : kRunners)
    b.joined(800, r.plid, r.name);
  b.start(kStart, race_test::rst(kLaps, kNodes, 0));
  for (ReplayCs t = kFirstSet; t <= kLastSet; t += kSetEvery)
    b.set(t, setAt(t, 2000, 300));
  const FilmFeed feed(analyseRace(b.build()));
  const struct {
    ReplayCs time;
    std::int64_t gapMs;
  } cases[] = {
      {1900, 4000}, {2100, 5000}, {2220, 6200}, {2290, 6900}, {2600, 7000}};
  for (const auto& c : cases) {
    const FeedMessage m = feed.at(c.time, 0, "film");
    ASSERT_EQ(3u, m.cars.size()) << c.time;
    ASSERT_TRUE(m.cars[2].gapMs) << c.time;
    EXPECT_NEAR(c.gapMs, *m.cars[2].gapMs, 300) << c.time;
  }
}

// With a node count of 0 no place can be measured, so the cars are still listed but without gaps
// or intervals.
TEST(FilmFeedEdgeTest, ALogWithoutNodesHasNoGaps) {
  LogBuilder b;
  // Two cars are joined by name, yet three rows are expected below: the rows come from the car
  // sets, not from the joins.
  b.joined(800, 1, "Ann Lee").joined(800, 2, "Cy Dunn");
  b.start(kStart, race_test::rst(kLaps, 0, 0));
  for (ReplayCs t = kFirstSet; t <= kLastSet; t += kSetEvery)
    b.set(t, setAt(t));
  const FeedMessage m = FilmFeed(analyseRace(b.build())).at(2000, 0, "film");
  ASSERT_EQ(3u, m.cars.size());
  EXPECT_FALSE(m.cars[1].gapMs);
  EXPECT_FALSE(m.cars[2].intervalMs);
}

// One time lies before the first car set and one long after the last; neither may show cars from
// the nearest set. A default FilmFeed, which has no race, must answer as well.
TEST(FilmFeedEdgeTest, ATimeOutsideTheLogHasNoCars) {
  const FilmFeed feed(testRace());
  EXPECT_TRUE(feed.at(100, 0, "film").cars.empty());
  EXPECT_TRUE(feed.at(99999, 0, "film").cars.empty());
  EXPECT_TRUE(FilmFeed().at(100, 0, "film").cars.empty());
}

}  // namespace
