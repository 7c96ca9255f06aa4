// The race as the simulator reports it now: who is in it and under which
// name, who is in the pit lane or the garage, who has just had a contact,
// and the latest complete set of car reports. Fed by the director once per
// report, whatever the mode; read by whatever decides from the race (the
// auto director, the scan).
//
// Times are replay milliseconds (ReplayMs), as the director estimates them;
// they stand still while the replay is paused. Positions are in 1/65536 m
// and speeds in 1/327.68 m/s, as car reports carry them.
#ifndef SHOTWRIGHT_RACE_STATE_H_
#define SHOTWRIGHT_RACE_STATE_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "driver_names.h"
#include "insim.h"
#include "race_measures.h"
#include "replay_time.h"

// An incident (race_measures.h) lasts this long.
constexpr ReplayMs kIncidentMs = 5000;

class RaceState {
 public:
  RaceState();

  // Feeding.
  //
  // A player joins with |name| (the simulator's bytes), or a known one
  // leaves the garage. A
  // |listing| (an answer to the player-list request) only names a player
  // that is already known.
  void newPlayer(byte plid, const std::string& name, bool listing);
  void playerToGarage(byte plid);
  // The player leaves the race.
  void playerLeft(byte plid);
  // IS_PLA Fact: 1 to 4 enter the pit lane, 0 leaves it.
  void pitLane(byte plid, byte fact);
  // IS_CON at replay time |now|.
  void contact(byte plidA, byte plidB, word spClose, ReplayMs now);
  // The cars of one IS_MCI, in order. Sets run from a car marked
  // kCciFirst to one marked kCciLast; cars with neither mark outside a set
  // are a set of their own. A set longer than any race is given up.
  void carReports(const CompCar* cars, std::size_t count);
  // Drops the latest set, known to be stale.
  void forgetCars();
  // The replay jumped: incidents are forgotten.
  void replayJumped();

  // Reading.
  //
  // The car is in the race: announced or in the latest set, and not gone.
  bool inRace(byte plid) const;
  // The car is in the pit lane (IS_PLA), or in the garage (IS_PLP).
  bool inPitLane(byte plid) const { return players_[plid].inPitLane; }
  bool inGarage(byte plid) const { return players_[plid].inGarage; }
  // The car may be shown: it has a race position, is on the track (not in
  // the pit lane or the garage), in the race, and its reports do not lag.
  bool isCandidate(const CompCar& car) const;
  // A contact of the car's was an incident less than kIncidentMs before
  // |now|, and the replay has not jumped since.
  bool inIncident(byte plid, ReplayMs now) const;
  // The other car of the car's latest incident.
  byte incidentWith(byte plid) const { return players_[plid].incidentWith; }
  // The latest complete set, one car per PLID, in the order reported.
  const std::vector<CompCar>& latestSet() const { return latest_; }
  // The car's record in the latest set, or null.
  const CompCar* latestCar(byte plid) const;
  // The cars in the race.
  std::size_t carCount() const;
  // The player's name as a person reads it (simulatorToUtf8), or "car
  // PLID".
  std::string nameOf(byte plid) const;
  // The car in the race whose player is |driver|, a name as a plan holds it
  // (sameDriver); 0 when there is none.
  byte playerNamed(const std::string& driver) const;

 private:
  struct Player {
    std::string name;        // as announced: the simulator's bytes
    std::string shown;       // |name| as a person reads it
    bool announced = false;  // an IS_NPL named it since it last left
    bool inGarage = false;
    bool inPitLane = false;
    bool gone = false;  // left the race, and not announced again
    ReplayMs incidentUntil = 0;
    bool hadIncident = false;  // incidentUntil is set
    byte incidentWith = 0;
  };

  void takeSet(const std::vector<CompCar>& cars);

  std::array<Player, 256> players_;
  std::vector<CompCar> latest_;      // the latest complete set, one per PLID
  std::array<short, 256> latestAt_;  // index into latest_, or -1
  std::vector<CompCar> pending_;     // the set being assembled
  bool setOpen_ = false;             // a kCciFirst came, no kCciLast yet
};

#endif  // SHOTWRIGHT_RACE_STATE_H_
