#include "viewing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

namespace {

const Race& race() {
  static const Race* r = new Race();
  return *r;
}

// A made-up moment of the race: cars 1 to 4 (some in the pit lane or in an
// incident) and the battles given as (attacker, defender).
struct Made {
  std::vector<byte> pitLane;
  std::vector<byte> incident;
  std::vector<std::pair<byte, byte>> battles;
};

RaceMoment moment(std::uint32_t time, const Made& made) {
  RaceMoment m;
  m.time = time;
  for (byte plid = 1; plid <= 4; ++plid) {
    RaceCar car{};
    car.plid = plid;
    car.record.PLID = plid;
    car.record.Position = plid;
    for (byte p : made.pitLane)
      car.inPitLane |= p == plid;
    for (byte p : made.incident)
      car.inIncident |= p == plid;
    m.cars.push_back(car);
  }
  for (auto [attacker, defender] : made.battles)
    m.battles.push_back({attacker, defender, attacker, 0.5});
  return m;
}

TEST(ViewingTally, ScreenTimeGoesToTheCarOnTheScreen) {
  ViewingTally tally(&race());
  struct Row {
    byte shown;  // 0: the free camera
    double seconds;
  } rows[] = {{7, 2.0}, {3, 1.5},  {0, 4.0}, {7, 0.5},
              {3, 2.0}, {1, 0.25}, {0, 0}};
  for (const Row& row : rows)
    tally.watch(moment(100, {}), row.shown, row.seconds);
  const ViewingSummary& v = tally.summary();
  EXPECT_DOUBLE_EQ(v.seconds, 10.25);
  EXPECT_DOUBLE_EQ(v.freeViewSeconds, 4.0);
  ASSERT_EQ(v.cars.size(), 3u);
  EXPECT_EQ(v.cars[0].plid, 3);  // most screen time first
  EXPECT_DOUBLE_EQ(v.cars[0].seconds, 3.5);
  EXPECT_EQ(v.cars[0].name, "^4Mia ^7Kovac");
  EXPECT_DOUBLE_EQ(v.screenTime(7), 2.5);
  EXPECT_DOUBLE_EQ(v.screenTime(1), 0.25);
  EXPECT_DOUBLE_EQ(v.screenTime(9), 0);
  tally.reset();
  EXPECT_TRUE(tally.summary().cars.empty());
  EXPECT_EQ(tally.summary().seconds, 0);
}

// The share counts only the time that a battle or an incident existed, and
// of it the time that a car in one was on the screen.
TEST(ViewingTally, ActionShareCountsTheTimeSomethingHappened) {
  struct Row {
    const char* what;
    Made made;
    byte shown;
    double action, actionShown;  // seconds added
  } rows[] = {
      {"nothing happens", {}, 1, 0, 0},
      {"the attacker of a battle", {{}, {}, {{2, 1}}}, 2, 1, 1},
      {"the defender of a battle", {{}, {}, {{2, 1}}}, 1, 1, 1},
      {"a car out of the battle", {{}, {}, {{2, 1}}}, 3, 1, 0},
      {"a car in an incident", {{}, {3, 4}, {}}, 4, 1, 1},
      {"a car out of it", {{}, {3, 4}, {}}, 1, 1, 0},
      {"the free camera", {{}, {}, {{2, 1}}}, 0, 1, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ViewingTally tally(&race());
    tally.watch(moment(100, row.made), row.shown, 1.0);
    EXPECT_DOUBLE_EQ(tally.summary().actionSeconds, row.action);
    EXPECT_DOUBLE_EQ(tally.summary().actionShownSeconds, row.actionShown);
    EXPECT_DOUBLE_EQ(tally.summary().actionShare(),
                     row.action > 0 ? row.actionShown : 1.0);
  }
}

TEST(ViewingTally, PitLaneOnTheScreenIsCounted) {
  ViewingTally tally(&race());
  tally.watch(moment(100, {{2}, {}, {}}), 1, 3.0);
  EXPECT_TRUE(tally.summary().pitLaneCarsShown.empty());
  tally.watch(moment(400, {{2}, {}, {}}), 2, 1.5);
  tally.watch(moment(550, {{}, {}, {}}), 2, 1.5);  // out of it again
  tally.watch(moment(700, {{2, 3}, {}, {}}), 2, 0.5);
  tally.watch(moment(750, {{2, 3}, {}, {}}), 3, 0.25);
  EXPECT_DOUBLE_EQ(tally.summary().pitLaneShownSeconds, 2.25);
  EXPECT_EQ(tally.summary().pitLaneCarsShown, (std::vector<byte>{2, 3}));
}

TEST(ViewingTally, IncidentIsTimedFromItsContactToItsFirstCarOnTheScreen) {
  RaceEvent contact{RaceEvent::Kind::kContact, 2000, 1, 9, 0, 4.5};
  struct Row {
    std::uint32_t time;
    byte shown;
    double shownAfter;  // after the look
  } rows[] = {
      {2000, 3, -1},   // another car
      {2010, 0, -1},   // the free camera
      {2030, 9, 0.3},  // car B
      {2100, 1, 0.3},  // car A later: the first look counts
  };
  ViewingTally tally(&race());
  tally.look(moment(1990, {}), 9);  // before the contact, nothing to time
  tally.contact(contact);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.time);
    tally.look(moment(row.time, {}), row.shown);
    ASSERT_EQ(tally.summary().incidents.size(), 1u);
    EXPECT_DOUBLE_EQ(tally.summary().incidents[0].shownAfter, row.shownAfter);
  }
  EXPECT_EQ(tally.summary().incidents[0].a, 1);
  EXPECT_EQ(tally.summary().incidents[0].b, 9);

