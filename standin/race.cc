#include "race.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "insim_ids.h"
#include "insim_util.h"

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 2 * kPi;
constexpr int kCarsPerPacket = 8;

// The reference pace: flat out on the straights, braking for the bends.
constexpr double kBendSpeed = 36.0;    // m/s, about 1.1 g in a 120 m bend
constexpr double kAcceleration = 4.0;  // m/s^2 out of a bend
constexpr double kBraking = 9.0;       // m/s^2 into one
constexpr double kTopSpeed = 75.0;     // m/s, never reached on 500 m

// Off the grid a car accelerates at this until the track's pace holds it;
// it has stopped doing so this far from its place on the grid, the first
// bend long behind it. The two cars of a row close up onto the line they
// race on within the first metres.
constexpr double kLaunchAcceleration = 6.0;  // m/s^2
constexpr double kLaunchMetres = 600.0;
constexpr double kGridMerge = 150.0;  // m

// Heights along the lap: one gentle rise and fall.
constexpr double kBaseHeight = 2.0;
constexpr double kHeightSwing = 1.5;

// The reference lap is tabulated every so many metres.
constexpr double kTableStep = 0.25;

// The pit lane: beside the main straight from its start (the exit of the
// last bend) to its end, a speed limit, and a box where the car stops.
constexpr double kPitLimit = 22.0;        // m/s, about 80 km/h
constexpr double kPitBraking = 7.0;       // m/s^2
constexpr double kPitAcceleration = 5.0;  // m/s^2
constexpr double kPitBox = 260.0;         // m from the pit-lane entry
constexpr double kPitStopSeconds = 5.0;
constexpr double kPitOffset = 14.0;  // m outside the main straight
constexpr double kPitRamp = 60.0;    // m to move across at each end

// The field leaves the grid at 0:05, and the replay ends this long after
// the winner has taken the flag.
constexpr std::uint32_t kStartHundredths = 500;
constexpr std::uint32_t kAfterFinishHundredths = 800;

// How long after the start every car gets away: the field moves off as
// one, so nobody passes anybody before the first bend.
constexpr double kReaction = 0.3;

// The moments at which the script gives every car's gap (replay seconds).
// Between two of them every gap is eased the same way, so the difference
// between two cars changes one way only: two cars swap places at most once
// between two such moments, and come closest at one of them.
constexpr double kGapTimes[] = {12,  25,  40,  55,  70,  85,  100,
                                115, 130, 145, 160, 175, 190, 205,
                                220, 235, 250, 265, 280, 300};

// A driver and the seconds it is behind a car that left pole at once and
// drove the reference pace since, at each of kGapTimes (held after its
// last): the pace of one car against the others, before what the contacts
// and the pit lane do to it.
struct DriverScript {
  byte plid;
  const char* name;   // as the simulator sends it
  const char* shown;  // as a person reads it
  const char* plate;
  const char* user;
  std::vector<double> gaps;
};

// The grid, pole first. Who gains on whom, and when, makes the battles and
// the overtakes; the script that the race works out lists them.
std::vector<DriverScript> grid() {
  // clang-format off
  return {
      {7, "^1Alex ^7Brand",
       "Alex Brand", "SW 7", "abrand",
       { 0.30,  0.30,  0.30,  0.30,  0.30,  0.30,  0.30,  0.30,  0.30,  0.30,
         0.30,  0.30,  0.30,  0.30,  0.30,  0.30,  0.30,  0.30,  0.30,  0.30}},
      {3, "^4Mia ^7Kovac",
       "Mia Kovac", "SW 3", "miak",
       { 0.46,  0.10, -0.10, -0.30, -0.40, -0.50, -0.55, -0.30,  0.80,  0.90,
         1.10,  1.30,  1.50,  1.90,  1.90,  1.30,  0.60, -0.10, -0.40, -0.40}},
      {12, "^2Jonas ^7Ferreira",
       "Jonas Ferreira", "SW 12", "jferreira",
       { 0.66,  1.10,  1.70,  2.30,  2.60,  2.70,  2.80,  2.90,  3.00,  3.10,
         3.20,  3.40,  3.30,  3.40,  3.45,  3.50,  3.60,  3.70,  3.80,  3.90}},
      {5, "^3Lena ^7Hart",
       "Lena Hart", "SW 5", "lenahart",
       { 0.82,  1.30,  2.10,  2.70,  2.63,  2.85,  2.60,  2.60,  2.75,  2.90,
         3.05,  3.25,  3.70,  4.80,  4.90,  4.40,  4.00,  3.90,  3.95,  4.00}},
      {9, "^5Tomas ^7Berg",
       "Tomas Berg", "SW 9", "tberg",
       { 0.97,  1.50,  2.40,  3.00,  3.40,  3.70,  3.90,  4.10,  4.25,  4.40,
         4.55,  4.70,  4.85,  5.00,  5.15,  5.30,  5.45,  5.60,  5.75,  5.90}},
      {1, "^6Ruth ^7Okafor",
       "Ruth Okafor", "SW 1", "rokafor",
       { 1.13,  1.75,  2.43,  2.30,  2.35,  2.45,  2.55,  2.70,  2.85,  3.00,
         3.15,  3.30,  3.90,  4.60,  4.70,  4.80,  4.90,  5.00,  5.10,  5.20}},
      {14, "^E\xA3" "ukasz ^LM\xFC" "ller",
       "Łukasz Müller", "SW 14", "lukaszm",
       { 1.28,  2.00,  2.83,  3.20,  3.55,  3.85,  3.95,  4.60,  4.90,  5.10,
         5.30,  5.60,  6.50,  7.50,  7.70,  7.90,  8.10,  8.30,  8.50,  8.70}},
      {4, "^1^C\xC4\xEC\xE8\xF2\xF0\xE8\xE9" " ^7\xC2\xEE\xEB\xEA\xEE\xE2",
       "Дмитрий Волков", "SW 4", "dvolkov",
       { 1.90,  3.00,  4.30,  5.30,  5.80,  6.20,  6.50,  6.80,  7.10,  7.43,
         7.60,  7.80,  8.00,  8.90,  9.10,  9.30,  9.50,  9.70,  9.90, 10.10}},
      {10, "^4Ivy ^7Laurent",
       "Ivy Laurent", "SW 10", "ivyl",
       { 2.05,  3.20,  4.50,  5.10,  5.60,  5.90,  6.20,  6.60,  6.95,  7.40,
         7.10,  6.70,  6.30,  5.90,  5.50,  5.20,  5.00,  5.00,  5.00,  5.00}},
      {2, "^2Kai ^7Moreno",
       "Kai Moreno", "SW 2", "kmoreno",
       { 2.20,  3.50,  5.05,  6.00,  6.50,  6.90,  7.20,  7.40,  7.60,  7.80,
         8.00,  8.20,  8.40,  8.60,  8.80,  9.00,  9.20,  9.40,  9.60,  9.80}},
      {8, "^3JP^v^7^J\x83\x86\x83\x4C" " \x83\x5E\x83\x69\x83\x4A",
       "JP|ユキ タナカ", "SW 8", "yukit",
       { 2.35,  3.70,  5.60,  6.80,  7.50,  8.10,  8.60,  9.00,  9.40,  9.80,
        10.20, 10.60, 11.00, 11.50, 11.95, 12.40, 12.90, 13.40, 13.80, 14.20}},
      {6, "^0Dev ^7Rao",
       "Dev Rao", "SW 6", "devrao",
       { 2.45,  3.60,  4.90,  5.80,  6.10,  6.50}},
  };
  // clang-format on
}

