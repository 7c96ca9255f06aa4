#include "standin_world.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>

#include "standin_cars.h"
#include "standin_host.h"
#include "standin_test_client.h"
#include "timeline.h"

namespace {

typedef TestClient::Bytes Bytes;

constexpr int kWaitMs = 5000;
constexpr word kPathMoveTimeMs = 50;  // as path mode sends its views

IS_CPP viewRecord(std::int32_t x, std::int32_t y, std::int32_t z, word h,
                  word timeMs, byte reqi = 0) {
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
  cpp.Time = timeMs;
  cpp.Flags = kCppFreeView;
  return cpp;
}

IS_RIP seekRecord(std::uint32_t ctime, byte paused, byte reqi = kSeekReqI) {
  IS_RIP rip;
  std::memset(&rip, 0, sizeof(rip));
  rip.Size = sizeof(rip);
  rip.Type = ISP_RIP;
  rip.ReqI = reqi;
  rip.Paused = paused;
  rip.CTime = ctime;
  return rip;
}

IS_BTN buttonRecord(byte clickId, const char* text, byte top = 70) {
  IS_BTN btn;
  std::memset(&btn, 0, sizeof(btn));
  btn.Type = ISP_BTN;
  btn.ReqI = 1;
  btn.ClickID = clickId;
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

IS_BFN buttonFunctionRecord(byte subt, byte clickId = 0) {
  IS_BFN bfn;
  std::memset(&bfn, 0, sizeof(bfn));
  bfn.Size = sizeof(bfn);
  bfn.Type = ISP_BFN;
  bfn.SubT = subt;
  bfn.ClickID = clickId;
  return bfn;
}

// A world on manual time, serving one connected and greeted test client.
class WorldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sim.listen(0));
    WorldOptions options;
    options.manualTime = true;
    options.replayLength = 60000;
    options.keepalivePeriodMs = 10000;
    options.keepaliveTimeoutMs = 5000;
    options.race = raceWorld;
    options.moves = moves;
    world = std::make_unique<StandInWorld>(&sim, options);
    world->setNoticeSink([this](const std::string& line) {
      std::lock_guard<std::mutex> lock(noticesMu);
      notices.push_back(line);
    });
    bool accepted = false;
    std::thread acceptor([&] { accepted = sim.accept(kWaitMs); });
    bool connected = client.connect(sim.port());
    acceptor.join();
    ASSERT_TRUE(connected && accepted);
    ASSERT_TRUE(client.hello());
    ASSERT_FALSE(client.nextOfType(ISP_VER, kWaitMs).empty());
    firstState = client.nextOfType(ISP_STA, kWaitMs);
    ASSERT_FALSE(firstState.empty());
  }

  void TearDown() override {
    // The reader thread calls into the world; it ends before the world.
    sim.dropConnection();
  }

  // Sends a request and returns the first packet of |type| that follows.
  Bytes ask(byte subt, byte reqi, byte type) {
    EXPECT_TRUE(client.sendTiny(subt, reqi));
    return client.nextOfType(type, kWaitMs);
  }

  std::uint32_t replayTime() {
    Bytes rip = ask(TINY_RIP, kReplayTimeReqI, ISP_RIP);
    EXPECT_FALSE(rip.empty());
    return TestClient::as<IS_RIP>(rip).CTime;
  }

  IS_CPP cameraNow() {
    Bytes cpp = ask(TINY_SCP, 1, ISP_CPP);
    EXPECT_EQ(cpp.size(), sizeof(IS_CPP));
    return TestClient::as<IS_CPP>(cpp);
  }

  // Every packet the stand-in sent before the answer to a ping, which marks
  // "everything so far" in the ordered stream.
  std::vector<Bytes> sentSoFar() {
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

  static int countOfType(const std::vector<Bytes>& packets, byte type) {
    int n = 0;
    for (const Bytes& p : packets)
      n += p[1] == type;
    return n;
  }

  bool pumpAlive(std::string* why = nullptr) {
    std::string reason;
    bool alive = world->pump(&reason);
    if (why != nullptr)
      *why = reason;
    return alive;
  }

  bool raceWorld = false;  // set by a fixture that runs the race
  MoveTiming moves = MoveTiming::instant();  // ... or takes time to move
  StandInSim sim;
  std::unique_ptr<StandInWorld> world;
  TestClient client;
  Bytes firstState;
  std::mutex noticesMu;  // the sink runs on the reader thread
  std::vector<std::string> notices;
};

TEST_F(WorldTest, HandshakeIsAnsweredWithVersionThenState) {
  IS_STA sta = TestClient::as<IS_STA>(firstState);
  EXPECT_EQ(firstState.size(), sizeof(IS_STA));
  EXPECT_EQ(sta.Flags, kStaReplay);
  EXPECT_EQ(sta.ViewPLID, 1);
  EXPECT_EQ(sta.ReplaySpeed, 1.0f);
  StandInWorld::Status status = world->status();
  EXPECT_TRUE(status.connected);
  EXPECT_EQ(status.program, "Shotwright!");
}

TEST_F(WorldTest, AnswersCarryTheRequestsReqI) {
  struct Case {
    byte subt, reqi, answerType;
  } cases[] = {
      {TINY_RIP, kReplayTimeReqI, ISP_RIP},
      {TINY_RIP, 7, ISP_RIP},
      {TINY_SCP, 1, ISP_CPP},
      {TINY_SCP, kPlaceCameraReqI, ISP_CPP},
      {TINY_SCP, 255, ISP_CPP},
      {TINY_SST, 9, ISP_STA},
      {TINY_SST, 1, ISP_STA},
      {TINY_SST, 255, ISP_STA},
      {TINY_PING, 3, ISP_TINY},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "subtype " << int(c.subt) << " ReqI " << int(c.reqi));
    Bytes answer = ask(c.subt, c.reqi, c.answerType);
    ASSERT_FALSE(answer.empty());
    EXPECT_EQ(answer[2], c.reqi);
  }
}

TEST_F(WorldTest, ReplayTimeFollowsTheClockScaledBySpeed) {
  EXPECT_EQ(replayTime(), 0u);
  world->advance(1000);
  EXPECT_EQ(replayTime(), 100u);
  std::string error;
  ASSERT_TRUE(world->setSpeed(2.0, &error));
  Bytes sta = client.nextOfType(ISP_STA, kWaitMs);
  ASSERT_FALSE(sta.empty());
  EXPECT_EQ(TestClient::as<IS_STA>(sta).ReplaySpeed, 2.0f);
  world->advance(500);
  EXPECT_EQ(replayTime(), 200u);
  world->pause();
  world->advance(5000);
  EXPECT_EQ(replayTime(), 200u);
  IS_RIP rip = TestClient::as<IS_RIP>(ask(TINY_RIP, kReplayTimeReqI, ISP_RIP));
  EXPECT_EQ(rip.Paused, 1);
  EXPECT_EQ(rip.TTime, 60000u);
}

TEST_F(WorldTest, SeekMovesTheReplayAnswersAndLeavesItPaused) {
  world->advance(2000);
  ASSERT_TRUE(client.sendRecord(seekRecord(12345, 1)));
  Bytes answer = client.nextOfType(ISP_RIP, kWaitMs);
  ASSERT_EQ(answer.size(), sizeof(IS_RIP));
  EXPECT_EQ(answer[2], kSeekReqI);
  EXPECT_EQ(TestClient::as<IS_RIP>(answer).CTime, 12345u);
  Bytes sta = client.nextOfType(ISP_STA, kWaitMs);
  ASSERT_FALSE(sta.empty());
  EXPECT_EQ(TestClient::as<IS_STA>(sta).Flags, kStaReplay | kStaPaused);

  world->advance(3000);
  EXPECT_EQ(replayTime(), 12345u);
  EXPECT_TRUE(world->status().paused);

  // Already paused: a second seek sends no state report.
  ASSERT_TRUE(client.sendRecord(seekRecord(500, 1)));
  std::vector<Bytes> sent = sentSoFar();
  EXPECT_EQ(countOfType(sent, ISP_RIP), 1);
  EXPECT_EQ(countOfType(sent, ISP_STA), 0);
  EXPECT_EQ(replayTime(), 500u);

  // Past the end: the replay stands at its end.
  ASSERT_TRUE(client.sendRecord(seekRecord(99999999, 1)));
  EXPECT_EQ(TestClient::as<IS_RIP>(client.nextOfType(ISP_RIP, kWaitMs)).CTime,
            60000u);
}

