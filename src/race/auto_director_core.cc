#include "auto_director_core.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr double kBaseScore = 0.2;
constexpr double kLeaderBonus = 0.3;
constexpr double kDefenderShare = 0.9;
constexpr double kIncidentScore = 10.0;
constexpr double kPreferredFactor = 2.0;
// Scores are sums of products of decimals: a ratio meant to be exactly
// kBetterFactor may come out a rounding step short.
constexpr double kRatioSlack = 1e-9;

// No race has more cars than PLIDs; a set that grows past them never ends.
constexpr std::size_t kMostSetCars = 256;

struct CameraKindWord {
  const char* word;
  byte kind;
};
constexpr CameraKindWord kCameraKindWords[] = {
    {"tv", kViewTv},         {"heli", kViewHeli},     {"follow", kViewFollow},
    {"driver", kViewDriver}, {"custom", kViewCustom},
};

char lowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string lowerWithoutColours(const std::string& text) {
  std::string out = withoutColours(text);
  std::transform(out.begin(), out.end(), out.begin(), lowerAscii);
  return out;
}

std::string trimBlanks(const std::string& text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos)
    return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// True when |a| is the better choice of two scored cars: the higher score,
// then the better position, then the lower PLID.
bool better(const CarScore& a, const CarScore& b) {
  if (a.score != b.score)
    return a.score > b.score;
  if (a.position != b.position)
    return a.position < b.position;
  return a.plid < b.plid;
}

}  // namespace

void scoreCandidates(const std::vector<ScoreInput>& cars,
                     std::vector<CarScore>* scores) {
  scores->clear();
  std::array<int, 256> atPosition;
  atPosition.fill(-1);
  for (std::size_t i = 0; i < cars.size(); ++i) {
    const ScoreInput& car = cars[i];
    if (atPosition[car.position] < 0)
      atPosition[car.position] = static_cast<int>(i);
    scores->push_back(CarScore{car.plid, car.position, 0.0, car.incident,
                               car.preferred, 0.0, 0, 0.0});
  }
  // Each pair (k - 1, k) once, from the attacker's side.
  for (std::size_t i = 0; i < cars.size(); ++i) {
    const ScoreInput& attacker = cars[i];
    const int k = attacker.position;
    if (k < 2 || atPosition[k] != static_cast<int>(i) || atPosition[k - 1] < 0)
      continue;
    const std::size_t j = static_cast<std::size_t>(atPosition[k - 1]);
    const ScoreInput& defender = cars[j];
    const double gap =
        battleGapS(attacker.x, attacker.y, attacker.z, attacker.speed,
                   defender.x, defender.y, defender.z);
    if (!(gap <= kBattleGapS))
      continue;
    const double term = (1.0 + 2.0 * (1.0 - gap)) * (1.0 + 1.0 / (k - 1));
    CarScore& a = (*scores)[i];
    if (term > a.battle) {
      a.battle = term;
      a.battleFor = static_cast<byte>(k);
      a.battleGap = gap;
    }
    CarScore& d = (*scores)[j];
    if (kDefenderShare * term > d.battle) {
      d.battle = kDefenderShare * term;
      d.battleFor = static_cast<byte>(k);
      d.battleGap = gap;
    }
  }
  for (std::size_t i = 0; i < cars.size(); ++i) {
    CarScore& s = (*scores)[i];
    double total = kBaseScore / s.position;
    if (s.position == 1)
      total += kLeaderBonus;
    total += s.battle;
    if (s.incident)
      total += kIncidentScore;
    if (s.preferred)
      total *= kPreferredFactor;
    s.score = total;
  }
}

SwitchRule switchRule(const RuleInput& in) {
  if (in.best == nullptr)
    return SwitchRule::kStay;
  if (in.firstShot)
    return SwitchRule::kFirstShot;
  if (in.current == nullptr)
    return SwitchRule::kCurrentLost;
  if (in.best->plid == in.current->plid) {
    // Only the change after a long shot remains.
    return in.shown >= kLongestShotMs && in.bestOther != nullptr
               ? SwitchRule::kTooLong
               : SwitchRule::kStay;
  }
  if (in.best->incident && !in.current->incident)
    return SwitchRule::kIncident;
  if (in.shown >= kLeastShotMs &&
      in.best->score >= kBetterFactor * in.current->score - kRatioSlack)
    return SwitchRule::kBetter;
  if (in.shown >= kLongestShotMs && in.bestOther != nullptr)
    return SwitchRule::kTooLong;
  return SwitchRule::kStay;
}

std::string withoutColours(const std::string& name) {
  std::string out;
  out.reserve(name.size());
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (name[i] == '^' && i + 1 < name.size() && name[i + 1] >= '0' &&
        name[i + 1] <= '9') {
      ++i;
      continue;
    }
    out.push_back(name[i]);
  }
  return out;
}

