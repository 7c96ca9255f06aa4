#include "standin_world.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <sstream>
#include <thread>

#include "standin_host.h"
#include "standin_test_client.h"

namespace {

typedef TestClient::Bytes Bytes;

constexpr int kWaitMs = 5000;

IS_CPP View(std::int32_t x, std::int32_t y, std::int32_t z, word h,
            word time_ms, byte reqi = 0) {
  IS_CPP cpp;
  std::memset(&cpp, 0, sizeof(cpp));
  cpp.Size = sizeof(cpp);
  cpp.Type = ISP_CPP;
  cpp.ReqI = reqi;
  cpp.Pos = {x, y, z};
  cpp.H = h;
  cpp.ViewPLID = 255;
  cpp.InGameCam = 255;
  cpp.FOV = 40.0f;
  cpp.Time = time_ms;
  cpp.Flags = kCppFreeView;
  return cpp;
}

IS_RIP Seek(std::uint32_t ctime, byte paused) {
  IS_RIP rip;
  std::memset(&rip, 0, sizeof(rip));
  rip.Size = sizeof(rip);
  rip.Type = ISP_RIP;
  rip.ReqI = kSeekReqI;
  rip.Paused = paused;
  rip.CTime = ctime;
  return rip;
}

IS_BTN Button(byte click_id, const char* text, byte top = 70) {
  IS_BTN btn;
  std::memset(&btn, 0, sizeof(btn));
  btn.Type = ISP_BTN;
  btn.ReqI = 1;
  btn.ClickID = click_id;
  btn.BStyle = 40;
  btn.L = 0;
  btn.T = top;
  btn.W = 40;
  btn.H = 10;
  std::strncpy(btn.Text, text, sizeof(btn.Text) - 1);
  // Cut after the text and its zero byte, rounded to whole words.
  btn.Size = static_cast<byte>(12 + (std::strlen(text) + 1 + 3) / 4 * 4);
  return btn;
}

IS_BFN ButtonFunction(byte subt, byte click_id = 0) {
  IS_BFN bfn;
  std::memset(&bfn, 0, sizeof(bfn));
  bfn.Size = sizeof(bfn);
  bfn.Type = ISP_BFN;
  bfn.SubT = subt;
  bfn.ClickID = click_id;
  return bfn;
}

// A world on manual time, serving one connected and greeted test client.
class WorldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sim.listen(0));
    WorldOptions options;
    options.manual_time = true;
    options.replay_length = 60000;
    options.mci_period_ms = 200;
    options.keepalive_period_ms = 10000;
    options.keepalive_timeout_ms = 5000;
    world = std::make_unique<StandInWorld>(&sim, options);
    world->setNoticeSink([this](const std::string& line) {
      std::lock_guard<std::mutex> lock(notices_mu);
      notices.push_back(line);
    });
    bool accepted = false;
    std::thread acceptor([&] { accepted = sim.accept(kWaitMs); });
    bool connected = client.connect(sim.port());
    acceptor.join();
    ASSERT_TRUE(connected && accepted);
    ASSERT_TRUE(client.hello());
    ASSERT_FALSE(client.nextOfType(ISP_VER, kWaitMs).empty());
    first_state = client.nextOfType(ISP_STA, kWaitMs);
    ASSERT_FALSE(first_state.empty());
  }

  void TearDown() override {
    // The reader thread calls into the world; it ends before the world.
    sim.dropConnection();
  }

  // Sends a request and returns the first packet of |type| that follows.
  Bytes Ask(byte subt, byte reqi, byte type) {
    EXPECT_TRUE(client.sendTiny(subt, reqi));
    return client.nextOfType(type, kWaitMs);
  }

  std::uint32_t ReplayTime() {
    Bytes rip = Ask(TINY_RIP, kReplayTimeReqI, ISP_RIP);
    EXPECT_FALSE(rip.empty());
    return TestClient::As<IS_RIP>(rip).CTime;
  }

  IS_CPP CameraNow() {
    Bytes cpp = Ask(TINY_SCP, 1, ISP_CPP);
    EXPECT_EQ(cpp.size(), sizeof(IS_CPP));
    return TestClient::As<IS_CPP>(cpp);
  }

  // Every packet the stand-in sent before the answer to a ping, which marks
  // "everything so far" in the ordered stream.
  std::vector<Bytes> SentSoFar() {
    static byte probe = 200;
    ++probe;
    EXPECT_TRUE(client.sendTiny(TINY_PING, probe));
    std::vector<Bytes> out;
    for (;;) {
      Bytes p = client.next(kWaitMs);
      if (p.empty()) {
        ADD_FAILURE() << "no answer to the ping";
        return out;
      }
      if (p[1] == ISP_TINY && p[3] == TINY_REPLY && p[2] == probe)
        return out;
      out.push_back(p);
    }
  }

  static int CountOfType(const std::vector<Bytes>& packets, byte type) {
    int n = 0;
    for (const Bytes& p : packets)
      n += p[1] == type;
    return n;
  }

  bool PumpAlive(std::string* why = nullptr) {
    std::string reason;
    bool alive = world->pump(&reason);
    if (why != nullptr)
      *why = reason;
    return alive;
  }

  StandInSim sim;
  std::unique_ptr<StandInWorld> world;
  TestClient client;
  Bytes first_state;
  std::mutex notices_mu;  // the sink runs on the reader thread
  std::vector<std::string> notices;
};

