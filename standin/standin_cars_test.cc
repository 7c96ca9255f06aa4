/*
 * Checks CarPath from outside: how its cars are packed into packets, the shape of the path, the
 * motion along it, the race order and the limits on PLIDs and car counts. Expected values come
 * from the geometry constants or from comparing one report with another, so the tests hold no
 * table of positions. Whole records are compared byte by byte, which works because car() zeroes a
 * record before filling it.
 */
#include "standin_cars.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

constexpr double kUnits = 65536.0;

TEST(CarPath, ReportRoundPacksEightCarsToAPacket) {
  struct Row {
    int cars;
    std::vector<int> numc;
  } rows[] = {
      {0, {}}, {1, {1}}, {8, {8}}, {9, {8, 1}}, {12, {8, 4}}, {17, {8, 8, 1}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.cars);
    CarPath path(row.cars);
    std::vector<IS_MCI> round = path.reportRound(4321);
    ASSERT_EQ(round.size(), row.numc.size());
    // Runs on across the packets, so the second packet must begin with PLID 9.
    int plid = 1;
    for (std::size_t p = 0; p < round.size(); ++p) {
      const IS_MCI& mci = round[p];
      EXPECT_EQ(mci.Type, ISP_MCI);
      EXPECT_EQ(mci.NumC, row.numc[p]);
      // Eight cars give 228, which still fits the one-byte Size; nine would give 256.
      EXPECT_EQ(mci.Size, 4 + 28 * row.numc[p]);
      for (int i = 0; i < 8; ++i) {
        if (i < mci.NumC) {
          EXPECT_EQ(mci.Info[i].PLID, plid);
          const CompCar expected = path.car(plid, 4321);
          EXPECT_EQ(std::memcmp(&mci.Info[i], &expected, sizeof(CompCar)), 0);
          ++plid;
        } else {
          CompCar zero;
          std::memset(&zero, 0, sizeof(zero));
          EXPECT_EQ(std::memcmp(&mci.Info[i], &zero, sizeof(zero)), 0);
        }
      }
    }
  }
}

TEST(CarPath, CarsStayOnAClosedPathWithChangingHeight) {
  CarPath path(5);
  for (int plid = 1; plid <= 5; ++plid) {
    SCOPED_TRACE(plid);
    double low = 1e9, high = -1e9;
    // The slowest car here, number 5, needs 6480 hundredths a lap, so 20000 covers three laps for
    // each car, and steps of 37 pass close enough to the tops and bottoms for the 0.05 m
    // tolerance.
    for (std::uint32_t t = 0; t < 20000; t += 37) {
      const Vec v = path.position(plid, t);
      const double x = v.x / kUnits / CarPath::kSemiAxisX;
      const double y = v.y / kUnits / CarPath::kSemiAxisY;
      EXPECT_NEAR(x * x + y * y, 1.0, 1e-6);
      low = std::min(low, v.z / kUnits);
      high = std::max(high, v.z / kUnits);
    }
    EXPECT_NEAR(low, CarPath::kBaseHeight - CarPath::kHeightSwing, 0.05);
    EXPECT_NEAR(high, CarPath::kBaseHeight + CarPath::kHeightSwing, 0.05);
  }
  // Car 1 laps in kLapHundredths: the path closes.
  const Vec a = path.position(1, 1000);
  const Vec b = path.position(1, 1000 + CarPath::kLapHundredths);
  // Two units of slack, as the two times are divided and rounded separately.
  EXPECT_NEAR(a.x, b.x, 2);
  EXPECT_NEAR(a.y, b.y, 2);
  EXPECT_NEAR(a.z, b.z, 2);
}

TEST(CarPath, MotionIsSmoothAndMatchesSpeedAndDirection) {
  CarPath path(3);
  for (std::uint32_t t : {0u, 1500u, 2999u, 4500u, 123456u}) {
    SCOPED_TRACE(t);
    const CompCar now = path.car(2, t);
    const CompCar next = path.car(2, t + 1);  // 10 ms later
    const double dx = (next.X - now.X) / kUnits;
    const double dy = (next.Y - now.Y) / kUnits;
    // The step lasts a hundredth of a second, so metres times 100 are metres per second.
    const double metresPerSecond = std::hypot(dx, dy) * 100.0;
    EXPECT_NEAR(now.Speed / 327.68, metresPerSecond, 0.5);
    // Direction: 0 toward +Y, a quarter turn toward -X.
    const double expected = std::atan2(-dx, dy) / 6.283185307179586 * 65536.0;
    // Going through 16 bits makes the difference wrap: a Direction of 65530 against an expected
    // -10 gives 65540, which becomes 4. The 100 units allowed are about half a degree.
    const int diff = static_cast<std::int16_t>(
        static_cast<std::uint16_t>(now.Direction - std::lround(expected)));
    EXPECT_LE(std::abs(diff), 100);
    EXPECT_EQ(now.Heading, now.Direction);
  }
}

TEST(CarPath, PositionsAndLapsFollowTheRace) {
  CarPath path(4);
  // At the start car 1 leads and cars stand in PLID order.
  for (int plid = 1; plid <= 4; ++plid)
    EXPECT_EQ(path.car(plid, 0).Position, plid);
  // The same time gives the same report: a paused replay stands still.
  const CompCar a = path.car(3, 777);
  const CompCar b = path.car(3, 777);
  EXPECT_EQ(std::memcmp(&a, &b, sizeof(a)), 0);
  // Car 1 on its third lap after two laps' time and a bit.
  EXPECT_EQ(path.car(1, 2 * CarPath::kLapHundredths + 10).Lap, 3);
  // Positions stay a permutation of 1..4 as the field spreads.
  for (std::uint32_t t = 0; t < 200000; t += 9999) {
    // One bit for each position: 1 to 4 set bits 1 to 4, and a position given twice would leave
    // another bit clear.
    int seen = 0;
    for (int plid = 1; plid <= 4; ++plid)
      seen |= 1 << path.car(plid, t).Position;
    EXPECT_EQ(seen, 0b11110) << t;
  }
}

TEST(CarPath, UnknownPlidsAndCarCountLimits) {
  CarPath path(3);
  CompCar zero;
  std::memset(&zero, 0, sizeof(zero));
  for (int plid : {0, 4, -1, 300}) {
    const CompCar none = path.car(plid, 100);
    EXPECT_EQ(std::memcmp(&none, &zero, sizeof(zero)), 0) << plid;
  }
  EXPECT_EQ(CarPath(-5).cars(), 0);
  EXPECT_EQ(CarPath(1000).cars(), 255);
  std::vector<IS_MCI> round = CarPath(255).reportRound(0);
  // 31 full packets hold 248 cars, which leaves 7 for the last one.
  ASSERT_EQ(round.size(), 32u);
  EXPECT_EQ(round.back().NumC, 7);
  EXPECT_EQ(round.back().Info[6].PLID, 255);
}

}  // namespace