// IS_RIP Paused 1 leaves the replay standing where it arrives, 0 playing
// on from there, whatever it did before; a change of either comes in an
// IS_STA after the answer, which tells the state on arrival.
TEST_F(WorldTest, SeekStandsOrPlaysOnAsAsked) {
  struct Row {
    const char* what;
    bool pausedBefore;
    byte paused;  // asked for
    std::uint32_t to;
    bool pausedAfter;
  } rows[] = {
      {"playing, asked to stand", false, 1, 2000, true},
      {"standing, asked to stand", true, 1, 3000, true},
      {"standing, asked to play on", true, 0, 4000, false},
      {"playing, asked to play on", false, 0, 5000, false},
      {"playing, to the end", false, 0, 60000, true},
      {"standing, to the end", true, 0, 60000, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    if (row.pausedBefore)
      world->pause();
    else
      world->resume();
    sentSoFar();
    ASSERT_TRUE(client.sendRecord(seekRecord(row.to, row.paused)));
    std::vector<Bytes> sent = sentSoFar();
    ASSERT_EQ(countOfType(sent, ISP_RIP), 1);
    ASSERT_EQ(countOfType(sent, ISP_STA),
              row.pausedAfter != row.pausedBefore ? 1 : 0);
    std::size_t answer = 0;
    while (sent[answer][1] != ISP_RIP)
      ++answer;
    IS_RIP rip = TestClient::as<IS_RIP>(sent[answer]);
    EXPECT_EQ(rip.CTime, row.to);
    EXPECT_EQ(rip.Paused, row.pausedAfter ? 1 : 0);
    for (std::size_t i = 0; i < sent.size(); ++i) {
      if (sent[i][1] != ISP_STA)
        continue;
      EXPECT_GT(i, answer) << "the state after the answer";
      EXPECT_EQ(TestClient::as<IS_STA>(sent[i]).Flags,
                kStaReplay | (row.pausedAfter ? kStaPaused : 0));
    }
    world->advance(1000);
    EXPECT_EQ(replayTime(),
              std::min(60000u, row.to + (row.pausedAfter ? 0 : 100)));
    EXPECT_EQ(world->status().paused, row.pausedAfter);
  }
}

TEST_F(WorldTest, StateIsReportedOnlyWhenItChanges) {
  std::string error;
  world->pause();
  world->pause();
  ASSERT_TRUE(world->setView(3, &error));
  ASSERT_TRUE(world->setView(3, &error));
  world->resume();
  std::vector<Bytes> sent = sentSoFar();
  ASSERT_EQ(countOfType(sent, ISP_STA), 3);
  std::vector<IS_STA> states;
  for (const Bytes& p : sent)
    if (p[1] == ISP_STA)
      states.push_back(TestClient::as<IS_STA>(p));
  EXPECT_EQ(states[0].Flags, kStaReplay | kStaPaused);
  EXPECT_EQ(states[1].ViewPLID, 3);
  EXPECT_EQ(states[1].Flags, kStaReplay | kStaPaused);
  EXPECT_EQ(states[2].Flags, kStaReplay);

  EXPECT_FALSE(world->setView(42, &error));
  EXPECT_NE(error.find("no car 42"), std::string::npos);
  EXPECT_FALSE(world->setSpeed(0, &error));
  EXPECT_EQ(countOfType(sentSoFar(), ISP_STA), 0);
}

TEST_F(WorldTest, ReachingTheEndPausesTheReplay) {
  world->advance(600 * 1000 + 1);
  EXPECT_TRUE(pumpAlive());
  Bytes sta = client.nextOfType(ISP_STA, kWaitMs);
  ASSERT_FALSE(sta.empty());
  EXPECT_EQ(TestClient::as<IS_STA>(sta).Flags, kStaReplay | kStaPaused);
  EXPECT_EQ(replayTime(), 60000u);
  world->resume();  // nothing left to play
  EXPECT_TRUE(world->status().paused);
}

TEST_F(WorldTest, CameraMovesOverTheTransitionTime) {
  ASSERT_TRUE(client.sendRecord(viewRecord(0, 0, 0, 0, 0)));
  IS_CPP now = cameraNow();
  EXPECT_EQ(now.Pos.x, 0);
  EXPECT_EQ(now.FOV, 40.0f);

  // 1000 ms to x 100 m, heading from 0 to 60000 the short way (backwards).
  IS_CPP target = viewRecord(100 * 65536, 0, 20 * 65536, 60000, 1000);
  target.FOV = 60.0f;
  ASSERT_TRUE(client.sendRecord(target));
  ASSERT_EQ(cameraNow().Pos.x, 0);
  world->advance(500);
  now = cameraNow();
  EXPECT_EQ(now.Pos.x, 50 * 65536);
  EXPECT_EQ(now.Pos.z, 10 * 65536);
  EXPECT_EQ(now.H, 65536 - 2768);
  EXPECT_FLOAT_EQ(now.FOV, 50.0f);
  EXPECT_EQ(now.Time, 0);
  EXPECT_TRUE(world->status().cameraMoving);
  world->advance(500);
  now = cameraNow();
  EXPECT_EQ(now.Pos.x, 100 * 65536);
  EXPECT_EQ(now.H, 60000);
  EXPECT_FALSE(world->status().cameraMoving);

  // A move that names a car switches the view to it and reports the state.
  IS_CPP toCar = viewRecord(0, 0, 0, 0, 0);
  toCar.ViewPLID = 2;
  ASSERT_TRUE(client.sendRecord(toCar));
  Bytes sta = client.nextOfType(ISP_STA, kWaitMs);
  ASSERT_FALSE(sta.empty());
  EXPECT_EQ(TestClient::as<IS_STA>(sta).ViewPLID, 2);
}

TEST_F(WorldTest, ButtonsAreKeptByClickIdAndCleared) {
  ASSERT_TRUE(
      client.sendRecord(buttonRecord(kNewCameraClickID, "^2new cam here")));
  ASSERT_TRUE(client.sendRecord(buttonRecord(0, "cam ^10 ^3at 100", 80)));
  ASSERT_TRUE(client.sendRecord(buttonRecord(0, "cam ^50 ^3at 150", 80)));
  sentSoFar();
  std::vector<ShownButton> shown = world->buttons();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].clickId, 0);
  EXPECT_EQ(shown[0].text, "cam ^50 ^3at 150");
  EXPECT_EQ(shown[1].text, "^2new cam here");
  EXPECT_EQ(shown[1].top, 70);

  ASSERT_TRUE(client.sendRecord(buttonFunctionRecord(BFN_DEL_BTN, 0)));
  sentSoFar();
  ASSERT_EQ(world->buttons().size(), 1u);
  ASSERT_TRUE(client.sendRecord(buttonFunctionRecord(BFN_CLEAR)));
  sentSoFar();
  EXPECT_TRUE(world->buttons().empty());
}

TEST_F(WorldTest, ClicksAreSentForShownButtonsOnly) {
  ASSERT_TRUE(
      client.sendRecord(buttonRecord(kNewCameraClickID, "^2new cam here")));
  sentSoFar();
  struct Case {
    byte cflags;
  } cases[] = {{kClickLeft}, {kClickRight}, {kClickCtrlLeft}};
  for (const Case& c : cases) {
    std::string error;
    ASSERT_TRUE(world->click(kNewCameraClickID, c.cflags, &error)) << error;
    Bytes btc = client.nextOfType(ISP_BTC, kWaitMs);
    ASSERT_EQ(btc.size(), sizeof(IS_BTC));
    IS_BTC click = TestClient::as<IS_BTC>(btc);
    EXPECT_EQ(click.ClickID, kNewCameraClickID);
    EXPECT_EQ(click.CFlags, c.cflags);
    EXPECT_EQ(click.ReqI, 1);
  }
  std::string error;
  EXPECT_FALSE(world->click(5, kClickLeft, &error));
  EXPECT_NE(error.find("ClickID 5"), std::string::npos);
  EXPECT_EQ(countOfType(sentSoFar(), ISP_BTC), 0);
}

TEST_F(WorldTest, ChatIsSentAsMessageOutOfTypeO) {
  std::string error;
  ASSERT_TRUE(world->chat("newcam", &error));
  Bytes mso = client.nextOfType(ISP_MSO, kWaitMs);
  ASSERT_EQ(mso.size(), 16u);  // 8 + "newcam" and its zero, in whole words
  IS_MSO msg = TestClient::as<IS_MSO>(mso);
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
  sentSoFar();
  ASSERT_EQ(world->messages().size(), 1u);
  EXPECT_EQ(world->messages()[0], "^1type ^3/o help^1 for keys and help!");
  bool noticed = false;
  std::lock_guard<std::mutex> lock(noticesMu);
  for (const std::string& n : notices)
    noticed |= n == "screen: type /o help for keys and help!";
  EXPECT_TRUE(noticed);
}

IS_SMALL reportIntervalRecord(std::uint32_t ms) {
  IS_SMALL small = zeroed<IS_SMALL>();
  small.Size = sizeof(small);
  small.Type = ISP_SMALL;
  small.SubT = SMALL_NLI;
  small.UVal = ms;
  return small;
}

TEST_F(WorldTest, NoCarReportsUntilTheProgramAsks) {
  // The handshake asked for interval 0.
  for (int i = 0; i < 10; ++i) {
    world->advance(200);
    EXPECT_TRUE(pumpAlive());
  }
  EXPECT_EQ(countOfType(sentSoFar(), ISP_MCI), 0);
}

TEST_F(WorldTest, ReportIntervalIsTakenAsTheSimulatorTakesIt) {
  struct Row {
    std::uint32_t asked;  // SMALL_NLI UVal
    int sets;             // sets sent in one second, pumped every 10 ms
  } rows[] = {
      {0, 0},                 // none
      {40, 25},               // the least interval
      {50, 20},    {10, 25},  // below the least: taken as 40
      {1, 25},                //
      {250, 4},               //
      {8000, 0},              // the first after 8 s
      {100000, 0},            // above the most: taken as 8000
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "interval " << row.asked);
    ASSERT_TRUE(client.sendRecord(reportIntervalRecord(row.asked)));
    sentSoFar();  // the world has taken it
    int sets = 0;
    for (int t = 0; t < 1000; t += 10) {
      world->advance(10);
      EXPECT_TRUE(pumpAlive());
    }
    for (const Bytes& p : sentSoFar())
      if (p[1] == ISP_MCI &&
          (TestClient::as<IS_MCI>(p).Info[0].Info & kCciFirst))
        ++sets;
    EXPECT_EQ(sets, row.sets);
    ASSERT_TRUE(client.sendRecord(reportIntervalRecord(0)));
    sentSoFar();
  }
}

TEST_F(WorldTest, ReportsStopWhileTheReplayIsPaused) {
  ASSERT_TRUE(client.sendRecord(reportIntervalRecord(200)));
  sentSoFar();
  world->advance(200);
  EXPECT_TRUE(pumpAlive());
  std::vector<Bytes> sent = sentSoFar();
  ASSERT_EQ(countOfType(sent, ISP_MCI), 1);
  for (const Bytes& p : sent) {
    if (p[1] != ISP_MCI)
      continue;
    EXPECT_EQ(p[3], 4);                // NumC
    EXPECT_EQ(p.size(), 4 + 4 * 28u);  // cut after the fourth car
    EXPECT_EQ(p[2], 0);                // not an answer
  }
  world->pause();
  for (int i = 0; i < 5; ++i) {
    world->advance(200);
    EXPECT_TRUE(pumpAlive());
  }
  EXPECT_EQ(countOfType(sentSoFar(), ISP_MCI), 0);
}

TEST_F(WorldTest, AskedSetIsSentOnceWithTheRequestsReqI) {
  ASSERT_TRUE(client.sendTiny(TINY_MCI, 0));
  EXPECT_EQ(countOfType(sentSoFar(), ISP_MCI), 0) << "no ReqI, no answer";

  ASSERT_TRUE(client.sendTiny(TINY_MCI, 42));
  std::vector<Bytes> sent = sentSoFar();
  ASSERT_EQ(countOfType(sent, ISP_MCI), 1);
  for (const Bytes& p : sent) {
    if (p[1] == ISP_MCI) {
      EXPECT_EQ(p[2], 42);
    }
  }
  world->advance(1000);
  EXPECT_TRUE(pumpAlive());
  EXPECT_EQ(countOfType(sentSoFar(), ISP_MCI), 0) << "one set, no more";
}

TEST_F(WorldTest, EachSetMarksItsFirstAndLastCar) {
  // 20 cars: three packets of 8, 8 and 4.
  world->setCarReporter([path = CarPath(20)](std::uint32_t replayTime) {
    return path.reportRound(replayTime);
  });
  ASSERT_TRUE(client.sendTiny(TINY_MCI, 7));
  std::vector<CompCar> cars;
  for (const Bytes& p : sentSoFar()) {
    if (p[1] != ISP_MCI)
      continue;
    IS_MCI mci = TestClient::as<IS_MCI>(p);
    for (int i = 0; i < mci.NumC; ++i)
      cars.push_back(mci.Info[i]);
  }
  ASSERT_EQ(cars.size(), 20u);
  for (std::size_t i = 0; i < cars.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "car " << i);
    EXPECT_EQ((cars[i].Info & kCciFirst) != 0, i == 0);
    EXPECT_EQ((cars[i].Info & kCciLast) != 0, i + 1 == cars.size());
  }
}

