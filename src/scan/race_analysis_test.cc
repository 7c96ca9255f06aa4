/*
 * Checks what analyseRace works out of a log by building small logs record by record and comparing
 * the analysis with exact values. Most tests are tables: a row holds a log, or a function that
 * adds records to a common base log, along with what must be found, and its name is printed when a
 * check fails. passAt and following build the base logs for passes and battles; overtakeTimes,
 * spinTimes and placesOf cut an analysis down to what a row can be compared with. Times are
 * hundredths of a second, and covered() gives the stretches of the log that count. Each test
 * builds its own logs, so none depends on another having run.
 */
#include "race_analysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "race_test_records.h"

namespace {

using namespace race_test;

// Neither PLID is 0, which Incident::other holds when there is no other car, so a check against 0
// cannot be met by one of these two.
constexpr byte kA = 1;  // the attacker in the tables
constexpr byte kB = 2;  // the car ahead of it

// ---- Overtakes ----

// B leads A at 100 and A leads B at 120, unless a row says otherwise; the
// row's |more| adds to the log.
struct OvertakeRow {
  const char* name;
  // A plain function pointer: the rows' lambdas must capture nothing. They can still use kA, kB
  // and kRetiringCs, since those are constants.
  void (*more)(LogBuilder&);
  // Empty where the change of order must not count as an overtake.
  std::vector<ReplayCs> times;  // the overtakes found
};

// |more| runs after both sets are in, yet rows add events at 50, 90 or 110, before or between
// them. The expectations therefore hold only if records are taken by their times and not by the
// order of the calls.
RaceLog passAt(void (*more)(LogBuilder&), ReplayCs t0 = 100,
               ReplayCs t1 = 120) {
  LogBuilder b;
  b.joined(0, kA, "Ann").joined(0, kB, "Bob");
  b.set(t0, {car(kB, 1), car(kA, 2)});
  b.set(t1, {car(kA, 1), car(kB, 2)});
  // Long enough for the latest event a row adds, at 120 + kRetiringCs + 1 = 3121, to lie inside
  // the covered stretch.
  b.covered(0, 10000);
  more(b);
  return b.build();
}

// Takes |time|, not |shown|. The logs of passAt hold no race start and so no nodes to refine by,
// which is why the rows expect 120, the time of the second set.
std::vector<ReplayCs> overtakeTimes(const RaceAnalysis& a) {
  std::vector<ReplayCs> times;
  for (const Overtake& o : a.overtakes)
    times.push_back(o.time);
  return times;
}

TEST(RaceAnalysisTest, OvertakesOnTheTrackOnly) {
  const OvertakeRow rows[] = {
      {"a pass on the track", [](LogBuilder&) {}, {120}},
      {"B in the pit lane between the sets",
       [](LogBuilder& b) {
         // B is on the track in the set at 100 and in the lane by the one at 120: it lost the
         // place by pitting, so A gets no overtake.
         b.event(110, LogEventKind::kPitLane, kB, kPitLaneEnter);
       },
       {}},
      {"B in the pit lane since before",
       [](LogBuilder& b) {
         // Driving through counts as being in the lane just as a stop does.
         b.event(50, LogEventKind::kPitLane, kB, kPitLaneDriveThrough);
       },
       {}},
      {"B out of the pit lane before the first set",
       [](LogBuilder& b) {
         b.event(50, LogEventKind::kPitLane, kB, kPitLaneEnter);
         b.event(90, LogEventKind::kPitLane, kB, kPitLaneExit);
       },
       {120}},
      {"A out of the pit lane between the sets",
       [](LogBuilder& b) {
         // A is back on the track by 120 but was still in the lane at 100. Being clear of the lane
         // at the second set alone is not enough.
         b.event(50, LogEventKind::kPitLane, kA, kPitLaneEnter);
         b.event(110, LogEventKind::kPitLane, kA, kPitLaneExit);
       },
       {}},
      {"B to the garage between the sets",
       [](LogBuilder& b) { b.event(110, LogEventKind::kGarage, kB); },
       {}},
      {"B retiring: leaves the race 30 s later",
       [](LogBuilder& b) {
         // Leaves at 3120, exactly kRetiringCs after the pass: the limit belongs to retiring. The
         // next row, one hundredth later at 3121, is an overtake again.
         b.event(120 + kRetiringCs, LogEventKind::kLeft, kB);
       },
       {}},
      {"B leaves the race more than 30 s later",
       [](LogBuilder& b) {
         b.event(120 + kRetiringCs + 1, LogEventKind::kLeft, kB);
       },
       {120}},
      {"A leaves the race right after",
       [](LogBuilder& b) { b.event(130, LogEventKind::kLeft, kA); },
       {}},
  };
  for (const OvertakeRow& row : rows) {
    const RaceAnalysis a = analyseRace(passAt(row.more));
    EXPECT_EQ(row.times, overtakeTimes(a)) << row.name;
    // EXPECT_EQ lets the test go on after a mismatch, so a row that wrongly finds nothing must not
    // be indexed here.
    if (!a.overtakes.empty()) {
      EXPECT_EQ(kA, a.overtakes[0].attacker) << row.name;
      EXPECT_EQ(kB, a.overtakes[0].defender) << row.name;
      EXPECT_EQ(1, a.overtakes[0].position) << row.name;
      EXPECT_EQ(120, a.overtakes[0].shown) << row.name;
    }
  }
}

// In these logs A ends up in P1 as well, but the two sets do not show it behind B and then ahead
// of B in one covered stretch. Position 0 means unknown, so in the last row A cannot be said to
// have been behind.
TEST(RaceAnalysisTest, NoOvertakeWhereTheOrderChangesOtherwise) {
  struct Row {
    const char* name;
    RaceLog log;
  } rows[] = {
      // B leaves: A moves up to P1 without passing anyone.
      {"B leaves the race", LogBuilder()
                                .set(100, {car(kB, 1), car(kA, 2)})
                                .event(110, LogEventKind::kLeft, kB)
                                .set(120, {car(kA, 1)})
                                .build()},
      // The log has a gap between the sets: no telling what happened.
      {"a gap between the sets", LogBuilder()
                                     .set(100, {car(kB, 1), car(kA, 2)})
                                     .set(120, {car(kA, 1), car(kB, 2)})
                                     .covered(0, 100)
                                     .covered(120, 200)
                                     .build()},
      {"a position not known", LogBuilder()
                                   .set(100, {car(kB, 1), car(kA, 0)})
                                   .set(120, {car(kA, 1), car(kB, 2)})
                                   .build()},
  };
  for (const Row& row : rows)
    EXPECT_TRUE(analyseRace(row.log).overtakes.empty()) << row.name;
}

// The moment of a pass is found by taking the attacker's lead in nodes as changing evenly between
// the two sets, and finding where it is zero. From -10 to +4 over 20 hundredths that is 100 + 20 *
// 10 / 14 = 114.3, so 114. When there are no usable nodes, or the lead does not change sign, the
// time of the second set stands.
TEST(RaceAnalysisTest, OvertakeMomentRefinedByProgress) {
  struct Row {
    const char* name;
    // rst takes the laps, the nodes and the finish node. With the finish at node 90 of 100, node
    // 85 is 95 nodes into a lap and node 92 is 2 into it: A on lap 1 at 195 against B on lap 2 at
    // 202 gives the 7 behind, and 210 against 208 the 2 ahead.
    IS_RST start;
    CompCar a0, b0, a1, b1;
    // Rounded to the nearest hundredth, not cut off: 7 behind to 2 ahead is 20 * 7 / 9 = 15.6
    // hundredths, so 116.
    ReplayCs time;
  } rows[] = {
      // A 10 nodes behind, then 4 ahead: it drew level 10/14 of the way.
      {"along a lap", rst(5, 100, 0), onLap(car(kA, 2), 1, 40),
       onLap(car(kB, 1), 1, 50), onLap(car(kA, 1), 1, 62),
       onLap(car(kB, 1), 1, 58), 114},
      // Over the finish line, the laps count: 7 behind, then 2 ahead.
      {"across the line", rst(5, 100, 90), onLap(car(kA, 2), 1, 85),
       onLap(car(kB, 1), 2, 92), onLap(car(kA, 1), 2, 0),
       onLap(car(kB, 1), 2, 98), 116},
      {"no nodes known", rst(5, 0, 0), onLap(car(kA, 2), 1, 40),
       onLap(car(kB, 1), 1, 50), onLap(car(kA, 1), 1, 62),
       onLap(car(kB, 1), 1, 58), 120},
      // A record cut short: a finish past the nodes is no track to go by.
      {"finish past the nodes", rst(5, 100, 300), onLap(car(kA, 2), 1, 40),
       onLap(car(kB, 1), 1, 50), onLap(car(kA, 1), 1, 62),
       onLap(car(kB, 1), 1, 58), 120},
      // Progress that says A was ahead all along: the set's time.
      {"progress disagrees", rst(5, 100, 0), onLap(car(kA, 2), 1, 60),
       onLap(car(kB, 1), 1, 50), onLap(car(kA, 1), 1, 62),
       onLap(car(kB, 1), 1, 58), 120},
  };
  for (Row& row : rows) {
    // The rows write both cars of the second set with position 1. Setting the positions here makes
    // that set show A ahead of B, and is why the loop takes its rows by plain reference.
    row.a1.Position = 1;
    row.b1.Position = 2;
    const RaceAnalysis a = analyseRace(LogBuilder()
                                           .start(0, row.start)
                                           .set(100, {row.b0, row.a0})
                                           .set(120, {row.a1, row.b1})
                                           .covered(0, 200)
                                           .build());
    ASSERT_EQ(1u, a.overtakes.size()) << row.name;
    EXPECT_EQ(row.time, a.overtakes[0].time) << row.name;
  }
}

TEST(RaceAnalysisTest, TwoSetsInOneHundredth) {
  // The second set shows the pass with no time between: no refining, and
  // no division by the time between them.
  const RaceAnalysis a = analyseRace(
      LogBuilder()
          .start(0, rst(5, 100, 0))
          .set(100, {onLap(car(kB, 1), 1, 50), onLap(car(kA, 2), 1, 40)})
          .set(100, {onLap(car(kA, 1), 1, 52), onLap(car(kB, 2), 1, 51)})
          .build());
  ASSERT_EQ(1u, a.overtakes.size());
  EXPECT_EQ(100, a.overtakes[0].time);
  // Both sets are at 100, so the order must come from the second; the first would give B before A.
  EXPECT_EQ((std::vector<byte>{kA, kB}), a.orderAt(100));
}

// ---- Battles ----

// A 10 cs apart from 0 to |until|; attacker kA at P2 |distance(t)| metres
// behind kB at P1, at |speed|.
RaceLog following(ReplayCs until, double (*distance)(ReplayCs),
                  word speed = k100Mps) {
  // Both cars carry the same speed, so the gap in seconds is the distance over that speed
  // whichever car's is taken. In report units of 1/327.68 m/s, the 655 passed by the slow row is 2
  // m/s.
  LogBuilder b;
  for (ReplayCs t = 0; t <= until; t += 10)
    b.set(t, {car(kB, 1, 1000 + distance(t), speed), car(kA, 2, 1000, speed)});
  return b.build();
}

TEST(RaceAnalysisTest, BattlesAtTheirEdges) {
  struct Row {
    const char* name;
    RaceLog log;
    // The start and end of each battle wanted. The end is the last set that was close enough, not
    // the first that was not: close up to 600 and apart from 610 gives 600. The least length is
    // inclusive, so 0 to 500 is a battle and 0 to 490 is none.
    std::vector<std::pair<ReplayCs, ReplayCs>> battles;
    double closest;  // of the first
  } rows[] = {
      // At 100 m/s, 99 m is 0.99 s and 101 m is 1.01 s.
      {"0.99 s for 6 s",
       following(800, [](ReplayCs t) { return t <= 600 ? 99.0 : 500.0; }),
       {{0, 600}},
       0.99},
      {"1.01 s for 6 s",
       following(800, [](ReplayCs t) { return t <= 600 ? 101.0 : 500.0; }),
       {},
       0},
      {"exactly 1 s",
       following(800, [](ReplayCs t) { return t <= 600 ? 100.0 : 500.0; }),
       {{0, 600}},
       1.0},
      {"close for 4.9 s",
       following(800, [](ReplayCs t) { return t <= 490 ? 50.0 : 500.0; }),
       {},
       0},
      {"close for 5 s",
       following(800, [](ReplayCs t) { return t <= 500 ? 50.0 : 500.0; }),
       {{0, 500}},
       0.5},
      {"closest in the middle",
       following(800,
                 [](ReplayCs t) {
                   // Only the set at 300 is at 20 m, so 0.2 s is found only if the least gap over
                   // the whole battle is kept, rather than its first or last.
                   return t == 300 ? 20.0 : t <= 700 ? 80.0 : 500.0;
                 }),
       {{0, 700}},
       0.2},
      {"one set too far apart splits it",
       following(1200, [](ReplayCs t) { return t == 600 ? 150.0 : 50.0; }),
       {{0, 590}, {610, 1200}},
       0.5},
      // 9 m at 2 m/s would be 4.5 s; at the least speed of 10 m/s, 0.9 s.
      {"a slow attacker counts as 10 m/s",
       following(
           600, [](ReplayCs) { return 9.0; }, 655),
       {{0, 600}},
       0.9},
  };
  for (const Row& row : rows) {
    const RaceAnalysis a = analyseRace(row.log);
    std::vector<std::pair<ReplayCs, ReplayCs>> got;
    for (const Battle& b : a.battles)
      got.emplace_back(b.from, b.to);
    EXPECT_EQ(row.battles, got) << row.name;
    // Rows without a battle have a |closest| of 0 that stands for nothing; leaving here also keeps
    // the checks below from indexing an empty list.
    if (a.battles.empty())
      continue;
    EXPECT_EQ(kA, a.battles[0].attacker) << row.name;
    EXPECT_EQ(kB, a.battles[0].defender) << row.name;
    EXPECT_EQ(1, a.battles[0].position) << row.name;
    EXPECT_NEAR(row.closest, a.battles[0].closestGapS, 1e-9) << row.name;
    EXPECT_FALSE(a.battles[0].endedInOvertake) << row.name;
  }
}

TEST(RaceAnalysisTest, BattleEndsInTheOvertakeOrWhereTheLogOrTheTrackDoes) {
  // Close from 0 to 600; A passes at 610.
  LogBuilder pass;
  for (ReplayCs t = 0; t <= 600; t += 10)
    pass.set(t, {car(kB, 1, 1050), car(kA, 2, 1000)});
  // The order is reversed in this set, with A 5 m ahead. The log has no nodes, so the overtake is
  // timed at the set itself, 610.
  pass.set(610, {car(kA, 1, 1060), car(kB, 2, 1055)});
  pass.set(620, {car(kA, 1, 1070), car(kB, 2, 1065)});
  const RaceAnalysis passed = analyseRace(pass.build());
  ASSERT_EQ(1u, passed.overtakes.size());
  // B attacking A after it, for 0.1 s, is none.
  ASSERT_EQ(1u, passed.battles.size());
  EXPECT_TRUE(passed.battles[0].endedInOvertake);
  // The overtake's time ends the battle, not the last set with A behind, which was 600.
  EXPECT_EQ(610, passed.battles[0].to);

  // The defender goes into the pit lane at 300: no candidate any more.
  LogBuilder pits;
  for (ReplayCs t = 0; t <= 900; t += 10)
    pits.set(t, {car(kB, 1, 1050), car(kA, 2, 1000)});
  // The last set with both cars on the track is at 300. The battle up to then lasts 300
  // hundredths, short of kLeastBattleCs, and none can follow because B does not come out again.
  pits.event(305, LogEventKind::kPitLane, kB, kPitLaneEnter);
  const RaceAnalysis pitted = analyseRace(pits.build());
  ASSERT_EQ(0u, pitted.battles.size());

  // A gap in the log at 400: two battles at most, each cut there.
  LogBuilder gap;
  for (ReplayCs t = 0; t <= 1200; t += 10)
    gap.set(t, {car(kB, 1, 1050), car(kA, 2, 1000)});
  // The piece before the gap lasts 400 hundredths and is dropped as too short; the piece after it
  // lasts 790 and stays. Running across the gap would give one battle from 0 to 1200 instead.
  gap.covered(0, 400).covered(410, 1200);
  const RaceAnalysis cut = analyseRace(gap.build());
  ASSERT_EQ(1u, cut.battles.size());
  EXPECT_EQ(410, cut.battles[0].from);
  EXPECT_EQ(1200, cut.battles[0].to);
}

// ---- Contacts, yellow flags, pit stops ----

TEST(RaceAnalysisTest, ContactsAtThreeMetresASecondAreIncidents) {
  struct Row {
    // The closing speed is the low 12 bits, in tenths of a m/s: 0xF01D keeps 0x01D, which is 29,
    // and 0xF01E keeps 30, the first value that is an incident. 4095 is the most those bits hold.
    word spClose;
    unsigned closing;
    bool incident;
  } rows[] = {
      {29, 29, false},     {30, 30, true},     {0, 0, false},
      {0xF01D, 29, false},  // the bits above the closing speed do not count
      {0xF01E, 30, true},  {4095, 4095, true},
  };
  for (const Row& row : rows) {
    const RaceAnalysis a = analyseRace(
        LogBuilder().contact(100, 3, 4, row.spClose).covered(0, 200).build());
    ASSERT_EQ(1u, a.contacts.size());
    EXPECT_EQ(row.closing, a.contacts[0].closing) << row.spClose;
    EXPECT_EQ(row.incident, a.contacts[0].incident) << row.spClose;
    EXPECT_EQ(row.incident ? 1u : 0u, a.incidents.size()) << row.spClose;
    // Car 4 is the second car of the contact, so the incident must count for it too, though
    // Incident::plid names just one car. Neither car was announced or reported in a set: the
    // contact alone has to give each a summary, or car() would return null here.
    EXPECT_EQ(row.incident ? 1 : 0, a.car(4)->incidents);
    EXPECT_EQ(1, a.car(3)->contacts);
  }
}

TEST(RaceAnalysisTest, YellowFlagsFromWhenToWhen) {
  const RaceAnalysis a =
      analyseRace(LogBuilder()
                      .event(100, LogEventKind::kYellowOn, 3)
                      .event(300, LogEventKind::kYellowOff, 3)
                      // Still flagged when its stretch ends.
                      .event(500, LogEventKind::kYellowOn, 3)
                      .event(600, LogEventKind::kYellowOn, 4)
                      .event(700, LogEventKind::kLeft, 4)
                      // Off without on: nothing.
                      .event(1500, LogEventKind::kYellowOff, 5)
                      .covered(0, 800)
                      .covered(1000, 2000)
                      .build());
  // The order wanted is that of the starts. Car 4's flag ends at 700, before car 3's second one
  // does at 800, so listing flags as they end would swap the last two.
  struct Want {
    byte plid;
    ReplayCs from, to;
  } want[] = {{3, 100, 300}, {3, 500, 800}, {4, 600, 700}};
  ASSERT_EQ(std::size(want), a.yellows.size());
  for (std::size_t i = 0; i < std::size(want); ++i) {
    EXPECT_EQ(want[i].plid, a.yellows[i].plid) << i;
    EXPECT_EQ(want[i].from, a.yellows[i].from) << i;
    EXPECT_EQ(want[i].to, a.yellows[i].to) << i;
  }
  EXPECT_EQ(3u, a.incidents.size());
  EXPECT_EQ(2, a.car(3)->incidents);
  EXPECT_TRUE(a.statusAt(3, 200) & kStatusYellow);
  // A state holds from its event up to, but not including, the next one: at 300 exactly the flag
  // is already off.
  EXPECT_FALSE(a.statusAt(3, 300) & kStatusYellow);
  // 900 lies in the gap between the stretches. The flag still on at 800 was ended there and must
  // not reach past it.
  EXPECT_FALSE(a.statusAt(3, 900) & kStatusYellow);
}

TEST(RaceAnalysisTest, PitStopsInAndOut) {
  const RaceAnalysis a =
      analyseRace(LogBuilder()
                      .event(100, LogEventKind::kPitLane, 3, kPitLaneStopGo)
                      .event(400, LogEventKind::kPitLane, 3, kPitLaneExit)
                      // Out of a lane the log never saw it enter.
                      .event(600, LogEventKind::kPitLane, 4, kPitLaneExit)
                      .event(700, LogEventKind::kPitLane, 5, kPitLaneEnter)
                      .event(750, LogEventKind::kGarage, 5)
                      // In the lane when the stretch ends.
                      .event(900, LogEventKind::kPitLane, 6, kPitLaneEnter)
                      .event(950, LogEventKind::kPitLane, 7, 9)
                      .covered(50, 1000)
                      .covered(2000, 3000)
                      .build());
  // In order of their end: 400, 600, 750, 1000. Car 4 was not seen going in, so it has no |in| and
  // fact 0. The garage ends car 5's stop and the end of the stretch car 6's, so these have an
  // |until| but no |out|. Car 7 gets no stop at all, as its fact is not a known one.
  struct Want {
    byte plid;
    std::optional<ReplayCs> in, out;
    ReplayCs until;
    byte fact;
  } want[] = {{3, 100, 400, 400, kPitLaneStopGo},
              {4, std::nullopt, 600, 600, 0},
              {5, 700, std::nullopt, 750, kPitLaneEnter},
              {6, 900, std::nullopt, 1000, kPitLaneEnter}};
  ASSERT_EQ(std::size(want), a.pitStops.size());
  for (std::size_t i = 0; i < std::size(want); ++i) {
    EXPECT_EQ(want[i].plid, a.pitStops[i].plid) << i;
    EXPECT_EQ(want[i].in, a.pitStops[i].in) << i;
    EXPECT_EQ(want[i].out, a.pitStops[i].out) << i;
    EXPECT_EQ(want[i].until, a.pitStops[i].until) << i;
    EXPECT_EQ(want[i].fact, a.pitStops[i].fact) << i;
  }
  // Car 4's only event is its exit at 600, so it must have been in the lane before that: the exit
  // sets the state of the time leading up to it.
  EXPECT_TRUE(a.statusAt(4, 599) & kStatusPitLane);
  EXPECT_TRUE(a.statusAt(5, 760) & kStatusGarage);
  EXPECT_FALSE(a.statusAt(5, 760) & kStatusPitLane);
  // Car 6 was in the lane when the first stretch ended. What it did in the gap is not known, so
  // the second stretch must not start with it still there.
  EXPECT_FALSE(a.statusAt(6, 2500) & kStatusPitLane);
  ASSERT_EQ(1u, a.notes.size());
  // Events are numbered from 0 in these notes: car 7's is the seventh one added.
  EXPECT_EQ("event 6: pit-lane fact 9 is none the simulator sends, skipped",
            a.notes[0]);
}

// ---- Spins ----

// Degrees as report angles, 65536 to a turn.
word degrees(double d) {
  // Rounds to the nearest step, so 90 degrees is 16384 and 45 is exactly kSpinAngle, 8192. The
  // mask brings a full turn back to 0, which would otherwise not fit the word.
  return static_cast<word>(std::lround(d / 360 * 65536) & 0xFFFF);
}

std::vector<ReplayCs> spinTimes(const RaceAnalysis& a) {
  std::vector<ReplayCs> times;
  for (const Spin& s : a.spins)
    times.push_back(s.time);
  return times;
}

TEST(RaceAnalysisTest, ASpinIsAFastCarPointingAwayFromItsMotion) {
  struct Row {
    const char* name;
    // The limit of 5 m/s is 1638.4 report units, so no report can hit it exactly: 1638 units fall
    // below it and 1639 above.
    double mps;
    word direction;
    // Compared with |direction|, and the limit itself is no spin: 8192 steps apart is none, 8193
    // is one. From 355 to 5 degrees must come out as 10, not 350, whichever of the two is the
    // heading.
    word heading;
    bool spin;
  } rows[] = {
      {"44 degrees off", 30, degrees(90), degrees(134), false},
      {"46 degrees off", 30, degrees(90), degrees(136), true},
      {"45 degrees exactly", 30, 16384, 16384 + kSpinAngle, false},
      {"one step past 45 degrees", 30, 16384, 16384 + kSpinAngle + 1, true},
      {"46 degrees the other way", 30, degrees(90), degrees(44), true},
      {"sliding backwards", 30, degrees(10), degrees(190), true},
      {"at 4.9 m/s", 4.9, degrees(90), degrees(180), false},
      {"at 5.1 m/s", 5.1, degrees(90), degrees(180), true},
      {"a step below 5 m/s", 1638 / kSpeedUnitsPerMps, 0, degrees(90), false},
      {"a step above 5 m/s", 1639 / kSpeedUnitsPerMps, 0, degrees(90), true},
      // The angle is taken the short way round, across 0.
      {"10 degrees across 0", 30, degrees(355), degrees(5), false},
      {"10 degrees across 0, the other way", 30, degrees(5), degrees(355),
       false},
      {"50 degrees across 0", 30, degrees(340), degrees(30), true},
      {"the ends of the word", 30, 65535, 0, false},
  };
  // The set at 100 shows the car pointing where it goes at 30 m/s, so a spin has to come from the
  // row's own report and carry its time, 120.
  for (const Row& row : rows) {
    const RaceAnalysis a = analyseRace(
        LogBuilder()
            .joined(0, kA, "Ann")
            .set(100, {moving(car(kA, 1), 30, row.direction, row.direction)})
            .set(120, {moving(car(kA, 1), row.mps, row.direction, row.heading)})
            .build());
    EXPECT_EQ(row.spin ? std::vector<ReplayCs>{120} : std::vector<ReplayCs>{},
              spinTimes(a))
        << row.name;
  }
}

TEST(RaceAnalysisTest, OneSpinPerCarInFiveSeconds) {
  struct Row {
    const char* name;
    std::vector<ReplayCs> showing;  // the sets that show car A spinning
    // The gap runs from the spin's first report and must be exceeded: 1500 is 500 after 1000 and
    // still the same spin, 1510 is a new one. In the last row the reports are only 100 apart, yet
    // 1600 counts again. Measured from the latest report, that spin would never be counted twice.
    std::vector<ReplayCs> spins;
  } rows[] = {
      {"shown in three sets in a row", {1000, 1020, 1040}, {1000}},
      {"again 4.9 s later", {1000, 1490}, {1000}},
      {"again 5 s later", {1000, 1500}, {1000}},
      {"again 5.1 s later", {1000, 1510}, {1000, 1510}},
      {"for 6 s on end",
       {1000, 1100, 1200, 1300, 1400, 1500, 1600},
       {1000, 1600}},
  };
  for (const Row& row : rows) {
    LogBuilder b;
    b.joined(0, kA, "Ann").joined(0, kB, "Bob");
    for (ReplayCs t = 900; t <= 1700; t += 10) {
      const bool spinning = std::find(row.showing.begin(), row.showing.end(),
                                      t) != row.showing.end();
      // B spins all the while: another car's spins are its own.
      b.set(t, {moving(car(kA, 1), 20, 0, spinning ? degrees(120) : 0),
                moving(car(kB, 2), 20, 0, degrees(120))});
    }
    const RaceAnalysis a = analyseRace(b.build());
    std::vector<ReplayCs> spinsOfA;
    std::vector<ReplayCs> spinsOfB;
    for (const Spin& s : a.spins)
      (s.plid == kA ? spinsOfA : spinsOfB).push_back(s.time);
    EXPECT_EQ(row.spins, spinsOfA) << row.name;
    // B is shown spinning in every set from 900. 1400 is exactly 500 later and so the same spin,
    // 1410 is the next one, and a third could not come before 1920, past the last set.
    EXPECT_EQ((std::vector<ReplayCs>{900, 1410}), spinsOfB) << row.name;
  }
}

TEST(RaceAnalysisTest, SpinsOnTheTrackOnly) {
  struct Row {
    const char* name;
    void (*more)(LogBuilder&);
    // A late report (kCciLag) makes no spin, while a yellow flag does not prevent one.
    byte info;  // of the spinning report
    std::size_t spins;
  } rows[] = {
      {"on the track", [](LogBuilder&) {}, 0, 1},
      {"in the pit lane",
       [](LogBuilder& b) {
         b.event(50, LogEventKind::kPitLane, kA, kPitLaneEnter);
       },
       0, 0},
      {"its reports late", [](LogBuilder&) {}, kCciLag, 0},
      {"yellow", [](LogBuilder&) {}, kCciYellow, 1},
  };
  for (const Row& row : rows) {
    LogBuilder b;
    b.joined(0, kA, "Ann");
    // One set is enough to show a spin; no earlier one is needed to compare it with. moving()
    // supplies the speed, direction and heading, so the zero speed given to car() does not count.
    b.set(100, {moving(car(kA, 1, 0, 0, row.info), 20, 0, degrees(90))});
    b.covered(0, 200);
    row.more(b);
    EXPECT_EQ(row.spins, analyseRace(b.build()).spins.size()) << row.name;
  }
}

TEST(RaceAnalysisTest, ASpinIsAnIncidentOfItsCar) {
  const RaceAnalysis a = analyseRace(
      LogBuilder()
          .joined(0, kA, "Ann")
          .set(100, {moving(car(kA, 1), 20, 0, 0)})
          .set(120, {moving(car(kA, 1), 20, degrees(300), degrees(200))})
          .contact(110, kA, kB, 40)
          .build());
  ASSERT_EQ(1u, a.spins.size());
  EXPECT_EQ(kA, a.spins[0].plid);
  // The angle is kept without its side: the heading is 100 degrees short of the direction, and
  // 54613 - 36409 = 18204 is what degrees(100) gives.
  EXPECT_EQ(degrees(100), a.spins[0].angle);
  ASSERT_EQ(2u, a.incidents.size());
  // The contact was added after the set at 120 but happened at 110, so it comes first. At 40
  // tenths of a m/s it is fast enough to be an incident.
  EXPECT_EQ(IncidentKind::kContact, a.incidents[0].kind);
  EXPECT_EQ(IncidentKind::kSpin, a.incidents[1].kind);
  EXPECT_EQ(120, a.incidents[1].from);
  EXPECT_EQ(120, a.incidents[1].to);
  EXPECT_EQ(kA, a.incidents[1].plid);
  EXPECT_EQ(0, a.incidents[1].other);
  EXPECT_EQ(1, a.car(kA)->spins);
  EXPECT_EQ(2, a.car(kA)->incidents);
}

// ---- Laps and the result ----

TEST(RaceAnalysisTest, EachCarsLapsAndTheFastest) {
  const RaceAnalysis a =
      analyseRace(LogBuilder()
                      .joined(0, kA, "Ann")
                      .joined(0, kB, "Bob")
                      // Before the start: another session's.
                      .lap(50, lap(kA, 3, 50000, 150000))
                      .start(100, rst(3, 0, 0))
                      .lap(9000, lap(kA, 1, 89000, 89000))
                      .lap(9100, lap(kB, 1, 90000, 90000))
                      .lap(17900, lap(kA, 2, 88800, 177800))
                      .lap(18050, lap(kB, 2, 89500, 179500))
                      // As fast as the fastest, later: not the fastest.
                      .lap(26700, lap(kA, 3, 88800, 266600))
                      .lap(26990, lap(kB, 3, 0, 269500))  // no time: none
                      .covered(0, 30000)
                      .build());
  // Three, not four: the lap at 50 came before the start. Its 50000 ms would also have been the
  // fastest lap by far.
  ASSERT_EQ(3u, a.car(kA)->laps.size());
  EXPECT_EQ(9000, a.car(kA)->laps[0].time);
  EXPECT_EQ(2, a.car(kA)->laps[1].lap);
  EXPECT_EQ(88800u, a.car(kA)->laps[1].lapMs);
  EXPECT_EQ(177800u, a.car(kA)->laps[1].elapsedMs);
  // The lap without a time is still one of B's laps. It is kept out of the fastest lap only, where
  // its 0 would beat every real time.
  EXPECT_EQ(3u, a.car(kB)->laps.size());
  ASSERT_TRUE(a.fastestLap);
  EXPECT_EQ(kA, a.fastestLap->plid);
  EXPECT_EQ(2, a.fastestLap->lap);
  EXPECT_EQ(17900, a.fastestLap->time);
  EXPECT_EQ(88800u, a.fastestLap->lapMs);

  const RaceAnalysis none = analyseRace(
      LogBuilder().set(0, {car(1, 1)}).set(100, {car(1, 1)}).build());
  EXPECT_FALSE(none.fastestLap);
  EXPECT_TRUE(none.classification.empty());
  EXPECT_TRUE(none.car(1)->laps.empty());
}

// The parts of a Classified that the rows compare; the best lap and the confirm byte are left out.
struct Place {
  int position;
  byte plid;
  std::uint32_t totalMs;
  word laps;
  bool confirmed;
};

std::vector<Place> placesOf(const RaceAnalysis& a) {
  std::vector<Place> places;
  for (const Classified& c : a.classification)
    places.push_back(Place{c.position, c.plid, c.totalMs, c.laps, c.confirmed});
  return places;
}

// EXPECT_EQ compares the vectors through this and prints a mismatch through the operator below.
// Both stand in the same namespace as Place, which is how the library finds them.
bool operator==(const Place& x, const Place& y) {
  return x.position == y.position && x.plid == y.plid &&
         x.totalMs == y.totalMs && x.laps == y.laps &&
         x.confirmed == y.confirmed;
}

std::ostream& operator<<(std::ostream& out, const Place& p) {
  // The PLID is made an int because a byte would be written as a character.
  return out << "P" << p.position << " car " << int{p.plid} << " " << p.totalMs
             << " ms, " << p.laps << " laps"
             << (p.confirmed ? "" : " (finish)");
}

TEST(RaceAnalysisTest, TheClassification) {
  struct Row {
    const char* name;
    void (*events)(LogBuilder&);
    // res() takes the PLID first and then the position, while Place has the position first: res(1,
    // 2, 296000, ...) is car 1 in P2 and is wanted as {2, 1, 296000, 3, true}.
    std::vector<Place> places;
  } rows[] = {
      {"results out of order",
       [](LogBuilder& b) {
         b.result(900, res(3, 3, 270000, 88000, 3));
         b.result(901, res(1, 1, 266000, 87000, 3));
         b.result(902, res(2, 2, 268000, 88000, 3));
       },
       {{1, 1, 266000, 3, true},
        {2, 2, 268000, 3, true},
        {3, 3, 270000, 3, true}}},
      {"a result twice",
       [](LogBuilder& b) {
         b.result(900, res(1, 1, 266000, 87000, 3));
         b.result(950, res(1, 1, 266000, 87000, 3));
       },
       {{1, 1, 266000, 3, true}}},
      {"a car's result changed: its latest counts",
       [](LogBuilder& b) {
         b.result(900, res(1, 1, 266000, 87000, 3));
         b.result(901, res(2, 2, 268000, 88000, 3));
         b.result(950, res(1, 2, 296000, 87000, 3));
         b.result(951, res(2, 1, 268000, 88000, 3));
       },
       {{1, 2, 268000, 3, true}, {2, 1, 296000, 3, true}}},
      {"finishes alone, the lapped car crossing first",
       [](LogBuilder& b) {
         // Car 3 has the least race time and crosses first, but with 2 laps against 3. Laps done
         // come before time, so it is placed last.
         b.finish(900, fin(3, 250000, 91000, 2));
         b.finish(901, fin(1, 266000, 87000, 3));
         b.finish(905, fin(2, 268000, 88000, 3));
       },
       {{1, 1, 266000, 3, false},
        {2, 2, 268000, 3, false},
        {3, 3, 250000, 2, false}}},
      {"results before finishes",
       [](LogBuilder& b) {
         b.finish(900, fin(1, 266000, 87000, 3));
         b.finish(905, fin(2, 268000, 88000, 3));
         // A single result sets all the finishes aside: car 1 finished but has no result yet, and
         // is left out rather than mixed in.
         b.result(950, res(2, 1, 268000, 88000, 3));
       },
       {{1, 2, 268000, 3, true}}},
      {"before the start: another race's",
       [](LogBuilder& b) { b.result(50, res(1, 1, 266000, 87000, 3)); },
       {}},
  };
  for (const Row& row : rows) {
    LogBuilder b;
    b.start(100, rst(3, 0, 0));
    b.covered(0, 1000);
    row.events(b);
    EXPECT_EQ(row.places, placesOf(analyseRace(b.build()))) << row.name;
  }
}

TEST(RaceAnalysisTest, StopsInTheBoxAreCounted) {
  const RaceAnalysis a = analyseRace(
      LogBuilder()
          .event(100, LogEventKind::kPitLane, kA, kPitLaneEnter)
          .pitStop(300, psf(kA, 18420))
          .event(400, LogEventKind::kPitLane, kA, kPitLaneExit)
          .event(500, LogEventKind::kPitLane, kB, kPitLaneDriveThrough)
          .event(600, LogEventKind::kPitLane, kB, kPitLaneExit)
          .covered(0, 1000)
          .build());
  // |stops| counts stops in the box and |pitStops| passages through the lane. B drove through, so
  // it has a passage but no stop.
  EXPECT_EQ(1, a.car(kA)->stops);
  EXPECT_EQ(1, a.car(kA)->pitStops);
  EXPECT_EQ(0, a.car(kB)->stops);
  EXPECT_EQ(1, a.car(kB)->pitStops);
}

// ---- Retirements, start and finish ----

TEST(RaceAnalysisTest, RetirementsOnlyOfCarsStillRacing) {
  struct Row {
    const char* name;
    void (*more)(LogBuilder&);
    std::vector<ReplayCs> retired;
  } rows[] = {
      {"leaves the race",
       [](LogBuilder& b) { b.event(500, LogEventKind::kLeft, kA); },
       {500}},
      {"leaves before the start",
       [](LogBuilder& b) { b.event(50, LogEventKind::kLeft, kA); },
       {}},
      {"to the garage, then leaves",
       [](LogBuilder& b) {
         // One retirement, at the time of going to the garage; leaving at 600 adds no second one.
         // In the next row, joining again takes the retirement back.
         b.event(500, LogEventKind::kGarage, kA);
         b.event(600, LogEventKind::kLeft, kA);
       },
       {500}},
      {"to the garage and back",
       [](LogBuilder& b) {
         b.event(500, LogEventKind::kGarage, kA);
         b.joined(600, kA, "Ann");
       },
       {}},
      // Lap 3 of a two-lap race: finished at 300.
      {"leaves having finished",
       [](LogBuilder& b) { b.event(500, LogEventKind::kLeft, kB); },
       {}},
      {"never reported",
       [](LogBuilder& b) {
         // Car 9 is announced but appears in no set, so it never took part in the race it leaves.
         b.joined(150, 9, "Ida");
         b.event(500, LogEventKind::kLeft, 9);
       },
       {}},
  };
  for (const Row& row : rows) {
    LogBuilder b;
    // Two laps and no nodes: that B has finished can be told from its lap count alone, and A,
    // still on lap 2 in both sets, is the car that can retire.
    b.start(100, rst(2, 0, 0));
    b.set(200, {onLap(car(kB, 1), 2, 0), onLap(car(kA, 2), 2, 0)});
    b.set(300, {onLap(car(kB, 1), 3, 0), onLap(car(kA, 2), 2, 0)});
    b.covered(0, 1000);
    row.more(b);
    const RaceAnalysis a = analyseRace(b.build());
    std::vector<ReplayCs> got;
    for (const Retirement& r : a.retirements)
      got.push_back(r.time);
    EXPECT_EQ(row.retired, got) << row.name;
  }
}

TEST(RaceAnalysisTest, StartAndFinish) {
  // Two laps of 100 nodes, the line at node 0. The leader is at node 90 of
  // lap 2, then 10 of lap 3: over the line halfway between.
  auto race = [](bool gap) {
    LogBuilder b;
    b.start(0, rst(2, 0, 0, 7));  // the listing at the scan's start
    b.start(100, rst(2, 100, 0));
    // It also has three laps instead of two. Taken as the race's length, that would leave the
    // leader, on lap 3 at 1020, with no finish.
    b.start(5000, rst(3, 100, 0));  // a restart later: not the start
    b.set(1000, {onLap(car(kA, 1), 2, 90), onLap(car(kB, 2), 2, 80)});
    b.set(1020, {onLap(car(kA, 1), 3, 10), onLap(car(kB, 2), 2, 99)});
    b.set(1040, {onLap(car(kA, 1), 3, 30), onLap(car(kB, 2), 3, 5)});
    if (gap)
      b.covered(0, 1000).covered(1020, 6000);
    else
      b.covered(0, 6000);
    return analyseRace(b.build());
  };
  const RaceAnalysis whole = race(false);
  // Comparing a number with an empty optional is simply unequal, so these checks need no test for
  // a value first.
  EXPECT_EQ(100, whole.start);
  EXPECT_EQ(1010, whole.finish);
  EXPECT_EQ(kA, whole.winner);
  EXPECT_EQ(1010, whole.car(kA)->finished);
  // Node 99 of lap 2, then 5 of lap 3: a sixth of the way.
  EXPECT_EQ(1023, whole.car(kB)->finished);

  const RaceAnalysis missed = race(true);
  EXPECT_EQ(100, missed.start);
  // The leader crossed the line between 1000 and 1020, inside the gap. B's crossing, between 1020
  // and 1040, is covered, but it must not be taken for the finish.
  EXPECT_FALSE(missed.finish);

  // Only the listing: no start covered, no finish looked for in vain.
  const RaceAnalysis listed = analyseRace(
      LogBuilder().start(0, rst(2, 100, 0, 7)).covered(0, 100).build());
  // A listing tells of a race already under way, so it gives no start, though its number of laps
  // is still taken.
  EXPECT_FALSE(listed.start);
  EXPECT_EQ(2, listed.log.laps);
}

// ---- The race at a moment ----

TEST(RaceAnalysisTest, StateAndOrderAtAMoment) {
  const RaceAnalysis a =
      analyseRace(LogBuilder()
                      .joined(0, 1, "Ann")
                      .joined(0, 2, "Bob")
                      .joined(0, 3, "Cy")
                      .joined(0, 4, "Di")
                      .set(100, {car(3, 3), car(1, 1), car(2, 2),
                                 car(4, 4, 0, k100Mps, kCciLag), car(5, 0)})
                      .event(150, LogEventKind::kPitLane, 2, kPitLaneEnter)
                      .event(160, LogEventKind::kLeft, 3)
                      .set(200, {car(1, 1), car(2, 2)})
                      .covered(100, 1000)
                      .covered(2000, 3000)
                      .build());
  struct Row {
    ReplayCs time;
    // Leader first, with cars in the lane, lagging or in an old set still in it; car 5, at
    // position 0, is left out. Car 3 drops out when it leaves at 160, before the next set shows it
    // missing.
    std::vector<byte> order;
    // The order less the cars not worth showing: car 4 lags, car 2 is in the lane from 150. A set
    // exactly kStaleSetCs old still gives candidates, at 400, and one hundredth later gives none.
    std::vector<byte> candidates;
  } rows[] = {
      {50, {}, {}},  // before the log
      {100, {1, 2, 3, 4}, {1, 2, 3}},
      {155, {1, 2, 3, 4}, {1, 3}},  // 2 in the pit lane
      {170, {1, 2, 4}, {1}},        // 3 gone
      {200, {1, 2}, {1}},
      {200 + kStaleSetCs, {1, 2}, {1}},
      {201 + kStaleSetCs, {1, 2}, {}},  // the latest set is old
      {1500, {}, {}},                   // a gap
      {2500, {}, {}},                   // a stretch without sets
  };
  for (const Row& row : rows) {
    EXPECT_EQ(row.order, a.orderAt(row.time)) << row.time;
    std::vector<byte> candidates;
    for (const CarState& s : a.stateAt(row.time)) {
      if (s.candidate)
        candidates.push_back(s.plid);
    }
    // stateAt gives the cars as the set lists them, here 3, 1, 2, 4, 5, so they are sorted by PLID
    // to be compared.
    std::sort(candidates.begin(), candidates.end());
    EXPECT_EQ(row.candidates, candidates) << row.time;
  }
  const std::vector<CarState> at155 = a.stateAt(155);
  // Cars without a position are included, unlike in orderAt. The indices below follow the set's
  // order, so [2] is car 2, [3] car 4 and [4] car 5.
  ASSERT_EQ(5u, at155.size());
  EXPECT_TRUE(at155[2].inPitLane);
  EXPECT_TRUE(at155[3].lagging);
  EXPECT_EQ(0, at155[4].position);
}

TEST(RaceAnalysisTest, TimeOnTheTrack) {
  const RaceAnalysis a = analyseRace(
      LogBuilder()
          .set(0, {car(1, 1), car(2, 2)})
          .set(100, {car(1, 1), car(2, 2)})
          .event(150, LogEventKind::kPitLane, 2, kPitLaneEnter)
          .set(200, {car(1, 1), car(2, 2)})
          .event(250, LogEventKind::kPitLane, 2, kPitLaneExit)
          .set(300, {car(1, 1), car(2, 2)})
          .set(400, {car(1, 1)})  // 2 not reported: not on the track
          .set(500, {car(1, 1), car(2, 2)})
          .covered(0, 500)
          .build());
  // Car 1 is in each set and stays out of the lane, so all the covered time is its own. Car 2
  // loses time both for the lane and for the set that lacks it.
  EXPECT_EQ(500, a.car(1)->onTrackCs);
  EXPECT_EQ(200, a.car(2)->onTrackCs);
}

TEST(RaceAnalysisTest, CarsNeverAnnouncedAreNamedByTheirNumber) {
  const RaceAnalysis a =
      analyseRace(LogBuilder()
                      .joined(0, 1, "^1Ann^7")
                      .set(100, {car(1, 1), car(7, 2), car(7, 3)})
                      .contact(110, 1, 8, 50)
                      .build());
  // The colour codes around the name are dropped for reading.
  EXPECT_EQ("Ann", a.nameOf(1));
  EXPECT_EQ("car 7", a.nameOf(7));
  EXPECT_EQ("car 8", a.nameOf(8));
  // Car 99 occurs nowhere in the log; a name is given all the same, so callers need no check
  // first.
  EXPECT_EQ("car 99", a.nameOf(99));
  EXPECT_EQ(2, a.car(7)->firstPosition);  // the first of a PLID twice counts
  // One note, although car 7 is in the set twice. Car 8 gets none: it is known from a contact, not
  // from a set.
  ASSERT_EQ(1u, a.notes.size());
  EXPECT_EQ("car 7 is reported but never announced", a.notes[0]);
}

TEST(RaceAnalysisTest, AnEmptyLogMeansNothing) {
  const RaceAnalysis a = analyseRace(RaceLog{});
  EXPECT_TRUE(a.cars.empty());
  EXPECT_TRUE(a.stateAt(0).empty());
  EXPECT_EQ(0, a.raceCs());
  EXPECT_EQ(
      "scan: 0 cars, 0:00 of race, 0 contacts, 0 overtakes, "
      "0 pit stops, 0 retirements: races/x.json",
      scanSummary(a, "races/x.json"));
}

TEST(RaceAnalysisTest, SummaryLine) {
  // One of each, with a start at 5 s: 298 s of race after it.
  const RaceAnalysis one =
      analyseRace(LogBuilder()
                      .joined(0, kA, "Ann")
                      .start(500, rst(5, 0, 0))
                      .set(600, {car(kB, 1), car(kA, 2)})
                      .set(620, {car(kA, 1), car(kB, 2)})
                      .contact(700, kA, kB, 10)
                      .event(800, LogEventKind::kPitLane, kA, kPitLaneEnter)
                      .event(900, LogEventKind::kPitLane, kA, kPitLaneExit)
                      .event(29000, LogEventKind::kLeft, kB)
                      .covered(0, 30300)
                      .build());
  // 30300 - 500 = 29800 hundredths, or 298 s. The contact counts though it is too slow for an
  // incident, and B leaves long after the pass, so the pass stays an overtake. A count of one
  // takes the singular.
  EXPECT_EQ(
      "scan: 2 cars, 4:58 of race, 1 contact, 1 overtake, 1 pit stop, "
      "1 retirement: races/final.json",
      scanSummary(one, "races/final.json"));

  // No start: all the covered time.
  const RaceAnalysis none = analyseRace(LogBuilder()
                                            .set(0, {car(1, 1)})
                                            .set(100, {car(2, 1)})
                                            .set(200, {car(3, 1)})
                                            .covered(0, 6000)
                                            .covered(7000, 13000)
                                            .build());
  // Two stretches of 60 s each; the 10 s between them are not counted. P1 changes hands in each
  // set, but no two cars are ever in the same one, so there is no overtake.
  EXPECT_EQ(
      "scan: 3 cars, 2:00 of race, 0 contacts, 0 overtakes, "
      "0 pit stops, 0 retirements: r.json",
      scanSummary(none, "r.json"));
}

TEST(RaceAnalysisTest, SummaryLineCountsSpinsWhenThereAreAny) {
  auto spinning = [](std::vector<ReplayCs> times) {
    LogBuilder b;
    b.joined(0, kA, "Ann");
    // Sets 5 s apart make exactly one minute from first to last. The spins asked for at 1000 and
    // 4000 are far more than kSpinGapCs apart and count as two.
    for (ReplayCs t = 0; t <= 6000; t += 500) {
      const bool spin = std::find(times.begin(), times.end(), t) != times.end();
      b.set(t, {moving(car(kA, 1), 20, 0, spin ? degrees(90) : 0)});
    }
    return scanSummary(analyseRace(b.build()), "r.json");
  };
  EXPECT_EQ(
      "scan: 1 car, 1:00 of race, 0 contacts, 0 overtakes, 0 pit stops, "
      "0 retirements: r.json",
      spinning({}));
  EXPECT_EQ(
      "scan: 1 car, 1:00 of race, 0 contacts, 0 overtakes, 0 pit stops, "
      "0 retirements, 1 spin: r.json",
      spinning({1000}));
  EXPECT_EQ(
      "scan: 1 car, 1:00 of race, 0 contacts, 0 overtakes, 0 pit stops, "
      "0 retirements, 2 spins: r.json",
      spinning({1000, 4000}));
}

}  // namespace
