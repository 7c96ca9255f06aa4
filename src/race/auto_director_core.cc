/*
 * Scores the cars of the latest report set and picks at most one shot per call to decide(). While
 * a lock holds, scoring is skipped and just the camera kind changes. Otherwise decide() gathers
 * the candidates, scoreCandidates() rates them, one pass finds the current, best and best other
 * car, and switchRule() names the rule that fires. A switch goes through shoot(), which moves
 * current_, shownSince_ and the camera cycle on together.
 */
#include "auto_director_core.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "text.h"

namespace {

constexpr double kBaseScore = 0.2;
constexpr double kLeaderBonus = 0.3;
constexpr double kDefenderShare = 0.9;
constexpr double kIncidentScore = 10.0;
constexpr double kPreferredFactor = 2.0;
// Scores are sums of products of decimals: a ratio meant to be exactly
// kBetterFactor may come out a rounding step short.
constexpr double kRatioSlack = 1e-9;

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
    // k < 2 must be tested first: it keeps k - 1 at 1 or more, both as an index and as the divisor
    // in the term. The index test skips a second car at the same position.
    if (k < 2 || atPosition[k] != static_cast<int>(i) || atPosition[k - 1] < 0)
      continue;
    const std::size_t j = static_cast<std::size_t>(atPosition[k - 1]);
    const ScoreInput& defender = cars[j];
    const double gap =
        battleGapS(attacker.x, attacker.y, attacker.z, attacker.speed,
                   defender.x, defender.y, defender.z);
    // The negated form also skips a gap that is not a number.
    if (!(gap <= kBattleGapS))
      continue;
    // Closer and further forward weighs more: a gap of 0.4 s gives 2.2 * 2 = 4.4 for P2 but 2.2 *
    // 4/3 = 2.93 for P4.
    const double term = (1.0 + 2.0 * (1.0 - gap)) * (1.0 + 1.0 / (k - 1));
    CarScore& a = (*scores)[i];
    // A car can attack at k and defend against k + 1; the place and gap change with the larger
    // term, since mainReason() prints them.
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
    // Doubling comes last so that it covers the incident too: P5 in an incident goes from 10.04 to
    // 20.08.
    if (s.preferred)
      total *= kPreferredFactor;
    s.score = total;
  }
}

SwitchRule switchRule(const RuleInput& in) {
  if (in.best == nullptr)
    return SwitchRule::kStay;
  // Ahead of the test for a lost car: begin() clears current_ as well, and the shot would get the
  // reason of a lost car.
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

AutoDirectorCore::AutoDirectorCore() : cameraKinds_{kViewTv} {}

// Leaves current_ as it is: once the race state has dropped the car, the next decide() misses it
// among the candidates and switches by kCurrentLost.
bool AutoDirectorCore::carLeft(byte plid) {
  if (locked_ != plid)
    return false;
  locked_.reset();
  return true;
}

// Without this a jump 60 s ahead would count as 60 s on screen and end the shot.
void AutoDirectorCore::replayJumped(ReplayMs now) { shownSince_ = now; }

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
  // Comes after the search, so a kept name is reported as such even when the list is full.
  if (preferred_.size() >= kMostPreferred)
    return AddResult::kFull;
  preferred_.push_back(trimmed);
  return AddResult::kAdded;
}

void AutoDirectorCore::clearPreferred() { preferred_.clear(); }

void AutoDirectorCore::setCameraKinds(const std::vector<byte>& kinds) {
  // shoot() divides by the size of the list, so it must never become empty.
  if (kinds.empty())
    return;
  cameraKinds_ = kinds;
  nextKind_ = 0;
}

void AutoDirectorCore::begin() {
  // shownSince_ can stay: kFirstShot does not look at it and shoot() sets it.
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

std::optional<byte> AutoDirectorCore::findCar(const RaceState& race,
                                              const std::string& name) const {
  std::optional<byte> found;
  int foundPosition = 256;  // past every position: not in the latest set
  for (int i = 0; i < 256; ++i) {
    const byte plid = static_cast<byte>(i);
    if (!race.inRace(plid) || !nameMatches(name, race.nameOf(plid)))
      continue;
    const CompCar* car = race.latestCar(plid);
    const int position =
        car != nullptr && car->Position >= 1 ? car->Position : 256;
    // A car without a position counts as 256, which is not less than 256, so the test of |found|
    // lets it in as the first match. Strictly less keeps the lower PLID on a tie.
    if (!found || position < foundPosition) {
      found = plid;
      foundPosition = position;
    }
  }
  return found;
}

std::optional<AutoShot> AutoDirectorCore::decide(const RaceState& race,
                                                 ReplayMs now) {
  const ReplayMs shown = now - shownSince_;
  if (locked_) {
    // Only the camera kind changes, on the long-shot rule's time.
    if (current_ != locked_ || shown >= kLongestShotMs)
      return shoot(race, *locked_, "a change of view", now);
    return std::nullopt;
  }

  inputs_.clear();
  for (const CompCar& car : race.latestSet()) {
    if (!race.isCandidate(car))
      continue;
    inputs_.push_back(ScoreInput{
        car.PLID, car.Position, car.X / kUnitsPerMetre, car.Y / kUnitsPerMetre,
        car.Z / kUnitsPerMetre, car.Speed / kSpeedUnitsPerMps,
        race.inIncident(car.PLID, now), isPreferred(race, car.PLID)});
  }
  scoreCandidates(inputs_, &scores_);

  // The pointers lead into scores_, which must not change until the shot is made.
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
      return shoot(race, in.best->plid, mainReason(race, *in.best), now);
    case SwitchRule::kCurrentLost:
      return shoot(race, in.best->plid, "pits or left", now);
    case SwitchRule::kIncident:
      return shoot(race, in.best->plid, mainReason(race, *in.best), now);
    case SwitchRule::kTooLong:
      // switchRule() returns kTooLong only with a bestOther, so no null test is needed.
      return shoot(race, in.bestOther->plid, "a change of view", now);
  }
  return std::nullopt;
}

bool AutoDirectorCore::isPreferred(const RaceState& race, byte plid) const {
  if (preferred_.empty())
    return false;
  const std::string name = race.nameOf(plid);
  for (const std::string& typed : preferred_) {
    if (nameMatches(typed, name))
      return true;
  }
  return false;
}

std::string AutoDirectorCore::mainReason(const RaceState& race,
                                         const CarScore& car) const {
  // The heaviest kind of term names the shot, so a leader under attack is shown for the battle,
  // not as leader.
  if (car.incident)
    return "incident with " + race.nameOf(race.incidentWith(car.plid));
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

AutoShot AutoDirectorCore::shoot(const RaceState& race, byte plid,
                                 std::string reason, ReplayMs now) {
  firstShot_ = false;
  current_ = plid;
  shownSince_ = now;
  const byte camera = cameraKinds_[nextKind_ % cameraKinds_.size()];
  nextKind_ = (nextKind_ + 1) % cameraKinds_.size();
  const CompCar* car = race.latestCar(plid);
  // A locked car may be absent from the latest set; its position is then 0.
  return AutoShot{plid, camera, car != nullptr ? car->Position : byte{0},
                  race.nameOf(plid), std::move(reason)};
}
