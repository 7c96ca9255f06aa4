#include "race_planner.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <optional>
#include <utility>

#include "auto_director_core.h"
#include "driver_names.h"
#include "insim_ids.h"
#include "race_measures.h"
#include "race_reel.h"
#include "race_state.h"
#include "race_story.h"
#include "shot_optimiser.h"

namespace {

constexpr std::uint8_t kOffTrack = kStatusPitLane | kStatusGarage | kStatusLeft;

// What keeping an event's window on the screen is worth a second: far above
// any score, so that the search keeps every window it can, and in the
// order of the rules where it cannot keep them all: the front of the grid
// at the start and the winner at the line, every change of lead, the
// incidents, P2 and P3 at the line, the leader in sight, the overtakes.
constexpr double kStoryWeight = 40000;
constexpr double kLeadWeight = 20000;
constexpr double kIncidentWeight = 10000;
constexpr double kPodiumWeight = 5000;
constexpr double kMainEventWeight = 3000;  // the melee after the start
constexpr double kLeaderWeight = 2000;
constexpr double kOvertakeWeight = 1000;
// What an event adds to its cars' score over its window, so that the
// windows that no rule holds still draw the camera.
constexpr double kOvertakeInterest = 2.0;
constexpr double kLeadOvertakeInterest = 4.0;
constexpr double kStartInterest = 2.0;
constexpr double kFinishInterest = 4.0;
// A preferred driver's score counts double, as the auto director's does;
// this much more a second makes sure it also gains screen time where its
// doubled score still trails the others'.
constexpr double kPreferredInterest = 0.5;
// What the leader, or the car seen with it, adds to its score a second, so
// that the plan shows the leader where it costs little; where that is not
// enough, the leader gets windows of its own (kLeaderRounds tries).
constexpr double kLeaderInterest = 0.2;
constexpr int kLeaderRounds = 3;
// A window for the leader is looked for at this spacing, in steps.
constexpr std::size_t kLeaderTrySteps = 4;
// A window claimed for the leader in a minute that lacks it: the least the
// minute asks, and a step more, as the minutes are measured by steps.
constexpr ReplayCs kLeaderShotCs = kLeaderEveryLeastCs + 2 * kPlanStepCs;
// A claim cut short by the claims before it keeps what they leave of its
// window, when that is at least this long.
constexpr ReplayCs kLeastTrimmedClaimCs = 100;
// A note names at most this many events of a stretch.
constexpr std::size_t kMostNamedMisses = 5;
// The interest a reel is chosen by is sampled this often.
constexpr ReplayCs kInterestSampleCs = 100;

// ---- The events the rules keep on the screen ----

enum class EventKind {
  kStartFront,    // the front of the grid as the lights go green
  kFinish,        // the winner at the line
  kLeadChange,    // the lead changing hands, no overtake to explain it
  kLeadOvertake,  // an overtake for the lead
  kIncident,
  kPodium,  // P2 or P3 at the line
  kStart,   // the melee behind, after the front got away
  kLeader,  // the leader in sight, where the plan lacks it
  kOvertake,
  kPitIn,  // a followed driver's pit stop: the way in, and the way out
  kPitOut,
};

struct RuleEvent {
  EventKind kind;
  ReplayCs time;  // what places it in a stretch
  TimeSpan window;
  std::vector<byte> cars;  // any of them shows it
  unsigned strength = 0;   // an incident's closing speed
  byte position = 0;       // an overtake's position
  byte a = 0;              // the incident's cars, or attacker and defender
  byte b = 0;
  bool yellow = false;
  bool spin = false;
  std::size_t index = 0;  // in the analysis's list of its kind
  int place = 0;          // a crossing's place at the line
  bool held = true;       // its window is a rule; else its interest alone
};

RuleEvent ruleEvent(EventKind kind, ReplayCs time, TimeSpan window,
                    std::vector<byte> cars) {
  RuleEvent e;
  e.kind = kind;
  e.time = time;
  e.window = window;
  e.cars = std::move(cars);
  return e;
}

bool inRace(const RaceAnalysis& a, ReplayCs time) {
  return !a.start || time >= *a.start;
}

// Whether a car of |incident| is on the track as it begins: a contact in
// the pit lane or the garage has nothing a camera of the race may show.
bool onTrackAt(const RaceAnalysis& a, const Incident& incident) {
  constexpr std::uint8_t kOff = kStatusPitLane | kStatusGarage | kStatusLeft;
  for (byte plid : {incident.plid, incident.other}) {
    if (plid != 0 && !(a.statusAt(plid, incident.from) & kOff))
      return true;
  }
  return false;
}

// The closing speed of an incident: its contact's, or for a yellow flag or
// a spin the least an incident has.
unsigned strengthOf(const RaceAnalysis& a, const Incident& incident) {
  if (incident.kind != IncidentKind::kContact)
    return kIncidentClosingSpeed;
  for (const Contact& c : a.contacts) {
    if (c.time == incident.from && c.a == incident.plid &&
        c.b == incident.other)
      return c.closing;
  }
  return kIncidentClosingSpeed;
}

std::vector<RuleEvent> incidentEvents(const RaceAnalysis& a) {
  std::vector<RuleEvent> out;
  for (std::size_t i = 0; i < a.incidents.size(); ++i) {
    const Incident& incident = a.incidents[i];
    if (!inRace(a, incident.from) || !onTrackAt(a, incident))
      continue;
    RuleEvent e = ruleEvent(
        EventKind::kIncident, incident.from,
        {incident.from - kIncidentBeforeCs, incident.from + kIncidentAfterCs},
        {incident.plid});
    if (incident.kind == IncidentKind::kContact)
      e.cars.push_back(incident.other);
    e.strength = strengthOf(a, incident);
    e.a = incident.plid;
    e.b = incident.other;
    e.yellow = incident.kind == IncidentKind::kYellowFlag;
    e.spin = incident.kind == IncidentKind::kSpin;
    e.index = i;
    out.push_back(e);
  }
  return out;
}

std::vector<RuleEvent> overtakeEvents(const RaceAnalysis& a) {
  std::vector<RuleEvent> out;
  for (std::size_t i = 0; i < a.overtakes.size(); ++i) {
    const Overtake& o = a.overtakes[i];
    if (!inRace(a, o.time))
      continue;
    RuleEvent e = ruleEvent(
        o.position == 1 ? EventKind::kLeadOvertake : EventKind::kOvertake,
        o.time, {o.time - kOvertakeBeforeCs, o.time + kOvertakeAfterCs},
        {o.attacker, o.defender});
    e.position = o.position;
    e.a = o.attacker;
    e.b = o.defender;
    e.index = i;
    out.push_back(e);
  }
  return out;
}

// The leader at |time|: the car at position 1 in the first set from then
// in the same covered stretch.
std::optional<byte> leaderAt(const RaceAnalysis& a, ReplayCs time) {
  const TimeSpan* stretch = a.log.covered.at(time);
  if (stretch == nullptr)
    return std::nullopt;
  auto it =
      std::lower_bound(a.log.sets.begin(), a.log.sets.end(), time,
                       [](const CarSet& s, ReplayCs t) { return s.time < t; });
  for (; it != a.log.sets.end() && stretch->contains(it->time); ++it) {
    for (const CompCar& car : a.log.carsOf(*it)) {
      if (car.Position == 1)
        return car.PLID;
    }
  }
  return std::nullopt;
}

// The start's melee: the leader or the first battle for kStartShownCs
// after the lights.
std::optional<RuleEvent> meleeEvent(const RaceAnalysis& a) {
  if (!a.start)
    return std::nullopt;
  RuleEvent start = ruleEvent(EventKind::kStart, *a.start,
                              {*a.start, *a.start + kStartShownCs}, {});
  if (auto leader = leaderAt(a, *a.start))
    start.cars.push_back(*leader);
  for (const Battle& b : a.battles) {
    if (b.from < *a.start + kStartShownCs && b.to >= *a.start) {
      for (byte car : {b.attacker, b.defender}) {
        if (std::find(start.cars.begin(), start.cars.end(), car) ==
            start.cars.end())
          start.cars.push_back(car);
      }
      break;
    }
  }
  if (start.cars.empty())
    return std::nullopt;
  return start;
}

// The crossings of the line the rules film: the winner from
// kFinishBeforeCs before to kFinishAfterCs after, P2 and P3 at the moment,
// each through itself or the car it follows closely.
std::vector<RuleEvent> crossingEvents(const RaceStory& story) {
  std::vector<RuleEvent> out;
  for (const LineCrossing& c : story.podium) {
    RuleEvent e =
        c.place == 1
            ? ruleEvent(EventKind::kFinish, c.time,
                        {c.time - kFinishBeforeCs, c.time + kFinishAfterCs},
                        {c.plid})
            : ruleEvent(EventKind::kPodium, c.time,
                        {c.time - kCrossingShownCs, c.time + kCrossingShownCs},
                        {c.plid});
    if (c.follows != 0)
      e.cars.push_back(c.follows);
    e.a = c.plid;
    e.place = c.place;
    out.push_back(e);
  }
  return out;
}

// Every change of lead: the overtakes for it, and the changes no overtake
// explains (the leader slowing, pitting or retiring), in time order.
std::vector<RuleEvent> leadEvents(const RaceStory& story,
                                  const std::vector<RuleEvent>& overtakes) {
  std::vector<RuleEvent> out;
  for (const RuleEvent& o : overtakes) {
    if (o.kind == EventKind::kLeadOvertake)
      out.push_back(o);
  }
  for (const LeadChange& c : story.leadChanges) {
    const bool explained =
        std::any_of(out.begin(), out.end(), [&](const RuleEvent& o) {
          return o.kind == EventKind::kLeadOvertake && o.a == c.to &&
                 o.time > c.time - kOvertakeBeforeCs &&
                 o.time < c.time + kOvertakeAfterCs;
        });
    if (explained)
      continue;
    RuleEvent e =
        ruleEvent(EventKind::kLeadChange, c.time,
                  {c.time - kOvertakeBeforeCs, c.time + kOvertakeAfterCs},
                  {c.to, c.from});
    e.a = c.to;
    e.b = c.from;
    e.position = 1;
    out.push_back(e);
  }
  std::stable_sort(
      out.begin(), out.end(),
      [](const RuleEvent& x, const RuleEvent& y) { return x.time < y.time; });
  return out;
}

// Every event the rules keep on the screen, most important first: the
// front of the grid and the winner at the line, every change of lead, the
// incidents (the hardest first), P2 and P3 at the line, the melee after
// the start, the other overtakes.
std::vector<RuleEvent> ruleEvents(const RaceAnalysis& a,
                                  const RaceStory& story) {
  std::vector<RuleEvent> out;
  if (a.start && !story.gridFront.empty())
    out.push_back(ruleEvent(EventKind::kStartFront, *a.start,
                            {*a.start, *a.start + kStartFrontCs},
                            story.gridFront));
  const std::vector<RuleEvent> crossings = crossingEvents(story);
  if (!crossings.empty())
    out.push_back(crossings.front());
  // Their windows are all as long, so where two clash the earlier, which
  // ends first, leaves the most room for those after it.
  const std::vector<RuleEvent> overtakes = overtakeEvents(a);
  const std::vector<RuleEvent> lead = leadEvents(story, overtakes);
  out.insert(out.end(), lead.begin(), lead.end());
  std::vector<RuleEvent> incidents = incidentEvents(a);
  std::stable_sort(incidents.begin(), incidents.end(),
                   [](const RuleEvent& x, const RuleEvent& y) {
                     return x.strength > y.strength;
                   });
  out.insert(out.end(), incidents.begin(), incidents.end());
  if (crossings.size() > 1)
    out.insert(out.end(), crossings.begin() + 1, crossings.end());
  if (auto melee = meleeEvent(a))
    out.push_back(*melee);
  for (const RuleEvent& o : overtakes) {
    if (o.kind == EventKind::kOvertake)
      out.push_back(o);
  }
  return out;
}

double weightOf(EventKind kind) {
  switch (kind) {
    case EventKind::kStartFront:
    case EventKind::kFinish:
      return kStoryWeight;
    case EventKind::kLeadChange:
    case EventKind::kLeadOvertake:
      return kLeadWeight;
    case EventKind::kIncident:
      return kIncidentWeight;
    case EventKind::kPodium:
      return kPodiumWeight;
    case EventKind::kStart:
      return kMainEventWeight;
    case EventKind::kLeader:
      return kLeaderWeight;
    case EventKind::kOvertake:
    case EventKind::kPitIn:
    case EventKind::kPitOut:
      return kOvertakeWeight;
  }
  return 0;
}

double interestOf(const RuleEvent& e) {
  switch (e.kind) {
    case EventKind::kIncident:
    case EventKind::kLeader:
      return 0;  // the score's own incident term; the leader's own bonus
    case EventKind::kFinish:
    case EventKind::kPodium:
      return kFinishInterest;
    case EventKind::kStartFront:
    case EventKind::kStart:
      return kStartInterest;
    case EventKind::kLeadChange:
    case EventKind::kLeadOvertake:
      return kLeadOvertakeInterest;
    case EventKind::kOvertake:
    case EventKind::kPitIn:
    case EventKind::kPitOut:
      return kOvertakeInterest;
  }
  return 0;
}

// True when the shots of |plan| show one of |cars| all through |window|,
// clipped to the stretch that holds |time|; |inPlan| says whether one does.
bool windowShown(const RacePlan& plan, ReplayCs time, TimeSpan window,
                 const std::vector<byte>& cars, bool* inPlan) {
  const TimeSpan* stretch = planStretchAt(plan, time);
  *inPlan = stretch != nullptr;
  if (stretch == nullptr)
    return false;
  const ReplayCs from = std::max(window.from, stretch->from);
  const ReplayCs to = std::min(window.to, stretch->to);
  auto it = std::upper_bound(
      plan.shots.begin(), plan.shots.end(), from,
      [](ReplayCs t, const PlanShot& s) { return t < s.time; });
  if (it == plan.shots.begin())
    return false;
  for (--it; it != plan.shots.end() && it->time < to; ++it) {
    if (it->free || std::find(cars.begin(), cars.end(), it->plid) == cars.end())
      return false;
  }
  return true;
}

// ---- The planner ----

struct CarTime {
  byte plid = 0;
  TimeSpans candidate;  // a candidate, as stateAt tells
  TimeSpans available;  // may be shown: a candidate, and not about to leave
  bool preferred = false;
  TimeSpans incidents;  // the windows of its incidents
};

// An event window the search holds on the screen: any of |cars| all
// through it.
struct Claim {
  TimeSpan window;
  std::vector<byte> cars;
  double weight;
  ReplayCs time;       // of its first event
  std::string what;    // its most important event, as a note names it
  std::string heldBy;  // a claim put aside: the one that holds the screen
};

class Planner {
 public:
  Planner(const RaceAnalysis& analysis, const PlannerInput& input,
          PlanResult* out)
      : a_(analysis), in_(input), out_(*out) {}