TEST_F(WorldTest, TimelineShowsEachChangeOfTheInterval) {
  for (std::uint32_t ms : {50u, 50u, 10u, 0u})
    ASSERT_TRUE(client.sendRecord(reportIntervalRecord(ms)));
  sentSoFar();
  std::string text = formatTimeline(world->timeline());
  EXPECT_NE(text.find("car reports every 50 ms"), std::string::npos) << text;
  EXPECT_NE(text.find("car reports every 40 ms"), std::string::npos) << text;
  EXPECT_NE(text.find("car reports stopped"), std::string::npos) << text;
  EXPECT_EQ(text.find("car reports every 50 ms"),
            text.rfind("car reports every 50 ms"))
      << "the repeated 50 changed nothing";
}

TEST_F(WorldTest, CarReporterCanBeReplaced) {
  world->setCarReporter([](std::uint32_t replayTime) {
    IS_MCI mci;
    std::memset(&mci, 0, sizeof(mci));
    mci.NumC = 1;
    mci.Info[0].PLID = 9;
    mci.Info[0].X = static_cast<std::int32_t>(replayTime);
    return std::vector<IS_MCI>{mci};
  });
  ASSERT_TRUE(client.sendRecord(reportIntervalRecord(1000)));
  sentSoFar();  // the world has taken it
  world->advance(1000);
  EXPECT_TRUE(pumpAlive());
  Bytes mci = client.nextOfType(ISP_MCI, kWaitMs);
  ASSERT_EQ(mci.size(), 32u);
  EXPECT_EQ(TestClient::as<IS_MCI>(mci).Info[0].X, 100);
  std::string error;
  EXPECT_TRUE(world->setView(9, &error)) << error;
}

TEST_F(WorldTest, KeepAlivesMustBeAnswered) {
  world->advance(10000);
  EXPECT_TRUE(pumpAlive());
  Bytes ping = client.nextMatching(
      [](const Bytes& p) { return p[1] == ISP_TINY && p[3] == TINY_NONE; },
      kWaitMs);
  ASSERT_FALSE(ping.empty());
  ASSERT_TRUE(client.sendTiny(TINY_NONE, 0));
  sentSoFar();
  world->advance(6000);
  EXPECT_TRUE(pumpAlive());
  EXPECT_EQ(world->status().keepalivesAnswered, 1);

  world->advance(4000);  // the second keep-alive goes out, unanswered
  EXPECT_TRUE(pumpAlive());
  world->advance(5001);
  std::string why;
  EXPECT_FALSE(pumpAlive(&why));
  EXPECT_NE(why.find("keep-alive"), std::string::npos);
}

TEST_F(WorldTest, TimelineRecordsCapturesCamerasAndSeeks) {
  world->advance(1500);
  Bytes capture = ask(TINY_SCP, 1, ISP_CPP);
  ASSERT_TRUE(client.sendRecord(TestClient::as<IS_CPP>(capture)));
  ASSERT_TRUE(client.sendRecord(seekRecord(100, 1)));
  sentSoFar();
  std::vector<TimelineEntry> timeline = world->timeline();
  ASSERT_EQ(timeline.size(), 4u);
  EXPECT_EQ(timeline[0].kind, TimelineEntry::Kind::kConnect);
  EXPECT_EQ(timeline[1].kind, TimelineEntry::Kind::kCapture);
  EXPECT_EQ(timeline[1].reqi, 1);
  EXPECT_EQ(timeline[1].replay, 150u);
  EXPECT_EQ(timeline[1].wallMs, 1500);
  EXPECT_EQ(timeline[2].kind, TimelineEntry::Kind::kCamera);
  EXPECT_EQ(timeline[2].reqi, 1);
  EXPECT_EQ(timeline[3].kind, TimelineEntry::Kind::kSeek);
  EXPECT_EQ(timeline[3].seekTo, 100u);
  EXPECT_TRUE(timeline[3].seekPause);
}

// Where the camera was when the replay passed a capture's stamp: worked out
// for the moment the replay was there, and only for stamps passed while
// playing, not jumped over by a seek.
TEST_F(WorldTest, TimelineTellsWhereTheCameraWasAtEachStamp) {
  world->advance(1000);
  ASSERT_EQ(100u, replayTime());  // the program's last word on the time
  world->advance(30);
  Bytes capture = ask(TINY_SCP, 1, ISP_CPP);
  ASSERT_FALSE(capture.empty());
  IS_CPP captured = TestClient::as<IS_CPP>(capture);
  auto atStamps = [&] {
    sentSoFar();
    std::vector<TimelineEntry> out;
    for (const TimelineEntry& e : world->timeline()) {
      if (e.kind == TimelineEntry::Kind::kAtStamp)
        out.push_back(e);
    }
    return out;
  };

  // Back to 0:00.50, playing; a move from 10 m to 20 m over 1 s begins.
  ASSERT_TRUE(client.sendRecord(viewRecord(10 * 65536, 0, 0, 0, 0)));
  ASSERT_TRUE(client.sendRecord(seekRecord(50, 0)));
  ASSERT_TRUE(client.sendRecord(viewRecord(20 * 65536, 0, 0, 0, 1000)));
  sentSoFar();
  // The stamp, 0:01.00, is passed 500 ms on, half way: at 15 m.
  world->advance(620);
  std::vector<TimelineEntry> seen = atStamps();
  ASSERT_EQ(1u, seen.size());
  EXPECT_EQ(1, seen[0].number);
  EXPECT_EQ(100u, seen[0].stamp);
  EXPECT_EQ(15 * 65536, seen[0].view.Pos.x);
  EXPECT_TRUE(sameView(captured, seen[0].target));

  // A seek over the stamp passes nothing; one onto it, paused, passes it
  // when the replay plays on, with the camera where it is then.
  ASSERT_TRUE(client.sendRecord(seekRecord(30, 0)));
  ASSERT_TRUE(client.sendRecord(seekRecord(500, 0)));
  sentSoFar();  // the world has taken both before its clock moves on
  world->advance(100);
  ASSERT_TRUE(client.sendRecord(seekRecord(100, 1)));
  sentSoFar();
  world->advance(1000);
  EXPECT_EQ(1u, atStamps().size());
  world->resume();
  world->advance(20);
  seen = atStamps();
  ASSERT_EQ(2u, seen.size());
  EXPECT_EQ(100u, seen[1].stamp);
  EXPECT_EQ(20 * 65536, seen[1].view.Pos.x);
}

TEST_F(WorldTest, PathViewsAreNoticedOncePerRun) {
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(
        client.sendRecord(viewRecord(i * 65536, 0, 0, 0, kPathMoveTimeMs)));
    world->advance(25);
  }
  sentSoFar();
  world->advance(2000);
  ASSERT_TRUE(pumpAlive());
  std::lock_guard<std::mutex> lock(noticesMu);
  std::vector<std::string> path;
  for (const std::string& n : notices) {
    if (n.rfind("path: ", 0) == 0 || n.rfind("camera: ", 0) == 0)
      path.push_back(n);
  }
  ASSERT_EQ(2u, path.size());
  EXPECT_EQ(0u, path[0].find("path: the program is moving the camera along "
                             "a path, a view on every tick (IS_CPP ReqI 0)"))
      << path[0];
  EXPECT_EQ("path: no more views after 5 of them", path[1]);
}

// What the user does stands in the timeline before what the program answers
// to it, however fast the answer comes: by the time the program has the
// packet that an action sends, the action is in the timeline. The program
// here looks at the timeline the moment the packet arrives, from its own
// thread, and answers with a screen message.
TEST_F(WorldTest, TimelineKeepsAnInputBeforeTheAnswerItCaused) {
  ASSERT_TRUE(client.sendRecord(buttonRecord(112, "^2new cam here")));
  sentSoFar();
  typedef std::function<bool(StandInWorld*, const std::string&)> Action;
  struct Case {
    const char* typed;
    byte sends;  // the packet the action sends to the program
    Action act;
  } cases[] = {
      {"click 112", ISP_BTC,
       [](StandInWorld* w, const std::string& typed) {
         std::string error;
         return w->click(112, kClickLeft, &error, typed);
       }},
      {"/o newcam", ISP_MSO,
       [](StandInWorld* w, const std::string& typed) {
         std::string error;
         return w->chat("newcam", &error, typed);
       }},
      {"view 2", ISP_STA,
       [](StandInWorld* w, const std::string& typed) {
         std::string error;
         return w->setView(2, &error, typed);
       }},
      {"view 1", ISP_STA,
       [](StandInWorld* w, const std::string& typed) {
         std::string error;
         return w->setView(1, &error, typed);
       }},
      {"speed 2", ISP_STA,
       [](StandInWorld* w, const std::string& typed) {
         std::string error;
         return w->setSpeed(2, &error, typed);
       }},
      {"speed 1", ISP_STA,
       [](StandInWorld* w, const std::string& typed) {
         std::string error;
         return w->setSpeed(1, &error, typed);
       }},
      {"pause", ISP_STA,
       [](StandInWorld* w, const std::string& typed) {
         w->pause(typed);
         return true;
       }},
      {"resume", ISP_STA,
       [](StandInWorld* w, const std::string& typed) {
         w->resume(typed);
         return true;
       }},
  };
  // Each round leaves the world as it found it; several rounds give a
  // late record many chances to show.
  for (int round = 0; round < 10; ++round) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.typed);
      std::vector<TimelineEntry> onArrival;
      std::future<bool> answered = std::async(std::launch::async, [&] {
        if (client.nextOfType(c.sends, kWaitMs).empty())
          return false;
        onArrival = world->timeline();
        IS_MSL msl;
        std::memset(&msl, 0, sizeof(msl));
        msl.Size = sizeof(msl);
        msl.Type = ISP_MSL;
        std::snprintf(msl.Msg, sizeof(msl.Msg), "%s", c.typed);
        return client.sendRecord(msl) && client.sendTiny(TINY_PING, 250) &&
               !client
                    .nextMatching(
                        [](const Bytes& p) {
                          return p[1] == ISP_TINY && p[3] == TINY_REPLY;
                        },
                        kWaitMs)
                    .empty();
      });
      EXPECT_TRUE(c.act(world.get(), c.typed));
      // Once the ping is answered the world has handled the message.
      ASSERT_TRUE(answered.get());
      ASSERT_FALSE(onArrival.empty());
      EXPECT_EQ(onArrival.back().kind, TimelineEntry::Kind::kUser);
      EXPECT_EQ(onArrival.back().text, c.typed);
      std::vector<TimelineEntry> timeline = world->timeline();
      ASSERT_GE(timeline.size(), 2u);
      const TimelineEntry& input = timeline[timeline.size() - 2];
      const TimelineEntry& answer = timeline.back();
      EXPECT_EQ(input.kind, TimelineEntry::Kind::kUser);
      EXPECT_EQ(input.text, c.typed);
      EXPECT_EQ(answer.kind, TimelineEntry::Kind::kMessage);
      EXPECT_EQ(answer.text, c.typed);
      EXPECT_LT(input.seq, answer.seq);
    }
  }
}

