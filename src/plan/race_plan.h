// A cut of a scanned race (plans/NAME.json): the stretches of the replay a
// film shows, and the shots within them, each a car through an in-game
// camera or a free view. The planner (race_planner.h) makes one; a user may
// edit it by hand; the film plays exactly what it says. Pure functions from
// a plan to the file's text and back, no file access.
//
// A file, version 1 (docs/file-format.md has it whole):
//   {
//     "format": "shotwright-plan", "version": 1,
//     "race": "Final_race", "replay": "Final race",
//     "follows": "Kai Moreno",  (only in a plan of one driver's race)
//     "stretches": [{"from": 1200, "to": 7200}, ...],
//     "shots": [
//       {"time": 1200, "plid": 3, "driver": "Ann Lee", "camera": "tv",
//        "why": "the start"},
//       {"time": 2500, "view": {"x": 0, ..., "flags": 8192},
//        "why": "your camera 4"},
//       ...
//     ]
//   }
// with one stretch or shot per line. Times are replay hundredths. The
// names of the replay and the drivers, and the reasons, are text as a
// person reads it (UTF-8): the simulator's names decoded (simulatorToUtf8),
// where the race log keeps its bytes. A plan written before held them as
// those bytes, each the code point of its number, without colour codes
// (bytesToUtf8): it reads as that text, and its drivers still name their
// cars (sameDriver).
#ifndef SHOTWRIGHT_RACE_PLAN_H_
#define SHOTWRIGHT_RACE_PLAN_H_

#include <cstddef>
#include <string>
#include <vector>

#include "insim.h"
#include "race_log.h"

constexpr char kPlanFormat[] = "shotwright-plan";
constexpr int kPlanVersion = 1;
// The largest file read: a plan of a day-long race takes a tenth of it.
constexpr std::size_t kMaxPlanFileBytes = 8u * 1024 * 1024;

// One shot: from its time until the next shot, or the end of its stretch.
struct PlanShot {
  ReplayCs time = 0;
  bool free = false;   // a free view rather than a car
  byte plid = 0;       // a car shot: the car
  std::string driver;  // its driver's name as a person reads it, as a
                       // reader knows the car
  byte camera = 0;     // its in-game camera kind (kViewTv ...)
  IS_CPP view{};       // a free view: the camera as a sequence file keeps
                       // it, ready to send (Size, Type set; ReqI, Zero
                       // and Time 0)
  std::string why;     // free text
};

// A plan. A stretch shows the replay from |from| to |to| (to - from
// hundredths, half-open as a TimeSpan is, in the file too); a shot at |to|
// lies outside it.
struct RacePlan {
  std::string race;                 // the scan's name (races/NAME.json)
  std::string replay;               // the replay's name, as a person
                                    // reads it
  std::string follows;              // the driver whose race it follows,
                                    // as a person reads the name; empty:
                                    // the whole field
  std::vector<TimeSpan> stretches;  // in replay order, apart; two may
                                    // touch, and play on without a jump
  std::vector<PlanShot> shots;      // in time order; each within a stretch,
                                    // the first of each at its |from|
};

// The file text for |plan|; ends with a newline. Every text reads back as
// it was (a byte that is not UTF-8, which no plan holds, as U+FFFD). A free
// view's non-finite field of view, which the simulator never reports, is
// written as 0 so that the file still reads.
std::string planToJson(const RacePlan& plan);

// Reads the file text |text| into |out|. Returns false with |error| set, and
// |out| untouched, when the file is refused: damaged, made by a newer
// Shotwright, or a plan that cannot be played (stretches out of order or
// overlapping, shots out of time order or outside every stretch, a stretch
// that does not begin with a shot). The message begins with |fileName| and
// names the stretch or shot (counted from 0) and the member at fault.
// Members it does not know are ignored.
bool parsePlan(const std::string& text, const std::string& fileName,
               RacePlan* out, std::string* error);

// True when every car shot of |plan| names a player of |players| (the race
// log's): one with its PLID whose name is its driver (sameDriver).
// Otherwise false with |error| set, beginning with |fileName| and naming
// the first shot at fault.
bool checkPlanCars(const RacePlan& plan, const std::vector<RacePlayer>& players,
                   const std::string& fileName, std::string* error);

// The plan's length: its stretches added up, in hundredths.
ReplayCs planLength(const RacePlan& plan);

// The stretch of |plan| (as parsePlan reads it: in order, apart) that
// holds |time|, from <= time < to; null when none does.
const TimeSpan* planStretchAt(const RacePlan& plan, ReplayCs time);

#endif  // SHOTWRIGHT_RACE_PLAN_H_
