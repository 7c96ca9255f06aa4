// What a recorded race means, worked out from its log (race_log.h) when it
// is read, so that a better analysis reads old logs better: contacts,
// yellow flags, spins, overtakes, battles, pit stops, retirements, the start
// and the finish, each car's figures and laps, the fastest lap, the
// classification, and the state of the race at any time.
// Pure: a RaceLog in, a RaceAnalysis out.
//
// Times are replay hundredths (ReplayCs). Only the covered stretches of the
// log count: nothing is said of a gap, and nothing runs across one.
#ifndef SHOTWRIGHT_RACE_ANALYSIS_H_
#define SHOTWRIGHT_RACE_ANALYSIS_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "insim.h"
#include "race_log.h"

// Two cars in a battle for at least this long make a battle.
constexpr ReplayCs kLeastBattleCs = 500;
// A car passed this shortly before it leaves the race or goes to the garage
// was retiring, not overtaken: it had stopped or was crawling away.
constexpr ReplayCs kRetiringCs = 3000;
// The state of the race at a time is that of the latest set; a set older
// than this tells of no candidate.
constexpr ReplayCs kStaleSetCs = 200;

// A car moving at kLeastSpinMps or faster whose heading is more than
// kSpinAngle from the direction of its motion (the angle taken the short
// way round) is spinning; a car spins at most once in kSpinGapCs, so the
// reports that show it spinning again within that time are the same spin.
constexpr double kLeastSpinMps = 5.0;
constexpr word kSpinAngle = 8192;  // 45 degrees, of 65536 to a turn
constexpr ReplayCs kSpinGapCs = 500;

// An IS_CON.
struct Contact {
  ReplayCs time;
  byte a;  // the cars, by PLID, in the simulator's order
  byte b;
  unsigned closing;  // closing speed, tenths of a m/s
  bool incident;     // kIncidentClosingSpeed or faster
};

// A car flagged kCciYellow: slow or stopped where it is dangerous.
struct YellowFlag {
  byte plid;
  ReplayCs from;
  ReplayCs to;  // its last report flagged, or the end of the stretch
};

// A car spinning, on the track and in the race, its reports in time.
struct Spin {
  ReplayCs time;  // the first set that shows it
  byte plid;
  word angle;  // its heading from its motion then, of 65536 to a turn
};

// Car |attacker| takes position |position| from car |defender| on the
// track: neither in the pit lane nor the garage, neither about to leave
// the race (kRetiringCs).
struct Overtake {
  ReplayCs time;   // when it happened, refined between the sets by the
                   // cars' progress along the track where the log has
                   // the track's nodes; else |shown|
  ReplayCs shown;  // the first set whose positions show it
  byte attacker;
  byte defender;
  byte position;  // the defender's position before it
};

// Car |attacker| at most kBattleGapS behind car |defender|, at the position
// after it, both candidates, in every set from |from| to |to|, for at least
// kLeastBattleCs.
struct Battle {
  byte attacker;
  byte defender;
  byte position;  // the defender's position when it began
  ReplayCs from;
  ReplayCs to;  // its last set, or the overtake that ended it
  double closestGapS;
  ReplayCs closestAt;
  bool endedInOvertake;  // the attacker passed the defender
};

// A car in the pit lane, from IS_PLA to IS_PLA.
struct PitStop {
  byte plid;
  std::optional<ReplayCs> in;   // none: in the lane when its stretch began
  std::optional<ReplayCs> out;  // none: still in it when its stretch ended
  ReplayCs until;  // |out|, the garage, the race left, or the stretch's end
  byte fact;       // IS_PLA Fact of the way in; 0 when not seen
};

// A car that left the race, or went to the garage and did not come back,
// before it finished.
struct Retirement {
  byte plid;
  ReplayCs time;
  bool toGarage;  // IS_PLP rather than IS_PLL
};

enum class IncidentKind : std::uint8_t { kContact, kYellowFlag, kSpin };

// A contact at kIncidentClosingSpeed or more, a yellow flag or a spin: what
// a planner looks for first.
struct Incident {
  ReplayCs from;
  ReplayCs to;
  byte plid;
  byte other;  // the other car of a contact; 0 for the others
  IncidentKind kind;
};

// A lap a car completed (IS_LAP).
struct Lap {
  ReplayCs time;  // when the simulator reported it
  byte plid;
  word lap;                 // laps done, this one the last
  std::uint32_t lapMs;      // the lap's time
  std::uint32_t elapsedMs;  // the race time at its end
};