// A contact: |attacker| runs into |defender| once it has come within
// kContactMetres of it on or after |from| s. The car |slowed| (0: none)
// then loses pace as a Race::Loss of the given rate and times.
struct ContactScript {
  byte attacker, defender;
  double from;
  double closingSpeed;  // m/s
  byte slowed;
  double rate, slowing, hold, recovery, yellow;  // as Race::Loss
};
constexpr double kContactMetres = 2.5;

std::vector<ContactScript> contacts() {
  return {
      // Ruth Okafor into Tomas Berg: she limps on, slowed under a yellow
      // flag, and gets her pace back.
      {1, 9, 35, 4.5, 1, 0.45, 0.5, 3.0, 1.5, 3.0},
      // Lena Hart brushes Jonas Ferreira: nothing comes of it.
      {5, 12, 62, 1.8, 0, 0, 0, 0, 0, 0},
      // Dmitri Volkov into Ivy Laurent: she spins, stands on the track under a
      // yellow flag, and drives on; the flag goes once she is at half pace.
      {4, 10, 138, 6.0, 10, 1.0, 2.5, 7.0, 4.0, 9.0},
  };
}

// Who stops in the pits: on the first lap past |from| s that takes them to
// the pit lane.
struct PitScript {
  byte plid;
  double from;
};

std::vector<PitScript> pitStops() { return {{2, 80}, {9, 150}}; }

// Who retires, and when (s).
struct RetireScript {
  byte plid;
  double at;
};

std::vector<RetireScript> retirements() { return {{6, 75}}; }

// A spin of its own: |plid| spins once right round over |turn| s, in the
// first bend it is kSpinIntoBend metres into on or after |from| s, and
// loses pace as a Race::Loss of the given rate and times (no yellow flag:
// it keeps going).
struct SpinScript {
  byte plid;
  double from;
  double turn;
  double rate, slowing, hold, recovery;
};
constexpr double kSpinIntoBend = 30.0;

// Kai Moreno, alone at the back after his pit stop, spins and drives on,
// a second and a half down and nobody near enough to pass him.
std::vector<SpinScript> spins() { return {{2, 205, 2.0, 0.6, 0.6, 1.6, 2.5}}; }

// The main straight starts this far along the lap, and its local
// coordinate u runs 0..500 from there, across the finish line.
double mainStraightStart() { return Race::lapLength() - Race::kStraight / 2; }

// Where the track is at |s| metres from the finish line.
struct TrackPoint {
  double x, y;       // m
  double direction;  // radians from +X, anticlockwise: where a car goes
  double curvature;  // 1/m, anticlockwise positive; 0 on the straights
  double u;          // m along its straight, or -1 in a bend
};

TrackPoint trackPoint(double s) {
  const double r = Race::kBendRadius;
  const double half = Race::kStraight / 2;
  const double bend1 = half, back = half + kPi * r;
  const double bend2 = back + Race::kStraight;
  const double main = bend2 + kPi * r;
  if (s < bend1)
    return {s, -r, 0, 0, s + half};
  if (s < back) {
    double phi = (s - bend1) / r;
    return {half + r * std::sin(phi), -r * std::cos(phi), phi, 1 / r, -1};
  }
  if (s < bend2) {
    double u = s - back;
    return {half - u, r, kPi, 0, u};
  }
  if (s < main) {
    double phi = (s - bend2) / r;
    return {-half - r * std::sin(phi), r * std::cos(phi), kPi + phi, 1 / r, -1};
  }
  double u = s - main;
  return {-half + u, -r, 0, 0, u};
}

// The node of split |n| (1 to 3): a quarter, half and three quarters of
// the way round.
word splitNode(int n) { return static_cast<word>(Race::kNodes * n / 4); }

// How far into a bend the point |s| metres from the finish line is, or -1
// on a straight.
double metresIntoBend(double s) {
  const double half = Race::kStraight / 2;
  const double bend = kPi * Race::kBendRadius;
  if (s >= half && s < half + bend)
    return s - half;
  const double second = half + bend + Race::kStraight;
  if (s >= second && s < second + bend)
    return s - second;
  return -1;
}

double referenceSpeed(double s) {
  TrackPoint p = trackPoint(s);
  if (p.u < 0)
    return kBendSpeed;
  double out = std::sqrt(kBendSpeed * kBendSpeed + 2 * kAcceleration * p.u);
  double in = std::sqrt(kBendSpeed * kBendSpeed +
                        2 * kBraking * (Race::kStraight - p.u));
  return std::min({kTopSpeed, out, in});
}

double heightAt(double s) {
  return kBaseHeight + kHeightSwing * std::sin(kTwoPi * s / Race::lapLength());
}

// The pit lane, driven as a chain of constant accelerations from its entry
// at the bend speed to its exit at the bend speed again.
struct PitStretch {
  double start;         // s after the entry
  double duration;      // s
  double from;          // m from the entry
  double speed;         // m/s at its start
  double acceleration;  // m/s^2
};

std::vector<PitStretch> drivePitLane() {
  std::vector<PitStretch> out;
  double t = 0, u = 0, v = kBendSpeed;
  auto add = [&](double acceleration, double duration) {
    out.push_back({t, duration, u, v, acceleration});
    t += duration;
    u += v * duration + acceleration * duration * duration / 2;
    v += acceleration * duration;
  };
  auto cruiseTo = [&](double until) { add(0, (until - u) / v); };
  add(-kPitBraking, (kBendSpeed - kPitLimit) / kPitBraking);
  cruiseTo(kPitBox - kPitLimit * kPitLimit / (2 * kPitBraking));
  add(-kPitBraking, kPitLimit / kPitBraking);
  add(0, kPitStopSeconds);
  add(kPitAcceleration, kPitLimit / kPitAcceleration);
  cruiseTo(Race::kStraight - (kBendSpeed * kBendSpeed - kPitLimit * kPitLimit) /
                                 (2 * kPitAcceleration));
  add(kPitAcceleration, (kBendSpeed - kPitLimit) / kPitAcceleration);
  return out;
}

const std::vector<PitStretch>& pitLane() {
  static const std::vector<PitStretch> lane = drivePitLane();
  return lane;
}

double pitLaneSeconds() {
  const PitStretch last = pitLane().back();
  return last.start + last.duration;
}

// Metres along the pit lane and the speed there, |t| s after its entry.
void pitLaneAt(double t, double* metres, double* speed) {
  const std::vector<PitStretch>& lane = pitLane();
  const PitStretch* at = &lane.back();
  for (const PitStretch& stretch : lane) {
    if (t < stretch.start + stretch.duration) {
      at = &stretch;
      break;
    }
  }
  double dt = std::clamp(t - at->start, 0.0, at->duration);
  *metres = at->from + at->speed * dt + at->acceleration * dt * dt / 2;
  *speed = std::max(0.0, at->speed + at->acceleration * dt);
}

// The share of its pace a car loses |since| s after a contact: it rises
// from 0 to |rate| over |slowing| s, holds until |hold| s, and falls back
// to 0 over |recovery| s more.
double lossRate(double rate, double slowing, double hold, double recovery,
                double since) {
  if (since < 0)
    return 0;
  if (since < slowing)
    return rate * since / slowing;
  if (since < hold)
    return rate;
  if (since < hold + recovery)
    return rate * (1 - (since - hold) / recovery);
  return 0;
}

