#include "race.h"

#include <algorithm>
#include <cmath>

#include "insim_ids.h"
#include "insim_util.h"

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 2 * kPi;
constexpr double kSpeedUnitsPerMs = 327.68;
constexpr int kCarsPerPacket = 8;

// The reference pace: flat out on the straights, braking for the bends.
constexpr double kBendSpeed = 36.0;    // m/s, about 1.1 g in a 120 m bend
constexpr double kAcceleration = 4.0;  // m/s^2 out of a bend
constexpr double kBraking = 9.0;       // m/s^2 into one
constexpr double kTopSpeed = 75.0;     // m/s, never reached on 500 m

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

// After the contact the slowed car loses this much of its pace within half
// a second, limps on for the rest of its CCI_YELLOW time, then gets its
// pace back over a few more seconds.
constexpr double kYellowLossRate = 0.65;
constexpr double kSlowingSeconds = 0.5;
constexpr double kYellowSeconds = 4.0;
constexpr double kRecoverySeconds = 2.0;

// The script: who touches, who pits, who retires, and when (seconds).
constexpr double kContactAt = 20.0;
constexpr byte kContactSlowed = 1;  // Ruth Okafor, slowed after the contact
constexpr byte kContactOther = 9;   // Tomas Berg
constexpr double kPitFrom = 28.0;   // the pit car takes the pit lane next
constexpr byte kPitCar = 2;         // Kai Moreno
constexpr double kRetireAt = 45.0;
constexpr byte kRetiringCar = 6;  // Dev Rao
// At 0:00 a car 0 s behind the reference pace is this far into lap 3.
constexpr double kStartSeconds = 22.0;

// A driver and the seconds it is behind a car at the reference pace, at
// the given replay seconds: eased from one to the next, so that its pace
// changes smoothly, and held after the last.
struct DriverScript {
  byte plid;
  const char* name;
  const char* plate;
  std::vector<std::pair<double, double>> keys;
};

// The race at 0:00, leader first. Who gains on whom, and when, makes the
// battles: see the tests for the moments they hold.
std::vector<DriverScript> script() {
  // clang-format off
  return {
      {7, "^1Alex ^7Brand", "SW 7", {{0, 0.0}, {100, 0.0}, {160, 0.3}}},
      {3, "^4Mia ^7Kovac", "SW 3", {{0, 0.7}, {24, -0.3}, {60, -1.5},
          {100, -1.0}, {130, 0.2}, {160, 0.6}, {200, 1.5}}},
      {12, "^2Jonas ^7Ferreira", "SW 12", {{0, 2.6}, {60, 2.8}, {100, 3.6},
          {160, 4.4}, {300, 6.5}}},
      {5, "^3Lena ^7Hart", "SW 5", {{0, 3.4}, {20, 4.4}, {60, 4.9},
          {100, 3.9}, {120, 3.4}, {300, 4.5}}},
      {9, "^5Tomas ^7Berg", "SW 9", {{0, 5.5}, {20, 5.5}, {60, 6.2},
          {300, 9.0}}},
      {1, "^6Ruth ^7Okafor", "SW 1", {{0, 6.3}, {20, 5.58}, {60, 5.4},
          {120, 4.6}}},
      {14, "^7Sam Quill", "SW 14", {{0, 8.9}, {26, 8.2}, {60, 7.4},
          {300, 10.5}}},
      {4, "^1Nico ^7Adler", "SW 4", {{0, 11.0}, {60, 11.4}, {300, 12.5}}},
      {10, "^4Ivy ^7Laurent", "SW 10", {{0, 12.2}, {40, 11.2}, {60, 10.0},
          {300, 11.0}}},
      {2, "^2Kai ^7Moreno", "SW 2", {{0, 14.5}, {300, 15.5}}},
      {8, "^3Yuki ^7Tanaka", "SW 8", {{0, 16.9}, {30, 17.0}, {60, 17.2},
          {300, 18.5}}},
      {6, "^0Dev ^7Rao", "SW 6", {{0, 17.6}, {30, 16.7}, {40, 16.65},
          {45, 18.5}}},
  };
  // clang-format on
}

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

// The share of its pace that the car slowed by the contact loses, |since|
// s after the contact.
double yellowLossRate(double since) {
  const double rate = kYellowLossRate;
  if (since < 0)
    return 0;
  if (since < kSlowingSeconds)
    return rate * since / kSlowingSeconds;
  if (since < kYellowSeconds)
    return rate;
  if (since < kYellowSeconds + kRecoverySeconds)
    return rate * (1 - (since - kYellowSeconds) / kRecoverySeconds);
  return 0;
}