  bool run(std::string* error) {
    if (in_.minutes != 0 &&
        (in_.minutes < kLeastReelMinutes || in_.minutes > kMostReelMinutes)) {
      *error = "a reel is " + std::to_string(kLeastReelMinutes) + " to " +
               std::to_string(kMostReelMinutes) + " minutes long, not " +
               std::to_string(in_.minutes);
      return false;
    }
    kinds_ =
        in_.cameraKinds.empty() ? std::vector<byte>{kViewTv} : in_.cameraKinds;
    readCars();
    findUsable();
    if (usable_.empty()) {
      *error =
          "nothing to plan: the log holds no moment of the race with a "
          "car to show";
      return false;
    }
    story_ = raceStory(a_);
    events_ = ruleEvents(a_, story_);
    if (focused()) {
      if (!followFocus(error))
        return false;
      holdFocusEvents();
    }
    const TimeSpans stretches = in_.minutes == 0 ? usable_ : reelStretches();

    out_.plan = RacePlan{};
    out_.plan.race = in_.race;
    out_.plan.replay = simulatorToUtf8(a_.log.replay);
    if (focused())
      out_.plan.follows = focusName();
    for (const TimeSpan& s : stretches)
      planStretch(s);
    if (out_.plan.stretches.empty()) {
      *error =
          "nothing to plan: no stretch of the race has a run of shots "
          "that keeps the rules";
      return false;
    }
    if (focused())
      noteFocusShare();
    else
      noteLeaderShare();
    return true;
  }

 private:
  // The leader's share of the plan, where it falls short of the rule's.
  void noteLeaderShare() {
    const ReplayCs length = ledCs_;
    const double share = in_.minutes == 0 ? kLeaderShare : kReelLeaderShare;
    if (story_.lead.empty() || length == 0 ||
        static_cast<double>(leaderShownCs_) >=
            share * static_cast<double>(length))
      return;
    const auto percent = [](double x) {
      return std::to_string(static_cast<int>(x * 100)) + " %";
    };
    out_.notes.push_back(
        "the leader is on the screen " +
        percent(static_cast<double>(leaderShownCs_) /
                static_cast<double>(length)) +
        " of the race the plan shows, less than " + percent(share) +
        ": the events of the plan hold the screen, or the leader cannot be "
        "shown");
  }