bool nameMatches(const std::string& typed, const std::string& playerName) {
  const std::string part = lowerWithoutColours(trimBlanks(typed));
  return !part.empty() &&
         lowerWithoutColours(playerName).find(part) != std::string::npos;
}

bool parseCameraKinds(const std::string& list, std::vector<byte>* kinds) {
  std::vector<byte> parsed;
  std::size_t at = 0;
  for (;;) {
    const std::size_t comma = list.find(',', at);
    const std::string word = trimBlanks(list.substr(at, comma - at));
    const CameraKindWord* found = nullptr;
    for (const CameraKindWord& w : kCameraKindWords) {
      if (word == w.word)
        found = &w;
    }
    if (found == nullptr || parsed.size() == kMostCameraKinds)
      return false;
    parsed.push_back(found->kind);
    if (comma == std::string::npos)
      break;
    at = comma + 1;
  }
  *kinds = parsed;
  return true;
}

const char* cameraKindName(byte kind) {
  for (const CameraKindWord& w : kCameraKindWords) {
    if (w.kind == kind)
      return w.word;
  }
  return "?";
}

AutoDirectorCore::AutoDirectorCore() : cameraKinds_{kViewTv} {
  latestAt_.fill(-1);
  for (std::size_t plid = 0; plid < players_.size(); ++plid)
    updatePreferred(static_cast<byte>(plid));
}

void AutoDirectorCore::newPlayer(byte plid, const std::string& name,
                                 bool listing) {
  Player& p = players_[plid];
  const bool known = p.announced;
  if (p.gone)
    p = Player{};
  p.name = name;
  p.announced = true;
  if (!(listing && known))
    p.inGarage = false;
  updatePreferred(plid);
}

void AutoDirectorCore::playerToGarage(byte plid) {
  players_[plid].inGarage = true;
}

bool AutoDirectorCore::playerLeft(byte plid) {
  players_[plid] = Player{};
  players_[plid].gone = true;
  updatePreferred(plid);
  if (locked_ != plid)
    return false;
  locked_.reset();
  return true;
}

void AutoDirectorCore::pitLane(byte plid, byte fact) {
  if (fact == 0)
    players_[plid].inPitLane = false;
  else if (fact <= 4)
    players_[plid].inPitLane = true;
}

