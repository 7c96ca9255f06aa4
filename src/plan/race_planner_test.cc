/*
 * Checks the race planner, the reel chooser and the race story on small made-up races whose
 * correct outcome can be worked out by hand. A test changes a RaceFixture, whose analyse() builds
 * a log record by record and runs the real analysis on it; planned() then turns the analysis into
 * a plan. The plan is judged in two ways: ruleBreaks() goes through the rules that hold for
 * whatever race, and shownThrough() asks whether given cars are on the screen through a window.
 * Times are hundredths of a second and spans leave out their end, so windows that merely touch do
 * not overlap. Tests are mostly tables of rows, with a fresh fixture for each row so that no
 * change leaks into the next.
 */
#include "race_planner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "auto_director_core.h"
#include "insim_ids.h"
#include "race_reel.h"
#include "race_story.h"
#include "race_test_records.h"

namespace {

using namespace race_test;

// Indexed by PLID - 1, so PLID 4 is "Dan" and PLID 5 is "Eve"; the notes and reasons expected
// below spell these names out. A race of more than eight cars has to bring its own names.
constexpr const char* kNames[] = {"Ann", "Ben", "Cid", "Dan",
                                  "Eve", "Fay", "Gus", "Hal"};
// The status bits that put a car off the track. ruleBreaks() tests them as a mask, so one of them
// is enough.
constexpr std::uint8_t kOff = kStatusPitLane | kStatusGarage | kStatusLeft;

// A race on a straight, a set every 20 cs: cars (PLIDs 1 up, named from
// kNames) at 100 m/s in the order of their PLIDs, 200 m (2 s) apart, so
// in no battle, from the start at 0 to |length|.
struct RaceFixture {
  // How many cars join, and the running order as long as no entry of orders applies. An entry of
  // orders replaces that list whole, so it must name each car still running: a car it omits is
  // missing from the sets.
  int cars = 6;
  // The time of the last set, itself included: 6000 is one minute of race.
  ReplayCs length = 6000;
  // From a time on, the PLIDs by position.
  std::vector<std::pair<ReplayCs, std::vector<byte>>> orders;
  // A car |metres| behind the car ahead of it, from a time to a time.
  struct Close {
    // The car behind; the one it closes on is whichever car is ahead of it in the order at that
    // moment.
    byte plid;
    // Half-open: the gap is back to 200 m in the set at |to|.
    ReplayCs from, to;
    // At 100 m/s the metres read as hundredths of a second: 50 m is a gap of 0.5 s, 100 m is 1 s.
    double metres;
  };
  // Where two entries cover the same car and time, the later one in the list counts. An entry for
  // the car in front moves the whole field alike and so changes no gap.
  std::vector<Close> close;
  // Also makes the race one lap long: the Lap of the cars goes from 1 to 2 in the first set at or
  // after this time.
  std::optional<ReplayCs> finishAt;  // every car crosses the line then
  // A car that points across its motion in the set at a time: a spin.
  struct Spinning {
    byte plid;
    // Compared for equality with the time of a set, so it has to be a multiple of 20 inside
    // recorded time; at another time no set matches and there is no spin.
    ReplayCs at;
  };
  std::vector<Spinning> spins;
  // Moves only the race start. The sets still begin at 0, so a later start leaves reports from
  // before the race in the log.
  ReplayCs startAt = 0;
  // A stretch the log recorded, from its first record to its last, both
  // included, as the logger records one.
  struct Recorded {
    ReplayCs first, last;
  };
  std::vector<Recorded> covered;  // none: from 0 to |length|
  // Adds further records once the sets are in the log. The default does nothing rather than being
  // empty, because analyse() calls it without a test and calling an empty std::function throws.
  std::function<void(LogBuilder&)> more = [](LogBuilder&) {};
  // The players' names as the simulator sends them, by PLID from 1; past
  // its end, kNames.
  std::vector<std::string> names;