  // An event as a note names it: "the overtake for P3 at 4:16 (Mia Kovac
  // passes Alex Brand)"; empty for one no note names.
  std::string describe(const RuleEvent& e) const {
    const std::string at = " at " + clockText(e.time);
    switch (e.kind) {
      case EventKind::kStartFront:
        return "the start" + at + " (the front of the grid)";
      case EventKind::kStart:
        return "";  // no rule: the melee may follow the front
      case EventKind::kFinish:
        return "the winner at the line" + at + " (" + nameOf(e.a) + ")";
      case EventKind::kPodium:
        return "P" + std::to_string(e.place) + " at the line" + at + " (" +
               nameOf(e.a) + ")";
      case EventKind::kLeadChange:
        return "the change of lead" + at + " (" + nameOf(e.a) +
               " takes the lead from " + nameOf(e.b) + ")";
      case EventKind::kLeadOvertake:
      case EventKind::kOvertake:
        return "the overtake for " + placeName(e.position) + at + " (" +
               nameOf(e.a) + " passes " + nameOf(e.b) + ")";
      case EventKind::kIncident:
        if (e.yellow)
          return "the yellow flag" + at + " (" + nameOf(e.a) + ")";
        if (e.spin)
          return "the spin" + at + " (" + nameOf(e.a) + ")";
        return "the contact" + at + " (" + nameOf(e.a) + " and " + nameOf(e.b) +
               ")";
      case EventKind::kLeader:
        return "the leader in sight" + at;
      case EventKind::kPitIn:
        return "the way into the pits" + at + " (" + nameOf(e.a) + ")";
      case EventKind::kPitOut:
        return "the way out of the pits" + at + " (" + nameOf(e.a) + ")";
    }
    return "an event" + at;
  }

  // ---- The cars and when each may be shown ----

  void readCars() {
    carOf_.fill(-1);
    for (const RacePlayer& p : a_.log.players) {
      if (carOf_[p.plid] >= 0)
        continue;
      carOf_[p.plid] = static_cast<int>(cars_.size());
      CarTime car;
      car.plid = p.plid;
      for (const std::string& name : in_.preferred) {
        if (nameMatches(name, a_.nameOf(p.plid)))
          car.preferred = true;
      }
      cars_.push_back(std::move(car));
    }
    // The sets, as stateAt reads them: a car is a candidate from its set's
    // time until the next set, for at most kStaleSetCs.
    const auto& sets = a_.log.sets;
    // A set at its stretch's last record is a candidate for no time.
    for (std::size_t j = 0; j < sets.size(); ++j) {
      const ReplayCs t = sets[j].time;
      const TimeSpan* stretch = a_.log.covered.at(t);
      if (stretch == nullptr)
        continue;
      ReplayCs end = std::min(t + kStaleSetCs + 1, stretch->last());
      if (j + 1 < sets.size() && stretch->contains(sets[j + 1].time))
        end = std::min(end, sets[j + 1].time);
      std::array<bool, 256> seen{};
      for (const CompCar& car : a_.log.carsOf(sets[j])) {
        if (seen[car.PLID])
          continue;
        seen[car.PLID] = true;
        const int c = carOf_[car.PLID];
        if (c < 0 || car.Position == 0 || (car.Info & kCciLag))
          continue;
        cars_[static_cast<std::size_t>(c)].candidate.add(TimeSpan{t, end});
      }
    }
    for (CarTime& car : cars_) {
      TimeSpans off;
      std::vector<TimeSpan> leaving;  // the margin before each time it goes
                                      // off the track
      const auto& status = a_.status[car.plid];
      for (std::size_t k = 0; k < status.size(); ++k) {
        if (!(status[k].second & kOffTrack))
          continue;
        const ReplayCs to =
            k + 1 < status.size() ? status[k + 1].first : kLatestReplayCs + 1;
        const bool wasOff = k > 0 && (status[k - 1].second & kOffTrack);
        off.add(TimeSpan{status[k].first, to});
        if (!wasOff)
          leaving.push_back(
              TimeSpan{status[k].first - kPitMarginCs, status[k].first});
      }
      car.candidate = car.candidate.without(off);
      car.available =
          car.candidate.without(TimeSpans::unionOf(std::move(leaving)));
    }
    for (const Incident& incident : a_.incidents) {
      for (byte plid : {incident.plid, incident.other}) {
        if (plid == 0 || carOf_[plid] < 0)
          continue;
        cars_[static_cast<std::size_t>(carOf_[plid])].incidents.add(
            TimeSpan{incident.from - kIncidentBeforeCs,
                     incident.from + kIncidentAfterCs});
      }
    }
  }

  // The race the log covers, where some car may be shown: each stretch
  // from the start on, up to its last record.
  void findUsable() {
    TimeSpans race;
    for (const TimeSpan& s : a_.log.covered) {
      race.add(
          TimeSpan{a_.start ? std::max(s.from, *a_.start) : s.from, s.last()});
    }
    std::vector<TimeSpan> available;
    for (const CarTime& car : cars_)
      available.insert(available.end(), car.available.begin(),
                       car.available.end());
    const TimeSpans any = TimeSpans::unionOf(std::move(available));
    // race x any: both in time order.
    std::size_t j = 0;
    for (const TimeSpan& r : race) {
      while (j < any.size() && any[j].to <= r.from)
        ++j;
      for (std::size_t k = j; k < any.size() && any[k].from < r.to; ++k)
        usable_.add(
            TimeSpan{std::max(r.from, any[k].from), std::min(r.to, any[k].to)});
    }
  }

  // ---- Scoring ----

  // The auto director's score of each car (by index) that is a candidate at
  // |time|; 0 for the others. |details| gets the scores in full.
  void scoreAt(ReplayCs time, std::vector<double>* byCar,
               std::vector<CarScore>* details = nullptr) {
    byCar->assign(cars_.size(), 0.0);
    inputs_.clear();
    const auto& sets = a_.log.sets;
    auto after = std::upper_bound(
        sets.begin(), sets.end(), time,
        [](ReplayCs t, const CarSet& s) { return t < s.time; });
    if (after == sets.begin())
      return;
    std::array<bool, 256> seen{};
    for (const CompCar& car : a_.log.carsOf(*(after - 1))) {
      const int c = carOf_[car.PLID];
      if (seen[car.PLID] || c < 0)
        continue;
      seen[car.PLID] = true;
      const CarTime& ct = cars_[static_cast<std::size_t>(c)];
      if (ct.candidate.at(time) == nullptr || car.Position == 0)
        continue;
      inputs_.push_back(
          ScoreInput{car.PLID, car.Position, car.X / kUnitsPerMetre,
                     car.Y / kUnitsPerMetre, car.Z / kUnitsPerMetre,
                     car.Speed / kSpeedUnitsPerMps,
                     ct.incidents.at(time) != nullptr, ct.preferred});
    }
    scoreCandidates(inputs_, &scores_);
    for (const CarScore& s : scores_)
      (*byCar)[static_cast<std::size_t>(carOf_[s.plid])] = s.score;
    if (details != nullptr)
      *details = scores_;
  }

  // ---- A reel ----

  // What a reel wants, in the order it gives way (the first kept longest):
  // the start and the winner at the line; every change of lead; the
  // incidents, the hardest first; P2 and P3 at the line; the other
  // overtakes and the battles, the front first.
  enum class ReelRank { kStartFinish, kLead, kIncident, kPodium, kOthers };

  struct ReelWish {
    TimeSpan piece;
    ReelRank rank;
    std::string what;  // as a note names it
    std::string kept;  // as "beside ..." names it once kept; empty: counted
  };

  std::vector<ReelWish> reelWishes(ReplayCs length) const {
    std::vector<ReelWish> out;
    const auto piece =
        std::max<ReplayCs>(kLeastReelStretchCs,
                           static_cast<ReplayCs>(kReelStartFinishShare *
                                                 static_cast<double>(length)));
    if (a_.start)
      out.push_back(ReelWish{
          TimeSpan{*a_.start, *a_.start + piece}, ReelRank::kStartFinish,
          "the start at " + clockText(*a_.start), "the start"});
    const ReplayCs after = std::max(kFinishAfterCs, piece / 4);
    for (const RuleEvent& e : events_) {
      if (e.kind == EventKind::kFinish)
        out.push_back(
            ReelWish{TimeSpan{e.time - (piece - after), e.time + after},
                     ReelRank::kStartFinish, describe(e), "the finish"});
    }
    for (const RuleEvent& e : events_) {
      if ((e.kind == EventKind::kLeadChange ||
           e.kind == EventKind::kLeadOvertake) &&
          e.held)
        out.push_back(ReelWish{TimeSpan{e.time - kReelOvertakeBeforeCs,
                                        e.time + kReelOvertakeAfterCs},
                               ReelRank::kLead, describe(e), ""});
    }
    for (const RuleEvent& e : events_) {
      if (e.kind == EventKind::kIncident && e.held)
        out.push_back(ReelWish{TimeSpan{e.time - kReelIncidentBeforeCs,
                                        e.time + kReelIncidentAfterCs},
                               ReelRank::kIncident, describe(e), ""});
    }
    if (focused())
      addFocusWishes(&out);
    for (const RuleEvent& e : events_) {
      if (e.kind == EventKind::kPodium)
        out.push_back(ReelWish{
            TimeSpan{e.time - kReelCrossingCs, e.time + kReelCrossingCs},
            ReelRank::kPodium, describe(e),
            "P" + std::to_string(e.place) + " at the line"});
    }
    // The overtakes and the battles no overtake ended, by the place fought
    // for, the front first; an overtake before a battle for the same place.
    struct Other {
      int place;
      ReelWish wish;
    };
    std::vector<Other> others;
    for (const RuleEvent& e : events_) {
      if (e.kind == EventKind::kOvertake && e.held)
        others.push_back(
            Other{e.position, ReelWish{TimeSpan{e.time - kReelOvertakeBeforeCs,
                                                e.time + kReelOvertakeAfterCs},
                                       ReelRank::kOthers, describe(e), ""}});
    }
    std::vector<const Battle*> told;  // the battles wished for so far
    for (const Battle& b : a_.battles) {
      if (b.endedInOvertake || !inRace(a_, b.closestAt))
        continue;
      // A followed driver's reel tells their battles alone.
      if (focused() && !isFocus(b.attacker) && !isFocus(b.defender))
        continue;
      // A fight that breaks off and takes up again is one story.
      if (std::any_of(told.begin(), told.end(), [&](const Battle* t) {
            return t->attacker == b.attacker && t->defender == b.defender &&
                   b.closestAt - t->closestAt < kReelBattleAgainCs;
          }))
        continue;
      told.push_back(&b);
      const int place = b.position;
      others.push_back(Other{
          place,
          ReelWish{TimeSpan{b.closestAt - kReelBattleAroundCs,
                            b.closestAt + kReelBattleAroundCs},
                   ReelRank::kOthers,
                   "the battle for " + placeName(place) + " at " +
                       clockText(b.closestAt) + " (" + nameOf(b.attacker) +
                       " and " + nameOf(b.defender) + ")",
                   ""}});
    }
    std::stable_sort(
        others.begin(), others.end(),
        [](const Other& x, const Other& y) { return x.place < y.place; });
    for (Other& o : others)
      out.push_back(std::move(o.wish));
    return out;
  }