TEST_F(WorldTest, HandshakeIsAnsweredWithVersionThenState) {
  IS_STA sta = TestClient::As<IS_STA>(first_state);
  EXPECT_EQ(first_state.size(), sizeof(IS_STA));
  EXPECT_EQ(sta.Flags, kStaReplay);
  EXPECT_EQ(sta.ViewPLID, 1);
  EXPECT_EQ(sta.ReplaySpeed, 1.0f);
  StandInWorld::Status status = world->status();
  EXPECT_TRUE(status.connected);
  EXPECT_EQ(status.program, "Shotwright!");
}

TEST_F(WorldTest, AnswersCarryTheRequestsReqI) {
  struct Case {
    byte subt, reqi, answer_type;
  } cases[] = {
      {TINY_RIP, kReplayTimeReqI, ISP_RIP},
      {TINY_RIP, 7, ISP_RIP},
      {TINY_SCP, 1, ISP_CPP},
      {TINY_SCP, kPlaceCameraReqI, ISP_CPP},
      {TINY_SCP, 255, ISP_CPP},
      {TINY_SST, 9, ISP_STA},
      {TINY_PING, 3, ISP_TINY},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "subtype " << int(c.subt) << " ReqI " << int(c.reqi));
    Bytes answer = Ask(c.subt, c.reqi, c.answer_type);
    ASSERT_FALSE(answer.empty());
    EXPECT_EQ(answer[2], c.reqi);
  }
}

TEST_F(WorldTest, ReplayTimeFollowsTheClockScaledBySpeed) {
  EXPECT_EQ(ReplayTime(), 0u);
  world->advance(1000);
  EXPECT_EQ(ReplayTime(), 100u);
  std::string error;
  ASSERT_TRUE(world->setSpeed(2.0, &error));
  Bytes sta = client.nextOfType(ISP_STA, kWaitMs);
  ASSERT_FALSE(sta.empty());
  EXPECT_EQ(TestClient::As<IS_STA>(sta).ReplaySpeed, 2.0f);
  world->advance(500);
  EXPECT_EQ(ReplayTime(), 200u);
  world->pause();
  world->advance(5000);
  EXPECT_EQ(ReplayTime(), 200u);
  IS_RIP rip = TestClient::As<IS_RIP>(Ask(TINY_RIP, kReplayTimeReqI, ISP_RIP));
  EXPECT_EQ(rip.Paused, 1);
  EXPECT_EQ(rip.TTime, 60000u);
}

TEST_F(WorldTest, SeekMovesTheReplayAnswersAndLeavesItPaused) {
  world->advance(2000);
  ASSERT_TRUE(client.sendRecord(Seek(12345, 1)));
  Bytes answer = client.nextOfType(ISP_RIP, kWaitMs);
  ASSERT_EQ(answer.size(), sizeof(IS_RIP));
  EXPECT_EQ(answer[2], kSeekReqI);
  EXPECT_EQ(TestClient::As<IS_RIP>(answer).CTime, 12345u);
  Bytes sta = client.nextOfType(ISP_STA, kWaitMs);
  ASSERT_FALSE(sta.empty());
  EXPECT_EQ(TestClient::As<IS_STA>(sta).Flags, kStaReplay | kStaPaused);

  world->advance(3000);
  EXPECT_EQ(ReplayTime(), 12345u);
  EXPECT_TRUE(world->status().paused);

  // Already paused: a second seek sends no state report.
  ASSERT_TRUE(client.sendRecord(Seek(500, 1)));
  std::vector<Bytes> sent = SentSoFar();
  EXPECT_EQ(CountOfType(sent, ISP_RIP), 1);
  EXPECT_EQ(CountOfType(sent, ISP_STA), 0);
  EXPECT_EQ(ReplayTime(), 500u);

  // Past the end: the replay stands at its end.
  ASSERT_TRUE(client.sendRecord(Seek(99999999, 1)));
  EXPECT_EQ(TestClient::As<IS_RIP>(client.nextOfType(ISP_RIP, kWaitMs)).CTime,
            60000u);
}

