// The auto director's choice of shots, apart from the director state, the
// connection and the clock: it reads the race state (race_state.h) and
// the replay time that the role file (auto_director.cc) hands it, and the
// role sends what it decides.
//
// Times are replay milliseconds (ReplayMs), as the role estimates them;
// they stand still while the replay is paused, so no duration counts then.
#ifndef SHOTWRIGHT_AUTO_DIRECTOR_CORE_H_
#define SHOTWRIGHT_AUTO_DIRECTOR_CORE_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "camera_kinds.h"
#include "driver_names.h"
#include "insim.h"
#include "insim_ids.h"
#include "race_measures.h"
#include "race_state.h"

// The shortest shot that a better car may cut short, and the longest shot.
constexpr ReplayMs kLeastShotMs = 6000;
constexpr ReplayMs kLongestShotMs = 30000;
// How much better than the current car a car must score to take over.
constexpr double kBetterFactor = 1.25;
// Preferred names kept at most.
constexpr std::size_t kMostPreferred = 16;

// A candidate as the scoring sees it.
struct ScoreInput {
  byte plid;
  byte position;   // race position, 1 or more
  double x, y, z;  // metres
  double speed;    // m/s
  bool incident;   // in an incident now
  bool preferred;  // its name matches a preferred name
};

// The score of one candidate, with the terms that explain it.
struct CarScore {
  byte plid;
  byte position;
  double score;
  bool incident;
  bool preferred;
  double battle;     // the larger battle term; 0 when in no battle
  byte battleFor;    // the k of that battle: the attacker's position
  double battleGap;  // its gap in seconds
};

// Scores |cars| into |scores| (one entry each, in the same order): base
// 0.2 / position, 0.3 more for the leader; the larger battle term; 10 for an
// incident; the total doubled for a preferred driver. A battle is the car at
// position k >= 2 within kBattleGapS of the car at k - 1, both in |cars|;
// of two cars at one position the first in |cars| counts.
void scoreCandidates(const std::vector<ScoreInput>& cars,
                     std::vector<CarScore>* scores);

// Which switching rule fires on a tick.
enum class SwitchRule {
  kStay,         // no switch
  kFirstShot,    // auto mode began: to best at once
  kCurrentLost,  // the current car is no candidate any more: to best
  kIncident,     // best is in an incident and current is not: to best
  kBetter,       // shown long enough, best scores 1.25 times more: to best
  kTooLong,      // shown 30 s or more: to the best other candidate
};

struct RuleInput {
  bool firstShot;             // no car shown since auto mode began
  const CarScore* current;    // null when the current car is no candidate
  const CarScore* best;       // null when there is no candidate
  const CarScore* bestOther;  // the best candidate but current, or null
  ReplayMs shown;             // how long the current car has been shown
};

// The rule that fires, in the order of the rules; a rule whose target is
// missing does not fire.
SwitchRule switchRule(const RuleInput& in);

// One shot to send: the car, the camera kind, and what the console says.
struct AutoShot {
  byte plid;
  byte camera;         // InGameCam
  byte position;       // race position in the latest reports; 0 unknown
  std::string name;    // as a person reads it (RaceState::nameOf)
  std::string reason;  // why this car, or why a switch now
};

class AutoDirectorCore {
 public:
  AutoDirectorCore();

  // The car left the race. Returns true when that released the lock.
  bool carLeft(byte plid);
  // The replay jumped to |now|: the current car's time starts again.
  void replayJumped(ReplayMs now);

  // Settings, kept across modes.
  //
  // Adds |name|, blanks around it removed, to the preferred names. Names
  // are as a person reads them: what the user typed decoded
  // (simulatorToUtf8). A name already kept (in any case) is not added
  // again.
  enum class AddResult { kAdded, kAlreadyKept, kEmpty, kFull };
  AddResult addPreferred(const std::string& name);
  void clearPreferred();
  const std::vector<std::string>& preferred() const { return preferred_; }
  // The camera cycle; the next shot takes its first kind.
  void setCameraKinds(const std::vector<byte>& kinds);
  const std::vector<byte>& cameraKinds() const { return cameraKinds_; }

  // Direction.
  //
  // Auto mode begins: the next decision shows the best car at once. Ends:
  // no car is current and no lock holds.
  void begin();
  void end();
  // Shows |plid| and no other until unlock() or the car leaves the race.
  void lock(byte plid);
  void unlock();
  std::optional<byte> locked() const { return locked_; }
  std::optional<byte> current() const { return current_; }
  // The car of |race| that |name|, as a person reads it, names
  // (nameMatches): a car in the race, the best placed of several, else the
  // lowest PLID.
  std::optional<byte> findCar(const RaceState& race,
                              const std::string& name) const;

  // The shot to switch to at replay time |now|, if the rules call for one.
  // The decided car becomes current, shown from |now|.
  std::optional<AutoShot> decide(const RaceState& race, ReplayMs now);

 private:
  bool isPreferred(const RaceState& race, byte plid) const;
  std::string mainReason(const RaceState& race, const CarScore& car) const;
  AutoShot shoot(const RaceState& race, byte plid, std::string reason,
                 ReplayMs now);

  std::vector<std::string> preferred_;
  std::vector<byte> cameraKinds_;
  std::size_t nextKind_ = 0;

  bool firstShot_ = true;
  std::optional<byte> current_;
  ReplayMs shownSince_ = 0;
  std::optional<byte> locked_;

  // Buffers of decide(), kept to spare an allocation on every tick.
  std::vector<ScoreInput> inputs_;
  std::vector<CarScore> scores_;
};

#endif  // SHOTWRIGHT_AUTO_DIRECTOR_CORE_H_
