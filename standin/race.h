// Race is the stand-in simulator's scripted race: twelve named cars on a
// closed track, seen as the replay of a race already under way on its third
// lap. The cars differ in pace from moment to moment, so battles form and
// break up and overtakes change the order; one car enters the pit lane,
// stops at its box and leaves the pit lane again; two cars touch and one of
// them limps on, slow and under a yellow flag, for a few seconds; one car
// slows and retires.
//
// The track is a stadium: two 500 m straights joined by two bends of 120 m
// radius, driven anticlockwise seen from above, the finish line halfway
// along the main straight (world X 0, Y -120 m). The pit lane runs beside
// the whole main straight, 14 m outside it. The cars brake for the bends and
// accelerate out of them, so their speeds range from about 36 m/s in the
// bends to about 64 m/s on the straights.
//
// Like CarPath, the race is a pure function of the replay time: no clock and
// no state that changes, so a paused replay reports the same positions for
// as long as it stays paused, a seek lands every car where it belongs, and
// whatever happened by a replay time (pit lane, retirement) can be asked
// for at any time. Everything it computes is fixed when it is built.
#ifndef SHOTWRIGHT_RACE_H_
#define SHOTWRIGHT_RACE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "insim.h"

// A driver of the race.
struct RaceDriver {
  byte plid;          // the player's id, the same for the whole replay
  std::string name;   // PName, colour codes and all
  std::string plate;  // number plate
};

// Something that happens at one moment of the race, as the simulator tells
// it: IS_PLA, IS_CON or IS_PLL.
struct RaceEvent {
  enum class Kind {
    kPitLane,  // IS_PLA: the car entered (fact 1) or left (fact 0) it
    kContact,  // IS_CON: car A (plid) and car B (other) touched
    kRetire,   // IS_PLL: the car left the race
  };
  Kind kind;
  std::uint32_t time;  // replay time, hundredths
  byte plid;           // the car; for a contact car A, the lower PLID
  byte other;          // kContact: car B, the higher PLID; otherwise 0
  byte fact;           // kPitLane: the IS_PLA Fact; otherwise 0
};

// One car at one moment.
struct RaceCar {
  byte plid;        // the player
  bool inPitLane;   // between its IS_PLA Fact 1 and Fact 0
  bool inIncident;  // within 5 s after a contact it was in
  double distance;  // metres covered since the start of the race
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

  // The drivers, in the order of the race at replay time 0.
  const std::vector<RaceDriver>& drivers() const { return drivers_; }
  // The driver with |plid|, or nullptr.
  const RaceDriver* driver(byte plid) const;
  // The pit-lane entries and exits, the contact and the retirement, in
  // order of time.
  const std::vector<RaceEvent>& events() const { return events_; }
  // The first event of |kind| (for a pit-lane event, with |fact|).
  const RaceEvent& event(RaceEvent::Kind kind, byte fact = 0) const;

  // The race at replay time |time| (hundredths).
  RaceMoment at(std::uint32_t time) const;
  // The cars in the race at |time|, in PLID order.
  std::vector<byte> plidsInRace(std::uint32_t time) const;

  // One report round for |time|: the cars in the race, in PLID order, eight
  // to a packet, each packet's Size ending after its last car, no set marks.
  std::vector<IS_MCI> reportRound(std::uint32_t time) const;
  // The IS_CON of |contact|, a kContact event.
  IS_CON contactRecord(const RaceEvent& contact) const;

  // The track.
  static constexpr word kNodes = 350;  // nodes of the path, 0 at the finish
  static constexpr double kStraight = 500.0;    // m, each straight
  static constexpr double kBendRadius = 120.0;  // m
  static double lapLength();                    // m
  // Closing speed of the contact, m/s, and how long the contact keeps both
  // cars in an incident.
  static constexpr double kContactClosingSpeed = 4.5;
  static constexpr std::uint32_t kIncidentHundredths = 500;
  // A battle: a gap of at most this, the attacker's speed taken as at least
  // the least.
  static constexpr double kBattleGap = 1.0;
  static constexpr double kLeastBattleSpeed = 10.0;

  // The reference lap: how long a car at the race's reference pace takes
  // from the finish line to |s| metres along the track.
  double referenceTime(double s) const;
  double referenceLapTime() const { return refLapTime_; }

 private:
  // How one car moves: its time behind a car at the reference pace, as
  // keyframes, and what the script does to it.
  struct Plan {
    std::vector<std::pair<double, double>> keys;  // (s, s behind), by time
    double yellowFrom = -1;       // s: the contact slows it, or -1
    double pitEntry = -1;         // s: enters the pit lane, or -1
    double pitExit = -1;          // s: leaves it
    double pitLoss = 0;           // s lost in the pit lane
    double pitEntryDistance = 0;  // m covered when it enters the pit lane
    double retireAt = -1;         // s: leaves the race, or -1
  };
  // Where a car is: distance, speed, and whether in the pit lane (and how
  // far along it, metres from its entry).
  struct Motion {
    double distance;
    double speed;
    bool inPitLane;
    double pitMetres;
  };

  double behind(const Plan& plan, double t) const;      // s behind
  double behindRate(const Plan& plan, double t) const;  // its rate
  // Reference time at which a car at the reference pace has covered
  // |distance| metres, and the reverse.
  double timeForDistance(double distance) const;
  double distanceForTime(double time) const;
  Motion motion(const Plan& plan, double t) const;
  CompCar record(byte plid, const Motion& m, bool yellow) const;
  bool inRace(const Plan& plan, double t) const;
  bool yellowAt(const Plan& plan, double t) const;
  // Fills in the pit stop: when the car reaches the pit lane on or after
  // |from|, and what it loses there.
  void planPitStop(Plan* plan, double from) const;
  // The car of |plid| and its record at |time|, for the contact.
  CompCar recordAt(byte plid, std::uint32_t time) const;

  std::vector<RaceDriver> drivers_;
  std::vector<Plan> plans_;  // one per driver, in the same order
  std::vector<RaceEvent> events_;
  std::vector<double> refTimes_;  // reference time at each table step
  double refLapTime_ = 0;
  double startTime_ = 0;  // reference time of a car 0 s behind, at 0:00
};

#endif  // SHOTWRIGHT_RACE_H_