void AutoDirectorCore::contact(byte plidA, byte plidB, word spClose,
                               ReplayMs now) {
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

void AutoDirectorCore::carReports(const CompCar* cars, std::size_t count) {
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
  if (!alone.empty() && !setEnded)
    takeSet(alone);
}

void AutoDirectorCore::forgetCars() {
  for (const CompCar& car : latest_)
    latestAt_[car.PLID] = -1;
  latest_.clear();
  pending_.clear();
  setOpen_ = false;
}

void AutoDirectorCore::replayJumped(ReplayMs now) {
  for (Player& p : players_)
    p.hadIncident = false;
  shownSince_ = now;
}

AutoDirectorCore::AddResult AutoDirectorCore::addPreferred(
    const std::string& name) {
  const std::string trimmed = trimBlanks(name);
  const std::string key = lowerWithoutColours(trimmed);
  if (trimBlanks(key).empty())
    return AddResult::kEmpty;
  for (const std::string& kept : preferred_) {
    if (lowerWithoutColours(kept) == key)
      return AddResult::kAlreadyKept;
  }
  if (preferred_.size() >= kMostPreferred)
    return AddResult::kFull;
  preferred_.push_back(trimmed);
  for (std::size_t plid = 0; plid < players_.size(); ++plid)
    updatePreferred(static_cast<byte>(plid));
  return AddResult::kAdded;
}

void AutoDirectorCore::clearPreferred() {
  preferred_.clear();
  for (Player& p : players_)
    p.preferred = false;
}

void AutoDirectorCore::setCameraKinds(const std::vector<byte>& kinds) {
  if (kinds.empty())
    return;
  cameraKinds_ = kinds;
  nextKind_ = 0;
}

void AutoDirectorCore::begin() {
  firstShot_ = true;
  current_.reset();
  locked_.reset();
  nextKind_ = 0;
}

void AutoDirectorCore::end() {
  current_.reset();
  locked_.reset();
}

void AutoDirectorCore::lock(byte plid) { locked_ = plid; }

void AutoDirectorCore::unlock() { locked_.reset(); }

std::optional<byte> AutoDirectorCore::findCar(const std::string& name) const {
  std::optional<byte> found;
  int foundPosition = 256;  // past every position: not in the latest set
  for (std::size_t i = 0; i < players_.size(); ++i) {
    const byte plid = static_cast<byte>(i);
    if (!inRace(plid) || !nameMatches(name, nameOf(plid)))
      continue;
    const CompCar* car = latestCar(plid);
    const int position =
        car != nullptr && car->Position >= 1 ? car->Position : 256;
    if (!found || position < foundPosition) {
      found = plid;
      foundPosition = position;
    }
  }
  return found;
}

std::size_t AutoDirectorCore::carCount() const {
  std::size_t count = 0;
  for (std::size_t plid = 0; plid < players_.size(); ++plid) {
    if (inRace(static_cast<byte>(plid)))
      ++count;
  }
  return count;
}

std::string AutoDirectorCore::nameOf(byte plid) const {
  const Player& p = players_[plid];
  std::string name = p.announced ? withoutColours(p.name) : std::string();
  if (name.empty())
    return "car " + std::to_string(plid);
  return name;
}

std::optional<AutoShot> AutoDirectorCore::decide(ReplayMs now) {
  const ReplayMs shown = now - shownSince_;
  if (locked_) {
    // Only the camera kind changes, on the long-shot rule's time.
    if (current_ != locked_ || shown >= kLongestShotMs)
      return shoot(*locked_, "a change of view", now);
    return std::nullopt;
  }

  inputs_.clear();
  for (const CompCar& car : latest_) {
    if (!isCandidate(car))
      continue;
    inputs_.push_back(ScoreInput{
        car.PLID, car.Position, car.X / kUnitsPerMetre, car.Y / kUnitsPerMetre,
        car.Z / kUnitsPerMetre, car.Speed / kSpeedUnitsPerMps,
        inIncident(car.PLID, now), players_[car.PLID].preferred});
  }
  scoreCandidates(inputs_, &scores_);

  RuleInput in{firstShot_, nullptr, nullptr, nullptr, shown};
  for (const CarScore& s : scores_) {
    const bool isCurrent = current_ == s.plid;
    if (isCurrent)
      in.current = &s;
    if (in.best == nullptr || better(s, *in.best))
      in.best = &s;
    if (!isCurrent && (in.bestOther == nullptr || better(s, *in.bestOther)))
      in.bestOther = &s;
  }
  switch (switchRule(in)) {
    case SwitchRule::kStay:
      return std::nullopt;
    case SwitchRule::kFirstShot:
    case SwitchRule::kBetter:
      return shoot(in.best->plid, mainReason(*in.best), now);
    case SwitchRule::kCurrentLost:
      return shoot(in.best->plid, "pits or left", now);
    case SwitchRule::kIncident:
      return shoot(in.best->plid, mainReason(*in.best), now);
    case SwitchRule::kTooLong:
      return shoot(in.bestOther->plid, "a change of view", now);
  }
  return std::nullopt;
}

bool AutoDirectorCore::inRace(byte plid) const {
  const Player& p = players_[plid];
  return !p.gone && (p.announced || latestAt_[plid] >= 0);
}

bool AutoDirectorCore::isCandidate(const CompCar& car) const {
  const Player& p = players_[car.PLID];
  return car.Position >= 1 && !p.inPitLane && !p.inGarage && !p.gone &&
         !(car.Info & kCciLag);
}

bool AutoDirectorCore::inIncident(byte plid, ReplayMs now) const {
  const Player& p = players_[plid];
  return p.hadIncident && now < p.incidentUntil;
}

void AutoDirectorCore::updatePreferred(byte plid) {
  Player& p = players_[plid];
  p.preferred = false;
  const std::string name = nameOf(plid);
  for (const std::string& typed : preferred_) {
    if (nameMatches(typed, name))
      p.preferred = true;
  }
}

void AutoDirectorCore::takeSet(const std::vector<CompCar>& cars) {
  for (const CompCar& car : latest_)
    latestAt_[car.PLID] = -1;
  latest_.clear();
  for (const CompCar& car : cars) {
    if (latestAt_[car.PLID] >= 0)
      continue;  // a PLID twice in one set: the first counts
    latestAt_[car.PLID] = static_cast<short>(latest_.size());
    latest_.push_back(car);
  }
}

const CompCar* AutoDirectorCore::latestCar(byte plid) const {
  return latestAt_[plid] >= 0
             ? &latest_[static_cast<std::size_t>(latestAt_[plid])]
             : nullptr;
}

std::string AutoDirectorCore::mainReason(const CarScore& car) const {
  if (car.incident)
    return "incident with " + nameOf(players_[car.plid].incidentWith);
  if (car.battle > 0) {
    char text[64];
    std::snprintf(text, sizeof(text), "battle for P%u (gap %.1f s)",
                  unsigned{car.battleFor}, car.battleGap);
    return text;
  }
  if (car.position == 1)
    return "leader";
  if (car.preferred)
    return "preferred driver";
  return "a change of view";
}

AutoShot AutoDirectorCore::shoot(byte plid, std::string reason, ReplayMs now) {
  firstShot_ = false;
  current_ = plid;
  shownSince_ = now;
  const byte camera = cameraKinds_[nextKind_ % cameraKinds_.size()];
  nextKind_ = (nextKind_ + 1) % cameraKinds_.size();
  const CompCar* car = latestCar(plid);
  return AutoShot{plid, camera, car != nullptr ? car->Position : byte{0},
                  nameOf(plid), std::move(reason)};
}