// A world whose moves of the replay take as long as a multiplayer
// replay's: half a second, then a minute of replay a second, from the
// start for a move back.
class MovingWorldTest : public WorldTest {
 protected:
  MovingWorldTest() { moves = MoveTiming::multiplayer(); }

  // The answers among |packets| to moves with |reqi|.
  static std::vector<IS_RIP> answers(const std::vector<Bytes>& packets,
                                     byte reqi) {
    std::vector<IS_RIP> out;
    for (const Bytes& p : packets)
      if (p[1] == ISP_RIP && p[2] == reqi)
        out.push_back(TestClient::as<IS_RIP>(p));
    return out;
  }

  // Moves the clock on by |ms| and pumps; returns what came meanwhile.
  std::vector<Bytes> waitFor(std::int64_t ms) {
    world->advance(ms);
    EXPECT_TRUE(pumpAlive());
    return sentSoFar();
  }
};

// The answer comes once the replay is there, not a millisecond before;
// meanwhile TINY_RIP says where it is on its way, and it stands or plays on
// when it arrives as the move asked.
TEST_F(MovingWorldTest, AMoveIsAnsweredOnlyOnceTheReplayIsThere) {
  struct Row {
    const char* what;
    std::uint32_t to;
    byte paused;
    std::int64_t takesMs;  // until the answer
    std::int64_t lookMs;   // a look on the way ...
    std::uint32_t seen;    // ... and where the replay was then
  } rows[] = {
      {"a minute forward", 6000, 1, 500 + 1000, 1000, 3000},
      {"while it gets ready", 9000, 1, 500 + 500, 400, 6000},
      {"two minutes forward", 21000, 1, 500 + 2000, 1500, 15000},
      {"back a little runs from the start", 20000, 1, 500 + 3334, 1500, 6000},
      {"to where it stands: the wait alone", 20000, 1, 500, 250, 20000},
      {"forward, playing on", 23000, 0, 500 + 500, 750, 21500},
  };
  world->pause();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const std::uint32_t from = world->status().replay;
    sentSoFar();
    ASSERT_TRUE(client.sendRecord(seekRecord(row.to, row.paused)));
    EXPECT_TRUE(answers(sentSoFar(), kSeekReqI).empty());
    EXPECT_TRUE(world->status().replayMoving);
    EXPECT_EQ(world->status().moveTo, row.to);

    EXPECT_TRUE(answers(waitFor(row.lookMs), kSeekReqI).empty());
    EXPECT_EQ(replayTime(), row.seen);
    EXPECT_TRUE(
        answers(waitFor(row.takesMs - row.lookMs - 1), kSeekReqI).empty());
    EXPECT_TRUE(world->status().replayMoving);

    std::vector<IS_RIP> done = answers(waitFor(1), kSeekReqI);
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].Error, kRipOk);
    EXPECT_EQ(done[0].CTime, row.to);
    EXPECT_EQ(done[0].Paused, row.paused);
    EXPECT_FALSE(world->status().replayMoving);
    EXPECT_EQ(world->status().paused, row.paused != 0);
    const TimelineEntry entry = world->timeline().back();
    EXPECT_EQ(entry.kind, TimelineEntry::Kind::kSeek);
    EXPECT_EQ(entry.moveMs, row.takesMs);
    EXPECT_EQ(entry.seekFrom, from);
    EXPECT_EQ(entry.seekTo, row.to);
  }
  world->advance(1000);
  EXPECT_EQ(replayTime(), 23100u) << "played on from where it arrived";
  std::string text = formatTimeline(world->timeline());
  EXPECT_NE(text.find("move: the program asked for 3:20.00, paused (IS_RIP "
                      "ReqI 123); the replay runs there from 0:00.00 and "
                      "gets there in 3.83 s"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("seek: the program moved the replay to 3:20.00 "
                      "(IS_RIP ReqI 123, paused), answered 3.83 s after it "
                      "was asked"),
            std::string::npos)
      << text;
}

// A move asked while one is under way stops that one where the replay has
// got to, and that one's answer says so (Error 10); so does the user's
// seek, which is done at once.
TEST_F(MovingWorldTest, ANewMoveStopsTheOneUnderWay) {
  world->pause();
  sentSoFar();
  ASSERT_TRUE(client.sendRecord(seekRecord(12000, 1, 21)));
  sentSoFar();    // the world has taken it
  waitFor(1000);  // half a second on its way: at 0:30
  ASSERT_TRUE(client.sendRecord(seekRecord(6000, 1, 22)));
  std::vector<Bytes> sent = sentSoFar();
  std::vector<IS_RIP> stopped = answers(sent, 21);
  ASSERT_EQ(stopped.size(), 1u);
  EXPECT_EQ(stopped[0].Error, kRipSearchStopped);
  EXPECT_EQ(stopped[0].CTime, 3000u) << "where it had got to";
  EXPECT_TRUE(answers(sent, 22).empty());
  // The new one runs from there.
  EXPECT_TRUE(answers(waitFor(500 + 500 - 1), 22).empty());
  std::vector<IS_RIP> done = answers(waitFor(1), 22);
  ASSERT_EQ(done.size(), 1u);
  EXPECT_EQ(done[0].Error, kRipOk);
  EXPECT_EQ(done[0].CTime, 6000u);

  ASSERT_TRUE(client.sendRecord(seekRecord(24000, 1, 23)));
  sentSoFar();
  waitFor(700);
  world->seek(500);
  sent = sentSoFar();
  stopped = answers(sent, 23);
  ASSERT_EQ(stopped.size(), 1u);
  EXPECT_EQ(stopped[0].Error, kRipSearchStopped);
  EXPECT_EQ(replayTime(), 500u) << "the user's seek, at once";
  EXPECT_TRUE(answers(waitFor(5000), 23).empty()) << "answered once";
  std::string text = formatTimeline(world->timeline());
  EXPECT_NE(text.find("move stopped: the program's move to 2:00.00 (IS_RIP "
                      "ReqI 21) gave way to a new one 1.00 s after it was "
                      "asked (answered with Error 10)"),
            std::string::npos)
      << text;
}

// On its way the replay shows nothing: no car reports until it is there.
TEST_F(MovingWorldTest, NoCarReportsOnTheWay) {
  ASSERT_TRUE(client.sendRecord(reportIntervalRecord(50)));
  sentSoFar();  // the world has taken it
  EXPECT_GT(countOfType(waitFor(200), ISP_MCI), 0);
  // A minute forward: 1.5 s.
  ASSERT_TRUE(client.sendRecord(seekRecord(world->status().replay + 6000, 0)));
  sentSoFar();
  int onTheWay = 0;
  for (int step = 0; step < 14; ++step)  // 1.4 s of the move's 1.5
    onTheWay += countOfType(waitFor(100), ISP_MCI);
  EXPECT_EQ(onTheWay, 0);
  std::vector<Bytes> after = waitFor(100);
  EXPECT_EQ(answers(after, kSeekReqI).size(), 1u);
  EXPECT_GT(countOfType(after, ISP_MCI) + countOfType(waitFor(100), ISP_MCI),
            0);
}

// A simulator stuck in its search: the move is never answered and the
// replay stays where it was.
class StuckWorldTest : public MovingWorldTest {
 protected:
  StuckWorldTest() { moves = MoveTiming::stuck(); }
};

TEST_F(StuckWorldTest, AMoveIsNeverAnswered) {
  world->pause();
  const std::uint32_t from = world->status().replay;
  sentSoFar();
  ASSERT_TRUE(client.sendRecord(seekRecord(12000, 1)));
  sentSoFar();
  for (int step = 0; step < 9; ++step)
    EXPECT_TRUE(answers(waitFor(1000), kSeekReqI).empty());
  EXPECT_TRUE(world->status().replayMoving);
  EXPECT_EQ(replayTime(), from);
  std::string text = formatTimeline(world->timeline());
  EXPECT_NE(text.find("move: the program asked for 2:00.00, paused (IS_RIP "
                      "ReqI 123); the replay never gets there"),
            std::string::npos)
      << text;
}

// The ways a program can break the link, each ending it with a reason.
class WorldLinkTest : public WorldTest {};

TEST_F(WorldLinkTest, GarbageEndsTheLink) {
  ASSERT_TRUE(client.sendBytes({2, 3, 0, 0}));
  std::string why;
  for (int i = 0; i < 500 && pumpAlive(&why); ++i)
    sockcompat::sleepMillis(10);
  EXPECT_NE(why.find("not InSim"), std::string::npos) << why;
}

TEST_F(WorldLinkTest, RecordOfTheWrongSizeEndsTheLink) {
  Bytes shortCamera(20, 0);
  shortCamera[0] = 20;
  shortCamera[1] = ISP_CPP;
  ASSERT_TRUE(client.sendBytes(shortCamera));
  std::string why;
  for (int i = 0; i < 500 && pumpAlive(&why); ++i)
    sockcompat::sleepMillis(10);
  EXPECT_NE(why.find("IS_CPP (type 9) of 20 bytes"), std::string::npos) << why;
}

TEST_F(WorldLinkTest, ProgramGoingAwayEndsTheLink) {
  client.close();
  std::string why;
  for (int i = 0; i < 500 && pumpAlive(&why); ++i)
    sockcompat::sleepMillis(10);
  EXPECT_NE(why.find("went away"), std::string::npos) << why;
  world->connectionClosed(why);
  EXPECT_FALSE(world->status().connected);
  EXPECT_EQ(world->timeline().back().kind, TimelineEntry::Kind::kDisconnect);
}

TEST_F(WorldLinkTest, CloseRequestEndsTheLink) {
  ASSERT_TRUE(client.sendTiny(TINY_CLOSE, 0));
  std::string why;
  for (int i = 0; i < 500 && pumpAlive(&why); ++i)
    sockcompat::sleepMillis(10);
  EXPECT_NE(why.find("TINY_CLOSE"), std::string::npos) << why;
}