  // What a reel of |length| kept of |wishes| before the |n|th, as "the
  // start, the finish and 4 incidents" names it.
  static std::string keptBefore(const std::vector<ReelWish>& wishes,
                                const std::vector<bool>& taken, std::size_t n) {
    std::vector<std::string> parts;
    std::array<std::size_t, 5> counted{};
    for (std::size_t i = 0; i < n; ++i) {
      if (!taken[i])
        continue;
      if (!wishes[i].kept.empty())
        parts.push_back(wishes[i].kept);
      else
        ++counted[static_cast<std::size_t>(wishes[i].rank)];
    }
    const auto many = [](std::size_t k, const char* one, const char* more) {
      return std::to_string(k) + " " + (k == 1 ? one : more);
    };
    std::vector<std::string> all;
    for (const std::string& p : parts) {
      if (p == "the start" || p == "the finish")
        all.push_back(p);
    }
    if (counted[1] > 0)
      all.push_back(many(counted[1], "change of lead", "changes of lead"));
    if (counted[2] > 0)
      all.push_back(many(counted[2], "incident", "incidents"));
    for (const std::string& p : parts) {
      if (p != "the start" && p != "the finish")
        all.push_back(p);
    }
    if (counted[4] > 0)
      all.push_back(many(counted[4], "other overtake or battle",
                         "other overtakes and battles"));
    std::string text;
    for (std::size_t i = 0; i < all.size(); ++i)
      text += (i == 0 ? "" : i + 1 == all.size() ? " and " : ", ") + all[i];
    return text;
  }

  // Notes of what the reel left out, each named up to kMostNamedMisses a
  // rank, the rest counted.
  void noteLeftOut(const std::vector<ReelWish>& wishes,
                   const std::vector<bool>& taken, ReplayCs length) {
    const std::string room = "no room in " + clockText(length);
    std::array<std::size_t, 5> named{};
    std::array<std::size_t, 5> more{};
    std::array<std::size_t, 5> firstMore{};
    for (std::size_t i = 0; i < wishes.size(); ++i) {
      if (taken[i])
        continue;
      const auto r = static_cast<std::size_t>(wishes[i].rank);
      if (named[r] == kMostNamedMisses) {
        if (more[r]++ == 0)
          firstMore[r] = i;
        continue;
      }
      ++named[r];
      const std::string beside = keptBefore(wishes, taken, i);
      out_.notes.push_back("left out " + wishes[i].what + ": " + room +
                           (beside.empty() ? "" : " beside " + beside));
    }
    static constexpr const char* kRankWords[][2] = {
        {"start or finish", "starts and finishes"},
        {"change of lead", "changes of lead"},
        {"incident", "incidents"},
        {"crossing of the line", "crossings of the line"},
        {"overtake or battle", "overtakes and battles"}};
    for (std::size_t r = 0; r < more.size(); ++r) {
      if (more[r] == 0)
        continue;
      const std::string beside = keptBefore(wishes, taken, firstMore[r]);
      out_.notes.push_back("left out " + std::to_string(more[r]) + " more " +
                           kRankWords[r][more[r] == 1 ? 0 : 1] + ": " + room +
                           (beside.empty() ? "" : " beside " + beside));
    }
  }

  TimeSpans reelStretches() {
    const ReplayCs length = static_cast<ReplayCs>(in_.minutes) * 6000;
    const ReplayCs usableCs = usable_.length();
    if (usableCs <= length) {
      out_.wholeRace = usableCs < length;
      out_.notes.push_back("the log holds " + clockText(usableCs) +
                           " of race to show, no more than the " +
                           clockText(length) + " asked: the plan is all of it");
      return usable_;
    }
    ReelInput input;
    input.usable = usable_;
    input.length = length;
    const std::vector<ReelWish> wishes = reelWishes(length);
    for (const ReelWish& w : wishes)
      input.wanted.push_back(w.piece);
    std::vector<double> scores;
    for (const TimeSpan& s : usable_) {
      for (ReplayCs t = s.from; t < s.to; t += kInterestSampleCs) {
        scoreAt(t, &scores);
        // The leader draws a reel's free time as it draws the camera; in a
        // plan of one driver's race, that driver does.
        if (const LeadSpan* l = focused() ? nullptr : leadAt(story_, t)) {
          for (byte plid : {l->leader, l->close}) {
            if (plid != 0 && carOf_[plid] >= 0 &&
                scores[static_cast<std::size_t>(carOf_[plid])] > 0)
              scores[static_cast<std::size_t>(carOf_[plid])] += kLeaderInterest;
          }
        }
        addFocusInterest(&scores);
        input.interest.push_back(
            InterestSample{t, *std::max_element(scores.begin(), scores.end())});
      }
      input.interest.push_back(InterestSample{s.to, 0.0});
    }
    const ReelChoice choice = chooseReel(input);
    noteLeftOut(wishes, choice.taken, length);
    if (choice.length != length) {
      out_.notes.push_back("the reel is " + clockText(choice.length) +
                           " long: the stretches could not be fitted to " +
                           clockText(length) + " exactly");
    }
    return TimeSpans(choice.stretches);
  }

  // ---- One driver's race ----

  bool focused() const { return !in_.focus.empty(); }

  bool isFocus(byte plid) const {
    return std::find(in_.focus.begin(), in_.focus.end(), plid) !=
           in_.focus.end();
  }

  std::string focusName() const { return a_.nameOf(in_.focus.front()); }

  // Cuts the usable time to the followed driver's race: up to
  // kFocusAfterLineCs after their crossing of the line, and no later than
  // their car may be shown. False with |error| when it never may be.
  bool followFocus(std::string* error) {
    std::optional<ReplayCs> lastShown;
    for (byte plid : in_.focus) {
      const int c = carOf_[plid];
      if (c >= 0 && !cars_[static_cast<std::size_t>(c)].available.empty()) {
        const ReplayCs to =
            cars_[static_cast<std::size_t>(c)].available.back().to;
        lastShown = std::max(lastShown.value_or(to), to);
      }
      const CarSummary* car = a_.car(plid);
      if (car != nullptr && car->finished && !crossing_)
        crossing_ = car->finished;
    }
    if (!lastShown) {
      *error = "nothing to plan: " + focusName() +
               " is never on the track in the race the log holds";
      return false;
    }
    ReplayCs end = *lastShown;
    if (crossing_)
      end = std::min(end, *crossing_ + kFocusAfterLineCs);
    usable_ = usable_.without(TimeSpans{TimeSpan{end, kLatestReplayCs + 1}});
    if (usable_.empty()) {
      *error = "nothing to plan: " + focusName() +
               " is never on the track in the race the log holds";
      return false;
    }
    return true;
  }

