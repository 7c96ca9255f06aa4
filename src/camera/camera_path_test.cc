#include "camera_path.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "insim.h"
#include "insim_ids.h"
#include "saved_camera.h"

namespace {

constexpr double kMetre = 65536;
constexpr word kDegree = 182;  // near enough: 65536 / 360 = 182.04

// A saved camera at |stamp| hundredths, |x| metres east, looking along
// |heading|; the other channels are fixed unless a test sets them.
savedCamera cam(std::uint32_t stamp, double x, word heading = 0,
                float fov = 60.0f, word flags = kCppFreeView,
                bool cut = false) {
  savedCamera c{};
  c.timeStamp = stamp;
  c.CPP.Size = sizeof(IS_CPP);
  c.CPP.Type = ISP_CPP;
  c.CPP.Pos = {static_cast<std::int32_t>(x * kMetre), 5 * 65536, 10 * 65536};
  c.CPP.H = heading;
  c.CPP.P = 60000;
  c.CPP.R = 0;
  c.CPP.FOV = fov;
  c.CPP.Flags = flags;
  c.cut = cut;
  return c;
}

savedCamera cutCam(std::uint32_t stamp, double x) {
  return cam(stamp, x, 0, 60.0f, kCppFreeView, true);
}

double xMetres(const PathView& v) { return v.x / kMetre; }

// The slope of X, in m/s, just before (side -1) or just after (side +1)
// replay time |ms|.
double xSlope(const CameraPath& path, double ms, int side) {
  const double h = 1e-3;  // ms
  double a = xMetres(path.viewAt(ms));
  double b = xMetres(path.viewAt(ms + side * h));
  return (b - a) / (side * h) * 1000;
}

TEST(CameraPathTest, EachStampShowsItsSavedView) {
  struct Row {
    const char* name;
    std::vector<savedCamera> cameras;
  } rows[] = {
      {"one camera", {cam(100, 3)}},
      {"in order", {cam(100, 0), cam(300, 20), cam(450, -7), cam(900, 40)}},
      {"out of order", {cam(900, 40), cam(100, 0), cam(450, -7), cam(300, 20)}},
      {"a cut inside", {cam(100, 0), cam(300, 20), cutCam(450, -7)}},
      {"flags change", {cam(100, 0), cam(300, 20, 0, 60.0f, 0x2008)}},
      {"long gaps", {cam(0, 0), cam(4000000000u, 1000)}},
  };
  for (const Row& row : rows) {
    CameraPath path(row.cameras);
    for (const savedCamera& c : row.cameras) {
      PathView v = path.viewAt(c.timeStamp * 10.0);
      EXPECT_EQ(c.CPP.Pos.x, pathPosition(v.x)) << row.name;
      EXPECT_EQ(c.CPP.Pos.y, pathPosition(v.y)) << row.name;
      EXPECT_EQ(c.CPP.Pos.z, pathPosition(v.z)) << row.name;
      EXPECT_EQ(c.CPP.H, pathAngle(v.heading)) << row.name;
      EXPECT_EQ(c.CPP.P, pathAngle(v.pitch)) << row.name;
      EXPECT_EQ(c.CPP.R, pathAngle(v.roll)) << row.name;
      EXPECT_EQ(c.CPP.FOV, static_cast<float>(v.fov)) << row.name;
      EXPECT_EQ(c.CPP.Flags, v.flags) << row.name;
    }
  }
}

TEST(CameraPathTest, HoldsBeforeTheFirstStampAndAfterTheLast) {
  CameraPath path({cam(300, 20), cam(100, 0), cam(500, 5)});
  struct Row {
    double ms;
    double x;  // metres
  } rows[] = {
      {-1e9, 0}, {0, 0},    {999, 0},  {1000, 0},  // before camera 1
      {5000, 5}, {5001, 5}, {1e12, 5},             // after camera 2
  };
  for (const Row& row : rows)
    EXPECT_DOUBLE_EQ(row.x, xMetres(path.viewAt(row.ms))) << row.ms;
}

TEST(CameraPathTest, InnerKeyframesTakeTheParabolasSlope) {
  // Stamps unevenly spaced; X in metres; the slope in m/s worked out by
  // hand from (d1 s0 + d0 s1) / (d0 + d1).
  struct Row {
    const char* name;
    std::uint32_t t0, t1, t2;  // hundredths
    double x0, x1, x2;         // metres
    double slope;              // at the middle keyframe, m/s
  } rows[] = {
      // s0 = 10 m/s over 1 s, s1 = 15 m/s over 2 s: (2*10 + 1*15) / 3.
      {"speeding up", 0, 100, 300, 0, 10, 40, 35.0 / 3},
      // A turn back: s0 = 10, s1 = -5 over 2 s: (2*10 - 5) / 3 = 5.
      {"turning back", 0, 100, 300, 0, 10, 0, 5},
      // Evenly spaced, the mean of the chords.
      {"even", 100, 200, 300, 0, 4, 6, 3},
      // A level stretch after a climb: s0 = 2, s1 = 0 over 0.5 s:
      // (0.5*2 + 4*0) / 4.5.
      {"long then short", 0, 400, 450, 0, 8, 8, 1 / 4.5},
  };
  for (const Row& row : rows) {
    CameraPath path(
        {cam(row.t0, row.x0), cam(row.t1, row.x1), cam(row.t2, row.x2)});
    double at = row.t1 * 10.0;
    EXPECT_NEAR(row.slope, xSlope(path, at, -1), 1e-3) << row.name;
    EXPECT_NEAR(row.slope, xSlope(path, at, +1), 1e-3) << row.name;
    // The ends ease in and out.
    EXPECT_NEAR(0, xSlope(path, row.t0 * 10.0, +1), 1e-3) << row.name;
    EXPECT_NEAR(0, xSlope(path, row.t2 * 10.0, -1), 1e-3) << row.name;
  }
}

TEST(CameraPathTest, BetweenTwoKeyframesEasesInAndOut) {
  // Zero slopes at both ends: the cubic 3u^2 - 2u^3, half way at the middle.
  CameraPath path({cam(100, 0), cam(300, 40)});
  struct Row {
    double ms;
    double x;
  } rows[] = {
      {1000, 0},  {1500, 40 * (3 * 0.0625 - 2 * 0.015625)},  // u = 1/4
      {2000, 20}, {2500, 40 * (3 * 0.5625 - 2 * 0.421875)},  // u = 3/4
      {3000, 40},
  };
  for (const Row& row : rows)
    EXPECT_NEAR(row.x, xMetres(path.viewAt(row.ms)), 1e-9) << row.ms;
}

TEST(CameraPathTest, SegmentsBreakAtCutsEqualStampsAndFlags) {
  const word kOther = kCppFreeView | 0x2000;
  struct Row {
    const char* name;
    std::vector<savedCamera> cameras;
    std::vector<double> starts;  // each segment's first stamp, ms
  } rows[] = {
      {"one segment", {cam(100, 0), cam(200, 1), cam(300, 2)}, {1000}},
      {"a cut", {cam(100, 0), cam(200, 1), cutCam(300, 2)}, {1000, 3000}},
      {"a cut first changes nothing", {cutCam(100, 0), cam(200, 1)}, {1000}},
      {"equal stamps",
       {cam(100, 0), cam(200, 1), cam(200, 2), cam(300, 3)},
       {1000, 2000}},
      {"three at one stamp",
       {cam(200, 0), cam(200, 1), cam(200, 2)},
       {2000, 2000, 2000}},
      {"flags change and change back",
       {cam(100, 0), cam(200, 1, 0, 60.0f, kOther), cam(300, 2)},
       {1000, 2000, 3000}},
      {"out of order, equal stamps",
       {cam(300, 3), cam(200, 2), cam(100, 0), cam(200, 1)},
       {1000, 2000}},
  };
  for (const Row& row : rows) {
    CameraPath path(row.cameras);
    ASSERT_EQ(row.starts.size(), path.segmentCount()) << row.name;
    for (std::size_t s = 0; s < row.starts.size(); ++s)
      EXPECT_EQ(row.starts[s], path.segmentStartMs(s)) << row.name << " " << s;
  }
}

TEST(CameraPathTest, AfterASegmentItsLastViewHoldsThenTheNextJumps) {
  // Cameras at 0 m, 10 m (end of the first segment), then a cut to 100 m
  // and on to 110 m.
  CameraPath path({cam(100, 0), cam(200, 10), cutCam(500, 100), cam(600, 110)});
  struct Row {
    double ms;
    std::size_t segment;
    double x;
  } rows[] = {
      {1500, 0, 5},                                     // half way, by symmetry
      {2000, 0, 10},  {3000, 0, 10},  {4999.9, 0, 10},  // held
      {5000, 1, 100}, {6000, 1, 110}, {9000, 1, 110},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(row.segment, path.segmentAt(row.ms)) << row.ms;
    EXPECT_NEAR(row.x, xMetres(path.viewAt(row.ms)), 1e-9) << row.ms;
  }
  // A segment asked for past its end keeps its last view: the look-ahead
  // of the tick before a cut never shows the next segment.
  EXPECT_NEAR(10, xMetres(path.viewIn(0, 5500)), 1e-9);
  // And asked for before its start, its first view.
  EXPECT_NEAR(100, xMetres(path.viewIn(1, 2000)), 1e-9);
  EXPECT_EQ(2000, path.segmentEndMs(0));
  EXPECT_EQ(6000, path.segmentEndMs(1));
  EXPECT_EQ((std::vector<double>{1000, 2000}), path.segmentStampsMs(0));
  EXPECT_EQ((std::vector<double>{5000, 6000}), path.segmentStampsMs(1));
}

TEST(CameraPathTest, EqualStampsShowTheLaterCameraInListOrder) {
  struct Row {
    const char* name;
    std::vector<savedCamera> cameras;
    double before, at;  // metres: just before the shared stamp, and at it
  } rows[] = {
      {"in order", {cam(100, 0), cam(200, 7), cam(200, 9)}, 7, 9},
      {"the list's order, not the values'",
       {cam(100, 0), cam(200, 9), cam(200, 7)},
       9,
       7},
      {"out of order around them",
       {cam(200, 9), cam(300, 4), cam(100, 0), cam(200, 7)},
       9,
       7},
  };
  for (const Row& row : rows) {
    CameraPath path(row.cameras);
    // Up to the stamp the first segment runs towards its last view ...
    EXPECT_NEAR(row.before, xMetres(path.viewAt(1999.999)), 1e-3) << row.name;
    // ... and from it the later camera's segment holds.
    EXPECT_NEAR(row.at, xMetres(path.viewAt(2000)), 1e-9) << row.name;
  }
}

TEST(CameraPathTest, AnglesTurnTheShortWayRound) {
  struct Row {
    const char* name;
    word from, to;  // wire values
    word half;      // half way, on the wire
  } rows[] = {
      {"350 to 10 deg goes through 0", 65536 - 10 * kDegree, 10 * kDegree, 0},
      {"10 to 350 deg goes through 0", 10 * kDegree, 65536 - 10 * kDegree, 0},
      {"10 to 30 deg", 10 * kDegree, 30 * kDegree, 20 * kDegree},
      {"170 to 190 deg", 170 * kDegree, 190 * kDegree, 180 * kDegree},
      {"65535 to 1", 65535, 1, 0},
  };
  for (const Row& row : rows) {
    for (int channel = 0; channel < 3; ++channel) {
      savedCamera a = cam(100, 0);
      savedCamera b = cam(300, 0);
      word* fa = channel == 0 ? &a.CPP.H : channel == 1 ? &a.CPP.P : &a.CPP.R;
      word* fb = channel == 0 ? &b.CPP.H : channel == 1 ? &b.CPP.P : &b.CPP.R;
      *fa = row.from;
      *fb = row.to;
      PathView v = CameraPath({a, b}).viewAt(2000);
      double angle = channel == 0 ? v.heading : channel == 1 ? v.pitch : v.roll;
      EXPECT_EQ(row.half, pathAngle(angle))
          << row.name << ", channel " << channel;
    }
  }
  // Each keyframe is taken within half a turn of the one before, so a
  // camera that keeps turning the same way passes a full turn.
  CameraPath spin({cam(100, 0, 0), cam(200, 0, 120 * kDegree),
                   cam(300, 0, 240 * kDegree), cam(400, 0, 0)});
  EXPECT_NEAR(65536, spin.viewAt(4000).heading, 1e-9);
  EXPECT_GT(spin.viewAt(3500).heading, 240 * kDegree);
}

TEST(CameraPathTest, FieldOfViewIsHeldTo1To179) {
  struct Row {
    const char* name;
    float f0, f1, f2;
    double at;      // ms
    double expect;  // degrees
  } rows[] = {
      {"below 1 at a stamp", 0.5f, 60, 60, 1000, 1},
      {"above 179 at a stamp", 60, 60, 200, 4000, 179},
      {"not a number", std::numeric_limits<float>::quiet_NaN(), 60, 60, 1000,
       1},
      // The parabola at 179 still climbs, so the curve after it would pass
      // 179 on its way down to 100.
      {"overshoot above 179", 100, 179, 100, 2150, 179},
      {"overshoot below 1", 60, 1, 60, 2150, 1},
  };
  for (const Row& row : rows) {
    CameraPath path({cam(100, 0, 0, row.f0), cam(200, 1, 0, row.f1),
                     cam(400, 2, 0, row.f2)});
    EXPECT_DOUBLE_EQ(row.expect, path.viewAt(row.at).fov) << row.name;
    for (double ms = 0; ms <= 5000; ms += 10) {
      double fov = path.viewAt(ms).fov;
      EXPECT_TRUE(fov >= 1 && fov <= 179) << row.name << " at " << ms;
    }
  }
}

TEST(CameraPathTest, LooksUpTheSpanInALongList) {
  // 1000 cameras, a cut every 100; each stamp, and the midpoints, checked
  // against what the list says.
  std::vector<savedCamera> cameras;
  for (std::uint32_t i = 0; i < 1000; ++i)
    cameras.push_back(i % 100 == 0 && i > 0 ? cutCam(100 + 37 * i, i)
                                            : cam(100 + 37 * i, i));
  CameraPath path(cameras);
  ASSERT_EQ(10u, path.segmentCount());
  for (std::uint32_t i = 0; i < 1000; ++i) {
    double ms = (100 + 37 * i) * 10.0;
    EXPECT_EQ(i / 100, path.segmentAt(ms)) << i;
    EXPECT_NEAR(i, xMetres(path.viewAt(ms)), 1e-9) << i;
    // Evenly spaced keyframes on a straight line: the curve between two
    // inner ones is the line itself.
    if (i % 100 != 0 && i % 100 < 98) {
      EXPECT_NEAR(i + 0.5, xMetres(path.viewAt(ms + 185)), 1e-9) << i;
    }
  }
}

TEST(CameraPathTest, AnEmptyListHasNoPath) {
  CameraPath path(std::vector<savedCamera>{});
  EXPECT_TRUE(path.empty());
  EXPECT_EQ(0u, path.segmentCount());
  EXPECT_TRUE(CameraPath().empty());
}

TEST(CameraPathTest, WireValues) {
  struct PositionRow {
    double units;
    std::int32_t wire;
  } positions[] = {
      {0, 0},
      {1.4, 1},
      {1.6, 2},
      {-1.6, -2},
      {3e9, std::numeric_limits<std::int32_t>::max()},
      {-3e9, std::numeric_limits<std::int32_t>::min()},
      {std::numeric_limits<double>::quiet_NaN(), 0},
      {std::numeric_limits<double>::infinity(), 0},
  };
  for (const PositionRow& row : positions)
    EXPECT_EQ(row.wire, pathPosition(row.units)) << row.units;
  struct AngleRow {
    double units;
    word wire;
  } angles[] = {
      {0, 0},           {65535, 65535},
      {65536, 0},       {65537.4, 1},
      {-1, 65535},      {-65536 * 3 - 2, 65534},
      {32767.6, 32768}, {std::numeric_limits<double>::quiet_NaN(), 0},
  };
  for (const AngleRow& row : angles)
    EXPECT_EQ(row.wire, pathAngle(row.units)) << row.units;
}

}  // namespace