IS_SCC carCameraRecord(byte plid, byte inGameCam) {
  IS_SCC scc = zeroed<IS_SCC>();
  scc.Size = sizeof(scc);
  scc.Type = ISP_SCC;
  scc.ViewPLID = plid;
  scc.InGameCam = inGameCam;
  return scc;
}

// The view in the state reports: the car, the in-game camera, and the
// free camera, which the camera packets switch on and off.
TEST_F(WorldTest, FreeCameraIsOnWhileTheCameraPacketsSaySo) {
  struct Row {
    const char* what;
    std::function<bool(StandInWorld*, TestClient*)> act;
    bool stateSent;  // an IS_STA reports a change
    bool freeView;   // ... and then, or still, the free camera is on
  } rows[] = {
      {"a free-camera move",
       [](StandInWorld*, TestClient* c) {
         return c->sendRecord(viewRecord(0, 0, 0, 0, 0));
       },
       true, true},
      {"another free-camera move",
       [](StandInWorld*, TestClient* c) {
         return c->sendRecord(viewRecord(65536, 0, 0, 0, 500));
       },
       false, true},
      {"a car camera, which leaves the free camera on",
       [](StandInWorld*, TestClient* c) {
         return c->sendRecord(carCameraRecord(2, kViewHeli));
       },
       true, true},
      {"a camera packet without the free-view bit",
       [](StandInWorld*, TestClient* c) {
         IS_CPP cpp = viewRecord(0, 0, 0, 0, 0);
         cpp.Flags = 0;
         return c->sendRecord(cpp);
       },
       true, false},
      {"the user framing a view",
       [](StandInWorld* w, TestClient*) {
         w->placeCamera({0, 0, 0}, 0, 0, 50);
         return true;
       },
       true, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ASSERT_TRUE(row.act(world.get(), &client));
    std::vector<Bytes> sent = sentSoFar();
    ASSERT_EQ(countOfType(sent, ISP_STA), row.stateSent ? 1 : 0);
    for (const Bytes& p : sent) {
      if (p[1] == ISP_STA) {
        EXPECT_EQ((TestClient::as<IS_STA>(p).Flags & kCppFreeView) != 0,
                  row.freeView);
      }
    }
    EXPECT_EQ(world->status().freeView, row.freeView);
    EXPECT_EQ((cameraNow().Flags & kCppFreeView) != 0, row.freeView);
  }
  // The car camera's choice held through it all.
  IS_STA sta = TestClient::as<IS_STA>(ask(TINY_SST, 5, ISP_STA));
  EXPECT_EQ(sta.ViewPLID, 2);
  EXPECT_EQ(sta.InGameCam, kViewHeli);
}

TEST_F(WorldTest, CameraPacketNamesTheInGameViewItLeavesTo) {
  IS_CPP cpp = viewRecord(0, 0, 0, 0, 0);
  cpp.Flags = 0;
  cpp.ViewPLID = 3;
  cpp.InGameCam = kViewDriver;
  ASSERT_TRUE(client.sendRecord(cpp));
  Bytes sta = client.nextOfType(ISP_STA, kWaitMs);
  ASSERT_FALSE(sta.empty());
  EXPECT_EQ(TestClient::as<IS_STA>(sta).ViewPLID, 3);
  EXPECT_EQ(TestClient::as<IS_STA>(sta).InGameCam, kViewDriver);
  EXPECT_EQ(TestClient::as<IS_STA>(sta).Flags & kCppFreeView, 0);
}

TEST_F(WorldLinkTest, CarCameraOfTheWrongSizeEndsTheLink) {
  Bytes longScc(12, 0);
  longScc[0] = 12;
  longScc[1] = ISP_SCC;
  ASSERT_TRUE(client.sendBytes(longScc));
  std::string why;
  for (int i = 0; i < 500 && pumpAlive(&why); ++i)
    sockcompat::sleepMillis(10);
  EXPECT_NE(why.find("IS_SCC (type 8) of 12 bytes"), std::string::npos) << why;
}

// A world running the scripted race, greeted by the test client (whose
// handshake asks for contacts), on manual time.
class RaceWorldTest : public WorldTest {
 protected:
  RaceWorldTest() { raceWorld = true; }

  // A packet and the replay time by which it had come.
  struct Arrival {
    std::uint32_t replay;
    Bytes packet;
  };

  // Plays the replay on to |replay| (hundredths) in steps of |stepMs|,
  // pumping after each, answering keep-alives, and returns what came.
  std::vector<Arrival> playTo(std::uint32_t replay, int stepMs = 100) {
    std::vector<Arrival> out;
    for (std::uint32_t now = world->status().replay; now < replay;) {
      std::uint32_t step = std::min<std::uint32_t>(stepMs / 10, replay - now);
      world->advance(step * 10);
      EXPECT_TRUE(pumpAlive());
      now = world->status().replay;
      for (Bytes& p : sentSoFar()) {
        if (p[1] == ISP_TINY && p[3] == TINY_NONE) {
          EXPECT_TRUE(client.sendTiny(TINY_NONE, 0));
        }
        out.push_back({now, std::move(p)});
      }
    }
    return out;
  }

  static std::vector<Arrival> ofTypes(const std::vector<Arrival>& arrivals,
                                      std::vector<byte> types) {
    std::vector<Arrival> out;
    for (const Arrival& a : arrivals)
      if (std::find(types.begin(), types.end(), a.packet[1]) != types.end())
        out.push_back(a);
    return out;
  }

  static std::vector<IS_NPL> players(const std::vector<Bytes>& packets) {
    std::vector<IS_NPL> out;
    for (const Bytes& p : packets)
      if (p[1] == ISP_NPL)
        out.push_back(TestClient::as<IS_NPL>(p));
    return out;
  }

  // The cars of the set of reports |packets| holds.
  static std::vector<CompCar> reported(const std::vector<Bytes>& packets) {
    std::vector<CompCar> cars;
    for (const Bytes& p : packets) {
      if (p[1] != ISP_MCI)
        continue;
      IS_MCI mci = TestClient::as<IS_MCI>(p);
      for (int i = 0; i < mci.NumC; ++i)
        cars.push_back(mci.Info[i]);
    }
    return cars;
  }

  const Race& race() { return *world->race(); }
};

TEST_F(RaceWorldTest, PlayersAreAnnouncedAtHelloAndWhenAsked) {
  EXPECT_EQ(TestClient::as<IS_STA>(firstState).NumP, 12);
  EXPECT_EQ(TestClient::as<IS_STA>(firstState).ViewPLID, 7) << "the leader";
  std::vector<IS_NPL> atHello = players(sentSoFar());
  ASSERT_EQ(atHello.size(), 12u);
  for (const IS_NPL& npl : atHello) {
    SCOPED_TRACE(int{npl.PLID});
    EXPECT_EQ(npl.Size, sizeof(IS_NPL));
    EXPECT_EQ(npl.ReqI, 0);
    EXPECT_EQ(npl.NumP, 12);
    EXPECT_EQ(npl.Flags & kNplInPits, 0);
    ASSERT_NE(race().driver(npl.PLID), nullptr);
    EXPECT_EQ(textOf(npl.PName, sizeof(npl.PName)),
              race().driver(npl.PLID)->name);
    EXPECT_NE(std::memchr(npl.PName, 0, sizeof(npl.PName)), nullptr);
  }

  ASSERT_TRUE(client.sendTiny(TINY_NPL, 0));
  EXPECT_TRUE(players(sentSoFar()).empty()) << "no ReqI, no answer";
  ASSERT_TRUE(client.sendTiny(TINY_NPL, kPlayerListReqI));
  std::vector<IS_NPL> asked = players(sentSoFar());
  ASSERT_EQ(asked.size(), 12u);
  for (const IS_NPL& npl : asked)
    EXPECT_EQ(npl.ReqI, kPlayerListReqI);

  playTo(race().event(RaceEvent::Kind::kRetire).time + 100);
  ASSERT_TRUE(client.sendTiny(TINY_NPL, 9));
  std::vector<IS_NPL> later = players(sentSoFar());
  ASSERT_EQ(later.size(), 11u);
  for (const IS_NPL& npl : later) {
    EXPECT_NE(npl.PLID, 6);
    EXPECT_EQ(npl.NumP, 11);
  }

  IS_RST rst = TestClient::as<IS_RST>(ask(TINY_RST, 4, ISP_RST));
  EXPECT_EQ(rst.ReqI, 4);
  EXPECT_EQ(rst.NumP, 11);
  EXPECT_EQ(rst.NumNodes, Race::kNodes);
}

// The race's requests as the simulator answers them: each with its ReqI,
// none without one (but the state, which is sent unasked too).
TEST_F(RaceWorldTest, RequestsAreAnsweredWithTheirReqI) {
  struct Row {
    byte subt, reqi;
    byte answerType;
    int answers;  // records of that type
  } rows[] = {
      {TINY_SST, 3, ISP_STA, 1}, {TINY_SST, 200, ISP_STA, 1},
      {TINY_RST, 4, ISP_RST, 1}, {TINY_RST, 255, ISP_RST, 1},
      {TINY_RST, 0, ISP_RST, 0}, {TINY_NPL, 9, ISP_NPL, 12},
      {TINY_NPL, 0, ISP_NPL, 0}, {TINY_MCI, 42, ISP_MCI, 2},
      {TINY_MCI, 0, ISP_MCI, 0}, {TINY_RIP, 7, ISP_RIP, 1},
  };
  sentSoFar();
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message()
                 << "subtype " << int{row.subt} << " ReqI " << int{row.reqi});
    ASSERT_TRUE(client.sendTiny(row.subt, row.reqi));
    std::vector<Bytes> sent = sentSoFar();
    EXPECT_EQ(countOfType(sent, row.answerType), row.answers);
    for (const Bytes& p : sent) {
      if (p[1] == row.answerType) {
        EXPECT_EQ(p[2], row.reqi);
      }
    }
  }
  IS_STA sta = TestClient::as<IS_STA>(ask(TINY_SST, 5, ISP_STA));
  EXPECT_EQ(sta.RaceLaps, Race::kLaps);
  EXPECT_EQ(sta.RaceInProg, 1);
  EXPECT_EQ(std::string(sta.Track), "SW1");
  // The replay is the race's, from the grid to a little after the flag.
  IS_RIP rip = TestClient::as<IS_RIP>(ask(TINY_RIP, kReplayTimeReqI, ISP_RIP));
  EXPECT_EQ(rip.TTime, race().replayLength());
  EXPECT_NE(rip.TTime, 60000u) << "not the length the options ask for";
  std::vector<RaceScriptEvent> script = world->raceScript();
  ASSERT_FALSE(script.empty());
  EXPECT_EQ(script.back().kind, RaceScriptEvent::Kind::kFinish);
  EXPECT_GT(rip.TTime * 10, script.back().timeMs) << "the flag is in it";
}