  // The rules give way to the followed driver's own: their start, their
  // crossing of the line, their pit stops and every event of theirs hold
  // the screen; the others' events keep their interest alone.
  void holdFocusEvents() {
    std::vector<RuleEvent> theirs;
    std::vector<RuleEvent> others;
    for (RuleEvent& e : events_) {
      switch (e.kind) {
        case EventKind::kStartFront:  // the front of the grid, the melee
        case EventKind::kStart:
          e.cars = in_.focus;
          theirs.push_back(std::move(e));
          continue;
        case EventKind::kFinish:  // the winner's and the podium's: their own
        case EventKind::kPodium:  // crossing below
          continue;
        default:
          break;
      }
      e.held = isFocus(e.a) || isFocus(e.b);
      (e.held ? theirs : others).push_back(std::move(e));
    }
    if (crossing_) {
      RuleEvent line =
          ruleEvent(EventKind::kFinish, *crossing_,
                    {*crossing_ - kFinishBeforeCs, *crossing_ + kFinishAfterCs},
                    in_.focus);
      line.a = in_.focus.front();
      theirs.push_back(std::move(line));
    }
    for (const PitStop& stop : a_.pitStops) {
      if (!isFocus(stop.plid) || !inRace(a_, stop.in.value_or(stop.until)))
        continue;
      if (stop.in) {
        const ReplayCs to = *stop.in - kPitMarginCs;
        RuleEvent in = ruleEvent(EventKind::kPitIn, *stop.in,
                                 {to - kFocusPitCs, to}, {stop.plid});
        in.a = stop.plid;
        theirs.push_back(std::move(in));
      }
      if (stop.out) {
        RuleEvent out =
            ruleEvent(EventKind::kPitOut, *stop.out,
                      {*stop.out, *stop.out + kFocusPitCs}, {stop.plid});
        out.a = stop.plid;
        theirs.push_back(std::move(out));
      }
    }
    events_ = std::move(theirs);
    events_.insert(events_.end(), std::make_move_iterator(others.begin()),
                   std::make_move_iterator(others.end()));
  }

  // Adds the followed driver's weight to |byCar| (scoreAt's, just made):
  // kFocusInterest to their car, kAroundFocusInterest to the cars just
  // ahead of and behind it, among the candidates then.
  void addFocusInterest(std::vector<double>* byCar) const {
    if (!focused())
      return;
    for (const ScoreInput& car : inputs_) {
      if (!isFocus(car.plid))
        continue;
      (*byCar)[static_cast<std::size_t>(carOf_[car.plid])] += kFocusInterest;
      for (const ScoreInput& other : inputs_) {
        if (other.position + 1 == car.position ||
            other.position == car.position + 1)
          (*byCar)[static_cast<std::size_t>(carOf_[other.plid])] +=
              kAroundFocusInterest;
      }
    }
  }

  // A reel's wishes of the followed driver's race beyond its events: the
  // way into the pits, which ends a least shot later, and the way out,
  // which begins a least shot earlier, for another car to hold the screen
  // while theirs is in the lane.
  void addFocusWishes(std::vector<ReelWish>* out) const {
    for (const RuleEvent& e : events_) {
      if (e.kind == EventKind::kPitIn)
        out->push_back(
            ReelWish{TimeSpan{e.window.from, e.window.to + kLeastShotCs},
                     ReelRank::kOthers, describe(e), ""});
      if (e.kind == EventKind::kPitOut)
        out->push_back(
            ReelWish{TimeSpan{e.window.from - kLeastShotCs, e.window.to},
                     ReelRank::kOthers, describe(e), ""});
    }
  }

  // Why a shot of a plan that follows a driver shows |car| (of |all|, the
  // scores then), when no event or battle says it: their race, or the car
  // just ahead of them or just behind.
  std::string focusReason(const CarScore& car,
                          const std::vector<CarScore>& all) const {
    if (isFocus(car.plid))
      return "their race";
    for (const CarScore& s : all) {
      if (!isFocus(s.plid))
        continue;
      if (car.position + 1 == s.position)
        return "ahead of " + focusName();
      if (car.position == s.position + 1)
        return "behind " + focusName();
    }
    return "a change of view";
  }

  // Says so when the followed driver's car is on the screen less than
  // kLeastFocusShare of the plan.
  void noteFocusShare() {
    const ReplayCs shown = timeOnScreen(out_.plan, in_.focus);
    const ReplayCs length = planLength(out_.plan);
    if (static_cast<double>(shown) >=
        kLeastFocusShare * static_cast<double>(length))
      return;
    out_.notes.push_back(
        focusName() + " is on the screen " +
        std::to_string(shown * 100 / length) + " % of the plan, less than " +
        std::to_string(static_cast<int>(kLeastFocusShare * 100)) +
        " %: the car cannot be shown the rest of the time (in the pit "
        "lane, off the track or out of the log), or a framed view holds the "
        "screen");
  }

  // ---- One stretch ----

  // The claims in |stretch| for the cars |here| (by index, -1 absent):
  // the rules' events in order of importance, each with its window clipped
  // to the stretch; one that overlaps those taken before is joined to them
  // when they have a car in common that may be shown all through, else
  // left to its interest alone.
  std::vector<Claim> claimsIn(const TimeSpan& stretch,
                              const std::vector<const RuleEvent*>& events,
                              std::vector<Claim>* putAside) {
    std::vector<Claim> claims;
    for (const RuleEvent* e : events) {
      if (!e->held)
        continue;
      Claim claim{TimeSpan{std::max(e->window.from, stretch.from),
                           std::min(e->window.to, stretch.to)},
                  {},
                  weightOf(e->kind),
                  e->time,
                  describe(*e),
                  {}};
      for (byte plid : e->cars) {
        if (carOf_[plid] >= 0)
          claim.cars.push_back(plid);
      }
      std::sort(claim.cars.begin(), claim.cars.end());
      if (claim.cars.empty() || claim.window.empty())
        continue;
      std::vector<std::size_t> overlapping;
      Claim joined = claim;
      for (std::size_t i = 0; i < claims.size(); ++i) {
        const Claim& c = claims[i];
        if (!c.window.overlaps(claim.window))
          continue;
        overlapping.push_back(i);
        joined.window.from = std::min(joined.window.from, c.window.from);
        joined.window.to = std::max(joined.window.to, c.window.to);
        if (c.weight >= joined.weight)
          joined.what = c.what;
        joined.weight = std::max(joined.weight, c.weight);
        joined.time = std::min(joined.time, c.time);
        std::vector<byte> common;
        std::set_intersection(joined.cars.begin(), joined.cars.end(),
                              c.cars.begin(), c.cars.end(),
                              std::back_inserter(common));
        joined.cars = common;
      }
      if (overlapping.empty()) {
        claims.push_back(claim);
        continue;
      }
      bool shownThrough = false;
      for (byte plid : joined.cars) {
        if (cars_[static_cast<std::size_t>(carOf_[plid])].available.covers(
                joined.window))
          shownThrough = true;
      }
      if (!shownThrough ||
          joined.window.to - joined.window.from > kLongestShotCs) {
        // What the claims before it leave of its window, where that is one
        // piece: the event holds the screen once they let go.
        std::vector<TimeSpan> taken;
        for (std::size_t i : overlapping)
          taken.push_back(claims[i].window);
        const TimeSpans rest = TimeSpans{claim.window}.without(
            TimeSpans::unionOf(std::move(taken)));
        Claim aside = claim;
        aside.heldBy = claims[overlapping.front()].what;
        putAside->push_back(std::move(aside));
        if (rest.size() == 1 && rest[0].length() >= kLeastTrimmedClaimCs) {
          claim.window = rest[0];
          claims.push_back(claim);
        }
        continue;
      }
      for (auto it = overlapping.rbegin(); it != overlapping.rend(); ++it)
        claims.erase(claims.begin() + static_cast<std::ptrdiff_t>(*it));
      claims.push_back(joined);
    }
    return claims;
  }