// The seconds it has lost by then: lossRate summed up.
double lossSum(double rate, double slowing, double hold, double recovery,
               double since) {
  if (since <= 0)
    return 0;
  if (since < slowing)
    return rate * since * since / (2 * slowing);
  double lost = rate * slowing / 2;
  if (since < hold)
    return lost + rate * (since - slowing);
  lost += rate * (hold - slowing);
  double u = std::min(since - hold, recovery);
  return lost + rate * (u - u * u / (2 * recovery));
}

// How far outside the main straight the pit lane is, |metres| along it: it
// moves across and back in smooth S-bends. |slope| is set to the metres
// across per metre along, outwards positive.
double pitLaneAcross(double metres, double* slope) {
  double from = std::min(metres, Race::kStraight - metres);
  double f = std::clamp(from / kPitRamp, 0.0, 1.0);
  double steep = kPitOffset / kPitRamp * 6 * f * (1 - f);
  *slope = metres < Race::kStraight / 2 ? steep : -steep;
  return kPitOffset * f * f * (3 - 2 * f);
}

std::int32_t toUnits(double metres) {
  return static_cast<std::int32_t>(std::llround(metres * kUnitsPerMetre));
}

// A direction in radians from +X as an InSim heading: 0 along +Y,
// anticlockwise, 65536 to the turn.
word headingWord(double direction) {
  double turns = (direction - kPi / 2) / kTwoPi;
  turns -= std::floor(turns);
  return static_cast<word>(
      static_cast<std::uint32_t>(std::lround(turns * 65536.0)) & 0xFFFF);
}

double hundredthsToSeconds(std::uint32_t time) { return time / 100.0; }

std::uint32_t secondsToHundredths(double seconds) {
  return static_cast<std::uint32_t>(std::llround(seconds * 100));
}

}  // namespace

// ---- RaceMoment ----

const RaceCar* RaceMoment::car(byte plid) const {
  for (const RaceCar& c : cars)
    if (c.plid == plid)
      return &c;
  return nullptr;
}

int RaceMoment::position(byte plid) const {
  const RaceCar* c = car(plid);
  return c == nullptr ? 0 : c->record.Position;
}

bool RaceMoment::inPitLane(byte plid) const {
  const RaceCar* c = car(plid);
  return c != nullptr && c->inPitLane;
}

bool RaceMoment::inIncident(byte plid) const {
  const RaceCar* c = car(plid);
  return c != nullptr && c->inIncident;
}

bool RaceMoment::inBattle(byte plid) const {
  for (const RaceBattle& b : battles)
    if (b.attacker == plid || b.defender == plid)
      return true;
  return false;
}

bool RaceMoment::hasAction() const {
  if (!battles.empty())
    return true;
  for (const RaceCar& c : cars)
    if (c.inIncident)
      return true;
  return false;
}

bool RaceMoment::isAction(byte plid) const {
  return inBattle(plid) || inIncident(plid);
}

// ---- Race ----

double Race::lapLength() { return 2 * kStraight + kTwoPi * kBendRadius; }

bool Race::isIncident(const RaceEvent& contact) {
  return contact.kind == RaceEvent::Kind::kContact &&
         contact.closingSpeed >= kIncidentSpeed;
}

Race::Race() : startTime_(kStartHundredths) {
  // The reference lap, tabulated.
  const double lap = lapLength();
  const int steps = static_cast<int>(std::ceil(lap / kTableStep));
  refTimes_.resize(steps + 1);
  refTimes_[0] = 0;
  for (int i = 1; i <= steps; ++i) {
    double a = (i - 1) * kTableStep, b = std::min(lap, i * kTableStep);
    refTimes_[i] = refTimes_[i - 1] + (b - a) / referenceSpeed((a + b) / 2);
  }
  refLapTime_ = refTimes_.back();

  // The standing start from each place on the grid, tabulated over the
  // metres in which the car's acceleration from rest may still hold it
  // below the reference pace; past them it drives that pace.
  const std::vector<DriverScript> grid = ::grid();
  const int launchSteps = static_cast<int>(kLaunchMetres / kTableStep);
  for (std::size_t slot = 0; slot < grid.size(); ++slot) {
    const double g = gridDistance(static_cast<int>(slot));
    std::vector<double> times(launchSteps + 1);
    times[0] = 0;
    for (int i = 1; i <= launchSteps; ++i) {
      double a = (i - 1) * kTableStep, b = i * kTableStep;
      double launchEnd = std::sqrt(2 * kLaunchAcceleration * b);
      double lapMid = referenceSpeed(
          std::fmod(g + (a + b) / 2 + 2 * lap, lap));  // g is below 0
      if (launchEnd <= lapMid)  // still accelerating flat out: exactly
        times[i] = std::sqrt(2 * b / kLaunchAcceleration);
      else
        times[i] = times[i - 1] +
                   (b - a) / freeSpeed(static_cast<int>(slot), g + (a + b) / 2);
    }
    launchLoss_.push_back(times.back() - (timeForDistance(g + kLaunchMetres) -
                                          timeForDistance(g)));
    launchTimes_.push_back(std::move(times));
  }

  const double start = hundredthsToSeconds(startTime_);
  for (std::size_t slot = 0; slot < grid.size(); ++slot) {
    const DriverScript& d = grid[slot];
    drivers_.push_back({d.plid, d.name, d.plate, d.shown, d.user});
    Plan plan;
    plan.slot = static_cast<int>(slot);
    // The script's gaps are to a car that left pole at once; this car's
    // own start from further back makes up part of its gap.
    const double own = launchLoss_[slot] - launchLoss_[0] +
                       timeForDistance(gridDistance(0)) -
                       timeForDistance(gridDistance(plan.slot));
    plan.keys = {{0, kReaction}, {start, kReaction}};
    for (std::size_t k = 0; k < d.gaps.size(); ++k)
      plan.keys.push_back({kGapTimes[k], d.gaps[k] - own});
    plans_.push_back(plan);
  }
  events_.push_back({RaceEvent::Kind::kStart, startTime_, 0, 0, 0});

  // The contacts, in order: each one's time depends on what the ones
  // before did to the cars. The cars that pit do so after their contacts.
  for (const ContactScript& c : contacts()) {
    Plan& attacker = plans_[indexOf(c.attacker)];
    const Plan& defender = plans_[indexOf(c.defender)];
    double at =
        closeIn(attacker, defender, c.from, c.from + 30, kContactMetres);
    if (at < 0)
      continue;  // the script is wrong; the tests say so
    if (c.slowed != 0)
      plans_[indexOf(c.slowed)].losses.push_back(
          {at, c.rate, c.slowing, c.hold, c.recovery, c.yellow});
    RaceEvent event{RaceEvent::Kind::kContact, secondsToHundredths(at),
                    std::min(c.attacker, c.defender),
                    std::max(c.attacker, c.defender), 0};
    event.closingSpeed = c.closingSpeed;
    events_.push_back(event);
  }
  for (const PitScript& p : pitStops())
    planPitStop(&plans_[indexOf(p.plid)], p.from);
  for (const RetireScript& r : retirements())
    plans_[indexOf(r.plid)].retireAt = r.at;
  // The spins come last: each one's moment depends on where the car is
  // after everything before.
  for (const SpinScript& sp : spins()) {
    Plan& plan = plans_[indexOf(sp.plid)];
    const double lap = lapLength();
    const std::uint32_t from = secondsToHundredths(sp.from);
    for (std::uint32_t t = from; t < from + 10000; ++t) {
      double d = motion(plan, hundredthsToSeconds(t)).distance;
      if (metresIntoBend(d - std::floor(d / lap) * lap) >= kSpinIntoBend) {
        plan.spinAt = hundredthsToSeconds(t);
        break;
      }
    }
    plan.spinTurn = sp.turn;
    plan.losses.push_back(
        {plan.spinAt, sp.rate, sp.slowing, sp.hold, sp.recovery, 0});
  }

  for (std::size_t i = 0; i < plans_.size(); ++i) {
    const Plan& plan = plans_[i];
    byte plid = drivers_[i].plid;
    if (plan.pitEntry >= 0) {
      events_.push_back({RaceEvent::Kind::kPitLane,
                         secondsToHundredths(plan.pitEntry), plid, 0, 1});
      events_.push_back({RaceEvent::Kind::kPitLane,
                         secondsToHundredths(plan.pitExit), plid, 0, 0});
    }
    if (plan.retireAt >= 0)
      events_.push_back({RaceEvent::Kind::kRetire,
                         secondsToHundredths(plan.retireAt), plid, 0, 0});
  }
  std::stable_sort(
      events_.begin(), events_.end(),
      [](const RaceEvent& a, const RaceEvent& b) { return a.time < b.time; });
  writeTiming();
  writeScript();
}