// IS_RST with ReqI 0 comes as the replay passes the start, once, and again
// each time the replay passes it after going back before it; asked for, it
// comes whenever, with the request's ReqI.
TEST_F(RaceWorldTest, StartIsToldAsTheReplayPassesItAndWhenAsked) {
  const std::uint32_t start = race().startTime();
  IS_RST asked = TestClient::as<IS_RST>(ask(TINY_RST, 4, ISP_RST));
  EXPECT_EQ(asked.ReqI, 4);
  EXPECT_EQ(asked.NumP, 12);
  struct Row {
    std::uint32_t seekTo;  // 0: play on from where the replay is
    std::uint32_t playTo;
    int told;  // IS_RST with ReqI 0
  } rows[] = {
      {0, start - 10, 0},            // on the grid
      {0, start + 10, 1},            // the start
      {0, start + 500, 0},           // racing
      {start - 100, start - 50, 0},  // back on the grid
      {0, start + 50, 1},            // the start again
      {start + 20, start + 200, 0},  // a jump that stays after it
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.playTo);
    if (row.seekTo != 0) {
      ASSERT_TRUE(client.sendRecord(seekRecord(row.seekTo, 0)));
      sentSoFar();
    }
    std::vector<Arrival> told = ofTypes(playTo(row.playTo), {ISP_RST});
    ASSERT_EQ(static_cast<int>(told.size()), row.told);
    for (const Arrival& a : told) {
      IS_RST rst = TestClient::as<IS_RST>(a.packet);
      EXPECT_EQ(rst.ReqI, 0);
      EXPECT_EQ(rst.NumP, 12);
      EXPECT_EQ(rst.RaceLaps, Race::kLaps);
      EXPECT_GE(a.replay, start);
      EXPECT_LT(a.replay, start + 10);
    }
  }
}

// The replay's speed keys work for the race as for anything: at eight
// times the speed every event of the race is told once, in order, in the
// step of play that passed it, and the car reports are the race's at the
// replay time they were sent.
TEST_F(RaceWorldTest, EightTimesTheSpeedTellsTheWholeRace) {
  constexpr int kStepMs = 100;  // 0.8 s of replay a step
  ASSERT_TRUE(client.sendRecord(reportIntervalRecord(100)));
  sentSoFar();
  std::string error;
  ASSERT_TRUE(world->setSpeed(8.0, &error)) << error;
  std::vector<Arrival> arrivals = playTo(race().replayLength(), kStepMs);
  std::vector<Arrival> events =
      ofTypes(arrivals, {ISP_RST, ISP_PLA, ISP_CON, ISP_PLL});
  const std::vector<RaceEvent>& script = race().events();
  ASSERT_EQ(events.size(), script.size());
  for (std::size_t i = 0; i < script.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_GE(events[i].replay, script[i].time);
    EXPECT_LT(events[i].replay, script[i].time + 8 * kStepMs / 10);
  }
  int sets = 0;
  std::vector<CompCar> set;
  for (const Arrival& a : ofTypes(arrivals, {ISP_MCI})) {
    IS_MCI mci = TestClient::as<IS_MCI>(a.packet);
    if ((mci.Info[0].Info & kCciFirst) != 0)
      set.clear();
    for (int i = 0; i < mci.NumC; ++i)
      set.push_back(mci.Info[i]);
    if ((mci.Info[mci.NumC - 1].Info & kCciLast) == 0)
      continue;
    RaceMoment m = race().at(a.replay);
    ASSERT_EQ(set.size(), m.cars.size()) << a.replay;
    for (const CompCar& c : set) {
      ASSERT_NE(m.car(c.PLID), nullptr);
      EXPECT_EQ(c.Position, m.car(c.PLID)->record.Position) << a.replay;
      EXPECT_EQ(c.X, m.car(c.PLID)->record.X) << a.replay;
    }
    ++sets;
  }
  EXPECT_GT(sets, 300) << "a set for each step";
  EXPECT_TRUE(world->status().paused) << "at the end";
}

TEST_F(RaceWorldTest, EventsAreToldAsTheReplayPassesThem) {
  std::vector<Arrival> events = ofTypes(playTo(race().replayLength()),
                                        {ISP_RST, ISP_PLA, ISP_CON, ISP_PLL});
  // What each event of the race is told as: its record, its size, and the
  // car named at offset 3 (car A of a contact).
  struct Told {
    byte type, size;
  };
  auto toldAs = [](RaceEvent::Kind kind) -> Told {
    switch (kind) {
      case RaceEvent::Kind::kStart:
        return {ISP_RST, 28};
      case RaceEvent::Kind::kPitLane:
        return {ISP_PLA, 8};
      case RaceEvent::Kind::kContact:
        return {ISP_CON, 40};
      case RaceEvent::Kind::kRetire:
        return {ISP_PLL, 4};
    }
    return {0, 0};
  };
  const std::vector<RaceEvent>& rows = race().events();
  ASSERT_EQ(events.size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(i);
    const Bytes& p = events[i].packet;
    EXPECT_EQ(p[1], toldAs(rows[i].kind).type);
    EXPECT_EQ(p[0], toldAs(rows[i].kind).size);
    EXPECT_EQ(p[2], 0) << "ReqI";
    // Told in the step of play that passed its time.
    EXPECT_GE(events[i].replay, rows[i].time);
    EXPECT_LT(events[i].replay, rows[i].time + 10);
    EXPECT_EQ(p[1] == ISP_CON ? TestClient::as<IS_CON>(p).A.PLID : p[3],
              rows[i].plid);
    if (p[1] == ISP_PLA) {
      EXPECT_EQ(TestClient::as<IS_PLA>(p).Fact, rows[i].fact);
    }
    if (p[1] == ISP_CON) {
      IS_CON con = TestClient::as<IS_CON>(p);
      EXPECT_EQ(con.B.PLID, rows[i].other);
      EXPECT_EQ(con.SpClose & 0x0FFF, std::lround(rows[i].closingSpeed * 10));
    }
    if (p[1] == ISP_RST) {
      IS_RST rst = TestClient::as<IS_RST>(p);
      EXPECT_EQ(rst.NumP, 12);
      EXPECT_EQ(rst.RaceLaps, Race::kLaps);
    }
  }
  // The replay ends a few seconds after the flag, paused there.
  world->advance(5000);
  EXPECT_TRUE(pumpAlive());
  StandInWorld::Status end = world->status();
  EXPECT_TRUE(end.paused);
  EXPECT_EQ(end.replay, race().replayLength());
}

TEST_F(RaceWorldTest, RetiredCarIsGoneFromTheReportsAfterItsLeaving) {
  const RaceEvent& retire = race().event(RaceEvent::Kind::kRetire);
  world->seek(retire.time - 300);
  ASSERT_TRUE(client.sendRecord(reportIntervalRecord(50)));
  sentSoFar();  // the world has taken it
  std::vector<Arrival> arrivals = playTo(retire.time + 100, 50);
  bool left = false;
  int setsWithout = 0;
  std::vector<Bytes> set;
  for (const Arrival& a : arrivals) {
    if (a.packet[1] == ISP_PLL) {
      left = true;
      continue;
    }
    if (a.packet[1] != ISP_MCI)
      continue;
    set.push_back(a.packet);
    if ((TestClient::as<IS_MCI>(a.packet).Info[0].Info & kCciFirst) != 0)
      set = {a.packet};
    IS_MCI mci = TestClient::as<IS_MCI>(a.packet);
    if ((mci.Info[mci.NumC - 1].Info & kCciLast) == 0)
      continue;
    std::vector<CompCar> cars = reported(set);
    bool six = false;
    for (const CompCar& c : cars)
      six |= c.PLID == 6;
    EXPECT_EQ(cars.size(), left ? 11u : 12u) << a.replay;
    EXPECT_EQ(six, !left) << a.replay;
    setsWithout += left;
  }
  EXPECT_TRUE(left);
  EXPECT_GT(setsWithout, 0);
}

TEST_F(RaceWorldTest, ReportsAreTheRaces) {
  world->advance(3100 * 10);
  ASSERT_TRUE(client.sendTiny(TINY_MCI, 42));
  std::vector<Bytes> sent = sentSoFar();
  std::vector<CompCar> cars = reported(sent);
  std::vector<IS_MCI> expected = race().reportRound(3100);
  ASSERT_EQ(cars.size(), 12u);
  ASSERT_EQ(countOfType(sent, ISP_MCI), 2);
  std::size_t i = 0;
  for (const IS_MCI& mci : expected) {
    for (int c = 0; c < mci.NumC; ++c, ++i) {
      CompCar got = cars[i];
      got.Info &= static_cast<byte>(~(kCciFirst | kCciLast));
      EXPECT_EQ(std::memcmp(&got, &mci.Info[c], sizeof(CompCar)), 0) << i;
    }
  }
  EXPECT_NE(cars.front().Info & kCciFirst, 0);
  EXPECT_NE(cars.back().Info & kCciLast, 0);
}

TEST_F(RaceWorldTest, CarCameraChangesTheViewAndTheNextStateSaysSo) {
  sentSoFar();
  struct Row {
    byte plid, inGameCam;  // the IS_SCC
    bool stateSent;
    byte viewPlid, viewCam;  // the view after it
  } rows[] = {
      {3, kViewTv, true, 3, kViewTv},
      {255, kViewHeli, true, 3, kViewHeli},
      {12, 255, true, 12, kViewHeli},
      {12, kViewHeli, false, 12, kViewHeli},  // nothing changes
      {255, 255, false, 12, kViewHeli},
      {11, 255, false, 12, kViewHeli},  // no car 11 in the race
      {255, 9, false, 12, kViewHeli},   // no camera kind 9
      {11, kViewDriver, true, 12, kViewDriver},
      {7, kViewCustom, true, 7, kViewCustom},
      {14, kViewFollow, true, 14, kViewFollow},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message()
                 << "IS_SCC " << int{row.plid} << " " << int{row.inGameCam});
    ASSERT_TRUE(client.sendRecord(carCameraRecord(row.plid, row.inGameCam)));
    std::vector<Bytes> sent = sentSoFar();
    ASSERT_EQ(countOfType(sent, ISP_STA), row.stateSent ? 1 : 0);
    IS_STA sta = TestClient::as<IS_STA>(ask(TINY_SST, 3, ISP_STA));
    EXPECT_EQ(sta.ViewPLID, row.viewPlid);
    EXPECT_EQ(sta.InGameCam, row.viewCam);
    EXPECT_EQ(sta.Flags & kCppFreeView, 0);
    EXPECT_EQ(world->status().viewPlid, row.viewPlid);
  }
  // Each change stands in the timeline with the car's name and position.
  std::vector<TimelineEntry> views;
  for (const TimelineEntry& e : world->timeline())
    if (e.kind == TimelineEntry::Kind::kView)
      views.push_back(e);
  ASSERT_EQ(views.size(), 6u);
  EXPECT_EQ(viewText(views[0]), "view: Mia Kovac P2, TV camera");
  EXPECT_EQ(viewText(views[2]), "view: Jonas Ferreira P3, helicopter camera");
  EXPECT_EQ(viewText(views[5]), "view: Łukasz Müller P7, follow camera");
  for (const TimelineEntry& v : views)
    EXPECT_TRUE(v.byProgram);
}

