// End-to-end tests of start-up and of the end of the run: the handshake,
// the first panel and the greeting on the wire, and the exit status and
// console of every way the program ends.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "e2e_fixture.h"

namespace {

// The request identifier, ClickIDs and styles on the wire are spelled out in
// this test, so that a wrong value of a named constant shows here.
TEST_F(DirectorTest, StartUpShakesHandsDrawsPanelAndGreets) {
  std::vector<SimPacket> p = sim_.packets();
  ASSERT_GE(p.size(), 5u);

  IS_ISI isi = zeroed<IS_ISI>();
  isi.Size = 44;
  isi.Type = ISP_ISI;
  isi.ReqI = 1;
  isi.Flags = 100;
  isi.Prefix = '!';
  std::memcpy(isi.IName, "Shotwright!", 11);
  EXPECT_EQ(bytesOf(&isi, sizeof(isi)), p[0].bytes);

  // The status label, then the redraw whose clear packet removes it again,
  // and the new-camera button.
  EXPECT_EQ((std::vector<std::uint8_t>{8, ISP_BFN, 0, BFN_CLEAR, 0, 0, 0, 0}),
            p[2].bytes);
  struct Button {
    std::size_t at;  // index among the packets
    byte size;
    byte clickId;
    byte style;
    byte left;
    byte top;
    const char* text;
  } buttons[] = {
      {1, 32, 111, 16, 100, 0, "Shotwright active"},
      {3, 28, 112, 40, 0, 70, "^2new cam here"},
  };
  for (const Button& b : buttons) {
    SCOPED_TRACE(b.text);
    IS_BTN btn = p[b.at].as<IS_BTN>();
    EXPECT_EQ(ISP_BTN, p[b.at].type());
    EXPECT_EQ(b.size, p[b.at].size());
    EXPECT_EQ(1, btn.ReqI);
    EXPECT_EQ(0, btn.UCID);
    EXPECT_EQ(b.clickId, btn.ClickID);
    EXPECT_EQ(0, btn.Inst);
    EXPECT_EQ(b.style, btn.BStyle);
    EXPECT_EQ(0, btn.TypeIn);
    EXPECT_EQ(b.left, btn.L);
    EXPECT_EQ(b.top, btn.T);
    EXPECT_EQ(40, btn.W);
    EXPECT_EQ(10, btn.H);
    EXPECT_EQ(b.text, buttonText(p[b.at]));
  }

  IS_MSL greeting = zeroed<IS_MSL>();
  greeting.Size = 132;
  greeting.Type = ISP_MSL;
  std::strcpy(greeting.Msg, "^1type ^3/o help^1 for keys and help!");
  EXPECT_EQ(bytesOf(&greeting, sizeof(greeting)), p[4].bytes);

  // Then one request for the state, which the simulator answers with an
  // IS_STA.
  ASSERT_TRUE(sim_.waitForCount(6, kWait));
  p = sim_.packets();
  EXPECT_EQ((std::vector<std::uint8_t>{4, ISP_TINY, kStateReqI, TINY_SST}),
            p[5].bytes);

  // Then the ticks, each one replay-time request and, in edit mode, nothing
  // else: no packet but requests and no console line.
  ASSERT_TRUE(sim_.waitForCount(16, kWait));
  p = sim_.packets();
  for (std::size_t i = 6; i < p.size(); ++i)
    EXPECT_EQ((std::vector<std::uint8_t>{4, ISP_TINY, 154, TINY_RIP}),
              p[i].bytes)
        << i;
  EXPECT_EQ(
      std::vector<std::string>{
          "Its happening! Connected to LFS 0.7F, InSim ver. 5"},
      program_->lines());
}

// A connection that cannot be made, or a handshake answered with anything
// but the version: no panel, no greeting, no timer.
TEST(DirectorEndTest, FailedConnectionEndsWithMinus555) {
  struct Case {
    const char* what;
    bool listening;
  } cases[] = {
      {"nothing listens", false},
      {"the handshake is answered without a version", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StandInSim sim;
    if (c.listening) {
      ASSERT_TRUE(sim.listen(kPort));
      IS_TINY notVersion = makeTiny(1, TINY_REPLY);
      sim.setHandshakeReply(bytesOf(&notVersion, sizeof(notVersion)));
    }
    DirectorProcess program;
    ASSERT_TRUE(program.start());
    if (c.listening) {
      ASSERT_TRUE(sim.accept(kConnectWait));
    }
    int status;
    ASSERT_TRUE(program.waitForExit(kWait * 2, &status));
    EXPECT_EQ(213, status);  // -555 as a process exit status
    EXPECT_EQ(std::vector<std::string>{"Error connecting to LFS!"},
              program.lines());
    for (const SimPacket& p : sim.packets())
      EXPECT_TRUE(p.type() == ISP_ISI || p.isTiny(TINY_CLOSE)) << int{p.type()};
  }
}

TEST(DirectorEndTest, LostConnectionEndsWithMinus666AndTheCode) {
  struct Case {
    bool reset;
    const char* line;
    const char* orLine;  // also right, when not null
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
    if (c.orLine != nullptr && lines[1] == c.orLine)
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
  ASSERT_GE(sim.waitFor(isReplayTimeRequest, kWait), 0);
  EXPECT_EQ(
      std::vector<std::string>{
          "Its happening! Connected to LFS 0.7F, InSim ver. 5"},
      program.lines());
  sim.closeConnection();
  int status;
  ASSERT_TRUE(program.waitForExit(kWait, &status));
  EXPECT_EQ(102, status);
}

}  // namespace