// The seconds it has lost by then: yellowLossRate summed up.
double yellowLoss(double since) {
  const double rate = kYellowLossRate;
  if (since <= 0)
    return 0;
  if (since < kSlowingSeconds)
    return rate * since * since / (2 * kSlowingSeconds);
  double lost = rate * kSlowingSeconds / 2;
  if (since < kYellowSeconds)
    return lost + rate * (since - kSlowingSeconds);
  lost += rate * (kYellowSeconds - kSlowingSeconds);
  double u = std::min(since - kYellowSeconds, kRecoverySeconds);
  return lost + rate * (u - u * u / (2 * kRecoverySeconds));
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

Race::Race() {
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
  startTime_ = 2 * refLapTime_ + kStartSeconds;

  for (const DriverScript& d : script()) {
    drivers_.push_back({d.plid, d.name, d.plate});
    Plan plan;
    plan.keys = d.keys;
    if (d.plid == kContactSlowed)
      plan.yellowFrom = kContactAt;
    if (d.plid == kRetiringCar)
      plan.retireAt = kRetireAt;
    if (d.plid == kPitCar)
      planPitStop(&plan, kPitFrom);
    plans_.push_back(plan);
  }

  const std::uint32_t contact = secondsToHundredths(kContactAt);
  events_.push_back({RaceEvent::Kind::kContact, contact,
                     std::min(kContactSlowed, kContactOther),
                     std::max(kContactSlowed, kContactOther), 0});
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

double Race::behind(const Plan& plan, double t) const {
  const auto& keys = plan.keys;
  double out = keys.back().second;
  for (std::size_t i = 1; i < keys.size(); ++i) {
    if (t < keys[i].first) {
      double t0 = keys[i - 1].first, t1 = keys[i].first;
      double f = std::clamp((t - t0) / (t1 - t0), 0.0, 1.0);
      double eased = f * f * (3 - 2 * f);
      out = keys[i - 1].second + (keys[i].second - keys[i - 1].second) * eased;
      break;
    }
  }
  if (plan.yellowFrom >= 0)
    out += yellowLoss(t - plan.yellowFrom);
  if (plan.pitExit >= 0 && t >= plan.pitExit)
    out += plan.pitLoss;
  return out;
}

double Race::behindRate(const Plan& plan, double t) const {
  const auto& keys = plan.keys;
  double rate = 0;
  for (std::size_t i = 1; i < keys.size(); ++i) {
    if (t >= keys[i - 1].first && t < keys[i].first) {
      double t0 = keys[i - 1].first, t1 = keys[i].first;
      double f = (t - t0) / (t1 - t0);
      rate =
          (keys[i].second - keys[i - 1].second) / (t1 - t0) * 6 * f * (1 - f);
      break;
    }
  }
  if (plan.yellowFrom >= 0)
    rate += yellowLossRate(t - plan.yellowFrom);
  return rate;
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
  double time = startTime_ + t - behind(plan, t);
  m.distance = distanceForTime(time);
  double s = m.distance - std::floor(m.distance / lapLength()) * lapLength();
  m.speed = referenceSpeed(s) * std::max(0.0, 1 - behindRate(plan, t));
  return m;
}

void Race::planPitStop(Plan* plan, double from) const {
  plan->pitEntry = plan->pitExit = -1;
  plan->pitLoss = 0;
  double distance = motion(*plan, from).distance;
  double laps = std::ceil((distance - mainStraightStart()) / lapLength());
  double entryDistance = laps * lapLength() + mainStraightStart();
  double entryTime = timeForDistance(entryDistance);
  // The car's reference time rises with the replay time; find when it gets
  // to the entry.
  double lo = from, hi = from + 3 * refLapTime_;
  for (int i = 0; i < 60; ++i) {
    double mid = (lo + hi) / 2;
    if (startTime_ + mid - behind(*plan, mid) < entryTime)
      lo = mid;
    else
      hi = mid;
  }
  plan->pitEntryDistance = entryDistance;
  plan->pitEntry = std::round(hi * 100) / 100;
  plan->pitExit = plan->pitEntry + std::round(pitLaneSeconds() * 100) / 100;
  double exitTime = timeForDistance(entryDistance + kStraight);
  plan->pitLoss =
      startTime_ + plan->pitExit - behind(*plan, plan->pitExit) - exitTime;
}

bool Race::inRace(const Plan& plan, double t) const {
  return plan.retireAt < 0 || t < plan.retireAt;
}

bool Race::yellowAt(const Plan& plan, double t) const {
  return plan.yellowFrom >= 0 && t >= plan.yellowFrom &&
         t < plan.yellowFrom + kYellowSeconds;
}

CompCar Race::record(byte plid, const Motion& m, bool yellow) const {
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
  }
  CompCar r = zeroed<CompCar>();
  r.Node = static_cast<word>(static_cast<int>(s / lap * kNodes) % kNodes);
  r.Lap = static_cast<word>(std::floor(m.distance / lap) + 1);
  r.PLID = plid;
  r.Position = 0;  // the caller ranks the cars
  r.Info = yellow ? kCciYellow : 0;
  r.X = toUnits(x);
  r.Y = toUnits(y);
  r.Z = toUnits(heightAt(s));
  r.Speed = static_cast<word>(
      std::min(65535L, std::lround(m.speed * kSpeedUnitsPerMs)));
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
    car.record = record(car.plid, m, yellowAt(plan, t));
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
    if (e.kind != RaceEvent::Kind::kContact || time < e.time ||
        time >= e.time + kIncidentHundredths)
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
    double speed = std::max(kLeastBattleSpeed, a.Speed / kSpeedUnitsPerMs);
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
      static_cast<word>(std::lround(kContactClosingSpeed * 10) & 0x0FFF);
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
        std::min(255L, std::lround(r.Speed / kSpeedUnitsPerMs)));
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
