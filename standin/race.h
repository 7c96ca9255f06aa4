// Race is the stand-in simulator's scripted race: the replay of a whole
// race of twelve named cars on a closed track, from the field standing on
// the grid to the chequered flag. The cars differ in pace from moment to
// moment, so battles form and break up and overtakes change the order, the
// lead among them; two cars stop in the pit lane; a light touch comes to
// nothing, while two harder contacts slow one car under a yellow flag and
// leave another standing on the track under one; one car retires, and one
// spins on its own and drives on. Three of the drivers have names that the
// simulator writes in other code pages. The simulator tells every lap,
// split, pit stop, finish and the result as the replay passes them.
//
// The track is a stadium: two 500 m straights joined by two bends of 120 m
// radius, driven anticlockwise seen from above, the finish line halfway
// along the main straight (world X 0, Y -120 m), the grid behind it. The pit
// lane runs beside the whole main straight, 14 m outside it. The cars brake
// for the bends and accelerate out of them, so their speeds range from about
// 36 m/s in the bends to about 64 m/s on the straights.
//
// Like CarPath, the race is a pure function of the replay time: no clock and
// no state that changes, so a paused replay reports the same positions for
// as long as it stays paused, a seek lands every car where it belongs, and
// whatever happened by a replay time (pit lane, retirement) can be asked
// for at any time. Everything it computes is fixed when it is built, the
// script included: what a program that watched the whole replay could find
// in it, worked out from the very car reports it sends.
#ifndef SHOTWRIGHT_RACE_H_
#define SHOTWRIGHT_RACE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "insim.h"
#include "insim_ids.h"

// A driver of the race.
struct RaceDriver {
  byte plid;  // the player's id, the same for the whole replay
  // PName as the simulator sends it: bytes in its code pages with their
  // switches (^E, ^C, ^J ...), escapes (^v for |) and colour codes.
  std::string name;
  std::string plate;  // number plate
  // The name as a person reads it on the simulator's screen: UTF-8, the
  // escapes replaced, no colour codes. Written here by hand, so that a
  // test holds a program's decoding against it.
  std::string shown;
  std::string user;  // the account that drove (IS_RES UName), ASCII
};

// Something that happens at one moment of the race that the simulator
// tells as it happens: IS_RST, IS_PLA, IS_CON or IS_PLL.
struct RaceEvent {
  enum class Kind {
    kStart,    // IS_RST: the field leaves the grid
    kPitLane,  // IS_PLA: the car entered (fact 1) or left (fact 0) it
    kContact,  // IS_CON: car A (plid) and car B (other) touched
    kRetire,   // IS_PLL: the car left the race
  };
  Kind kind;
  std::uint32_t time;  // replay time, hundredths
  byte plid;           // the car; for a contact car A, the lower PLID; 0 for
                       // the start
  byte other;          // kContact: car B, the higher PLID; otherwise 0
  byte fact;           // kPitLane: the IS_PLA Fact; otherwise 0
  double closingSpeed = 0;  // kContact: m/s, as IS_CON SpClose gives it
};

// What the race's script says happened, as a program that watched the whole
// replay could find it in what the simulator sent: the moment of each, in
// milliseconds of replay time.
struct RaceScriptEvent {
  enum class Kind {
    kStart,     // the field leaves the grid (IS_RST)
    kOvertake,  // |plid| passes |other| on the track for |position|
    kContact,   // |plid| (car A) and |other| (car B) touch (IS_CON)
    kYellow,    // |plid| shows CCI_YELLOW from timeMs until endMs
    kPitStop,   // |plid| is in the pit lane from timeMs (IS_PLA Fact 1)
                // until endMs (Fact 0)
    kRetire,    // |plid| leaves the race (IS_PLL)
    kFinish,    // |plid| crosses the line at the end of the last lap, in
                // |position|; the first of them is the race's finish
    kSpin,      // |plid| spins: at kSpinSpeed or more, its Heading more
                // than kSpinAngle from its Direction, from timeMs until
                // endMs (the first report after that no longer shows it)
  };
  Kind kind;
  std::uint32_t timeMs;  // replay time it happens
  // kYellow, kPitStop, kSpin: the replay time it ends; otherwise timeMs.
  std::uint32_t endMs;
  byte plid;     // the car it is about; 0 for the start
  byte other;    // kOvertake: the car passed; kContact: car B
  int position;  // kOvertake: |plid|'s race position from then on;
                 // kFinish: its finishing place; otherwise 0
  // kContact: the closing speed, m/s. A contact of kIncidentSpeed or more
  // is an incident; a lighter one is a touch that changes nothing.
  double closingSpeed;
  bool incident;  // kContact: an incident
  bool stopped;   // kYellow: the car stands still on the track for a while
};