  void planStretch(const TimeSpan& stretch) {
    // The cars that may be shown somewhere in it.
    std::vector<std::size_t> here;
    std::vector<int> indexOf(cars_.size(), -1);
    for (std::size_t c = 0; c < cars_.size(); ++c) {
      const TimeSpans& av = cars_[c].available;
      auto it = std::upper_bound(
          av.begin(), av.end(), stretch.from,
          [](ReplayCs t, const TimeSpan& s) { return t < s.from; });
      const bool before = it != av.begin() && (it - 1)->to > stretch.from;
      const bool inside = it != av.end() && it->from < stretch.to;
      if (before || inside) {
        indexOf[c] = static_cast<int>(here.size());
        here.push_back(c);
      }
    }
    if (here.empty())
      return;
    std::vector<const RuleEvent*> events;
    for (const RuleEvent& e : events_) {
      if (stretch.contains(e.time))
        events.push_back(&e);
    }
    std::vector<Claim> putAside;  // the claims others hold the screen over
    std::vector<Claim> claims = claimsIn(stretch, events, &putAside);

    // The steps: at most kPlanStepCs, with a bound wherever a car may begin
    // or stop being shown, a window begins or ends, or a view begins.
    std::vector<ReplayCs> bounds;
    for (ReplayCs t = stretch.from; t < stretch.to; t += kPlanStepCs)
      bounds.push_back(t);
    bounds.push_back(stretch.to);
    auto mark = [&](ReplayCs t) {
      if (t > stretch.from && t < stretch.to)
        bounds.push_back(t);
    };
    for (std::size_t c : here) {
      for (const TimeSpan& s : cars_[c].available) {
        if (s.to <= stretch.from)
          continue;
        if (s.from >= stretch.to)
          break;
        mark(s.from);
        mark(s.to);
      }
    }
    for (const RuleEvent* e : events) {
      mark(e->window.from);
      mark(e->window.to);
    }
    for (const Claim& c : claims) {
      mark(c.window.from);
      mark(c.window.to);
    }
    std::vector<std::size_t> viewList;  // in_.views indexes, by time
    for (std::size_t v = 0; v < in_.views.size(); ++v) {
      const ReplayCs t = in_.views[v].time;
      if (stretch.contains(t)) {
        viewList.push_back(v);
        bounds.push_back(t);
      }
    }
    std::sort(bounds.begin(), bounds.end());
    bounds.erase(std::unique(bounds.begin(), bounds.end()), bounds.end());
    // One view a moment: the first of the list.
    std::stable_sort(viewList.begin(), viewList.end(),
                     [&](std::size_t x, std::size_t y) {
                       return in_.views[x].time < in_.views[y].time;
                     });
    viewList.erase(std::unique(viewList.begin(), viewList.end(),
                               [&](std::size_t x, std::size_t y) {
                                 return in_.views[x].time == in_.views[y].time;
                               }),
                   viewList.end());

    ShotProblem p;
    p.bounds = bounds;
    p.cars = here.size();
    const std::size_t steps = p.steps();
    p.gain.assign(here.size() * steps, 0.0);
    p.allowed.assign(here.size() * steps, 0);
    std::vector<double> scores;
    for (std::size_t i = 0; i < steps; ++i) {
      const double seconds =
          static_cast<double>(bounds[i + 1] - bounds[i]) / 100;
      scoreAt(bounds[i], &scores);
      addFocusInterest(&scores);
      for (std::size_t k = 0; k < here.size(); ++k) {
        const CarTime& car = cars_[here[k]];
        p.allowed[k * steps + i] =
            car.available.covers(TimeSpan{bounds[i], bounds[i + 1]}) ? 1 : 0;
        const double preferred = car.preferred ? kPreferredInterest : 0.0;
        p.gain[k * steps + i] = (scores[here[k]] + preferred) * seconds;
      }
    }
    auto stepsOf = [&](TimeSpan w) {
      const auto first = static_cast<std::size_t>(
          std::lower_bound(bounds.begin(), bounds.end(), w.from) -
          bounds.begin());
      const auto last = static_cast<std::size_t>(
          std::lower_bound(bounds.begin(), bounds.end(), w.to) -
          bounds.begin());
      return std::make_pair(first, std::min(last, steps));
    };
    auto addOver = [&](TimeSpan w, const std::vector<byte>& plids,
                       double perS) {
      const auto [first, last] = stepsOf(w);
      for (byte plid : plids) {
        const int k = carOf_[plid] >= 0
                          ? indexOf[static_cast<std::size_t>(carOf_[plid])]
                          : -1;
        if (k < 0)
          continue;
        for (std::size_t i = first; i < last; ++i) {
          p.gain[static_cast<std::size_t>(k) * steps + i] +=
              perS * static_cast<double>(bounds[i + 1] - bounds[i]) / 100;
        }
      }
    };
    for (const RuleEvent* e : events)
      addOver(e->window, e->cars, interestOf(*e));
    for (const Claim& c : claims)
      addOver(c.window, c.cars, c.weight);

    p.kinds = kinds_;
    p.firstKind = nextKind_;
    for (std::size_t v : viewList) {
      p.views.push_back(static_cast<std::size_t>(
          std::lower_bound(bounds.begin(), bounds.end(), in_.views[v].time) -
          bounds.begin()));
    }
    p.leastShotCs = kLeastShotCs;
    p.longestShotCs = kLongestShotCs;
    p.cutCost = kCutCost;

    const std::string where = "the stretch " + clockText(stretch.from) +
                              " to " + clockText(stretch.to);
    // The leader and the car seen with it, by their index in |here|, at
    // each step (-1 none); {-2, -2} where nobody leads (before the start,
    // after the finish).
    std::vector<std::array<int, 2>> leaderOf(steps, {-2, -2});
    for (std::size_t i = 0; i < steps; ++i) {
      if (const LeadSpan* l = leadAt(story_, bounds[i])) {
        leaderOf[i] = {-1, -1};
        for (int j = 0; j < 2; ++j) {
          const byte plid = j == 0 ? l->leader : l->close;
          if (plid != 0 && carOf_[plid] >= 0)
            leaderOf[i][static_cast<std::size_t>(j)] =
                indexOf[static_cast<std::size_t>(carOf_[plid])];
        }
      }
    }
    // A plan of one driver's race gives the leader no more than its score.
    if (!focused()) {
      const double perS = kLeaderInterest;
      for (std::size_t i = 0; i < steps; ++i) {
        const double seconds =
            static_cast<double>(bounds[i + 1] - bounds[i]) / 100;
        for (int k : leaderOf[i]) {
          if (k >= 0)
            p.gain[static_cast<std::size_t>(k) * steps + i] += perS * seconds;
        }
      }
    }
    ShotSolution solution = solve(&p, where);
    if (!solution.found) {
      out_.notes.push_back(where +
                           " is left out: no run of shots keeps the "
                           "rules with its cars");
      return;
    }
    // The leader in sight gives way to a followed driver.
    if (!focused() && in_.minutes == 0)
      keepLeaderInWholeRace(bounds, leaderOf, here, where, &claims, &p,
                            &solution);
    else if (!focused())
      keepLeaderInReel(bounds, leaderOf, here, where, &claims, &p, &solution);
    out_.plan.stretches.push_back(stretch);
    for (const PlannedShot& shot : solution.shots) {
      PlanShot s;
      s.time = bounds[shot.from];
      if (shot.car < 0) {
        const std::size_t v = viewList[shot.turn];
        s.free = true;
        s.view = in_.views[v].view;
        s.view.Size = sizeof(IS_CPP);
        s.view.Type = ISP_CPP;
        s.view.ReqI = 0;
        s.view.Zero = 0;
        s.view.Time = 0;
        s.why = "your camera " + std::to_string(v);
      } else {
        const byte plid = cars_[here[static_cast<std::size_t>(shot.car)]].plid;
        s.plid = plid;
        s.driver = driverAt(plid, s.time);
        s.camera = kinds_[shot.turn];
        s.why = reasonFor(plid, TimeSpan{s.time, bounds[shot.to]}, events);
      }
      out_.plan.shots.push_back(std::move(s));
    }
    nextKind_ = solution.nextKind;
    const LeaderSight sight =
        leaderSight(solution, bounds, leaderOf, in_.minutes == 0);
    leaderShownCs_ += sight.shownCs;
    ledCs_ += sight.ledCs;
    // In a plan of one driver's race the leader gives way: no note of it.
    if (!focused()) {
      for (ReplayCs from : sight.lacking) {
        out_.notes.push_back(
            "the leader is on the screen less than " +
            clockText(kLeaderEveryLeastCs) + " from " + clockText(from) +
            " to " + clockText(from + kLeaderEveryCs) +
            ": the events then hold the screen, or the leader cannot be "
            "shown");
      }
    }
    noteMisses(claims, putAside, viewList);
  }

  // A run of shots for |p|, the rules given up the least first where the
  // cars leave no way to keep them all, each said in a note.
  ShotSolution solve(ShotProblem* p, const std::string& where) {
    p->leastShotCs = kLeastShotCs;
    p->longestShotCs = kLongestShotCs;
    p->lastMayBeShort = false;
    ShotSolution solution = optimiseShots(*p);
    if (solution.found)
      return solution;
    p->lastMayBeShort = true;
    solution = optimiseShots(*p);
    if (solution.found) {
      out_.notes.push_back(where + " ends in a shot shorter than " +
                           clockText(kLeastShotCs) +
                           ": its cars leave no other way");
      return solution;
    }
    p->leastShotCs = 1;
    solution = optimiseShots(*p);
    if (solution.found) {
      out_.notes.push_back(where + " has shots shorter than " +
                           clockText(kLeastShotCs) +
                           ": its cars leave no other way");
      return solution;
    }
    p->longestShotCs = p->bounds.back() - p->bounds.front();
    solution = optimiseShots(*p);
    if (solution.found)
      out_.notes.push_back(where + " has shots shorter than " +
                           clockText(kLeastShotCs) + " or longer than " +
                           clockText(kLongestShotCs) +
                           ": its cars leave no other way");
    return solution;
  }

  struct LeaderSight {
    ReplayCs shownCs = 0;           // the leader, or the car seen with it,
                                    // on the screen
    ReplayCs ledCs = 0;             // somebody leads
    std::vector<ReplayCs> lacking;  // where a minute shows it less than
                                    // kLeaderEveryLeastCs: the minute's
                                    // beginning, the minutes apart
  };