TEST_F(RaceWorldTest, ViewLeavesACarThatRetires) {
  const RaceEvent& retire = race().event(RaceEvent::Kind::kRetire);
  world->seek(retire.time - 200);
  std::string error;
  ASSERT_TRUE(world->setView(6, &error)) << error;
  std::vector<Arrival> arrivals =
      ofTypes(playTo(retire.time + 100), {ISP_PLL, ISP_STA});
  ASSERT_GE(arrivals.size(), 3u);
  EXPECT_EQ(TestClient::as<IS_STA>(arrivals[0].packet).ViewPLID, 6);
  EXPECT_EQ(arrivals[1].packet[1], ISP_PLL);
  IS_STA after = TestClient::as<IS_STA>(arrivals[2].packet);
  EXPECT_EQ(after.ViewPLID, race().at(retire.time).cars.front().plid);
  EXPECT_EQ(after.NumP, 11);
  EXPECT_FALSE(world->setView(6, &error));
  EXPECT_FALSE(world->timeline().back().byProgram);
}

// After a seek the program hears what the jump changed, so that what it
// has been told fits the replay time; events jumped over are not told.
TEST_F(RaceWorldTest, SeekTellsWhatTheJumpChanged) {
  const std::uint32_t start = race().startTime();
  const std::uint32_t retire = race().event(RaceEvent::Kind::kRetire).time;
  std::vector<RaceEvent> pitLane;  // Kai in and out, then Tomas
  for (const RaceEvent& e : race().events())
    if (e.kind == RaceEvent::Kind::kPitLane)
      pitLane.push_back(e);
  ASSERT_EQ(pitLane.size(), 4u);
  const std::uint32_t kaiIn = pitLane[0].time, kaiOut = pitLane[1].time;
  const std::uint32_t tomasIn = pitLane[2].time, tomasOut = pitLane[3].time;
  ASSERT_LT(retire, kaiIn);
  playTo(start + 100);  // the start told
  sentSoFar();
  struct Row {
    std::uint32_t to;
    std::vector<byte> types;  // what comes, in order
    std::vector<byte> plids;
  } rows[] = {
      // Over the first contact: Kai into the pit lane, Dev gone; the
      // contact is not told.
      {kaiIn + 500, {ISP_PLA, ISP_PLL}, {2, 6}},
      {retire + 100, {ISP_PLA}, {2}},  // Kai out of the pit lane
      {retire + 100, {}, {}},          // the same again
      {retire - 100, {ISP_NPL}, {6}},  // Dev is back
      {start - 100, {}, {}},           // back on the grid: nothing to tell
      {start + 100, {ISP_RST}, {0}},   // over the start: the race starts
      {kaiOut + 100, {ISP_PLL}, {6}},  // Kai has been and gone
      {tomasIn + 100, {ISP_PLA}, {9}},
      {tomasOut + 100, {ISP_PLA}, {9}},
      {start - 200, {ISP_NPL}, {6}},  // Dev back, on the grid again
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.to);
    ASSERT_TRUE(client.sendRecord(seekRecord(row.to, 0)));
    std::vector<Bytes> told;
    for (Bytes& p : sentSoFar())
      if (p[1] == ISP_NPL || p[1] == ISP_PLA || p[1] == ISP_PLL ||
          p[1] == ISP_CON || p[1] == ISP_RST)
        told.push_back(p);
    ASSERT_EQ(told.size(), row.types.size());
    for (std::size_t i = 0; i < told.size(); ++i) {
      EXPECT_EQ(told[i][1], row.types[i]);
      EXPECT_EQ(told[i][3], row.plids[i]);
      EXPECT_EQ(told[i][2], 0) << "ReqI";
    }
    if (!told.empty() && told[0][1] == ISP_NPL) {
      EXPECT_EQ(TestClient::as<IS_NPL>(told[0]).NumP, 12);
    }
  }
  // Played on from the jump, the events still ahead come at their times.
  std::vector<Arrival> events = ofTypes(
      playTo(start + 100), {ISP_PLA, ISP_CON, ISP_PLL, ISP_NPL, ISP_RST});
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].packet[1], ISP_RST);
  EXPECT_GE(events[0].replay, start);
}

// The timing's records as the replay passes them, at eight times the
// speed: each once, in order, in the step of play that passed it, before
// the first car reports that show it; a result without a ReqI.
TEST_F(RaceWorldTest, TimingIsToldAsTheReplayPassesIt) {
  constexpr int kStepMs = 100;  // 0.8 s of replay a step
  ASSERT_TRUE(client.sendRecord(reportIntervalRecord(100)));
  sentSoFar();
  std::string error;
  ASSERT_TRUE(world->setSpeed(8.0, &error)) << error;
  std::vector<Arrival> arrivals = playTo(race().replayLength(), kStepMs);
  using Kind = RaceTiming::Kind;
  auto typeOf = [](Kind kind) -> byte {
    switch (kind) {
      case Kind::kSplit:
        return ISP_SPX;
      case Kind::kLap:
        return ISP_LAP;
      case Kind::kPitStop:
        return ISP_PIT;
      case Kind::kPitDone:
        return ISP_PSF;
      case Kind::kFinish:
        return ISP_FIN;
      case Kind::kResult:
        return ISP_RES;
    }
    return 0;
  };
  std::vector<Arrival> told =
      ofTypes(arrivals, {ISP_SPX, ISP_LAP, ISP_PIT, ISP_PSF, ISP_FIN, ISP_RES});
  const std::vector<RaceTiming>& timing = race().timing();
  ASSERT_EQ(told.size(), timing.size());
  for (std::size_t i = 0; i < timing.size(); ++i) {
    SCOPED_TRACE(i);
    const Bytes& p = told[i].packet;
    EXPECT_EQ(p[1], typeOf(timing[i].kind));
    EXPECT_EQ(p[3], timing[i].plid);
    EXPECT_EQ(p[2], 0) << "ReqI";
    EXPECT_GE(told[i].replay, timing[i].time);
    EXPECT_LT(told[i].replay, timing[i].time + 8 * kStepMs / 10);
    if (p[1] == ISP_LAP) {
      EXPECT_EQ(TestClient::as<IS_LAP>(p).LapsDone, timing[i].lapsDone);
    }
    if (p[1] == ISP_RES) {
      EXPECT_EQ(TestClient::as<IS_RES>(p).ResultNum, timing[i].place - 1);
      EXPECT_EQ(TestClient::as<IS_RES>(p).NumRes, timing[i].place);
    }
  }
  // A lap is told before the reports that show the car on its next lap.
  std::map<int, int> lapsTold;
  int laps = 0;
  for (const Arrival& a : arrivals) {
    if (a.packet[1] == ISP_LAP) {
      IS_LAP lap = TestClient::as<IS_LAP>(a.packet);
      lapsTold[lap.PLID] = lap.LapsDone;
      ++laps;
    }
    if (a.packet[1] != ISP_MCI)
      continue;
    IS_MCI mci = TestClient::as<IS_MCI>(a.packet);
    for (int c = 0; c < mci.NumC; ++c) {
      const CompCar& car = mci.Info[c];
      if (car.Lap >= 2 && car.Lap <= Race::kLaps) {
        EXPECT_EQ(lapsTold[car.PLID], car.Lap - 1)
            << "car " << int{car.PLID} << " at " << a.replay;
      }
    }
  }
  EXPECT_GT(laps, 70);
  // The session's end tells the flags and the results.
  std::string text = formatSessionEnd(world->timeline(), {});
  for (const char* line :
       {"race: Mia Kovac takes the flag in P1 (IS_FIN)",
        "race: Mia Kovac's result is confirmed: P1 (IS_RES)",
        "race: Kai Moreno stops in the pit box (IS_PIT)",
        "race: Kai Moreno leaves the pit box after 5.00 s (IS_PSF)",
        "race: Ruth Okafor's result is confirmed: P5 (IS_RES)"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line;
  }
}

// TINY_RES with a ReqI is answered with an IS_RES for each result
// confirmed by the replay time, in order of place, all with that ReqI and
// the count so far; without a ReqI, with nothing. A jump over results
// tells none of them.
TEST_F(RaceWorldTest, ResultsAreAnsweredWithTheirReqI) {
  std::vector<RaceTiming> all = race().resultsBy(race().replayLength());
  ASSERT_EQ(all.size(), 5u);
  struct Row {
    std::uint32_t at;
    byte reqi;
    std::size_t results;
  } rows[] = {
      {0, 9, 0},
      {all[0].time - 1, 9, 0},
      {all[0].time, 9, 1},
      {all[3].time, 255, 4},
      {race().replayLength(), 17, 5},
      {race().replayLength(), 0, 0},  // no ReqI, no answer
      {all[1].time, 4, 2},            // back: the results so far then
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.at << " ReqI " << int{row.reqi});
    world->seek(row.at);
    EXPECT_EQ(countOfType(sentSoFar(), ISP_RES), 0) << "none for a jump";
    ASSERT_TRUE(client.sendTiny(TINY_RES, row.reqi));
    std::vector<IS_RES> results;
    for (const Bytes& p : sentSoFar())
      if (p[1] == ISP_RES)
        results.push_back(TestClient::as<IS_RES>(p));
    ASSERT_EQ(results.size(), row.results);
    for (std::size_t i = 0; i < results.size(); ++i) {
      EXPECT_EQ(results[i].ReqI, row.reqi);
      EXPECT_EQ(results[i].PLID, all[i].plid);
      EXPECT_EQ(results[i].ResultNum, i);
      EXPECT_EQ(results[i].NumRes, row.results);
      EXPECT_EQ(results[i].TTime, all[i].elapsedMs);
    }
  }
}

// A world whose race replay moves as a multiplayer replay does.
class MovingRaceWorldTest : public RaceWorldTest {
 protected:
  MovingRaceWorldTest() { moves = MoveTiming::multiplayer(); }
};

