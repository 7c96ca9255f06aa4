/*
 * Builds up the state of a race from the simulator's reports and answers questions about it by
 * PLID. Joins, pit lane facts and contacts change the record in players_; car reports are gathered
 * in pending_ until a set is complete, and takeSet then makes it the latest. latest_ and latestAt_
 * change together: for a car in the set, latestAt_ holds its index in latest_, otherwise -1.
 */
#include "race_picture.h"

#include "insim_ids.h"

namespace {

// No race has more cars than PLIDs; a set that grows past them never ends.
constexpr std::size_t kMostSetCars = 256;

}  // namespace

std::string withoutColours(const std::string& name) {
  std::string out;
  out.reserve(name.size());
  for (std::size_t i = 0; i < name.size(); ++i) {
    // A caret at the end, or before anything but a digit, is kept: "^1Bob ^7Smith" gives "Bob
    // Smith", and "Bob^" stays as it is.
    if (name[i] == '^' && i + 1 < name.size() && name[i + 1] >= '0' &&
        name[i + 1] <= '9') {
      ++i;
      continue;
    }
    out.push_back(name[i]);
  }
  return out;
}

RacePicture::RacePicture() { latestAt_.fill(-1); }

void RacePicture::newPlayer(byte plid, const std::string& name, bool listing) {
  Player& p = players_[plid];
  const bool known = p.announced;
  if (p.gone)
    p = Player{};
  p.name = name;
  p.announced = true;
  // A listing of a player already known says nothing new about the garage, so the flag stays; a
  // join, or the first naming, clears it.
  if (!(listing && known))
    p.inGarage = false;
}

void RacePicture::playerToGarage(byte plid) { players_[plid].inGarage = true; }

void RacePicture::playerLeft(byte plid) {
  players_[plid] = Player{};
  players_[plid].gone = true;
}

void RacePicture::pitLane(byte plid, byte fact) {
  if (fact == 0)
    players_[plid].inPitLane = false;
  else if (fact <= 4)
    players_[plid].inPitLane = true;
}

void RacePicture::contact(byte plidA, byte plidB, word spClose, ReplayMs now) {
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

void RacePicture::carReports(const CompCar* cars, std::size_t count) {
  std::vector<CompCar> alone;
  bool setEnded = false;
  for (std::size_t i = 0; i < count; ++i) {
    const CompCar& car = cars[i];
    // A new start discards a set still open. pending_ and setOpen_ outlive the call, so a set may
    // begin in one report and end in a later one.
    if (car.Info & kCciFirst) {
      pending_.clear();
      setOpen_ = true;
    }
    if (setOpen_) {
      pending_.push_back(car);
      if (car.Info & kCciLast) {
        takeSet(pending_);
        pending_.clear();
        setOpen_ = false;
        setEnded = true;
      } else if (pending_.size() >= kMostSetCars) {
        pending_.clear();
        setOpen_ = false;
      }
    } else if (!(car.Info & kCciLast)) {
      alone.push_back(car);
    }
    // A kCciLast outside a set ends a set whose start was missed: dropped.
  }
  // Cars without marks count as a set only when no marked set ended in this call, since taking
  // them would replace the set just completed.
  if (!alone.empty() && !setEnded)
    takeSet(alone);
}

void RacePicture::forgetCars() {
  for (const CompCar& car : latest_)
    latestAt_[car.PLID] = -1;
  latest_.clear();
  pending_.clear();
  setOpen_ = false;
}

void RacePicture::replayJumped() {
  for (Player& p : players_)
    p.hadIncident = false;
}

bool RacePicture::inRace(byte plid) const {
  const Player& p = players_[plid];
  return !p.gone && (p.announced || latestAt_[plid] >= 0);
}

bool RacePicture::isCandidate(const CompCar& car) const {
  const Player& p = players_[car.PLID];
  return car.Position >= 1 && !p.inPitLane && !p.inGarage && !p.gone &&
         !(car.Info & kCciLag);
}

bool RacePicture::inIncident(byte plid, ReplayMs now) const {
  const Player& p = players_[plid];
  return p.hadIncident && now < p.incidentUntil;
}

const CompCar* RacePicture::latestCar(byte plid) const {
  // The pointer leads into latest_, so it must not be kept past the next carReports or forgetCars.
  return latestAt_[plid] >= 0
             ? &latest_[static_cast<std::size_t>(latestAt_[plid])]
             : nullptr;
}

std::size_t RacePicture::carCount() const {
  std::size_t count = 0;
  for (std::size_t plid = 0; plid < players_.size(); ++plid) {
    if (inRace(static_cast<byte>(plid)))
      ++count;
  }
  return count;
}

std::string RacePicture::nameOf(byte plid) const {
  const Player& p = players_[plid];
  std::string name = p.announced ? withoutColours(p.name) : std::string();
  if (name.empty())
    return "car " + std::to_string(plid);
  return name;
}

byte RacePicture::playerNamed(const std::string& name) const {
  if (name.empty())
    return 0;
  // The search starts at 1 because 0 is the answer for no match; of two equal names the lower PLID
  // wins.
  for (std::size_t plid = 1; plid < players_.size(); ++plid) {
    const Player& p = players_[plid];
    if (p.announced && !p.gone && withoutColours(p.name) == name)
      return static_cast<byte>(plid);
  }
  return 0;
}

void RacePicture::takeSet(const std::vector<CompCar>& cars) {
  for (const CompCar& car : latest_)
    latestAt_[car.PLID] = -1;
  latest_.clear();
  for (const CompCar& car : cars) {
    // latestAt_ was wiped above, so an index found here comes from this very set. Without the
    // wipe, cars of the old set would pass for duplicates and be dropped.
    if (latestAt_[car.PLID] >= 0)
      continue;  // a PLID twice in one set: the first counts
    latestAt_[car.PLID] = static_cast<short>(latest_.size());
    latest_.push_back(car);
  }
}