TEST_F(WorldTest, StateIsReportedOnlyWhenItChanges) {
  std::string error;
  world->pause();
  world->pause();
  ASSERT_TRUE(world->setView(3, &error));
  ASSERT_TRUE(world->setView(3, &error));
  world->resume();
  std::vector<Bytes> sent = SentSoFar();
  ASSERT_EQ(CountOfType(sent, ISP_STA), 3);
  std::vector<IS_STA> states;
  for (const Bytes& p : sent)
    if (p[1] == ISP_STA)
      states.push_back(TestClient::As<IS_STA>(p));
  EXPECT_EQ(states[0].Flags, kStaReplay | kStaPaused);
  EXPECT_EQ(states[1].ViewPLID, 3);
  EXPECT_EQ(states[1].Flags, kStaReplay | kStaPaused);
  EXPECT_EQ(states[2].Flags, kStaReplay);

  EXPECT_FALSE(world->setView(42, &error));
  EXPECT_NE(error.find("no car 42"), std::string::npos);
  EXPECT_FALSE(world->setSpeed(0, &error));
  EXPECT_EQ(CountOfType(SentSoFar(), ISP_STA), 0);
}

TEST_F(WorldTest, ReachingTheEndPausesTheReplay) {
  world->advance(600 * 1000 + 1);
  EXPECT_TRUE(PumpAlive());
  Bytes sta = client.nextOfType(ISP_STA, kWaitMs);
  ASSERT_FALSE(sta.empty());
  EXPECT_EQ(TestClient::As<IS_STA>(sta).Flags, kStaReplay | kStaPaused);
  EXPECT_EQ(ReplayTime(), 60000u);
  world->resume();  // nothing left to play
  EXPECT_TRUE(world->status().paused);
}

TEST_F(WorldTest, CameraMovesOverTheTransitionTime) {
  ASSERT_TRUE(client.sendRecord(View(0, 0, 0, 0, 0)));
  IS_CPP now = CameraNow();
  EXPECT_EQ(now.Pos.x, 0);
  EXPECT_EQ(now.FOV, 40.0f);

  // 1000 ms to x 100 m, heading from 0 to 60000 the short way (backwards).
  IS_CPP target = View(100 * 65536, 0, 20 * 65536, 60000, 1000);
  target.FOV = 60.0f;
  ASSERT_TRUE(client.sendRecord(target));
  ASSERT_EQ(CameraNow().Pos.x, 0);
  world->advance(500);
  now = CameraNow();
  EXPECT_EQ(now.Pos.x, 50 * 65536);
  EXPECT_EQ(now.Pos.z, 10 * 65536);
  EXPECT_EQ(now.H, 65536 - 2768);
  EXPECT_FLOAT_EQ(now.FOV, 50.0f);
  EXPECT_EQ(now.Time, 0);
  EXPECT_TRUE(world->status().camera_moving);
  world->advance(500);
  now = CameraNow();
  EXPECT_EQ(now.Pos.x, 100 * 65536);
  EXPECT_EQ(now.H, 60000);
  EXPECT_FALSE(world->status().camera_moving);

  // A move that names a car switches the view to it and reports the state.
  IS_CPP to_car = View(0, 0, 0, 0, 0);
  to_car.ViewPLID = 2;
  ASSERT_TRUE(client.sendRecord(to_car));
  Bytes sta = client.nextOfType(ISP_STA, kWaitMs);
  ASSERT_FALSE(sta.empty());
  EXPECT_EQ(TestClient::As<IS_STA>(sta).ViewPLID, 2);
}