// What the simulator tells of the cars' laps, splits, pit stops and finish,
// and of the result, each as the replay passes it: IS_SPX, IS_LAP, IS_PIT,
// IS_PSF, IS_FIN and IS_RES. Times since the start (ETime, TTime) count
// from the race's start (IS_RST).
struct RaceTiming {
  enum class Kind {
    kSplit,    // IS_SPX: |plid| passes split |split| of its lap
    kLap,      // IS_LAP: |plid| completes lap |lapsDone|
    kPitStop,  // IS_PIT: |plid| stops in its pit box
    kPitDone,  // IS_PSF: |plid| leaves its box, having stood |stoodMs|
    kFinish,   // IS_FIN: |plid| crosses the line at the end of its race,
               // in |place|: the winner after its last lap, every other
               // car the next time it crosses the line after that
    kResult,   // IS_RES: |plid|'s result is confirmed, in |place|
  };
  Kind kind;
  // The replay time it is told, hundredths: the first report that shows it
  // (the line crossed, the car stood still or moving again); a result,
  // kResultDelay after its finish.
  std::uint32_t time;
  byte plid;
  // kSplit, kLap, kFinish: the replay time the car crossed, ms; otherwise
  // the replay time it is told, in ms.
  std::uint32_t atMs;
  // kSplit, kLap, kFinish, kResult: ms since the start (ETime, TTime).
  std::uint32_t elapsedMs;
  // kLap: the lap's time; kSplit: ms since the lap began (STime).
  std::uint32_t lapMs;
  std::uint32_t bestMs;   // kFinish, kResult: the best lap so far, ms
  std::uint32_t stoodMs;  // kPitDone: the time stood in the box (STime)
  int lapsDone;           // laps completed
  int split;              // kSplit: 1 to 3
  int stops;              // pit stops made, the one it is in counted
  int place;              // kFinish, kResult: 1 for the winner
  int results;            // kResult: results confirmed by then (NumRes)
};

// One car at one moment.
struct RaceCar {
  byte plid;        // the player
  bool inPitLane;   // between its IS_PLA Fact 1 and Fact 0
  bool inIncident;  // within 5 s after an incident it was in
  double distance;  // metres from the finish line along the track, counted
                    // from the start: below 0 on the grid
  CompCar record;   // its car report: Position, Speed, Info (CCI_YELLOW)
};

// Two cars at adjacent race positions, both candidates for the camera (in
// the race and not in the pit lane), no more than a second apart: their
// distance in metres over the attacker's speed (at least 10 m/s), both as
// the car reports give them.
struct RaceBattle {
  byte attacker;  // the car behind, at |position|
  byte defender;  // the car ahead, at |position| - 1
  int position;   // the attacker's race position, 2 or more
  double gap;     // seconds
};

// The race at one replay time.
struct RaceMoment {
  std::uint32_t time;               // replay time, hundredths
  std::vector<RaceCar> cars;        // the cars in the race, leader first
  std::vector<RaceBattle> battles;  // ordered by the attacker's position

  // The car |plid|, or nullptr when it is not in the race.
  const RaceCar* car(byte plid) const;
  // Its race position, 0 when it is not in the race.
  int position(byte plid) const;
  bool inPitLane(byte plid) const;
  bool inIncident(byte plid) const;
  // The car attacks or defends in a battle.
  bool inBattle(byte plid) const;
  // Something worth showing happens: a battle, or a car in an incident.
  bool hasAction() const;
  // Car |plid| is in a battle or an incident.
  bool isAction(byte plid) const;
};

class Race {
 public:
  // The scripted race.
  Race();

  // The drivers, in their order on the grid, pole first.
  const std::vector<RaceDriver>& drivers() const { return drivers_; }
  // The driver with |plid|, or nullptr.
  const RaceDriver* driver(byte plid) const;
  // What the simulator tells as the replay passes it: the start, the
  // pit-lane entries and exits, the contacts and the retirement, in order
  // of time.
  const std::vector<RaceEvent>& events() const { return events_; }
  // The first event of |kind| (for a pit-lane event, with |fact|).
  const RaceEvent& event(RaceEvent::Kind kind, byte fact = 0) const;
  // The race's script, in order of time (events of one moment in the order
  // of the kinds).
  const std::vector<RaceScriptEvent>& script() const { return script_; }
  // The laps, splits, pit stops, finishes and results the replay holds, in
  // order of time (of one moment, in the order of the kinds, then of the
  // grid).
  const std::vector<RaceTiming>& timing() const { return timing_; }
  // The results confirmed by replay time |time| (hundredths), in order of
  // place: what TINY_RES is answered with then.
  std::vector<RaceTiming> resultsBy(std::uint32_t time) const;
  // The fastest lap of the race (a kLap), or nullptr before any.
  const RaceTiming* fastestLap() const;

