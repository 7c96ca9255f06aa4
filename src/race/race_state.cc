/*
 * Holds the race as last reported, in two tables by PLID: players_ for what joins, pit lane facts
 * and contacts said, and latestAt_ for where a car stands in the latest set. A player's name is
 * decoded once, on joining, for display, while the raw bytes stay for matching against the names
 * in plans.
 */
#include "race_state.h"

#include "insim_ids.h"

// -1 stands for no record; 0 would point at the first car of latest_.
RaceState::RaceState() { latestAt_.fill(-1); }

void RaceState::newPlayer(byte plid, const std::string& name, bool listing) {
  Player& p = players_[plid];
  const bool known = p.announced;
  // Facts that arrived after the player left would otherwise pass to whoever joins next under this
  // PLID.
  if (p.gone)
    p = Player{};
  p.name = name;
  p.shown = simulatorToUtf8(name);
  p.announced = true;
  if (!(listing && known))
    p.inGarage = false;
}

void RaceState::playerToGarage(byte plid) { players_[plid].inGarage = true; }

void RaceState::playerLeft(byte plid) {
  players_[plid] = Player{};
  // The car may still be in latest_; this mark is what makes inRace and isCandidate refuse it.
  players_[plid].gone = true;
}

void RaceState::pitLane(byte plid, byte fact) {
  if (fact == 0)
    players_[plid].inPitLane = false;
  else if (fact <= 4)
    players_[plid].inPitLane = true;
}

void RaceState::contact(byte plidA, byte plidB, word spClose, ReplayMs now) {
  // The speed is the low 12 bits: 0x101E gives 30, which is 3 m/s and an incident, while 0x101D
  // gives 29 and leaves the records as they are.
  if (closingSpeed(spClose) < kIncidentClosingSpeed)
    return;
  const byte pair[2][2] = {{plidA, plidB}, {plidB, plidA}};
  for (const auto& [car, other] : pair) {
    Player& p = players_[car];
    p.incidentUntil = now + kIncidentMs;
    p.hadIncident = true;
    p.incidentWith = other;
  }
}

void RaceState::carReports(const CompCar* cars, std::size_t count) {
  std::vector<CompCar> alone;
  bool setEnded = false;
  for (std::size_t i = 0; i < count; ++i) {
    const CompCar& car = cars[i];
    if (car.Info & kCciFirst) {
      pending_.clear();
      setOpen_ = true;
    }
    if (setOpen_) {
      pending_.push_back(car);
      // The end mark is looked at before the size, so a set whose 256th car carries it is still
      // taken.
      if (car.Info & kCciLast) {
        takeSet(pending_);
        pending_.clear();
        setOpen_ = false;
        setEnded = true;
      } else if (pending_.size() >= kMostCarsInSet) {
        pending_.clear();
        setOpen_ = false;
      }
    } else if (!(car.Info & kCciLast)) {
      alone.push_back(car);
    }
    // A kCciLast outside a set ends a set whose start was missed: dropped.
  }
  if (!alone.empty() && !setEnded)
    takeSet(alone);
}

void RaceState::forgetCars() {
  for (const CompCar& car : latest_)
    latestAt_[car.PLID] = -1;
  latest_.clear();
  pending_.clear();
  setOpen_ = false;
}

void RaceState::replayJumped() {
  // incidentUntil alone would mislead after a jump back: an incident at 60000 lasts until 65000,
  // and at 10000 the car would seem to be in it.
  for (Player& p : players_)
    p.hadIncident = false;
}

bool RaceState::inRace(byte plid) const {
  const Player& p = players_[plid];
  return !p.gone && (p.announced || latestAt_[plid] >= 0);
}

bool RaceState::isCandidate(const CompCar& car) const {
  const Player& p = players_[car.PLID];
  return car.Position >= 1 && !p.inPitLane && !p.inGarage && !p.gone &&
         !(car.Info & kCciLag);
}

bool RaceState::inIncident(byte plid, ReplayMs now) const {
  const Player& p = players_[plid];
  return p.hadIncident && now < p.incidentUntil;
}

const CompCar* RaceState::latestCar(byte plid) const {
  return latestAt_[plid] >= 0
             ? &latest_[static_cast<std::size_t>(latestAt_[plid])]
             : nullptr;
}

std::size_t RaceState::carCount() const {
  std::size_t count = 0;
  for (std::size_t plid = 0; plid < players_.size(); ++plid) {
    if (inRace(static_cast<byte>(plid)))
      ++count;
  }
  return count;
}

std::string RaceState::nameOf(byte plid) const {
  const Player& p = players_[plid];
  // A name of colour codes alone, such as ^1, decodes to nothing, so player 7 is then called "car
  // 7".
  if (!p.announced || p.shown.empty())
    return "car " + std::to_string(plid);
  return p.shown;
}

byte RaceState::playerNamed(const std::string& driver) const {
  if (driver.empty())
    return 0;
  for (std::size_t plid = 1; plid < players_.size(); ++plid) {
    const Player& p = players_[plid];
    if (p.announced && !p.gone && sameDriver(driver, p.name))
      return static_cast<byte>(plid);
  }
  return 0;
}

void RaceState::takeSet(const std::vector<CompCar>& cars) {
  for (const CompCar& car : latest_)
    latestAt_[car.PLID] = -1;
  latest_.clear();
  for (const CompCar& car : cars) {
    if (latestAt_[car.PLID] >= 0)
      continue;  // a PLID twice in one set: the first counts
    // One entry per PLID keeps the index at 255 or less, so it fits a short.
    latestAt_[car.PLID] = static_cast<short>(latest_.size());
    latest_.push_back(car);
  }
}