TEST_F(WorldTest, ButtonsAreKeptByClickIdAndCleared) {
  ASSERT_TRUE(client.sendRecord(Button(kNewCameraClickID, "^2new cam here")));
  ASSERT_TRUE(client.sendRecord(Button(0, "cam ^10 ^3at 100", 80)));
  ASSERT_TRUE(client.sendRecord(Button(0, "cam ^50 ^3at 150", 80)));
  SentSoFar();
  std::vector<ShownButton> shown = world->buttons();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].click_id, 0);
  EXPECT_EQ(shown[0].text, "cam ^50 ^3at 150");
  EXPECT_EQ(shown[1].text, "^2new cam here");
  EXPECT_EQ(shown[1].top, 70);

  ASSERT_TRUE(client.sendRecord(ButtonFunction(BFN_DEL_BTN, 0)));
  SentSoFar();
  ASSERT_EQ(world->buttons().size(), 1u);
  ASSERT_TRUE(client.sendRecord(ButtonFunction(BFN_CLEAR)));
  SentSoFar();
  EXPECT_TRUE(world->buttons().empty());
}

TEST_F(WorldTest, ClicksAreSentForShownButtonsOnly) {
  ASSERT_TRUE(client.sendRecord(Button(kNewCameraClickID, "^2new cam here")));
  SentSoFar();
  struct Case {
    byte cflags;
  } cases[] = {{kClickLeft}, {kClickRight}, {kClickCtrlLeft}};
  for (const Case& c : cases) {
    std::string error;
    ASSERT_TRUE(world->click(kNewCameraClickID, c.cflags, &error)) << error;
    Bytes btc = client.nextOfType(ISP_BTC, kWaitMs);
    ASSERT_EQ(btc.size(), sizeof(IS_BTC));
    IS_BTC click = TestClient::As<IS_BTC>(btc);
    EXPECT_EQ(click.ClickID, kNewCameraClickID);
    EXPECT_EQ(click.CFlags, c.cflags);
    EXPECT_EQ(click.ReqI, 1);
  }
  std::string error;
  EXPECT_FALSE(world->click(5, kClickLeft, &error));
  EXPECT_NE(error.find("ClickID 5"), std::string::npos);
  EXPECT_EQ(CountOfType(SentSoFar(), ISP_BTC), 0);
}

TEST_F(WorldTest, ChatIsSentAsMessageOutOfTypeO) {
  std::string error;
  ASSERT_TRUE(world->chat("newcam", &error));
  Bytes mso = client.nextOfType(ISP_MSO, kWaitMs);
  ASSERT_EQ(mso.size(), 16u);  // 8 + "newcam" and its zero, in whole words
  IS_MSO msg = TestClient::As<IS_MSO>(mso);
  EXPECT_EQ(msg.UserType, MSO_O);
  EXPECT_STREQ(msg.Msg, "newcam");

  EXPECT_FALSE(world->chat("", &error));
  EXPECT_FALSE(world->chat(std::string(128, 'x'), &error));
  ASSERT_TRUE(world->chat(std::string(127, 'x'), &error));
  EXPECT_EQ(client.nextOfType(ISP_MSO, kWaitMs).size(), 136u);
}

TEST_F(WorldTest, ScreenMessagesAreKeptAndNoticed) {
  IS_MSL msl;
  std::memset(&msl, 0, sizeof(msl));
  msl.Size = sizeof(msl);
  msl.Type = ISP_MSL;
  std::strcpy(msl.Msg, "^1type ^3/o help^1 for keys and help!");
  ASSERT_TRUE(client.sendRecord(msl));
  SentSoFar();
  ASSERT_EQ(world->messages().size(), 1u);
  EXPECT_EQ(world->messages()[0], "^1type ^3/o help^1 for keys and help!");
  bool noticed = false;
  std::lock_guard<std::mutex> lock(notices_mu);
  for (const std::string& n : notices)
    noticed |= n == "screen: type /o help for keys and help!";
  EXPECT_TRUE(noticed);
}

TEST_F(WorldTest, CarsAreReportedWhileTheReplayRunsOnly) {
  EXPECT_TRUE(PumpAlive());
  std::vector<Bytes> sent = SentSoFar();
  ASSERT_EQ(CountOfType(sent, ISP_MCI), 1);
  for (const Bytes& p : sent) {
    if (p[1] != ISP_MCI)
      continue;
    EXPECT_EQ(p[3], 4);                // NumC
    EXPECT_EQ(p.size(), 4 + 4 * 28u);  // cut after the fourth car
  }
  world->advance(100);
  EXPECT_TRUE(PumpAlive());  // not due yet
  world->advance(100);
  EXPECT_TRUE(PumpAlive());
  EXPECT_EQ(CountOfType(SentSoFar(), ISP_MCI), 1);

  world->pause();
  for (int i = 0; i < 5; ++i) {
    world->advance(200);
    EXPECT_TRUE(PumpAlive());
  }
  EXPECT_EQ(CountOfType(SentSoFar(), ISP_MCI), 0);
}

