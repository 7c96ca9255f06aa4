// Fault tests, end to end: the real shotwright executable against a stand-in
// simulator that closes in the middle of a packet, resets the connection
// while the timer thread sends, stalls, floods the program and sends every
// malformed shape of packet. Each fault must end in one of two ways: the
// packet loop's end with its "insim.next_packet() failed:" line and exit
// status 102 (-666), or the packet dropped, with its line where the program
// writes one, and the program going on with its camera list unchanged. A
// signal, a hang or a changed list is a failure.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>

#include "e2e_fixture.h"

namespace {

bool isKeepAliveAnswer(const SimPacket& p) { return p.isTiny(TINY_NONE); }

// Starts the program against |sim| and waits until its timer runs. The
// stand-in must be listening.
void startProgram(StandInSim& sim, DirectorProcess& program) {
  ASSERT_TRUE(program.start());
  ASSERT_TRUE(sim.accept(kConnectWait));
  ASSERT_GE(sim.waitFor(isReplayTimeRequest, kWait), 0);
}

// Waits for the program to end by the packet loop's failure with |code|, or
// with |otherCode| when that is not 0.
void expectLoopEnd(DirectorProcess& program, const std::string& what, int code,
                   int otherCode = 0) {
  int status = -1;
  ASSERT_TRUE(program.waitForExit(kWait * 2, &status))
      << what << ": still running, or ended by a signal";
  EXPECT_EQ(102, status) << what;  // -666 as a process exit status
  std::vector<std::string> lines = program.lines();
  // A run that autosaved its cameras says last where they are kept.
  if (!lines.empty() &&
      lines.back().find(" cameras/autosave/") != std::string::npos)
    lines.pop_back();
  ASSERT_FALSE(lines.empty()) << what;
  if (otherCode != 0 &&
      lines.back() == "insim.next_packet() failed:" + std::to_string(otherCode))
    return;
  EXPECT_EQ("insim.next_packet() failed:" + std::to_string(code), lines.back())
      << what;
}

// A program connected to a stand-in that models the replay, holding three
// saved cameras (views 11, 22 and 33 at replay times 100, 200 and 300) that
// every fault must leave as they are.
class FaultTest : public DirectorTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(DirectorTest::SetUp());
    ASSERT_NO_FATAL_FAILURE(capture(11, 100));
    ASSERT_NO_FATAL_FAILURE(capture(22, 200));
    ASSERT_NO_FATAL_FAILURE(capture(33, 300));
  }

  // The program is alive and its list holds exactly |seeds|, in order, with
  // their bytes: a left click on each camera button sends that camera back,
  // and a click one past the end sends nothing.
  void expectCameras(const std::vector<std::uint32_t>& seeds) {
    ASSERT_TRUE(program_->running());
    for (std::size_t i = 0; i <= seeds.size(); ++i) {
      std::size_t from = sim_.packetCount();
      ASSERT_TRUE(sendBtc(sim_, static_cast<byte>(i), kClickLeft));
      ASSERT_NO_FATAL_FAILURE(barrier());
      std::vector<SimPacket> sent = sim_.packets();
      std::vector<std::vector<std::uint8_t>> cameras;
      for (std::size_t k = from; k < sent.size(); ++k) {
        if (isCameraSend(sent[k]))
          cameras.push_back(sent[k].bytes);
      }
      if (i < seeds.size()) {
        ASSERT_EQ(1u, cameras.size()) << "camera " << i;
        EXPECT_EQ(cameraBytes(seeds[i]), cameras[0]) << "camera " << i;
      } else {
        EXPECT_TRUE(cameras.empty()) << "a camera past the list's end";
      }
    }
  }

  // Sends |bytes| and returns the console lines they caused: those before
  // the line of a chat marker sent after them. (Console lines come through a
  // pipe of their own, so a barrier on the socket does not order them.)
  std::vector<std::string> linesFor(const std::vector<std::uint8_t>& bytes) {
    std::size_t line = program_->lineCount();
    EXPECT_TRUE(sim_.send(bytes));
    return linesSince(line);
  }

  // The console lines from index |line| up to a chat marker sent now.
  std::vector<std::string> linesSince(std::size_t line) {
    std::string marker = "mark" + std::to_string(++markers_);
    EXPECT_TRUE(sendMso(sim_, marker));
    long at =
        program_->waitForLine("IS_MSO textmessage:" + marker, kWait, line);
    EXPECT_GE(at, 0) << marker;
    if (at < 0)
      return {"(no marker line)"};
    std::vector<std::string> all = program_->lines();
    return std::vector<std::string>(all.begin() + static_cast<long>(line),
                                    all.begin() + at);
  }

  // Packets from |from| on that are not the ticks' requests.
  std::vector<SimPacket> sentBesidesTicks(std::size_t from) {
    std::vector<SimPacket> all = sim_.packets();
    std::vector<SimPacket> out;
    for (std::size_t i = from; i < all.size(); ++i) {
      if (!isReplayTimeRequest(all[i]))
        out.push_back(all[i]);
    }
    return out;
  }

  // Waits until at least |count| packets from |from| on match |pred|.
  bool waitForMatches(const std::function<bool(const SimPacket&)>& pred,
                      std::size_t count, std::size_t from, int timeoutMs) {
    auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      std::size_t seen = 0;
      std::vector<SimPacket> all = sim_.packets();
      for (std::size_t i = from; i < all.size(); ++i)
        seen += pred(all[i]) ? 1 : 0;
      if (seen >= count)
        return true;
      if (std::chrono::steady_clock::now() >= deadline)
        return false;
      sockcompat::sleepMillis(50);
    }
  }

  int markers_ = 0;
};