  // The race at replay time |time| (hundredths).
  RaceMoment at(std::uint32_t time) const;
  // The cars in the race at |time|, in PLID order.
  std::vector<byte> plidsInRace(std::uint32_t time) const;

  // One report round for |time|: the cars in the race, in PLID order, eight
  // to a packet, each packet's Size ending after its last car, no set marks.
  std::vector<IS_MCI> reportRound(std::uint32_t time) const;
  // The IS_CON of |contact|, a kContact event.
  IS_CON contactRecord(const RaceEvent& contact) const;
  // The IS_RST of the race, with |reqi|, for the players in the race at
  // |time|.
  IS_RST startRecord(byte reqi, std::uint32_t time) const;
  // The records of the timing: each of a RaceTiming of its kind.
  IS_SPX splitRecord(const RaceTiming& split) const;
  IS_LAP lapRecord(const RaceTiming& lap) const;
  IS_PIT pitRecord(const RaceTiming& stop) const;
  IS_PSF pitDoneRecord(const RaceTiming& done) const;
  IS_FIN finishRecord(const RaceTiming& finish) const;
  // The IS_RES of |result| with |reqi|, |results| confirmed so far.
  IS_RES resultRecord(const RaceTiming& result, byte reqi, int results) const;

  // When the field leaves the grid, and how long the replay is: it ends a
  // few seconds after the winner has taken the flag. Hundredths.
  std::uint32_t startTime() const { return startTime_; }
  std::uint32_t replayLength() const { return replayLength_; }

  // A contact closing at this speed (m/s) or more is an incident: it keeps
  // both cars in an incident for kIncidentHundredths.
  static constexpr double kIncidentSpeed = 3.0;
  static constexpr std::uint32_t kIncidentHundredths = 500;
  static bool isIncident(const RaceEvent& contact);

  // A car spins while at kSpinSpeed (m/s) or more its heading is more than
  // kSpinAngle (degrees, the short way round) from its direction of motion.
  static constexpr double kSpinSpeed = 5.0;
  static constexpr double kSpinAngle = 45.0;
  static bool isSpinning(const CompCar& car);

  // A result is confirmed this long after its finish (hundredths).
  static constexpr std::uint32_t kResultDelay = 50;
  // Confirm of IS_FIN (mentioned) and of IS_RES (confirmed too): nobody in
  // the race has a penalty.
  static constexpr byte kFinishConfirm = kConfirmMentioned;
  static constexpr byte kResultConfirm = kConfirmMentioned | kConfirmConfirmed;
  static constexpr char kCar[] = "XRR";

  // The race as IS_RST and IS_STA give it.
  static constexpr byte kLaps = 7;
  static constexpr char kTrack[] = "SW1";
  // Standard lap timing (64) with three splits.
  static constexpr byte kTiming = 64 | 3;

  // The track.
  static constexpr word kNodes = 350;  // nodes of the path, 0 at the finish
  static constexpr double kStraight = 500.0;    // m, each straight
  static constexpr double kBendRadius = 120.0;  // m
  static double lapLength();                    // m
  // The grid: pole this far behind the line, each place after it this much
  // further back, the places two by two, this far either side of the line
  // the cars race on.
  static constexpr double kPoleBehindLine = 6.0;
  static constexpr double kGridSpacing = 8.0;
  static constexpr double kGridStagger = 2.5;
  // A battle: a gap of at most this, the attacker's speed taken as at least
  // the least.
  static constexpr double kBattleGap = 1.0;
  static constexpr double kLeastBattleSpeed = 10.0;

  // The reference lap: how long a car at the race's reference pace, on a
  // flying lap, takes from the finish line to |s| metres along the track.
  double referenceTime(double s) const;
  double referenceLapTime() const { return refLapTime_; }

