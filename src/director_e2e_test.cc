// End-to-end tests: the real shotwright executable against the stand-in
// simulator on 127.0.0.1:29999, checked by the packets it sends, their bytes
// and order, its console lines and its exit status.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

#include "e2e_fixture.h"
#include "e2e_harness.h"

namespace {

// The bytes a saved camera goes back with: as captured, with ReqI 0 and the
// transition time.
std::vector<std::uint8_t> cameraBytes(std::uint32_t seed, word time) {
  IS_CPP cpp = makeView(seed);
  cpp.ReqI = 0;
  cpp.Time = time;
  return bytesOf(&cpp, sizeof(cpp));
}

// The camera button text, written out here rather than taken from the
// program.
std::string camText(int i, std::uint32_t stamp, bool current) {
  std::uint32_t seconds = stamp / 100;
  return "cam " + std::string(current ? "^5" : "^1") + std::to_string(i) +
         " ^3at " + std::to_string(stamp) + "^4(" +
         std::to_string(seconds / 60 % 60) + "min" +
         std::to_string(seconds % 60) + "^4)";
}

std::vector<std::string> texts(const std::vector<IS_BTN>& buttons) {
  std::vector<std::string> out;
  for (const IS_BTN& b : buttons)
    out.push_back(std::string(b.Text, strnlen(b.Text, sizeof(b.Text))));
  return out;
}

// ---------------------------------------------------------------------------
// Start-up and the end of the run.

TEST_F(DirectorTest, StartUpShakesHandsDrawsPanelAndGreets) {
  std::vector<SimPacket> p = sim_.packets();
  ASSERT_GE(p.size(), 5u);

  IS_ISI isi;
  std::memset(&isi, 0, sizeof(isi));
  isi.Size = 44;
  isi.Type = ISP_ISI;
  isi.ReqI = 1;
  isi.Flags = 100;
  isi.Prefix = '!';
  std::memcpy(isi.IName, "Shotwright!", 11);
  EXPECT_EQ(bytesOf(&isi, sizeof(isi)), p[0].bytes);

  // The status label, then the redraw whose clear packet removes it again.
  IS_BTN label = p[1].as<IS_BTN>();
  EXPECT_EQ(ISP_BTN, p[1].type());
  EXPECT_EQ(32, p[1].size());
  EXPECT_EQ(1, label.ReqI);
  EXPECT_EQ(0, label.UCID);
  EXPECT_EQ(111, label.ClickID);
  EXPECT_EQ(0, label.Inst);
  EXPECT_EQ(16, label.BStyle);
  EXPECT_EQ(0, label.TypeIn);
  EXPECT_EQ(100, label.L);
  EXPECT_EQ(0, label.T);
  EXPECT_EQ(40, label.W);
  EXPECT_EQ(10, label.H);
  EXPECT_EQ("Shotwright active", buttonText(p[1]));

  EXPECT_EQ((std::vector<std::uint8_t>{8, ISP_BFN, 0, BFN_CLEAR, 0, 0, 0, 0}),
            p[2].bytes);

  IS_BTN newCam = p[3].as<IS_BTN>();
  EXPECT_EQ(ISP_BTN, p[3].type());
  EXPECT_EQ(28, p[3].size());
  EXPECT_EQ(112, newCam.ClickID);
  EXPECT_EQ(40, newCam.BStyle);
  EXPECT_EQ(0, newCam.L);
  EXPECT_EQ(70, newCam.T);
  EXPECT_EQ(40, newCam.W);
  EXPECT_EQ(10, newCam.H);
  EXPECT_EQ("^2new cam here", buttonText(p[3]));

  IS_MSL greeting;
  std::memset(&greeting, 0, sizeof(greeting));
  greeting.Size = 132;
  greeting.Type = ISP_MSL;
  std::strcpy(greeting.Msg, "^1type ^3/o help^1 for keys and help!");
  EXPECT_EQ(bytesOf(&greeting, sizeof(greeting)), p[4].bytes);

  // Then the ticks, each one replay-time request and, in edit mode, nothing
  // else: no packet but requests and no console line.
  ASSERT_TRUE(sim_.waitForCount(15, kWait));
  p = sim_.packets();
  for (std::size_t i = 5; i < p.size(); ++i)
    EXPECT_EQ((std::vector<std::uint8_t>{4, ISP_TINY, 154, TINY_RIP}),
              p[i].bytes)
        << i;
  EXPECT_EQ(
      std::vector<std::string>{
          "Its happening! Connected to LFS 0.7F, InSim ver. 5"},
      program_->lines());
}

TEST(DirectorEndTest, ConnectionRefusedEndsWithMinus555) {
  DirectorProcess program;
  ASSERT_TRUE(program.start());
  int status;
  ASSERT_TRUE(program.waitForExit(kWait * 2, &status));
  EXPECT_EQ(213, status);  // -555 as a process exit status
  EXPECT_EQ(std::vector<std::string>{"Error connecting to LFS!"},
            program.lines());
}

TEST(DirectorEndTest, HandshakeWithoutVersionEndsWithMinus555) {
  StandInSim sim;
  ASSERT_TRUE(sim.listen(kPort));
  IS_TINY notVersion = {4, ISP_TINY, 1, TINY_REPLY};
  sim.setHandshakeReply(bytesOf(&notVersion, sizeof(notVersion)));
  DirectorProcess program;
  ASSERT_TRUE(program.start());
  ASSERT_TRUE(sim.accept(kConnectWait));
  int status;
  ASSERT_TRUE(program.waitForExit(kWait * 2, &status));
  EXPECT_EQ(213, status);
  EXPECT_EQ(std::vector<std::string>{"Error connecting to LFS!"},
            program.lines());
  // No panel, no greeting, no timer.
  for (const SimPacket& p : sim.packets())
    EXPECT_TRUE(p.type() == ISP_ISI || p.isTiny(TINY_CLOSE)) << int{p.type()};
}

TEST(DirectorEndTest, LostConnectionEndsWithMinus666AndTheCode) {
  struct Case {
    bool reset;
    const char* line;
    const char* or_line;  // also right, when not null
  } cases[] = {
      // The simulator closed.
      {false, "insim.next_packet() failed:-2", nullptr},
      // The connection broke. The kernel reports a reset to the first call
      // on the socket that meets it: the packet loop's read gives -1, but
      // when the timer's send came first and took the error, the read finds
      // only the end of the stream, -2 (as it always does under Wine).
      {true, "insim.next_packet() failed:-1", "insim.next_packet() failed:-2"},
  };
  for (const Case& c : cases) {
    StandInSim sim;
    ASSERT_TRUE(sim.listen(kPort));
    DirectorProcess program;
    ASSERT_TRUE(program.start());
    ASSERT_TRUE(sim.accept(kConnectWait));
    // Let the timer run a while, so that the end meets a running thread.
    ASSERT_TRUE(sim.waitForCount(10, kWait));
    if (c.reset)
      sim.resetConnection();
    else
      sim.closeConnection();
    int status;
    ASSERT_TRUE(program.waitForExit(kWait, &status)) << c.line;
    EXPECT_EQ(102, status) << c.line;  // -666 as a process exit status
    std::vector<std::string> lines = program.lines();
    ASSERT_EQ(2u, lines.size()) << c.line;
    if (c.or_line != nullptr && lines[1] == c.or_line)
      continue;
    EXPECT_EQ(c.line, lines[1]);
  }
}

// Makes the timer thread's stack too big to map: glibc sizes a thread's
// stack from RLIMIT_STACK, and RLIMIT_AS refuses the mapping.
void starveThreadStacks() {
  rlimit stack = {std::size_t{4} << 30, RLIM_INFINITY};
  setrlimit(RLIMIT_STACK, &stack);
  rlimit space = {std::size_t{1} << 30, std::size_t{1} << 30};
  setrlimit(RLIMIT_AS, &space);
}

// A sanitized program maps terabytes of shadow memory at start, which the
// address-space limit refuses; the test binary is built like the program.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitizedBuild = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitizedBuild = true;
#else
constexpr bool kSanitizedBuild = false;
#endif
#else
constexpr bool kSanitizedBuild = false;
#endif

TEST(DirectorEndTest, TimerThreadThatCannotStartEndsWithItsErrorNumber) {
  if (std::getenv("SHOTWRIGHT_COMMAND_PREFIX") != nullptr)
    GTEST_SKIP() << "resource limits would starve the prefix command";
  if (kSanitizedBuild)
    GTEST_SKIP() << "a sanitizer cannot start within the address-space limit";
  StandInSim sim;
  ASSERT_TRUE(sim.listen(kPort));
  DirectorProcess program;
  ASSERT_TRUE(program.start({}, starveThreadStacks));
  ASSERT_TRUE(sim.accept(kConnectWait));
  ASSERT_GE(program.waitForLine(" PRESS RETURN KEY TO FINISH", kWait), 0);
  // It waits for a key before it ends.
  EXPECT_TRUE(program.running());
  program.writeStdin("\n");
  int status;
  ASSERT_TRUE(program.waitForExit(kWait, &status));
  EXPECT_EQ(EAGAIN, status);
  std::vector<std::string> lines = program.lines();
  ASSERT_EQ(5u, lines.size());
  EXPECT_EQ("", lines[1]);
  EXPECT_EQ(" * Error creating  timer_loop_thread * ", lines[2]);
  EXPECT_EQ("", lines[3]);
  EXPECT_EQ(" PRESS RETURN KEY TO FINISH", lines[4]);
  // The close request went out; no tick ever ran.
  ASSERT_TRUE(sim.waitForPeerClose(kWait));
  std::vector<SimPacket> p = sim.packets();
  ASSERT_FALSE(p.empty());
  EXPECT_TRUE(p.back().isTiny(TINY_CLOSE));
  for (const SimPacket& packet : p)
    EXPECT_FALSE(packet.isTiny(TINY_RIP));
}

// Writes what a sanitizer writes on a report, and ends as halt_on_error
// would, before the program even starts.
void fakeSanitizerReport() {
  const char report[] =
      "==1==ERROR: AddressSanitizer: heap-use-after-free (a report staged by "
      "the harness test)\n";
  ssize_t ignored = write(2, report, sizeof(report) - 1);
  (void)ignored;
  _exit(1);
}

void runFakeReport() {
  DirectorProcess program;
  ASSERT_TRUE(program.start({}, fakeSanitizerReport));
  int status;
  ASSERT_TRUE(program.waitForExit(kWait, &status));
}

// A sanitizer report in the program fails the test that ran it, whether or
// not the test looks at the exit status.
TEST(DirectorEndTest, SanitizerReportOfTheProgramFailsTheTest) {
  EXPECT_NONFATAL_FAILURE(runFakeReport(), "the program's sanitizer reported");
}

TEST(DirectorEndTest, ArgumentsChangeNothing) {
  StandInSim sim;
  ASSERT_TRUE(sim.listen(kPort));
  DirectorProcess program;
  ASSERT_TRUE(program.start({"--help", "-x", "placecamera"}));
  ASSERT_TRUE(sim.accept(kConnectWait));
  ASSERT_GE(sim.waitFor(isRipRequest, kWait), 0);
  EXPECT_EQ(
      std::vector<std::string>{
          "Its happening! Connected to LFS 0.7F, InSim ver. 5"},
      program.lines());
  sim.closeConnection();
  int status;
  ASSERT_TRUE(program.waitForExit(kWait, &status));
  EXPECT_EQ(102, status);
}

// ---------------------------------------------------------------------------
// Saved cameras.

TEST_F(DirectorTest, CapturesAppendInsertAndUpdate) {
  // The first capture of a run is appended.
  syncReplayTime(500);
  model_.setView(makeView(1));
  std::size_t from = sim_.packetCount();
  std::size_t line = program_->lineCount();
  command("newcam");
  ASSERT_GE(program_->waitForLine("SAVING CAMERA", kWait, line), 0);
  std::vector<IS_BTN> panel = waitForPanel(from, 0);
  EXPECT_EQ((std::vector<std::string>{"IS_MSO textmessage:newcam", "ReqI=1",
                                      "SAVING CAMERA"}),
            linesFrom(line));
  std::vector<SimPacket> p =
      packetsFrom(from, [](const SimPacket& q) { return !isBackground(q); });
  ASSERT_GE(p.size(), 3u);
  EXPECT_EQ((std::vector<std::uint8_t>{4, ISP_TINY, 1, TINY_SCP}), p[0].bytes);
  // Append: the label first, then the redraw that clears it.
  EXPECT_EQ("created new camera!", buttonText(p[1]));
  EXPECT_TRUE(isClear(p[2]));
  EXPECT_EQ((std::vector<std::string>{"^2new cam here", camText(0, 500, true)}),
            texts(panel));

  // Earlier than every stamp: inserted at 0, the label after the redraw.
  syncReplayTime(200);
  model_.setView(makeView(2));
  from = sim_.packetCount();
  command("newcam");
  long label = sim_.waitFor(
      [](const SimPacket& q) {
        return buttonText(q) == "camera inserted at 0";
      },
      kWait, from);
  ASSERT_GE(label, 0);
  panel = waitForPanel(from, 1);
  EXPECT_EQ((std::vector<std::string>{"^2new cam here", camText(0, 200, true),
                                      camText(1, 500, false),
                                      "camera inserted at 0"}),
            texts(panel));

  // An equal stamp goes behind the entries that hold it.
  syncReplayTime(200);
  model_.setView(makeView(3));
  from = sim_.packetCount();
  command("newcam");
  ASSERT_GE(sim_.waitFor(
                [](const SimPacket& q) {
                  return buttonText(q) == "camera inserted at 1";
                },
                kWait, from),
            0);
  EXPECT_GE(sim_.waitFor(
                [](const SimPacket& q) {
                  return q.isTiny(TINY_SCP) && q.reqi() == 3;
                },
                kWait, from),
            0);

  // Later than every stamp: appended.
  capture(4, 700);

  // A right click re-captures camera 1 in place, with the later stamp.
  syncReplayTime(900);
  model_.setView(makeView(5));
  from = sim_.packetCount();
  line = program_->lineCount();
  ASSERT_TRUE(sendBtc(sim_, 1, 2));
  ASSERT_GE(program_->waitForLine("SAVING CAMERA", kWait, line), 0);
  ASSERT_GE(
      sim_.waitFor(
          [](const SimPacket& q) { return buttonText(q) == "camera updated!"; },
          kWait, from),
      0);
  panel = waitForPanel(
      static_cast<std::size_t>(sim_.waitFor(
          [](const SimPacket& q) { return buttonText(q) == "camera updated!"; },
          kWait, from)),
      3);
  EXPECT_EQ((std::vector<std::string>{"ClickID=1", "ReqI=2", "SAVING CAMERA"}),
            linesFrom(line));
  EXPECT_EQ((std::vector<std::string>{
                "^2new cam here", camText(0, 200, true), camText(1, 900, false),
                camText(2, 500, false), camText(3, 700, false)}),
            texts(panel));

  // The stored views are the replies' bytes: camera 1 is view 5 now.
  from = sim_.packetCount();
  ASSERT_TRUE(sendBtc(sim_, 1, 1));
  long sent = sim_.waitFor(isCameraSend, kWait, from);
  ASSERT_GE(sent, 0);
  EXPECT_EQ(cameraBytes(5, 0), sim_.packets()[sent].bytes);
}

TEST_F(DirectorTest, PlaceCameraReplyIsNoSavedCamera) {
  std::size_t line = command("placecamera");
  ASSERT_GE(program_->waitForLine("ReqI=177", kWait, line), 0);
  command("gettime");  // a marker: everything before it is done
  EXPECT_EQ((std::vector<std::string>{
                "IS_MSO textmessage:placecamera", "msg==placecamera",
                "ReqI=177", "/o message: placing camera here.", "x:1\ty:2\tz:3",
                "IS_MSO textmessage:gettime"}),
            linesFrom(line));
  // The list is still empty: the next new camera is number 0.
  std::size_t from = sim_.packetCount();
  command("newcam");
  EXPECT_GE(sim_.waitFor(
                [](const SimPacket& q) {
                  return q.isTiny(TINY_SCP) && q.reqi() == 1;
                },
                kWait, from),
            0);
  std::vector<SimPacket> scp =
      packetsFrom(0, [](const SimPacket& q) { return q.isTiny(TINY_SCP); });
  ASSERT_GE(scp.size(), 1u);
  EXPECT_EQ((std::vector<std::uint8_t>{4, ISP_TINY, 177, TINY_SCP}),
            scp[0].bytes);
}

// ---------------------------------------------------------------------------
// Chat commands.

TEST_F(DirectorTest, HelpSendsTheFourLines) {
  std::size_t from = sim_.packetCount();
  command("help");
  ASSERT_GE(sim_.waitFor(
                [](const SimPacket& q) {
                  return messageText(q).find("CTRL") != std::string::npos;
                },
                kWait, from),
            0);
  std::vector<SimPacket> msl =
      packetsFrom(from, [](const SimPacket& q) { return q.type() == ISP_MSL; });
  ASSERT_EQ(4u, msl.size());
  const char* expected[] = {
      "^1[New Camera] = ^3insert new camera with current view at current time",
      "^1[LEFT-click camera] = ^3go to clicked camera's view & time",
      ("^1[RIGHT-click camera] = ^3update clicked camera with current view & "
       "time"),
      "^1CTRL + [click camera] = ^3delete clicked camera",
  };
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(132, msl[i].size());
    EXPECT_EQ(0, msl[i].reqi());
    EXPECT_EQ(0, msl[i].byte3());
    EXPECT_EQ(expected[i], messageText(msl[i]));
  }
}

