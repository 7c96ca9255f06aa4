#include "sockcompat.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// The director's tick is a sleep that must never end early: an early end
// would run the replay clock fast. How late a sleep ends is measured by
// sockcompat_perftest, not asserted here.
TEST(SleepTest, SleepUntilNeverEndsBeforeItsDeadline) {
  const int offsets_ms[] = {-50, 0, 1, 2, 7, 16, 25, 31};
  for (int offset : offsets_ms) {
    SCOPED_TRACE(offset);
    steady_clock::time_point deadline =
        steady_clock::now() + milliseconds(offset);
    sock::SleepUntil(deadline);
    EXPECT_GE(steady_clock::now(), deadline);
  }
}

TEST(SleepTest, SleepMillisSleepsAtLeastThatLong) {
  const int durations_ms[] = {1, 3, 25};
  for (int ms : durations_ms) {
    SCOPED_TRACE(ms);
    steady_clock::time_point start = steady_clock::now();
    sock::SleepMillis(ms);
    EXPECT_GE(steady_clock::now() - start, milliseconds(ms));
  }
}

TEST(SleepTest, RepeatedTicksKeepTheirDeadlines) {
  // The tick's pattern: many short sleeps in a row on one thread, which on
  // Windows reuse that thread's timer.
  steady_clock::time_point deadline = steady_clock::now();
  for (int i = 0; i < 20; ++i) {
    deadline += milliseconds(5);
    sock::SleepUntil(deadline);
    ASSERT_GE(steady_clock::now(), deadline) << "tick " << i;
  }
}

TEST(SocketLayerTest, StartupsAndCleanupsNest) {
  // The stand-in simulator and the connection each start the layer; one
  // releasing it must not pull it from under the other.
  ASSERT_TRUE(sock::Startup());
  ASSERT_TRUE(sock::Startup());
  sock::Cleanup();
  sock::Socket s = sock::OpenTcp();
  EXPECT_NE(s, sock::kInvalid);
  sock::Close(s);
  sock::Cleanup();
}

// A datagram longer than the read buffer arrives cut to the buffer, as BSD
// sockets deliver it; Winsock reports it as an error unless told otherwise.
TEST(SocketLayerTest, LongDatagramIsCutToTheBuffer) {
  ASSERT_TRUE(sock::Startup());
  std::uint32_t loopback = 0;
  ASSERT_TRUE(sock::Resolve("127.0.0.1", &loopback));

  sock::Socket receiver = sock::OpenUdp();
  ASSERT_NE(receiver, sock::kInvalid);
  // A port that was just free for TCP is almost always free for UDP; try a
  // few in case it is not.
  std::uint16_t port = 0;
  for (int attempt = 0; attempt < 10 && port == 0; ++attempt) {
    std::uint16_t candidate = 0;
    sock::Socket probe = sock::ListenLoopback(0, &candidate);
    ASSERT_NE(probe, sock::kInvalid);
    sock::Close(probe);
    if (sock::BindAny(receiver, candidate))
      port = candidate;
  }
  ASSERT_NE(port, 0);

  sock::Socket sender = sock::OpenUdp();
  ASSERT_NE(sender, sock::kInvalid);
  ASSERT_TRUE(sock::Connect(sender, loopback, port));
  std::vector<std::uint8_t> datagram(600);
  for (std::size_t i = 0; i < datagram.size(); ++i)
    datagram[i] = static_cast<std::uint8_t>(i);
  ASSERT_TRUE(sock::SendAll(sender, datagram.data(), datagram.size()));

  ASSERT_EQ(sock::WaitReadable(receiver, 10, 0), sock::Wait::kReadable);
  std::uint8_t buf[512];
  ASSERT_EQ(sock::Receive(receiver, buf, sizeof(buf)), 512);
  EXPECT_EQ(0, std::memcmp(buf, datagram.data(), sizeof(buf)));

  sock::Close(sender);
  sock::Close(receiver);
  sock::Cleanup();
}

}  // namespace