// ---------------------------------------------------------------------------
// The connection ends.

TEST(FaultEndTest, CloseInTheMiddleOfAPacketEndsWithMinus2) {
  IS_CPP cpp = makeView(5);
  std::vector<std::uint8_t> whole = bytesOf(&cpp, sizeof(cpp));
  struct Case {
    const char* what;
    std::size_t wholePackets;  // sent complete before the cut one
    std::size_t cutAfter;      // bytes of the cut packet that go out
  } cases[] = {
      {"after the Size byte", 0, 1},
      {"after the header", 0, 4},
      {"one byte short", 0, 31},
      {"after a whole packet, inside the next", 1, 17},
  };
  for (const Case& c : cases) {
    StandInSim sim;
    ASSERT_TRUE(sim.listen(kPort));
    DirectorProcess program;
    ASSERT_NO_FATAL_FAILURE(startProgram(sim, program));
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < c.wholePackets; ++i)
      bytes.insert(bytes.end(), whole.begin(), whole.end());
    bytes.insert(bytes.end(), whole.begin(),
                 whole.begin() + static_cast<long>(c.cutAfter));
    ASSERT_TRUE(sim.send(bytes));
    sim.closeConnection();
    ASSERT_NO_FATAL_FAILURE(expectLoopEnd(program, c.what, -2));
    // A whole packet before the cut is handled; the cut one never is.
    std::vector<std::string> lines = program.lines();
    long saved = 0;
    for (const std::string& l : lines)
      saved += l == "SAVING CAMERA" ? 1 : 0;
    EXPECT_EQ(static_cast<long>(c.wholePackets), saved) << c.what;
  }
}

// In play mode with a camera due, every tick sends the camera and a clear
// packet; a reset then meets the timer thread in the middle of its sends.
// The send fails (no SIGPIPE), the packet loop ends, and the timer thread,
// stopped and joined, lets the process end. The kernel reports a reset to
// the first call on the socket that meets it: the packet loop's read gives
// -1 then, but when the timer's send came first and took the error, the read
// finds only the end of the stream, -2. Both end by the same path.
TEST(FaultEndTest, ResetWhileTheTimerSendsEndsTheLoop) {
  for (int round = 0; round < 5; ++round) {
    StandInSim sim;
    ReplayModel model(&sim);
    ASSERT_TRUE(sim.listen(kPort));
    DirectorProcess program;
    ASSERT_NO_FATAL_FAILURE(startProgram(sim, program));
    model.setReplayTime(1000);
    // The program has the time once a request after the change is answered.
    long first = sim.waitFor(isReplayTimeRequest, kWait, sim.packetCount());
    ASSERT_GE(first, 0);
    ASSERT_GE(sim.waitFor(isReplayTimeRequest, kWait, first + 1), 0);
    std::size_t from = sim.packetCount();
    ASSERT_TRUE(sendCpp(sim, 0, makeView(1)));
    ASSERT_TRUE(sendMso(sim, "play"));
    // Due: the camera's stamp equals the replay time.
    ASSERT_GE(sim.waitFor(isCameraSend, kWait, from), 0);
    long second = sim.waitFor(isCameraSend, kWait, sim.packetCount());
    ASSERT_GE(second, 0) << "round " << round;
    sim.resetConnection();
    ASSERT_NO_FATAL_FAILURE(
        expectLoopEnd(program, "round " + std::to_string(round), -1, -2));
  }
}