TEST_F(DirectorTest, OnlyExactSlashOWordsAreCommands) {
  std::size_t from = sim_.packetCount();
  std::size_t line = program_->lineCount();
  struct Case {
    const char* text;
    byte userType;
  } cases[] = {
      {"Help", MSO_O},      {"help ", MSO_O},         {" help", MSO_O},
      {"play now", MSO_O},  {"help", MSO_USER},       {"help", MSO_SYSTEM},
      {"help", MSO_PREFIX}, {"starttracking", MSO_O}, {"stoptracking", MSO_O},
      {"gettime", MSO_O},
  };
  for (const Case& c : cases)
    ASSERT_TRUE(sendMso(sim_, c.text, c.userType));
  command("edit");  // a marker, which redraws
  waitForPanel(from, -1);
  EXPECT_EQ((std::vector<std::string>{
                "IS_MSO textmessage:Help", "IS_MSO textmessage:help ",
                "IS_MSO textmessage: help", "IS_MSO textmessage:play now",
                "IS_MSO textmessage:starttracking", "msg==starttracking",
                "IS_MSO textmessage:stoptracking", "msg==stoptracking",
                "IS_MSO textmessage:gettime", "IS_MSO textmessage:edit"}),
            linesFrom(line));
  // Nothing was sent but requests and the redraw of "edit".
  for (const SimPacket& q :
       packetsFrom(from, [](const SimPacket&) { return true; })) {
    EXPECT_TRUE(isBackground(q) || isClear(q) || isButton(q)) << int{q.type()};
  }
}

