// The race's hierarchy, as a viewer follows it: who leads, when the lead
// changes hands, the front of the grid at the start and the podium at the
// line. The planner (race_planner.h) keeps them on the screen. Pure: the
// analysis in, plain values out.
#ifndef SHOTWRIGHT_RACE_STORY_H_
#define SHOTWRIGHT_RACE_STORY_H_

#include <cstddef>
#include <string>
#include <vector>

#include "race_analysis.h"
#include "race_plan.h"

// A car less than this many seconds behind another is seen with it: a shot
// of the leader's follower shows the leader too.
constexpr double kSeenWithGapS = 1.0;
// P2 and P3 are filmed at the line when they cross this long after the
// winner, or sooner.
constexpr ReplayCs kPodiumWithinCs = 1000;
// How many cars make the front of the grid.
constexpr std::size_t kGridFront = 3;

// Who leads from |span.from| until |span.to|, and the car seen with the
// leader then (less than kSeenWithGapS behind it), 0 when none is.
struct LeadSpan {
  TimeSpan span;
  byte leader;
  byte close;
};

// The lead passing from one car to another between two sets.
struct LeadChange {
  ReplayCs time;  // the overtake's refined time where one explains it, else
                  // the first set that shows the new leader
  byte from;
  byte to;
};

// A car of the podium crossing the line at the end of its race.
struct LineCrossing {
  int place;  // 1 to 3
  byte plid;
  ReplayCs time;  // the log's IS_FIN when it has one, else the first report
                  // of the lap after the last
  byte follows;   // the car crossing just before it, less than
                  // kSeenWithGapS ahead; 0 none (the winner always)
};

struct RaceStory {
  std::vector<byte> gridFront;          // P1 to P3 of the race's first set,
                                        // P1 first
  std::vector<LeadSpan> lead;           // in time order, from the start to
                                        // the winner's crossing, within the
                                        // covered stretches
  std::vector<LeadChange> leadChanges;  // in time order
  std::vector<LineCrossing> podium;     // the winner first, then P2 and P3
                                        // while each is within
                                        // kPodiumWithinCs of the winner
};

RaceStory raceStory(const RaceAnalysis& analysis);

// The span of |story.lead| that holds |time|, or null.
const LeadSpan* leadAt(const RaceStory& story, ReplayCs time);

// How well a plan tells the race, as a viewer would count it.
struct StoryMeasures {
  ReplayCs lengthCs = 0;          // the plan's stretches added up
  ReplayCs ledCs = 0;             // of which somebody leads
  ReplayCs leaderShownCs = 0;     // the leader, or the car seen with it, on
                                  // the screen
  ReplayCs longestWithoutCs = 0;  // the longest run of a stretch without it
  std::size_t shortShots = 0;     // car shots under |leastShotCs|, the last
                                  // of a stretch included
};

StoryMeasures storyMeasures(const RaceStory& story, const RacePlan& plan,
                            ReplayCs leastShotCs);

// A fight named by the place fought for: "the lead" for 1, else "P4".
std::string placeName(int place);

#endif  // SHOTWRIGHT_RACE_STORY_H_