// A flood of help commands, each answered with four lines on the
// simulator's screen, and the simulator resets the connection while the
// program works through it. The program is held in the middle of the flood
// (its console is not read, so a console line blocks it) while the reset
// comes, with the rest of the flood and a chat line after it already at its
// end of the connection. Once a send has met the reset none of that is
// handled, since no answer can go out any more: the last chat line is never
// logged, and the program ends by the lost connection. Working through all
// of it first kept the program under Wine running for seconds.
TEST(FaultEndTest, ResetInAFloodOfHelpHandlesNothingThatWaits) {
  const std::string helpLine = "IS_MSO textmessage:help\n";
  for (int round = 0; round < 3; ++round) {
    const std::string what = "round " + std::to_string(round);
    StandInSim sim;
    ASSERT_TRUE(sim.listen(kPort));
    DirectorProcess program;
    ASSERT_NO_FATAL_FAILURE(startProgram(sim, program));
    std::size_t from = sim.packetCount();
    // More help commands than the held console has lines for, so that the
    // program stops inside the flood; all of it is a few tens of kilobytes,
    // which the connection takes in at once.
    std::size_t helps = program.holdConsole() / helpLine.size() + 1000;
    IS_MSO help = makeMso("help");
    IS_MSO last = makeMso("last");
    std::vector<std::uint8_t> flood;
    for (std::size_t i = 0; i < helps; ++i) {
      std::vector<std::uint8_t> one = bytesOf(&help, help.Size);
      flood.insert(flood.end(), one.begin(), one.end());
    }
    std::vector<std::uint8_t> tail = bytesOf(&last, last.Size);
    flood.insert(flood.end(), tail.begin(), tail.end());
    ASSERT_TRUE(sim.send(flood));
    // The program is answering the flood.
    ASSERT_GE(
        sim.waitFor([](const SimPacket& p) { return p.type() == ISP_MSL; },
                    kWait, from),
        0);
    sim.resetConnection();
    program.releaseConsole();
    ASSERT_NO_FATAL_FAILURE(expectLoopEnd(program, what, -2, -1));
    EXPECT_LT(program.findLine("IS_MSO textmessage:last"), 0) << what;
  }
}

// ---------------------------------------------------------------------------
// Stalls and floods.

// The stand-in stops for six seconds, longer than the program's five-second
// wait, in the middle of a capture reply; then the reply's rest arrives and
// is filed as if nothing had happened, and the ticks went on meanwhile.
TEST_F(FaultTest, StallInsideAPacketLosesNothing) {
  ASSERT_NO_FATAL_FAILURE(syncReplayTime(400));
  IS_CPP cpp = makeView(44);
  std::size_t from = sim_.packetCount();
  std::size_t line = program_->lineCount();
  // A stalled simulator answers nothing either; an answer now would land
  // inside the cut packet.
  model_.setSilent(true);
  ASSERT_TRUE(sim_.sendChunked(bytesOf(&cpp, sizeof(cpp)), {10, 22}, 6000));
  model_.setSilent(false);
  ASSERT_GE(program_->waitForLine("SAVING CAMERA", kWait, line), 0);
  // About 40 ticks a second went on through the stall.
  std::vector<SimPacket> all = sim_.packets();
  std::size_t ticks = 0;
  for (std::size_t i = from; i < all.size(); ++i)
    ticks += isReplayTimeRequest(all[i]) ? 1 : 0;
  EXPECT_GT(ticks, 100u);
  ASSERT_NO_FATAL_FAILURE(barrier());
  expectCameras({11, 22, 33, 44});
}