TEST_F(DirectorTest, NewcamAsksForTheNextNumber) {
  capture(1, 100);
  capture(2, 200);
  capture(3, 300);
  std::size_t from = sim_.packetCount();
  command("newcam");
  long scp = sim_.waitFor([](const SimPacket& q) { return q.isTiny(TINY_SCP); },
                          kWait, from);
  ASSERT_GE(scp, 0);
  EXPECT_EQ((std::vector<std::uint8_t>{4, ISP_TINY, 4, TINY_SCP}),
            sim_.packets()[scp].bytes);
}

TEST_F(DirectorTest, PlayClearsThePanelAndEditRedrawsIt) {
  capture(1, 100);
  std::size_t from = sim_.packetCount();
  command("play");
  command("gettime");  // marker
  std::vector<SimPacket> drawn =
      packetsFrom(from, [](const SimPacket& q) { return !isBackground(q); });
  ASSERT_FALSE(drawn.empty());
  EXPECT_TRUE(isClear(drawn[0]));
  for (const SimPacket& q : drawn)
    EXPECT_FALSE(isButton(q));

  from = sim_.packetCount();
  command("edit");
  EXPECT_EQ((std::vector<std::string>{"^2new cam here", camText(0, 100, true)}),
            texts(waitForPanel(from, 0)));
}

