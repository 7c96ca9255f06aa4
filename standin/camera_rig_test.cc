/*
 * Tests the rig by passing in times of its own, so nothing sleeps and each expected view can be
 * worked out by hand. Most tests first place the camera with a move of Time 0, then start a timed
 * move and read the view during and after it. Positions are in units of 65536 to the metre.
 */
#include "camera_rig.h"

#include <gtest/gtest.h>

#include "insim_ids.h"
#include "insim_util.h"

namespace {

// ReqI is set to 9 so that a rig which failed to clear it would be noticed.
IS_CPP targetView(std::int32_t x, word heading, float fov, word timeMs) {
  IS_CPP cpp = zeroed<IS_CPP>();
  cpp.Size = sizeof(cpp);
  cpp.Type = ISP_CPP;
  cpp.ReqI = 9;
  cpp.Pos = {x, 0, 0};
  cpp.H = heading;
  cpp.FOV = fov;
  cpp.Time = timeMs;
  cpp.Flags = kCppFreeView;
  return cpp;
}

TEST(CameraRig, StartsAsAFreeViewAtRest) {
  CameraRig rig;
  IS_CPP view = rig.viewAt(0);
  EXPECT_EQ(view.Flags, kCppFreeView);
  EXPECT_EQ(view.Pos.y, -60 * 65536);
  EXPECT_EQ(view.FOV, 60.0f);
  EXPECT_FALSE(rig.moving(0));
}

TEST(CameraRig, MoveIsLinearAndTurnsTheShortWayRound) {
  struct Row {
    const char* name;
    word from, to;  // headings
    word half;      // heading halfway
  } rows[] = {
      {"forwards", 1000, 3000, 2000},
      {"backwards", 3000, 1000, 2000},
      {"backwards across 0", 1000, 64536, 0},
      {"forwards across 0", 64536, 1000, 0},
  };
  // Each row has headings 2000 apart by the short way, two of them across 0, so going the long way
  // would give a wrong halfway heading.
  for (const Row& row : rows) {
    CameraRig rig;
    rig.moveTo(0, targetView(0, row.from, 40.0f, 0));
    rig.moveTo(100, targetView(100 * 65536, row.to, 60.0f, 1000));
    // The move runs from 100 to 1100, so 600 is its middle: 50 of 100 metres, and a field of view
    // of 50 between 40 and 60.
    IS_CPP half = rig.viewAt(600);
    EXPECT_EQ(half.H, row.half) << row.name;
    EXPECT_EQ(half.Pos.x, 50 * 65536) << row.name;
    EXPECT_FLOAT_EQ(half.FOV, 50.0f) << row.name;
    EXPECT_TRUE(rig.moving(600)) << row.name;
    IS_CPP end = rig.viewAt(1100);
    EXPECT_EQ(end.H, row.to) << row.name;
    EXPECT_EQ(end.Pos.x, 100 * 65536) << row.name;
    // The end time itself already counts as at rest.
    EXPECT_FALSE(rig.moving(1100)) << row.name;
  }
}

TEST(CameraRig, ViewsCarryNeitherReqINorTime) {
  CameraRig rig;
  rig.moveTo(0, targetView(65536, 0, 40.0f, 500));
  // Covers the start, the middle, the exact end and a time after the move, as views under way and
  // at rest leave viewAt by different returns.
  for (std::int64_t at : {0, 250, 500, 900}) {
    IS_CPP view = rig.viewAt(at);
    EXPECT_EQ(view.ReqI, 0) << at;
    EXPECT_EQ(view.Time, 0) << at;
  }
}

TEST(CameraRig, NewMoveStartsWhereTheCameraIsNow) {
  CameraRig rig;
  rig.moveTo(0, targetView(0, 0, 40.0f, 0));
  rig.moveTo(0, targetView(100 * 65536, 0, 40.0f, 1000));
  // Halfway there the target changes: the new move starts at 50 m.
  rig.moveTo(500, targetView(0, 0, 40.0f, 1000));
  EXPECT_EQ(rig.viewAt(500).Pos.x, 50 * 65536);
  // Half of the new move's 1000 ms has passed, so the camera is halfway back from 50 m to 0.
  EXPECT_EQ(rig.viewAt(1000).Pos.x, 25 * 65536);
  // A move with Time 0 is there at once.
  rig.moveTo(1000, targetView(7 * 65536, 0, 40.0f, 0));
  EXPECT_EQ(rig.viewAt(1000).Pos.x, 7 * 65536);
  EXPECT_FALSE(rig.moving(1000));
}

TEST(CameraRig, ManyShortMovesFollowTheirTargets) {
  // A move every 25 ms, each due 50 ms on, along a line at 10 m/s: the
  // camera keeps to the line, the way path mode drives it.
  CameraRig rig;
  rig.moveTo(0, targetView(0, 0, 40.0f, 0));
  for (std::int64_t t = 0; t <= 1000; t += 25) {
    // At 10 m/s the line is at t / 100 metres, so each target lies 0.5 m ahead of where the line
    // is now.
    std::int32_t ahead = static_cast<std::int32_t>((t + 50) * 65536 / 100);
    rig.moveTo(t, targetView(ahead, 0, 40.0f, 50));
  }
  // Each move is replaced halfway through, after 0.25 m, which is just how far the line goes in 25
  // ms. The tolerance is 0.3 m.
  EXPECT_NEAR(10 * 65536, rig.viewAt(1000).Pos.x, 65536 * 0.3);
}

TEST(CameraRig, UnchangedCarAndCameraKindStayAsTheyWere) {
  CameraRig rig;
  IS_CPP first = targetView(0, 0, 40.0f, 0);
  first.ViewPLID = 3;
  first.InGameCam = 2;
  rig.moveTo(0, first);
  IS_CPP keep = targetView(65536, 0, 40.0f, 100);
  keep.ViewPLID = kViewUnchanged;
  keep.InGameCam = kViewUnchanged;
  rig.moveTo(10, keep);
  // Looks at the start, during the move and after it, since the kept values must hold throughout.
  for (std::int64_t at : {10, 50, 200}) {
    EXPECT_EQ(3, rig.viewAt(at).ViewPLID) << at;
    EXPECT_EQ(2, rig.viewAt(at).InGameCam) << at;
  }
  IS_CPP change = keep;
  change.ViewPLID = 5;
  rig.moveTo(300, change);
  // Read at the very start of a 100 ms move: the car changes at once while the position is still
  // gliding.
  EXPECT_EQ(5, rig.viewAt(300).ViewPLID);
  EXPECT_EQ(2, rig.viewAt(300).InGameCam);
}

TEST(CameraRig, AChangeOfCameraModeIsInstant) {
  struct Row {
    const char* name;
    word from, to;  // Flags
    bool instant;
  } rows[] = {
      {"free view to free view", kCppFreeView, kCppFreeView, false},
      {"out of the free view", kCppFreeView, 0, true},
      {"into the free view", 0, kCppFreeView, true},
      {"other bits only", kCppFreeView, kCppFreeView | 0x2000, false},
  };
  for (const Row& row : rows) {
    CameraRig rig;
    IS_CPP start = targetView(0, 0, 40.0f, 0);
    start.Flags = row.from;
    rig.moveTo(0, start);
    IS_CPP target = targetView(100 * 65536, 0, 40.0f, 1000);
    target.Flags = row.to;
    rig.moveTo(100, target);
    // Read at the moment the move starts: an instant one is already at 100 m, a gliding one still
    // at 0.
    EXPECT_EQ(row.instant ? 100 * 65536 : 0, rig.viewAt(100).Pos.x) << row.name;
    EXPECT_EQ(!row.instant, rig.moving(100)) << row.name;
  }
}

}  // namespace