// The stand-in goes quiet for six seconds between packets, answering none of
// the program's requests; the capture reply that comes after it is filed at
// the replay time the stand-in then reports.
TEST_F(FaultTest, CaptureReplyAfterAStallIsFiled) {
  ASSERT_NO_FATAL_FAILURE(syncReplayTime(150));
  model_.setSilent(true);
  sockcompat::sleepMillis(6000);  // the stall itself is what is tested
  ASSERT_TRUE(program_->running());
  model_.setSilent(false);
  ASSERT_NO_FATAL_FAILURE(syncReplayTime(250));
  std::size_t line = program_->lineCount();
  ASSERT_TRUE(sendCpp(sim_, 0, makeView(25)));
  ASSERT_GE(program_->waitForLine("SAVING CAMERA", kWait, line), 0);
  ASSERT_NO_FATAL_FAILURE(barrier());
  // Filed between the cameras at 200 and 300.
  expectCameras({11, 22, 25, 33});
}

TEST_F(FaultTest, TenThousandKeepAlivesAreAllAnswered) {
  constexpr std::size_t kCount = 10000;
  std::vector<std::uint8_t> burst;
  for (std::size_t i = 0; i < kCount; ++i) {
    // Any ReqI: the link looks only at the subtype.
    const std::uint8_t keepAlive[] = {4, ISP_TINY, static_cast<byte>(i),
                                      TINY_NONE};
    burst.insert(burst.end(), keepAlive, keepAlive + 4);
  }
  std::size_t from = sim_.packetCount();
  std::size_t line = program_->lineCount();
  ASSERT_TRUE(sim_.send(burst));
  EXPECT_TRUE(waitForMatches(isKeepAliveAnswer, kCount, from, kWait * 6));
  ASSERT_NO_FATAL_FAILURE(barrier());
  // Each answer is 4, 3, 0, 0; nothing else went out and nothing was logged.
  for (const SimPacket& p : sentBesidesTicks(from))
    ASSERT_EQ((std::vector<std::uint8_t>{4, 3, 0, 0}), p.bytes);
  EXPECT_TRUE(linesSince(line).empty());
  expectCameras({11, 22, 33});
}

// 10,000 packets in one burst, of every kind the program reads but a capture
// reply or a click: state reports, replay times, car reports, chat that is
// no command, foreign and unknown types, all interleaved.
TEST_F(FaultTest, BurstOfTenThousandPacketsChangesNoCamera) {
  std::vector<std::vector<std::uint8_t>> kinds;
  IS_STA sta = zeroed<IS_STA>();
  sta.Size = sizeof(IS_STA);
  sta.Type = ISP_STA;
  sta.Flags = kStaReplay;
  sta.ReplaySpeed = 1.0f;
  kinds.push_back(bytesOf(&sta, sizeof(sta)));
  IS_RIP rip = zeroed<IS_RIP>();
  rip.Size = sizeof(IS_RIP);
  rip.Type = ISP_RIP;
  rip.CTime = 12345;
  kinds.push_back(bytesOf(&rip, sizeof(rip)));
  IS_MCI mci = zeroed<IS_MCI>();
  mci.Size = sizeof(IS_MCI);
  mci.Type = ISP_MCI;
  mci.NumC = 8;
  kinds.push_back(bytesOf(&mci, sizeof(mci)));
  IS_MSO mso = zeroed<IS_MSO>();
  mso.Size = 16;
  mso.Type = ISP_MSO;
  mso.UserType = MSO_O;
  std::memcpy(mso.Msg, "hello", 5);
  kinds.push_back(bytesOf(&mso, 16));
  kinds.push_back({8, 200, 1, 2, 3, 4, 5, 6});
  kinds.push_back({4, ISP_TINY, 0, TINY_REPLY});

  constexpr std::size_t kCount = 10000;
  std::vector<std::uint8_t> burst;
  for (std::size_t i = 0; i < kCount; ++i) {
    const std::vector<std::uint8_t>& k = kinds[i % kinds.size()];
    burst.insert(burst.end(), k.begin(), k.end());
  }
  std::size_t line = program_->lineCount();
  ASSERT_TRUE(sim_.send(burst));
  ASSERT_NO_FATAL_FAILURE(barrier());
  // Every state report and chat line was handled, in order.
  std::vector<std::string> lines = linesSince(line);
  std::size_t states = 0;
  std::size_t chats = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    states += lines[i] == "IS_STA (state)" ? 1 : 0;
    chats += lines[i] == "IS_MSO textmessage:hello" ? 1 : 0;
  }
  EXPECT_EQ((kCount + 5) / 6, states);
  EXPECT_EQ((kCount + 2) / 6, chats);
  expectCameras({11, 22, 33});
}