// On its way over the race the replay tells nothing of it; once there,
// the answer comes, then what the jump changed, and no lap it ran past.
TEST_F(MovingRaceWorldTest, AMoveTellsTheRaceOnlyOnceThere) {
  const std::uint32_t kaiIn = race().event(RaceEvent::Kind::kPitLane, 1).time;
  world->pause();
  sentSoFar();
  ASSERT_TRUE(client.sendRecord(seekRecord(kaiIn + 500, 1)));
  sentSoFar();
  std::vector<Bytes> onTheWay, after;
  while (world->status().replayMoving) {
    world->advance(100);
    ASSERT_TRUE(pumpAlive());
    for (Bytes& p : sentSoFar())
      (world->status().replayMoving ? onTheWay : after).push_back(p);
  }
  for (const Bytes& p : onTheWay) {
    EXPECT_TRUE(p[1] == ISP_TINY || p[1] == ISP_STA) << "type " << int{p[1]};
  }
  std::vector<byte> types;
  for (const Bytes& p : after)
    if (p[1] != ISP_TINY && p[1] != ISP_STA)
      types.push_back(p[1]);
  EXPECT_EQ(types, (std::vector<byte>{ISP_RIP, ISP_RST, ISP_PLA, ISP_PLL}));
}

// What the screen showed, as the world counts it: the car on the screen
// gets the replay time (none with the free camera on, nothing for a jump),
// the program's switches are counted, and the contact is timed.
TEST_F(RaceWorldTest, ViewingCountsWhatTheScreenShowed) {
  struct Stretch {
    std::uint32_t from, to;
    byte shown;  // 0: the free camera
  };
  std::vector<Stretch> watched;
  auto view = [&](std::uint32_t until, byte shown) {
    sentSoFar();  // the world has handled what the program sent
    std::uint32_t from = world->status().replay;
    playTo(until);
    watched.push_back({from, until, shown});
  };
  const RaceEvent& contact = race().event(RaceEvent::Kind::kContact);
  const RaceEvent& pitIn = race().event(RaceEvent::Kind::kPitLane, 1);
  view(1000, 7);  // the leader, shown from the start
  ASSERT_TRUE(client.sendRecord(carCameraRecord(1, kViewTv)));
  view(contact.time + 100, 1);  // Ruth, through her contact with Tomas
  ASSERT_TRUE(client.sendRecord(carCameraRecord(2, 255)));
  view(pitIn.time + 300, 2);  // Kai, into the pit lane
  world->placeCamera({0, 0, 0}, 0, 0, 50);
  ASSERT_TRUE(client.sendRecord(carCameraRecord(3, 255)));
  view(pitIn.time + 500, 0);  // the user's free camera
  IS_CPP leave = viewRecord(0, 0, 0, 0, 0);
  leave.Flags = 0;
  ASSERT_TRUE(client.sendRecord(leave));
  view(pitIn.time + 800, 3);  // Mia, in the in-game view again
  ASSERT_TRUE(client.sendRecord(seekRecord(1000, 0)));
  sentSoFar();
  view(1100, 3);

  ViewingSummary v = world->viewing();
  EXPECT_NEAR(v.seconds, (pitIn.time + 800 + 100) / 100.0, 1e-6);
  EXPECT_NEAR(v.freeViewSeconds, 2.0, 1e-6);
  struct Row {
    byte plid;
    double seconds;
  } rows[] = {{7, 10},
              {1, (contact.time + 100 - 1000) / 100.0},
              {2, (pitIn.time + 300 - contact.time - 100) / 100.0},
              {3, 4},
              {5, 0}};
  for (const Row& row : rows)
    EXPECT_NEAR(v.screenTime(row.plid), row.seconds, 1e-6) << int{row.plid};
  EXPECT_EQ(v.switches, 3) << "two cars, and a car in the free camera";
  EXPECT_NEAR(v.pitLaneShownSeconds, 3.0, 0.05);
  EXPECT_EQ(v.pitLaneCarsShown, std::vector<byte>{2});
  // The light touch between the two is no incident.
  ASSERT_EQ(v.incidents.size(), 1u);
  EXPECT_EQ(v.incidents[0].time, contact.time);
  EXPECT_EQ(v.incidents[0].shownAfter, 0) << "Ruth was on the screen";

  // The script's events that the replay went through, each judged by its
  // window: Ruth was on the screen from 3 s before her contact (and her
  // yellow flag) to 1 s after.
  EXPECT_EQ(v.jumps, 1);
  EXPECT_EQ(v.jumpedSeconds, 0) << "a jump back skips nothing";
  ASSERT_EQ(v.incidentWindows.size(), 2u) << "the contact and the yellow";
  for (const ViewingSummary::Window& w : v.incidentWindows) {
    EXPECT_EQ(w.time, contact.time);
    EXPECT_EQ(w.a, 1);
    EXPECT_FALSE(w.skipped);
    EXPECT_NEAR(w.playedSeconds, 7.0, 1e-6);
    EXPECT_NEAR(w.shownSeconds, 4.0, 1e-6);
  }
  std::size_t overtakes = 0;
  for (const RaceScriptEvent& e : race().script())
    overtakes += e.kind == RaceScriptEvent::Kind::kOvertake &&
                 e.timeMs / 10 <= pitIn.time + 800;
  EXPECT_EQ(v.overtakeWindows.size(), overtakes);

  // The share of the action: recounted here from the race.
  double action = 0, shown = 0;
  for (const Stretch& s : watched) {
    for (std::uint32_t t = s.from; t < s.to;) {
      std::uint32_t next = std::min(s.to, t + 5);
      double seconds = (next - t) / 100.0;
      RaceMoment m = race().at(next);
      action += m.hasAction() ? seconds : 0;
      shown +=
          m.hasAction() && s.shown != 0 && m.isAction(s.shown) ? seconds : 0;
      t = next;
    }
  }
  EXPECT_NEAR(v.actionSeconds, action, 1e-6);
  EXPECT_NEAR(v.actionShownSeconds, shown, 1e-6);
  EXPECT_GT(v.actionShownSeconds, 20.0);
  EXPECT_LT(v.actionShare(), 1.0) << "the free camera showed no battle";

  // The session's end sums it up.
  std::string text = formatSessionEnd(world->timeline(), {}, &v);
  EXPECT_NE(text.find("view: Ruth Okafor P6, TV camera"), std::string::npos)
      << text;
  EXPECT_NE(text.find("race: Ruth Okafor and Tomas Berg touch at 4.5 m/s "
                      "(IS_CON)"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("race: Kai Moreno enters the pit lane (IS_PLA Fact 1)"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("view: free camera (in-game view: Mia Kovac P1, TV "
                      "camera)"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("race: Lena Hart and Jonas Ferreira touch at 1.8 m/s "
                      "(IS_CON), too lightly to matter"),
            std::string::npos)
      << text;
  EXPECT_LT(text.find("race: the start: 12 cars leave the grid for 7 laps "
                      "(IS_RST)"),
            text.find("race: Ruth Okafor and Tomas Berg touch"))
      << text;
  EXPECT_NE(text.find("switches by the program: 3"), std::string::npos);
  EXPECT_NE(text.find("moves of the replay: 1 (seeks, the program's or the "
                      "user's), skipping 0.00 s of replay time forward"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("incident at 0:36.60, contact of cars 1 and 9: shown "
                      "4.00 s of its window 0:33.60 to 0:40.60\n"),
            std::string::npos)
      << text;
  EXPECT_LT(text.find(" to 0:10.00, playing on (IS_RIP ReqI "),
            text.find("race: Kai Moreno leaves the pit lane"))
      << "a jump stands before what it changed";
  EXPECT_EQ(text.find("Race script"), std::string::npos) << "not asked for";

  // With the race, the end lists the race's own script.
  std::string withScript = formatSessionEnd({}, {}, &v, &race());
  EXPECT_LT(withScript.find("Race summary:"), withScript.find("Race script"));
  for (const char* line :
       {"0:05.00  start: 12 cars leave the grid for 7 laps (IS_RST)",
        "overtake: Mia Kovac passes Alex Brand for the lead",
        "contact: Ruth Okafor and Tomas Berg touch at 4.5 m/s, an incident "
        "(IS_CON)",
        "contact: Lena Hart and Jonas Ferreira touch at 1.8 m/s, too lightly "
        "to matter (IS_CON)",
        "yellow flag: Ivy Laurent, stopped on the track, until 2:31.15 "
        "(CCI_YELLOW)",
        "pit stop: Kai Moreno in the pit lane until ",
        "retirement: Dev Rao (IS_PLL)", "finish: Mia Kovac wins",
        "the replay ends (IS_RIP TTime)",
        "Script: 13 overtakes (3 for the lead), 3 contacts (2 incidents), 2 "
        "pit stops, 1 retirement, 2 yellow flags"}) {
    EXPECT_NE(withScript.find(line), std::string::npos) << line << "\n"
                                                        << withScript;
  }
}

TEST(StandInWorld, ContactsAreToldOnlyToAProgramThatAsks) {
  struct Row {
    word flags;  // the program's IS_ISI Flags
    bool told;   // it hears of the first contact
  } rows[] = {{100, true}, {64, true}, {32 | 4, false}, {0, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.flags);
    StandInSim sim;
    ASSERT_TRUE(sim.listen(0));
    WorldOptions options;
    options.manualTime = true;
    options.race = true;
    options.keepalivePeriodMs = 60000;
    StandInWorld world(&sim, options);
    TestClient client;
    bool accepted = false;
    std::thread acceptor([&] { accepted = sim.accept(kWaitMs); });
    ASSERT_TRUE(client.connect(sim.port()));
    acceptor.join();
    ASSERT_TRUE(accepted);
    IS_ISI isi = zeroed<IS_ISI>();
    isi.Size = sizeof(isi);
    isi.Type = ISP_ISI;
    isi.ReqI = 1;
    isi.Flags = row.flags;
    std::strcpy(isi.IName, "contacts?");
    ASSERT_TRUE(client.sendRecord(isi));
    // The state report comes once the world has taken the handshake.
    ASSERT_FALSE(client.nextOfType(ISP_STA, kWaitMs).empty());
    const std::uint32_t contactTime =
        world.race()->event(RaceEvent::Kind::kContact).time;
    for (std::uint32_t t = 0; t <= contactTime + 100; t += 100) {
      world.advance(1000);
      EXPECT_TRUE(world.pump(nullptr));
    }
    ASSERT_TRUE(client.sendTiny(TINY_PING, 77));
    bool contact = false;
    for (;;) {
      Bytes p = client.next(kWaitMs);
      ASSERT_FALSE(p.empty());
      if (p[1] == ISP_TINY && p[3] == TINY_REPLY)
        break;
      contact |= p[1] == ISP_CON;
    }
    EXPECT_EQ(contact, row.told);
    sim.dropConnection();
  }
}

TEST(StandInWorld, FirstPacketMustBeTheHandshake) {
  StandInSim sim;
  ASSERT_TRUE(sim.listen(0));
  WorldOptions options;
  options.manualTime = true;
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
