// The planner: a cut of a scanned race (race_plan.h) from its analysis
// (race_analysis.h), the whole race or a reel of highlights of a given
// length. Pure: the analysis and the user's settings in, a plan out.
//
// At every moment of every shot of a car:
//   1. the car is a candidate (in the race, on the track, with a position,
//      its reports not lagging), and stays one for kPitMarginCs more where
//      it then enters the pit lane, goes to the garage or leaves the race;
//   2. shots last kLeastShotCs to kLongestShotCs (the last of a stretch may
//      be shorter), and two in a row in a stretch differ in car or in
//      camera kind (across a jump the replay's time changes anyway);
//   3. every incident in a stretch (a contact at kIncidentClosingSpeed or
//      more, a car turning yellow, a spin) has one of its cars on the
//      screen from kIncidentBeforeCs before it to kIncidentAfterCs after
//      (clipped to the stretch); of two whose times overlap with no car in
//      common, the higher closing speed wins (a yellow or a spin counts as
//      kIncidentClosingSpeed);
//   4. an overtake has one of its cars on the screen from
//      kOvertakeBeforeCs before it to kOvertakeAfterCs after: the one for
//      the lead always, unless an incident holds the screen then, the
//      others where they do not clash with something more important;
//   5. the start (the leader or the first battle for kStartShownCs after
//      it) and the finish (the winner, kFinishBeforeCs before the line to
//      kFinishAfterCs after) are on the screen where the stretches hold
//      them;
//   6. car shots take the camera kinds of the cycle in turn, shot by shot,
//      across the stretches; a preferred driver's score counts double, with
//      a little more on top, so that it gains screen time.
// Within these, the shots are the run worth the most: the auto director's
// score of the car shown (scoreCandidates), with the events' windows on
// top, summed over the time shown, less kCutCost for each cut; found
// exactly (shot_optimiser.h) over steps of at most kPlanStepCs. A rule the
// cars of a stretch leave no way to keep is given up, the least first
// (an event's window; then the least shot length; then the longest), and
// the result's notes say so.
//
// A framed view of the user's whose time falls in a stretch is a shot of
// its own from that time, lasting as a shot does (or until the next view),
// and the car shots are planned around it.
//
// A reel of MINUTES: stretches chosen by race_reel.h that add up to the
// length: the start and the finish (each 10 % of the length, at least
// kLeastReelStretchCs), every incident (kReelIncidentBeforeCs before to
// kReelIncidentAfterCs after, the hardest first), the overtakes
// (kReelOvertakeBeforeCs before to kReelOvertakeAfterCs after, the lead
// first, then by position), then the most interesting time. A race shorter
// than the length is planned whole.
//
// Both lie within the race the log covers: from the start (when the log
// has one) to its end, without its gaps, and without the moments when no
// car may be shown.
#ifndef SHOTWRIGHT_RACE_PLANNER_H_
#define SHOTWRIGHT_RACE_PLANNER_H_

#include <cstddef>
#include <string>
#include <vector>

#include "insim.h"
#include "race_analysis.h"
#include "race_plan.h"

constexpr ReplayCs kLeastShotCs = 400;
constexpr ReplayCs kLongestShotCs = 2000;
constexpr ReplayCs kPitMarginCs = 100;
constexpr ReplayCs kPlanStepCs = 25;
constexpr ReplayCs kIncidentBeforeCs = 300;
constexpr ReplayCs kIncidentAfterCs = 400;
constexpr ReplayCs kOvertakeBeforeCs = 300;
constexpr ReplayCs kOvertakeAfterCs = 200;
constexpr ReplayCs kStartShownCs = 1000;
constexpr ReplayCs kStartFrontCs = 400;
constexpr ReplayCs kFinishBeforeCs = 300;
constexpr ReplayCs kFinishAfterCs = 100;
constexpr ReplayCs kCrossingShownCs = 50;
// The leader in sight: this share of a whole race's plan, and
// kLeaderEveryLeastCs of every kLeaderEveryCs of it; this share of a
// reel's.
constexpr double kLeaderShare = 0.3;
constexpr double kReelLeaderShare = 0.2;
constexpr ReplayCs kLeaderEveryCs = 6000;
constexpr ReplayCs kLeaderEveryLeastCs = 400;
// A cut costs as much as this much score for a second.
constexpr double kCutCost = 1.0;

constexpr int kLeastReelMinutes = 1;
constexpr int kMostReelMinutes = 120;
constexpr double kReelStartFinishShare = 0.1;
constexpr ReplayCs kReelIncidentBeforeCs = 500;
constexpr ReplayCs kReelIncidentAfterCs = 600;
constexpr ReplayCs kReelOvertakeBeforeCs = 600;
constexpr ReplayCs kReelOvertakeAfterCs = 300;
constexpr ReplayCs kReelCrossingCs = 300;
constexpr ReplayCs kReelBattleAroundCs = 500;
// A reel shows a battle of the same two cars at most once in this long.
constexpr ReplayCs kReelBattleAgainCs = 30000;

// A free view the user framed, at its replay time.
struct FramedView {
  ReplayCs time;
  IS_CPP view;  // as captured
};

struct PlannerInput {
  std::string race;                    // the scan's name, for the plan
  std::vector<std::string> preferred;  // names as typed, decoded
                                       // (nameMatches)
  std::vector<byte> cameraKinds;       // the cycle (parseCameraKinds); none:
                                       // tv alone
  std::vector<FramedView> views;       // "your camera N" is views[N], as
                                       // the panel numbers the list
  int minutes = 0;  // a reel of this length, kLeastReelMinutes to
                    // kMostReelMinutes; 0 the whole race
};

struct PlanResult {
  RacePlan plan;
  bool wholeRace = false;  // a reel was asked, and the race is no longer:
                           // the plan is all of it
  std::vector<std::string> notes;  // what the plan gave up, and why
};

// Plans |analysis| into |out|. False with |error| set when there is
// nothing to plan (no moment with a car to show) or |input.minutes| is out
// of range.
bool planRace(const RaceAnalysis& analysis, const PlannerInput& input,
              PlanResult* out, std::string* error);

// An event of the race and whether a plan shows it: its window (as the
// rules give it, clipped to the stretch its time lies in) on the screen
// through one of its cars.
struct EventShown {
  ReplayCs time;
  bool inPlan;  // its time lies in a stretch
  bool shown;
};

struct PlanCoverage {
  ReplayCs length = 0;  // the stretches added up
  std::size_t shots = 0;
  std::vector<EventShown> incidents;  // the analysis's in the race (at or
                                      // after the start), in its order
  std::vector<EventShown> overtakes;  // the same
  std::size_t incidentsShown = 0;
  std::size_t overtakesShown = 0;
};

PlanCoverage planCoverage(const RacePlan& plan, const RaceAnalysis& analysis);

// The console's line for a plan written to |path|: "plan: 5:00 in 9
// stretches, 47 shots; 3 of 3 incidents, 9 of 11 overtakes; PATH", the
// length as clockText writes it (h:mm:ss from an hour up).
std::string planSummary(const RacePlan& plan, const RaceAnalysis& analysis,
                        const std::string& path);

#endif  // SHOTWRIGHT_RACE_PLANNER_H_