int Race::indexOf(byte plid) const {
  for (std::size_t i = 0; i < drivers_.size(); ++i)
    if (drivers_[i].plid == plid)
      return static_cast<int>(i);
  return 0;  // every PLID of the script drives
}

const RaceDriver* Race::driver(byte plid) const {
  for (const RaceDriver& d : drivers_)
    if (d.plid == plid)
      return &d;
  return nullptr;
}

const RaceEvent& Race::event(RaceEvent::Kind kind, byte fact) const {
  for (const RaceEvent& e : events_)
    if (e.kind == kind && e.fact == fact)
      return e;
  return events_.front();  // every kind is scripted
}

double Race::referenceTime(double s) const {
  double at = std::clamp(s, 0.0, lapLength()) / kTableStep;
  std::size_t i = std::min(static_cast<std::size_t>(at), refTimes_.size() - 2);
  double f = at - static_cast<double>(i);
  return refTimes_[i] + (refTimes_[i + 1] - refTimes_[i]) * f;
}

double Race::timeForDistance(double distance) const {
  double laps = std::floor(distance / lapLength());
  return laps * refLapTime_ + referenceTime(distance - laps * lapLength());
}

double Race::distanceForTime(double time) const {
  double laps = std::floor(time / refLapTime_);
  double into = time - laps * refLapTime_;
  auto it = std::upper_bound(refTimes_.begin(), refTimes_.end(), into);
  std::size_t i =
      std::clamp<std::size_t>(it - refTimes_.begin(), 1, refTimes_.size() - 1);
  double a = refTimes_[i - 1], b = refTimes_[i];
  double s = ((i - 1) + (b > a ? (into - a) / (b - a) : 0)) * kTableStep;
  return laps * lapLength() + std::min(s, lapLength());
}

double Race::gridDistance(int slot) const {
  return -(kPoleBehindLine + kGridSpacing * slot);
}

double Race::freeSpeed(int slot, double distance) const {
  double off = distance - gridDistance(slot);
  if (off <= 0)
    return 0;
  double s = distance - std::floor(distance / lapLength()) * lapLength();
  return std::min(std::sqrt(2 * kLaunchAcceleration * off), referenceSpeed(s));
}

double Race::freeTime(int slot, double distance) const {
  const double g = gridDistance(slot);
  const std::vector<double>& times = launchTimes_[slot];
  double off = distance - g;
  if (off <= 0)
    return 0;
  if (off >= kLaunchMetres)
    return timeForDistance(distance) - timeForDistance(g) + launchLoss_[slot];
  double at = off / kTableStep;
  std::size_t i = std::min(static_cast<std::size_t>(at), times.size() - 2);
  return times[i] + (times[i + 1] - times[i]) * (at - static_cast<double>(i));
}

double Race::freeDistance(int slot, double time) const {
  const double g = gridDistance(slot);
  const std::vector<double>& times = launchTimes_[slot];
  if (time <= 0)
    return g;
  if (time >= times.back())
    return distanceForTime(time - launchLoss_[slot] + timeForDistance(g));
  auto it = std::upper_bound(times.begin(), times.end(), time);
  std::size_t i =
      std::clamp<std::size_t>(it - times.begin(), 1, times.size() - 1);
  double a = times[i - 1], b = times[i];
  return g + ((i - 1) + (b > a ? (time - a) / (b - a) : 0)) * kTableStep;
}

double Race::keyGap(const Plan& plan, double t, double* rate) const {
  const auto& keys = plan.keys;
  *rate = 0;
  for (std::size_t i = 1; i < keys.size(); ++i) {
    if (t < keys[i].first) {
      double t0 = keys[i - 1].first, t1 = keys[i].first;
      double f = std::clamp((t - t0) / (t1 - t0), 0.0, 1.0);
      double change = keys[i].second - keys[i - 1].second;
      *rate = change / (t1 - t0) * 6 * f * (1 - f);
      return keys[i - 1].second + change * f * f * (3 - 2 * f);
    }
  }
  return keys.back().second;
}

double Race::ownTime(const Plan& plan, double t, double* rate) const {
  // A contact's loss of pace slows the car's whole course: it lives the
  // replay time at the share of the pace left, so a car that stands still
  // stands still, whatever its script would have it do meanwhile.
  double lived = t, pace = 1;
  for (const Loss& l : plan.losses) {
    lived -= lossSum(l.rate, l.slowing, l.hold, l.recovery, t - l.from);
    pace -= lossRate(l.rate, l.slowing, l.hold, l.recovery, t - l.from);
  }
  double gapRate = 0;
  double own =
      lived - hundredthsToSeconds(startTime_) - keyGap(plan, lived, &gapRate);
  if (plan.pitExit >= 0 && t >= plan.pitExit)
    own -= plan.pitLoss;
  if (rate != nullptr)
    *rate = std::max(0.0, pace) * (1 - gapRate);
  return own;
}

Race::Motion Race::motion(const Plan& plan, double t) const {
  Motion m{};
  if (plan.pitEntry >= 0 && t >= plan.pitEntry && t < plan.pitExit) {
    double metres = 0, speed = 0;
    pitLaneAt(t - plan.pitEntry, &metres, &speed);
    m.distance = plan.pitEntryDistance + metres;
    m.speed = speed;
    m.inPitLane = true;
    m.pitMetres = metres;
    return m;
  }
  double rate = 0;
  double time = ownTime(plan, t, &rate);
  m.distance = freeDistance(plan.slot, time);
  if (time > 0)
    m.speed = freeSpeed(plan.slot, m.distance) * rate;
  return m;
}

void Race::planPitStop(Plan* plan, double from) const {
  plan->pitEntry = plan->pitExit = -1;
  plan->pitLoss = 0;
  double distance = motion(*plan, from).distance;
  double laps = std::ceil((distance - mainStraightStart()) / lapLength());
  double entryDistance = laps * lapLength() + mainStraightStart();
  double entryTime = freeTime(plan->slot, entryDistance);
  // The car's own time never falls as the replay time rises; find when
  // it gets to the entry.
  double lo = from, hi = from + 3 * refLapTime_;
  for (int i = 0; i < 60; ++i) {
    double mid = (lo + hi) / 2;
    if (ownTime(*plan, mid, nullptr) < entryTime)
      lo = mid;
    else
      hi = mid;
  }
  plan->pitEntryDistance = entryDistance;
  plan->pitEntry = std::round(hi * 100) / 100;
  plan->pitExit = plan->pitEntry + std::round(pitLaneSeconds() * 100) / 100;
  double exitTime = freeTime(plan->slot, entryDistance + kStraight);
  plan->pitLoss = ownTime(*plan, plan->pitExit, nullptr) - exitTime;
}

