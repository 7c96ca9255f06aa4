#include "race.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <set>

#include "insim_ids.h"
#include "panel_text.h"

namespace {

constexpr double kUnits = 65536.0;
constexpr double kSpeedUnits = 327.68;

const Race& race() {
  static const Race* r = new Race();
  return *r;
}

double metresApart(const CompCar& a, const CompCar& b) {
  double dx = (a.X - static_cast<double>(b.X)) / kUnits;
  double dy = (a.Y - static_cast<double>(b.Y)) / kUnits;
  double dz = (a.Z - static_cast<double>(b.Z)) / kUnits;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

double speedOf(const CompCar& c) { return c.Speed / kSpeedUnits; }

std::vector<int> order(const RaceMoment& m) {
  std::vector<int> plids;
  for (const RaceCar& c : m.cars)
    plids.push_back(c.plid);
  return plids;
}

std::string lower(std::string s) {
  for (char& c : s)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

TEST(Race, TwelveDriversWithNamesThatTellThemApart) {
  const std::vector<RaceDriver>& drivers = race().drivers();
  ASSERT_EQ(drivers.size(), 12u);
  std::set<int> plids;
  for (const RaceDriver& d : drivers) {
    SCOPED_TRACE(d.name);
    plids.insert(d.plid);
    EXPECT_GE(d.plid, 1);
    EXPECT_LT(d.name.size(), sizeof(IS_NPL::PName)) << "no room for the zero";
    EXPECT_LE(d.plate.size(), sizeof(IS_NPL::Plate));
    EXPECT_NE(d.name.find('^'), std::string::npos) << "colour codes";
    EXPECT_EQ(race().driver(d.plid), &d);
    // A name typed as a part of it finds this driver alone: no plain name
    // holds another.
    for (const RaceDriver& other : drivers) {
      if (&other != &d) {
        EXPECT_EQ(
            lower(stripColours(other.name)).find(lower(stripColours(d.name))),
            std::string::npos)
            << other.name;
      }
    }
  }
  EXPECT_EQ(plids.size(), 12u);
  // PLIDs are ids, not places: they have gaps, and the race order is not
  // theirs.
  EXPECT_GT(*plids.rbegin(), 12);
  EXPECT_EQ(race().driver(11), nullptr);
  EXPECT_NE(drivers.front().plid, 1);
}

TEST(Race, EventsComeAtTheirTimes) {
  const std::vector<RaceEvent>& events = race().events();
  ASSERT_EQ(events.size(), 4u);
  EXPECT_TRUE(std::is_sorted(
      events.begin(), events.end(),
      [](const RaceEvent& a, const RaceEvent& b) { return a.time < b.time; }));
  using Kind = RaceEvent::Kind;
  const RaceEvent& contact = race().event(Kind::kContact);
  EXPECT_EQ(contact.time, 2000u);
  EXPECT_EQ(contact.plid, 1);   // Ruth Okafor, the lower PLID: car A
  EXPECT_EQ(contact.other, 9);  // Tomas Berg
  const RaceEvent& retire = race().event(Kind::kRetire);
  EXPECT_EQ(retire.time, 4500u);
  EXPECT_EQ(retire.plid, 6);  // Dev Rao
  const RaceEvent& pitIn = race().event(Kind::kPitLane, 1);
  const RaceEvent& pitOut = race().event(Kind::kPitLane, 0);
  EXPECT_EQ(pitIn.plid, 2);  // Kai Moreno
  EXPECT_EQ(pitOut.plid, 2);
  EXPECT_GE(pitIn.time, 2800u);
  EXPECT_LE(pitIn.time, 3000u);
  // Through the pit lane at its limit, with a stop: half a minute.
  EXPECT_NEAR((pitOut.time - pitIn.time) / 100.0, 30.0, 0.5);

  // The state each event announces holds from its time on, and not a
  // hundredth before.
  struct Row {
    std::uint32_t time;
    bool pitCarInPitLane, retiredCarInRace;
  } rows[] = {
      {pitIn.time - 1, false, true},  {pitIn.time, true, true},
      {retire.time - 1, true, true},  {retire.time, true, false},
      {pitOut.time - 1, true, false}, {pitOut.time, false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.time);
    RaceMoment m = race().at(row.time);
    EXPECT_EQ(m.inPitLane(2), row.pitCarInPitLane);
    EXPECT_EQ(m.car(6) != nullptr, row.retiredCarInRace);
  }
}

TEST(Race, PositionsFollowTheDistanceCoveredAndChange) {
  struct Row {
    std::uint32_t time;
    std::vector<int> order;  // PLIDs, leader first
  } rows[] = {
      {0, {7, 3, 12, 5, 9, 1, 14, 4, 10, 2, 8, 6}},
      // Mia has passed Alex for the lead, Dev has passed Yuki.
      {2000, {3, 7, 12, 5, 9, 1, 14, 4, 10, 2, 6, 8}},
      // Slowed by the contact, Ruth has lost a place to Sam.
      {2600, {3, 7, 12, 5, 9, 14, 1, 4, 10, 2, 6, 8}},
      // Kai in the pit lane has dropped to last; Ivy has passed Nico.
      {4000, {3, 7, 12, 5, 9, 14, 1, 10, 4, 6, 8, 2}},
      // Dev has retired.
      {6000, {3, 7, 12, 5, 9, 14, 1, 10, 4, 8, 2}},
      // Lena has passed Jonas, Ruth has passed Sam, Alex leads again.
      {13000, {7, 3, 5, 12, 9, 1, 14, 10, 4, 8, 2}},
      {30000, {7, 3, 5, 12, 1, 9, 14, 10, 4, 8, 2}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.time);
    EXPECT_EQ(order(race().at(row.time)), row.order);
  }
  for (std::uint32_t t = 0; t <= 30000; t += 250) {
    RaceMoment m = race().at(t);
    for (std::size_t i = 0; i < m.cars.size(); ++i) {
      EXPECT_EQ(m.cars[i].record.Position, i + 1);
      if (i > 0) {
        EXPECT_GE(m.cars[i - 1].distance, m.cars[i].distance);
      }
    }
  }
}

TEST(Race, BattlesFormAndBreakUp) {
  struct Battle {
    int position, attacker, defender;
  };
  struct Row {
    std::uint32_t time;
    std::vector<Battle> battles;
  } rows[] = {
      {500, {{2, 3, 7}, {4, 5, 12}, {6, 1, 9}, {12, 6, 8}}},
      // Lena has dropped back from Jonas; Ivy closes on Nico.
      {1200, {{2, 3, 7}, {6, 1, 9}, {9, 10, 4}, {12, 6, 8}}},
      // Mia ahead now, Alex attacks; Ruth slowed by the contact is out of
      // hers.
      {2200, {{2, 7, 3}, {9, 10, 4}, {12, 8, 6}}},
      // The leaders have drawn apart.
      {4700, {{7, 1, 14}, {9, 4, 10}}},
      // Nobody is within a second of anybody.
      {6000, {}},
      {9000, {{4, 5, 12}, {7, 1, 14}}},
      {13000, {{2, 3, 7}, {4, 12, 5}, {6, 1, 9}, {7, 14, 1}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.time);
    RaceMoment m = race().at(row.time);
    ASSERT_EQ(m.battles.size(), row.battles.size());
    for (std::size_t i = 0; i < row.battles.size(); ++i) {
      const RaceBattle& b = m.battles[i];
      EXPECT_EQ(b.position, row.battles[i].position);
      EXPECT_EQ(b.attacker, row.battles[i].attacker);
      EXPECT_EQ(b.defender, row.battles[i].defender);
      EXPECT_TRUE(m.inBattle(b.attacker) && m.inBattle(b.defender));
    }
    EXPECT_EQ(m.hasAction(), !row.battles.empty() || m.inIncident(1));
  }
}

// The battles are what the car reports say: adjacent positions, both cars
// on the track, distance over the attacker's speed (at least 10 m/s) no
// more than a second.
TEST(Race, BattlesAreWhatTheReportsSay) {
  int seen = 0, without = 0;
  for (std::uint32_t t = 0; t <= 30000; t += 50) {
    RaceMoment m = race().at(t);
    std::vector<RaceBattle> expected;
    for (std::size_t i = 1; i < m.cars.size(); ++i) {
      const RaceCar& a = m.cars[i];
      const RaceCar& d = m.cars[i - 1];
      if (a.inPitLane || d.inPitLane)
        continue;
      double gap = metresApart(a.record, d.record) /
                   std::max(Race::kLeastBattleSpeed, speedOf(a.record));
      if (gap <= Race::kBattleGap)
        expected.push_back({a.plid, d.plid, static_cast<int>(i + 1), gap});
    }
    ASSERT_EQ(m.battles.size(), expected.size()) << t;
    for (std::size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(m.battles[i].attacker, expected[i].attacker);
      EXPECT_NEAR(m.battles[i].gap, expected[i].gap, 1e-9);
    }
    seen += !m.battles.empty();
    without += m.battles.empty();
  }
  // Battles most of the time, and some time without any.
  EXPECT_GT(seen, 400);
  EXPECT_GT(without, 20);
}

TEST(Race, PitCarCrawlsThroughThePitLaneAndStops) {
  const RaceEvent& in = race().event(RaceEvent::Kind::kPitLane, 1);
  const RaceEvent& out = race().event(RaceEvent::Kind::kPitLane, 0);
  double stopped = 0, slowest = 1e9, fastest = 0;
  for (std::uint32_t t = in.time; t < out.time; t += 10) {
    SCOPED_TRACE(t);
    RaceMoment m = race().at(t);
    const RaceCar* kai = m.car(2);
    ASSERT_NE(kai, nullptr);
    EXPECT_TRUE(kai->inPitLane);
    EXPECT_FALSE(m.inBattle(2));
    double speed = speedOf(kai->record);
    slowest = std::min(slowest, speed);
    fastest = std::max(fastest, speed);
    if (speed < 0.01)
      stopped += 0.1;
    // Beside the main straight, outside it.
    EXPECT_LE(std::fabs(kai->record.X / kUnits), Race::kStraight / 2 + 0.5);
    EXPECT_LE(kai->record.Y / kUnits, -Race::kBendRadius + 0.01);
    EXPECT_GE(kai->record.Y / kUnits, -Race::kBendRadius - 14.01);
  }
  EXPECT_NEAR(stopped, 5.0, 0.15) << "the stop at the box";
  EXPECT_EQ(slowest, 0);
  EXPECT_LE(fastest, 36.5) << "no faster than it came in";
  // Mid-lane it keeps the limit, 14 m out.
  RaceMoment mid = race().at(in.time + 500);
  EXPECT_NEAR(speedOf(mid.car(2)->record), 22.0, 0.01);
  EXPECT_NEAR(mid.car(2)->record.Y / kUnits, -Race::kBendRadius - 14, 0.01);
  // It comes out last, a lap not lost.
  RaceMoment after = race().at(out.time + 100);
  EXPECT_EQ(after.position(2), static_cast<int>(after.cars.size()));
  EXPECT_LT(after.cars.front().distance - after.car(2)->distance,
            Race::lapLength());
}

TEST(Race, ContactSlowsOneCarUnderAYellowFlag) {
  struct Row {
    std::uint32_t time;
    bool yellow;    // Ruth shows CCI_YELLOW
    bool incident;  // both cars are in an incident
  } rows[] = {
      {1999, false, false}, {2000, true, true},   {2200, true, true},
      {2399, true, true},   {2400, false, true},  {2499, false, true},
      {2500, false, false}, {3000, false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.time);
    RaceMoment m = race().at(row.time);
    EXPECT_EQ((m.car(1)->record.Info & kCciYellow) != 0, row.yellow);
    EXPECT_EQ((m.car(9)->record.Info & kCciYellow) != 0, false);
    EXPECT_EQ(m.inIncident(1), row.incident);
    EXPECT_EQ(m.inIncident(9), row.incident);
    EXPECT_EQ(m.hasAction(), true);  // a battle, or the incident
    for (const RaceCar& c : m.cars) {
      if (c.plid != 1 && c.plid != 9) {
        EXPECT_FALSE(c.inIncident);
      }
    }
  }
  // The two are side by side when they touch; under the flag Ruth crawls.
  RaceMoment touch = race().at(2000);
  EXPECT_LT(metresApart(touch.car(1)->record, touch.car(9)->record), 5.0);
  RaceMoment limping = race().at(2200);
  EXPECT_LT(speedOf(limping.car(1)->record),
            0.5 * speedOf(limping.car(9)->record));
  EXPECT_GT(speedOf(limping.car(1)->record), 10.0);

  IS_CON con = race().contactRecord(race().event(RaceEvent::Kind::kContact));
  EXPECT_EQ(con.Size, sizeof(IS_CON));
  EXPECT_EQ(con.Type, ISP_CON);
  EXPECT_EQ(con.ReqI, 0);
  EXPECT_GE(con.SpClose & 0x0FFF, 30) << "3 m/s or more";
  EXPECT_EQ(con.SpClose & 0x0FFF, 45);
  EXPECT_EQ(con.Time, 2000);
  EXPECT_LT(con.A.PLID, con.B.PLID);
  EXPECT_EQ(con.A.PLID, 1);
  EXPECT_EQ(con.B.PLID, 9);
  EXPECT_EQ(con.A.X, touch.car(1)->record.X / 4096);
  EXPECT_EQ(con.B.Y, touch.car(9)->record.Y / 4096);
  EXPECT_NEAR(con.B.Speed, speedOf(touch.car(9)->record), 1.0);
}

TEST(Race, RetiredCarLeavesTheReports) {
  struct Row {
    std::uint32_t time;
    std::size_t cars;
  } rows[] = {{0, 12}, {4499, 12}, {4500, 11}, {30000, 11}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.time);
    RaceMoment m = race().at(row.time);
    EXPECT_EQ(m.cars.size(), row.cars);
    std::vector<byte> plids = race().plidsInRace(row.time);
    EXPECT_EQ(plids.size(), row.cars);
    EXPECT_TRUE(std::is_sorted(plids.begin(), plids.end()));
    bool in = row.cars == 12;
    EXPECT_EQ(std::count(plids.begin(), plids.end(), 6), in ? 1 : 0);
    std::size_t reported = 0;
    for (const IS_MCI& mci : race().reportRound(row.time)) {
      for (int i = 0; i < mci.NumC; ++i) {
        if (!in) {
          EXPECT_NE(mci.Info[i].PLID, 6);
        }
        ++reported;
      }
    }
    EXPECT_EQ(reported, row.cars);
  }
}

TEST(Race, ReportRoundHoldsEveryCarInPlidOrder) {
  RaceMoment m = race().at(3100);
  std::vector<IS_MCI> round = race().reportRound(3100);
  ASSERT_EQ(round.size(), 2u);
  EXPECT_EQ(round[0].NumC, 8);
  EXPECT_EQ(round[1].NumC, 4);
  int last = 0;
  for (const IS_MCI& mci : round) {
    EXPECT_EQ(mci.Type, ISP_MCI);
    EXPECT_EQ(mci.Size, 4 + 28 * mci.NumC);
    for (int i = 0; i < mci.NumC; ++i) {
      const CompCar& c = mci.Info[i];
      EXPECT_GT(c.PLID, last);
      last = c.PLID;
      EXPECT_EQ(c.Info & (kCciFirst | kCciLast), 0) << "the world marks sets";
      EXPECT_EQ(std::memcmp(&c, &m.car(c.PLID)->record, sizeof(CompCar)), 0);
    }
  }
}

// Every car drives the track: it moves as fast as its Speed says, faces
// where it goes, stays on the track (or in the pit lane), and reports a
// node, a lap and a height that fit.
TEST(Race, CarsDriveTheTrackAsTheyReport) {
  const double r = Race::kBendRadius, half = Race::kStraight / 2;
  std::vector<CompCar> before;
  double slowest = 1e9, fastest = 0;
  for (std::uint32_t t = 0; t <= 12000; t += 2) {
    RaceMoment m = race().at(t);
    for (const RaceCar& car : m.cars) {
      const CompCar& c = car.record;
      SCOPED_TRACE(testing::Message() << "car " << int{c.PLID} << " at " << t);
      double x = c.X / kUnits, y = c.Y / kUnits, z = c.Z / kUnits;
      double off;  // metres from the track's centre line
      if (std::fabs(x) <= half)
        off = std::fabs(std::fabs(y) - r);
      else
        off = std::fabs(std::hypot(std::fabs(x) - half, y) - r);
      EXPECT_LE(off, car.inPitLane ? 14.01 : 0.01);
      EXPECT_GE(z, 0.49);
      EXPECT_LE(z, 3.51);
      EXPECT_LT(c.Node, Race::kNodes);
      EXPECT_GE(c.Lap, 3);
      EXPECT_EQ(c.Heading, c.Direction);
      double speed = speedOf(c);
      if (!car.inPitLane) {
        slowest = std::min(slowest, speed);
        fastest = std::max(fastest, speed);
      }
      for (const CompCar& b : before) {
        if (b.PLID != c.PLID)
          continue;
        double dx = (c.X - static_cast<double>(b.X)) / kUnits;
        double dy = (c.Y - static_cast<double>(b.Y)) / kUnits;
        double moved = std::hypot(dx, dy);
        EXPECT_NEAR(moved, (speed + speedOf(b)) / 2 * 0.02, 0.35);
        if (moved > 0.1) {
          double h = b.Heading / 65536.0 * 6.283185307179586;
          EXPECT_GT(-std::sin(h) * dx + std::cos(h) * dy, 0.95 * moved)
              << "faces where it goes";
        }
      }
    }
    before.clear();
    for (const RaceCar& car : m.cars)
      before.push_back(car.record);
  }
  EXPECT_GT(slowest, 10.0) << "nobody stops on the track";
  EXPECT_LT(slowest, 20.0) << "the car slowed by the contact";
  EXPECT_GT(fastest, 60.0);
  EXPECT_LT(fastest, 75.0);
}

TEST(Race, IsAFunctionOfTheReplayTimeAlone) {
  Race again;
  for (std::uint32_t t : {0u, 2000u, 2816u, 4500u, 7777u, 29999u}) {
    SCOPED_TRACE(t);
    std::vector<IS_MCI> a = race().reportRound(t), b = again.reportRound(t);
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i)
      EXPECT_EQ(std::memcmp(&a[i], &b[i], sizeof(IS_MCI)), 0);
    std::vector<IS_MCI> later = race().reportRound(t);
    EXPECT_EQ(std::memcmp(&a[0], &later[0], sizeof(IS_MCI)), 0);
  }
}

}  // namespace
