/*
 * Checks the auto director from its parts up: first scoring and switching on hand-made values,
 * then names and settings, then whole decisions over a race. For the last, Directed joins a
 * RaceState with an AutoDirectorCore, and reportSet() feeds it car reports in packets as complete
 * sets. Replay times are plain numbers passed to decide(), so no test waits on a clock. A decision
 * depends on the shots before it, so the order of calls within a test matters. The final tests
 * check how packets form a set.
 */
#include "auto_director_core.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

// compCar() turns metres into report units with this, and the core divides by kUnitsPerMetre, so
// the two must agree. An std::int32_t then holds distances just under 32768 m.
constexpr std::int32_t kMetre = 65536;
// Speeds that the report's units hold exactly (327.68 units per m/s).
constexpr word k25Mps = 8192;

// ---- Scoring ----

ScoreInput candidate(byte plid, byte position, double x, double speed = 50.0,
                     bool incident = false, bool preferred = false) {
  // Cars stand on the x axis, so the distance of two is the difference of their x. At the default
  // 50 m/s a battle reaches 50 m.
  return ScoreInput{plid, position, x, 0.0, 0.0, speed, incident, preferred};
}

// The expected totals are written as place terms plus battle terms, to show where each part comes
// from. In the last row PLID 7 is 50 m behind P1, exactly 1.0 s at 50 m/s: it would earn a battle
// term of 2 if a second car at P2 were paired, but keeps its 0.1.
TEST(ScoreCandidates, TermsAtTheirEdges) {
  struct Row {
    const char* name;
    std::vector<ScoreInput> cars;
    std::vector<double> scores;  // in the order of cars
  } rows[] = {
      {"leader alone: 0.2 + 0.3", {candidate(1, 1, 0)}, {0.5}},
      {"base 0.2 / position, far apart",
       {candidate(2, 2, 0), candidate(4, 4, 1000)},
       {0.1, 0.05}},
      // 10 m at 10 m/s: a gap of exactly 1.0 s is a battle, worth
      // (1 + 0) * (1 + 1/1) to the attacker and 0.9 of that to the leader.
      {"gap 1.0 s is a battle",
       {candidate(1, 1, 10, 10), candidate(2, 2, 0, 10)},
       {0.5 + 1.8, 0.1 + 2.0}},
      {"gap just over 1.0 s is none",
       {candidate(1, 1, 10.01, 10), candidate(2, 2, 0, 10)},
       {0.5, 0.1}},
      // 5 m at 2 m/s would be 2.5 s; at the least speed of 10 m/s it is
      // 0.5 s: (1 + 1) * 2 = 4.
      {"a slow attacker counts as 10 m/s",
       {candidate(1, 1, 5, 2), candidate(2, 2, 0, 2)},
       {0.5 + 3.6, 0.1 + 4.0}},
      // P3 20 m behind P2 at 50 m/s: gap 0.4 s, (1 + 1.2) * (1 + 1/2).
      {"battle for P3 weighs less than for P2",
       {candidate(2, 2, 20), candidate(3, 3, 0)},
       {0.1 + 0.9 * 3.3, 0.2 / 3 + 3.3}},
      {"only the attacker's speed counts",
       {candidate(2, 2, 20, 1), candidate(3, 3, 0, 50)},
       {0.1 + 0.9 * 3.3, 0.2 / 3 + 3.3}},
      // P2 defends at 0.9 * 3.3 = 2.97 against P3 and attacks P1 at
      // 1 s: (1 + 0) * 2 = 2; it takes the larger.
      {"a car in two battles takes the larger",
       {candidate(1, 1, 70), candidate(2, 2, 20), candidate(3, 3, 0)},
       {0.5 + 1.8, 0.1 + 2.97, 0.2 / 3 + 3.3}},
      {"no battle with a position that is no candidate",
       {candidate(1, 1, 30), candidate(3, 3, 20)},
       {0.5, 0.2 / 3}},
      {"incident adds 10", {candidate(5, 5, 0, 50, true)}, {0.04 + 10}},
      {"preferred doubles the total",
       {candidate(1, 1, 10, 10, false, true), candidate(2, 2, 0, 10, true)},
       {2 * (0.5 + 1.8), 0.1 + 2.0 + 10}},
      {"two cars at one position: the first counts for battles",
       {candidate(1, 1, 50), candidate(2, 2, 25), candidate(7, 2, 0)},
       {0.5 + 3.6, 0.1 + 4.0, 0.1}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<CarScore> scores;
    scoreCandidates(row.cars, &scores);
    ASSERT_EQ(scores.size(), row.scores.size());
    for (std::size_t i = 0; i < scores.size(); ++i) {
      EXPECT_EQ(scores[i].plid, row.cars[i].plid);
      EXPECT_NEAR(scores[i].score, row.scores[i], 1e-9) << "car " << i;
    }
  }
}

TEST(ScoreCandidates, DistanceIsInThreeDimensions) {
  // 6 m along, 8 m up: 10 m at 10 m/s is exactly a 1.0 s gap.
  std::vector<ScoreInput> cars = {
      {1, 1, 6.0, 0.0, 8.0, 10.0, false, false},
      {2, 2, 0.0, 0.0, 0.0, 10.0, false, false},
  };
  std::vector<CarScore> scores;
  scoreCandidates(cars, &scores);
  EXPECT_DOUBLE_EQ(scores[1].battle, 2.0);
  EXPECT_EQ(scores[1].battleFor, 2);
  EXPECT_DOUBLE_EQ(scores[1].battleGap, 1.0);
  // The distance becomes about 10.008 m, a gap just over 1.0 s. Filling the same vector again also
  // shows that old entries are cleared.
  cars[0].z = 8.01;
  scoreCandidates(cars, &scores);
  EXPECT_EQ(scores[1].battle, 0.0);
}

// ---- Switching rules ----

CarScore scored(byte plid, double score, bool incident = false) {
  return CarScore{plid, plid, score, incident, false, 0.0, 0, 0.0};
}

TEST(SwitchRule, EachRuleAtItsEdges) {
  // The threshold follows from this score: 1.25 * 0.4 = 0.5, which |better| meets exactly and
  // |notQuite| misses by 0.004.
  const CarScore current = scored(1, 0.4);
  // Scores more than |incident| does, and has the flag as well, so neither the incident rule nor
  // the score rule moves away from it.
  const CarScore currentInIncident = scored(1, 10.4, true);
  const CarScore better = scored(2, 0.5);      // 1.25 times current
  const CarScore notQuite = scored(2, 0.496);  // 1.24 times
  const CarScore incident = scored(3, 10.05, true);
  const CarScore other = scored(4, 0.3);
  // The pointers stand for what decide() finds: where best is not current, bestOther is the same
  // car as best; where current is best, bestOther is the runner-up or null.
  struct Row {
    const char* name;
    bool firstShot;
    const CarScore* current;
    const CarScore* best;
    const CarScore* bestOther;
    ReplayMs shown;
    SwitchRule rule;
  } rows[] = {
      {"no candidate: nothing to show", true, nullptr, nullptr, nullptr, 0,
       SwitchRule::kStay},
      {"auto mode begins", true, nullptr, &better, &better, 0,
       SwitchRule::kFirstShot},
      {"current no longer a candidate", false, nullptr, &better, &better, 0,
       SwitchRule::kCurrentLost},
      {"incident inside the least shot", false, &current, &incident, &incident,
       0, SwitchRule::kIncident},
      {"incident, current in one too", false, &currentInIncident, &incident,
       &incident, 0, SwitchRule::kStay},
      {"1.25 times at 5.999 s", false, &current, &better, &better, 5999,
       SwitchRule::kStay},
      {"1.25 times at 6 s", false, &current, &better, &better, 6000,
       SwitchRule::kBetter},
      {"1.24 times at 6 s", false, &current, &notQuite, &notQuite, 6000,
       SwitchRule::kStay},
      {"1.24 times at 29.999 s", false, &current, &notQuite, &notQuite, 29999,
       SwitchRule::kStay},
      {"1.24 times at 30 s: the long shot ends", false, &current, &notQuite,
       &notQuite, 30000, SwitchRule::kTooLong},
      {"current best at 29.999 s", false, &current, &current, &other, 29999,
       SwitchRule::kStay},
      {"current best at 30 s, another exists", false, &current, &current,
       &other, 30000, SwitchRule::kTooLong},
      {"current alone at 30 s", false, &current, &current, nullptr, 30000,
       SwitchRule::kStay},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(switchRule(RuleInput{row.firstShot, row.current, row.best,
                                   row.bestOther, row.shown}),
              row.rule);
  }
}

// ---- Names and settings ----

TEST(AutoDirectorNames, MatchingIgnoresCaseColoursAndBlanks) {
  // |typed| may match anywhere in |player|, after colours are taken from both and blanks from the
  // ends of |typed|. A typed name of nothing but colours or blanks matches no one.
  struct Row {
    const char* typed;
    const char* player;
    bool matches;
  } rows[] = {
      {"bob", "^1B^7ob Smith", true},
      {"SMITH", "Bob ^4Smith", true},
      {"  bob ", "Bob", true},
      {"b^2ob", "Bob", true},
      {"bobby", "Bob", false},
      {"", "Bob", false},
      {"^3", "Bob", false},
      {"   ", "Bob", false},
      {"^", "A^B", true},  // only ^0 to ^9 are colours
      {"car 7", "car 7", true},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(nameMatches(row.typed, row.player), row.matches)
        << '"' << row.typed << "\" in \"" << row.player << '"';
  }
  // ^1 and ^9 go; a caret before another caret, before a letter or at the end stays.
  EXPECT_EQ(withoutColours("^1A^9b^^c^"), "Ab^^c^");
}

TEST(AutoDirectorNames, CameraKindLists) {
  // Accepted lists hold one to eight kinds in lower case, separated by commas, with a blank
  // allowed after a comma. A kind may repeat; nine are refused.
  struct Row {
    const char* list;
    bool ok;
    std::vector<byte> kinds;
  } rows[] = {
      {"tv", true, {kViewTv}},
      {"tv,heli,follow,driver,custom",
       true,
       {kViewTv, kViewHeli, kViewFollow, kViewDriver, kViewCustom}},
      {"heli, follow", true, {kViewHeli, kViewFollow}},
      {"tv,tv,tv,tv,tv,tv,tv,tv", true, std::vector<byte>(8, kViewTv)},
      {"tv,tv,tv,tv,tv,tv,tv,tv,tv", false, {}},
      {"", false, {}},
      {"tv,", false, {}},
      {"tv,,heli", false, {}},
      {"TV", false, {}},
      {"tv,zoom", false, {}},
      {"tv heli", false, {}},
  };
  for (const Row& row : rows) {
    // The 99 is a marker: a refused list must leave the caller's vector as it was, not cleared or
    // half filled.
    std::vector<byte> kinds = {99};
    EXPECT_EQ(parseCameraKinds(row.list, &kinds), row.ok) << row.list;
    EXPECT_EQ(kinds, row.ok ? row.kinds : std::vector<byte>{99}) << row.list;
  }
}

TEST(AutoDirectorNames, PreferredNamesAreKeptOnceAndAtMostSixteen) {
  AutoDirectorCore core;
  using R = AutoDirectorCore::AddResult;
  EXPECT_EQ(core.addPreferred(""), R::kEmpty);
  EXPECT_EQ(core.addPreferred("^3 "), R::kEmpty);
  EXPECT_EQ(core.addPreferred(" Bob "), R::kAdded);
  EXPECT_EQ(core.addPreferred("BOB"), R::kAlreadyKept);
  EXPECT_EQ(core.addPreferred("^1bob"), R::kAlreadyKept);
  // Names built by appending: g++ 12 at -O3 misreads a literal before a
  // std::string as an overlapping copy (-Wrestrict).
  for (int i = 1; i < 16; ++i) {
    // Fifteen names, n1 to n15, which with Bob fill the list of 16. n1 and n10 both go in, so the
    // comparison is of whole names, not parts.
    std::string name = "n";
    name += std::to_string(i);
    EXPECT_EQ(core.addPreferred(name), R::kAdded);
  }
  EXPECT_EQ(core.addPreferred("one more"), R::kFull);
  EXPECT_EQ(core.addPreferred("bob"), R::kAlreadyKept);
  ASSERT_EQ(core.preferred().size(), 16u);
  EXPECT_EQ(core.preferred()[0], "Bob");
  core.clearPreferred();
  EXPECT_TRUE(core.preferred().empty());
}

// ---- The director over a race ----

// The auto director over its race state, fed and asked as the role file
// does: reports go to the race state, decisions are the core's.
struct Directed {
  // |listing| matters for a car in the garage: a plain new player brings it back out, a listing
  // does not, as OnlyCandidatesAreShown checks.
  void newPlayer(byte plid, const std::string& name, bool listing) {
    race.newPlayer(plid, name, listing);
  }
  void playerToGarage(byte plid) { race.playerToGarage(plid); }
  bool playerLeft(byte plid) {
    race.playerLeft(plid);
    return core.carLeft(plid);
  }
  void pitLane(byte plid, byte fact) { race.pitLane(plid, fact); }
  void contact(byte a, byte b, word spClose, ReplayMs now) {
    race.contact(a, b, spClose, now);
  }
  void carReports(const CompCar* cars, std::size_t count) {
    race.carReports(cars, count);
  }
  void forgetCars() { race.forgetCars(); }
  void replayJumped(ReplayMs now) {
    race.replayJumped();
    core.replayJumped(now);
  }
  std::size_t carCount() const { return race.carCount(); }

  void addPreferred(const std::string& name) { core.addPreferred(name); }
  void clearPreferred() { core.clearPreferred(); }
  void setCameraKinds(const std::vector<byte>& kinds) {
    core.setCameraKinds(kinds);
  }
  void begin() { core.begin(); }
  void end() { core.end(); }
  void lock(byte plid) { core.lock(plid); }
  void unlock() { core.unlock(); }
  std::optional<byte> locked() const { return core.locked(); }
  std::optional<byte> current() const { return core.current(); }
  std::optional<byte> findCar(const std::string& name) const {
    return core.findCar(race, name);
  }
  std::optional<AutoShot> decide(ReplayMs now) {
    return core.decide(race, now);
  }

  // Both are held by value, so copying a Directed copies the whole scene; the tests use this to
  // try variants.
  RaceState race;
  AutoDirectorCore core;
};

struct Car {
  byte plid;
  byte position;
  double xMetres;
  word speed = k25Mps;
  byte info = 0;
};

CompCar compCar(const Car& c) {
  // Zeroes the fields not set below, so Y and Z are 0 and the cars stand on one line.
  CompCar car{};
  car.PLID = c.plid;
  car.Position = c.position;
  car.Info = c.info;
  car.X = static_cast<std::int32_t>(c.xMetres * kMetre);
  car.Speed = c.speed;
  return car;
}

// The cars as one complete set: the first marked kCciFirst, the last
// kCciLast, in packets of eight.
void reportSet(Directed& core, const std::vector<Car>& cars) {
  std::vector<CompCar> all;
  for (const Car& c : cars)
    all.push_back(compCar(c));
  if (all.empty())
    return;
  // Added to the flags already there, so that a row's kCciLag survives. A single car gets both
  // marks.
  all.front().Info |= kCciFirst;
  all.back().Info |= kCciLast;
  // Ten cars go out as packets of 8 and 2; the marks sit on the first and last car, so a set may
  // span packets.
  for (std::size_t at = 0; at < all.size(); at += 8)
    core.carReports(all.data() + at, std::min<std::size_t>(8, all.size() - at));
}

// Five named cars, 200 m apart: no battles.
class RaceTest : public ::testing::Test {
 protected:
  // PLID and position are the same number at the start, and the scores are 0.5, 0.1, 0.067, 0.05
  // and 0.04. At 25 m/s the 200 m take 8 s, far outside a battle.
  RaceTest() {
    const char* names[] = {"^1Ann", "Bob", "Cid", "Dee", "Eve"};
    for (byte plid = 1; plid <= 5; ++plid)
      core.newPlayer(plid, names[plid - 1], false);
    spread = {{1, 1, 800}, {2, 2, 600}, {3, 3, 400}, {4, 4, 200}, {5, 5, 0}};
    reportSet(core, spread);
  }

  // The decision at |now|: "PLID camera: reason", or "" for none.
  std::string decide(ReplayMs now) {
    // In the text, camera 2 is kViewTv, 1 is kViewHeli and 3 is kViewDriver, as
    // LongShotEndsAndCamerasCycle shows.
    std::optional<AutoShot> shot = core.decide(now);
    if (!shot)
      return "";
    return std::to_string(shot->plid) + " " + std::to_string(shot->camera) +
           ": " + shot->reason;
  }

  Directed core;
  std::vector<Car> spread;
};

TEST_F(RaceTest, FirstShotIsTheLeaderOnATvCamera) {
  core.begin();
  std::optional<AutoShot> shot = core.decide(0);
  ASSERT_TRUE(shot);
  EXPECT_EQ(shot->plid, 1);
  EXPECT_EQ(shot->camera, kViewTv);
  EXPECT_EQ(shot->position, 1);
  EXPECT_EQ(shot->name, "Ann");
  EXPECT_EQ(shot->reason, "leader");
  EXPECT_EQ(decide(1), "");
}

TEST_F(RaceTest, NoCarsNoShotUntilOneComes) {
  Directed empty;
  empty.begin();
  // No shot is made, so the first-shot rule stays armed until a candidate comes; the car at 100 ms
  // is then shown at once.
  EXPECT_EQ(empty.decide(0), std::nullopt);
  EXPECT_EQ(empty.carCount(), 0u);
  reportSet(empty, {{9, 1, 0}});
  std::optional<AutoShot> shot = empty.decide(100);
  ASSERT_TRUE(shot);
  EXPECT_EQ(shot->name, "car 9");  // never announced
  EXPECT_EQ(shot->reason, "leader");
}

// What happens to the leader (PLID 1) decides whether the first shot is
// still on it, or on P2.
TEST_F(RaceTest, OnlyCandidatesAreShown) {
  // An event changes either the race state or the list of cars that is reported after it. State
  // such as the garage or the pit lane must therefore outlast a fresh set in which PLID 1 still
  // appears at P1.
  struct Row {
    const char* name;
    void (*event)(Directed&, std::vector<Car>&);
    int shown;
  } rows[] = {
      {"nothing", [](Directed&, std::vector<Car>&) {}, 1},
      {"position 0", [](Directed&, std::vector<Car>& c) { c[0].position = 0; },
       2},
      {"lagging", [](Directed&, std::vector<Car>& c) { c[0].info = kCciLag; },
       2},
      {"yellow is no reason",
       [](Directed&, std::vector<Car>& c) {
         c[0].info = kCciYellow | kCciBlue;
       },
       1},
      {"pit lane, fact 1",
       [](Directed& d, std::vector<Car>&) { d.pitLane(1, 1); }, 2},
      {"pit lane, fact 4",
       [](Directed& d, std::vector<Car>&) { d.pitLane(1, 4); }, 2},
      {"pit lane left again",
       [](Directed& d, std::vector<Car>&) {
         d.pitLane(1, 3);
         d.pitLane(1, 0);
       },
       1},
      {"no such fact as 5",
       [](Directed& d, std::vector<Car>&) { d.pitLane(1, 5); }, 1},
      {"garage", [](Directed& d, std::vector<Car>&) { d.playerToGarage(1); },
       2},
      {"garage, then out again",
       [](Directed& d, std::vector<Car>&) {
         d.playerToGarage(1);
         d.newPlayer(1, "Ann", false);
       },
       1},
      {"garage, then listed",
       [](Directed& d, std::vector<Car>&) {
         d.playerToGarage(1);
         d.newPlayer(1, "Ann", true);
       },
       2},
      {"left the race", [](Directed& d, std::vector<Car>&) { d.playerLeft(1); },
       2},
      {"left, then joined again",
       [](Directed& d, std::vector<Car>&) {
         // Joining after leaving is a new start, so here even a listing makes the car a candidate.
         d.playerLeft(1);
         d.newPlayer(1, "Zed", true);
       },
       1},
      {"not in the latest set",
       [](Directed&, std::vector<Car>& c) { c.erase(c.begin()); }, 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Directed fresh = core;
    std::vector<Car> cars = spread;
    row.event(fresh, cars);
    reportSet(fresh, cars);
    fresh.begin();
    std::optional<AutoShot> shot = fresh.decide(0);
    ASSERT_TRUE(shot);
    EXPECT_EQ(shot->plid, row.shown);
  }
}

TEST_F(RaceTest, CarLeavingOnScreenIsReplacedAtOnce) {
  core.begin();
  decide(0);
  core.pitLane(1, 1);
  EXPECT_EQ(decide(100), "2 2: pits or left");
  core.pitLane(1, 0);
  // Ann is back and better, but Bob has been shown less than 6 s.
  EXPECT_EQ(decide(6099), "");
  EXPECT_EQ(decide(6100), "1 2: leader");
}

TEST_F(RaceTest, IncidentCutsInAtOnceForFiveSeconds) {
  // Closing speed counts in tenths of m/s: 30 is 3 m/s. 0xF01E keeps 0x01E = 30 of its low 12
  // bits, 0xF01D keeps 29. Both cars are in the incident; PLID 3 wins with 10.067 against 10.05,
  // so Dee is the other car named.
  struct Row {
    const char* name;
    word spClose;
    ReplayMs at;  // of the decision; the contact is at 1000
    std::string decision;
  } rows[] = {
      {"2.9 m/s is no incident", 29, 1000, ""},
      {"3 m/s", 30, 1000, "3 2: incident with Dee"},
      {"only the low 12 bits count", 0xF01D, 1000, ""},
      {"high bits aside, 3 m/s", 0xF01E, 1000, "3 2: incident with Dee"},
      {"4.999 s later", 30, 5999, "3 2: incident with Dee"},
      {"5 s later it is over", 30, 6000, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Directed fresh = core;
    fresh.begin();
    // Shown from 0, so at 1000 the least shot is not over and just the incident rule can cut in.
    ASSERT_TRUE(fresh.decide(0));
    fresh.contact(3, 4, row.spClose, 1000);
    std::optional<AutoShot> shot = fresh.decide(row.at);
    EXPECT_EQ(shot ? std::to_string(shot->plid) + " " +
                         std::to_string(shot->camera) + ": " + shot->reason
                   : "",
              row.decision);
  }
}

TEST_F(RaceTest, BetterCarWaitsForTheLeastShotAndAJumpRestartsIt) {
  core.begin();
  EXPECT_EQ(decide(0), "1 2: leader");
  // Dee closes to 10 m behind Cid at 25 m/s: a 0.4 s battle for P4.
  spread[3].xMetres = 390;
  // Dee now scores 0.05 + 2.2 * 4/3 = 2.98, Cid 0.067 + 2.64 = 2.71; the leader's 0.5 is far below
  // both, so time alone holds the switch back.
  reportSet(core, spread);
  EXPECT_EQ(decide(5999), "");
  // Copied before the decision at 6000, which would make Dee current.
  Directed jumped = core;
  EXPECT_EQ(decide(6000), "4 2: battle for P4 (gap 0.4 s)");

  jumped.replayJumped(3000);
  // The shot counts from 3000, so 6000 is 3 s into it and the switch waits until 9000.
  EXPECT_FALSE(jumped.decide(6000));
  EXPECT_FALSE(jumped.decide(8999));
  EXPECT_TRUE(jumped.decide(9000));
}

TEST_F(RaceTest, JumpForgetsIncidents) {
  core.begin();
  decide(0);
  core.contact(4, 5, 100, 1000);
  // Without the jump, PLID 4 would cut in at 1000 with an incident score of 10.05.
  core.replayJumped(1000);
  EXPECT_EQ(decide(1000), "");
}

TEST_F(RaceTest, LongShotEndsAndCamerasCycle) {
  std::vector<byte> kinds;
  ASSERT_TRUE(parseCameraKinds("tv,heli,driver", &kinds));
  core.setCameraKinds(kinds);
  core.begin();
  EXPECT_EQ(decide(0), "1 2: leader");
  EXPECT_EQ(decide(29999), "");
  EXPECT_EQ(decide(30000), "2 1: a change of view");
  // Ann scores five times Bob: back after the least shot.
  EXPECT_EQ(decide(35999), "");
  EXPECT_EQ(decide(36000), "1 3: leader");
  EXPECT_EQ(decide(66000), "2 2: a change of view");
}

TEST_F(RaceTest, LoneCarKeepsItsShot) {
  Directed alone;
  reportSet(alone, {{7, 1, 0}});
  alone.begin();
  ASSERT_TRUE(alone.decide(0));
  // Twice the longest shot, but with no other candidate kTooLong has no target.
  EXPECT_FALSE(alone.decide(60000));
}

TEST_F(RaceTest, ReasonsForAPlaceWithoutATerm) {
  // Without the leader, P2 Bob: a preferred driver, or nothing to say.
  core.playerToGarage(1);
  Directed preferred = core;
  preferred.addPreferred("BOB");
  core.begin();
  preferred.begin();
  EXPECT_EQ(decide(0), "2 2: a change of view");
  std::optional<AutoShot> shot = preferred.decide(0);
  ASSERT_TRUE(shot);
  EXPECT_EQ(shot->reason, "preferred driver");
}

TEST_F(RaceTest, PreferredDriverDoublesItsScore) {
  // Bob 0.1 doubled is 0.2, short of Ann's 0.5. Cid 0.4 s behind Bob
  // scores 0.067 + 3.3 against Bob's 0.1 + 2.97, 1.1 times as much: not
  // enough to take over, unless Cid is preferred.
  core.addPreferred("bob");
  core.begin();
  EXPECT_EQ(decide(0), "1 2: leader");
  // Bob comes by the long-shot rule: his 0.2 falls short of 1.25 * 0.5 = 0.625.
  EXPECT_EQ(decide(60000), "2 2: a change of view");
  core.clearPreferred();
  core.addPreferred("cid");
  spread[2].xMetres = 590;
  reportSet(core, spread);
  // Doubled, Cid has 2 * 3.367 = 6.73 against Bob's 3.07 * 1.25 = 3.84, and Bob has had his 6 s
  // since 60000.
  EXPECT_EQ(decide(66000), "3 2: battle for P3 (gap 0.4 s)");
}

TEST_F(RaceTest, LockHoldsChangingOnlyTheCameraKind) {
  std::vector<byte> kinds;
  ASSERT_TRUE(parseCameraKinds("tv,heli", &kinds));
  core.setCameraKinds(kinds);
  core.begin();
  EXPECT_EQ(decide(0), "1 2: leader");
  ASSERT_EQ(core.findCar("dee"), std::optional<byte>(4));
  core.lock(4);
  EXPECT_EQ(decide(100), "4 1: a change of view");
  // Without the lock this contact would bring an incident shot of Bob.
  core.contact(2, 3, 100, 200);
  core.pitLane(4, 1);  // a lock holds even in the pit lane
  EXPECT_EQ(decide(200), "");
  EXPECT_EQ(decide(30099), "");
  EXPECT_EQ(decide(30100), "4 2: a change of view");
  EXPECT_TRUE(core.playerLeft(4));
  EXPECT_EQ(core.locked(), std::nullopt);
  // PLID 4 is still current but no candidate, which gives this reason. The contact at 200 is over
  // by now, so Ann is best again.
  EXPECT_EQ(decide(30200), "1 1: pits or left");
}

TEST_F(RaceTest, ReleasedLockLetsTheRulesBack) {
  core.begin();
  decide(0);
  core.lock(5);
  EXPECT_EQ(decide(0), "5 2: a change of view");
  core.unlock();
  // Unlocking keeps Eve as the current car with her time from 0, so the least shot still applies.
  EXPECT_EQ(decide(5999), "");
  EXPECT_EQ(decide(6000), "1 2: leader");
  EXPECT_FALSE(core.playerLeft(3));
}

TEST_F(RaceTest, FindCarTakesTheBestPlacedOfSeveral) {
  core.newPlayer(9, "Bobby", false);  // not reported: no position
  core.newPlayer(6, "Annabel", false);
  reportSet(core, {{6, 1, 900}, {1, 2, 800}, {2, 3, 600}});
  // Annabel at P1 and Ann at P2 both contain the text; the place decides, although Ann has the
  // lower PLID.
  EXPECT_EQ(core.findCar("ann"), std::optional<byte>(6));
  EXPECT_EQ(core.findCar("BOB"), std::optional<byte>(2));
  // A car in the race is found even without a position when no other matches.
  EXPECT_EQ(core.findCar("bobby"), std::optional<byte>(9));
  EXPECT_EQ(core.findCar("nobody"), std::nullopt);
  core.playerLeft(9);
  EXPECT_EQ(core.findCar("bobby"), std::nullopt);
  EXPECT_EQ(core.carCount(), 6u);  // 1 to 6
  reportSet(core, {{17, 1, 0}});
  EXPECT_EQ(core.findCar("car 17"), std::optional<byte>(17));
}

TEST_F(RaceTest, BeginAndEndForgetTheShotAndTheLock) {
  core.begin();
  decide(0);
  core.lock(3);
  core.end();
  EXPECT_EQ(core.current(), std::nullopt);
  EXPECT_EQ(core.locked(), std::nullopt);
  core.begin();
  // begin() arms the first-shot rule again, so the leader is shown at once, 10 ms after the last
  // shot.
  EXPECT_EQ(decide(10), "1 2: leader");
}

// ---- Sets of car reports ----

TEST(CarReportSets, OnlyCompleteSetsCount) {
  Directed core;
  core.begin();
  CompCar first = compCar({1, 1, 0});
  first.Info = kCciFirst;
  CompCar middle = compCar({2, 2, -300});
  CompCar last = compCar({3, 3, -600});
  last.Info = kCciLast;

  core.carReports(&first, 1);
  core.carReports(&middle, 1);
  // The two cars stay out of the latest set until the end mark arrives, so there is no candidate.
  EXPECT_FALSE(core.decide(0)) << "a set not yet ended";
  core.carReports(&last, 1);
  EXPECT_EQ(core.carCount(), 3u);
  ASSERT_TRUE(core.decide(0));

  // A set's end whose start was missed is dropped.
  core.carReports(&last, 1);
  EXPECT_EQ(core.carCount(), 3u);
  // An unmarked packet outside a set is a set of its own.
  core.carReports(&middle, 1);
  EXPECT_EQ(core.carCount(), 1u);
  // Inside a set it is part of it.
  CompCar cars[3] = {first, middle, last};
  core.carReports(cars, 1);
  core.carReports(cars + 1, 1);
  // The open set does not touch the complete one before it, which is still the single car.
  EXPECT_EQ(core.carCount(), 1u);
  core.carReports(cars + 2, 1);
  EXPECT_EQ(core.carCount(), 3u);
  // A new start drops the open set.
  core.carReports(cars, 2);
  core.carReports(cars, 1);
  // Ends a set of PLIDs 1 and 3: the |middle| sent before the second start is gone.
  core.carReports(cars + 2, 1);
  EXPECT_EQ(core.carCount(), 2u);
  // One car marked first and last is a set.
  CompCar both = compCar({8, 1, 0});
  both.Info = kCciFirst | kCciLast;
  core.carReports(&both, 1);
  EXPECT_EQ(core.carCount(), 1u);
}

TEST(CarReportSets, ASetThatNeverEndsIsGivenUp) {
  Directed core;
  core.begin();
  reportSet(core, {{1, 1, 0}, {2, 2, -300}});
  std::vector<CompCar> batch;
  for (byte plid = 10; plid < 18; ++plid)
    batch.push_back(
        compCar({plid, static_cast<byte>(plid - 9), -300.0 * (plid - 10)}));
  batch[0].Info = kCciFirst;
  core.carReports(batch.data(), batch.size());
  // Clears the start mark, so that the packets below continue the open set instead of starting a
  // new one.
  batch[0].Info = 0;
  // 256 cars and more without an end: the set is dropped, and the packets
  // after it count as sets of their own.
  for (int i = 0; i < 31; ++i)
    core.carReports(batch.data(), batch.size());
  // The first 8 cars and 31 * 8 = 248 more make 256, and the set in use is still the finished one
  // of two cars.
  EXPECT_EQ(core.carCount(), 2u);
  core.carReports(batch.data(), batch.size());
  EXPECT_EQ(core.carCount(), 8u);
  std::optional<AutoShot> shot = core.decide(0);
  ASSERT_TRUE(shot);
  EXPECT_EQ(shot->plid, 10);
}

TEST(CarReportSets, APlidTwiceInASetCountsOnce) {
  Directed core;
  core.begin();
  // If the second record of PLID 4 counted, that car would lead with 0.5 and be shown.
  reportSet(core, {{4, 3, 0}, {4, 1, 0}, {5, 2, -500}});
  EXPECT_EQ(core.carCount(), 2u);
  std::optional<AutoShot> shot = core.decide(0);
  ASSERT_TRUE(shot);
  EXPECT_EQ(shot->plid, 5);  // P2 beats the first record of PLID 4, P3
}

TEST(CarReportSets, ForgottenCarsAreNoCandidates) {
  Directed core;
  reportSet(core, {{1, 1, 0}});
  core.forgetCars();
  core.begin();
  EXPECT_FALSE(core.decide(0));
  // The car was never announced, just reported, so with the reports gone it no longer counts.
  EXPECT_EQ(core.carCount(), 0u);
}

}  // namespace