TEST_F(WorldTest, CarReporterCanBeReplaced) {
  world->setCarReporter([](std::uint32_t replay_time) {
    IS_MCI mci;
    std::memset(&mci, 0, sizeof(mci));
    mci.NumC = 1;
    mci.Info[0].PLID = 9;
    mci.Info[0].X = static_cast<std::int32_t>(replay_time);
    return std::vector<IS_MCI>{mci};
  });
  world->advance(1000);
  EXPECT_TRUE(PumpAlive());
  Bytes mci = client.nextOfType(ISP_MCI, kWaitMs);
  ASSERT_EQ(mci.size(), 32u);
  EXPECT_EQ(TestClient::As<IS_MCI>(mci).Info[0].X, 100);
  std::string error;
  EXPECT_TRUE(world->setView(9, &error)) << error;
}

TEST_F(WorldTest, KeepAlivesMustBeAnswered) {
  world->advance(10000);
  EXPECT_TRUE(PumpAlive());
  Bytes ping = client.nextMatching(
      [](const Bytes& p) { return p[1] == ISP_TINY && p[3] == TINY_NONE; },
      kWaitMs);
  ASSERT_FALSE(ping.empty());
  ASSERT_TRUE(client.sendTiny(TINY_NONE, 0));
  SentSoFar();
  world->advance(6000);
  EXPECT_TRUE(PumpAlive());
  EXPECT_EQ(world->status().keepalives_answered, 1);

  world->advance(4000);  // the second keep-alive goes out, unanswered
  EXPECT_TRUE(PumpAlive());
  world->advance(5001);
  std::string why;
  EXPECT_FALSE(PumpAlive(&why));
  EXPECT_NE(why.find("keep-alive"), std::string::npos);
}

TEST_F(WorldTest, TimelineRecordsCapturesCamerasAndSeeks) {
  world->advance(1500);
  Bytes capture = Ask(TINY_SCP, 1, ISP_CPP);
  ASSERT_TRUE(client.sendRecord(TestClient::As<IS_CPP>(capture)));
  ASSERT_TRUE(client.sendRecord(Seek(100, 1)));
  SentSoFar();
  std::vector<TimelineEntry> timeline = world->timeline();
  ASSERT_EQ(timeline.size(), 4u);
  EXPECT_EQ(timeline[0].kind, TimelineEntry::Kind::kConnect);
  EXPECT_EQ(timeline[1].kind, TimelineEntry::Kind::kCapture);
  EXPECT_EQ(timeline[1].reqi, 1);
  EXPECT_EQ(timeline[1].replay, 150u);
  EXPECT_EQ(timeline[1].wall_ms, 1500);
  EXPECT_EQ(timeline[2].kind, TimelineEntry::Kind::kCamera);
  EXPECT_EQ(timeline[2].reqi, 1);
  EXPECT_EQ(timeline[3].kind, TimelineEntry::Kind::kSeek);
  EXPECT_EQ(timeline[3].seek_to, 100u);
  EXPECT_TRUE(timeline[3].seek_pause);
}

// The ways a program can break the link, each ending it with a reason.
class WorldLinkTest : public WorldTest {};

TEST_F(WorldLinkTest, GarbageEndsTheLink) {
  ASSERT_TRUE(client.sendBytes({2, 3, 0, 0}));
  std::string why;
  for (int i = 0; i < 500 && PumpAlive(&why); ++i)
    sockcompat::sleepMillis(10);
  EXPECT_NE(why.find("not InSim"), std::string::npos) << why;
}

TEST_F(WorldLinkTest, RecordOfTheWrongSizeEndsTheLink) {
  Bytes short_camera(20, 0);
  short_camera[0] = 20;
  short_camera[1] = ISP_CPP;
  ASSERT_TRUE(client.sendBytes(short_camera));
  std::string why;
  for (int i = 0; i < 500 && PumpAlive(&why); ++i)
    sockcompat::sleepMillis(10);
  EXPECT_NE(why.find("IS_CPP (type 9) of 20 bytes"), std::string::npos) << why;
}

