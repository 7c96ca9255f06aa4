#include "race_analysis.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "race_test_records.h"

namespace {

using namespace race_test;

constexpr byte kA = 1;  // the attacker in the tables
constexpr byte kB = 2;  // the car ahead of it

// ---- Overtakes ----

// B leads A at 100 and A leads B at 120, unless a row says otherwise; the
// row's |more| adds to the log.
struct OvertakeRow {
  const char* name;
  void (*more)(LogBuilder&);
  std::vector<ReplayCs> times;  // the overtakes found
};

RaceLog passAt(void (*more)(LogBuilder&), ReplayCs t0 = 100,
               ReplayCs t1 = 120) {
  LogBuilder b;
  b.joined(0, kA, "Ann").joined(0, kB, "Bob");
  b.set(t0, {car(kB, 1), car(kA, 2)});
  b.set(t1, {car(kA, 1), car(kB, 2)});
  b.covered(0, 10000);
  more(b);
  return b.build();
}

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
         b.event(110, LogEventKind::kPitLane, kB, kPitLaneEnter);
       },
       {}},
      {"B in the pit lane since before",
       [](LogBuilder& b) {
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
         b.event(50, LogEventKind::kPitLane, kA, kPitLaneEnter);
         b.event(110, LogEventKind::kPitLane, kA, kPitLaneExit);
       },
       {}},
      {"B to the garage between the sets",
       [](LogBuilder& b) { b.event(110, LogEventKind::kGarage, kB); },
       {}},
      {"B retiring: leaves the race 30 s later",
       [](LogBuilder& b) {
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
    if (!a.overtakes.empty()) {
      EXPECT_EQ(kA, a.overtakes[0].attacker) << row.name;
      EXPECT_EQ(kB, a.overtakes[0].defender) << row.name;
      EXPECT_EQ(1, a.overtakes[0].position) << row.name;
      EXPECT_EQ(120, a.overtakes[0].shown) << row.name;
    }
  }
}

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

TEST(RaceAnalysisTest, OvertakeMomentRefinedByProgress) {
  struct Row {
    const char* name;
    IS_RST start;
    CompCar a0, b0, a1, b1;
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
  EXPECT_EQ((std::vector<byte>{kA, kB}), a.orderAt(100));
}

// ---- Battles ----

// A 10 cs apart from 0 to |until|; attacker kA at P2 |distance(t)| metres
// behind kB at P1, at |speed|.
RaceLog following(ReplayCs until, double (*distance)(ReplayCs),
                  word speed = k100Mps) {
  LogBuilder b;
  for (ReplayCs t = 0; t <= until; t += 10)
    b.set(t, {car(kB, 1, 1000 + distance(t), speed), car(kA, 2, 1000, speed)});
  return b.build();
}

TEST(RaceAnalysisTest, BattlesAtTheirEdges) {
  struct Row {
    const char* name;
    RaceLog log;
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
  pass.set(610, {car(kA, 1, 1060), car(kB, 2, 1055)});
  pass.set(620, {car(kA, 1, 1070), car(kB, 2, 1065)});
  const RaceAnalysis passed = analyseRace(pass.build());
  ASSERT_EQ(1u, passed.overtakes.size());
  // B attacking A after it, for 0.1 s, is none.
  ASSERT_EQ(1u, passed.battles.size());
  EXPECT_TRUE(passed.battles[0].endedInOvertake);
  EXPECT_EQ(610, passed.battles[0].to);

  // The defender goes into the pit lane at 300: no candidate any more.
  LogBuilder pits;
  for (ReplayCs t = 0; t <= 900; t += 10)
    pits.set(t, {car(kB, 1, 1050), car(kA, 2, 1000)});
  pits.event(305, LogEventKind::kPitLane, kB, kPitLaneEnter);
  const RaceAnalysis pitted = analyseRace(pits.build());
  ASSERT_EQ(0u, pitted.battles.size());

  // A gap in the log at 400: two battles at most, each cut there.
  LogBuilder gap;
  for (ReplayCs t = 0; t <= 1200; t += 10)
    gap.set(t, {car(kB, 1, 1050), car(kA, 2, 1000)});
  gap.covered(0, 400).covered(410, 1200);
  const RaceAnalysis cut = analyseRace(gap.build());
  ASSERT_EQ(1u, cut.battles.size());
  EXPECT_EQ(410, cut.battles[0].from);
  EXPECT_EQ(1200, cut.battles[0].to);
}

// ---- Contacts, yellow flags, pit stops ----

TEST(RaceAnalysisTest, ContactsAtThreeMetresASecondAreIncidents) {
  struct Row {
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
  EXPECT_FALSE(a.statusAt(3, 300) & kStatusYellow);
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
  EXPECT_TRUE(a.statusAt(4, 599) & kStatusPitLane);
  EXPECT_TRUE(a.statusAt(5, 760) & kStatusGarage);
  EXPECT_FALSE(a.statusAt(5, 760) & kStatusPitLane);
  EXPECT_FALSE(a.statusAt(6, 2500) & kStatusPitLane);
  ASSERT_EQ(1u, a.notes.size());
  EXPECT_EQ("event 6: pit-lane fact 9 is none the simulator sends, skipped",
            a.notes[0]);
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
         b.joined(150, 9, "Ida");
         b.event(500, LogEventKind::kLeft, 9);
       },
       {}},
  };
  for (const Row& row : rows) {
    LogBuilder b;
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
  EXPECT_EQ(100, whole.start);
  EXPECT_EQ(1010, whole.finish);
  EXPECT_EQ(kA, whole.winner);
  EXPECT_EQ(1010, whole.car(kA)->finished);
  // Node 99 of lap 2, then 5 of lap 3: a sixth of the way.
  EXPECT_EQ(1023, whole.car(kB)->finished);

  const RaceAnalysis missed = race(true);
  EXPECT_EQ(100, missed.start);
  EXPECT_FALSE(missed.finish);

  // Only the listing: no start covered, no finish looked for in vain.
  const RaceAnalysis listed = analyseRace(
      LogBuilder().start(0, rst(2, 100, 0, 7)).covered(0, 100).build());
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
    std::vector<byte> order;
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
    std::sort(candidates.begin(), candidates.end());
    EXPECT_EQ(row.candidates, candidates) << row.time;
  }
  const std::vector<CarState> at155 = a.stateAt(155);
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
  EXPECT_EQ("Ann", a.nameOf(1));
  EXPECT_EQ("car 7", a.nameOf(7));
  EXPECT_EQ("car 8", a.nameOf(8));
  EXPECT_EQ("car 99", a.nameOf(99));
  EXPECT_EQ(2, a.car(7)->firstPosition);  // the first of a PLID twice counts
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
  EXPECT_EQ(
      "scan: 3 cars, 2:00 of race, 0 contacts, 0 overtakes, "
      "0 pit stops, 0 retirements: r.json",
      scanSummary(none, "r.json"));
}

}  // namespace