// ---------------------------------------------------------------------------
// Malformed packets.

// A Size below 4 cannot be framed: the link gives -1 and the program ends.
TEST(FaultEndTest, SizeBelowFourEndsWithMinus1) {
  for (std::uint8_t size = 0; size < 4; ++size) {
    StandInSim sim;
    ASSERT_TRUE(sim.listen(kPort));
    DirectorProcess program;
    ASSERT_NO_FATAL_FAILURE(startProgram(sim, program));
    // The bad Size arrives behind a whole packet, with more after it.
    std::vector<std::uint8_t> bytes = {
        4, ISP_TINY, 0, TINY_REPLY, size, ISP_CPP, 0, 0, 0, 0, 0, 0};
    ASSERT_TRUE(sim.send(bytes));
    ASSERT_NO_FATAL_FAILURE(
        expectLoopEnd(program, "Size " + std::to_string(size), -1));
  }
}

// Every record the program handles, cut at every whole word below its full
// size, with contents that would act if read (a capture at ReqI 1, a paused
// state, a click on the new-camera button): each is dropped with its line.
TEST_F(FaultTest, ShortRecordsOfEveryHandledTypeAreDropped) {
  struct Type {
    byte type;
    std::size_t full;  // the shortest size that is handled
  } types[] = {
      {ISP_CPP, sizeof(IS_CPP)},        {ISP_STA, sizeof(IS_STA)},
      {ISP_RIP, sizeof(IS_RIP)},        {ISP_BTC, sizeof(IS_BTC)},
      {ISP_MSO, offsetof(IS_MSO, Msg)},
  };
  std::size_t from = sim_.packetCount();
  for (const Type& t : types) {
    for (std::size_t size = 4; size < t.full; size += 4) {
      std::vector<std::uint8_t> bytes(size, 0);
      bytes[0] = static_cast<std::uint8_t>(size);
      bytes[1] = t.type;
      bytes[2] = 1;
      bytes[3] = kNewCameraClickID;
      for (std::size_t i = 4; i < size; ++i)
        bytes[i] = 4;
      std::string expected = "dropped short packet: type " +
                             std::to_string(t.type) + ", size " +
                             std::to_string(size);
      EXPECT_EQ(std::vector<std::string>{expected}, linesFor(bytes));
    }
  }
  for (const SimPacket& p : sentBesidesTicks(from))
    EXPECT_TRUE(isKeepAliveAnswer(p)) << int{p.type()};
  expectCameras({11, 22, 33});
}

// Car reports whose NumC promises more cars than the packet holds: the car
// being tracked, past the packet's end or past the eight a report holds, is
// never read, so no move goes out.
TEST_F(FaultTest, CarCountBeyondThePacketReadsNoCar) {
  ASSERT_TRUE(sendSta(sim_, kStaReplay, 7, 1.0f));
  ASSERT_TRUE(sendMso(sim_, "starttracking"));
  ASSERT_NO_FATAL_FAILURE(barrier());
  auto report = [](byte numC, std::size_t size, std::size_t trackedAt) {
    std::vector<std::uint8_t> bytes(size, 0);
    bytes[0] = static_cast<std::uint8_t>(size);
    bytes[1] = ISP_MCI;
    bytes[offsetof(IS_MCI, NumC)] = numC;
    std::size_t at = offsetof(IS_MCI, Info) + trackedAt * sizeof(CompCar) +
                     offsetof(CompCar, PLID);
    if (at < size)
      bytes[at] = 7;
    return bytes;
  };
  auto isMove = [](const SimPacket& p) {
    return p.type() == ISP_CPP && p.reqi() == kTrackingMoveReqI;
  };
  // First a well-formed report with the car second, which moves the camera.
  auto moves = [&](std::size_t from) {
    std::size_t n = 0;
    for (const SimPacket& p : sentBesidesTicks(from))
      n += isMove(p) ? 1 : 0;
    return n;
  };
  std::size_t from = sim_.packetCount();
  ASSERT_TRUE(sim_.send(report(2, 4 + 2 * sizeof(CompCar), 1)));
  ASSERT_NO_FATAL_FAILURE(barrier());
  ASSERT_EQ(1u, moves(from));
  struct Case {
    const char* what;
    byte numC;
    std::size_t size;
  } cases[] = {
      {"NumC 2, one car in the packet", 2, 4 + sizeof(CompCar)},
      {"NumC 8, header only", 8, 4},
      {"NumC 255, one car and a half", 255, 4 + sizeof(CompCar) * 3 / 2},
      {"NumC 1, the car second", 1, 4 + 2 * sizeof(CompCar)},
      {"NumC 0, the car second", 0, sizeof(IS_MCI)},
  };
  for (const Case& c : cases) {
    from = sim_.packetCount();
    ASSERT_TRUE(sim_.send(report(c.numC, c.size, 1)));
    ASSERT_NO_FATAL_FAILURE(barrier());
    EXPECT_EQ(0u, moves(from)) << c.what;
  }
  expectCameras({11, 22, 33});
}

