#include "race.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <tuple>

#include "insim_ids.h"
#include "insim_util.h"
#include "panel_text.h"

namespace {

using Kind = RaceScriptEvent::Kind;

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

// The script's events of |kind|, in order.
std::vector<RaceScriptEvent> scripted(Kind kind) {
  std::vector<RaceScriptEvent> out;
  for (const RaceScriptEvent& e : race().script())
    if (e.kind == kind)
      out.push_back(e);
  return out;
}

// The replay time (hundredths) of a script event.
std::uint32_t hundredths(std::uint32_t ms) { return ms / 10; }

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

// The names as the simulator sends them: a Latin-1 name as it is, one in
// another code page switched to it and back, one in a double-byte code
// page whose character's second byte is a caret, one with an escape; and
// each as a person reads it.
TEST(Race, NamesAreTheSimulatorsBytes) {
  struct Row {
    byte plid;
    std::string bytes;  // PName
    std::string shown;
  } rows[] = {
      {7, "^1Alex ^7Brand", "Alex Brand"},
      // ^E is code page 1250: 0xA3 is L with a stroke; ^L back to 1252 for
      // u with a diaeresis, 0xFC.
      {14,
       "^E\xA3ukasz ^LM\xFC"
       "ller",
       "Łukasz Müller"},
      // ^C is code page 1251.
      {4, "^1^C\xC4\xEC\xE8\xF2\xF0\xE8\xE9 ^7\xC2\xEE\xEB\xEA\xEE\xE2",
       "Дмитрий Волков"},
      // ^v is |; ^J is Shift-JIS, where katakana TA is 0x83 0x5E.
      {8, "^3JP^v^7^J\x83\x86\x83\x4C \x83\x5E\x83\x69\x83\x4A",
       "JP|ユキ タナカ"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.shown);
    const RaceDriver* d = race().driver(row.plid);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->name, row.bytes);
    EXPECT_EQ(d->shown, row.shown);
  }
  // Every other name is Latin-1 and reads as it is without its colours.
  int others = 0;
  for (const RaceDriver& d : race().drivers()) {
    bool listed = false;
    for (const Row& row : rows)
      listed |= row.plid == d.plid && row.plid != 7;
    if (listed)
      continue;
    ++others;
    EXPECT_EQ(d.shown, stripColours(d.name)) << d.name;
    for (char c : d.name)
      EXPECT_LT(static_cast<unsigned char>(c), 0x80) << d.name;
    EXPECT_FALSE(d.user.empty());
  }
  EXPECT_EQ(others, 9);
}

// The field stands on the grid, two by two behind the line, until the
// start; every car gets away about 0.3 s after it.
TEST(Race, FieldStandsOnTheGridUntilTheStart) {
  EXPECT_EQ(race().startTime(), 500u);
  const RaceEvent& start = race().event(RaceEvent::Kind::kStart);
  EXPECT_EQ(start.kind, RaceEvent::Kind::kStart);
  EXPECT_EQ(start.time, race().startTime());
  EXPECT_EQ(race().events().front().kind, RaceEvent::Kind::kStart);
  struct Row {
    std::uint32_t time;
    bool moving;
  } rows[] = {{0, false},   {250, false}, {500, false},
              {525, false}, {535, true},  {700, true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.time);
    RaceMoment m = race().at(row.time);
    ASSERT_EQ(m.cars.size(), 12u);
    EXPECT_EQ(order(m), order(race().at(0))) << "nobody passes off the line";
    for (std::size_t i = 0; i < m.cars.size(); ++i) {
      const RaceCar& car = m.cars[i];
      SCOPED_TRACE(int{car.plid});
      EXPECT_EQ(car.plid, race().drivers()[i].plid) << "in grid order";
      EXPECT_EQ(car.record.Speed > 0, row.moving);
      if (!row.moving) {
        // Behind the line on lap 0, each place 8 m behind the one before,
        // pole on the inside (+Y) and the places beside it alternating.
        double expectedX =
            -(Race::kPoleBehindLine + Race::kGridSpacing * static_cast<int>(i));
        double side = i % 2 == 0 ? Race::kGridStagger : -Race::kGridStagger;
        EXPECT_NEAR(car.record.X / kUnits, expectedX, 0.01);
        EXPECT_NEAR(car.record.Y / kUnits, -Race::kBendRadius + side, 0.01);
        EXPECT_EQ(car.record.Lap, 0);
        EXPECT_GT(car.record.Node, Race::kNodes * 9 / 10);
        EXPECT_EQ(car.record.Direction, 49152) << "along +X";
      }
    }
  }
}

