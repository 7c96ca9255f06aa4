#include "race_logger.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "race_test_records.h"

namespace {

using namespace race_test;

// The times of |log|'s sets.
std::vector<ReplayCs> setTimes(const RaceLog& log) {
  std::vector<ReplayCs> times;
  for (const CarSet& s : log.sets)
    times.push_back(s.time);
  return times;
}

// The node of the first car of each set: the tests tell recordings apart by
// it.
std::vector<int> setNodes(const RaceLog& log) {
  std::vector<int> nodes;
  for (const CarSet& s : log.sets)
    nodes.push_back(log.carsOf(s)[0].Node);
  return nodes;
}

// Each covered stretch's first and last record, as the file writes them.
std::vector<std::pair<ReplayCs, ReplayCs>> stretches(const RaceLog& log) {
  std::vector<std::pair<ReplayCs, ReplayCs>> out;
  for (const TimeSpan& s : log.covered)
    out.emplace_back(s.from, s.last());
  return out;
}

// Feeds a one-car set at every |step| from |from| to |to| (both included),
// the car's node |node|.
void play(RaceLogger& r, ReplayCs from, ReplayCs to, ReplayCs step,
          word node = 1) {
  for (ReplayCs t = from; t <= to; t += step) {
    const std::vector<CompCar> set = wholeSet({onLap(car(1, 1), 1, node)});
    EXPECT_TRUE(r.carReports(t, set.data(), set.size()));
  }
}

TEST(RaceLoggerTest, ReplayTimeFromTheEstimate) {
  struct Row {
    double ms;
    ReplayCs cs;
  } rows[] = {
      {0, 0},
      {9.99, 0},
      {10, 1},
      {12345.6, 1234},
      {-0.001, -1},
      {-10, -1},
      {std::numeric_limits<double>::quiet_NaN(), -1},
      {std::numeric_limits<double>::infinity(), -1},
      {42949672950.0, kLatestReplayCs},
      {42949672959.9, kLatestReplayCs},
      {42949672960.0, -1},
      {1e300, -1},
  };
  for (const Row& row : rows)
    EXPECT_EQ(row.cs, replayCsOf(row.ms)) << row.ms;
}

TEST(RaceLoggerTest, AtMostFiveSetsASecondOfReplay) {
  struct Row {
    const char* name;
    ReplayCs step;  // replay time between sets
    std::vector<ReplayCs> kept;
  } rows[] = {
      // Reports every 50 ms at normal speed: the first of each fifth.
      {"normal speed", 5, {0, 20, 40, 60, 80, 100}},
      {"one a fifth", 20, {0, 20, 40, 60, 80, 100}},
      {"a little less than one a fifth", 19, {0, 38, 57, 76, 95}},
      // At a high replay speed the sets lie far apart: all are kept.
      {"eight times faster", 40, {0, 40, 80}},
      // At most one in each fifth, even where two fall close together.
      {"just across a fifth", 13, {0, 26, 52, 65, 91}},
  };
  for (const Row& row : rows) {
    RaceLogger r;
    play(r, 0, 100, row.step);
    EXPECT_EQ(row.kept, setTimes(r.log())) << row.name;
  }
}

TEST(RaceLoggerTest, TwoSetsInOneHundredthKeepTheFirstAndEveryFlag) {
  RaceLogger r;
  const auto first = wholeSet({car(1, 1, 0), car(2, 2, 10)});
  const auto second =
      wholeSet({car(1, 1, 5), car(2, 2, 15, k100Mps, kCciYellow)});
  r.carReports(500, first.data(), first.size());
  r.carReports(500, second.data(), second.size());
  const RaceLog log = r.log();
  ASSERT_EQ(1u, log.sets.size());
  EXPECT_EQ(0, log.carsOf(log.sets[0])[0].X);
  ASSERT_EQ(1u, log.events.size());
  EXPECT_EQ(LogEventKind::kYellowOn, log.events[0].kind);
  EXPECT_EQ(2, log.events[0].plid);
  EXPECT_EQ(500, log.events[0].time);
}

TEST(RaceLoggerTest, SetsAreGatheredOverPackets) {
  std::vector<CompCar> cars;
  for (byte i = 1; i <= 20; ++i)
    cars.push_back(car(i, i));
  cars = wholeSet(cars);
  RaceLogger r;
  // Packets of 8, 8 and 4, a moment apart: stamped with the last.
  r.carReports(100, cars.data(), 8);
  r.carReports(100, cars.data() + 8, 8);
  r.carReports(101, cars.data() + 16, 4);
  const RaceLog log = r.log();
  ASSERT_EQ(1u, log.sets.size());
  EXPECT_EQ(101, log.sets[0].time);
  ASSERT_EQ(20u, log.sets[0].count);
  EXPECT_EQ(20, log.carsOf(log.sets[0])[19].PLID);
}

TEST(RaceLoggerTest, SetsThatDoNotEndAreGivenUp) {
  RaceLogger r;
  // A set begun and never ended: cut off once it is longer than any race.
  CompCar first = car(1, 1);
  first.Info = kCciFirst;
  r.carReports(100, &first, 1);
  std::vector<CompCar> more(8, car(2, 2));
  for (int packet = 0; packet < 100; ++packet)
    r.carReports(100 + packet, more.data(), more.size());
  EXPECT_TRUE(r.log().sets.empty());
  EXPECT_EQ(1u, r.setsLost());

  // A set begun again before it ended: the first is dropped.
  CompCar again = car(3, 1);
  again.Info = kCciFirst;
  r.carReports(300, &again, 1);
  const auto whole = wholeSet({car(4, 1), car(5, 2)});
  r.carReports(301, whole.data(), whole.size());
  const RaceLog log = r.log();
  ASSERT_EQ(1u, log.sets.size());
  EXPECT_EQ(4, log.carsOf(log.sets[0])[0].PLID);
  EXPECT_EQ(2u, r.setsLost());

  // Unmarked cars outside a set are a set of their own; a last car whose
  // set began unseen is dropped.
  const CompCar loose[] = {car(6, 1), car(7, 2)};
  r.carReports(400, loose, 2);
  CompCar last = car(8, 1);
  last.Info = kCciLast;
  r.carReports(450, &last, 1);
  const RaceLog after = r.log();
  ASSERT_EQ(2u, after.sets.size());
  EXPECT_EQ(2u, after.sets[1].count);
  EXPECT_EQ(400, after.sets[1].time);
}

TEST(RaceLoggerTest, AJumpForwardLeavesAGap) {
  RaceLogger r;
  play(r, 0, 1000, 5);
  // The stretch begins where the replay landed, before the first report.
  r.replayJumped(6000);
  play(r, 6003, 7003, 5);
  const RaceLog log = r.log();
  EXPECT_EQ(
      (std::vector<std::pair<ReplayCs, ReplayCs>>{{0, 1000}, {6000, 7003}}),
      stretches(log));
  EXPECT_EQ(51u + 51u, log.sets.size());
}

TEST(RaceLoggerTest, ALongSilenceIsAJumpTheRoleMissed) {
  RaceLogger r;
  play(r, 0, 500, 5);
  play(r, 500 + kLongestQuietCs, 2000, 5);
  play(r, 2000 + kLongestQuietCs + 5, 4000, 5);
  EXPECT_EQ((std::vector<std::pair<ReplayCs, ReplayCs>>{
                {0, 2000}, {2000 + kLongestQuietCs + 5, 4000}}),
            stretches(r.log()));
}

TEST(RaceLoggerTest, AJumpBackReplacesWhatIsPlayedAgain) {
  struct Row {
    const char* name;
    bool told;  // the role calls replayJumped()
  } rows[] = {{"jump told", true}, {"time went back untold", false}};
  for (const Row& row : rows) {
    RaceLogger r;
    play(r, 0, 440, 20, 1);
    r.contact(450, con(1, 2, 40));
    play(r, 460, 880, 20, 1);
    r.contact(900, con(1, 2, 50));
    play(r, 920, 1000, 20, 1);
    if (row.told)
      r.replayJumped(300);
    play(r, 300, 440, 20, 2);
    r.contact(455, con(1, 2, 41));
    play(r, 460, 600, 20, 2);
    const RaceLog log = r.log();

    std::vector<int> nodes;
    std::vector<ReplayCs> times;
    for (ReplayCs t = 0; t <= 1000; t += 20) {
      if (t == 900)
        continue;  // the contact's place in the first play
      nodes.push_back(t < 300 || t > 600 ? 1 : 2);
      times.push_back(t);
    }
    EXPECT_EQ(nodes, setNodes(log)) << row.name;
    EXPECT_EQ(times, setTimes(log)) << row.name;
    ASSERT_EQ(2u, log.events.size()) << row.name;
    EXPECT_EQ(455, log.events[0].time);
    EXPECT_EQ(41, log.events[0].con.SpClose);
    EXPECT_EQ(900, log.events[1].time);
    EXPECT_EQ((std::vector<std::pair<ReplayCs, ReplayCs>>{{0, 1000}}),
              stretches(log))
        << row.name;
  }
}

TEST(RaceLoggerTest, JumpsBackAndForthKeepEachStretchOnce) {
  RaceLogger r;
  play(r, 0, 1000, 20, 1);
  r.replayJumped(200);
  play(r, 200, 400, 20, 2);
  r.replayJumped(700);
  play(r, 700, 800, 20, 3);
  r.replayJumped(100);
  play(r, 100, 200, 20, 4);
  const RaceLog log = r.log();
  std::vector<int> nodes;
  for (ReplayCs t = 0; t <= 1000; t += 20) {
    nodes.push_back(t >= 100 && t <= 200   ? 4
                    : t > 200 && t <= 400  ? 2
                    : t >= 700 && t <= 800 ? 3
                                           : 1);
  }
  EXPECT_EQ(nodes, setNodes(log));
  EXPECT_EQ((std::vector<std::pair<ReplayCs, ReplayCs>>{{0, 1000}}),
            stretches(log));
}

TEST(RaceLoggerTest, APauseRecordsNothingAndKeepsTheStretch) {
  RaceLogger r;
  play(r, 0, 100, 20);
  // Paused: the role feeds nothing; the replay time stands still.
  play(r, 100, 200, 20);
  EXPECT_EQ((std::vector<std::pair<ReplayCs, ReplayCs>>{{0, 200}}),
            stretches(r.log()));
  EXPECT_EQ(11u, r.log().sets.size());
}

TEST(RaceLoggerTest, YellowFlagsComeAndGo) {
  RaceLogger r;
  auto feed = [&](ReplayCs t, byte info1, byte info2) {
    const auto set =
        wholeSet({car(1, 1, 0, k100Mps, info1), car(2, 2, 0, k100Mps, info2)});
    r.carReports(t, set.data(), set.size());
  };
  feed(100, 0, 0);
  feed(105, kCciYellow, 0);  // on: seen in a set that is not kept
  feed(110, kCciYellow, 0);
  feed(200, 0, kCciYellow);   // one off, the other on
  r.playerLeft(250, pll(2));  // gone: its flag is not known any more
  r.replayJumped(1000);
  feed(1000, kCciYellow, 0);  // after a jump, a flag is news again
  const RaceLog log = r.log();
  struct Seen {
    ReplayCs time;
    LogEventKind kind;
    byte plid;
  };
  const Seen want[] = {{105, LogEventKind::kYellowOn, 1},
                       {200, LogEventKind::kYellowOff, 1},
                       {200, LogEventKind::kYellowOn, 2},
                       {250, LogEventKind::kLeft, 2},
                       {1000, LogEventKind::kYellowOn, 1}};
  ASSERT_EQ(std::size(want), log.events.size());
  for (std::size_t i = 0; i < std::size(want); ++i) {
    EXPECT_EQ(want[i].time, log.events[i].time) << i;
    EXPECT_EQ(want[i].kind, log.events[i].kind) << i;
    EXPECT_EQ(want[i].plid, log.events[i].plid) << i;
  }
}

TEST(RaceLoggerTest, TimesThatAreNoReplayTimesAreRefused) {
  RaceLogger r;
  const auto set = wholeSet({car(1, 1)});
  EXPECT_FALSE(r.carReports(-1, set.data(), set.size()));
  EXPECT_FALSE(r.carReports(kLatestReplayCs + 1, set.data(), set.size()));
  EXPECT_FALSE(r.contact(-5, con(1, 2, 30)));
  EXPECT_FALSE(
      r.raceStart(std::numeric_limits<ReplayCs>::max(), rst(5, 100, 0)));
  EXPECT_EQ(4u, r.refused());
  const RaceLog log = r.log();
  EXPECT_TRUE(log.sets.empty());
  EXPECT_TRUE(log.events.empty());
  EXPECT_TRUE(log.covered.empty());
  EXPECT_TRUE(r.carReports(kLatestReplayCs, set.data(), set.size()));
}

TEST(RaceLoggerTest, PlayersTrackAndLapsFromTheEvents) {
  RaceLogger r;
  r.setReplayName("Final \xe9");
  // Answers to the program's requests at the scan's start: what already is.
  r.newPlayer(100, npl(3, "^1Ann", 7));
  r.raceStart(100, rst(9, 300, 0, 8, "AS3"));
  r.newPlayer(200, npl(4, "Bob"));
  r.raceStart(300, rst(5, 200, 0, 0, "BL1"));
  r.playerToGarage(400, plp(4));
  r.newPlayer(450, npl(4, "Bob"));  // leaves the garage: the same player
  r.playerLeft(500, pll(3));
  r.newPlayer(600, npl(3, "Cy"));  // a PLID used again: another player
  const RaceLog log = r.log();
  EXPECT_EQ("Final \xe9", log.replay);
  EXPECT_EQ("BL1", log.track);
  EXPECT_EQ(5, log.laps);
  ASSERT_EQ(3u, log.players.size());
  EXPECT_EQ("^1Ann", log.players[0].name);
  EXPECT_EQ("XRT", log.players[0].car);
  EXPECT_FALSE(log.players[0].joined);
  EXPECT_EQ(500, log.players[0].left);
  EXPECT_EQ(4, log.players[1].plid);
  EXPECT_EQ(200, log.players[1].joined);
  EXPECT_FALSE(log.players[1].left);
  EXPECT_EQ("Cy", log.players[2].name);
  EXPECT_EQ(600, log.players[2].joined);
  EXPECT_TRUE(log.events[0].listing);
  EXPECT_TRUE(log.events[1].listing);
  EXPECT_FALSE(log.events[3].listing);
}

TEST(RaceLoggerTest, LapsFinishesResultsAndStopsWithTheirReplayTime) {
  RaceLogger r;
  play(r, 0, 100, 20);
  EXPECT_TRUE(r.lap(110, lap(3, 1, 91230, 92100)));
  EXPECT_TRUE(r.pitStop(120, psf(3, 18420)));
  EXPECT_TRUE(r.finish(130, fin(3, 270000, 88000, 3)));
  EXPECT_TRUE(r.result(140, res(3, 2, 270000, 88000, 3)));
  const RaceLog log = r.log();
  struct Want {
    ReplayCs time;
    LogEventKind kind;
  } want[] = {{110, LogEventKind::kLap},
              {120, LogEventKind::kPitStop},
              {130, LogEventKind::kFinish},
              {140, LogEventKind::kResult}};
  ASSERT_EQ(std::size(want), log.events.size());
  for (std::size_t i = 0; i < std::size(want); ++i) {
    EXPECT_EQ(want[i].time, log.events[i].time) << i;
    EXPECT_EQ(want[i].kind, log.events[i].kind) << i;
    EXPECT_EQ(3, log.events[i].plid) << i;
  }
  EXPECT_EQ(91230u, log.events[0].lap.LTime);
  EXPECT_EQ(92100u, log.events[0].lap.ETime);
  EXPECT_EQ(1, log.events[0].lap.LapsDone);
  EXPECT_EQ(18420u, log.events[1].psf.STime);
  EXPECT_EQ(270000u, log.events[2].fin.TTime);
  EXPECT_EQ(1, log.events[3].res.ResultNum);
  EXPECT_EQ((std::vector<std::pair<ReplayCs, ReplayCs>>{{0, 140}}),
            stretches(log));
  EXPECT_FALSE(r.lap(-1, lap(3, 2, 1, 1)));
  EXPECT_FALSE(r.result(kLatestReplayCs + 1, res(3, 2, 1, 1, 1)));
}

// The results the log holds after a second result, as (PLID, position).
std::vector<std::pair<int, int>> resultsOf(const RaceLog& log) {
  std::vector<std::pair<int, int>> out;
  for (const LogEvent& e : log.events) {
    if (e.kind == LogEventKind::kResult)
      out.emplace_back(e.plid, e.res.ResultNum + 1);
  }
  return out;
}

TEST(RaceLoggerTest, AResultHeldIsRecordedOnce) {
  const IS_RES first = res(3, 1, 270000, 88000, 3);
  struct Row {
    const char* name;
    IS_RES again;
    ReplayCs at;
    std::vector<std::pair<int, int>> results;
  } rows[] = {
      {"the same result again", first, 200, {{3, 1}}},
      {"the same, answering a request",
       res(3, 1, 270000, 88000, 3, kConfirmConfirmed, kScanResultsReqI),
       200,
       {{3, 1}}},
      {"another car's", res(4, 2, 271000, 88500, 3), 200, {{3, 1}, {4, 2}}},
      {"moved down a place",
       res(3, 2, 270000, 88000, 3),
       200,
       {{3, 1}, {3, 2}}},
      {"a penalty added", res(3, 1, 300000, 88000, 3), 200, {{3, 1}, {3, 1}}},
      {"confirmed otherwise",
       res(3, 1, 270000, 88000, 3, kConfirmConfirmed | kConfirmDidNotPit),
       200,
       {{3, 1}, {3, 1}}},
      // Played again after a jump back: the first is replaced, and the
      // result comes once more.
      {"played again", first, 150, {{3, 1}}},
  };
  for (const Row& row : rows) {
    RaceLogger r;
    play(r, 0, 100, 20);
    EXPECT_TRUE(r.result(150, first)) << row.name;
    play(r, 160, 180, 20);
    if (row.at < 180)
      r.replayJumped(row.at);
    EXPECT_TRUE(r.result(row.at, row.again)) << row.name;
    const RaceLog log = r.log();
    EXPECT_EQ(row.results, resultsOf(log)) << row.name;
    if (row.at < 180) {
      ASSERT_EQ(1u, log.events.size()) << row.name;
      EXPECT_EQ(150, log.events[0].time) << row.name;
    }
  }
}

TEST(RaceLoggerTest, TheAnswersAtTheEndGoAfterEverything) {
  RaceLogger r;
  play(r, 0, 300, 20);
  r.result(300, res(2, 2, 271000, 88500, 3));
  play(r, 320, 500, 20);
  RaceLog log = r.log();
  // The answers to TINY_RES, in any order; one the log holds already.
  EXPECT_TRUE(addFinalResult(
      &log, res(3, 3, 275000, 89000, 3, kConfirmConfirmed, kScanResultsReqI)));
  EXPECT_FALSE(addFinalResult(
      &log, res(2, 2, 271000, 88500, 3, kConfirmConfirmed, kScanResultsReqI)));
  EXPECT_TRUE(addFinalResult(
      &log, res(1, 1, 270000, 88000, 3, kConfirmConfirmed, kScanResultsReqI)));
  EXPECT_FALSE(addFinalResult(&log, res(1, 1, 270000, 88000, 3)));
  EXPECT_EQ((std::vector<std::pair<int, int>>{{2, 2}, {3, 3}, {1, 1}}),
            resultsOf(log));
  ASSERT_EQ(3u, log.events.size());
  EXPECT_EQ(500, log.events[1].time);
  EXPECT_EQ(500, log.events[2].time);
  EXPECT_EQ((std::vector<std::pair<ReplayCs, ReplayCs>>{{0, 500}}),
            stretches(log));

  RaceLog nothing;
  EXPECT_FALSE(addFinalResult(&nothing, res(1, 1, 270000, 88000, 3)));
  EXPECT_TRUE(nothing.events.empty());
}

TEST(RaceLoggerTest, RecordsReadFromShortPacketsAreKeptAsTheyCame) {
  // The role reads each record from the packet's own bytes; a short IS_RST
  // reads as zeros past its end.
  const IS_RST whole = rst(5, 200, 10);
  const IS_RST cut = recordFrom<IS_RST>(&whole, offsetof(IS_RST, Track) + 2);
  RaceLogger r;
  EXPECT_TRUE(r.raceStart(0, cut));
  const RaceLog log = r.log();
  EXPECT_EQ("BL", log.track);
  EXPECT_EQ(5, log.laps);
  EXPECT_EQ(0, log.events[0].rst.NumNodes);

  // A lap cut after its lap time, a result within its names: what is past
  // the end reads as zero.
  const IS_LAP wholeLap = lap(3, 4, 91230, 360000);
  const IS_RES wholeResult = res(3, 2, 270000, 88000, 3);
  RaceLogger cutShort;
  EXPECT_TRUE(
      cutShort.lap(10, recordFrom<IS_LAP>(&wholeLap, offsetof(IS_LAP, ETime))));
  EXPECT_TRUE(cutShort.result(
      20, recordFrom<IS_RES>(&wholeResult, offsetof(IS_RES, PName) + 2)));
  const RaceLog shortLog = cutShort.log();
  ASSERT_EQ(2u, shortLog.events.size());
  const IS_LAP& readLap = shortLog.events[0].lap;
  EXPECT_EQ(91230u, readLap.LTime);
  EXPECT_EQ(0u, readLap.ETime);
  EXPECT_EQ(0, readLap.LapsDone);
  const IS_RES& readResult = shortLog.events[1].res;
  EXPECT_EQ("An", textOf(readResult.PName, sizeof(readResult.PName)));
  EXPECT_EQ(0u, readResult.TTime);
  EXPECT_EQ(0, readResult.ResultNum);
}

}  // namespace