double Race::closeIn(const Plan& plan, const Plan& ahead, double from,
                     double until, double metres) const {
  for (std::uint32_t t = secondsToHundredths(from);
       t <= secondsToHundredths(until); ++t) {
    double s = hundredthsToSeconds(t);
    Motion a = motion(ahead, s), m = motion(plan, s);
    if (!a.inPitLane && !m.inPitLane && a.distance - m.distance < metres)
      return s;
  }
  return -1;
}

double Race::spinAngle(const Plan& plan, double t, double* rate) const {
  *rate = 0;
  if (plan.spinAt < 0 || t < plan.spinAt || t >= plan.spinAt + plan.spinTurn)
    return 0;
  // Once right round, easing in and out.
  double x = (t - plan.spinAt) / plan.spinTurn;
  *rate = kTwoPi * 6 * x * (1 - x) / plan.spinTurn;
  return kTwoPi * x * x * (3 - 2 * x);
}

bool Race::isSpinning(const CompCar& car) {
  if (car.Speed / kSpeedUnitsPerMps < kSpinSpeed)
    return false;
  int apart = (car.Heading - car.Direction) & 0xFFFF;
  int shortWay = std::min(apart, 65536 - apart);
  return shortWay * 360.0 / 65536 > kSpinAngle;
}

bool Race::inRace(const Plan& plan, double t) const {
  return plan.retireAt < 0 || t < plan.retireAt;
}

bool Race::yellowAt(const Plan& plan, double t) const {
  for (const Loss& l : plan.losses)
    if (t >= l.from && t < l.from + l.yellow)
      return true;
  return false;
}

CompCar Race::record(const Plan& plan, byte plid, const Motion& m,
                     bool yellow) const {
  const double lap = lapLength();
  double s = m.distance - std::floor(m.distance / lap) * lap;
  TrackPoint p = trackPoint(s);
  double x = p.x, y = p.y, direction = p.direction;
  if (m.inPitLane) {
    double slope = 0;
    double across = pitLaneAcross(m.pitMetres, &slope);
    // Outside the main straight is towards -Y.
    x = m.pitMetres - kStraight / 2;
    y = -kBendRadius - across;
    direction = std::atan2(-slope, 1.0);
  } else {
    // Off the grid the two cars of a row close up onto the one line, in an
    // S as smooth as the pit lane's.
    double off = (m.distance - gridDistance(plan.slot)) / kGridMerge;
    if (off < 1) {
      double f = std::clamp(off, 0.0, 1.0);
      double side = plan.slot % 2 == 0 ? kGridStagger : -kGridStagger;
      double left = side * (1 - f * f * (3 - 2 * f));
      double slope = -side * 6 * f * (1 - f) / kGridMerge;
      x -= left * std::sin(p.direction);
      y += left * std::cos(p.direction);
      direction += std::atan(slope);
    }
  }
  CompCar r = zeroed<CompCar>();
  r.Node = static_cast<word>(static_cast<int>(s / lap * kNodes) % kNodes);
  // On the grid, behind the line, a car is on lap 0.
  r.Lap = static_cast<word>(std::floor(m.distance / lap) + 1);
  r.PLID = plid;
  r.Position = 0;  // the caller ranks the cars
  r.Info = yellow ? kCciYellow : 0;
  r.X = toUnits(x);
  r.Y = toUnits(y);
  r.Z = toUnits(heightAt(s));
  r.Speed = static_cast<word>(
      std::min(65535L, std::lround(m.speed * kSpeedUnitsPerMps)));
  r.Direction = headingWord(direction);
  r.Heading = r.Direction;
  double yaw = m.inPitLane ? 0 : m.speed * p.curvature;  // rad/s
  r.AngVel = static_cast<std::int16_t>(std::lround(yaw / kTwoPi * 16384));
  return r;
}

RaceMoment Race::at(std::uint32_t time) const {
  const double t = hundredthsToSeconds(time);
  RaceMoment moment;
  moment.time = time;
  for (std::size_t i = 0; i < plans_.size(); ++i) {
    const Plan& plan = plans_[i];
    if (!inRace(plan, t))
      continue;
    RaceCar car{};
    car.plid = drivers_[i].plid;
    Motion m = motion(plan, t);
    car.inPitLane = m.inPitLane;
    car.distance = m.distance;
    car.record = record(plan, car.plid, m, yellowAt(plan, t));
    double turnRate = 0;
    double turned = spinAngle(plan, t, &turnRate);
    if (turned != 0 || turnRate != 0) {
      // It slides on along its line while its nose turns round.
      CompCar& r = car.record;
      r.Heading = static_cast<word>(
          (r.Direction + std::lround(turned / kTwoPi * 65536)) & 0xFFFF);
      r.AngVel = static_cast<std::int16_t>(std::clamp<long>(
          r.AngVel + std::lround(turnRate / kTwoPi * 16384), -32768, 32767));
    }
    moment.cars.push_back(car);
  }
  std::sort(moment.cars.begin(), moment.cars.end(),
            [](const RaceCar& a, const RaceCar& b) {
              if (a.distance != b.distance)
                return a.distance > b.distance;
              return a.plid < b.plid;
            });
  for (std::size_t i = 0; i < moment.cars.size(); ++i)
    moment.cars[i].record.Position = static_cast<byte>(i + 1);
  for (const RaceEvent& e : events_) {
    if (!isIncident(e) || time < e.time || time >= e.time + kIncidentHundredths)
      continue;
    for (RaceCar& c : moment.cars)
      if (c.plid == e.plid || c.plid == e.other)
        c.inIncident = true;
  }
  for (std::size_t i = 1; i < moment.cars.size(); ++i) {
    const RaceCar& attacker = moment.cars[i];
    const RaceCar& defender = moment.cars[i - 1];
    if (attacker.inPitLane || defender.inPitLane)
      continue;
    const CompCar& a = attacker.record;
    const CompCar& d = defender.record;
    double dx = (d.X - static_cast<double>(a.X)) / kUnitsPerMetre;
    double dy = (d.Y - static_cast<double>(a.Y)) / kUnitsPerMetre;
    double dz = (d.Z - static_cast<double>(a.Z)) / kUnitsPerMetre;
    double speed = std::max(kLeastBattleSpeed, a.Speed / kSpeedUnitsPerMps);
    double gap = std::sqrt(dx * dx + dy * dy + dz * dz) / speed;
    if (gap <= kBattleGap)
      moment.battles.push_back(
          {attacker.plid, defender.plid, static_cast<int>(i + 1), gap});
  }
  return moment;
}