// Chat text that runs to the end of its packet with no zero byte, at every
// length the packet allows: read up to the packet's end, never past it.
TEST_F(FaultTest, UnterminatedChatTextEndsAtThePacket) {
  for (std::size_t size = 12; size <= sizeof(IS_MSO); size += 4) {
    std::vector<std::uint8_t> bytes(size, 'n');
    bytes[0] = static_cast<std::uint8_t>(size);
    bytes[1] = ISP_MSO;
    bytes[2] = 0;
    bytes[3] = 0;
    for (std::size_t i = 4; i < offsetof(IS_MSO, Msg); ++i)
      bytes[i] = 0;
    bytes[offsetof(IS_MSO, UserType)] = MSO_O;
    std::string text(size - offsetof(IS_MSO, Msg), 'n');
    EXPECT_EQ(std::vector<std::string>{"IS_MSO textmessage:" + text},
              linesFor(bytes))
        << size;
  }

  // A full field without a zero byte, then a short packet whose command
  // word runs to its end, in one write: the long packet's bytes behind the
  // short one are not part of its text, so the word is read, and acted on,
  // as it is.
  std::string full = "help" + std::string(124, 'x');
  IS_MSO longMso = zeroed<IS_MSO>();
  longMso.Size = sizeof(IS_MSO);
  longMso.Type = ISP_MSO;
  longMso.UserType = MSO_O;
  std::memcpy(longMso.Msg, full.data(), sizeof(longMso.Msg));
  IS_MSO shortMso = zeroed<IS_MSO>();
  shortMso.Size = 12;
  shortMso.Type = ISP_MSO;
  shortMso.UserType = MSO_O;
  std::memcpy(shortMso.Msg, "help", 4);
  std::vector<std::uint8_t> both = bytesOf(&longMso, longMso.Size);
  std::vector<std::uint8_t> help = bytesOf(&shortMso, shortMso.Size);
  both.insert(both.end(), help.begin(), help.end());
  std::size_t from = sim_.packetCount();
  EXPECT_EQ((std::vector<std::string>{"IS_MSO textmessage:" + full,
                                      "IS_MSO textmessage:help"}),
            linesFor(both));
  ASSERT_NO_FATAL_FAILURE(barrier());
  EXPECT_EQ(4u, packetsFrom(from, [](const SimPacket& q) {
                  return q.type() == ISP_MSL;
                }).size());
  expectCameras({11, 22, 33});
}