  // How much of the leader |solution| shows, and (when |everyMinute|) the
  // minutes of the stretch that show too little of it.
  static LeaderSight leaderSight(
      const ShotSolution& solution, const std::vector<ReplayCs>& bounds,
      const std::vector<std::array<int, 2>>& leaderOf, bool everyMinute) {
    LeaderSight out;
    const std::size_t steps = bounds.size() - 1;
    std::vector<ReplayCs> before(steps + 1, 0);    // shown before each bound
    std::vector<std::size_t> unled(steps + 1, 0);  // steps nobody leads
    for (const PlannedShot& shot : solution.shots) {
      for (std::size_t i = shot.from; i < shot.to; ++i) {
        const bool leader = shot.car >= 0 && (shot.car == leaderOf[i][0] ||
                                              shot.car == leaderOf[i][1]);
        before[i + 1] = before[i] + (leader ? bounds[i + 1] - bounds[i] : 0);
        unled[i + 1] = unled[i] + (leaderOf[i][0] == -2 ? 1 : 0);
        if (leaderOf[i][0] != -2)
          out.ledCs += bounds[i + 1] - bounds[i];
      }
    }
    out.shownCs = before[steps];
    if (!everyMinute)
      return out;
    // Each minute from a bound, through the bound it reaches (a step of
    // it may lie past the minute's end, so a little more is asked).
    std::size_t j = 0;
    for (std::size_t i = 0; i < steps; ++i) {
      if (bounds[i] + kLeaderEveryCs > bounds[steps])
        break;
      // The window claimed for one minute lies two thirds into it: the
      // next that may lack the leader begins there.
      if (!out.lacking.empty() &&
          bounds[i] < out.lacking.back() + kLeaderEveryCs * 2 / 3)
        continue;
      while (bounds[j] < bounds[i] + kLeaderEveryCs)
        ++j;
      if (unled[j] == unled[i] &&
          before[j] - before[i] < kLeaderEveryLeastCs + kPlanStepCs)
        out.lacking.push_back(bounds[i]);
    }
    return out;
  }

  // The leader in sight in a whole race's stretch: where a minute of it
  // shows the leader less than its share, a window of the leader's own for
  // the rest, where no event holds the screen; then, where some minute
  // still shows it less than kLeaderEveryLeastCs, a window of that length.
  // The minutes are counted from the stretch's beginning; the least
  // kLeaderEveryLeastCs holds for every minute of it.
  void keepLeaderInWholeRace(const std::vector<ReplayCs>& bounds,
                             const std::vector<std::array<int, 2>>& leaderOf,
                             const std::vector<std::size_t>& here,
                             const std::string& where,
                             std::vector<Claim>* claims, ShotProblem* p,
                             ShotSolution* solution) {
    const std::size_t steps = bounds.size() - 1;
    {
      std::vector<ReplayCs> shown(steps + 1, 0);
      std::vector<ReplayCs> led(steps + 1, 0);
      countLeader(*solution, bounds, leaderOf, &shown, &led);
      bool claimed = false;
      std::size_t i = 0;
      while (i < steps) {
        std::size_t j = i;
        while (j < steps && bounds[j] < bounds[i] + kLeaderEveryCs)
          ++j;
        const auto want = static_cast<ReplayCs>(
            kLeaderShare * static_cast<double>(led[j] - led[i]));
        const ReplayCs lacking = want - (shown[j] - shown[i]);
        if (lacking > 0) {
          claimed |=
              claimLeader(bounds[i], bounds[j],
                          std::clamp<ReplayCs>(lacking + 2 * kPlanStepCs,
                                               kLeaderShotCs, kLongestShotCs),
                          bounds, leaderOf, here, claims, p);
        }
        i = j;
      }
      if (claimed) {
        ShotSolution again = solve(p, where);
        if (again.found)
          *solution = std::move(again);
      }
    }
    for (int round = 0; round < kLeaderRounds; ++round) {
      const LeaderSight sight = leaderSight(*solution, bounds, leaderOf, true);
      bool claimed = false;
      for (ReplayCs from : sight.lacking)
        claimed |= claimLeader(from, from + kLeaderEveryCs, kLeaderShotCs,
                               bounds, leaderOf, here, claims, p);
      if (!claimed)
        return;
      ShotSolution again = solve(p, where);
      if (!again.found)
        return;
      *solution = std::move(again);
    }
  }

  // The leader in sight in a reel's stretch: where the reel so far, this
  // stretch included, shows the leader less than its share, windows of the
  // leader's own for the rest, where no event holds the screen. (A bonus
  // on the leader's score would not do: the share leaps from none to all
  // once it passes the score of the battles elsewhere.)
  void keepLeaderInReel(const std::vector<ReplayCs>& bounds,
                        const std::vector<std::array<int, 2>>& leaderOf,
                        const std::vector<std::size_t>& here,
                        const std::string& where, std::vector<Claim>* claims,
                        ShotProblem* p, ShotSolution* solution) {
    for (int round = 0; round < kLeaderRounds; ++round) {
      const LeaderSight sight = leaderSight(*solution, bounds, leaderOf, false);
      const auto lacking = static_cast<ReplayCs>(
          kReelLeaderShare * static_cast<double>(ledCs_ + sight.ledCs) -
          static_cast<double>(leaderShownCs_ + sight.shownCs));
      if (lacking <= 0 ||
          !claimLeader(bounds.front(), bounds.back(),
                       std::clamp<ReplayCs>(lacking + 2 * kPlanStepCs,
                                            kLeaderShotCs, kLongestShotCs),
                       bounds, leaderOf, here, claims, p))
        return;
      ShotSolution again = solve(p, where);
      if (!again.found)
        return;
      *solution = std::move(again);
    }
  }

  // The leader on the screen (|shown|) and somebody leading (|led|) before
  // each bound, in hundredths.
  static void countLeader(const ShotSolution& solution,
                          const std::vector<ReplayCs>& bounds,
                          const std::vector<std::array<int, 2>>& leaderOf,
                          std::vector<ReplayCs>* shown,
                          std::vector<ReplayCs>* led) {
    for (const PlannedShot& shot : solution.shots) {
      for (std::size_t i = shot.from; i < shot.to; ++i) {
        const ReplayCs step = bounds[i + 1] - bounds[i];
        const bool leader = shot.car >= 0 && (shot.car == leaderOf[i][0] ||
                                              shot.car == leaderOf[i][1]);
        (*shown)[i + 1] = (*shown)[i] + (leader ? step : 0);
        (*led)[i + 1] = (*led)[i] + (leaderOf[i][0] != -2 ? step : 0);
      }
    }
  }

  // A window of the leader's own of |length| within [from, to): a car
  // that leads (or is seen with the leader) all through it, where no claim
  // holds the screen; tried from two thirds into the span outward, a
  // battle for the lead first. False when there is no such window.
  bool claimLeader(ReplayCs from, ReplayCs to, ReplayCs length,
                   const std::vector<ReplayCs>& bounds,
                   const std::vector<std::array<int, 2>>& leaderOf,
                   const std::vector<std::size_t>& here,
                   std::vector<Claim>* claims, ShotProblem* p) {
    const std::size_t steps = bounds.size() - 1;
    const auto first = static_cast<std::size_t>(
        std::lower_bound(bounds.begin(), bounds.end(), from) - bounds.begin());
    std::size_t last = first;
    while (last < steps && bounds[last] < to)
      ++last;
    if (last <= first)
      return false;
    std::vector<std::size_t> order;
    const std::size_t middle = first + (last - first) * 2 / 3;
    for (std::size_t d = 0; d <= last - first; d += kLeaderTrySteps) {
      if (middle + d < last)
        order.push_back(middle + d);
      if (d > 0 && middle >= first + d)
        order.push_back(middle - d);
    }
    for (int pass = 0; pass < 2; ++pass) {
      for (std::size_t s : order) {
        // The first pass asks for a battle for the lead as it begins.
        if (pass == 0 && leaderOf[s][1] < 0)
          continue;
        std::size_t e = s;
        while (e < steps && bounds[e] - bounds[s] < length)
          ++e;
        if (bounds[e] - bounds[s] < length)
          continue;
        const TimeSpan window{bounds[s], bounds[e]};
        if (std::any_of(claims->begin(), claims->end(), [&](const Claim& c) {
              return c.window.overlaps(window);
            }))
          continue;
        for (int k : leaderOf[s]) {
          if (k < 0)
            continue;
          bool through = true;
          for (std::size_t i = s; i < e && through; ++i) {
            through = p->allowed[static_cast<std::size_t>(k) * steps + i] &&
                      (leaderOf[i][0] == k || leaderOf[i][1] == k);
          }
          if (!through)
            continue;
          const byte plid = cars_[here[static_cast<std::size_t>(k)]].plid;
          for (std::size_t i = s; i < e; ++i) {
            p->gain[static_cast<std::size_t>(k) * steps + i] +=
                kLeaderWeight * static_cast<double>(bounds[i + 1] - bounds[i]) /
                100;
          }
          claims->push_back(Claim{window,
                                  {plid},
                                  kLeaderWeight,
                                  window.from,
                                  "the leader in sight at " +
                                      clockText(window.from) + " (" +
                                      nameOf(plid) + ")",
                                  {}});
          return true;
        }
      }
    }
    return false;
  }

