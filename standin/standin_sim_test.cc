#include "standin_sim.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "insim_link.h"

namespace {

constexpr int kWaitMs = 5000;

// A responder that resets the connection runs on the reader thread, which
// must not wait for itself to end.
TEST(StandInSim, ResetFromItsResponderEndsTheConnection) {
  StandInSim sim;
  ASSERT_TRUE(sim.listen(0));
  sim.setResponder([](StandInSim& s, const SimPacket& p) {
    if (p.isTiny(TINY_PING))
      s.resetConnection();
  });
  InsimLink link;
  std::thread acceptor([&] { sim.accept(kWaitMs); });
  ASSERT_EQ(link.init("127.0.0.1", sim.port(), "x", "", nullptr, 0, 0, 0, 0),
            0);
  acceptor.join();

  IS_TINY ping = {sizeof(IS_TINY), ISP_TINY, 1, TINY_PING};
  ASSERT_EQ(link.send_packet(&ping), 0);
  // A reset reads as a failed read (-1) on most stacks; Wine reports it as
  // the end of the stream (-2). Either way the link has ended.
  EXPECT_LT(link.next_packet(), 0);
  EXPECT_FALSE(sim.send(&ping, sizeof(ping)));
}

// send() is allowed before a program is connected; a caller that keeps
// trying while accept() runs must see the connection appear safely.
TEST(StandInSim, SendWhileAcceptingIsSafe) {
  StandInSim sim;
  ASSERT_TRUE(sim.listen(0));
  std::atomic<bool> sent{false};
  std::thread sender([&] {
    const IS_TINY reply = {sizeof(IS_TINY), ISP_TINY, 0, TINY_REPLY};
    auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    while (!sent && std::chrono::steady_clock::now() < deadline)
      sent = sim.send(&reply, sizeof(reply));
  });
  std::thread acceptor([&] { sim.accept(kWaitMs); });
  InsimLink link;
  ASSERT_EQ(link.init("127.0.0.1", sim.port(), "x", "", nullptr, 0, 0, 0, 0),
            0);
  acceptor.join();
  sender.join();
  ASSERT_TRUE(sent);
  ASSERT_EQ(link.next_packet(), 0);
  EXPECT_EQ(link.peek_packet(), ISP_TINY);
  link.isclose();
}

}  // namespace