// What the race holds: a whole race, from the start to the flag, and the
// script's counts of everything a scan of it should find.
TEST(Race, ScriptHoldsAWholeRace) {
  struct Row {
    Kind kind;
    std::size_t least, most;
  } rows[] = {
      {Kind::kStart, 1, 1},   {Kind::kOvertake, 10, 30}, {Kind::kContact, 3, 3},
      {Kind::kYellow, 2, 2},  {Kind::kPitStop, 2, 2},    {Kind::kRetire, 1, 1},
      {Kind::kFinish, 1, 12},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(static_cast<int>(row.kind));
    std::size_t n = scripted(row.kind).size();
    EXPECT_GE(n, row.least);
    EXPECT_LE(n, row.most);
  }
  const std::vector<RaceScriptEvent>& script = race().script();
  EXPECT_TRUE(
      std::is_sorted(script.begin(), script.end(),
                     [](const RaceScriptEvent& a, const RaceScriptEvent& b) {
                       return a.timeMs < b.timeMs;
                     }));
  EXPECT_EQ(script.front().kind, Kind::kStart);
  EXPECT_EQ(script.front().timeMs, race().startTime() * 10);

  // At least one overtake for the lead.
  std::vector<RaceScriptEvent> overtakes = scripted(Kind::kOvertake);
  EXPECT_GE(
      std::count_if(overtakes.begin(), overtakes.end(),
                    [](const RaceScriptEvent& e) { return e.position == 1; }),
      1);
  for (const RaceScriptEvent& e : overtakes) {
    EXPECT_NE(e.plid, e.other);
    EXPECT_GE(e.position, 1);
    EXPECT_EQ(e.endMs, e.timeMs);
  }

  // A light touch, and two incidents.
  std::vector<RaceScriptEvent> contacts = scripted(Kind::kContact);
  int light = 0, incidents = 0;
  for (const RaceScriptEvent& c : contacts) {
    EXPECT_LT(c.plid, c.other) << "car A has the lower PLID";
    EXPECT_EQ(c.incident, c.closingSpeed >= 3.0);
    light += c.closingSpeed > 0 && c.closingSpeed < 3.0;
    incidents += c.incident;
  }
  EXPECT_EQ(light, 1);
  EXPECT_EQ(incidents, 2);

  // Two cars stop in the pits, each once.
  std::vector<RaceScriptEvent> pits = scripted(Kind::kPitStop);
  ASSERT_EQ(pits.size(), 2u);
  EXPECT_NE(pits[0].plid, pits[1].plid);
  for (const RaceScriptEvent& p : pits)
    EXPECT_NEAR((p.endMs - p.timeMs) / 1000.0, 30.0, 0.5);

  // One yellow flag over a slow car, one over a car standing on the track.
  std::vector<RaceScriptEvent> yellows = scripted(Kind::kYellow);
  ASSERT_EQ(yellows.size(), 2u);
  EXPECT_FALSE(yellows[0].stopped);
  EXPECT_TRUE(yellows[1].stopped);

  // The finish: the winner first, the others in their places; the replay
  // ends a few seconds after the winner's.
  std::vector<RaceScriptEvent> finish = scripted(Kind::kFinish);
  for (std::size_t i = 0; i < finish.size(); ++i)
    EXPECT_EQ(finish[i].position, static_cast<int>(i + 1));
  std::uint32_t flag = hundredths(finish[0].timeMs);
  EXPECT_GE(race().replayLength(), flag + 300);
  EXPECT_LE(race().replayLength(), flag + 1500);
  // About five minutes of racing.
  EXPECT_GE(flag - race().startTime(), 27000u);
  EXPECT_LE(flag - race().startTime(), 33000u);
  // The winner is the leader whose lap count passes the race's there.
  RaceMoment before = race().at(flag - 1), at = race().at(flag);
  EXPECT_EQ(before.cars.front().record.Lap, Race::kLaps);
  EXPECT_EQ(at.cars.front().record.Lap, Race::kLaps + 1);
  EXPECT_EQ(at.cars.front().plid, finish[0].plid);
  EXPECT_EQ(script.back().timeMs, finish.back().timeMs);
}

// The script's contacts, pit stops, retirement and start are the very
// events the simulator tells.
TEST(Race, ScriptTellsTheEventsAtTheirTimes) {
  std::map<std::pair<int, int>, std::uint32_t> told;  // (kind, plid): time
  for (const RaceEvent& e : race().events()) {
    int kind = static_cast<int>(e.kind) * 2 + (e.fact != 0);
    told[{kind, e.plid}] = e.time;
  }
  auto toldAt = [&](RaceEvent::Kind kind, byte plid, byte fact = 0) {
    auto it = told.find({static_cast<int>(kind) * 2 + (fact != 0), plid});
    return it == told.end() ? 0u : it->second;
  };
  for (const RaceScriptEvent& e : race().script()) {
    SCOPED_TRACE(testing::Message()
                 << "kind " << static_cast<int>(e.kind) << " at " << e.timeMs);
    switch (e.kind) {
      case Kind::kStart:
        EXPECT_EQ(toldAt(RaceEvent::Kind::kStart, 0), hundredths(e.timeMs));
        break;
      case Kind::kContact:
        EXPECT_EQ(toldAt(RaceEvent::Kind::kContact, e.plid),
                  hundredths(e.timeMs));
        break;
      case Kind::kPitStop:
        EXPECT_EQ(toldAt(RaceEvent::Kind::kPitLane, e.plid, 1),
                  hundredths(e.timeMs));
        EXPECT_EQ(toldAt(RaceEvent::Kind::kPitLane, e.plid, 0),
                  hundredths(e.endMs));
        break;
      case Kind::kRetire:
        EXPECT_EQ(toldAt(RaceEvent::Kind::kRetire, e.plid),
                  hundredths(e.timeMs));
        break;
      default:
        break;
    }
  }
  EXPECT_EQ(race().events().size(), 1u + 3u + 4u + 1u);
}

// The state each event announces holds from its time on, and not a
// hundredth before.
TEST(Race, EventsChangeTheRaceAtTheirTimes) {
  struct Row {
    std::uint32_t time;
    byte plid;
    bool inPitLane, inRace;
  };
  std::vector<Row> rows;
  for (const RaceEvent& e : race().events()) {
    if (e.kind == RaceEvent::Kind::kPitLane) {
      rows.push_back({e.time - 1, e.plid, e.fact == 0, true});
      rows.push_back({e.time, e.plid, e.fact != 0, true});
    }
    if (e.kind == RaceEvent::Kind::kRetire) {
      rows.push_back({e.time - 1, e.plid, false, true});
      rows.push_back({e.time, e.plid, false, false});
    }
  }
  ASSERT_EQ(rows.size(), 10u);
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << int{row.plid} << " at " << row.time);
    RaceMoment m = race().at(row.time);
    EXPECT_EQ(m.inPitLane(row.plid), row.inPitLane);
    EXPECT_EQ(m.car(row.plid) != nullptr, row.inRace);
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
      // Dev has passed Kai; slowed by the contact, Ruth has lost a place to
      // Łukasz.
      {4000, {3, 7, 12, 5, 9, 14, 1, 4, 10, 6, 2, 8}},
      // Ivy has passed Dmitri; Dev has retired, Lena has passed Jonas.
      {10000, {3, 7, 5, 12, 9, 14, 1, 10, 4, 8, 2}},
      // Kai has been through the pits, Ruth has passed Łukasz, Alex leads
      // again.
      {14220, {7, 3, 5, 12, 9, 1, 14, 10, 4, 8, 2}},
      // Ivy has stopped on the track, passed by Dmitri and Yuki.
      {14600, {7, 3, 5, 12, 9, 1, 14, 4, 8, 10, 2}},
      // Tomas has been through the pits, Jonas has passed Lena.
      {22000, {7, 3, 12, 5, 1, 14, 4, 8, 10, 9, 2}},
      // Ivy has passed Yuki, Mia leads again to the flag.
      {29700, {3, 7, 12, 5, 1, 14, 4, 10, 8, 9, 2}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.time);
    EXPECT_EQ(order(race().at(row.time)), row.order);
  }
  for (std::uint32_t t = 0; t <= race().replayLength(); t += 250) {
    RaceMoment m = race().at(t);
    for (std::size_t i = 0; i < m.cars.size(); ++i) {
      EXPECT_EQ(m.cars[i].record.Position, i + 1);
      if (i > 0) {
        EXPECT_GE(m.cars[i - 1].distance, m.cars[i].distance);
      }
    }
  }
}

