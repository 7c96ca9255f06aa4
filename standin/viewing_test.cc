#include "viewing.h"

#include <gtest/gtest.h>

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

}  // namespace