  // A car of the incident shown only once it is over does not count.
  ViewingTally late(&race());
  late.contact(contact);
  late.look(moment(2499, {}), 4);
  late.look(moment(2500, {}), 1);
  late.watch(moment(2600, {}), 1, 1.0);
  EXPECT_EQ(late.summary().incidents[0].shownAfter, -1);
  // Already on the screen when it happens: at once.
  ViewingTally ready(&race());
  ready.contact(contact);
  ready.look(moment(2000, {}), 1);
  EXPECT_EQ(ready.summary().incidents[0].shownAfter, 0);
}

TEST(ViewingTally, OnlyAContactHardEnoughIsAnIncident) {
  struct Row {
    double closingSpeed;  // m/s
    bool incident;
  } rows[] = {{0.5, false}, {2.9, false}, {3.0, true}, {6.0, true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.closingSpeed);
    ViewingTally tally(&race());
    tally.contact({RaceEvent::Kind::kContact, 2000, 1, 9, 0, row.closingSpeed});
    EXPECT_EQ(tally.summary().incidents.size(), row.incident ? 1u : 0u);
  }
}

TEST(ViewingTally, SwitchesAreCounted) {
  ViewingTally tally(&race());
  for (int i = 0; i < 3; ++i)
    tally.switched();
  EXPECT_EQ(tally.summary().switches, 3);
}

// A script of the race's cars: an incident (cars 1 and 2) at 0:10.00, a
// touch too light to be one, a yellow flag at 0:20.00, an overtake at
// 0:30.00 and one for the lead at 0:45.00, a spin of car 9 at 0:50.00,
// and an overtake near the replay's end.
std::vector<RaceScriptEvent> script() {
  using Kind = RaceScriptEvent::Kind;
  return {
      {Kind::kStart, 5000, 5000, 0, 0, 0, 0, false, false},
      {Kind::kContact, 10000, 10000, 1, 2, 0, 4.5, true, false},
      {Kind::kContact, 12000, 12000, 3, 4, 0, 1.8, false, false},
      {Kind::kYellow, 20000, 26000, 5, 0, 0, 0, false, true},
      {Kind::kOvertake, 30000, 30000, 4, 3, 2, 0, false, false},
      {Kind::kPitStop, 40000, 60000, 6, 0, 0, 0, false, false},
      {Kind::kOvertake, 45000, 45000, 1, 2, 1, 0, false, false},
      {Kind::kSpin, 50000, 51100, 9, 0, 0, 0, false, false},
      {Kind::kOvertake, race().replayLength() * 10 - 1000,
       race().replayLength() * 10 - 1000, 7, 8, 5, 0, false, false},
  };
}

