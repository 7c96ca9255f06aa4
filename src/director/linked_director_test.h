// What the program's unit tests of packet handlers share: the global
// connection `insim` joined to a stand-in simulator on a free port, the
// director state at its initial values before and after each test, the
// console captured, and the packets the program sent collected in order.
#ifndef SHOTWRIGHT_LINKED_DIRECTOR_TEST_H_
#define SHOTWRIGHT_LINKED_DIRECTOR_TEST_H_

#include <gtest/gtest.h>

#include <cstdint>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "director.h"
#include "standin_sim.h"

// Sends std::cout to a string for its lifetime.
class CaptureStdout {
 public:
  CaptureStdout() : old_(std::cout.rdbuf(out_.rdbuf())) {}
  ~CaptureStdout() { std::cout.rdbuf(old_); }
  CaptureStdout(const CaptureStdout&) = delete;
  CaptureStdout& operator=(const CaptureStdout&) = delete;
  std::string text() const { return out_.str(); }

 private:
  std::ostringstream out_;
  std::streambuf* old_;
};

// An IS_MSO of |command| typed after "/o", its text ended by a zero and the
// whole a multiple of four bytes.
inline std::vector<std::uint8_t> chatPacket(const std::string& command) {
  // Sized first and filled by index: g++ 12 misreads an insert into a
  // short vector as a copy out of bounds (-Warray-bounds).
  const std::size_t size = (8 + command.size() + 1 + 3) / 4 * 4;
  std::vector<std::uint8_t> b(size, 0);
  b[0] = static_cast<std::uint8_t>(size);
  b[1] = ISP_MSO;
  b[6] = MSO_O;
  for (std::size_t i = 0; i < command.size(); ++i)
    b[8 + i] = static_cast<std::uint8_t>(command[i]);
  return b;
}

class LinkedDirectorTest : public ::testing::Test {
 public:
  using Bytes = std::vector<std::uint8_t>;

 protected:
  static constexpr int kLinkWaitMs = 10000;

  void SetUp() override {
    {
      MutexLock lock(&directorLock);
      resetDirectorState();
    }
    ASSERT_TRUE(sim.listen(0));
    bool accepted = false;
    std::thread acceptor([&] { accepted = sim.accept(kLinkWaitMs); });
    IS_VER ver;
    int rc = insim.init("127.0.0.1", sim.port(), "Shotwright!", "", &ver, '!',
                        100, 0, 0);
    acceptor.join();
    ASSERT_TRUE(accepted);
    ASSERT_EQ(rc, 0);
    connected_ = true;
    sim.clearPackets();  // the IS_ISI
  }

  void TearDown() override {
    if (connected_)
      insim.isclose();
    MutexLock lock(&directorLock);
    resetDirectorState();
  }

  // Delivers |bytes| as the next received packet.
  void receive(const Bytes& bytes) {
    ASSERT_TRUE(sim.send(bytes));
    ASSERT_EQ(insim.next_packet(), 0);
  }

  // Delivers |bytes| through the dispatch, as one turn of the packet loop
  // does; returns the console's lines.
  std::string deliver(const Bytes& bytes) {
    receive(bytes);
    CaptureStdout out;
    MutexLock lock(&directorLock);
    dispatchPacket();
    return out.text();
  }

  // Every packet the program has sent since the last call. A ping sent
  // after them and waited for proves that nothing else is on its way.
  std::vector<Bytes> sent() {
    IS_TINY ping = makeTiny(kPingReqI, TINY_PING);
    insim.send_packet(&ping);
    long at = sim.waitFor(
        [](const SimPacket& p) {
          return p.isTiny(TINY_PING) && p.reqi() == kPingReqI;
        },
        kLinkWaitMs);
    EXPECT_GE(at, 0) << "the ping never arrived";
    std::vector<Bytes> packets;
    std::vector<SimPacket> all = sim.packets();
    for (long i = 0; i < at; ++i)
      packets.push_back(all[i].bytes);
    sim.clearPackets();
    return packets;
  }

  StandInSim sim;

 private:
  // The ping's ReqI: the program never sends a TINY_PING of its own.
  static constexpr byte kPingReqI = 250;
  bool connected_ = false;
};

#endif  // SHOTWRIGHT_LINKED_DIRECTOR_TEST_H_