// Sampled every hundredth of the replay, the positions the car reports give
// change only where the script says: every change of order between two
// cars is a scripted overtake at that very moment, or a car in the pit lane
// dropping back; a retirement moves the cars behind up without changing
// their order. And the positions go with the progress the reports show.
TEST(Race, ReportedPositionsChangeOnlyAtTheScriptsOvertakes) {
  std::vector<RaceScriptEvent> overtakes = scripted(Kind::kOvertake);
  std::vector<bool> seen(overtakes.size(), false);
  auto progress = [](const CompCar& c) {
    return static_cast<int>(c.Lap) * Race::kNodes + c.Node;
  };
  RaceMoment before = race().at(0);
  int pitChanges = 0;
  for (std::uint32_t t = 1; t <= race().replayLength(); ++t) {
    RaceMoment now = race().at(t);
    for (std::size_t i = 1; i < now.cars.size(); ++i) {
      ASSERT_GE(progress(now.cars[i - 1].record), progress(now.cars[i].record))
          << "P" << i << " and P" << i + 1 << " at " << t;
    }
    for (const RaceCar& ahead : now.cars) {
      for (const RaceCar& behind : now.cars) {
        int wasAhead = before.position(ahead.plid);
        int wasBehind = before.position(behind.plid);
        if (ahead.record.Position >= behind.record.Position || wasAhead == 0 ||
            wasBehind == 0 || wasAhead < wasBehind)
          continue;
        // |ahead| has passed |behind| between t - 1 and t.
        if (ahead.inPitLane || behind.inPitLane ||
            before.inPitLane(ahead.plid) || before.inPitLane(behind.plid)) {
          ++pitChanges;
          continue;
        }
        bool found = false;
        for (std::size_t k = 0; k < overtakes.size(); ++k) {
          const RaceScriptEvent& o = overtakes[k];
          if (o.plid == ahead.plid && o.other == behind.plid &&
              o.timeMs == t * 10) {
            EXPECT_EQ(o.position, ahead.record.Position);
            found = seen[k] = true;
          }
        }
        EXPECT_TRUE(found) << int{ahead.plid} << " passed " << int{behind.plid}
                           << " at " << t << " outside the script";
      }
    }
    before = std::move(now);
  }
  for (std::size_t k = 0; k < overtakes.size(); ++k) {
    EXPECT_TRUE(seen[k]) << "the scripted overtake at " << overtakes[k].timeMs
                         << " ms never shows in the reports";
  }
  EXPECT_GT(pitChanges, 5) << "cars pass the ones in the pit lane";

  // No overtake involves a car near its pit stop or about to retire, so
  // that nobody can take a pit stop or a retirement for one.
  for (const RaceScriptEvent& o : overtakes) {
    for (const RaceScriptEvent& p : scripted(Kind::kPitStop)) {
      if (p.plid != o.plid && p.plid != o.other)
        continue;
      EXPECT_FALSE(o.timeMs + 3000 > p.timeMs && o.timeMs < p.endMs + 3000)
          << "overtake at " << o.timeMs << " by the pit stop at " << p.timeMs;
    }
    for (const RaceScriptEvent& r : scripted(Kind::kRetire)) {
      if (r.plid != o.plid && r.plid != o.other)
        continue;
      EXPECT_FALSE(o.timeMs + 10000 > r.timeMs)
          << "overtake at " << o.timeMs << " by the retirement";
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
      // On the grid every car is within a second of the one ahead.
      {0,
       {{2, 3, 7},
        {3, 12, 3},
        {4, 5, 12},
        {5, 9, 5},
        {6, 1, 9},
        {7, 14, 1},
        {8, 4, 14},
        {9, 10, 4},
        {10, 2, 10},
        {11, 8, 2},
        {12, 6, 8}}},
      // Mia ahead now, Alex attacks; Jonas has dropped back from Alex.
      {3500,
       {{2, 7, 3},
        {4, 5, 12},
        {5, 9, 5},
        {6, 1, 9},
        {7, 14, 1},
        {9, 10, 4},
        {10, 6, 10},
        {11, 2, 6},
        {12, 8, 2}}},
      // Ruth slowed by the contact is out of hers; Dmitri has caught her.
      {4000,
       {{2, 7, 3},
        {4, 5, 12},
        {5, 9, 5},
        {6, 14, 9},
        {8, 4, 1},
        {9, 10, 4},
        {10, 6, 10},
        {11, 2, 6},
        {12, 8, 2}}},
      // Kai in the pit lane battles nobody.
      {10000, {{2, 7, 3}, {4, 12, 5}, {6, 14, 9}, {7, 1, 14}, {9, 4, 10}}},
      // Ivy stands on the track; Yuki is still in sight of her.
      {14600, {{2, 3, 7}, {4, 12, 5}, {6, 1, 9}, {7, 14, 1}, {10, 10, 8}}},
      // Nobody is within a second of anybody.
      {21000, {}},
      {25000, {{2, 3, 7}, {4, 5, 12}, {9, 8, 10}}},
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
    bool incident = false;
    for (const RaceCar& c : m.cars)
      incident |= c.inIncident;
    EXPECT_EQ(m.hasAction(), !row.battles.empty() || incident);
  }
}

// The battles are what the car reports say: adjacent positions, both cars
// on the track, distance over the attacker's speed (at least 10 m/s) no
// more than a second.
TEST(Race, BattlesAreWhatTheReportsSay) {
  int seen = 0, without = 0;
  for (std::uint32_t t = 0; t <= race().replayLength(); t += 50) {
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
  EXPECT_GT(seen, 500);
  EXPECT_GT(without, 20);
}

TEST(Race, PitCarsCrawlThroughThePitLaneAndStop) {
  for (const RaceScriptEvent& pit : scripted(Kind::kPitStop)) {
    const byte plid = pit.plid;
    SCOPED_TRACE(int{plid});
    const std::uint32_t in = hundredths(pit.timeMs),
                        out = hundredths(pit.endMs);
    double stopped = 0, slowest = 1e9, fastest = 0;
    for (std::uint32_t t = in; t < out; t += 10) {
      SCOPED_TRACE(t);
      RaceMoment m = race().at(t);
      const RaceCar* car = m.car(plid);
      ASSERT_NE(car, nullptr);
      EXPECT_TRUE(car->inPitLane);
      EXPECT_FALSE(m.inBattle(plid));
      double speed = speedOf(car->record);
      slowest = std::min(slowest, speed);
      fastest = std::max(fastest, speed);
      if (speed < 0.01)
        stopped += 0.1;
      // Beside the main straight, outside it.
      EXPECT_LE(std::fabs(car->record.X / kUnits), Race::kStraight / 2 + 0.5);
      EXPECT_LE(car->record.Y / kUnits, -Race::kBendRadius + 0.01);
      EXPECT_GE(car->record.Y / kUnits, -Race::kBendRadius - 14.01);
    }
    EXPECT_NEAR(stopped, 5.0, 0.15) << "the stop at the box";
    EXPECT_EQ(slowest, 0);
    EXPECT_LE(fastest, 36.5) << "no faster than it came in";
    // Mid-lane it keeps the limit, 14 m out.
    RaceMoment mid = race().at(in + 500);
    EXPECT_NEAR(speedOf(mid.car(plid)->record), 22.0, 0.01);
    EXPECT_NEAR(mid.car(plid)->record.Y / kUnits, -Race::kBendRadius - 14,
                0.01);
    // It comes out further back, a lap not lost.
    RaceMoment before = race().at(in - 1), after = race().at(out + 100);
    EXPECT_GT(after.position(plid), before.position(plid));
    EXPECT_LT(after.cars.front().distance - after.car(plid)->distance,
              Race::lapLength());
  }
}

// Each contact as the script has it: the two cars side by side when they
// touch; a light one changes nothing, a hard one keeps both in an incident
// for 5 s and slows one of them under a yellow flag, or stands it on the
// track.
TEST(Race, ContactsSlowOrStopACarUnderAYellowFlag) {
  struct Row {
    byte a, b;     // the cars, as IS_CON gives them
    word closing;  // SpClose, tenths of a m/s
    byte flagged;  // the car slowed under a yellow flag, or 0
    bool stands;   // ... to a standstill
    double yellowSeconds;
  } rows[] = {
      {1, 9, 45, 1, false, 3.0},   // Ruth into Tomas: she limps on
      {5, 12, 18, 0, false, 0},    // Lena brushes Jonas
      {4, 10, 60, 10, true, 9.0},  // Dmitri into Ivy: she stops
  };
  std::vector<RaceEvent> contacts;
  for (const RaceEvent& e : race().events())
    if (e.kind == RaceEvent::Kind::kContact)
      contacts.push_back(e);
  ASSERT_EQ(contacts.size(), std::size(rows));
  std::vector<RaceScriptEvent> yellows = scripted(Kind::kYellow);
  for (std::size_t i = 0; i < contacts.size(); ++i) {
    const Row& row = rows[i];
    const RaceEvent& contact = contacts[i];
    SCOPED_TRACE(contact.time);
    EXPECT_EQ(contact.plid, row.a);
    EXPECT_EQ(contact.other, row.b);
    const bool incident = row.closing >= 30;
    EXPECT_EQ(Race::isIncident(contact), incident);

    IS_CON con = race().contactRecord(contact);
    EXPECT_EQ(con.Size, sizeof(IS_CON));
    EXPECT_EQ(con.Type, ISP_CON);
    EXPECT_EQ(con.ReqI, 0);
    EXPECT_EQ(con.SpClose & 0x0FFF, row.closing);
    EXPECT_EQ(con.Time, contact.time & 0xFFFF);
    EXPECT_EQ(con.A.PLID, row.a);
    EXPECT_EQ(con.B.PLID, row.b);
    RaceMoment touch = race().at(contact.time);
    EXPECT_LT(metresApart(touch.car(row.a)->record, touch.car(row.b)->record),
              5.0);
    EXPECT_EQ(con.A.X, touch.car(row.a)->record.X / 4096);
    EXPECT_EQ(con.B.Y, touch.car(row.b)->record.Y / 4096);
    EXPECT_NEAR(con.B.Speed, speedOf(touch.car(row.b)->record), 1.0);

    // Both cars in an incident for 5 s from the contact, for a hard one.
    for (std::uint32_t t : {contact.time - 1, contact.time, contact.time + 499,
                            contact.time + 500}) {
      RaceMoment m = race().at(t);
      bool in = incident && t >= contact.time && t < contact.time + 500;
      EXPECT_EQ(m.inIncident(row.a), in) << t;
      EXPECT_EQ(m.inIncident(row.b), in) << t;
      EXPECT_TRUE(m.hasAction()) << t;
    }

    // The yellow flag: on from the contact for its time, on the flagged car
    // alone; slow or standing meanwhile, the car ahead of it in the
    // contact driving on.
    std::uint32_t flagEnd =
        contact.time + static_cast<std::uint32_t>(row.yellowSeconds * 100);
    double slowest = 1e9;
    for (std::uint32_t t = contact.time - 100; t < contact.time + 1200;
         t += 10) {
      RaceMoment m = race().at(t);
      for (const RaceCar& c : m.cars) {
        bool flagged =
            c.plid == row.flagged && t >= contact.time && t < flagEnd;
        EXPECT_EQ((c.record.Info & kCciYellow) != 0, flagged)
            << int{c.plid} << " at " << t;
        if (flagged) {
          EXPECT_FALSE(c.inPitLane);
          slowest = std::min(slowest, speedOf(c.record));
        }
      }
    }
    if (row.flagged == 0)
      continue;
    const byte other = row.flagged == row.a ? row.b : row.a;
    if (row.stands) {
      EXPECT_EQ(slowest, 0) << "stands on the track";
      // Still for seconds on end: not a metre gained meanwhile.
      double stillFor = 0;
      CompCar last = race().at(contact.time).car(row.flagged)->record;
      for (std::uint32_t t = contact.time + 10; t < flagEnd; t += 10) {
        CompCar now = race().at(t).car(row.flagged)->record;
        if (now.Speed == 0 && now.X == last.X && now.Y == last.Y)
          stillFor += 0.1;
        last = now;
      }
      EXPECT_GE(stillFor, 4.0);
    } else {
      EXPECT_GT(slowest, 10.0);
      RaceMoment limping = race().at(contact.time + 200);
      EXPECT_LT(speedOf(limping.car(row.flagged)->record),
                0.65 * speedOf(limping.car(other)->record));
    }
    bool listed = false;
    for (const RaceScriptEvent& y : yellows) {
      if (y.plid == row.flagged) {
        listed = true;
        EXPECT_EQ(y.timeMs, contact.time * 10);
        EXPECT_EQ(y.endMs, flagEnd * 10);
        EXPECT_EQ(y.stopped, row.stands);
      }
    }
    EXPECT_TRUE(listed);
  }
}

TEST(Race, RetiredCarLeavesTheReports) {
  const RaceEvent& retire = race().event(RaceEvent::Kind::kRetire);
  EXPECT_EQ(retire.plid, 6);  // Dev Rao
  struct Row {
    std::uint32_t time;
    std::size_t cars;
  } rows[] = {{0, 12},
              {retire.time - 1, 12},
              {retire.time, 11},
              {race().replayLength(), 11}};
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

TEST(Race, StartRecordDescribesTheRace) {
  const RaceEvent& retire = race().event(RaceEvent::Kind::kRetire);
  struct Row {
    byte reqi;
    std::uint32_t time;
    byte players;
  } rows[] = {{0, race().startTime(), 12}, {4, 0, 12}, {255, retire.time, 11}};
  for (const Row& row : rows) {
    SCOPED_TRACE(int{row.reqi});
    IS_RST rst = race().startRecord(row.reqi, row.time);
    EXPECT_EQ(rst.Size, 28);
    EXPECT_EQ(rst.Type, ISP_RST);
    EXPECT_EQ(rst.ReqI, row.reqi);
    EXPECT_EQ(rst.Zero, 0);
    EXPECT_EQ(rst.RaceLaps, Race::kLaps);
    EXPECT_EQ(rst.QualMins, 0) << "a race, not qualifying";
    EXPECT_EQ(rst.NumP, row.players);
    EXPECT_EQ(rst.Timing & 0xC0, 0x40) << "standard lap timing";
    EXPECT_EQ(rst.Timing & 3, 3) << "three splits";
    EXPECT_EQ(std::string(rst.Track), "SW1");
    EXPECT_EQ(rst.NumNodes, Race::kNodes);
    EXPECT_EQ(rst.Finish, 0);
    EXPECT_LT(rst.Finish, rst.Split1);
    EXPECT_LT(rst.Split1, rst.Split2);
    EXPECT_LT(rst.Split2, rst.Split3);
    EXPECT_LT(rst.Split3, rst.NumNodes);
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

// How far along the lap from the finish line the point (x, y) is, metres:
// read off the track's shape, the pit lane beside the main straight taken
// as the straight.
double lapMetresAt(double x, double y) {
  const double r = Race::kBendRadius, half = Race::kStraight / 2;
  const double pi = 3.141592653589793;
  if (x > half)  // the first bend, round (half, 0)
    return half + r * std::atan2(x - half, -y);
  if (x < -half)  // the last bend, round (-half, 0)
    return half + pi * r + Race::kStraight + r * std::atan2(-half - x, y);
  if (y > 0)  // the back straight, driven towards -X
    return half + pi * r + (half - x);
  return x >= 0 ? x : Race::lapLength() + x;  // the main straight
}

// Every car drives the track from the grid to the flag: it moves as fast
// as its Speed says and the way its Direction says, faces that way but
// while it spins, stays on the track (or in the pit lane, or beside the
// line on its way off the grid), and reports a node, a lap and a height
// that fit where it is.
TEST(Race, CarsDriveTheTrackAsTheyReport) {
  const double r = Race::kBendRadius, half = Race::kStraight / 2;
  // Around a spin of the script the heading turns away from the direction;
  // Race.ASpinTurnsTheHeadingOnceRound says how.
  auto spinningAround = [](byte plid, std::uint32_t t) {
    for (const RaceScriptEvent& e : scripted(Kind::kSpin))
      if (e.plid == plid && t * 10 + 2000 >= e.timeMs &&
          t * 10 <= e.endMs + 2000)
        return true;
    return false;
  };
  std::map<int, CompCar> before;
  double slowest = 1e9, fastest = 0;
  for (std::uint32_t t = 0; t <= race().replayLength(); t += 2) {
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
      bool leavingGrid = car.distance < 150;
      EXPECT_LE(off, car.inPitLane ? 14.01
                     : leavingGrid ? Race::kGridStagger + 0.01
                                   : 0.01);
      EXPECT_GE(z, 0.49);
      EXPECT_LE(z, 3.51);
      EXPECT_LT(c.Node, Race::kNodes);
      double node = lapMetresAt(x, y) / Race::lapLength() * Race::kNodes;
      double offBy = std::fabs(node - (c.Node + 0.5));
      EXPECT_LE(std::min(offBy, Race::kNodes - offBy), 0.51)
          << "node " << c.Node << " at (" << x << ", " << y << ")";
      EXPECT_EQ(
          c.Lap,
          static_cast<int>(std::floor(car.distance / Race::lapLength())) + 1);
      if (!spinningAround(c.PLID, t)) {
        EXPECT_EQ(c.Heading, c.Direction);
      }
      double speed = speedOf(c);
      if (!car.inPitLane && (c.Info & kCciYellow) == 0 && t > 1500) {
        slowest = std::min(slowest, speed);
        fastest = std::max(fastest, speed);
      }
      auto b = before.find(c.PLID);
      if (b != before.end()) {
        double dx = (c.X - static_cast<double>(b->second.X)) / kUnits;
        double dy = (c.Y - static_cast<double>(b->second.Y)) / kUnits;
        double moved = std::hypot(dx, dy);
        EXPECT_NEAR(moved, (speed + speedOf(b->second)) / 2 * 0.02, 0.35);
        if (moved > 0.1) {
          double h = b->second.Direction / 65536.0 * 6.283185307179586;
          EXPECT_GT(-std::sin(h) * dx + std::cos(h) * dy, 0.95 * moved)
              << "goes where its Direction says";
        }
      }
    }
    before.clear();
    for (const RaceCar& car : m.cars)
      before[car.plid] = car.record;
  }
  EXPECT_GT(slowest, 10.0) << "under a green flag nobody crawls";
  EXPECT_LT(slowest, 36.0);
  EXPECT_GT(fastest, 60.0);
  EXPECT_LT(fastest, 75.0);
}

TEST(Race, IsAFunctionOfTheReplayTimeAlone) {
  Race again;
  for (std::uint32_t t : {0u, 2000u, 2816u, 4500u, 7777u, 14300u, 29999u}) {
    SCOPED_TRACE(t);
    std::vector<IS_MCI> a = race().reportRound(t), b = again.reportRound(t);
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i)
      EXPECT_EQ(std::memcmp(&a[i], &b[i], sizeof(IS_MCI)), 0);
    std::vector<IS_MCI> later = race().reportRound(t);
    EXPECT_EQ(std::memcmp(&a[0], &later[0], sizeof(IS_MCI)), 0);
  }
  ASSERT_EQ(again.script().size(), race().script().size());
  for (std::size_t i = 0; i < race().script().size(); ++i) {
    EXPECT_EQ(again.script()[i].timeMs, race().script()[i].timeMs);
    EXPECT_EQ(again.script()[i].plid, race().script()[i].plid);
  }
}

// The rule by which the script finds a spin in the car reports: moving at
// 5 m/s or more, the heading more than 45 degrees from the direction, the
// short way round.
TEST(Race, IsSpinningAtTheEdges) {
  constexpr word k44 = 8010, k46 = 8374;  // 44 and 46 degrees
  constexpr word kFast = 1671;            // 5.1 m/s
  constexpr word kSlow = 1606;            // 4.9 m/s
  struct Row {
    const char* what;
    word direction, heading, speed;
    bool spinning;
  } rows[] = {
      {"44 degrees off", 1000, 1000 + k44, kFast, false},
      {"46 degrees off", 1000, 1000 + k46, kFast, true},
      {"46 degrees off the other way", 20000, 20000 - k46, kFast, true},
      {"46 degrees off at 4.9 m/s", 1000, 1000 + k46, kSlow, false},
      {"at 5 m/s to the unit", 1000, 1000 + k46, 1639, true},
      {"just under 5 m/s", 1000, 1000 + k46, 1638, false},
      {"across 0: 44 degrees", 65000, static_cast<word>(65000 + k44), kFast,
       false},
      {"across 0: 46 degrees", 65000, static_cast<word>(65000 + k46), kFast,
       true},
      {"backwards", 0, 32768, kFast, true},
      {"315 degrees round is 45 off", 0, 65536 - 8192, kFast, false},
      {"facing the way it goes", 30000, 30000, 20000, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    CompCar car{};
    car.Direction = row.direction;
    car.Heading = row.heading;
    car.Speed = row.speed;
    EXPECT_EQ(Race::isSpinning(car), row.spinning);
  }
}

// Kai's spin as the reports show it: once right round while he slides on
// along his line, fast enough to count throughout, for about a second more
// than 45 degrees off; he keeps his place, and the script has it from the
// first report that shows it to the first that no longer does.
TEST(Race, ASpinTurnsTheHeadingOnceRound) {
  std::vector<RaceScriptEvent> spins = scripted(Kind::kSpin);
  ASSERT_EQ(spins.size(), 1u);
  const RaceScriptEvent& spin = spins[0];
  EXPECT_EQ(spin.plid, 2);  // Kai Moreno
  const std::uint32_t from = hundredths(spin.timeMs),
                      to = hundredths(spin.endMs);
  EXPECT_GE(to - from, 90u);
  EXPECT_LE(to - from, 130u);
  struct Row {
    std::uint32_t time;
    bool spinning;
  } rows[] = {{from - 1, false}, {from, true}, {to - 1, true}, {to, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.time);
    EXPECT_EQ(Race::isSpinning(race().at(row.time).car(2)->record),
              row.spinning);
  }
  // How far the nose is turned from the direction, anticlockwise: it goes
  // once round, through facing backwards, and back to the way he goes.
  auto turned = [](const CompCar& c) {
    return ((c.Heading - c.Direction) & 0xFFFF) * 360.0 / 65536;
  };
  double most = 0, slowest = 1e9;
  bool backwards = false;
  const int position = race().at(from - 300).position(2);
  CompCar before = race().at(from - 200).car(2)->record;
  for (std::uint32_t t = from - 199; t <= to + 200; ++t) {
    SCOPED_TRACE(t);
    RaceMoment m = race().at(t);
    const CompCar& c = m.car(2)->record;
    EXPECT_EQ(m.position(2), position) << "nobody near enough to pass";
    EXPECT_EQ(c.Info & kCciYellow, 0) << "he keeps going";
    if (turned(c) > 0)
      slowest = std::min(slowest, speedOf(c));
    most = std::max(most, turned(c));
    backwards |= std::fabs(turned(c) - 180) < 10;
    // AngVel is the heading's rate of turn: 16384 to 360 degrees a second.
    double step = ((c.Heading - before.Heading) & 0xFFFF) * 360.0 / 65536;
    if (step > 180)
      step -= 360;
    EXPECT_NEAR(step / 0.01, (c.AngVel + before.AngVel) / 2 * 360.0 / 16384,
                15.0);
    before = c;
  }
  EXPECT_TRUE(backwards);
  EXPECT_GT(most, 350.0);
  EXPECT_GE(slowest, Race::kSpinSpeed) << "fast enough to count throughout";
  EXPECT_EQ(race().at(to + 200).car(2)->record.Heading,
            race().at(to + 200).car(2)->record.Direction);
}

// The laps as IS_LAP tells them: one as each car's report first shows it
// on its next lap, its time the lap's and the time since the start, the
// laps of a car adding up to its time; none after its finish or its
// retirement.
TEST(Race, LapsAreToldAsEachCarCrossesTheLine) {
  const std::uint32_t startMs = race().startTime() * 10;
  std::map<int, std::uint32_t> elapsed;  // plid: ETime of its last lap
  std::map<int, int> laps;
  for (const RaceTiming& t : race().timing()) {
    if (t.kind != RaceTiming::Kind::kLap)
      continue;
    SCOPED_TRACE(testing::Message()
                 << "car " << int{t.plid} << " lap " << t.lapsDone);
    EXPECT_EQ(t.lapsDone, ++laps[t.plid]);
    EXPECT_EQ(race().at(t.time - 1).car(t.plid)->record.Lap, t.lapsDone);
    EXPECT_EQ(race().at(t.time).car(t.plid)->record.Lap, t.lapsDone + 1);
    EXPECT_GT(t.atMs, (t.time - 1) * 10);
    EXPECT_LE(t.atMs, t.time * 10);
    EXPECT_EQ(t.elapsedMs, t.atMs - startMs);
    EXPECT_EQ(t.lapMs, t.elapsedMs - elapsed[t.plid]);
    elapsed[t.plid] = t.elapsedMs;
    EXPECT_GT(t.lapMs, 38000u);
    // The first from the grid, the slowest past the pit box.
    EXPECT_LT(t.lapMs, t.lapsDone == 1 ? 56000u : 75000u);
    IS_LAP lap = race().lapRecord(t);
    EXPECT_EQ(lap.Size, 20);
    EXPECT_EQ(lap.Type, ISP_LAP);
    EXPECT_EQ(lap.ReqI, 0);
    EXPECT_EQ(lap.PLID, t.plid);
    EXPECT_EQ(lap.LTime, t.lapMs);
    EXPECT_EQ(lap.ETime, t.elapsedMs);
    EXPECT_EQ(lap.LapsDone, t.lapsDone);
    EXPECT_EQ(lap.NumStops, t.stops);
  }
  // Every car in the race at the end has done six or seven laps; Dev, who
  // retired after one, no more.
  EXPECT_EQ(laps[6], 1);
  for (byte plid : race().plidsInRace(race().replayLength())) {
    EXPECT_GE(laps[plid], 6) << int{plid};
    EXPECT_LE(laps[plid], Race::kLaps) << int{plid};
  }
  for (const RaceScriptEvent& f : scripted(Kind::kFinish))
    EXPECT_EQ(laps[f.plid], Race::kLaps) << "none after the flag";
}

// The splits as IS_SPX tells them: one as a car's report first shows it
// at a split's node (a quarter, half and three quarters of the way round),
// every lap until it finishes, its time since the lap began; none other.
TEST(Race, SplitsAreToldAtTheirNodes) {
  IS_RST rst = race().startRecord(0, 0);
  const word nodes[] = {rst.Split1, rst.Split2, rst.Split3};
  std::map<int, std::uint32_t> finished;  // plid: its flag
  for (const RaceScriptEvent& f : scripted(Kind::kFinish))
    finished[f.plid] = hundredths(f.timeMs);
  // (time, plid, split) as the reports show them.
  std::set<std::tuple<std::uint32_t, int, int>> passed, told;
  RaceMoment before = race().at(race().startTime());
  for (std::uint32_t t = race().startTime() + 1; t <= race().replayLength();
       ++t) {
    RaceMoment now = race().at(t);
    for (const RaceCar& car : now.cars) {
      const RaceCar* was = before.car(car.plid);
      auto f = finished.find(car.plid);
      if (was == nullptr || (f != finished.end() && t > f->second))
        continue;
      for (int split = 1; split <= 3; ++split) {
        word node = nodes[split - 1];
        if (was->record.Node < node && car.record.Node >= node &&
            car.record.Lap == was->record.Lap)
          passed.insert({t, car.plid, split});
      }
    }
    before = std::move(now);
  }
  for (const RaceTiming& t : race().timing()) {
    if (t.kind != RaceTiming::Kind::kSplit)
      continue;
    SCOPED_TRACE(testing::Message() << "car " << int{t.plid} << " split "
                                    << t.split << " at " << t.time);
    told.insert({t.time, t.plid, t.split});
    EXPECT_EQ(race().at(t.time).car(t.plid)->record.Lap, t.lapsDone + 1);
    IS_SPX spx = race().splitRecord(t);
    EXPECT_EQ(spx.Size, 16);
    EXPECT_EQ(spx.Type, ISP_SPX);
    EXPECT_EQ(spx.PLID, t.plid);
    EXPECT_EQ(spx.Split, t.split);
    EXPECT_EQ(spx.ETime, t.elapsedMs);
    EXPECT_EQ(spx.STime, t.lapMs);
    EXPECT_LT(spx.STime, spx.ETime + 1);
    EXPECT_EQ(spx.NumStops, t.stops);
  }
  EXPECT_EQ(told, passed);
  EXPECT_GT(told.size(), 200u);
}

// The pit stops' box: IS_PIT as the car first reports standing still in
// its box, IS_PSF as it first moves again, five seconds later; from then
// on its laps count the stop.
TEST(Race, PitStopsAreToldAtTheBox) {
  std::vector<RaceScriptEvent> pits = scripted(Kind::kPitStop);
  ASSERT_EQ(pits.size(), 2u);
  for (const RaceScriptEvent& pit : pits) {
    SCOPED_TRACE(int{pit.plid});
    const RaceTiming* stop = nullptr;
    const RaceTiming* done = nullptr;
    for (const RaceTiming& t : race().timing()) {
      if (t.plid != pit.plid)
        continue;
      if (t.kind == RaceTiming::Kind::kPitStop)
        stop = &t;
      if (t.kind == RaceTiming::Kind::kPitDone)
        done = &t;
    }
    ASSERT_NE(stop, nullptr);
    ASSERT_NE(done, nullptr);
    for (const RaceTiming& t : race().timing()) {
      if (t.plid == pit.plid && t.kind == RaceTiming::Kind::kLap) {
        EXPECT_EQ(t.stops, t.time > stop->time ? 1 : 0) << t.lapsDone;
      }
    }
    EXPECT_GT(stop->time * 10, pit.timeMs);
    EXPECT_LT(done->time * 10, pit.endMs);
    auto speed = [&](std::uint32_t t) {
      return race().at(t).car(pit.plid)->record.Speed;
    };
    EXPECT_NE(speed(stop->time - 1), 0);
    EXPECT_EQ(speed(stop->time), 0);
    EXPECT_EQ(speed(done->time - 1), 0);
    EXPECT_NE(speed(done->time), 0);
    EXPECT_TRUE(race().at(stop->time).inPitLane(pit.plid));
    EXPECT_NEAR(done->time - stop->time, 500.0, 1.0);

    IS_PIT p = race().pitRecord(*stop);
    EXPECT_EQ(p.Size, 24);
    EXPECT_EQ(p.Type, ISP_PIT);
    EXPECT_EQ(p.PLID, pit.plid);
    EXPECT_EQ(p.NumStops, 1);
    EXPECT_EQ(p.LapsDone, race().at(stop->time).car(pit.plid)->record.Lap - 1);
    IS_PSF f = race().pitDoneRecord(*done);
    EXPECT_EQ(f.Size, 12);
    EXPECT_EQ(f.Type, ISP_PSF);
    EXPECT_EQ(f.PLID, pit.plid);
    EXPECT_EQ(f.STime, 5000u);
  }
}

// The finish and the result: the winner takes the flag after seven laps
// and the others as they next cross the line, IS_FIN at the crossing with
// the race time and best lap, IS_RES half a second later confirming the
// same, in the order of the places.
TEST(Race, FinishesAndResultsTellTheClassification) {
  struct Row {
    int place;
    byte plid;
  } rows[] = {{1, 3}, {2, 7}, {3, 12}, {4, 5}, {5, 1}};
  std::vector<const RaceTiming*> finishes, results;
  for (const RaceTiming& t : race().timing()) {
    if (t.kind == RaceTiming::Kind::kFinish)
      finishes.push_back(&t);
    if (t.kind == RaceTiming::Kind::kResult)
      results.push_back(&t);
  }
  ASSERT_EQ(finishes.size(), std::size(rows));
  ASSERT_EQ(results.size(), std::size(rows));
  std::vector<RaceScriptEvent> flags = scripted(Kind::kFinish);
  ASSERT_EQ(flags.size(), std::size(rows));
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const Row& row = rows[i];
    SCOPED_TRACE(row.place);
    const RaceTiming& fin = *finishes[i];
    const RaceTiming& res = *results[i];
    EXPECT_EQ(fin.plid, row.plid);
    EXPECT_EQ(fin.place, row.place);
    EXPECT_EQ(flags[i].plid, row.plid);
    EXPECT_EQ(flags[i].timeMs, fin.time * 10);
    // The race time and best lap are those of its laps.
    std::uint32_t best = UINT32_MAX, last = 0;
    for (const RaceTiming& t : race().timing()) {
      if (t.kind == RaceTiming::Kind::kLap && t.plid == row.plid) {
        best = std::min(best, t.lapMs);
        last = t.elapsedMs;
      }
    }
    IS_FIN f = race().finishRecord(fin);
    EXPECT_EQ(f.Size, 20);
    EXPECT_EQ(f.Type, ISP_FIN);
    EXPECT_EQ(f.PLID, row.plid);
    EXPECT_EQ(f.TTime, last);
    EXPECT_EQ(f.BTime, best);
    EXPECT_EQ(f.LapsDone, Race::kLaps);
    EXPECT_EQ(f.Confirm, kConfirmMentioned) << "not confirmed yet";
    EXPECT_EQ(f.NumStops, 0);

    EXPECT_EQ(res.plid, row.plid);
    EXPECT_EQ(res.time, fin.time + 50);
    IS_RES r = race().resultRecord(res, 0, res.results);
    EXPECT_EQ(r.Size, 84);
    EXPECT_EQ(r.Type, ISP_RES);
    EXPECT_EQ(r.ReqI, 0);
    EXPECT_EQ(r.PLID, row.plid);
    EXPECT_EQ(textOf(r.PName, sizeof(r.PName)), race().driver(row.plid)->name);
    EXPECT_EQ(textOf(r.UName, sizeof(r.UName)), race().driver(row.plid)->user);
    EXPECT_EQ(std::string(r.Plate, 4),
              race().driver(row.plid)->plate.substr(0, 4));
    EXPECT_EQ(std::string(r.CName, 3), "XRR");
    EXPECT_EQ(r.TTime, last);
    EXPECT_EQ(r.BTime, best);
    EXPECT_EQ(r.LapsDone, Race::kLaps);
    EXPECT_EQ(r.Confirm, kConfirmMentioned | kConfirmConfirmed);
    EXPECT_EQ(r.ResultNum, row.place - 1);
    EXPECT_EQ(r.NumRes, row.place) << "the results so far";
    EXPECT_EQ(r.PSeconds, 0);
  }
  // The gaps grow down the order.
  for (std::size_t i = 1; i < finishes.size(); ++i)
    EXPECT_GT(finishes[i]->elapsedMs, finishes[i - 1]->elapsedMs);
  // What TINY_RES is answered with at a replay time: the results so far.
  struct Asked {
    std::uint32_t time;
    std::size_t results;
  } asked[] = {{0, 0},
               {results[0]->time - 1, 0},
               {results[0]->time, 1},
               {results[2]->time, 3},
               {race().replayLength(), 5}};
  for (const Asked& a : asked) {
    SCOPED_TRACE(a.time);
    std::vector<RaceTiming> so = race().resultsBy(a.time);
    ASSERT_EQ(so.size(), a.results);
    for (std::size_t i = 0; i < so.size(); ++i)
      EXPECT_EQ(so[i].plid, rows[i].plid);
  }
  // The fastest lap is one of the laps, none faster.
  const RaceTiming* fastest = race().fastestLap();
  ASSERT_NE(fastest, nullptr);
  for (const RaceTiming& t : race().timing()) {
    if (t.kind == RaceTiming::Kind::kLap) {
      EXPECT_GE(t.lapMs, fastest->lapMs);
    }
  }
}

// What the replay holds of the timing lies within it, in order of time.
TEST(Race, TimingIsInOrderWithinTheReplay) {
  const std::vector<RaceTiming>& timing = race().timing();
  ASSERT_FALSE(timing.empty());
  for (std::size_t i = 0; i < timing.size(); ++i) {
    EXPECT_LE(timing[i].time, race().replayLength());
    EXPECT_GT(timing[i].time, race().startTime());
    if (i > 0) {
      EXPECT_LE(timing[i - 1].time, timing[i].time);
    }
  }
}

}  // namespace