 private:
  // A stretch of lost pace after a contact: the share of its pace the car
  // loses rises from 0 to |rate| over |slowing| s, holds until |hold| s
  // after the contact, and falls back to 0 over |recovery| s more. A rate
  // of 1 stands the car still. CCI_YELLOW shows from the contact for
  // |yellow| s.
  struct Loss {
    double from;  // s, the contact
    double rate;
    double slowing, hold, recovery, yellow;  // s
  };
  // How one car moves: its time behind a car of its grid place driving at
  // the reference pace from the start, as keyframes, and what the script
  // does to it.
  struct Plan {
    int slot = 0;                                 // its place on the grid
    std::vector<std::pair<double, double>> keys;  // (s, s behind), by time
    std::vector<Loss> losses;                     // by time
    double pitEntry = -1;         // s: enters the pit lane, or -1
    double pitExit = -1;          // s: leaves it
    double pitLoss = 0;           // s lost in the pit lane
    double pitEntryDistance = 0;  // m covered when it enters the pit lane
    double retireAt = -1;         // s: leaves the race, or -1
    // s: the car spins from then for spinTurn s, its heading turning once
    // right round; -1 for none.
    double spinAt = -1;
    double spinTurn = 0;
  };
  // Where a car is: distance, speed, and whether in the pit lane (and how
  // far along it, metres from its entry).
  struct Motion {
    double distance;
    double speed;
    bool inPitLane;
    double pitMetres;
  };

  // The script's gap of |plan| at |t| s, eased between its keys, and in
  // |rate| how fast it grows (s per s).
  double keyGap(const Plan& plan, double t, double* rate) const;
  // The car's own time at replay time |t| s: how long a car of its grid
  // place driving the reference pace from the start would have taken to
  // where it is; and in |rate| (unless nullptr) how fast it runs, the share
  // of that car's pace it drives at.
  double ownTime(const Plan& plan, double t, double* rate) const;
  // Reference time at which a car at the reference pace on flying laps
  // has covered |distance| metres from the line, and the reverse.
  double timeForDistance(double distance) const;
  double distanceForTime(double time) const;
  // The same for a car that leaves grid place |slot| at time 0 and drives
  // at the reference pace: where it is after |time| s, how long it takes
  // to |distance|, and how fast it goes there.
  double gridDistance(int slot) const;
  double freeDistance(int slot, double time) const;
  double freeTime(int slot, double distance) const;
  double freeSpeed(int slot, double distance) const;
  // The distance covered alone, and the whole motion, of |plan| at |t| s.
  double distanceAt(const Plan& plan, double t, bool* inPitLane) const;
  Motion motion(const Plan& plan, double t) const;
  CompCar record(const Plan& plan, byte plid, const Motion& m,
                 bool yellow) const;
  bool inRace(const Plan& plan, double t) const;
  bool yellowAt(const Plan& plan, double t) const;
  // Fills in the pit stop: when the car reaches the pit lane on or after
  // |from|, and what it loses there.
  void planPitStop(Plan* plan, double from) const;
  // The spin of |plan| at |t| s: how far its heading is turned from its
  // direction (radians), and in |rate| how fast it turns (rad/s).
  double spinAngle(const Plan& plan, double t, double* rate) const;
  // The first replay ms at or after |fromMs| at which the car of |plan|
  // has covered |distance| metres, or -1 when it does not by |untilMs|.
  std::int64_t reachesMs(const Plan& plan, double distance, std::int64_t fromMs,
                         std::int64_t untilMs) const;
  // The pit stop's stand in its box: the first hundredth its report shows
  // it still, and the first after that it moves again.
  void pitBoxStand(const Plan& plan, byte plid, std::uint32_t* stops,
                   std::uint32_t* moves) const;
  // The first moment in [from, until] at which the car of |plan| has come
  // within |metres| of the car of |ahead|, or -1.
  double closeIn(const Plan& plan, const Plan& ahead, double from, double until,
                 double metres) const;
  // The car of |plid| and its record at |time|, for a contact.
  CompCar recordAt(byte plid, std::uint32_t time) const;
  int indexOf(byte plid) const;
  // Works out the laps, splits, pit stops, finishes and results, and the
  // replay's length from the winner's finish.
  void writeTiming();
  // Works out the script from the plans, the events and the timing.
  void writeScript();

  std::vector<RaceDriver> drivers_;
  std::vector<Plan> plans_;  // one per driver, in the same order
  std::vector<RaceEvent> events_;
  std::vector<RaceScriptEvent> script_;
  std::vector<RaceTiming> timing_;
  std::vector<double> refTimes_;  // reference time at each table step
  double refLapTime_ = 0;
  // For each grid place, the time its car takes from the grid to each
  // table step on, for as long as it is still getting up to speed, and the
  // time it has lost to a flying car by then.
  std::vector<std::vector<double>> launchTimes_;
  std::vector<double> launchLoss_;
  std::uint32_t startTime_ = 0;
  std::uint32_t replayLength_ = 0;
};

#endif  // SHOTWRIGHT_RACE_H_
