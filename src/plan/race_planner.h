// The planner: a cut of a scanned race (race_plan.h) from its analysis
// (race_analysis.h), the whole race or a reel of highlights of a given
// length. Pure: the analysis and the user's settings in, a plan out.
//
// At every moment of every shot of a car:
//   1. the car is a candidate (in the race, on the track, with a position,
//      its reports not lagging), and stays one for kPitMarginCs more where
//      it then enters the pit lane, goes to the garage or leaves the race;
//   2. no flash: every car shot lasts kLeastShotCs to kLongestShotCs, the
//      last of a stretch included, and two in a row in a stretch differ in
//      car or in camera kind (across a jump the replay's time changes
//      anyway).
// The race's hierarchy (race_story.h), in the order the rules give way
// where they clash, the first kept longest:
//   3. the start from the front: from the start to kStartFrontCs after it,
//      one of the first three cars of the grid; and the winner at the line,
//      kFinishBeforeCs before its crossing to kFinishAfterCs after;
//   4. every change of lead, kOvertakeBeforeCs before it to
//      kOvertakeAfterCs after, through the new leader or the old;
//   5. every incident (a contact at kIncidentClosingSpeed or more, a car
//      turning yellow, a spin) one of whose cars is on the track, one of
//      its cars from kIncidentBeforeCs before it to kIncidentAfterCs after;
//      of two whose times overlap with no car in common, the higher
//      closing speed wins (a yellow or a spin counts as
//      kIncidentClosingSpeed); a contact off the track gets nothing;
//   6. P2 and P3 at the line, each kCrossingShownCs about its crossing,
//      when it crosses within kPodiumWithinCs of the winner (through the
//      car itself or the one it follows closely);
//   7. the leader in sight (the leader, or the car less than a second
//      behind it): kLeaderShare of a whole race and kLeaderEveryLeastCs of
//      each kLeaderEveryCs of it, kReelLeaderShare of a reel; where the
//      shots show less, the leader gets windows of its own where no event
//      holds the screen;
//   8. the other overtakes, kOvertakeBeforeCs before to kOvertakeAfterCs
//      after, where they do not clash with something more important; and
//      the melee behind the front for kStartShownCs after the start.
// All are clipped to the stretch that holds them. Car shots take the
// camera kinds of the cycle in turn, shot by shot, across the stretches; a
// preferred driver's score counts double, with a little more on top, so
// that it gains screen time. A battle is named by the place fought for
// ("battle for the lead", "battle for P4").
// Within these, the shots are the run worth the most: the auto director's
// score of the car shown (scoreCandidates), with the events' windows on
// top, summed over the time shown, less kCutCost for each cut; found
// exactly (shot_optimiser.h) over steps of at most kPlanStepCs. A rule the
// cars of a stretch leave no way to keep is given up, the least first
// (an event's window; then the last shot's least length; then every
// shot's; then the longest), and the result's notes say which and why:
// "the change of lead at 8:40 (Ed Ross takes the lead from Di Lamb) is not
// on the screen all through: its cars cannot be shown all through it".
//
// A framed view of the user's whose time falls in a stretch is a shot of
// its own from that time, lasting as a shot does (or until the next view
// or the stretch's end), and the car shots are planned around it.
//
// A reel of MINUTES: stretches chosen by race_reel.h that add up to the
// length, taken in the order a reel gives way in, the first kept longest:
// the start and the winner at the line (each 10 % of the length, at least
// kLeastReelStretchCs); every change of lead (kReelOvertakeBeforeCs before
// to kReelOvertakeAfterCs after); the incidents, the hardest first
// (kReelIncidentBeforeCs before to kReelIncidentAfterCs after); P2 and P3
// at the line (kReelCrossingCs about each); the other overtakes and the
// battles no overtake ended (kReelBattleAroundCs about their closest
// moment, a pair once in kReelBattleAgainCs), the place fought for first;
// then the most interesting time, the leader's drawing the reel as it
// draws the camera. A note names what the reel leaves out and what it
// kept instead: "left out the overtake for P3 at 4:16 (Mia Kovac passes
// Alex Brand): no room in 1:00 beside the start, the finish and 4
// incidents". A race shorter than the length is planned whole.
//
// A plan that follows one driver (PlannerInput::focus), of the whole race
// or a reel: the driver's race, from the start to kFocusAfterLineCs after
// their crossing of the line, or to their last moment on the track. The
// rules hold their start, their crossing, every incident and overtake of
// theirs (made or suffered) and their pit stops (the way in, up to
// kPitMarginCs before the lane, kFocusPitCs long, and the way out, as long);
// their car counts kFocusInterest a second more than any score, and the
// cars next to them in the order kAroundFocusInterest, so that their car
// is on the screen at least kLeastFocusShare of the plan where it can be,
// and the rest shows who is around them. The rules about the whole field
// (the leader's start, the winner's finish, the others' events) give way
// to theirs: those events draw the camera by their interest alone, and
// followsOneDriver tells any other rule to do the same. A reel of such a
// plan takes their start and crossing, their incidents, their overtakes,
// their pit stops and the closest moment of each battle of theirs, the
// lead first, then the time they are most interesting. A note says when
// their car is on the screen less than kLeastFocusShare of the plan.
//
// Both lie within the race the log covers: from the start (when the log
// has one) to its end, without its gaps, and without the moments when no
// car may be shown.
#ifndef SHOTWRIGHT_RACE_PLANNER_H_
#define SHOTWRIGHT_RACE_PLANNER_H_

#include <cstddef>
#include <optional>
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

constexpr double kFocusInterest = 100.0;
constexpr double kAroundFocusInterest = 3.0;
constexpr double kLeastFocusShare = 0.6;
constexpr ReplayCs kFocusAfterLineCs = 500;
constexpr ReplayCs kFocusPitCs = 400;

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
  int minutes = 0;          // a reel of this length, kLeastReelMinutes to
                            // kMostReelMinutes; 0 the whole race
  std::vector<byte> focus;  // the PLIDs of the one driver whose race the
                            // plan follows (findDriver); none: the field
};

// True when |input| asks for a plan of one driver's race: the rules about
// the whole field give way to that driver's own.
bool followsOneDriver(const PlannerInput& input);

// The driver of |analysis|'s race whose name |typed| names, as nameMatches
// reads it; of several, the best placed at the last report (then the first
// to join).
struct FoundDriver {
  std::string name;         // as a person reads it (RaceAnalysis::nameOf)
  std::vector<byte> plids;  // every player of the log with that name
};
std::optional<FoundDriver> findDriver(const RaceAnalysis& analysis,
                                      const std::string& typed);

struct PlanResult {
  RacePlan plan;
  bool wholeRace = false;          // a reel was asked, and the race is shorter:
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

// How long |plan| shows one of the cars |plids|, its car shots added up.
ReplayCs timeOnScreen(const RacePlan& plan, const std::vector<byte>& plids);

// The console's line for a plan written to |path|: "plan: 5:00 in 9
// stretches, 47 shots; 3 of 3 incidents, 9 of 11 overtakes; PATH", the
// length as clockText writes it (h:mm:ss from an hour up).
std::string planSummary(const RacePlan& plan, const RaceAnalysis& analysis,
                        const std::string& path);

#endif  // SHOTWRIGHT_RACE_PLANNER_H_
