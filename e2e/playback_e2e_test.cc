// End-to-end tests of playback: the tick's decisions against the replay
// clock, the transition times the cameras go back with, and the state
// reports that pause it.
#include <gtest/gtest.h>

#include "e2e_fixture.h"

namespace {

// The worked example of the playback rules: cameras at 100, 140 and 200.
TEST_F(DirectorTest, PlayFollowsTheReplayClock) {
  capture(10, 100);
  capture(11, 140);
  capture(12, 200);
  syncReplayTime(120);
  std::size_t from = sim_.packetCount();
  std::size_t line = program_->lineCount();
  command("play");

  // Camera 0 has been passed: camera 1 goes out at once, at 1.5 times the
  // gap, then again on every tick inside its window at 2 times.
  long first = sim_.waitFor(isCameraSend, kWait, from);
  ASSERT_GE(first, 0);
  EXPECT_EQ(cameraBytes(11, 600), sim_.packets()[first].bytes);
  long second = sim_.waitFor(isCameraSend, kWait, first + 1);
  ASSERT_GE(second, 0);
  EXPECT_EQ(cameraBytes(11, 800), sim_.packets()[second].bytes);
  long advanced =
      program_->waitForLine("loading next camera in -20", kWait, line);
  ASSERT_GE(advanced, 2);
  std::vector<std::string> lines = program_->lines();
  EXPECT_EQ("current camera=0", lines[advanced - 2]);
  EXPECT_EQ("savec Cameras=3", lines[advanced - 1]);
  ASSERT_GE(program_->waitForLine("loading next camera in 20", kWait, advanced),
            0);
  waitForLines(static_cast<std::size_t>(advanced) + 9);
  lines = program_->lines();
  EXPECT_EQ(
      (std::vector<std::string>{
          "myCameras.size= 3", "trying to RESTORE camera..", "current camera=1",
          "savec Cameras=3", "loading next camera in 20", "myCameras.size= 3",
          "trying to RESTORE camera.."}),
      std::vector<std::string>(lines.begin() + advanced + 1,
                               lines.begin() + advanced + 8));
  // In play mode the label and the panel send nothing but the clear packet.
  for (const SimPacket& q :
       packetsFrom(from, [](const SimPacket&) { return true; }))
    EXPECT_FALSE(isButton(q));

  // Just past camera 1: camera 2 at 1.5 times its gap of 60.
  line = program_->lineCount();
  from = sim_.packetCount();
  model_.setReplayTime(141);
  long passed = program_->waitForLine("loading next camera in -1", kWait, line);
  ASSERT_GE(passed, 2);
  lines = program_->lines();
  EXPECT_EQ("current camera=1", lines[passed - 2]);
  long third = sim_.waitFor(
      [](const SimPacket& q) {
        return isCameraSend(q) && q.as<IS_CPP>().Time == 900;
      },
      kWait, from);
  ASSERT_GE(third, 0);
  EXPECT_EQ(cameraBytes(12, 900), sim_.packets()[third].bytes);
  ASSERT_GE(program_->waitForLine("current camera=2", kWait, passed), 0);
}

TEST_F(DirectorTest, TickDecidesByTheGapToTheDueStamp) {
  capture(20, 1000);
  capture(21, 1100);
  syncReplayTime(1000);
  std::size_t line = program_->lineCount();
  std::size_t from = sim_.packetCount();
  command("play");

  // 0 ahead: camera 0 is sent, and with no camera before it cuts at once.
  ASSERT_GE(program_->waitForLine("loading next camera in 0", kWait, line), 0);
  long sent = sim_.waitFor(isCameraSend, kWait, from);
  ASSERT_GE(sent, 0);
  EXPECT_EQ(cameraBytes(20, 0), sim_.packets()[sent].bytes);

  // Passed by one: camera 1, at 1.5 times the gap of 100.
  from = sim_.packetCount();
  model_.setReplayTime(1001);
  ASSERT_GE(program_->waitForLine("loading next camera in -1", kWait, line), 0);
  sent = sim_.waitFor(isCameraSendOf(21), kWait, from);
  ASSERT_GE(sent, 0);
  EXPECT_EQ(cameraBytes(21, 1500), sim_.packets()[sent].bytes);

  // 100 ahead: nothing is sent, tick after tick.
  syncReplayTime(1000);
  line = program_->lineCount();
  long a = program_->waitForLine("loading next camera in 100", kWait, line);
  ASSERT_GE(a, 0);
  from = sim_.packetCount();
  long b = program_->waitForLine("loading next camera in 100", kWait, a + 1);
  ASSERT_GE(b, 0);
  std::vector<std::string> ticks = program_->lines();
  EXPECT_EQ(
      (std::vector<std::string>{"current camera=1", "savec Cameras=2",
                                "loading next camera in 100"}),
      std::vector<std::string>(ticks.begin() + a + 1, ticks.begin() + b + 1));

  // 99 ahead: camera 1 again, at twice the gap, and it stays due.
  from = sim_.packetCount();
  model_.setReplayTime(1001);
  sent = sim_.waitFor(isCameraSend, kWait, from);
  ASSERT_GE(sent, 0);
  EXPECT_EQ(cameraBytes(21, 2000), sim_.packets()[sent].bytes);

  // Past the last camera: one error, then nothing until "edit".
  line = program_->lineCount();
  model_.setReplayTime(1101);
  long error =
      program_->waitForLine("ERROR: camNumber > myCameras.size", kWait, line);
  ASSERT_GE(error, 0);
  std::vector<std::string> lines = program_->lines();
  EXPECT_EQ("myCameras.size= 2", lines[error - 2]);
  EXPECT_EQ("trying to RESTORE camera..", lines[error - 1]);
  from = sim_.packetCount();
  ASSERT_TRUE(sim_.waitForCount(from + 8, kWait));
  EXPECT_EQ(static_cast<std::size_t>(error) + 1, program_->lineCount());
  for (const SimPacket& q :
       packetsFrom(from, [](const SimPacket&) { return true; }))
    EXPECT_TRUE(isBackground(q));
}

TEST_F(DirectorTest, PausedOrEmptyPlayOnlyAsksForTheTime) {
  // An empty list in play mode: requests only, no line.
  std::size_t line = command("play") + 1;
  std::size_t from = sim_.packetCount();
  ASSERT_TRUE(sim_.waitForCount(from + 8, kWait));
  for (const SimPacket& q :
       packetsFrom(from, [](const SimPacket&) { return true; }))
    EXPECT_TRUE(isBackground(q));
  EXPECT_EQ(line, program_->lineCount());

  // With a camera ahead, but paused: the same.
  command("edit");
  capture(30, 500);
  line = program_->lineCount();
  ASSERT_TRUE(sendSta(sim_, kStaReplay | kStaPaused, 3, 1.0f));
  ASSERT_GE(program_->waitForLine("paused!", kWait, line), 0);
  command("play");
  EXPECT_EQ(
      (std::vector<std::string>{"IS_STA (state)", "Flags:6", "ReplaySpeed:1",
                                "paused!", "IS_MSO textmessage:play"}),
      linesFrom(line));
  from = sim_.packetCount();
  ASSERT_TRUE(sim_.waitForCount(from + 8, kWait));
  EXPECT_EQ(line + 5, program_->lineCount());

  // Running again: the ticks report once more.
  syncReplayTime(0);
  line = program_->lineCount();
  ASSERT_TRUE(sendSta(sim_, kStaReplay, 0, 0.5f));
  ASSERT_GE(program_->waitForLine("loading next camera in 500", kWait, line),
            0);
  std::vector<std::string> lines = linesFrom(line);
  EXPECT_EQ((std::vector<std::string>{"IS_STA (state)", "Flags:2",
                                      "ReplaySpeed:0.5", "current camera=0"}),
            std::vector<std::string>(lines.begin(), lines.begin() + 4));
}

TEST_F(DirectorTest, TransitionTimesNeverWrap) {
  // A gap of 5000 hundredths is 75000 ms at 1.5: the longest move instead.
  capture(40, 0);
  capture(41, 5000);
  // Camera 0 re-stamped past camera 1: its gap to camera 1 is negative.
  capture(42, 5100);
  syncReplayTime(6000);
  ASSERT_TRUE(sendBtc(sim_, 0, kClickRight));  // update camera 0 at 6000
  ASSERT_GE(program_->waitForLine("ReqI=1", kWait), 0);
  // List: 6000, 5000, 5100. Play at 5050: camera 0 is 950 ahead.
  syncReplayTime(5050);
  std::size_t from = sim_.packetCount();
  command("play");
  model_.setReplayTime(6001);  // passed camera 0: camera 1, gap negative
  long sent = sim_.waitFor(isCameraSend, kWait, from);
  ASSERT_GE(sent, 0);
  EXPECT_EQ(cameraBytes(41, 0), sim_.packets()[sent].bytes);
  // Passed camera 1 as well: camera 2, 100 after camera 1, at 1.5.
  sent = sim_.waitFor(isCameraSendOf(42), kWait, from);
  ASSERT_GE(sent, 0);
  EXPECT_EQ(cameraBytes(42, 1500), sim_.packets()[sent].bytes);

  command("edit");
  capture(43, 10000);  // index 3, 4900 after 5100
  syncReplayTime(5200);
  from = sim_.packetCount();
  command("play");
  // Camera 0 (6000) passed at... it is ahead by 800: wait for camera 3.
  model_.setReplayTime(10001);
  sent = sim_.waitFor(isCameraSendOf(43), kWait, from);
  ASSERT_GE(sent, 0);
  EXPECT_EQ(cameraBytes(43, 65535), sim_.packets()[sent].bytes);
}

TEST_F(DirectorTest, StateReportsAreLogged) {
  struct Case {
    word flags;  // spelled out: the wire's paused bit is 4
    float speed;
    std::vector<std::string> lines;
  } cases[] = {
      {6, 1.0f, {"IS_STA (state)", "Flags:6", "ReplaySpeed:1", "paused!"}},
      {2, 0.5f, {"IS_STA (state)", "Flags:2", "ReplaySpeed:0.5"}},
      {65535,
       16.0f,
       {"IS_STA (state)", "Flags:65535", "ReplaySpeed:16", "paused!"}},
      {0, 0.125f, {"IS_STA (state)", "Flags:0", "ReplaySpeed:0.125"}},
  };
  for (const Case& c : cases) {
    std::size_t line = program_->lineCount();
    ASSERT_TRUE(sendSta(sim_, c.flags, 7, c.speed));
    command("gettime");
    std::vector<std::string> expected = c.lines;
    expected.push_back("IS_MSO textmessage:gettime");
    EXPECT_EQ(expected, linesFrom(line)) << c.flags;
  }
}

}  // namespace