// A stretch of play with car |plid| on the screen, or a jump.
struct Step {
  std::uint32_t from, to;  // replay time, hundredths
  byte plid;               // 0: the free camera
  bool jump;
};

Step play(std::uint32_t from, std::uint32_t to, byte plid) {
  return {from, to, plid, false};
}
Step jump(std::uint32_t from, std::uint32_t to) { return {from, to, 0, true}; }

// Feeds |steps| to |tally| as the world does: play in steps of 0.05 s.
void feed(ViewingTally* tally, const std::vector<Step>& steps) {
  for (const Step& step : steps) {
    if (step.jump) {
      tally->jumped(step.from, step.to);
      continue;
    }
    for (std::uint32_t t = step.from; t < step.to;) {
      std::uint32_t next = std::min(step.to, t + 5);
      tally->watch(moment(next, {}), step.plid, (next - t) / 100.0);
      t = next;
    }
  }
}

TEST(ViewingTally, ScriptEventsAreListedWithTheirWindows) {
  ViewingTally tally(&race(), script());
  feed(&tally, {play(0, 100, 1), jump(100, race().replayLength())});
  using Kind = ViewingSummary::Window::Kind;
  struct Row {
    Kind kind;
    std::uint32_t time, from, to;
    byte a, b;
    int position;
  } incidents[] = {{Kind::kContact, 1000, 700, 1400, 1, 2, 0},
                   {Kind::kYellow, 2000, 1700, 2400, 5, 0, 0},
                   // A spin is an incident of its car alone.
                   {Kind::kSpin, 5000, 4700, 5400, 9, 0, 0}},
    overtakes[] = {
        {Kind::kOvertake, 3000, 2700, 3200, 4, 3, 2},
        {Kind::kOvertake, 4500, 4200, 4700, 1, 2, 1},
        // Clipped to the replay.
        {Kind::kOvertake, race().replayLength() - 100,
         race().replayLength() - 400, race().replayLength(), 7, 8, 5},
    };
  ViewingSummary v = tally.summary();
  auto check = [](const std::vector<ViewingSummary::Window>& got,
                  const auto& rows) {
    ASSERT_EQ(got.size(), std::size(rows));
    for (std::size_t i = 0; i < got.size(); ++i) {
      SCOPED_TRACE(rows[i].time);
      EXPECT_EQ(got[i].kind, rows[i].kind);
      EXPECT_EQ(got[i].time, rows[i].time);
      EXPECT_EQ(got[i].from, rows[i].from);
      EXPECT_EQ(got[i].to, rows[i].to);
      EXPECT_EQ(got[i].a, rows[i].a);
      EXPECT_EQ(got[i].b, rows[i].b);
      EXPECT_EQ(got[i].position, rows[i].position);
      EXPECT_TRUE(got[i].skipped) << "jumped over";
      EXPECT_EQ(got[i].shownSeconds, 0);
    }
  };
  check(v.incidentWindows, incidents);
  check(v.overtakeWindows, overtakes);
  EXPECT_DOUBLE_EQ(v.overtakeWindows.back().windowSeconds(), 4.0);
}

