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
  const int offsetsMs[] = {-50, 0, 1, 2, 7, 16, 25, 31};
  for (int offset : offsetsMs) {
    SCOPED_TRACE(offset);
    steady_clock::time_point deadline =
        steady_clock::now() + milliseconds(offset);
    sockcompat::sleepUntil(deadline);
    EXPECT_GE(steady_clock::now(), deadline);
  }
}

TEST(SleepTest, SleepMillisSleepsAtLeastThatLong) {
  const int durationsMs[] = {1, 3, 25};
  for (int ms : durationsMs) {
    SCOPED_TRACE(ms);
    steady_clock::time_point start = steady_clock::now();
    sockcompat::sleepMillis(ms);
    EXPECT_GE(steady_clock::now() - start, milliseconds(ms));
  }
}

TEST(SleepTest, RepeatedTicksKeepTheirDeadlines) {
  // The tick's pattern: many short sleeps in a row on one thread, which on
  // Windows reuse that thread's timer.
  steady_clock::time_point deadline = steady_clock::now();
  for (int i = 0; i < 20; ++i) {
    deadline += milliseconds(5);
    sockcompat::sleepUntil(deadline);
    ASSERT_GE(steady_clock::now(), deadline) << "tick " << i;
  }
}

TEST(SocketLayerTest, StartupsAndCleanupsNest) {
  // The stand-in simulator and the connection each start the layer; one
  // releasing it must not pull it from under the other.
  ASSERT_TRUE(sockcompat::startup());
  ASSERT_TRUE(sockcompat::startup());
  sockcompat::cleanup();
  sockcompat::Socket s = sockcompat::openTcp();
  EXPECT_NE(s, sockcompat::kInvalid);
  sockcompat::close(s);
  sockcompat::cleanup();
}

// A datagram longer than the read buffer arrives cut to the buffer, as BSD
// sockets deliver it; Winsock reports it as an error unless told otherwise.
TEST(SocketLayerTest, LongDatagramIsCutToTheBuffer) {
  ASSERT_TRUE(sockcompat::startup());
  std::uint32_t loopback = 0;
  ASSERT_TRUE(sockcompat::resolve("127.0.0.1", &loopback));

  sockcompat::Socket receiver = sockcompat::openUdp();
  ASSERT_NE(receiver, sockcompat::kInvalid);
  // A port that was just free for TCP is almost always free for UDP; try a
  // few in case it is not.
  std::uint16_t port = 0;
  for (int attempt = 0; attempt < 10 && port == 0; ++attempt) {
    std::uint16_t candidate = 0;
    sockcompat::Socket probe = sockcompat::listenLoopback(0, &candidate);
    ASSERT_NE(probe, sockcompat::kInvalid);
    sockcompat::close(probe);
    if (sockcompat::bindAny(receiver, candidate))
      port = candidate;
  }
  ASSERT_NE(port, 0);

  sockcompat::Socket sender = sockcompat::openUdp();
  ASSERT_NE(sender, sockcompat::kInvalid);
  ASSERT_TRUE(sockcompat::connect(sender, loopback, port));
  std::vector<std::uint8_t> datagram(600);
  for (std::size_t i = 0; i < datagram.size(); ++i)
    datagram[i] = static_cast<std::uint8_t>(i);
  ASSERT_TRUE(sockcompat::sendAll(sender, datagram.data(), datagram.size()));

  ASSERT_EQ(sockcompat::waitReadable(receiver, 10, 0),
            sockcompat::Wait::kReadable);
  std::uint8_t buf[512];
  ASSERT_EQ(sockcompat::receive(receiver, buf, sizeof(buf)), 512);
  EXPECT_EQ(0, std::memcmp(buf, datagram.data(), sizeof(buf)));

  sockcompat::close(sender);
  sockcompat::close(receiver);
  sockcompat::cleanup();
}

}  // namespace