// Types the program does not handle, the type byte at 0 and at 255, and
// records it only sends, filled with 0xff; then whole records it reads only
// in the handshake or not at all, and a keep-alive, which the link answers
// and nothing else sees: dropped without a line.
TEST_F(FaultTest, ForeignAndUnknownPacketsAreDroppedSilently) {
  std::size_t from = sim_.packetCount();
  const byte types[] = {0,   ISP_ISI, ISP_BTN, ISP_MSL, ISP_BFN,
                        100, 127,     128,     200,     255};
  for (byte type : types) {
    for (std::size_t size : {4u, 8u, 255u}) {
      std::vector<std::uint8_t> bytes(size, 0xff);
      bytes[0] = static_cast<std::uint8_t>(size);
      bytes[1] = type;
      EXPECT_TRUE(linesFor(bytes).empty())
          << "type " << int{type} << ", size " << size;
    }
  }
  IS_TINY reply = makeTiny(0, TINY_REPLY);
  IS_TINY keepAlive = makeTiny(0, TINY_NONE);
  IS_BFN userClear = zeroed<IS_BFN>();
  userClear.Size = sizeof(IS_BFN);
  userClear.Type = ISP_BFN;
  userClear.SubT = BFN_USER_CLEAR;
  struct Record {
    const char* what;
    std::vector<std::uint8_t> bytes;
  } records[] = {
      {"IS_VER", StandInSim::versionPacket("0.7F", INSIM_VERSION)},
      {"TINY_REPLY", bytesOf(&reply, sizeof(reply))},
      {"BFN_USER_CLEAR", bytesOf(&userClear, sizeof(userClear))},
      {"keep-alive", bytesOf(&keepAlive, sizeof(keepAlive))},
  };
  for (const Record& r : records)
    EXPECT_TRUE(linesFor(r.bytes).empty()) << r.what;
  // The keep-alive's answer goes out on the socket, the marker's line on the
  // console: the line can come first. Until the answer is here, a barrier
  // would take it for its own.
  ASSERT_GE(sim_.waitFor([](const SimPacket& p) { return p.isTiny(TINY_NONE); },
                         kWait, from),
            0);
  for (const SimPacket& p : sentBesidesTicks(from))
    EXPECT_TRUE(isKeepAliveAnswer(p)) << int{p.type()};
  expectCameras({11, 22, 33});
}

// Clicks on identifiers that are no camera button and not the new-camera
// button, with every click gesture and stray flag bits: logged, nothing
// else.
TEST_F(FaultTest, ClicksOnForeignIdentifiersChangeNothing) {
  std::size_t from = sim_.packetCount();
  for (byte clickId :
       {kStatusLabelClickID, kMoreCamerasClickID, byte{255}, byte{101}}) {
    for (byte cFlags :
         {byte{0}, kClickLeft, kClickRight, kClickCtrlLeft, byte{255}}) {
      for (byte reqi : {byte{0}, byte{255}}) {
        IS_BTC btc = makeBtc(clickId, cFlags, reqi);
        EXPECT_EQ(
            (std::vector<std::string>{"ClickID=" + std::to_string(clickId),
                                      "CFlags=" + std::to_string(cFlags)}),
            linesFor(bytesOf(&btc, sizeof(btc))));
      }
    }
  }
  for (const SimPacket& p : sentBesidesTicks(from))
    EXPECT_TRUE(isKeepAliveAnswer(p)) << int{p.type()};
  expectCameras({11, 22, 33});
}

// Extreme request identifiers. On a state report, a replay time or a chat
// line the ReqI is not looked at. A capture reply is filed by its ReqI: 0
// and 255 name no saved camera (the list holds three), so each is filed as
// a new camera, at its stamp, and nothing else changes.
TEST_F(FaultTest, ExtremeRequestIdentifiers) {
  for (byte reqi : {byte{0}, byte{255}}) {
    std::size_t line = program_->lineCount();
    IS_STA sta = zeroed<IS_STA>();
    sta.Size = sizeof(IS_STA);
    sta.Type = ISP_STA;
    sta.ReqI = reqi;
    sta.Flags = kStaReplay;
    sta.ReplaySpeed = 1.0f;
    ASSERT_TRUE(sim_.sendRecord(sta));
    IS_MSO mso = zeroed<IS_MSO>();
    mso.Size = 16;
    mso.Type = ISP_MSO;
    mso.ReqI = reqi;
    mso.UserType = MSO_O;
    std::memcpy(mso.Msg, "gettime", 7);
    ASSERT_TRUE(sim_.sendRecord(mso));
    ASSERT_NO_FATAL_FAILURE(barrier());
    EXPECT_GE(program_->waitForLine("IS_MSO textmessage:gettime", kWait, line),
              0);
  }
  ASSERT_NO_FATAL_FAILURE(syncReplayTime(50));
  std::size_t line = program_->lineCount();
  ASSERT_TRUE(sendCpp(sim_, 255, makeView(5)));
  ASSERT_NO_FATAL_FAILURE(barrier());
  ASSERT_GE(program_->waitForLine("ReqI=255", kWait, line), 0);
  ASSERT_NO_FATAL_FAILURE(syncReplayTime(350));
  ASSERT_TRUE(sendCpp(sim_, 0, makeView(35)));
  ASSERT_NO_FATAL_FAILURE(barrier());
  expectCameras({5, 11, 22, 33, 35});
}

}  // namespace
