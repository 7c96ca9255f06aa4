#include "standin_cars.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr int kNodesPerLap = 500;
constexpr int kCarsPerPacket = 8;

std::int32_t toUnits(double metres) {
  return static_cast<std::int32_t>(std::llround(metres * kUnitsPerMetre));
}

// An angle in radians as a 16-bit InSim angle, wrapped into 0..65535.
word toAngleWord(double radians) {
  double turns = radians / kTwoPi;
  turns -= std::floor(turns);
  return static_cast<word>(
      static_cast<std::uint32_t>(std::lround(turns * 65536.0)) & 0xFFFF);
}

}  // namespace

CarPath::CarPath(int cars) : cars_(std::clamp(cars, 0, 255)) {}

double CarPath::progress(int plid, std::uint32_t replayHundredths) const {
  // Each car is 2% slower than the one before it, and starts a share of a
  // lap behind it, so the field spreads out and the order changes.
  const double lap = kLapHundredths * (1.0 + 0.02 * (plid - 1));
  return replayHundredths / lap - static_cast<double>(plid - 1) / cars_;
}

Vec CarPath::position(int plid, std::uint32_t replayHundredths) const {
  const CompCar record = car(plid, replayHundredths);
  return Vec{record.X, record.Y, record.Z};
}

CompCar CarPath::car(int plid, std::uint32_t replayHundredths) const {
  CompCar record;
  std::memset(&record, 0, sizeof(record));
  if (plid < 1 || plid > cars_)
    return record;

  const double laps = progress(plid, replayHundredths);
  const double whole = std::floor(laps);
  const double theta = kTwoPi * (laps - whole);

  // Anticlockwise round the ellipse, seen from above; two hills a lap.
  const double x = kSemiAxisX * std::cos(theta);
  const double y = kSemiAxisY * std::sin(theta);
  const double z = kBaseHeight + kHeightSwing * std::sin(2.0 * theta);

  // Velocity: the path's tangent times the angular rate of this car.
  const double lapSeconds = kLapHundredths * (1.0 + 0.02 * (plid - 1)) / 100.0;
  const double rate = kTwoPi / lapSeconds;
  const double vx = -kSemiAxisX * std::sin(theta) * rate;
  const double vy = kSemiAxisY * std::cos(theta) * rate;
  const double speed = std::sqrt(vx * vx + vy * vy);

  int position = 1;
  for (int other = 1; other <= cars_; ++other) {
    if (other != plid && progress(other, replayHundredths) > laps)
      ++position;
  }

  record.Node = static_cast<word>((laps - whole) * kNodesPerLap);
  record.Lap = static_cast<word>(whole < 0 ? 0 : whole + 1);
  record.PLID = static_cast<byte>(plid);
  record.Position = static_cast<byte>(position);
  record.Info = 0;
  record.X = toUnits(x);
  record.Y = toUnits(y);
  record.Z = toUnits(z);
  record.Speed = static_cast<word>(std::lround(speed * 327.68));
  // Direction of motion, 0 toward +Y and a quarter turn toward -X; the cars
  // do not slide, so they face where they go.
  record.Direction = toAngleWord(std::atan2(-vx, vy));
  record.Heading = record.Direction;
  record.AngVel = 0;
  return record;
}

std::vector<IS_MCI> CarPath::reportRound(std::uint32_t replayHundredths) const {
  std::vector<IS_MCI> packets;
  for (int first = 1; first <= cars_; first += kCarsPerPacket) {
    const int count = std::min(kCarsPerPacket, cars_ - first + 1);
    IS_MCI mci;
    std::memset(&mci, 0, sizeof(mci));
    mci.Size =
        static_cast<byte>(offsetof(IS_MCI, Info) + count * sizeof(CompCar));
    mci.Type = ISP_MCI;
    mci.ReqI = 0;
    mci.NumC = static_cast<byte>(count);
    for (int i = 0; i < count; ++i)
      mci.Info[i] = car(first + i, replayHundredths);
    packets.push_back(mci);
  }
  return packets;
}