// How long one of an event's cars was on the screen in its window: the
// contact of cars 1 and 2 at 0:10.00 (window 0:07.00 to 0:14.00), the
// overtake of car 4 on car 3 at 0:30.00 (0:27.00 to 0:32.00).
TEST(ViewingTally, ScriptEventsAreJudgedByTheirWindows) {
  constexpr std::uint32_t kContact = 1000, kOvertake = 3000, kSpin = 5000;
  struct Judged {
    bool listed;
    double shown, played;  // seconds of the window
    bool skipped;
  };
  struct Row {
    const char* what;
    std::uint32_t event;  // kContact, kOvertake or kSpin
    Judged judged;
    std::vector<Step> steps;
  } rows[] = {
      {"an incident on the screen throughout",
       kContact,
       {true, 7, 7, false},
       {play(600, 1500, 1)}},
      {"an incident on the screen in part",
       kContact,
       {true, 3, 7, false},
       {play(600, 900, 5), play(900, 1200, 2), play(1200, 1500, 0)}},
      {"an incident not on the screen",
       kContact,
       {true, 0, 7, false},
       {play(600, 1500, 5)}},
      {"an overtake on the screen throughout",
       kOvertake,
       {true, 5, 5, false},
       {play(2600, 3300, 3)}},
      {"an overtake on the screen in part",
       kOvertake,
       {true, 2.5, 5, false},
       {play(2600, 2950, 4), play(2950, 3300, 1)}},
      {"an overtake not on the screen",
       kOvertake,
       {true, 0, 5, false},
       {play(2600, 3300, 0)}},
      {"a jump over an incident skips it",
       kContact,
       {true, 1, 1, true},
       {play(600, 800, 1), jump(800, 1600), play(1600, 1700, 1)}},
      {"a jump into a window before the event plays the rest",
       kContact,
       {true, 4.5, 4.5, false},
       {play(600, 700, 5), jump(700, 950), play(950, 1500, 2)}},
      {"a jump back over an overtake lists it, skipped",
       kOvertake,
       {true, 1, 1, true},
       {play(3100, 3200, 4), jump(3200, 2000), play(2000, 2100, 4)}},
      {"a window played twice counts once",
       kContact,
       {true, 7, 7, false},
       {play(600, 1500, 2), jump(1500, 600), play(600, 1500, 5)}},
      {"a spin with its car on the screen in part",
       kSpin,
       {true, 6, 7, false},
       {play(4600, 5000, 9), play(5000, 5100, 2), play(5100, 5500, 9)}},
      {"an event the replay did not reach is not listed",
       kOvertake,
       {false, 0, 0, false},
       {play(2600, 2900, 4)}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ViewingTally tally(&race(), script());
    feed(&tally, row.steps);
    ViewingSummary v = tally.summary();
    const auto& windows =
        row.event == kOvertake ? v.overtakeWindows : v.incidentWindows;
    auto it = std::find_if(windows.begin(), windows.end(),
                           [&row](const ViewingSummary::Window& w) {
                             return w.time == row.event;
                           });
    ASSERT_EQ(it != windows.end(), row.judged.listed);
    if (!row.judged.listed)
      continue;
    EXPECT_NEAR(it->shownSeconds, row.judged.shown, 1e-9);
    EXPECT_NEAR(it->playedSeconds, row.judged.played, 1e-9);
    EXPECT_EQ(it->skipped, row.judged.skipped);
  }
}

TEST(ViewingTally, JumpsAreCountedAndNotWatched) {
  ViewingTally tally(&race(), script());
  feed(&tally, {play(0, 500, 1), jump(500, 2000), play(2000, 2100, 1),
                jump(2100, 1000), jump(1000, 1000), play(1000, 1100, 0)});
  ViewingSummary v = tally.summary();
  EXPECT_NEAR(v.seconds, 7.0, 1e-9);
  EXPECT_EQ(v.jumps, 2) << "a seek to where the replay is moves nothing";
  EXPECT_DOUBLE_EQ(v.jumpedSeconds, 15.0) << "a jump back skips nothing";
  tally.reset();
  v = tally.summary();
  EXPECT_EQ(v.jumps, 0);
  EXPECT_TRUE(v.incidentWindows.empty());
  EXPECT_TRUE(v.overtakeWindows.empty());
}

}  // namespace