// A car's place at the end: from its confirmed result (IS_RES) or, while
// the log holds none, from its finish (IS_FIN).
struct Classified {
  int position;  // 1 the winner
  byte plid;
  std::uint32_t totalMs;  // race time
  std::uint32_t bestMs;   // best lap; 0 none
  word laps;
  byte confirm;    // IS_RES Confirm; 0 for a finish
  bool confirmed;  // a result, not a finish
};

// One car, by PLID, over the whole log: what makes it worth a look.
struct CarSummary {
  byte plid = 0;
  std::string name;   // the simulator's bytes; "car N" when never announced
  std::string shown;  // |name| as a person reads it (simulatorToUtf8);
                      // "car N" when never announced or empty
  bool announced = false;
  bool reported = false;   // in at least one set
  byte firstPosition = 0;  // in its first set with a position; 0 none
  byte lastPosition = 0;
  byte bestPosition = 0;
  ReplayCs onTrackCs = 0;  // covered time in the race and on the track
  int overtakes = 0;       // made
  int overtaken = 0;
  int contacts = 0;
  int incidents = 0;
  int spins = 0;
  ReplayCs battleCs = 0;  // in battles, as attacker or defender
  int pitStops = 0;
  int stops = 0;  // stops in its pit box (IS_PSF)
  bool retired = false;
  std::optional<ReplayCs> finished;  // completed the race distance
  std::vector<Lap> laps;             // in the race, in time order
};

// A car at a moment, from the latest set then.
struct CarState {
  byte plid;
  byte position;  // 0 unknown
  word lap;
  word node;
  std::int32_t x, y, z;  // 1/65536 m
  word speed;            // 1/327.68 m/s
  word direction;
  word heading;
  bool inPitLane;
  bool inGarage;
  bool yellow;
  bool lagging;    // kCciLag: its reports are late
  bool candidate;  // worth showing: a position, on the track, reports in
                   // time, in a set not older than kStaleSetCs
};

struct RaceAnalysis {
  RaceLog log;  // what the analysis was made from

  std::optional<ReplayCs> start;   // the first race start the log covers
  std::optional<ReplayCs> finish;  // the leader completing the last lap,
                                   // when the log covers it
  byte winner = 0;                 // that leader
  word nodes = 0;                  // IS_RST NumNodes; 0 unknown
  word finishNode = 0;             // IS_RST Finish

  std::vector<Contact> contacts;  // each in time order
  std::vector<YellowFlag> yellows;
  std::vector<Spin> spins;  // in time order
  std::vector<Overtake> overtakes;
  std::vector<Battle> battles;    // in order of their start
  std::vector<PitStop> pitStops;  // in order of their end
  std::vector<Retirement> retirements;
  std::vector<Incident> incidents;  // in order of their start
  std::vector<CarSummary> cars;     // by PLID
  // The least lap time of the race (the first lap to set it), when the log
  // holds laps from the start on (or from its beginning, without a start).
  std::optional<Lap> fastestLap;
  // The results, in their order; else the finishes, by laps done (most
  // first) and race time. A car's latest result or finish counts.
  std::vector<Classified> classification;
  std::vector<std::string> notes;  // what was skipped, and why

  // The replay time of race the log covers: from the start when it covers
  // one, else all of it; each stretch from its first record to its last.
  ReplayCs raceCs() const;
  // Every car of the latest set at |time| (none when |time| lies in no
  // covered stretch, or before the stretch's first set), with its state.
  std::vector<CarState> stateAt(ReplayCs time) const;
  // The PLIDs of the cars at |time| with a position, leader first.
  std::vector<byte> orderAt(ReplayCs time) const;
  // The player's name as a person reads it, or "car N".
  std::string nameOf(byte plid) const;
  // The summary of |plid|, or null.
  const CarSummary* car(byte plid) const;

  // Each PLID's state bits over time, in time order: (time, bits from then).
  std::array<std::vector<std::pair<ReplayCs, std::uint8_t>>, 256> status;
  std::uint8_t statusAt(byte plid, ReplayCs time) const;
};

// Bits of RaceAnalysis::status.
constexpr std::uint8_t kStatusPitLane = 1;
constexpr std::uint8_t kStatusGarage = 2;
constexpr std::uint8_t kStatusLeft = 4;
constexpr std::uint8_t kStatusYellow = 8;

RaceAnalysis analyseRace(RaceLog log);

// The line the console shows when a scan is written to |path|:
// "scan: 12 cars, 4:58 of race, 3 contacts, 11 overtakes, 2 pit stops,
// 1 retirement, 2 spins: races/NAME.json", the time as clockText writes it
// (h:mm:ss from an hour up), the spins said only when there are any.
std::string scanSummary(const RaceAnalysis& analysis, const std::string& path);

#endif  // SHOTWRIGHT_RACE_ANALYSIS_H_
