#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <iostream>
#include <limits>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "director.h"
#include "linked_director_test.h"
#include "standin_cars.h"
#include "standin_sim.h"

namespace {

using Bytes = LinkedDirectorTest::Bytes;

constexpr std::int32_t kMetre = 65536;
constexpr byte kViewed = 7;  // PLID of the viewed car in these tests

// Little-endian writers, so that the expected packets are spelt out byte by
// byte rather than through the record the code under test fills; their
// request identifiers and flags too are the numbers the wire carries.
void put16(Bytes& b, std::uint16_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put32(Bytes& b, std::uint32_t v) {
  for (int shift = 0; shift < 32; shift += 8)
    b.push_back(static_cast<std::uint8_t>(v >> shift));
}
void putFloat(Bytes& b, float f) {
  std::uint32_t bits;
  std::memcpy(&bits, &f, sizeof(bits));
  put32(b, bits);
}

// The move packet the camera must send, as wire bytes.
Bytes movePacket(std::int32_t x, std::int32_t y, std::int32_t z, word heading,
                 word pitch, float fov, word time = 900) {
  Bytes b = {32, ISP_CPP, 66, 0};
  put32(b, static_cast<std::uint32_t>(x));
  put32(b, static_cast<std::uint32_t>(y));
  put32(b, static_cast<std::uint32_t>(z));
  put16(b, heading);
  put16(b, pitch);
  put16(b, 0);       // R
  b.push_back(255);  // ViewPLID
  b.push_back(255);  // InGameCam
  putFloat(b, fov);
  put16(b, time);
  put16(b, 8);  // Flags
  return b;
}

struct Car {
  byte plid;
  std::int32_t x, y, z;
};

// Car records laid out as in IS_MCI, header included; |size| and |numc|
// are written as given, and only |size| bytes are kept.
Bytes carReport(const std::vector<Car>& cars, int numc, int size,
                byte type = ISP_MCI) {
  Bytes b(4 + 28 * cars.size(), 0);
  b[0] = static_cast<std::uint8_t>(size);
  b[1] = type;
  b[3] = static_cast<std::uint8_t>(numc);
  for (std::size_t i = 0; i < cars.size(); ++i) {
    std::uint8_t* rec = b.data() + 4 + 28 * i;
    rec[4] = cars[i].plid;
    std::memcpy(rec + 8, &cars[i].x, 4);
    std::memcpy(rec + 12, &cars[i].y, 4);
    std::memcpy(rec + 16, &cars[i].z, 4);
  }
  b.resize(size);
  return b;
}

Bytes carReport(const std::vector<Car>& cars) {
  return carReport(cars, static_cast<int>(cars.size()),
                   static_cast<int>(4 + 28 * cars.size()));
}

Bytes placeReply(std::int32_t x, std::int32_t y, std::int32_t z) {
  Bytes b = {32, ISP_CPP, 177, 0};
  put32(b, static_cast<std::uint32_t>(x));
  put32(b, static_cast<std::uint32_t>(y));
  put32(b, static_cast<std::uint32_t>(z));
  b.resize(32, 0);
  b[24 + 3] = 0x42;  // a FOV that must be ignored (32.0)
  return b;
}

// The global connection `insim`, joined to a stand-in simulator, with the
// director state at its initial values. Packets are handed to the handlers
// through the connection exactly as the packet loop does.
class TrackingCameraTest : public LinkedDirectorTest {
 protected:
  // Receives |bytes| and runs mci_message on it; returns its console output.
  std::string deliver(const Bytes& bytes) {
    receive(bytes);
    CaptureStdout out;
    MutexLock lock(&directorLock);
    mci_message();
    return out.text();
  }

  std::string place(std::int32_t x, std::int32_t y, std::int32_t z) {
    receive(placeReply(x, y, z));
    CaptureStdout out;
    MutexLock lock(&directorLock);
    placeCamera(*static_cast<const IS_CPP*>(insim.get_packet()));
    return out.text();
  }

  void track(int plid) {
    MutexLock lock(&directorLock);
    isTracking = true;
    lookAt = plid;
  }
};

// The camera placed at the origin; one car at (x, y, z), the camera at
// height camH.
struct Framing {
  const char* name;
  std::int32_t camH;
  std::int32_t x, y, z;
  word heading;
  word pitch;
  float fov;
};

TEST_F(TrackingCameraTest, WorkedFramingsOnTheWire) {
  const Framing cases[] = {
      {"car 100 m toward +X", 0, 100 * kMetre, 0, 0, 16366, 0, 10.0f},
      {"car 100 m toward -Y", 0, 0, -100 * kMetre, 0, 0, 0, 10.0f},
      {"car 100 m toward +Y", 0, 0, 100 * kMetre, 0, 32804, 0, 10.0f},
      {"car 100 m toward -X", 0, -100 * kMetre, 0, 0, 49170, 0, 10.0f},
      {"camera 10 m above", 10 * kMetre, 100 * kMetre, 0, 0, 16366, 940, 10.0f},
      {"car 10 m above", 0, 100 * kMetre, 0, 10 * kMetre, 16366, 64596, 10.0f},
      {"car at 20 m", 0, 20 * kMetre, 0, 0, 16366, 0, 50.0f},
      {"car at 16 m, field of view capped", 0, 16 * kMetre, 0, 0, 16366, 0,
       60.0f},
      {"car at 1000 m", 0, 1000 * kMetre, 0, 0, 16366, 0, 1.0f},
  };
  track(kViewed);
  for (const Framing& c : cases) {
    SCOPED_TRACE(c.name);
    place(0, 0, c.camH);
    EXPECT_EQ(deliver(carReport({{kViewed, c.x, c.y, c.z}})), "");
    EXPECT_THAT(sent(), ::testing::ElementsAre(movePacket(
                            0, 0, c.camH, c.heading, c.pitch, c.fov)));
  }
}

TEST_F(TrackingCameraTest, PlacingWritesTwoLinesAndMovesTheBox) {
  EXPECT_EQ(place(100, -200, 300),
            "/o message: placing camera here.\nx:100\ty:-200\tz:300\n");
  {
    MutexLock lock(&directorLock);
    EXPECT_EQ(camX, 100);
    EXPECT_EQ(camY, -200);
    EXPECT_EQ(camH, 300);
    EXPECT_EQ(camMaxX, 100);
    EXPECT_EQ(camMinX, 100);
    EXPECT_EQ(camMaxY, -200);
    EXPECT_EQ(camMinY, -200);
  }
  // Placing sends nothing; a later reply replaces the point.
  EXPECT_TRUE(sent().empty());
  place(5 * kMetre, 6 * kMetre, 7 * kMetre);
  MutexLock lock(&directorLock);
  EXPECT_EQ(camMinX, 5 * kMetre);
  EXPECT_EQ(camMaxY, 6 * kMetre);
  EXPECT_EQ(camH, 7 * kMetre);
}

TEST_F(TrackingCameraTest, UnplacedCameraMovesFromItsStartingPoint) {
  track(kViewed);
  // Start point (-200 m, 200 m, 60 m); the car 100 m further toward -Y.
  deliver(carReport({{kViewed, -200 * kMetre, 100 * kMetre, 60 * kMetre}}));
  EXPECT_THAT(sent(),
              ::testing::ElementsAre(movePacket(-200 * kMetre, 200 * kMetre,
                                                60 * kMetre, 0, 0, 10.0f)));
}

TEST_F(TrackingCameraTest, CameraStandingOnTheCar) {
  place(5 * kMetre, 7 * kMetre, 2 * kMetre);
  track(kViewed);
  deliver(carReport({{kViewed, 5 * kMetre, 7 * kMetre, 0}}));
  EXPECT_THAT(sent(), ::testing::ElementsAre(movePacket(
                          5 * kMetre, 7 * kMetre, 2 * kMetre, 0, 0, 60.0f)));
}

TEST_F(TrackingCameraTest, OnlyTheFirstRecordOfTheViewedCarIsUsed) {
  place(0, 0, 0);
  track(kViewed);
  deliver(carReport({{3, 0, 100 * kMetre, 0},
                     {kViewed, 100 * kMetre, 0, 0},
                     {kViewed, -100 * kMetre, 0, 0}}));
  EXPECT_THAT(sent(),
              ::testing::ElementsAre(movePacket(0, 0, 0, 16366, 0, 10.0f)));
}

TEST_F(TrackingCameraTest, NoMoveWithoutTrackingOrViewedCar) {
  place(0, 0, 0);
  const Bytes report = carReport({{1, 100 * kMetre, 0, 0},
                                  {kViewed, 100 * kMetre, 0, 0},
                                  {255, 100 * kMetre, 0, 0}});
  struct Row {
    const char* name;
    bool tracking;
    int lookAtPlid;
  } rows[] = {
      {"tracking off", false, kViewed},
      {"viewed car not reported", true, 9},
      {"no car viewed yet: -1 is not PLID 255", true, -1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    {
      MutexLock lock(&directorLock);
      isTracking = row.tracking;
      lookAt = row.lookAtPlid;
    }
    EXPECT_EQ(deliver(report), "");
    EXPECT_TRUE(sent().empty());
  }
}

TEST_F(TrackingCameraTest, TransitionIsCutWhenTheCameraTypeChanged) {
  place(0, 0, 0);
  track(kViewed);
  {
    MutexLock lock(&directorLock);
    camType = 3;
  }
  const Bytes report = carReport({{kViewed, 100 * kMetre, 0, 0}});
  deliver(report);
  deliver(report);
  EXPECT_THAT(sent(), ::testing::ElementsAre(
                          movePacket(0, 0, 0, 16366, 0, 10.0f, 0),
                          movePacket(0, 0, 0, 16366, 0, 10.0f, 900)));
}

// The walk reads a record only when it lies inside NumC, the eight records
// of IS_MCI and the packet's Size. The receive buffer still holds the bytes
// of an earlier, longer packet in which every record is the viewed car, so
// a walk that strays past any bound finds it there.
TEST_F(TrackingCameraTest, WalkStaysInsideNumCEightAndSize) {
  place(0, 0, 0);
  track(kViewed);
  std::vector<Car> stale(9, Car{kViewed, 100 * kMetre, 0, 0});
  Bytes filler = carReport(stale, 9, 4 + 28 * 9, ISP_BTN);
  filler.resize(252);
  filler[0] = 252;

  std::vector<Car> others;
  for (byte plid = 11; plid <= 18; ++plid)
    others.push_back(Car{plid, 0, 100 * kMetre, 0});
  std::vector<Car> viewedLast = others;
  viewedLast[7] = Car{kViewed, 100 * kMetre, 0, 0};

  struct Row {
    const char* name;
    std::vector<Car> cars;
    int numc, size;
    std::size_t moves;
  } rows[] = {
      {"two cars in 60 bytes, viewed second",
       {others[0], viewedLast[7]},
       2,
       60,
       1},
      {"NumC 2: third record not read", {others[0], others[1]}, 2, 60, 0},
      {"NumC 3 beyond Size 60", {others[0], others[1]}, 3, 60, 0},
      {"viewed third record cut by Size 84",
       {others[0], others[1], viewedLast[7]},
       3,
       84,
       0},
      {"NumC 9: no ninth record", others, 9, 228, 0},
      {"NumC 255 reads the eight", viewedLast, 255, 228, 1},
      {"NumC 0", {viewedLast[7]}, 0, 228, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    receive(filler);
    std::vector<Car> cars = row.cars;
    cars.resize(8, Car{0, 0, 0, 0});
    Bytes report = carReport(cars, row.numc, 228);
    report.resize(row.size);
    report[0] = static_cast<std::uint8_t>(row.size);
    EXPECT_EQ(deliver(report), "");
    EXPECT_EQ(sent().size(), row.moves);
  }
}

// Pitch past the tangent's pole, and close to it, is held at a quarter turn
// toward the car: the camera 10 m above or below, the car d away.
TEST_F(TrackingCameraTest, PitchNeverFlipsOnTheWire) {
  track(kViewed);
  struct Row {
    const char* name;
    std::int32_t camH, carZ, d;
    word pitch;
  } rows[] = {
      {"below, 9 m", 10 * kMetre, 0, 9 * kMetre, 16226},
      {"below, 5 m: past the pole", 10 * kMetre, 0, 5 * kMetre, 16384},
      {"above, 9 m", 0, 10 * kMetre, 9 * kMetre, 49310},
      {"above, 5 m: past the pole", 0, 10 * kMetre, 5 * kMetre, 49152},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    place(0, 0, row.camH);
    deliver(carReport({{kViewed, row.d, 0, row.carZ}}));
    std::vector<Bytes> moves = sent();
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0][18] | moves[0][19] << 8, row.pitch);
  }
}

// A stand-in report round of twelve cars comes as two packets; the viewed
// car is in the second. The camera stays on its placed point: the box holds
// it there.
TEST_F(TrackingCameraTest, FollowsACarOfTheStandInModel) {
  CarPath path(12);
  place(0, 0, 20 * kMetre);
  track(10);
  const std::uint32_t t = 1234;
  // Car 10 at 12.34 s: 266.7 m toward -X, 68.7 m toward +Y, 2.74 m up.
  const Vec car = path.position(10, t);
  ASSERT_EQ(car.x, -17478122);
  ASSERT_EQ(car.y, 4501730);
  ASSERT_EQ(car.z, 179778);
  for (const IS_MCI& mci : path.reportRound(t))
    deliver(Bytes(reinterpret_cast<const std::uint8_t*>(&mci),
                  reinterpret_cast<const std::uint8_t*>(&mci) + mci.Size));
  // d = 18048554 units (275.40 m). Heading: atan2(17478122, -4501730) =
  // 1.82288 rad, times -182.04445 and 57.2337, is -18992.7, sent as 46544.
  // Pitch: (179778 - 1310720) / d = -0.0626611, times 0.9, whose tangent
  // times the same factors is 588.2. FOV: 65536000 / d = 3.6310942.
  EXPECT_THAT(sent(), ::testing::ElementsAre(movePacket(
                          0, 0, 20 * kMetre, 46544, 588, 3.6310942f)));
}

// The position step on one axis, with a box wide enough to show the step
// itself, then with the single-point box the program always has.
TEST(CalculateNewCameraPos, StepsAndClamp) {
  struct Row {
    const char* name;
    std::int32_t cam, target, lo, hi, expected;
  } rows[] = {
      {"half a metre below: step taken and undone", 0, 32768, -kMetre * 100,
       kMetre * 100, 0},
      {"half a metre above: one metre down, past it", 0, -32768, -kMetre * 100,
       kMetre * 100, -kMetre},
      {"far below: one metre up", 0, 10 * kMetre, -kMetre * 100, kMetre * 100,
       kMetre},
      {"far above: one metre down", 0, -10 * kMetre, -kMetre * 100,
       kMetre * 100, -kMetre},
      {"on the target: stays", 5, 5, -kMetre * 100, kMetre * 100, 5},
      {"half a metre below, point box", 0, 32768, 0, 0, 0},
      {"half a metre above, point box", 0, -32768, 0, 0, 0},
      {"clamped to the box's top", kMetre * 100, kMetre * 200, 0, kMetre * 100,
       kMetre * 100},
      {"at the int32 top, no overflow", std::numeric_limits<int>::max() - 5,
       std::numeric_limits<int>::max(), std::numeric_limits<int>::max() - 5,
       std::numeric_limits<int>::max() - 5,
       std::numeric_limits<int>::max() - 5},
      {"at the int32 bottom, no overflow", std::numeric_limits<int>::min() + 5,
       std::numeric_limits<int>::min(), std::numeric_limits<int>::min() + 5,
       std::numeric_limits<int>::min() + 5,
       std::numeric_limits<int>::min() + 5},
  };
  MutexLock lock(&directorLock);
  resetDirectorState();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // X and Y follow the same rule; run the row on each, the other axis
    // held still on its target.
    camX = row.cam;
    camMinX = row.lo;
    camMaxX = row.hi;
    camY = camMinY = camMaxY = 0;
    calculateNewCameraPos(row.target, 0);
    EXPECT_EQ(camX, row.expected);
    EXPECT_EQ(camY, 0);

    camY = row.cam;
    camMinY = row.lo;
    camMaxY = row.hi;
    camX = camMinX = camMaxX = 0;
    calculateNewCameraPos(0, row.target);
    EXPECT_EQ(camY, row.expected);
    EXPECT_EQ(camX, 0);
  }
  resetDirectorState();
}

TEST(TrackingCameraDistance, HorizontalAndUnwrapped) {
  EXPECT_EQ(distance(0, 0, 3 * kMetre, -4 * kMetre), 5.0f * kMetre);
  EXPECT_EQ(distance(-3, 4, 0, 0), 5.0f);
  EXPECT_EQ(distance(7, 7, 7, 7), 0.0f);
  // Points more than 2^31 apart: the difference does not wrap.
  const std::int32_t top = std::numeric_limits<std::int32_t>::max();
  const std::int32_t bottom = std::numeric_limits<std::int32_t>::min();
  EXPECT_EQ(distance(top, 0, bottom, 0), 4294967296.0f);
}

}  // namespace
