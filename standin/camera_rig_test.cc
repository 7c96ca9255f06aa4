#include "camera_rig.h"

#include <gtest/gtest.h>

#include "insim_ids.h"
#include "insim_util.h"

namespace {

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
  for (const Row& row : rows) {
    CameraRig rig;
    rig.moveTo(0, targetView(0, row.from, 40.0f, 0));
    rig.moveTo(100, targetView(100 * 65536, row.to, 60.0f, 1000));
    IS_CPP half = rig.viewAt(600);
    EXPECT_EQ(half.H, row.half) << row.name;
    EXPECT_EQ(half.Pos.x, 50 * 65536) << row.name;
    EXPECT_FLOAT_EQ(half.FOV, 50.0f) << row.name;
    EXPECT_TRUE(rig.moving(600)) << row.name;
    IS_CPP end = rig.viewAt(1100);
    EXPECT_EQ(end.H, row.to) << row.name;
    EXPECT_EQ(end.Pos.x, 100 * 65536) << row.name;
    EXPECT_FALSE(rig.moving(1100)) << row.name;
  }
}

TEST(CameraRig, ViewsCarryNeitherReqINorTime) {
  CameraRig rig;
  rig.moveTo(0, targetView(65536, 0, 40.0f, 500));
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
  EXPECT_EQ(rig.viewAt(1000).Pos.x, 25 * 65536);
  // A move with Time 0 is there at once.
  rig.moveTo(1000, targetView(7 * 65536, 0, 40.0f, 0));
  EXPECT_EQ(rig.viewAt(1000).Pos.x, 7 * 65536);
  EXPECT_FALSE(rig.moving(1000));
}

TEST(CameraRig, AMoveIntoAnotherCameraModeIsMadeAtOnce) {
  CameraRig rig;  // starts in free view
  IS_CPP inGame = targetView(100 * 65536, 0, 40.0f, 1000);
  inGame.Flags = 0;
  rig.moveTo(0, inGame);
  EXPECT_EQ(rig.viewAt(0).Pos.x, 100 * 65536);
  EXPECT_FALSE(rig.moving(0));
  // Back into free view: at once too.
  rig.moveTo(10, targetView(0, 0, 40.0f, 1000));
  EXPECT_EQ(rig.viewAt(10).Pos.x, 0);
  // Within free view, a move glides.
  rig.moveTo(20, targetView(100 * 65536, 0, 40.0f, 1000));
  EXPECT_EQ(rig.viewAt(520).Pos.x, 50 * 65536);
}

}  // namespace