std::vector<byte> Race::plidsInRace(std::uint32_t time) const {
  std::vector<byte> out;
  for (std::size_t i = 0; i < plans_.size(); ++i)
    if (inRace(plans_[i], hundredthsToSeconds(time)))
      out.push_back(drivers_[i].plid);
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<IS_MCI> Race::reportRound(std::uint32_t time) const {
  RaceMoment moment = at(time);
  std::vector<CompCar> cars;
  for (const RaceCar& c : moment.cars)
    cars.push_back(c.record);
  std::sort(cars.begin(), cars.end(),
            [](const CompCar& a, const CompCar& b) { return a.PLID < b.PLID; });
  std::vector<IS_MCI> packets;
  for (std::size_t first = 0; first < cars.size(); first += kCarsPerPacket) {
    std::size_t count =
        std::min<std::size_t>(kCarsPerPacket, cars.size() - first);
    IS_MCI mci = zeroed<IS_MCI>();
    mci.Size =
        static_cast<byte>(offsetof(IS_MCI, Info) + count * sizeof(CompCar));
    mci.Type = ISP_MCI;
    mci.ReqI = 0;
    mci.NumC = static_cast<byte>(count);
    for (std::size_t i = 0; i < count; ++i)
      mci.Info[i] = cars[first + i];
    packets.push_back(mci);
  }
  return packets;
}

CompCar Race::recordAt(byte plid, std::uint32_t time) const {
  RaceMoment moment = at(time);
  const RaceCar* c = moment.car(plid);
  return c == nullptr ? zeroed<CompCar>() : c->record;
}

IS_CON Race::contactRecord(const RaceEvent& contact) const {
  IS_CON con = zeroed<IS_CON>();
  con.Size = sizeof(IS_CON);
  con.Type = ISP_CON;
  con.ReqI = 0;
  con.Zero = 0;
  con.SpClose =
      static_cast<word>(std::lround(contact.closingSpeed * 10) & 0x0FFF);
  con.Time = static_cast<word>(contact.time & 0xFFFF);
  auto fill = [&](byte plid, CarContact* car) {
    CompCar r = recordAt(plid, contact.time);
    car->PLID = plid;
    car->Info = r.Info;
    car->Sp2 = 0;
    car->Steer = static_cast<char>(r.AngVel > 0 ? 4 : 0);
    car->ThrBrk = 0;
    car->CluHan = 0;
    car->GearSp = 0;
    car->Speed = static_cast<byte>(
        std::min(255L, std::lround(r.Speed / kSpeedUnitsPerMps)));
    car->Direction = static_cast<byte>(r.Direction >> 8);
    car->Heading = static_cast<byte>(r.Heading >> 8);
    car->AccelF = 0;
    car->AccelR = 0;
    car->X = static_cast<std::int16_t>(r.X / 4096);  // 1/16 m
    car->Y = static_cast<std::int16_t>(r.Y / 4096);
  };
  fill(contact.plid, &con.A);
  fill(contact.other, &con.B);
  return con;
}

IS_RST Race::startRecord(byte reqi, std::uint32_t time) const {
  IS_RST rst = zeroed<IS_RST>();
  rst.Size = sizeof(IS_RST);
  rst.Type = ISP_RST;
  rst.ReqI = reqi;
  rst.Zero = 0;
  rst.RaceLaps = kLaps;
  rst.QualMins = 0;
  rst.NumP = static_cast<byte>(plidsInRace(time).size());
  rst.Timing = kTiming;
  std::memcpy(rst.Track, kTrack, sizeof(kTrack));
  rst.Weather = 0;
  rst.Wind = 0;
  rst.Flags = 0;
  rst.NumNodes = kNodes;
  rst.Finish = 0;
  rst.Split1 = splitNode(1);
  rst.Split2 = splitNode(2);
  rst.Split3 = splitNode(3);
  return rst;
}

// ---- The timing ----

std::int64_t Race::reachesMs(const Plan& plan, double distance,
                             std::int64_t fromMs, std::int64_t untilMs) const {
  auto at = [&](std::int64_t ms) {
    return motion(plan, static_cast<double>(ms) / 1000.0).distance;
  };
  if (at(untilMs) < distance)
    return -1;
  if (at(fromMs) >= distance)
    return fromMs;
  // The distance never falls as the replay time rises.
  std::int64_t lo = fromMs, hi = untilMs;
  while (hi - lo > 1) {
    std::int64_t mid = lo + (hi - lo) / 2;
    if (at(mid) >= distance)
      hi = mid;
    else
      lo = mid;
  }
  return hi;
}

void Race::pitBoxStand(const Plan& plan, byte plid, std::uint32_t* stops,
                       std::uint32_t* moves) const {
  *stops = *moves = 0;
  for (std::uint32_t t = secondsToHundredths(plan.pitEntry);
       t <= secondsToHundredths(plan.pitExit); ++t) {
    bool still =
        record(plan, plid, motion(plan, hundredthsToSeconds(t)), false).Speed ==
        0;
    if (still && *stops == 0)
      *stops = t;
    if (!still && *stops != 0) {
      *moves = t;
      return;
    }
  }
}

void Race::writeTiming() {
  using Kind = RaceTiming::Kind;
  const double lap = lapLength();
  const std::int64_t startMs = static_cast<std::int64_t>(startTime_) * 10;
  // Beyond any finish.
  const std::int64_t untilMs = 1000000;
  // The first hundredth whose report shows |distance| covered, given the
  // replay ms |ms| at which it was.
  auto toldAt = [&](const Plan& plan, double distance, std::int64_t ms) {
    std::uint32_t t = static_cast<std::uint32_t>((ms + 9) / 10);
    while (motion(plan, hundredthsToSeconds(t)).distance < distance)
      ++t;
    while (t > 0 &&
           motion(plan, hundredthsToSeconds(t - 1)).distance >= distance)
      --t;
    return t;
  };

  // Each car's crossings of the line, lap by lap, for as long as it races.
  struct Crossing {
    std::int64_t ms;
    std::uint32_t told;
  };
  std::vector<std::vector<Crossing>> crossings(plans_.size());
  std::uint32_t winner = UINT32_MAX;
  std::int64_t winnerMs = untilMs;
  for (std::size_t i = 0; i < plans_.size(); ++i) {
    const Plan& plan = plans_[i];
    std::int64_t from = startMs;
    for (int k = 1; k <= kLaps; ++k) {
      std::int64_t ms = reachesMs(plan, k * lap, from, untilMs);
      if (ms < 0 || !inRace(plan, static_cast<double>(ms) / 1000.0))
        break;
      crossings[i].push_back({ms, toldAt(plan, k * lap, ms)});
      from = ms;
    }
    if (static_cast<int>(crossings[i].size()) == kLaps &&
        crossings[i].back().told < winner) {
      winner = crossings[i].back().told;
      winnerMs = crossings[i].back().ms;
    }
  }
  replayLength_ = winner + kAfterFinishHundredths;

  // The winner finishes after its last lap; every other car the first time
  // it crosses the line after that.
  struct Finish {
    std::size_t index;
    std::size_t lap;  // into crossings[index]
  };
  std::vector<Finish> finishes;
  for (std::size_t i = 0; i < plans_.size(); ++i)
    for (std::size_t k = 0; k < crossings[i].size(); ++k)
      if (crossings[i][k].ms >= winnerMs &&
          crossings[i][k].told <= replayLength_) {
        crossings[i].resize(k + 1);  // no lap is told after the finish
        finishes.push_back({i, k});
        break;
      }
  std::stable_sort(
      finishes.begin(), finishes.end(), [&](const Finish& a, const Finish& b) {
        return crossings[a.index][a.lap].told < crossings[b.index][b.lap].told;
      });

  for (std::size_t i = 0; i < plans_.size(); ++i) {
    const Plan& plan = plans_[i];
    const byte plid = drivers_[i].plid;
    std::uint32_t standFrom = 0, standTo = 0;
    if (plan.pitEntry >= 0)
      pitBoxStand(plan, plid, &standFrom, &standTo);
    auto stopsBy = [&](std::uint32_t time) {
      return standFrom != 0 && time >= standFrom ? 1 : 0;
    };
    auto entry = [&](Kind kind, std::uint32_t time) {
      RaceTiming t{};
      t.kind = kind;
      t.time = time;
      t.plid = plid;
      t.atMs = time * 10;
      t.stops = stopsBy(time);
      return t;
    };
    // The splits of every lap it completes, and of the one it is on when
    // the replay ends or it retires, unless it has finished.
    const bool finished =
        std::any_of(finishes.begin(), finishes.end(),
                    [i](const Finish& f) { return f.index == i; });
    std::int64_t lastMs = static_cast<std::int64_t>(replayLength_) * 10;
    if (plan.retireAt >= 0)
      lastMs = std::min<std::int64_t>(lastMs,
                                      std::llround(plan.retireAt * 1000) - 1);
    const std::size_t lapsBegun = crossings[i].size() + (finished ? 0 : 1);
    std::int64_t lapStart = startMs;
    std::uint32_t best = UINT32_MAX;
    for (std::size_t k = 0; k < lapsBegun; ++k) {
      const bool completed = k < crossings[i].size();
      const std::int64_t lapEnd = completed ? crossings[i][k].ms : lastMs;
      for (int split = 1; split <= 3; ++split) {
        double d = (static_cast<double>(k) +
                    static_cast<double>(splitNode(split)) / kNodes) *
                   lap;
        std::int64_t ms = reachesMs(plan, d, lapStart, lapEnd);
        if (ms < 0)
          continue;
        RaceTiming t = entry(Kind::kSplit, toldAt(plan, d, ms));
        if (t.time > replayLength_ ||
            !inRace(plan, hundredthsToSeconds(t.time)))
          continue;
        t.atMs = static_cast<std::uint32_t>(ms);
        t.elapsedMs = static_cast<std::uint32_t>(ms - startMs);
        t.lapMs = static_cast<std::uint32_t>(ms - lapStart);
        t.lapsDone = static_cast<int>(k);
        t.split = split;
        timing_.push_back(t);
      }
      if (!completed || crossings[i][k].told > replayLength_)
        break;
      const Crossing& c = crossings[i][k];
      RaceTiming t = entry(Kind::kLap, c.told);
      t.atMs = static_cast<std::uint32_t>(c.ms);
      t.elapsedMs = static_cast<std::uint32_t>(c.ms - startMs);
      t.lapMs = static_cast<std::uint32_t>(c.ms - lapStart);
      t.lapsDone = static_cast<int>(k + 1);
      best = std::min(best, t.lapMs);
      t.bestMs = best;
      timing_.push_back(t);
      lapStart = c.ms;
    }
    auto lapsBy = [&](std::uint32_t time) {
      int laps = 0;
      for (const Crossing& c : crossings[i])
        laps += c.told <= time;
      return laps;
    };
    if (standFrom != 0 && standFrom <= replayLength_) {
      RaceTiming stop = entry(Kind::kPitStop, standFrom);
      stop.lapsDone = lapsBy(standFrom);
      timing_.push_back(stop);
    }
    if (standTo != 0 && standTo <= replayLength_) {
      RaceTiming done = entry(Kind::kPitDone, standTo);
      done.lapsDone = lapsBy(standTo);
      done.stoodMs =
          static_cast<std::uint32_t>(std::lround(kPitStopSeconds * 1000));
      timing_.push_back(done);
    }
  }

  for (std::size_t n = 0; n < finishes.size(); ++n) {
    const Finish& f = finishes[n];
    const RaceTiming* last = nullptr;
    for (const RaceTiming& t : timing_)
      if (t.kind == Kind::kLap && t.plid == drivers_[f.index].plid &&
          t.lapsDone == static_cast<int>(f.lap + 1))
        last = &t;
    RaceTiming finish = *last;
    finish.kind = Kind::kFinish;
    finish.place = static_cast<int>(n + 1);
    finish.lapMs = 0;
    timing_.push_back(finish);
    RaceTiming result = finish;
    result.kind = Kind::kResult;
    result.time = finish.time + kResultDelay;
    result.atMs = result.time * 10;
    result.results = static_cast<int>(n + 1);
    if (result.time <= replayLength_)
      timing_.push_back(result);
  }
  std::stable_sort(timing_.begin(), timing_.end(),
                   [this](const RaceTiming& a, const RaceTiming& b) {
                     if (a.time != b.time)
                       return a.time < b.time;
                     if (a.kind != b.kind)
                       return a.kind < b.kind;
                     return indexOf(a.plid) < indexOf(b.plid);
                   });
}

std::vector<RaceTiming> Race::resultsBy(std::uint32_t time) const {
  std::vector<RaceTiming> out;
  for (const RaceTiming& t : timing_)
    if (t.kind == RaceTiming::Kind::kResult && t.time <= time)
      out.push_back(t);
  std::sort(out.begin(), out.end(),
            [](const RaceTiming& a, const RaceTiming& b) {
              return a.place < b.place;
            });
  return out;
}

const RaceTiming* Race::fastestLap() const {
  const RaceTiming* fastest = nullptr;
  for (const RaceTiming& t : timing_)
    if (t.kind == RaceTiming::Kind::kLap &&
        (fastest == nullptr || t.lapMs < fastest->lapMs))
      fastest = &t;
  return fastest;
}

IS_SPX Race::splitRecord(const RaceTiming& split) const {
  IS_SPX spx = zeroed<IS_SPX>();
  spx.Size = sizeof(IS_SPX);
  spx.Type = ISP_SPX;
  spx.ReqI = 0;
  spx.PLID = split.plid;
  spx.STime = split.lapMs;
  spx.ETime = split.elapsedMs;
  spx.Split = static_cast<byte>(split.split);
  spx.Penalty = 0;
  spx.NumStops = static_cast<byte>(split.stops);
  spx.Sp3 = 0;
  return spx;
}

IS_LAP Race::lapRecord(const RaceTiming& lap) const {
  IS_LAP rec = zeroed<IS_LAP>();
  rec.Size = sizeof(IS_LAP);
  rec.Type = ISP_LAP;
  rec.ReqI = 0;
  rec.PLID = lap.plid;
  rec.LTime = lap.lapMs;
  rec.ETime = lap.elapsedMs;
  rec.LapsDone = static_cast<word>(lap.lapsDone);
  rec.Flags = 0;
  rec.Sp0 = 0;
  rec.Penalty = 0;
  rec.NumStops = static_cast<byte>(lap.stops);
  rec.Sp3 = 0;
  return rec;
}

IS_PIT Race::pitRecord(const RaceTiming& stop) const {
  IS_PIT pit = zeroed<IS_PIT>();
  pit.Size = sizeof(IS_PIT);
  pit.Type = ISP_PIT;
  pit.ReqI = 0;
  pit.PLID = stop.plid;
  pit.LapsDone = static_cast<word>(stop.lapsDone);
  pit.Flags = 0;
  pit.Sp0 = 0;
  pit.Penalty = 0;
  pit.NumStops = static_cast<byte>(stop.stops);
  pit.Sp3 = 0;
  // The crew's work is not modelled: no tyres named, no work bits.
  pit.Work = 0;
  pit.Spare = 0;
  return pit;
}

IS_PSF Race::pitDoneRecord(const RaceTiming& done) const {
  IS_PSF psf = zeroed<IS_PSF>();
  psf.Size = sizeof(IS_PSF);
  psf.Type = ISP_PSF;
  psf.ReqI = 0;
  psf.PLID = done.plid;
  psf.STime = done.stoodMs;
  psf.Spare = 0;
  return psf;
}

IS_FIN Race::finishRecord(const RaceTiming& finish) const {
  IS_FIN fin = zeroed<IS_FIN>();
  fin.Size = sizeof(IS_FIN);
  fin.Type = ISP_FIN;
  fin.ReqI = 0;
  fin.PLID = finish.plid;
  fin.TTime = finish.elapsedMs;
  fin.BTime = finish.bestMs;
  fin.SpA = 0;
  fin.NumStops = static_cast<byte>(finish.stops);
  fin.Confirm = kFinishConfirm;
  fin.SpB = 0;
  fin.LapsDone = static_cast<word>(finish.lapsDone);
  fin.Flags = 0;
  return fin;
}

IS_RES Race::resultRecord(const RaceTiming& result, byte reqi,
                          int results) const {
  const RaceDriver* d = driver(result.plid);
  IS_RES res = zeroed<IS_RES>();
  res.Size = sizeof(IS_RES);
  res.Type = ISP_RES;
  res.ReqI = reqi;
  res.PLID = result.plid;
  std::snprintf(res.UName, sizeof(res.UName), "%s", d->user.c_str());
  std::snprintf(res.PName, sizeof(res.PName), "%s", d->name.c_str());
  std::memcpy(res.Plate, d->plate.data(),
              std::min(d->plate.size(), sizeof(res.Plate)));
  std::memcpy(res.CName, kCar, sizeof(kCar) - 1);
  res.TTime = result.elapsedMs;
  res.BTime = result.bestMs;
  res.SpA = 0;
  res.NumStops = static_cast<byte>(result.stops);
  res.Confirm = kResultConfirm;
  res.SpB = 0;
  res.LapsDone = static_cast<word>(result.lapsDone);
  res.Flags = 0;
  res.ResultNum = static_cast<byte>(result.place - 1);
  res.NumRes = static_cast<byte>(results);
  res.PSeconds = 0;
  return res;
}

// ---- The script ----

void Race::writeScript() {
  using Kind = RaceScriptEvent::Kind;
  auto add = [&](Kind kind, std::uint32_t time, std::uint32_t end, byte plid,
                 byte other, int position) {
    RaceScriptEvent e{};
    e.kind = kind;
    e.timeMs = time * 10;
    e.endMs = end * 10;
    e.plid = plid;
    e.other = other;
    e.position = position;
    script_.push_back(e);
    return &script_.back();
  };
  for (const RaceEvent& e : events_) {
    switch (e.kind) {
      case RaceEvent::Kind::kStart:
        add(Kind::kStart, e.time, e.time, 0, 0, 0);
        break;
      case RaceEvent::Kind::kContact: {
        RaceScriptEvent* c =
            add(Kind::kContact, e.time, e.time, e.plid, e.other, 0);
        c->closingSpeed = e.closingSpeed;
        c->incident = isIncident(e);
        break;
      }
      case RaceEvent::Kind::kPitLane:
        break;  // a pit stop is told below, from entry to exit
      case RaceEvent::Kind::kRetire:
        add(Kind::kRetire, e.time, e.time, e.plid, 0, 0);
        break;
    }
  }
  for (std::size_t i = 0; i < plans_.size(); ++i) {
    const Plan& plan = plans_[i];
    byte plid = drivers_[i].plid;
    if (plan.pitEntry >= 0)
      add(Kind::kPitStop, secondsToHundredths(plan.pitEntry),
          secondsToHundredths(plan.pitExit), plid, 0, 0);
    for (const Loss& l : plan.losses) {
      if (l.yellow <= 0)
        continue;
      RaceScriptEvent* y =
          add(Kind::kYellow, secondsToHundredths(l.from),
              secondsToHundredths(l.from + l.yellow), plid, 0, 0);
      y->stopped = l.rate >= 1;
    }
  }

  // The finishes, as the timing has them; the spins, from the reports of
  // the cars while they spin.
  for (const RaceTiming& t : timing_)
    if (t.kind == RaceTiming::Kind::kFinish)
      add(Kind::kFinish, t.time, t.time, t.plid, 0, t.place);
  for (std::size_t i = 0; i < plans_.size(); ++i) {
    const Plan& plan = plans_[i];
    if (plan.spinAt < 0)
      continue;
    const byte plid = drivers_[i].plid;
    const std::uint32_t from = secondsToHundredths(plan.spinAt);
    const std::uint32_t to = secondsToHundredths(plan.spinAt + plan.spinTurn);
    std::uint32_t first = 0;
    for (std::uint32_t t = from; t <= to + 1; ++t) {
      const RaceMoment moment = at(t);
      const RaceCar* car = moment.car(plid);
      bool spinning = car != nullptr && isSpinning(car->record);
      if (spinning && first == 0)
        first = t;
      if (!spinning && first != 0) {
        add(Kind::kSpin, first, t, plid, 0, 0);
        break;
      }
    }
  }

  // The overtakes, as the car reports show them: every change of order
  // between two cars in the race at consecutive hundredths, neither of
  // them in the pit lane at either, is one; the moment is the first
  // hundredth that shows the new order.
  struct Place {
    int index;
    double distance;
    bool inPitLane;
  };
  auto order = [&](std::uint32_t time) {
    std::vector<Place> places;
    double t = hundredthsToSeconds(time);
    for (std::size_t i = 0; i < plans_.size(); ++i) {
      if (!inRace(plans_[i], t))
        continue;
      Motion m = motion(plans_[i], t);
      places.push_back({static_cast<int>(i), m.distance, m.inPitLane});
    }
    std::sort(places.begin(), places.end(),
              [&](const Place& a, const Place& b) {
                if (a.distance != b.distance)
                  return a.distance > b.distance;
                return drivers_[a.index].plid < drivers_[b.index].plid;
              });
    return places;
  };
  std::vector<Place> before = order(0);
  for (std::uint32_t time = 1; time <= replayLength_; ++time) {
    std::vector<Place> now = order(time);
    bool same = before.size() == now.size();
    for (std::size_t i = 0; same && i < now.size(); ++i)
      same = before[i].index == now[i].index;
    if (!same) {
      auto find = [](const std::vector<Place>& places, int index) {
        for (std::size_t i = 0; i < places.size(); ++i)
          if (places[i].index == index)
            return static_cast<int>(i);
        return -1;
      };
      for (std::size_t b = 0; b < now.size(); ++b) {
        for (std::size_t a = b + 1; a < now.size(); ++a) {
          // |b| is ahead of |a| now; was it behind before?
          int wasB = find(before, now[b].index);
          int wasA = find(before, now[a].index);
          if (wasB < 0 || wasA < 0 || wasB < wasA)
            continue;
          if (now[a].inPitLane || now[b].inPitLane || before[wasA].inPitLane ||
              before[wasB].inPitLane)
            continue;  // a pit stop, not an overtake
          add(Kind::kOvertake, time, time, drivers_[now[b].index].plid,
              drivers_[now[a].index].plid, static_cast<int>(b + 1));
        }
      }
    }
    before = std::move(now);
  }
  std::stable_sort(script_.begin(), script_.end(),
                   [](const RaceScriptEvent& a, const RaceScriptEvent& b) {
                     if (a.timeMs != b.timeMs)
                       return a.timeMs < b.timeMs;
                     return a.kind < b.kind;
                   });
}