// ---------------------------------------------------------------------------
// Playback.

// The spec's worked example: cameras at 100, 140 and 200.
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
  sent = sim_.waitFor(
      [](const SimPacket& q) {
        return isCameraSend(q) && q.reqi() == 0 &&
               q.as<IS_CPP>().Pos.x == makeView(21).Pos.x;
      },
      kWait, from);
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
  ASSERT_TRUE(sendSta(sim_, 6, 3, 1.0f));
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
  ASSERT_TRUE(sendSta(sim_, 2, 0, 0.5f));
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
  ASSERT_TRUE(sendBtc(sim_, 0, 2));  // update camera 0 at 6000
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
  sent = sim_.waitFor(
      [](const SimPacket& q) {
        return isCameraSend(q) && q.as<IS_CPP>().Pos.x == makeView(42).Pos.x;
      },
      kWait, from);
  ASSERT_GE(sent, 0);
  EXPECT_EQ(cameraBytes(42, 1500), sim_.packets()[sent].bytes);

  command("edit");
  capture(43, 10000);  // index 3, 4900 after 5100
  syncReplayTime(5200);
  from = sim_.packetCount();
  command("play");
  // Camera 0 (6000) passed at... it is ahead by 800: wait for camera 3.
  model_.setReplayTime(10001);
  sent = sim_.waitFor(
      [](const SimPacket& q) {
        return isCameraSend(q) && q.as<IS_CPP>().Pos.x == makeView(43).Pos.x;
      },
      kWait, from);
  ASSERT_GE(sent, 0);
  EXPECT_EQ(cameraBytes(43, 65535), sim_.packets()[sent].bytes);
}