  // The claims of a stretch its shots do not keep, each named with why.
  // The claims of a stretch its shots do not keep, each named with why:
  // the rules' events all (the front of the grid, the winner, the changes
  // of lead, the incidents, P2 and P3), the most important first; of the
  // others, up to kMostNamedMisses, and how many more.
  void noteMisses(const std::vector<Claim>& claims,
                  const std::vector<Claim>& putAside,
                  const std::vector<std::size_t>& viewList) {
    std::vector<const Claim*> missed;
    for (const std::vector<Claim>* list : {&claims, &putAside}) {
      for (const Claim& c : *list) {
        if (c.what.empty())
          continue;
        bool inPlan = false;
        if (!windowShown(out_.plan, c.window.from, c.window, c.cars, &inPlan))
          missed.push_back(&c);
      }
    }
    std::stable_sort(missed.begin(), missed.end(),
                     [](const Claim* x, const Claim* y) {
                       return x->weight != y->weight ? x->weight > y->weight
                                                     : x->time < y->time;
                     });
    // A claim put aside whose rest was claimed again is one event.
    missed.erase(std::unique(missed.begin(), missed.end(),
                             [](const Claim* x, const Claim* y) {
                               return x->what == y->what;
                             }),
                 missed.end());
    std::size_t others = 0;
    for (const Claim* c : missed) {
      if (c->weight < kPodiumWeight && others++ >= kMostNamedMisses)
        continue;
      out_.notes.push_back(c->what + " is not on the screen all through: " +
                           whyMissed(*c, claims, viewList));
    }
    if (others > kMostNamedMisses)
      out_.notes.push_back(
          "and " + std::to_string(others - kMostNamedMisses) + " more " +
          (others - kMostNamedMisses == 1 ? "overtake" : "overtakes") +
          " not on the screen all through");
  }

  std::string whyMissed(const Claim& missed, const std::vector<Claim>& claims,
                        const std::vector<std::size_t>& viewList) const {
    if (!missed.heldBy.empty())
      return missed.heldBy + " holds the screen";
    bool showable = false;
    for (byte plid : missed.cars) {
      if (cars_[static_cast<std::size_t>(carOf_[plid])].available.covers(
              missed.window))
        showable = true;
    }
    if (!showable)
      return "its cars cannot be shown all through it";
    for (std::size_t v : viewList) {
      if (missed.window.contains(in_.views[v].time))
        return "a framed view holds the screen";
    }
    for (const Claim& c : claims) {
      if (&c == &missed || !c.window.overlaps(missed.window) ||
          c.weight < missed.weight)
        continue;
      bool inPlan = false;
      if (windowShown(out_.plan, c.window.from, c.window, c.cars, &inPlan))
        return c.what + " holds the screen";
    }
    return "the shots' least and longest lengths leave no way to it";
  }

  // The name, as a person reads it, of the player with |plid| at |time|.
  std::string driverAt(byte plid, ReplayCs time) const {
    const RacePlayer* found = nullptr;
    for (const RacePlayer& p : a_.log.players) {
      if (p.plid != plid)
        continue;
      if (found == nullptr || !p.joined || *p.joined <= time)
        found = &p;
    }
    return found != nullptr ? simulatorToUtf8(found->name) : "";
  }

  std::string nameOf(byte plid) const { return a_.nameOf(plid); }

  // Why the shot of |plid| over |span|: the most important event it keeps
  // on the screen, else what the score makes of the car at its beginning.
  std::string reasonFor(byte plid, TimeSpan span,
                        const std::vector<const RuleEvent*>& events) {
    for (const RuleEvent* e : events) {
      if (!e->window.overlaps(span) ||
          std::find(e->cars.begin(), e->cars.end(), plid) == e->cars.end())
        continue;
      switch (e->kind) {
        case EventKind::kIncident:
          if (e->yellow)
            return "yellow flag";
          if (e->spin)
            return "spin";
          return "incident with " + nameOf(plid == e->a ? e->b : e->a);
        case EventKind::kFinish:
          return "the finish";
        case EventKind::kPodium:
          return "P" + std::to_string(e->place) + " at the line";
        case EventKind::kStartFront:
        case EventKind::kStart:
          return "the start";
        case EventKind::kLeader:
          continue;  // the score says why the leader
        case EventKind::kLeadChange:
          return plid == e->a ? "takes the lead from " + nameOf(e->b)
                              : "loses the lead to " + nameOf(e->a);
        case EventKind::kLeadOvertake:
        case EventKind::kOvertake: {
          const std::string place = placeName(e->position);
          return plid == e->a ? "passes " + nameOf(e->b) + " for " + place
                              : "passed by " + nameOf(e->a) + " for " + place;
        }
        case EventKind::kPitIn:
          return "into the pits";
        case EventKind::kPitOut:
          return "out of the pits";
      }
    }
    std::vector<double> scores;
    std::vector<CarScore> details;
    scoreAt(span.from, &scores, &details);
    for (const CarScore& s : details) {
      if (s.plid != plid)
        continue;
      if (s.battle > 0) {
        // The place fought for: the defender's, one ahead of the
        // attacker's that the score keeps.
        char gap[32];
        std::snprintf(gap, sizeof(gap), " (gap %.1f s)", s.battleGap);
        return "battle for " + placeName(s.battleFor - 1) + gap;
      }
      if (s.position == 1)
        return "leader";
      if (s.preferred)
        return "preferred driver";
      if (focused())
        return focusReason(s, details);
    }
    return "a change of view";
  }

  const RaceAnalysis& a_;
  const PlannerInput& in_;
  PlanResult& out_;
  std::vector<byte> kinds_;
  std::vector<CarTime> cars_;
  std::array<int, 256> carOf_{};  // index into cars_, or -1
  TimeSpans usable_;
  RaceStory story_;
  std::vector<RuleEvent> events_;
  std::optional<ReplayCs> crossing_;  // the followed driver's, when known
  std::size_t nextKind_ = 0;
  ReplayCs leaderShownCs_ = 0;  // the leader on the screen, all stretches
  ReplayCs ledCs_ = 0;          // somebody leading, all stretches
  std::vector<ScoreInput> inputs_;
  std::vector<CarScore> scores_;
};

std::string counted(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

bool followsOneDriver(const PlannerInput& input) {
  return !input.focus.empty();
}

std::optional<FoundDriver> findDriver(const RaceAnalysis& analysis,
                                      const std::string& typed) {
  std::optional<byte> best;
  int bestPosition = 256;  // past every position: never placed
  for (const RacePlayer& p : analysis.log.players) {
    if (!nameMatches(typed, analysis.nameOf(p.plid)))
      continue;
    const CarSummary* car = analysis.car(p.plid);
    const int position =
        car != nullptr && car->lastPosition >= 1 ? car->lastPosition : 256;
    if (!best || position < bestPosition) {
      best = p.plid;
      bestPosition = position;
    }
  }
  if (!best)
    return std::nullopt;
  FoundDriver found;
  found.name = analysis.nameOf(*best);
  for (const RacePlayer& p : analysis.log.players) {
    if (analysis.nameOf(p.plid) == found.name &&
        std::find(found.plids.begin(), found.plids.end(), p.plid) ==
            found.plids.end())
      found.plids.push_back(p.plid);
  }
  return found;
}

bool planRace(const RaceAnalysis& analysis, const PlannerInput& input,
              PlanResult* out, std::string* error) {
  PlanResult result;
  if (!Planner(analysis, input, &result).run(error))
    return false;
  *out = std::move(result);
  return true;
}

ReplayCs timeOnScreen(const RacePlan& plan, const std::vector<byte>& plids) {
  ReplayCs shown = 0;
  for (std::size_t i = 0; i < plan.shots.size(); ++i) {
    const PlanShot& shot = plan.shots[i];
    if (shot.free ||
        std::find(plids.begin(), plids.end(), shot.plid) == plids.end())
      continue;
    const TimeSpan* stretch = planStretchAt(plan, shot.time);
    if (stretch == nullptr)
      continue;
    ReplayCs end = stretch->to;
    if (i + 1 < plan.shots.size() && plan.shots[i + 1].time < end)
      end = plan.shots[i + 1].time;
    shown += end - shot.time;
  }
  return shown;
}

PlanCoverage planCoverage(const RacePlan& plan, const RaceAnalysis& analysis) {
  PlanCoverage out;
  out.length = planLength(plan);
  out.shots = plan.shots.size();
  for (const RuleEvent& e : incidentEvents(analysis)) {
    EventShown shown{e.time, false, false};
    shown.shown = windowShown(plan, e.time, e.window, e.cars, &shown.inPlan);
    out.incidentsShown += shown.shown;
    out.incidents.push_back(shown);
  }
  for (const RuleEvent& e : overtakeEvents(analysis)) {
    EventShown shown{e.time, false, false};
    shown.shown = windowShown(plan, e.time, e.window, e.cars, &shown.inPlan);
    out.overtakesShown += shown.shown;
    out.overtakes.push_back(shown);
  }
  return out;
}

std::string planSummary(const RacePlan& plan, const RaceAnalysis& analysis,
                        const std::string& path) {
  const PlanCoverage c = planCoverage(plan, analysis);
  return "plan: " + clockText(c.length) + " in " +
         counted(plan.stretches.size(), "stretch", "stretches") + ", " +
         counted(c.shots, "shot", "shots") + "; " +
         std::to_string(c.incidentsShown) + " of " +
         counted(c.incidents.size(), "incident", "incidents") + ", " +
         std::to_string(c.overtakesShown) + " of " +
         counted(c.overtakes.size(), "overtake", "overtakes") + "; " + path;
}
