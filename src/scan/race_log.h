// A race as the simulator reported it while a replay played, each report
// stamped with the replay time at which it came: what the logger
// (race_logger.h) keeps, the file (race_log_file.h) holds and the
// analysis (race_analysis.h) reads. It holds what the simulator said, not
// what that means, so that a better analysis reads old logs better.
#ifndef SHOTWRIGHT_RACE_LOG_H_
#define SHOTWRIGHT_RACE_LOG_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "insim.h"
#include "replay_time.h"

// One set of car reports: the cars the simulator reported together, from
// the one marked kCciFirst to the one marked kCciLast.
struct CarSet {
  ReplayCs time;        // when its last report came
  std::uint32_t first;  // its first car in RaceLog::cars
  std::uint32_t count;  // how many cars it has
};

enum class LogEventKind : std::uint8_t {
  kStart,      // IS_RST: the race starts (or, listed, is as it started)
  kJoined,     // IS_NPL: a player joins, or leaves the garage (or, listed,
               // is in the race)
  kLeft,       // IS_PLL: a player leaves the race
  kGarage,     // IS_PLP: a player goes to the garage, keeping the slot
  kPitLane,    // IS_PLA: a car enters or leaves the pit lane
  kContact,    // IS_CON: two cars touch
  kYellowOn,   // kCciYellow appears in a car's reports
  kYellowOff,  // kCciYellow is gone from them
  kLap,        // IS_LAP: a car completes a lap
  kFinish,     // IS_FIN: a car crosses the line at the end of its race
  kResult,     // IS_RES: a confirmed result
  kPitStop,    // IS_PSF: a car's pit stop ends, after it stood so long
};

// What the simulator reported, whole, with its replay time. Only the record
// of the event's kind is meaningful; the others are zero.
struct LogEvent {
  ReplayCs time = 0;
  LogEventKind kind = LogEventKind::kStart;
  byte plid = 0;         // the car; car A of a contact; 0 for a start
  bool listing = false;  // kJoined, kStart: an answer to the program's
                         // request (ReqI not 0), telling how things stand
                         // rather than what just happened
  byte fact = 0;         // kPitLane: IS_PLA Fact
  IS_NPL npl{};          // kJoined
  IS_RST rst{};          // kStart
  IS_CON con{};          // kContact
  IS_LAP lap{};          // kLap
  IS_FIN fin{};          // kFinish
  IS_RES res{};          // kResult
  IS_PSF psf{};          // kPitStop
};

// One player's time in the race under one PLID, from its events.
struct RacePlayer {
  byte plid = 0;
  std::string name;                // IS_NPL PName: the simulator's bytes
  std::string car;                 // IS_NPL CName
  std::optional<ReplayCs> joined;  // none: in the race before the log began
  std::optional<ReplayCs> left;    // none: still in the race at its end
};

struct RaceLog {
  std::string replay;  // the replay's name: the simulator's bytes
  std::string track;   // IS_RST Track of the start (or listing) the log
                       // holds first; empty when it holds none
  int laps = 0;        // IS_RST RaceLaps of the same record
  std::vector<RacePlayer> players;  // in order of their first event
  TimeSpans covered;  // the replay time recorded, a stretch each run of
                      // recording: from its first record up to, not
                      // including, the hundredth after its last (its to
                      // is that last + 1; the file writes the last)
  std::vector<LogEvent> events;  // in time order
  std::vector<CarSet> sets;      // in time order
  std::vector<CompCar> cars;     // the cars of the sets, set after set

  // The cars of |set|, as the simulator sent them.
  std::span<const CompCar> carsOf(const CarSet& set) const {
    return {cars.data() + set.first, set.count};
  }
  // Adds a set at |time|, after every set so far.
  void addSet(ReplayCs time, std::span<const CompCar> reports);
};

// The players that |events| (in time order) tell of: a kJoined that is not
// listing starts a player's time unless the PLID is in the race already
// (then it left the garage); a listing one names a player in the race,
// joined before the log began if the PLID is new; a kLeft ends it.
std::vector<RacePlayer> playersOf(const std::vector<LogEvent>& events);

// Sets |log|'s players, track and laps from its events: the track and laps
// of its first race start, or of its first listing when it has no start.
void describeFromEvents(RaceLog* log);

// Adds the run of recording |stretch| to |covered|, joining it with the
// stretches it overlaps: one recorded again over another replaces it as far
// as it goes. A stretch that only touches another stays apart from it: the
// replay jumped from one to the other, and nothing is taken across a jump.
void addCovered(TimeSpans* covered, TimeSpan stretch);

#endif  // SHOTWRIGHT_RACE_LOG_H_