TEST_F(WorldLinkTest, ProgramGoingAwayEndsTheLink) {
  client.close();
  std::string why;
  for (int i = 0; i < 500 && PumpAlive(&why); ++i)
    sockcompat::sleepMillis(10);
  EXPECT_NE(why.find("went away"), std::string::npos) << why;
  world->connectionClosed(why);
  EXPECT_FALSE(world->status().connected);
  EXPECT_EQ(world->timeline().back().kind, TimelineEntry::Kind::kDisconnect);
}

TEST_F(WorldLinkTest, CloseRequestEndsTheLink) {
  ASSERT_TRUE(client.sendTiny(TINY_CLOSE, 0));
  std::string why;
  for (int i = 0; i < 500 && PumpAlive(&why); ++i)
    sockcompat::sleepMillis(10);
  EXPECT_NE(why.find("TINY_CLOSE"), std::string::npos) << why;
}

TEST(StandInWorld, FirstPacketMustBeTheHandshake) {
  StandInSim sim;
  ASSERT_TRUE(sim.listen(0));
  WorldOptions options;
  options.manual_time = true;
  StandInWorld world(&sim, options);
  TestClient client;
  bool accepted = false;
  std::thread acceptor([&] { accepted = sim.accept(kWaitMs); });
  ASSERT_TRUE(client.connect(sim.port()));
  acceptor.join();
  ASSERT_TRUE(accepted);
  ASSERT_TRUE(client.sendTiny(TINY_RIP, kReplayTimeReqI));
  std::string why;
  for (int i = 0; i < 500 && world.pump(&why); ++i)
    sockcompat::sleepMillis(10);
  EXPECT_NE(why.find("did not open with IS_ISI"), std::string::npos) << why;
  sim.dropConnection();
}

TEST(StandInWorld, TextHelpers) {
  EXPECT_EQ(StripColours("^1[New Camera] = ^3insert"), "[New Camera] = insert");
  EXPECT_EQ(StripColours("a ^^ b ^x ^"), "a ^ b ^x ^");
  EXPECT_EQ(ReplayTimeText(0), "0:00.00");
  EXPECT_EQ(ReplayTimeText(12345), "2:03.45");
  EXPECT_EQ(ReplayTimeText(360000), "60:00.00");

  std::vector<ShownButton> buttons = {
      {112, 1, 40, 0, 70, 40, 10, "^2new cam here"},
      {0, 1, 40, 0, 80, 40, 10, "cam ^50 ^3at 100^4(0min1^4)"},
      {111, 1, 16, 100, 0, 40, 10, "Shotwright active"},
  };
  EXPECT_EQ(RenderPanel(buttons), "   0 | " + std::string(70, ' ') +
                                      "[111 Shotwright active]\n" +
                                      "  70 | [112 new cam here]\n" +
                                      "  80 | [0 cam 0 at 100(0min1)]\n");
}

// The serving loop: one program at a time, and the next after it leaves.
TEST(StandInHost, RefusesASecondProgramAndServesTheNextOne) {
  StandInSim sim;
  ASSERT_TRUE(sim.listen(0));
  StandInWorld world(&sim, WorldOptions());
  std::ostringstream log;
  Console console(&log);
  StandInHost host(&sim, &world, &console, true);
  host.start();

  TestClient first;
  ASSERT_TRUE(first.connect(sim.port()));
  ASSERT_TRUE(first.hello());
  ASSERT_TRUE(host.waitGreeted(kWaitMs));

  TestClient second;
  ASSERT_TRUE(second.connect(sim.port()));
  EXPECT_TRUE(second.closedWithin(kWaitMs));

  // The first program is still served.
  ASSERT_TRUE(first.sendTiny(TINY_RIP, kReplayTimeReqI));
  EXPECT_FALSE(first.nextOfType(ISP_RIP, kWaitMs).empty());

  first.close();
  for (int i = 0; i < 500 && !host.linkEnded(); ++i)
    sockcompat::sleepMillis(10);
  EXPECT_TRUE(host.linkEnded());

  TestClient third;
  ASSERT_TRUE(third.connect(sim.port()));
  ASSERT_TRUE(third.hello());
  EXPECT_FALSE(third.nextOfType(ISP_VER, kWaitMs).empty());
  EXPECT_TRUE(host.waitGreeted(kWaitMs));
  host.stop("test over");
  EXPECT_TRUE(third.closedWithin(kWaitMs));

  std::string text = log.str();
  EXPECT_NE(text.find("== refused: a second program tried to connect"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("== disconnected: the program went away"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("== disconnected: test over"), std::string::npos) << text;
}

}  // namespace