TEST_F(DirectorTest, StateReportsAreLogged) {
  struct Case {
    word flags;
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

// ---------------------------------------------------------------------------
// Button panel.

TEST_F(DirectorTest, LeftClickSeeksAndLoads) {
  capture(50, 100);
  capture(51, 140);
  std::size_t from = sim_.packetCount();
  std::size_t line = program_->lineCount();
  ASSERT_TRUE(sendBtc(sim_, 1, 1));
  long label = sim_.waitFor(
      [](const SimPacket& q) { return buttonText(q) == "loaded camera #1"; },
      kWait, from);
  ASSERT_GE(label, 0);
  std::vector<IS_BTN> panel = waitForPanel(static_cast<std::size_t>(label), 1);
  EXPECT_EQ((std::vector<std::string>{"^2new cam here", camText(0, 100, false),
                                      camText(1, 140, true)}),
            texts(panel));
  EXPECT_EQ(24, panel[1].BStyle);
  EXPECT_EQ(40, panel[2].BStyle);

  std::vector<SimPacket> p =
      packetsFrom(from, [](const SimPacket& q) { return !isBackground(q); });
  // The redraw with the new current camera, the seek, the camera, the
  // label, the redraw.
  ASSERT_GE(p.size(), 9u);
  EXPECT_TRUE(isClear(p[0]));
  EXPECT_EQ(camText(1, 140, true), buttonText(p[3]));
  IS_RIP seek;
  std::memset(&seek, 0, sizeof(seek));
  seek.Size = 80;
  seek.Type = ISP_RIP;
  seek.ReqI = 123;
  seek.Paused = 1;
  seek.CTime = 140;
  EXPECT_EQ(bytesOf(&seek, sizeof(seek)), p[4].bytes);
  EXPECT_EQ(cameraBytes(51, 0), p[5].bytes);
  EXPECT_EQ("loaded camera #1", buttonText(p[6]));
  EXPECT_TRUE(isClear(p[7]));
  // The RESTORE line is not flushed by itself: the next line brings it.
  command("gettime");
  EXPECT_EQ((std::vector<std::string>{
                "ClickID=1", "jumping to replay time 140", "myCameras.size= 2",
                "trying to RESTORE camera..", "IS_MSO textmessage:gettime"}),
            linesFrom(line));
  // The seek's answer is the replay time now.
  EXPECT_EQ(140u, model_.replayTime());
}

TEST_F(DirectorTest, CtrlClickDeletes) {
  for (std::uint32_t i = 0; i < 5; ++i)
    capture(60 + i, 100 * (i + 1));
  std::size_t from = sim_.packetCount();
  ASSERT_TRUE(sendBtc(sim_, 2, 5));
  long label = sim_.waitFor(
      [](const SimPacket& q) { return buttonText(q) == "camera deleted"; },
      kWait, from);
  ASSERT_GE(label, 0);
  std::vector<IS_BTN> panel = waitForPanel(from, 3);
  EXPECT_EQ(
      (std::vector<std::string>{"^2new cam here", camText(0, 100, true),
                                camText(1, 200, false), camText(2, 400, false),
                                camText(3, 500, false), "camera deleted"}),
      texts(panel));

  // Deleting the current camera at the end leaves no camera highlighted.
  ASSERT_TRUE(sendBtc(sim_, 3, 1));
  ASSERT_GE(program_->waitForLine("jumping to replay time 500", kWait), 0);
  barrier();
  from = sim_.packetCount();
  ASSERT_TRUE(sendBtc(sim_, 3, 5));
  panel = waitForPanel(from, 2);
  ASSERT_EQ(5u, panel.size());
  for (std::size_t i = 1; i < 4; ++i) {
    EXPECT_EQ(24, panel[i].BStyle) << i;
    EXPECT_EQ(std::string::npos, std::string(panel[i].Text).find("^5")) << i;
  }
}

TEST_F(DirectorTest, OtherClicksDoWhatTheirIdsSay) {
  capture(70, 100);
  struct Case {
    byte clickId;
    byte cFlags;
    std::vector<std::string> lines;
    bool requestsCapture;
  } cases[] = {
      {0, 3, {"ClickID=0"}, false},
      {0, 6, {"ClickID=0"}, false},
      {0, 4, {"ClickID=0"}, false},
      {7, 1, {"ClickID=7"}, false},  // left click past the list
      {7, 5, {"ClickID=7"}, false},  // CTRL click past the list
      {111, 1, {"ClickID=111", "CFlags=1"}, false},
      {113, 2, {"ClickID=113", "CFlags=2"}, false},
      {112, 0, {"ClickID=112", "CFlags=0"}, true},
      {112, 5, {"ClickID=112", "CFlags=5"}, true},
  };
  for (const Case& c : cases) {
    std::size_t from = sim_.packetCount();
    std::size_t line = program_->lineCount();
    model_.setView(makeView(c.clickId));
    ASSERT_TRUE(sendBtc(sim_, c.clickId, c.cFlags));
    if (c.requestsCapture) {
      ASSERT_GE(program_->waitForLine("SAVING CAMERA", kWait, line), 0);
    }
    command("gettime");
    std::vector<std::string> expected = c.lines;
    if (c.requestsCapture) {
      expected.push_back("ReqI=" +
                         std::to_string(packetsFrom(from,
                                                    [](const SimPacket& q) {
                                                      return q.isTiny(TINY_SCP);
                                                    })[0]
                                            .reqi()));
      expected.push_back("SAVING CAMERA");
    }
    expected.push_back("IS_MSO textmessage:gettime");
    EXPECT_EQ(expected, linesFrom(line))
        << int{c.clickId} << "/" << int{c.cFlags};
    if (!c.requestsCapture) {
      for (const SimPacket& q :
           packetsFrom(from, [](const SimPacket&) { return true; }))
        EXPECT_TRUE(isBackground(q)) << int{c.clickId} << "/" << int{c.cFlags};
    }
  }
}

// Where the layout walk puts camera |i|.
std::pair<int, int> cameraPlace(int i) {
  if (i < 10)
    return {0, 80 + 10 * i};
  return {40 * (1 + (i - 10) / 15), 30 + 10 * ((i - 10) % 15)};
}

TEST_F(DirectorTest, PanelLaysCamerasOutInColumns) {
  for (int total : {11, 26}) {
    std::size_t from = sim_.packetCount();
    captureMany(total - (total == 11 ? 0 : 11));
    std::vector<IS_BTN> panel;
    // The last redraw: after the last capture's clear packet.
    long last = -1;
    std::vector<SimPacket> p = sim_.packets();
    for (std::size_t i = from; i < p.size(); ++i) {
      if (isClear(p[i]))
        last = static_cast<long>(i);
    }
    ASSERT_GE(last, 0);
    panel = waitForPanel(static_cast<std::size_t>(last), total - 1);
    ASSERT_EQ(static_cast<std::size_t>(total) + 1, panel.size()) << total;
    EXPECT_EQ(112, panel[0].ClickID);
    for (int i = 0; i < total; ++i) {
      const IS_BTN& b = panel[i + 1];
      EXPECT_EQ(i, b.ClickID);
      EXPECT_EQ(cameraPlace(i).first, b.L) << i;
      EXPECT_EQ(cameraPlace(i).second, b.T) << i;
      EXPECT_EQ(40, b.W);
      EXPECT_EQ(10, b.H);
      EXPECT_EQ(i == 0 ? 40 : 24, b.BStyle) << i;
      EXPECT_EQ(camText(i, 0, i == 0), std::string(b.Text)) << i;
    }
  }
  // The spec's own corners.
  EXPECT_EQ(std::make_pair(0, 170), cameraPlace(9));
  EXPECT_EQ(std::make_pair(40, 30), cameraPlace(10));
  EXPECT_EQ(std::make_pair(80, 30), cameraPlace(25));
}

TEST_F(DirectorTest, CamerasPastTheHundredthAreCounted) {
  // Filled in paused play mode, where a capture sends only a clear packet.
  command("play");
  ASSERT_TRUE(sendSta(sim_, 4, 0, 1.0f));
  ASSERT_GE(program_->waitForLine("paused!", kWait), 0);
  captureMany(101);
  std::size_t from = sim_.packetCount();
  command("edit");
  std::vector<IS_BTN> panel = waitForPanel(from, 113 - 0);
  ASSERT_EQ(102u, panel.size());
  EXPECT_EQ(112, panel[0].ClickID);
  for (int i = 0; i < 100; ++i) {
    EXPECT_EQ(i, panel[i + 1].ClickID);
    EXPECT_EQ(cameraPlace(i).first, panel[i + 1].L) << i;
    EXPECT_EQ(cameraPlace(i).second, panel[i + 1].T) << i;
  }
  EXPECT_EQ(240, panel[100].L);
  EXPECT_EQ(170, panel[100].T);
  const IS_BTN& more = panel[101];
  EXPECT_EQ(113, more.ClickID);
  EXPECT_EQ("^3+1 more cameras", std::string(more.Text));
  EXPECT_EQ(0, more.L);
  EXPECT_EQ(60, more.T);
  EXPECT_EQ(16, more.BStyle);
  // 111 and 112 carry only the label and the new-camera button.
  for (const SimPacket& q : packetsFrom(0, isButton)) {
    IS_BTN b = q.as<IS_BTN>();
    if (b.ClickID == 112) {
      EXPECT_EQ("^2new cam here", buttonText(q));
    }
    if (b.ClickID == 111) {
      EXPECT_EQ(std::string::npos, buttonText(q).find("cam ^"))
          << buttonText(q);
    }
    EXPECT_TRUE(b.ClickID <= 99 || b.ClickID >= 111) << int{b.ClickID};
  }
}

TEST_F(DirectorTest, CaptureNumbersWithoutIdentifierNeverMisfile) {
  command("play");
  ASSERT_TRUE(sendSta(sim_, 4, 0, 1.0f));
  ASSERT_GE(program_->waitForLine("paused!", kWait), 0);
  captureMany(176);

  // Camera 176 would ask with 177, the place-camera identifier.
  std::size_t from = sim_.packetCount();
  std::size_t line = program_->lineCount();
  command("newcam");
  ASSERT_GE(program_->waitForLine("SAVING CAMERA", kWait, line), 0);
  EXPECT_EQ((std::vector<std::string>{"IS_MSO textmessage:newcam", "ReqI=178",
                                      "SAVING CAMERA"}),
            linesFrom(line));
  std::vector<SimPacket> scp =
      packetsFrom(from, [](const SimPacket& q) { return q.isTiny(TINY_SCP); });
  ASSERT_EQ(1u, scp.size());
  EXPECT_EQ(178, scp[0].reqi());

  // Up to 255 cameras, then no identifier is left for a new one.
  captureMany(255 - 177);
  command("edit");
  from = sim_.packetCount();
  line = program_->lineCount();
  command("newcam");
  long label = sim_.waitFor(
      [](const SimPacket& q) {
        return buttonText(q) == "no room for another camera";
      },
      kWait, from);
  ASSERT_GE(label, 0);
  EXPECT_EQ(111, sim_.packets()[label].as<IS_BTN>().ClickID);
  EXPECT_EQ((std::vector<std::string>{
                "IS_MSO textmessage:newcam",
                "no request identifier for camera 255, capture not sent"}),
            linesFrom(line));
  EXPECT_TRUE(packetsFrom(from, [](const SimPacket& q) {
                return q.isTiny(TINY_SCP);
              }).empty());
  // The panel counts all of them.
  from = sim_.packetCount();
  command("edit");
  std::vector<IS_BTN> panel = waitForPanel(from, 113);
  ASSERT_FALSE(panel.empty());
  EXPECT_EQ("^3+155 more cameras", std::string(panel.back().Text));
}

// ---------------------------------------------------------------------------
// Malformed and foreign packets.

TEST_F(DirectorTest, ShortPacketsAreDroppedWithOneLine) {
  struct Case {
    byte type;
    byte size;
    const char* line;
  } cases[] = {
      {ISP_CPP, 28, "dropped short packet: type 9, size 28"},
      {ISP_CPP, 4, "dropped short packet: type 9, size 4"},
      {ISP_STA, 24, "dropped short packet: type 5, size 24"},
      {ISP_RIP, 76, "dropped short packet: type 48, size 76"},
      {ISP_BTC, 4, "dropped short packet: type 46, size 4"},
      {ISP_MSO, 4, "dropped short packet: type 11, size 4"},
  };
  std::size_t from = sim_.packetCount();
  std::size_t line = program_->lineCount();
  std::vector<std::string> expected;
  for (const Case& c : cases) {
    // Contents that would act if read: a click on the new-camera button, a
    // paused state, a capture reply.
    std::vector<std::uint8_t> bytes(c.size, 0);
    bytes[0] = c.size;
    bytes[1] = c.type;
    bytes[2] = 1;
    bytes[3] = 112;
    if (c.size > 8)
      bytes[8] = 4;
    ASSERT_TRUE(sim_.send(bytes));
    expected.push_back(c.line);
  }
  command("gettime");
  expected.push_back("IS_MSO textmessage:gettime");
  EXPECT_EQ(expected, linesFrom(line));
  for (const SimPacket& q :
       packetsFrom(from, [](const SimPacket&) { return true; }))
    EXPECT_TRUE(isBackground(q)) << int{q.type()};
  // The list is still empty.
  from = sim_.packetCount();
  command("newcam");
  EXPECT_GE(sim_.waitFor(
                [](const SimPacket& q) {
                  return q.isTiny(TINY_SCP) && q.reqi() == 1;
                },
                kWait, from),
            0);
}

TEST_F(DirectorTest, ChatTextIsReadOnlyWithinItsPacketAndField) {
  // A full field without a terminating zero: all 128 characters.
  std::string full = "help" + std::string(124, 'x');
  IS_MSO mso;
  std::memset(&mso, 0, sizeof(mso));
  mso.Size = 136;
  mso.Type = ISP_MSO;
  mso.UserType = MSO_O;
  std::memcpy(mso.Msg, full.data(), 128);
  std::size_t line = program_->lineCount();
  ASSERT_TRUE(sim_.sendRecord(mso));
  ASSERT_GE(program_->waitForLine("IS_MSO textmessage:" + full, kWait, line),
            0);

  // A short packet whose text runs to its end: the bytes behind it, left
  // from the packet before, are not part of it.
  std::size_t from = sim_.packetCount();
  IS_MSO shortMso;
  std::memset(&shortMso, 0, sizeof(shortMso));
  shortMso.Size = 12;
  shortMso.Type = ISP_MSO;
  shortMso.UserType = MSO_O;
  std::memcpy(shortMso.Msg, "help", 4);
  ASSERT_TRUE(sim_.sendRecord(shortMso));
  command("gettime");
  EXPECT_EQ((std::vector<std::string>{"IS_MSO textmessage:" + full,
                                      "IS_MSO textmessage:help",
                                      "IS_MSO textmessage:gettime"}),
            linesFrom(line));
  EXPECT_EQ(4u, packetsFrom(from, [](const SimPacket& q) {
                  return q.type() == ISP_MSL;
                }).size());
}

TEST_F(DirectorTest, ForeignPacketsAreDroppedSilently) {
  std::size_t from = sim_.packetCount();
  std::size_t line = program_->lineCount();
  ASSERT_TRUE(sim_.send(StandInSim::versionPacket("0.7F", 5)));
  IS_TINY reply = {4, ISP_TINY, 0, TINY_REPLY};
  ASSERT_TRUE(sim_.sendRecord(reply));
  IS_BFN bfn = {8, ISP_BFN, 0, BFN_USER_CLEAR, 0, 0, 0, 0};
  ASSERT_TRUE(sim_.sendRecord(bfn));
  std::vector<std::uint8_t> unknown = {8, 200, 1, 2, 3, 4, 5, 6};
  ASSERT_TRUE(sim_.send(unknown));
  // A keep-alive is answered by the link and reaches nothing else.
  IS_TINY keepAlive = {4, ISP_TINY, 0, TINY_NONE};
  ASSERT_TRUE(sim_.sendRecord(keepAlive));
  command("gettime");
  EXPECT_EQ(std::vector<std::string>{"IS_MSO textmessage:gettime"},
            linesFrom(line));
  for (const SimPacket& q :
       packetsFrom(from, [](const SimPacket&) { return true; }))
    EXPECT_TRUE(isBackground(q)) << int{q.type()};
}

}  // namespace