  // Builds a new log at each call and leaves the fixture as it is, so a test may change a field
  // and analyse again. The order is start, players, recorded stretches, sets, then |more|.
  RaceAnalysis analyse() const {
    LogBuilder b;
    b.start(startAt, rst(finishAt ? 1 : 0, 0, 0));
    // The players join at 0 even when the race starts later, so their names are known from the
    // first set on.
    for (int i = 0; i < cars; ++i)
      b.joined(
          0, static_cast<byte>(i + 1),
          static_cast<std::size_t>(i) < names.size() ? names[i] : kNames[i]);
    const std::vector<Recorded> recorded =
        covered.empty() ? std::vector<Recorded>{{0, length}} : covered;
    for (const Recorded& s : recorded)
      b.covered(s.first, s.last);
    for (ReplayCs t = 0; t <= length; t += 20) {
      // Both ends count as recorded here, unlike in a plan's stretches: with {0, 2900} and {3100,
      // 6000} the sets at 2900 and 3100 exist and those from 2920 to 3080 do not.
      if (std::none_of(
              recorded.begin(), recorded.end(),
              [&](const Recorded& s) { return s.first <= t && t <= s.last; }))
        continue;
      std::vector<byte> order;
      for (int i = 0; i < cars; ++i)
        order.push_back(static_cast<byte>(i + 1));
      // The last entry already reached wins, so the entries must stand in order of time. A change
      // of order is complete from one set to the next: with an entry at 3000, the set at 2980 has
      // the old order and the set at 3000 the new one.
      for (const auto& [from, o] : orders) {
        if (t >= from)
          order = o;
      }
      std::vector<CompCar> set;
      // Where the cars are does not change: only how far apart they are
      // counts.
      double x = 10000;
      // Places the cars from the front backwards, each one measured from the car before it. With
      // no Close entries the six stand at 10000, 9800, 9600, 9400, 9200 and 9000; with car 4 at 50
      // m they stand at 10000, 9800, 9600, 9550, 9350 and 9150, so the cars behind it keep their
      // own gaps.
      for (std::size_t p = 0; p < order.size(); ++p) {
        double behind = p == 0 ? 0 : 200;
        for (const Close& c : close) {
          if (c.plid == order[p] && t >= c.from && t < c.to)
            behind = c.metres;
        }
        x -= behind;
        CompCar c = car(order[p], static_cast<byte>(p + 1), x);
        c.Lap = finishAt && t >= *finishAt ? 2 : 1;
        // The heading is turned in this one set only; the sets before and after it have the car
        // pointing as car() made it.
        for (const Spinning& s : spins) {
          if (s.plid == c.PLID && s.at == t)
            c.Heading = 16384;
        }
        set.push_back(c);
      }
      b.set(t, wholeSet(set));
    }
    // Runs last, so a test's events enter the builder after sets that are later than they are.
    more(b);
    return analyseRace(b.build());
  }
};

// The car a plan shows at |time|: its PLID, 0 for a free view, -1 outside.
int shownAt(const RacePlan& plan, ReplayCs time) {
  // A plan may have gaps, and a shot's own time does not tell where its stretch ends, so the
  // stretch is looked up first. The end is exclusive: for {0, 1500} the time 1500 is already
  // outside.
  const TimeSpan* in = nullptr;
  for (const TimeSpan& s : plan.stretches) {
    if (time >= s.from && time < s.to)
      in = &s;
  }
  if (in == nullptr)
    return -1;
  // The last shot begun by |time| is on the screen. This relies on the shots being in order of
  // time and on a stretch having a shot at its beginning, so that there is one to find.
  const PlanShot* at = nullptr;
  for (const PlanShot& shot : plan.shots) {
    if (shot.time <= time)
      at = &shot;
  }
  return at->free ? 0 : at->plid;
}

// True when one of |cars| is on the screen all through [from, to).
bool shownThrough(const RacePlan& plan, ReplayCs from, ReplayCs to,
                  std::vector<byte> cars) {
  // The cars may take turns, since each hundredth is tested on its own. A moment outside the plan
  // gives -1, which equals no PLID, so a window that reaches into a gap fails; an empty window
  // passes.
  for (ReplayCs t = from; t < to; ++t) {
    const int plid = shownAt(plan, t);
    if (std::find(cars.begin(), cars.end(), plid) == cars.end())
      return false;
  }
  return true;
}

// Every rule a plan breaks that the planner keeps whatever the race: the
// file reads back and names the race's cars; each car shot shows a
// candidate at every hundredth, ending at least kPitMarginCs before its
// car goes off the track; lengths; repeats within a stretch; the camera
// cycle; stretches in the race the log covers, up to its last record.
// A framed view's shot may be cut short by the next view or the stretch's
// end; a car shot never is.
std::vector<std::string> ruleBreaks(const RaceAnalysis& a, const RacePlan& plan,
                                    std::vector<byte> kinds = {kViewTv}) {
  // Breaks are collected as text instead of stopping at the first, so that a failed comparison
  // with an empty list prints all that were found.
  std::vector<std::string> out;
  RacePlan back;
  std::string error;
  // A round trip through the file's format: a plan that its own reader refuses is broken, whatever
  // its shots look like.
  if (!parsePlan(planToJson(plan), "plan", &back, &error))
    out.push_back(error);
  if (!checkPlanCars(plan, a.log.players, "plan", &error))
    out.push_back(error);
  for (const TimeSpan& s : plan.stretches) {
    // The covered span is looked up by the stretch's beginning and must also hold its end, so a
    // stretch may not run across a gap in the log. Its end may equal the last record's time: a log
    // recorded from 0 to 6000 allows the stretch {0, 6000}.
    const TimeSpan* covered = a.log.covered.at(s.from);
    if (covered == nullptr || s.to > covered->last() ||
        (a.start && s.from < *a.start))
      out.push_back("stretch " + std::to_string(s.from) + " outside the race");
  }
  // Counts car shots over the whole plan and is not reset at a new stretch: the camera cycle runs
  // on across gaps, and a framed view uses up no turn.
  std::size_t carShots = 0;
  const PlanShot* previous = nullptr;
  for (std::size_t i = 0; i < plan.shots.size(); ++i) {
    const PlanShot& shot = plan.shots[i];
    const std::string name = "shot at " + std::to_string(shot.time);
    const TimeSpan* stretch = nullptr;
    for (const TimeSpan& s : plan.stretches) {
      if (shot.time >= s.from && shot.time < s.to)
        stretch = &s;
    }
    if (stretch == nullptr)
      continue;  // the file's reading has said so
    // A shot ends at the next shot or at its stretch's end, whichever comes first. The next shot
    // may belong to a later stretch, and the time in the gap between must not count as this shot's
    // length.
    ReplayCs end = stretch->to;
    if (i + 1 < plan.shots.size() && plan.shots[i + 1].time < stretch->to)
      end = plan.shots[i + 1].time;
    const ReplayCs length = end - shot.time;
    // No flash: the last shot of a stretch lasts as long as any.
    if (length > kLongestShotCs || (!shot.free && length < kLeastShotCs))
      out.push_back(name + " lasts " + std::to_string(length));
    // A framed view has no car and no camera kind, so the checks below do not apply. It still
    // becomes the previous shot, which lets the same car return with the same camera after it.
    if (shot.free) {
      previous = &shot;
      continue;
    }
    // With two kinds, car shots 0, 1, 2 and 3 must take kinds 0, 1, 0 and 1.
    if (shot.camera != kinds[carShots % kinds.size()])
      out.push_back(name + " takes a camera out of turn");
    ++carShots;
    // A repeat needs the same car and the same camera in two neighbouring shots of one stretch.
    // The same car from another camera is a proper cut, and across a jump in time a repeat is
    // allowed.
    if (previous != nullptr && !previous->free && previous->plid == shot.plid &&
        previous->camera == shot.camera && previous->time >= stretch->from)
      out.push_back(name + " repeats the shot before");
    previous = &shot;
    // Tested at each hundredth because a car may stop being a candidate in the middle of a shot. A
    // car absent from the state counts as no candidate, and the first bad moment ends the search
    // so that one fault gives one line.
    for (ReplayCs t = shot.time; t < end; ++t) {
      bool candidate = false;
      for (const CarState& s : a.stateAt(t)) {
        if (s.plid == shot.plid)
          candidate = s.candidate;
      }
      if (!candidate) {
        out.push_back(name + " shows no candidate at " + std::to_string(t));
        break;
      }
    }
    // Looks past the shot's end by the margin. For an end E the last time tested is E +
    // kPitMarginCs - 1, so a car that goes off at exactly E + kPitMarginCs is still in order.
    for (ReplayCs t = shot.time; t < end + kPitMarginCs; ++t) {
      if (a.statusAt(shot.plid, t) & kOff) {
        out.push_back(name +
                      " ends less than a second before its car goes "
                      "off the track at " +
                      std::to_string(t));
        break;
      }
    }
  }
  return out;
}

// Plans with the default input, the whole race, unless told otherwise. A refusal is recorded with
// EXPECT, since ASSERT cannot be used in a function that returns a value; the caller then goes on
// with whatever result it got.
PlanResult planned(const RaceAnalysis& a, PlannerInput input = {}) {
  PlanResult result;
  std::string error;
  EXPECT_TRUE(planRace(a, input, &result, &error)) << error;
  return result;
}

// ---- The events on the screen ----

struct WindowRow {
  const char* name;
  // Gets the fixture by pointer, so a row may change single fields or put another race in its
  // place, as the rows with finishingRace() do.
  std::function<void(RaceFixture*)> race;
  // From the first hundredth that must be shown to the first that need not.
  ReplayCs from, to;  // a window
  std::vector<byte> cars;
  // False asks merely that the window is not held whole: these cars may still be on the screen for
  // a part of it.
  bool shown;  // one of |cars| through it, or not
};

// One event or one conflict of events a row. Where windows overlap, the winner's is expected
// whole, and a matching row with |shown| false makes sure that the loser did not get its own whole
// as well.
TEST(RacePlannerTest, EventsOnTheScreenThroughTheirWindows) {
  const WindowRow rows[] = {
      {"an incident: 3 s before to 4 s after",
       [](RaceFixture* r) {
         // The last argument is the closing speed in tenths of a metre per second, here 4.0 m/s.
         // The window is 3000 - 300 = 2700 to 3000 + 400 = 3400, and either car of the contact
         // will do.
         r->more = [](LogBuilder& b) { b.contact(3000, 4, 5, 40); };
       },
       2700,
       3400,
       {4, 5},
       true},
      {"an incident at the start gives way to the front of the grid",
       [](RaceFixture* r) {
         // The window would be -200 to 500. The race begins at 0 and the front of the grid has the
         // screen to 400, so 400 to 500 is what is left for the incident, as the next row checks.
         r->more = [](LogBuilder& b) { b.contact(100, 4, 5, 40); };
       },
       0,
       400,
       {1, 2, 3},
       true},
      {"an incident at the start, after the front got away, to its end",
       [](RaceFixture* r) {
         r->more = [](LogBuilder& b) { b.contact(100, 4, 5, 40); };
       },
       400,
       500,
       {4, 5},
       true},
      {"an incident at the end, clipped",
       [](RaceFixture* r) {
         // The window would run to 5900 + 400 = 6300, but the log ends at 6000.
         r->more = [](LogBuilder& b) { b.contact(5900, 4, 5, 40); };
       },
       5600,
       6000,
       {4, 5},
       true},
      {"of two incidents overlapping, the harder wins",
       [](RaceFixture* r) {
         // The windows are 2700 to 3400 and 2900 to 3600. The contact at 5.0 m/s beats the one at
         // 4.0 m/s although it comes later, and has its window whole.
         r->more = [](LogBuilder& b) {
           b.contact(3000, 4, 5, 40).contact(3200, 2, 3, 50);
         };
       },
       2900,
       3600,
       {2, 3},
       true},
      {"the softer of two is not held",
       [](RaceFixture* r) {
         r->more = [](LogBuilder& b) {
           b.contact(3000, 4, 5, 40).contact(3200, 2, 3, 50);
         };
       },
       2700,
       3400,
       {4, 5},
       false},
      {"two incidents apart both shown (the second)",
       [](RaceFixture* r) {
         // The second window is 3700 - 300 = 3400 to 4100 and begins just where the first one
         // ends. As spans leave out their end, the two do not overlap and both must be held.
         r->more = [](LogBuilder& b) {
           b.contact(3000, 4, 5, 40).contact(3700, 2, 3, 50);
         };
       },
       3400,
       4100,
       {2, 3},
       true},
      {"two incidents apart both shown (the first)",
       [](RaceFixture* r) {
         r->more = [](LogBuilder& b) {
           b.contact(3000, 4, 5, 40).contact(3700, 2, 3, 50);
         };
       },
       2700,
       3400,
       {4, 5},
       true},
      {"a contact at 3.1 m/s beats a yellow flag",
       [](RaceFixture* r) {
         // A contact at 3.1 m/s is hard enough to be an incident, and an incident goes before a
         // yellow flag. The flag's window, 2900 to 3600, overlaps the incident's from 2900 to
         // 3400.
         r->more = [](LogBuilder& b) {
           b.contact(3000, 4, 5, 31)
               .event(3200, LogEventKind::kYellowOn, 3)
               .event(3500, LogEventKind::kYellowOff, 3);
         };
       },
       2700,
       3400,
       {4, 5},
       true},
      {"a yellow flag beats a contact at 2.9 m/s, no incident",
       [](RaceFixture* r) {
         // The same race with a contact at 2.9 m/s, too soft to be an incident, so nothing
         // competes with the flag and car 3 is held through the whole of its window.
         r->more = [](LogBuilder& b) {
           b.contact(3000, 4, 5, 29)
               .event(3200, LogEventKind::kYellowOn, 3)
               .event(3500, LogEventKind::kYellowOff, 3);
         };
       },
       2900,
       3600,
       {3},
       true},
      {"a spin: 3 s before to 4 s after",
       [](RaceFixture* r) {
         // Car 4 points across its motion in the single set at 3000, which is enough for the
         // analysis to find a spin.
         r->spins = {{4, 3000}};
       },
       2700,
       3400,
       {4},
       true},
      {"a spin at the end, clipped",
       [](RaceFixture* r) {
         r->spins = {{5, 5900}};
       },
       5600,
       6000,
       {5},
       true},
      {"a contact at 3.1 m/s beats a spin",
       [](RaceFixture* r) {
         // Spin and incident overlap from 2900 to 3400, as with the yellow flag above, and again
         // the incident goes first.
         r->spins = {{3, 3200}};
         r->more = [](LogBuilder& b) { b.contact(3000, 4, 5, 31); };
       },
       2700,
       3400,
       {4, 5},
       true},
      {"a spin beats a contact at 2.9 m/s, no incident",
       [](RaceFixture* r) {
         r->spins = {{3, 3200}};
         r->more = [](LogBuilder& b) { b.contact(3000, 4, 5, 29); };
       },
       2900,
       3600,
       {3},
       true},
      {"an incident and an overtake of one car: that car through both",
       [](RaceFixture* r) {
         // Car 5 is in the contact at 3000 and passes car 4 at 3200. Car 6 would do for the
         // contact and car 4 for the overtake, but car 5 is the one car that serves both windows,
         // so the row accepts no other.
         r->orders = {{3200, {1, 2, 3, 5, 4, 6}}};
         r->more = [](LogBuilder& b) { b.contact(3000, 5, 6, 40); };
       },
       2700,
       3400,
       {5},
       true},
      {"the overtake for the lead: 3 s before to 2 s after",
       [](RaceFixture* r) {
         // An overtake has a shorter window after it than an incident: 3000 - 300 = 2700 to 3000 +
         // 200 = 3200.
         r->orders = {{3000, {2, 1, 3, 4, 5, 6}}};
       },
       2700,
       3200,
       {1, 2},
       true},
      {"the overtake for the lead holds the screen over an incident",
       [](RaceFixture* r) {
         // The incident's window, 2800 to 3500, overlaps the overtake's from 2800 to 3200. A
         // change of lead ranks above a contact, even one at 4.0 m/s.
         r->orders = {{3000, {2, 1, 3, 4, 5, 6}}};
         r->more = [](LogBuilder& b) { b.contact(3100, 4, 5, 40); };
       },
       2700,
       3200,
       {1, 2},
       true},
      {"the incident under the change of lead is not held",
       [](RaceFixture* r) {
         r->orders = {{3000, {2, 1, 3, 4, 5, 6}}};
         r->more = [](LogBuilder& b) { b.contact(3100, 4, 5, 40); };
       },
       2800,
       3500,
       {4, 5},
       false},
      {"an overtake for P5",
       [](RaceFixture* r) {
         // Cars 5 and 6 change places at 2000, far from the lead and with nothing else going on.
         // Either of the two will do.
         r->orders = {{2000, {1, 2, 3, 4, 6, 5}}};
       },
       1700,
       2200,
       {5, 6},
       true},
      {"the start: the leader for 10 s",
       [](RaceFixture*) {},
       0,
       1000,
       {1},
       true},
      {"the start: or the first battle",
       [](RaceFixture* r) {
         // Car 4 runs 50 m, or 0.5 s, behind car 3 for the first 15 s, which makes a battle from
         // the start on. The planner may open on the leader or on either car of the battle.
         r->close = {{4, 0, 1500, 50}};
       },
       0,
       1000,
       {1, 3, 4},
       true},
      {"the finish: the winner 3 s before to 1 s after",
       [](RaceFixture* r) { r->finishAt = 5000; },
       4700,
       5100,
       {1},
       true},
  };
  for (const WindowRow& row : rows) {
    RaceFixture race;
    row.race(&race);
    const RaceAnalysis a = race.analyse();
    const PlanResult result = planned(a);
    EXPECT_EQ(std::vector<std::string>{}, ruleBreaks(a, result.plan))
        << row.name;
    // Compared with |row.shown| rather than expected to be true, so the same line serves the rows
    // that must not hold their window.
    EXPECT_EQ(row.shown, shownThrough(result.plan, row.from, row.to, row.cars))
        << row.name;
  }
}

// A shot that holds an event on the screen says which, as the chapters
// read it.
TEST(RacePlannerTest, AShotSaysWhichEventItShows) {
  struct Row {
    const char* name;
    std::function<void(RaceFixture*)> race;
    // 0 stands for either car of the contact, as the planner may pick one or the other.
    byte plid;
    const char* why;
  } rows[] = {
      {"a spin",
       [](RaceFixture* r) {
         r->spins = {{4, 3000}};
       },
       4, "spin"},
      {"a yellow flag",
       [](RaceFixture* r) {
         r->more = [](LogBuilder& b) {
           b.event(3000, LogEventKind::kYellowOn, 4)
               .event(3300, LogEventKind::kYellowOff, 4);
         };
       },
       4, "yellow flag"},
      {"a contact",
       [](RaceFixture* r) {
         r->more = [](LogBuilder& b) { b.contact(3000, 4, 5, 40); };
       },
       0, ""},
  };
  for (const Row& row : rows) {
    RaceFixture race;
    row.race(&race);
    const RaceAnalysis a = race.analyse();
    const PlanResult result = planned(a);
    // The shot on the screen at 3000, the moment of the event in all the rows: the last one begun
    // by then.
    const PlanShot* at = nullptr;
    for (const PlanShot& shot : result.plan.shots) {
      if (shot.time <= 3000)
        at = &shot;
    }
    ASSERT_NE(nullptr, at) << row.name;
    // The expected reason depends on the car chosen: a shot of Dan (4) names Eve, a shot of Eve
    // (5) names Dan.
    if (row.plid == 0) {
      // Either car of a contact: named after the other.
      EXPECT_EQ("incident with " + std::string(at->plid == 4 ? "Eve" : "Dan"),
                at->why)
          << row.name;
      continue;
    }
    EXPECT_EQ(row.plid, at->plid) << row.name;
    EXPECT_EQ(row.why, at->why) << row.name;
  }
}

// Six overtakes 15 s apart with windows of 5 s, so that no two compete and there is no excuse to
// miss one.
TEST(RacePlannerTest, OvertakesApartAllShown) {
  RaceFixture race;
  race.length = 12000;
  // Each entry swaps two neighbours and so makes one overtake: 5 passes 4, 3 passes 2, 6 passes 4,
  // 5 passes 2, 4 passes 6, and at 9000 car 3 takes the lead from car 1.
  race.orders = {{1500, {1, 2, 3, 5, 4, 6}}, {3000, {1, 3, 2, 5, 4, 6}},
                 {4500, {1, 3, 2, 5, 6, 4}}, {6000, {1, 3, 5, 2, 6, 4}},
                 {7500, {1, 3, 5, 2, 4, 6}}, {9000, {3, 1, 5, 2, 4, 6}}};
  const RaceAnalysis a = race.analyse();
  // Makes sure that the analysis finds all six; with fewer, the checks below would say less than
  // they seem to.
  ASSERT_EQ(6u, a.overtakes.size());
  const PlanResult result = planned(a);
  EXPECT_EQ(std::vector<std::string>{}, ruleBreaks(a, result.plan));
  const PlanCoverage c = planCoverage(result.plan, a);
  EXPECT_EQ(6u, c.overtakesShown);
  // Tests each window again with shownThrough(), so that planCoverage() is not the only judge of
  // what was shown.
  for (const Overtake& o : a.overtakes) {
    EXPECT_TRUE(shownThrough(result.plan, o.time - kOvertakeBeforeCs,
                             o.time + kOvertakeAfterCs,
                             {o.attacker, o.defender}))
        << o.time;
  }
}

// ---- When a car may be shown ----

TEST(RacePlannerTest, ShotsEndASecondBeforeTheCarLeavesTheTrack) {
  // The ways off the track differ in their events, but the same margin holds for all of them. A
  // drive-through counts as well, though the car does not stop.
  struct Row {
    const char* name;
    LogEventKind kind;
    byte fact;
  } rows[] = {
      {"the pit lane", LogEventKind::kPitLane, kPitLaneEnter},
      {"a drive-through", LogEventKind::kPitLane, kPitLaneDriveThrough},
      {"the garage", LogEventKind::kGarage, 0},
      {"out of the race", LogEventKind::kLeft, 0},
  };
  for (const Row& row : rows) {
    RaceFixture race;
    // The leader, the car most worth showing, goes off at 30 s.
    race.more = [&](LogBuilder& b) { b.event(3000, row.kind, 1, row.fact); };
    const RaceAnalysis a = race.analyse();
    const PlanResult result = planned(a);
    EXPECT_EQ(std::vector<std::string>{}, ruleBreaks(a, result.plan))
        << row.name;
    // Shown up to the last moment it may be.
    EXPECT_EQ(1, shownAt(result.plan, 3000 - kPitMarginCs - 1)) << row.name;
    // With the line before, this pins the cut to the hundredth: car 1 is still on the screen in
    // the last hundredth before the margin and gone in the next. An earlier cut wastes time on the
    // leader, a later one breaks the margin.
    EXPECT_NE(1, shownAt(result.plan, 3000 - kPitMarginCs)) << row.name;
  }
}

TEST(RacePlannerTest, NoShotOfALaggingOrUnplacedCar) {
  RaceFixture race;
  race.cars = 2;
  const RaceAnalysis plain = race.analyse();
  // Car 1 lagging from 20 s to 30 s: car 2 then.
  LogBuilder b;
  // Built by hand because the fixture has no way to set a car's info flags. The cars are the same
  // 200 m apart, so lag is the one reason to turn away from car 1.
  b.start(0, rst(0, 0, 0)).joined(0, 1, "Ann").joined(0, 2, "Ben");
  for (ReplayCs t = 0; t <= 6000; t += 20) {
    const byte info = t >= 2000 && t < 3000 ? kCciLag : 0;
    b.set(t, wholeSet({car(1, 1, 1000, k100Mps, info), car(2, 2, 800)}));
  }
  const RaceAnalysis a = analyseRace(b.build());
  const PlanResult result = planned(a);
  EXPECT_EQ(std::vector<std::string>{}, ruleBreaks(a, result.plan));
  // With two cars and one of them lagging, car 2 is the only candidate for the whole ten seconds.
  EXPECT_TRUE(shownThrough(result.plan, 2000, 3000, {2}));
  // The same two cars without lag must give a plan that keeps the rules too.
  EXPECT_EQ(std::vector<std::string>{}, ruleBreaks(plain, planned(plain).plan));
}

TEST(RacePlannerTest, NotesTellWhatCouldNotBeHeld) {
  struct Row {
    const char* name;
    std::function<void(LogBuilder&)> more;
    std::vector<FramedView> views;
    // The whole list of notes, in order. An empty list says that the planner must keep silent, not
    // merely that a certain note is missing.
    std::vector<std::string> notes;
  } rows[] = {
      {"an incident on the track, held",
       [](LogBuilder& b) { b.contact(3000, 4, 5, 40); },
       {},
       {}},
      {"a contact in the pit lane: no window, no note",
       [](LogBuilder& b) {
         // Both cars are in the pit lane from 2500 on, so neither may be shown at 3000. Such a
         // contact gets no window, and what has no window cannot be reported as missed.
         b.event(2500, LogEventKind::kPitLane, 4, kPitLaneEnter)
             .event(2500, LogEventKind::kPitLane, 5, kPitLaneEnter)
             .contact(3000, 4, 5, 40);
       },
       {},
       {}},
      {"a framed view over an incident",
       [](LogBuilder& b) { b.contact(3000, 4, 5, 40); },
       {FramedView{2900, zeroed<IS_CPP>()}},
       {"the contact at 0:30 (Dan and Eve) is not on the screen all through: "
        "a framed view holds the screen"}},
  };
  // The notes and the rules are checked together: a plan that gives up an event must say so and
  // still be sound.
  for (const Row& row : rows) {
    RaceFixture race;
    race.more = row.more;
    const RaceAnalysis a = race.analyse();
    PlannerInput input;
    input.views = row.views;
    const PlanResult result = planned(a, input);
    EXPECT_EQ(row.notes, result.notes) << row.name;
    EXPECT_EQ(std::vector<std::string>{}, ruleBreaks(a, result.plan))
        << row.name;
  }
}

// ---- The camera cycle, the preferred driver, the framed views ----

TEST(RacePlannerTest, CameraKindsInTurnAcrossStretches) {
  RaceFixture race;
  race.length = 9000;
  // The ten seconds missing from the log force two stretches, and so a point where the camera
  // cycle could wrongly begin again.
  race.covered = {{0, 4000}, {5000, 9000}};
  const RaceAnalysis a = race.analyse();
  for (const std::vector<byte>& kinds :
       std::vector<std::vector<byte>>{{kViewTv},
                                      {kViewHeli, kViewFollow},
                                      {kViewTv, kViewTv, kViewDriver},
                                      {kViewCustom, kViewHeli, kViewTv}}) {
    // A kind may stand twice in the list and then has two turns running, as kViewTv has in
    // {kViewTv, kViewTv, kViewDriver}. The planner must then change the car between the two, or it
    // would repeat a shot.
    PlannerInput input;
    input.cameraKinds = kinds;
    const PlanResult result = planned(a, input);
    EXPECT_EQ(2u, result.plan.stretches.size());
    EXPECT_EQ(std::vector<std::string>{}, ruleBreaks(a, result.plan, kinds))
        << kinds.size();
  }
}

// Adds up the hundredths for which the car is on the screen, gaps left out, since shownAt() is
// asked within the stretches alone.
ReplayCs screenTime(const RacePlan& plan, byte plid) {
  ReplayCs total = 0;
  for (const TimeSpan& s : plan.stretches) {
    for (ReplayCs t = s.from; t < s.to; ++t)
      total += shownAt(plan, t) == plid;
  }
  return total;
}

TEST(RacePlannerTest, PreferredDriverGetsMoreScreenTime) {
  RaceFixture race;
  race.length = 12000;
  const RaceAnalysis a = race.analyse();
  // One name as the log has it, one in another case and one with a colour code before it: the wish
  // has to find its driver in all three.
  for (const char* name : {"Cid", "eve", "^3Fay"}) {
    PlannerInput input;
    input.preferred = {name};
    // The same race planned with and without the wish. The wish is a preference and no guarantee,
    // so the test compares the two times instead of asking for a fixed share.
    const PlanResult with = planned(a, input);
    const PlanResult without = planned(a);
    // Finds the PLID with the matching that typed names get. If no name matched, this would be 9,
    // a car not in the race; its time would be 0 in both plans and the comparison would fail.
    const byte plid = static_cast<byte>(
        std::find_if(std::begin(kNames), std::end(kNames),
                     [&](const char* n) { return nameMatches(name, n); }) -
        std::begin(kNames) + 1);
    EXPECT_GT(screenTime(with.plan, plid), screenTime(without.plan, plid))
        << name;
    EXPECT_EQ(std::vector<std::string>{}, ruleBreaks(a, with.plan)) << name;
  }
}

// The plan names drivers as a person reads them, where the log keeps the
// simulator's bytes: in its shots' drivers and reasons, and the replay.
TEST(RacePlannerTest, NamesAsAPersonReadsThem) {
  RaceFixture race;
  race.cars = 3;
  // The ^ codes switch colours and code pages within a name, so a name cannot be compared byte for
  // byte with the text a person reads.
  race.names = {
      "^E\xA3ukasz ^LM\xFC"
      "ller",
      "^1^C\xC4\xEC\xE8\xF2\xF0\xE8\xE9", "JP^v^J\x83\x5E\x83\x69"};
  // Cars 1 and 3 touch so that names also turn up inside the reasons of shots, not only as their
  // drivers.
  race.more = [](LogBuilder& b) { b.contact(3000, 1, 3, 40); };
  RaceAnalysis a = race.analyse();
  // Set on the finished analysis, as the fixture has no field for the replay's name; the planner
  // reads it from the log there.
  a.log.replay = "^CK\xF3\xE1\xEE\xEA";
  // By PLID, with an empty entry in front as PLIDs begin at 1. The casts are needed because in
  // C++20 a u8 literal is made of char8_t and does not convert to const char*.
  const std::string shown[] = {"",
                               reinterpret_cast<const char*>(u8"Łukasz Müller"),
                               reinterpret_cast<const char*>(u8"Дмитрий"),
                               reinterpret_cast<const char*>(u8"JP|タナ")};
  const PlanResult result = planned(a);
  EXPECT_EQ(reinterpret_cast<const char*>(u8"Kубок"), result.plan.replay);
  bool incident = false;
  for (const PlanShot& shot : result.plan.shots) {
    ASSERT_FALSE(shot.free);
    EXPECT_EQ(shown[shot.plid], shot.driver) << shot.time;
    if (shot.why.starts_with("incident with ")) {
      incident = true;
      // A shot of car 1 names car 3 and a shot of car 3 names car 1: the reason tells the other
      // car.
      EXPECT_EQ("incident with " + shown[shot.plid == 1 ? 3 : 1], shot.why);
    }
  }
  // Without this the test would pass even if no shot showed the incident and the reason was not
  // looked at.
  EXPECT_TRUE(incident);
  // The file holds the text itself, and reads back as it was.
  const std::string text = planToJson(result.plan);
  // Looks for the decoded name as it stands in the JSON, so letters outside ASCII must be written
  // as themselves and not as escapes.
  EXPECT_NE(std::string::npos, text.find("\"driver\": \"" + shown[1] + "\""))
      << text;
  EXPECT_EQ(std::vector<std::string>{}, ruleBreaks(a, result.plan));
}

// Makes a view as it might come from the simulator. Size, Type, FOV and position describe the
// view, while ReqI and Time belong to the moment of capture and are filled so that a test can see
// them cleared.
FramedView view(ReplayCs time, std::int32_t x) {
  IS_CPP cpp = zeroed<IS_CPP>();
  cpp.Size = sizeof(IS_CPP);
  cpp.Type = ISP_CPP;
  cpp.ReqI = 9;  // as captured: the plan keeps none of it
  cpp.Pos.x = x;
  cpp.FOV = 40;
  cpp.Time = 500;
  cpp.Flags = kCppFreeView;
  return FramedView{time, cpp};
}

TEST(RacePlannerTest, FramedViewsAreShotsAtTheirTime) {
  RaceFixture race;
  race.covered = {{0, 3000}, {3500, 6000}};
  const RaceAnalysis a = race.analyse();
  PlannerInput input;
  // Six views for two recorded stretches: the one at 3200 lies in the gap and the one at 7000
  // after the log's end, and two share the time 3500. The one at 5990 has 10 hundredths left,
  // which is allowed since the least length binds car shots only.
  input.views = {view(1000, 1), view(3200, 2), view(3500, 3),
                 view(3500, 4), view(5990, 5), view(7000, 6)};
  const PlanResult result = planned(a, input);
  EXPECT_EQ(std::vector<std::string>{}, ruleBreaks(a, result.plan));
  std::map<ReplayCs, std::string> free;
  for (const PlanShot& shot : result.plan.shots) {
    if (shot.free) {
      free[shot.time] = shot.why;
      // The view was made with ReqI 9 and Time 500; both must be 0 in the plan, while the flags
      // are kept.
      EXPECT_EQ(0, shot.view.ReqI);
      EXPECT_EQ(0, shot.view.Time);
      EXPECT_EQ(kCppFreeView, shot.view.Flags);
    }
  }
  // Not in the gap nor after the log; of two at one time, the first.
  EXPECT_EQ((std::map<ReplayCs, std::string>{{1000, "your camera 0"},
                                             {3500, "your camera 2"},
                                             {5990, "your camera 4"}}),
            free);
}

// ---- Whole and reel ----

TEST(RacePlannerTest, WholeRaceIsTheCoveredRaceFromTheStart) {
  RaceFixture race;
  // The race starts 10 s into the recorded time, so the first stretch must begin at 1000 and not
  // at 0.
  race.startAt = 1000;
  race.covered = {{0, 2500}, {3000, 6000}};
  const RaceAnalysis a = race.analyse();
  const PlanResult result = planned(a);
  const std::vector<TimeSpan> expected = {{1000, 2500}, {3000, 6000}};
  ASSERT_EQ(expected.size(), result.plan.stretches.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(expected[i].from, result.plan.stretches[i].from) << i;
    EXPECT_EQ(expected[i].to, result.plan.stretches[i].to) << i;
  }
  // The flag does not say that the plan covers the whole race. It marks a reel that was asked
  // longer than the race it is made from, and no reel was asked here.
  EXPECT_FALSE(result.wholeRace);
  EXPECT_EQ(std::vector<std::string>{}, ruleBreaks(a, result.plan));
}

TEST(RacePlannerTest, ReelOfALength) {
  RaceFixture race;
  race.length = 60000;  // ten minutes
  // Car 2 leads from 12000 and so is the winner expected at the line; the change at 30000 is for
  // P4, where car 5 passes car 4.
  race.orders = {{12000, {2, 1, 3, 4, 5, 6}}, {30000, {2, 1, 3, 5, 4, 6}}};
  race.finishAt = 58000;
  race.more = [](LogBuilder& b) {
    // Contacts at 4.0 and 6.0 m/s, far from each other and from the start and the finish, so even
    // the reel of one minute has room for both.
    b.contact(20000, 4, 5, 40).contact(40000, 2, 6, 60);
  };
  const RaceAnalysis a = race.analyse();
  for (int minutes : {1, 2, 5}) {
    PlannerInput input;
    input.minutes = minutes;
    const PlanResult result = planned(a, input);
    EXPECT_FALSE(result.wholeRace) << minutes;
    // The length asked is met to the hundredth and not roughly: 1, 2 and 5 minutes are 6000, 12000
    // and 30000.
    EXPECT_EQ(minutes * 6000, planLength(result.plan)) << minutes;
    EXPECT_EQ(std::vector<std::string>{}, ruleBreaks(a, result.plan))
        << minutes;
    for (std::size_t i = 0; i < result.plan.stretches.size(); ++i) {
      const TimeSpan& s = result.plan.stretches[i];
      EXPECT_GE(s.to - s.from, kLeastReelStretchCs) << minutes;
      if (i > 0) {
        // Two stretches closer than this would have been joined, since so short a jump looks like
        // a fault in the picture rather than a cut.
        EXPECT_GE(s.from - result.plan.stretches[i - 1].to, kJoinGapCs)
            << minutes;
      }
    }
    // The start, the finish and both incidents, the harder first.
    EXPECT_TRUE(shownThrough(result.plan, 0, 800, {1})) << minutes;
    // The winner at the line, with the screen held a second longer than the window of 3 s before
    // to 1 s after.
    EXPECT_TRUE(shownThrough(result.plan, 57700, 58200, {2})) << minutes;
    EXPECT_TRUE(shownThrough(result.plan, 39700, 40400, {2, 6})) << minutes;
    EXPECT_TRUE(shownThrough(result.plan, 19700, 20400, {4, 5})) << minutes;
  }
}

TEST(RacePlannerTest, ReelLongerThanTheRaceIsTheWholeRace) {
  RaceFixture race;
  const RaceAnalysis a = race.analyse();
  PlannerInput input;
  input.minutes = 2;
  const PlanResult result = planned(a, input);
  // Two minutes asked of a race of one: the planner does not refuse but gives all there is, sets
  // the flag and tells why in a note.
  EXPECT_TRUE(result.wholeRace);
  EXPECT_EQ(6000, planLength(result.plan));
  ASSERT_EQ(1u, result.notes.size());
  EXPECT_EQ(
      "the log holds 1:00 of race to show, no more than the 2:00 asked: "
      "the plan is all of it",
      result.notes[0]);
}

TEST(RacePlannerTest, AReelAsLongAsTheRaceIsNotAShorterRace) {
  RaceFixture race;  // 1:00 of race
  const RaceAnalysis a = race.analyse();
  PlannerInput input;
  input.minutes = 1;
  const PlanResult result = planned(a, input);
  // Asked and given are both 6000. The flag is for a reel that falls short, so equality must leave
  // it unset.
  EXPECT_FALSE(result.wholeRace);
  EXPECT_EQ(6000, planLength(result.plan));
}

// ---- One driver's race ----

TEST(RacePlannerTest, FindsTheDriverATypedNameNames) {
  struct Row {
    const char* name;
    std::vector<std::string> names;  // by PLID from 1
    const char* typed;
    // The name as a person reads it, with codes taken out and code pages decoded, or none when
    // nobody should be found.
    std::optional<std::string> found;
    std::vector<byte> plids;
  } rows[] = {
      {"a part of a name, in any case",
       {"Ann", "Kai Moreno"},
       "moR",
       "Kai Moreno",
       {2}},
      {"colour codes left out",
       {"^1Kai ^7Moreno", "Ann"},
       "kai moreno",
       "Kai Moreno",
       {1}},
      {"a name of another code page, typed decoded",
       {"Ann", "^E\xA3ukasz ^LM\xFCller"},
       "\u0141ukasz",
       "\u0141ukasz M\u00fcller",
       {2}},
      {"of several, the best placed",
       {"Kai One", "Kai Two", "Ann"},
       "kai",
       "Kai One",
       {1}},
      {"no such driver", {"Ann", "Ben"}, "Zed", std::nullopt, {}},
      {"blanks alone name nobody", {"Ann", "Ben"}, "  ", std::nullopt, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    RaceFixture race;
    // As many cars as names, so that no name from kNames joins the race and is found by accident.
    race.cars = static_cast<int>(row.names.size());
    race.names = row.names;
    const std::optional<FoundDriver> found =
        findDriver(race.analyse(), row.typed);
    // An ASSERT, as the lines after it read both values: one that is present on one side only must
    // end the test here.
    ASSERT_EQ(row.found.has_value(), found.has_value());
    if (found) {
      EXPECT_EQ(*row.found, found->name);
      EXPECT_EQ(row.plids, found->plids);
    }
  }
}

TEST(RacePlannerTest, ADriverWhoJoinedAgainIsOneDriver) {
  RaceFixture race;
  race.cars = 3;
  race.more = [](LogBuilder& b) {
    // Ben leaves as car 2 at 2000 and returns as car 7 at 3000. A search that stopped at the first
    // PLID would lose the second part of his race.
    b.event(2000, LogEventKind::kLeft, 2).joined(3000, 7, "Ben");
  };
  const std::optional<FoundDriver> found = findDriver(race.analyse(), "ben");
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ((std::vector<byte>{2, 7}), found->plids);
}

// Car 5's race: whether the plan that follows it, of the whole race and
// as a reel, holds a window on the screen.
TEST(RacePlannerTest, AFollowedDriversOwnEventsHoldTheScreen) {
  constexpr byte kFollowed = 5;
  const WindowRow rows[] = {
      {"their start", [](RaceFixture*) {}, 0, kStartShownCs, {kFollowed}, true},
      {"an overtake they make",
       [](RaceFixture* r) {
         // Car 5 passes car 4 for P4. Either car will do: the window is about the overtake, not
         // the followed driver alone.
         r->orders = {{24000, {1, 2, 3, 5, 4, 6}}};
       },
       24000 - kOvertakeBeforeCs,
       24000 + kOvertakeAfterCs,
       {4, 5},
       true},
      {"an overtake they suffer",
       [](RaceFixture* r) {
         r->orders = {{24000, {1, 2, 3, 4, 6, 5}}};
       },
       24000 - kOvertakeBeforeCs,
       24000 + kOvertakeAfterCs,
       {5, 6},
       true},
      {"an incident of theirs",
       [](RaceFixture* r) {
         r->more = [](LogBuilder& b) { b.contact(30000, 2, 5, 40); };
       },
       30000 - kIncidentBeforeCs,
       30000 + kIncidentAfterCs,
       {2, 5},
       true},
      {"the others' incident gives way to them",
       [](RaceFixture* r) {
         // At 6.0 m/s this is the race's only contact and would hold the screen in an ordinary
         // plan. Neither car is the followed one, so here it must not have its window whole.
         r->more = [](LogBuilder& b) { b.contact(30000, 1, 2, 60); };
       },
       30000 - kIncidentBeforeCs,
       30000 + kIncidentAfterCs,
       {1, 2},
       false},
      {"the way into the pits, a second before the lane",
       [](RaceFixture* r) {
         // The lane begins at 36000, but no shot may show the car during the last kPitMarginCs
         // before it, so the window of kFocusPitCs ends there and not at the lane.
         r->more = [](LogBuilder& b) {
           b.event(36000, LogEventKind::kPitLane, 5, kPitLaneEnter)
               .event(40000, LogEventKind::kPitLane, 5, kPitLaneExit);
         };
       },
       36000 - kPitMarginCs - kFocusPitCs,
       36000 - kPitMarginCs,
       {kFollowed},
       true},
      {"the way out of the pits",
       [](RaceFixture* r) {
         // On the way out no margin is needed: the car may be shown from the moment it leaves the
         // lane.
         r->more = [](LogBuilder& b) {
           b.event(36000, LogEventKind::kPitLane, 5, kPitLaneEnter)
               .event(40000, LogEventKind::kPitLane, 5, kPitLaneExit);
         };
       },
       40000,
       40000 + kFocusPitCs,
       {kFollowed},
       true},
      {"their crossing of the line",
       [](RaceFixture* r) { r->finishAt = 54000; },
       54000 - kFinishBeforeCs,
       54000 + kFinishAfterCs,
       {kFollowed},
       true},
  };
  for (const WindowRow& row : rows) {
    RaceFixture race;
    race.length = 60000;
    row.race(&race);
    const RaceAnalysis a = race.analyse();
    // 0 is the whole race and 1 a reel of a minute. The reel has far less room, and the driver's
    // own events must hold the screen in it all the same.
    for (int minutes : {0, 1}) {
      SCOPED_TRACE(std::string(row.name) + ", minutes " +
                   std::to_string(minutes));
      PlannerInput input;
      input.minutes = minutes;
      // A list of PLIDs, because a driver who left and joined again has more than one.
      input.focus = {kFollowed};
      const PlanResult result = planned(a, input);
      EXPECT_EQ(std::vector<std::string>{}, ruleBreaks(a, result.plan));
      EXPECT_EQ(row.shown,
                shownThrough(result.plan, row.from, row.to, row.cars));
      // At least 60 % of the plan, in whole numbers: shown * 10 >= length * 6 avoids a division
      // and its rounding.
      EXPECT_GE(screenTime(result.plan, kFollowed) * 10,
                planLength(result.plan) * 6);
      // A driver on the track for enough of the race gives no cause for a note, not even where the
      // others' incident was passed over.
      EXPECT_EQ(std::vector<std::string>{}, result.notes);
    }
  }
}

// The shots of a followed driver's race say why: their pit stop, their
// race; between them, the cars just ahead and just behind.
TEST(RacePlannerTest, AFollowedDriversShotsSayWhy) {
  RaceFixture race;
  race.length = 60000;
  race.more = [](LogBuilder& b) {
    b.event(36000, LogEventKind::kPitLane, 5, kPitLaneEnter)
        .event(40000, LogEventKind::kPitLane, 5, kPitLaneExit);
  };
  const RaceAnalysis a = race.analyse();
  PlannerInput input;
  input.focus = {5};
  const PlanResult result = planned(a, input);
  std::map<std::string, int> whys;  // of car 5's shots
  for (const PlanShot& shot : result.plan.shots) {
    if (shot.plid == 5) {
      ++whys[shot.why];
      continue;
    }
    // In the pits, the car has no neighbours.
    if (shot.time >= 36000 - kPitMarginCs - kLeastShotCs && shot.time < 40000)
      continue;
    // Car 4 runs ahead of car 5 all race and has to be named so. Another car must be the one
    // behind, so a shot of car 1, 2 or 3 would fail here by its reason.
    EXPECT_EQ(shot.plid == 4 ? "ahead of Eve" : "behind Eve", shot.why)
        << "shot at " << shot.time << " of car " << int{shot.plid};
  }
  // One shot for each way, in and out: a reason that turned up twice would make two chapters of
  // one pit stop.
  EXPECT_EQ(1, whys["into the pits"]);
  EXPECT_EQ(1, whys["out of the pits"]);
  EXPECT_LT(0, whys["their race"]);
  const auto others =
      std::count_if(result.plan.shots.begin(), result.plan.shots.end(),
                    [](const PlanShot& s) { return s.plid != 5; });
  // All shots are accounted for: car 5's have one of four reasons and the rest belong to other
  // cars. A fifth reason would make the sum fall short.
  EXPECT_EQ(static_cast<long>(result.plan.shots.size()),
            whys["into the pits"] + whys["out of the pits"] +
                whys["their race"] + whys["the start"] + others);
}

TEST(RacePlannerTest, AFollowedDriversRaceEndsSoonAfterTheirLine) {
  RaceFixture race;
  race.length = 60000;
  race.finishAt = 54000;
  const RaceAnalysis a = race.analyse();
  PlannerInput input;
  input.focus = {5};
  const PlanResult result = planned(a, input);
  EXPECT_EQ("Eve", result.plan.follows);
  ASSERT_FALSE(result.plan.stretches.empty());
  // The plan ends a set time after the driver's own crossing and not at the log's end, which is
  // 6000 hundredths after the line here.
  EXPECT_EQ(*a.car(5)->finished + kFocusAfterLineCs,
            result.plan.stretches.back().to);
  // A retired driver's, at their last moment on the track.
  race.finishAt.reset();
  // Without a finish the end is the driver's last moment on the track. Leaving counts as going off
  // it, so the usual margin is taken off: 20000 - kPitMarginCs.
  race.more = [](LogBuilder& b) { b.event(20000, LogEventKind::kLeft, 5); };
  const PlanResult retired = planned(race.analyse(), input);
  ASSERT_FALSE(retired.plan.stretches.empty());
  EXPECT_EQ(20000 - kPitMarginCs, retired.plan.stretches.back().to);
}

TEST(RacePlannerTest, AFollowedDriverOffTheScreenIsNoted) {
  RaceFixture race;
  race.length = 12000;
  race.more = [](LogBuilder& b) {
    // In the pit lane from 2000 to 10000, the car can be shown for at most 4000 of the 12000
    // hundredths, a third, and so cannot reach the 60 % wanted.
    b.event(2000, LogEventKind::kPitLane, 5, kPitLaneEnter)
        .event(10000, LogEventKind::kPitLane, 5, kPitLaneExit);
  };
  const RaceAnalysis a = race.analyse();
  PlannerInput input;
  input.focus = {5};
  const PlanResult result = planned(a, input);
  EXPECT_EQ(std::vector<std::string>{}, ruleBreaks(a, result.plan));
  const ReplayCs shown = screenTime(result.plan, 5);
  // Makes sure that the race really is of the kind the note is for, before the note's text is
  // compared.
  EXPECT_LT(shown * 10, planLength(result.plan) * 6);
  EXPECT_EQ(
      std::vector<std::string>{
          "Eve is on the screen " +
          std::to_string(shown * 100 / planLength(result.plan)) +
          " % of the plan, less than 60 %: the car cannot be shown the "
          "rest of the time (in the pit lane, off the track or out of "
          "the log), or a framed view holds the screen"},
      result.notes);
  // Never on the track at all: nothing to plan.
  race.more = [](LogBuilder& b) { b.event(0, LogEventKind::kGarage, 5); };
  PlanResult out;
  std::string error;
  EXPECT_FALSE(planRace(race.analyse(), input, &out, &error));
  EXPECT_EQ(
      "nothing to plan: Eve is never on the track in the race the log "
      "holds",
      error);
}

TEST(RacePlannerTest, RefusesWhatItCannotPlan) {
  struct Row {
    const char* name;
    // The two rows with a wrong length have an empty log as well, yet expect the error about the
    // length: it is looked at before the log is.
    RaceLog log;
    int minutes;
    std::string error;
  } rows[] = {
      {"no reports", LogBuilder().covered(0, 6000).build(), 0,
       "nothing to plan: the log holds no moment of the race with a car to "
       "show"},
      {"a reel of no minutes", LogBuilder().build(), -1,
       "a reel is 1 to 120 minutes long, not -1"},
      {"a reel too long", LogBuilder().build(), 121,
       "a reel is 1 to 120 minutes long, not 121"},
  };
  for (const Row& row : rows) {
    PlannerInput input;
    input.minutes = row.minutes;
    PlanResult result;
    // A mark to see whether a refused plan leaves the caller's result as it was.
    result.notes = {"untouched"};
    std::string error;
    EXPECT_FALSE(planRace(analyseRace(row.log), input, &result, &error))
        << row.name;
    EXPECT_EQ(row.error, error) << row.name;
    EXPECT_EQ(std::vector<std::string>{"untouched"}, result.notes) << row.name;
  }
}

// ---- What a plan shows, counted ----

PlanShot carShot(ReplayCs time, byte plid) {
  PlanShot s;
  s.time = time;
  s.plid = plid;
  s.driver = kNames[plid - 1];
  s.camera = kViewTv;
  return s;
}

// Plans written by hand, to test the counting apart from the planner. The contact at 2000 has the
// window 1700 to 2400 and the overtake at 4000 has 3700 to 4200; one hundredth missing from a
// window makes it not shown.
TEST(RacePlannerTest, CoverageCountsWindowsWhole) {
  RaceFixture race;
  race.orders = {{4000, {2, 1, 3, 4, 5, 6}}};
  race.more = [](LogBuilder& b) { b.contact(2000, 4, 5, 40); };
  const RaceAnalysis a = race.analyse();
  struct Row {
    const char* name;
    std::vector<PlanShot> shots;
    std::size_t incidents, overtakes;  // shown
  } rows[] = {
      {"both windows whole",
       {carShot(0, 1), carShot(1700, 4), carShot(2400, 5), carShot(3700, 2)},
       1,
       1},
      {"the incident's window a hundredth short",
       {carShot(0, 1), carShot(1701, 4), carShot(3700, 2)},
       0,
       1},
      {"the overtake's window cut a hundredth before its end",
       {carShot(0, 1), carShot(1700, 4), carShot(3700, 2), carShot(4199, 3)},
       1,
       0},
      {"a free view in the window",
       {carShot(0, 1), carShot(1700, 4), carShot(3700, 2),
        [] {
          // A free view has no car, so it interrupts the window from 4100 on even if the cars
          // might be seen in it.
          PlanShot v;
          v.time = 4100;
          v.free = true;
          return v;
        }()},
       1,
       0},
  };
  for (const Row& row : rows) {
    RacePlan plan;
    plan.stretches = {{0, 6000}};
    plan.shots = row.shots;
    const PlanCoverage c = planCoverage(plan, a);
    EXPECT_EQ(row.incidents, c.incidentsShown) << row.name;
    EXPECT_EQ(row.overtakes, c.overtakesShown) << row.name;
    // How many events there are depends on the race and the stretches, not on the shots, so it is
    // the same in all the rows.
    EXPECT_EQ(1u, c.incidents.size());
    EXPECT_EQ(1u, c.overtakes.size());
  }
  RacePlan plan;
  // The lengths 1500 and 1400 add up to the 0:29 of the summary, with the gap left out. The
  // overtake at 4000 lies after the last stretch and is counted as not shown.
  plan.stretches = {{0, 1500}, {1600, 3000}};
  plan.shots = {carShot(0, 1), carShot(1600, 4)};
  // The incident's window clipped to its stretch.
  EXPECT_EQ(
      "plan: 0:29 in 2 stretches, 2 shots; 1 of 1 incident, 0 of 1 "
      "overtake; plans/Final_race-1min.json",
      planSummary(plan, a, "plans/Final_race-1min.json"));
}

// ---- The reel's stretches ----

ReelInput reel(ReplayCs length, std::vector<TimeSpan> wanted) {
  // Ten minutes of usable time with a sample of interest each second: 1.0 in the first half and
  // 2.0 in the second, so it is plain where a reel that must fill time should go.
  ReelInput in;
  in.usable = {{0, 60000}};
  in.length = length;
  in.wanted = std::move(wanted);
  for (ReplayCs t = 0; t < 60000; t += 100)
    in.interest.push_back(InterestSample{t, t >= 30000 ? 2.0 : 1.0});
  return in;
}

// Turns the stretches into pairs, which a test can compare with a plain list and print when they
// differ.
std::vector<std::pair<ReplayCs, ReplayCs>> spans(const ReelChoice& c) {
  std::vector<std::pair<ReplayCs, ReplayCs>> out;
  for (const TimeSpan& s : c.stretches)
    out.emplace_back(s.from, s.to);
  return out;
}

TEST(RaceReelTest, StretchesJoinedLengthenedAndFittedExactly) {
  struct Row {
    const char* name;
    ReelInput input;
    std::vector<std::pair<ReplayCs, ReplayCs>> stretches;
    // One entry for each wanted piece, in the order in which they were given: whether it found
    // room.
    std::vector<bool> taken;
  } rows[] = {
      // 20 s asked: two pieces of 8 s, 10 s apart, stay apart; the least
      // interesting (the earlier, of equal interest) grows by the rest,
      // where it may: not towards the other.
      {"10 s apart: two stretches",
       reel(2000, {{10000, 10800}, {11800, 12600}}),
       {{9600, 10800}, {11800, 12600}},
       {true, true}},
      {"9.99 s apart: joined",
       reel(2600, {{10000, 10800}, {11799, 12599}}),
       {{10000, 12600}},
       {true, true}},
      // 8 s exactly: no growing.
      {"an 8 s piece stays 8 s",
       reel(800, {{10000, 10800}}),
       {{10000, 10800}},
       {true}},
      {"a 7.99 s piece grows to 8 s",
       reel(800, {{10000, 10799}}),
       {{10000, 10800}},
       {true}},
      // A piece at the usable time's start grows forwards.
      {"grows within the usable time",
       reel(800, {{0, 300}}),
       {{0, 800}},
       {true}},
      // The second piece does not fit, the third does.
      {"taken while they fit",
       reel(1800, {{1000, 2000}, {5000, 6500}, {8000, 8800}}),
       {{1000, 2000}, {8000, 8800}},
       {true, false, true}},
      // Nothing wanted: the most interesting time, 30 s to 60 s.
      {"filled with the most interesting time",
       reel(3000, {}),
       {{30000, 33000}},
       {}},
  };
  // Beside the exact places, the length reached must be the length asked, in each row.
  for (const Row& row : rows) {
    const ReelChoice c = chooseReel(row.input);
    EXPECT_EQ(row.stretches, spans(c)) << row.name;
    EXPECT_EQ(row.taken, c.taken) << row.name;
    EXPECT_EQ(row.input.length, c.length) << row.name;
  }
}

TEST(RaceReelTest, ExactLengthWhereJoinsStandInTheWay) {
  // Usable time in two pieces; stretches must grow across a gap or trim
  // back to hit the length.
  for (ReplayCs length = 800; length <= 20000; length += 37) {
    ReelInput in = reel(length, {{5000, 5400}, {7000, 7400}, {20000, 20900}});
    // Two pieces that meet at 8000 without a gap. They are still two: a stretch may end and
    // another begin at 8000, with no distance kept between them.
    in.usable = {{0, 8000}, {8000, 30000}};
    const ReelChoice c = chooseReel(in);
    EXPECT_EQ(length, c.length) << length;
    for (std::size_t i = 0; i < c.stretches.size(); ++i) {
      EXPECT_GE(c.stretches[i].to - c.stretches[i].from, kLeastReelStretchCs)
          << length;
      // A stretch is in the first piece when it begins before 8000, and the one before it when it
      // ends by 8000. The least gap is asked only if both lie on the same side.
      const bool samePiece = i > 0 && (c.stretches[i].from < 8000) ==
                                          (c.stretches[i - 1].to <= 8000);
      if (samePiece) {
        EXPECT_GE(c.stretches[i].from - c.stretches[i - 1].to, kJoinGapCs)
            << length;
      }
    }
  }
}

}  // namespace

// ---- The race's hierarchy ----

// The finishes of a race whose every car completes its last lap at 50 s:
// the log's IS_FIN of each of |after| (by PLID from 1) that many
// hundredths after the winner's, in that order, which the classification
// follows.
RaceFixture finishingRace(std::vector<ReplayCs> after) {
  RaceFixture race;
  race.length = 8000;
  // The fixture's own finish sets the laps of all cars to 2 at 5000; the crossings that tell them
  // apart come from the finish records below.
  race.finishAt = 5000;
  // The lambda runs when analyse() is called, long after this function has returned, so it keeps
  // its own copy of |after|.
  race.more = [after](LogBuilder& b) {
    for (std::size_t i = 0; i < after.size(); ++i) {
      const auto plid = static_cast<byte>(i + 1);
      // The log's time is in hundredths and the race time in thousandths, hence the factor 10. For
      // 990 the car finishes at 5990 with a time of 60000 + 9900 = 69900. A car past the end of
      // |after| gets no finish record.
      b.finish(5000 + after[i],
               fin(plid, 60000 + static_cast<std::uint32_t>(after[i]) * 10,
                   30000, 1));
    }
  };
  return race;
}

TEST(RaceStoryTest, WhoLeadsAndWhoIsSeenWithTheLeader) {
  struct Row {
    const char* name;
    double metres;  // car 2 behind car 1, at 100 m/s
    byte close;
  } rows[] = {
      {"0.9 s behind: seen with the leader", 90, 2},
      {"1.0 s behind: not", 100, 0},
      {"1.1 s behind: not", 110, 0},
  };
  for (const Row& row : rows) {
    RaceFixture race;
    // Lasts beyond the race's end at 6000, so that the gap is the same in all the sets.
    race.close = {{2, 0, 7000, row.metres}};
    const RaceStory story = raceStory(race.analyse());
    // Neither the leader nor the follower changes, so the whole race is one entry and not one for
    // each set.
    ASSERT_EQ(1u, story.lead.size()) << row.name;
    EXPECT_EQ(1, story.lead[0].leader) << row.name;
    EXPECT_EQ(row.close, story.lead[0].close) << row.name;
    // The front of the grid is the first three by position, whatever the gap between them.
    EXPECT_EQ((std::vector<byte>{1, 2, 3}), story.gridFront) << row.name;
  }
}

TEST(RaceStoryTest, ChangesOfLead) {
  struct Row {
    const char* name;
    std::function<void(RaceFixture*)> race;
    std::vector<std::pair<byte, byte>> changes;  // from, to
  } rows[] = {
      {"none", [](RaceFixture*) {}, {}},
      {"an overtake for the lead",
       [](RaceFixture* r) {
         r->orders = {{3000, {2, 1, 3, 4, 5, 6}}};
       },
       {{1, 2}}},
      {"the leader goes to the pit lane: no overtake, a change all the same",
       [](RaceFixture* r) {
         // Car 1 falls from first to last in the set in which it enters the pit lane. Nobody
         // passed it on the track, but car 2 leads from then on, and the viewer has to be told.
         r->orders = {{3000, {2, 3, 4, 5, 6, 1}}};
         r->more = [](LogBuilder& b) {
           b.event(3000, LogEventKind::kPitLane, 1, kPitLaneEnter);
         };
       },
       {{1, 2}}},
      {"an overtake for P3 changes no lead",
       [](RaceFixture* r) {
         r->orders = {{3000, {1, 2, 4, 3, 5, 6}}};
       },
       {}},
      {"a jump in the log between two leaders is no change seen",
       [](RaceFixture* r) {
         // The order changes at 3000, inside the gap from 2900 to 3100. The log has one leader
         // before it and another after it, but nothing of how it came about.
         r->covered = {{0, 2900}, {3100, 6000}};
         r->orders = {{3000, {2, 1, 3, 4, 5, 6}}};
       },
       {}},
  };
  for (const Row& row : rows) {
    RaceFixture race;
    row.race(&race);
    const RaceStory story = raceStory(race.analyse());
    std::vector<std::pair<byte, byte>> changes;
    for (const LeadChange& c : story.leadChanges) {
      changes.emplace_back(c.from, c.to);
      // Within one set's distance: the log shows the order every 20 hundredths, so the moment
      // between two sets cannot be known more closely.
      EXPECT_NEAR(3000, c.time, 20) << row.name;
    }
    EXPECT_EQ(row.changes, changes) << row.name;
  }
}

TEST(RaceStoryTest, ThePodiumAtTheLine) {
  struct Row {
    const char* name;
    std::vector<ReplayCs> after;                // of P1, P2, P3
    // The second number is the car just ahead if it crossed less than a second before, or 0 for a
    // car that crosses on its own.
    std::vector<std::pair<byte, byte>> podium;  // car, the car it follows
  } rows[] = {
      {"P2 9.9 s after the winner, P3 later still",
       {0, 990, 1200},
       {{1, 0}, {2, 0}}},
      {"P2 10.1 s after: the winner alone", {0, 1010, 1020}, {{1, 0}}},
      {"P2 0.9 s behind the winner, P3 0.9 s behind P2",
       {0, 90, 180},
       {{1, 0}, {2, 1}, {3, 2}}},
      {"P2 3 s behind, P3 1.1 s behind P2: each on its own",
       {0, 300, 410},
       {{1, 0}, {2, 0}, {3, 0}}},
      {"exactly 10 s: within", {0, 1000, 2000}, {{1, 0}, {2, 0}}},
  };
  for (const Row& row : rows) {
    const RaceStory story = raceStory(finishingRace(row.after).analyse());
    std::vector<std::pair<byte, byte>> podium;
    for (const LineCrossing& c : story.podium) {
      podium.emplace_back(c.plid, c.follows);
      // Each crossing keeps the time of its own finish record and does not take over the winner's.
      EXPECT_EQ(5000 + row.after[c.plid - 1u], c.time) << row.name;
    }
    EXPECT_EQ(row.podium, podium) << row.name;
  }
}

TEST(RaceStoryTest, AFightIsNamedByThePlaceFoughtFor) {
  EXPECT_EQ("the lead", placeName(1));
  EXPECT_EQ("P4", placeName(4));
}

// Events near the edge of a stretch, of the grid or of one another, where a window has to be cut
// or shared. The rules must hold in the whole plan and not merely inside the window of the row.
TEST(RacePlannerTest, TheRaceHierarchyAtItsEdges) {
  const WindowRow rows[] = {
      {"the start: one of the front three of the grid for 4 s",
       [](RaceFixture* r) {
         // A battle far behind, the most interesting thing on the track.
         r->close = {{6, 0, 3000, 20}};
       },
       0,
       400,
       {1, 2, 3},
       true},
      {"P2 9.9 s after the winner: at the line",
       [](RaceFixture* r) {
         *r = finishingRace({0, 990, 2000});
       },
       5990 - kCrossingShownCs,
       5990 + kCrossingShownCs,
       {2},
       true},
      {"P3 0.9 s behind P2: at the line, or P2 ahead of it",
       [](RaceFixture* r) {
         *r = finishingRace({0, 500, 590});
       },
       5590 - kCrossingShownCs,
       5590 + kCrossingShownCs,
       {2, 3},
       true},
      {"the winner, then P2 crossing 1.5 s after",
       [](RaceFixture* r) {
         *r = finishingRace({0, 150, 2000});
       },
       4700,
       5100,
       {1},
       true},
      {"a change of lead 1 s into a stretch: from its beginning",
       [](RaceFixture* r) {
         // The change at 3200 would have its window from 2900, but the recorded stretch begins at
         // 3100: it is held from there to 3400.
         r->covered = {{0, 2900}, {3100, 6000}};
         r->orders = {{3200, {2, 1, 3, 4, 5, 6}}};
       },
       3100,
       3400,
       {1, 2},
       true},
      {"a change of lead 1 s before a stretch ends: to its end",
       [](RaceFixture* r) {
         // The mirror case: the window would end at 3200, but the recording stops at 3100.
         r->covered = {{0, 3100}, {3500, 6000}};
         r->orders = {{3000, {2, 1, 3, 4, 5, 6}}};
       },
       2700,
       3100,
       {1, 2},
       true},
      {"a change of lead as the leader pits: the new leader",
       [](RaceFixture* r) {
         // Car 1 goes to the pit lane at the very moment it loses the lead, so it may not be shown
         // just before 3000 nor after it. Car 2 is the one left to hold the window, against a
         // battle of car 6, 0.2 s behind the car ahead all race.
         r->orders = {{3000, {2, 3, 4, 5, 6, 1}}};
         r->close = {{6, 0, 6000, 20}};
         r->more = [](LogBuilder& b) {
           b.event(3000, LogEventKind::kPitLane, 1, kPitLaneEnter);
         };
       },
       2700,
       3200,
       {2},
       true},
  };
  for (const WindowRow& row : rows) {
    RaceFixture race;
    row.race(&race);
    const RaceAnalysis a = race.analyse();
    const PlanResult result = planned(a);
    EXPECT_EQ(std::vector<std::string>{}, ruleBreaks(a, result.plan))
        << row.name;
    EXPECT_EQ(row.shown, shownThrough(result.plan, row.from, row.to, row.cars))
        << row.name;
  }
}

TEST(RacePlannerTest, ABattleIsNamedByThePlaceFoughtFor) {
  struct Row {
    const char* name;
    // Its PLID is its place too, as the order does not change: car 5 is P5 and fights for the
    // place ahead of it, P4.
    byte attacker;  // close behind the car ahead of it all race
    const char* label;
  } rows[] = {
      {"P2 on the leader", 2, "battle for the lead (gap 0.3 s)"},
      {"P5 on P4", 5, "battle for P4 (gap 0.3 s)"},
  };
  for (const Row& row : rows) {
    RaceFixture race;
    // 30 m at 100 m/s is the gap of 0.3 s in the labels.
    race.close = {{row.attacker, 0, 6000, 30}};
    const PlanResult result = planned(race.analyse());
    std::vector<std::string> battles;
    for (const PlanShot& shot : result.plan.shots) {
      if (shot.why.starts_with("battle"))
        battles.push_back(shot.why);
    }
    // A plan without battle shots would pass the loop below without testing a thing.
    ASSERT_FALSE(battles.empty()) << row.name;
    for (const std::string& why : battles)
      EXPECT_EQ(row.label, why) << row.name;
  }
}

// The share of [from, to) of |plan| that shows one of |cars|, and the
// longest run without them.
std::pair<double, ReplayCs> sightOf(const RacePlan& plan, ReplayCs from,
                                    ReplayCs to, std::vector<byte> cars) {
  ReplayCs shown = 0, without = 0, longest = 0, length = 0;
  for (ReplayCs t = from; t < to; ++t) {
    const int plid = shownAt(plan, t);
    // Time outside the plan is left out altogether: it does not count in the share, and neither
    // lengthens nor ends a run. The range must hold some time of the plan, as the share is divided
    // by it.
    if (plid < 0)
      continue;
    ++length;
    if (std::find(cars.begin(), cars.end(), plid) != cars.end()) {
      ++shown;
      without = 0;
    } else {
      // The run grows by each hundredth without the cars and starts again from 0 as soon as one of
      // them is seen.
      longest = std::max(longest, ++without);
    }
  }
  return {static_cast<double>(shown) / static_cast<double>(length), longest};
}

TEST(RacePlannerTest, TheLeaderInSight) {
  struct Row {
    const char* name;
    int minutes;
    double share;
  } rows[] = {
      {"the whole race: 30 %, and 4 s of every minute", 0, 0.3},
      {"a reel: 20 %", 1, 0.2},
  };
  for (const Row& row : rows) {
    // Five minutes of a close battle for P4, which outscores the lonely
    // leader all race.
    RaceFixture race;
    race.length = 30000;
    race.close = {{5, 0, 30000, 20}};
    const RaceAnalysis a = race.analyse();
    PlannerInput input;
    input.minutes = row.minutes;
    const PlanResult result = planned(a, input);
    EXPECT_EQ(std::vector<std::string>{}, ruleBreaks(a, result.plan))
        << row.name;
    EXPECT_EQ(std::vector<std::string>{}, result.notes) << row.name;
    const auto [share, longest] = sightOf(result.plan, 0, 30000, {1});
    EXPECT_GE(share, row.share) << row.name;
    // The leader's share has an upper bound as well: a plan that showed nothing but the leader
    // would keep the rule and miss the fight.
    EXPECT_LT(share, 0.6) << row.name << ": and the battle too";
    if (row.minutes == 0) {
      // The minute slides in steps of half a second, so a long absence cannot hide across the
      // border of two fixed minutes. The share times 6000 gives back the hundredths shown in it.
      for (ReplayCs from = 0; from + 6000 <= 30000; from += 50) {
        EXPECT_GE(sightOf(result.plan, from, from + 6000, {1}).first * 6000,
                  kLeaderEveryLeastCs)
            << row.name << " from " << from;
      }
    }
  }
}

// A reel of a minute of five minutes of race: the start, the finish, four
// incidents 40 s apart, the hardest 7.0 m/s, and what a row adds; the
// reel gives way in the race's order, and says what it leaves out.
TEST(RacePlannerTest, AReelGivesWayInTheRaceOrder) {
  // The two rows differ only in the overtake at 21000. One for P3 ranks below the four incidents
  // and is dropped itself; one for the lead ranks above them and pushes out the softest.
  struct Row {
    const char* name;
    std::vector<std::pair<ReplayCs, std::vector<byte>>> orders;
    std::vector<std::string> leftOut;  // the notes that begin so
  } rows[] = {
      {"an overtake for P3: no room beside the start, the finish and the "
       "incidents",
       {{21000, {1, 2, 4, 3, 5, 6}}},
       {"left out the overtake for P3 at 3:30 (Dan passes Cid): no room in "
        "1:00 beside the start, the finish and 4 incidents"}},
      {"a change of lead: kept, the softest incident left out",
       {{21000, {2, 1, 3, 4, 5, 6}}},
       {"left out the contact at 2:40 (Eve and Fay): no room in 1:00 beside "
        "the start, the finish, 1 change of lead and 3 incidents"}},
  };
  for (const Row& row : rows) {
    RaceFixture race;
    race.length = 30000;
    race.finishAt = 29000;
    race.orders = row.orders;
    race.more = [](LogBuilder& b) {
      // From 7.0 down to 4.0 m/s in order of time, so the softest, at 16000 or 2:40, is the first
      // to go.
      b.contact(4000, 3, 4, 70)
          .contact(8000, 4, 5, 60)
          .contact(12000, 2, 3, 50)
          .contact(16000, 5, 6, 40);
    };
    const RaceAnalysis a = race.analyse();
    PlannerInput input;
    input.minutes = 1;
    const PlanResult result = planned(a, input);
    EXPECT_EQ(std::vector<std::string>{}, ruleBreaks(a, result.plan))
        << row.name;
    std::vector<std::string> leftOut;
    // Picks out the notes on what was dropped, so that a note on another matter does not disturb
    // the comparison.
    for (const std::string& note : result.notes) {
      if (note.starts_with("left out"))
        leftOut.push_back(note);
    }
    EXPECT_EQ(row.leftOut, leftOut) << row.name;
    EXPECT_TRUE(shownThrough(result.plan, 0, 400, {1, 2, 3})) << row.name;
    // Car 1 wins in the first row and car 2 in the second, where it took the lead, so the check at
    // the line accepts both.
    EXPECT_TRUE(shownThrough(result.plan, 28700, 29100, {1, 2})) << row.name;
  }
}

TEST(RacePlannerTest, AContactOffTheTrackGetsNoStretch) {
  RaceFixture race;
  race.length = 30000;
  race.more = [](LogBuilder& b) {
    // Both cars enter the pit lane a second of ten before the contact and do not come out, so
    // neither can be shown when they touch.
    b.event(14000, LogEventKind::kPitLane, 4, kPitLaneEnter)
        .event(14000, LogEventKind::kPitLane, 5, kPitLaneEnter)
        .contact(15000, 4, 5, 80);
  };
  const RaceAnalysis a = race.analyse();
  PlannerInput input;
  input.minutes = 1;
  const PlanResult result = planned(a, input);
  // At 8.0 m/s the contact would rank first among incidents. The reel has one minute to choose
  // from five, and must not spend it where the cars concerned cannot be shown.
  for (const TimeSpan& s : result.plan.stretches)
    EXPECT_FALSE(s.from <= 15000 && 15000 < s.to) << s.from;
  // It is not counted as an incident missed either: the summary speaks of what could have been
  // shown.
  EXPECT_EQ(0u, planCoverage(result.plan, a).incidents.size());
}
