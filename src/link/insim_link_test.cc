#include "insim_link.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "insim_ids.h"
#include "insim_util.h"
#include "standin_sim.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr int kWaitMs = 5000;

template <typename T>
Bytes recordBytes(const T& record) {
  const std::uint8_t* p = reinterpret_cast<const std::uint8_t*>(&record);
  return Bytes(p, p + p[0]);
}

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts)
    all.insert(all.end(), part.begin(), part.end());
  return all;
}

Bytes tiny(std::uint8_t reqi, std::uint8_t subt) {
  return Bytes{4, ISP_TINY, reqi, subt};
}

Bytes state(std::uint16_t flags) {
  IS_STA sta = zeroed<IS_STA>();
  sta.Size = sizeof(sta);
  sta.Type = ISP_STA;
  sta.Flags = flags;
  sta.ViewPLID = 7;
  return recordBytes(sta);
}

Bytes camera(std::int32_t x) {
  IS_CPP cpp = zeroed<IS_CPP>();
  cpp.Size = sizeof(cpp);
  cpp.Type = ISP_CPP;
  cpp.ReqI = 3;
  cpp.Pos.x = x;
  cpp.FOV = 45.0f;
  return recordBytes(cpp);
}

Bytes replay(std::uint32_t ctime) {
  IS_RIP rip = zeroed<IS_RIP>();
  rip.Size = sizeof(rip);
  rip.Type = ISP_RIP;
  rip.ReqI = kReplayTimeReqI;
  rip.CTime = ctime;
  return recordBytes(rip);
}

Bytes current(InsimLink& link) {
  const std::uint8_t* p = static_cast<const std::uint8_t*>(link.get_packet());
  if (p == nullptr)
    return Bytes();
  return Bytes(p, p + p[0]);
}

// Number of file descriptors this process holds, where the platform can
// tell; -1 elsewhere.
// The sockets this process holds open. Only sockets count: under Wine the
// process also opens and closes files of its own (the libraries it loads),
// on threads of its own, at moments no test can foresee.
long openSockets() {
  std::error_code ec;
  std::filesystem::directory_iterator it("/proc/self/fd", ec);
  if (ec)
    return -1;
  long n = 0;
  for (; it != std::filesystem::directory_iterator(); ++it) {
    std::filesystem::path target = std::filesystem::read_symlink(*it, ec);
    if (!ec && target.string().rfind("socket:", 0) == 0)
      ++n;
  }
  return n;
}

class InsimLinkTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(sim.listen(0)); }

  void TearDown() override {
    if (connected)
      link.isclose();
  }

  // Connects |link| to the stand-in and returns init's result.
  int connect(IS_VER* ver, const char* product = "Shotwright!") {
    bool accepted = false;
    std::thread acceptor([&] { accepted = sim.accept(kWaitMs); });
    int rc =
        link.init("127.0.0.1", sim.port(), product, "", ver, '!', 100, 0, 0);
    acceptor.join();
    EXPECT_TRUE(accepted);
    connected = rc == 0;
    return rc;
  }

  void connectOrFail() {
    IS_VER ver;
    ASSERT_EQ(connect(&ver), 0);
  }

  // Waits for the next packet and returns its bytes; empty on failure.
  Bytes next() {
    int rc = link.next_packet();
    EXPECT_EQ(rc, 0);
    return rc == 0 ? current(link) : Bytes();
  }

  StandInSim sim;
  InsimLink link;
  bool connected = false;
};

TEST_F(InsimLinkTest, HandshakeSendsInitAndReadsVersion) {
  IS_VER ver = zeroed<IS_VER>();
  ASSERT_EQ(connect(&ver), 0);
  EXPECT_STREQ(ver.Version, "0.7F");
  EXPECT_EQ(ver.InSimVer, 5);

  ASSERT_GE(sim.waitFor([](const SimPacket& p) { return p.type() == ISP_ISI; },
                        kWaitMs),
            0);
  IS_ISI isi = sim.packets()[0].as<IS_ISI>();
  EXPECT_EQ(sim.packets()[0].bytes.size(), 44u);
  EXPECT_EQ(isi.ReqI, 1);
  EXPECT_EQ(isi.UDPPort, 0);
  EXPECT_EQ(isi.Flags, 100);
  EXPECT_EQ(isi.Prefix, '!');
  EXPECT_EQ(isi.Interval, 0);
  EXPECT_EQ(std::string(isi.IName, 16),
            std::string("Shotwright!\0\0\0\0\0", 16));
  EXPECT_EQ(std::string(isi.Admin, 16), std::string(16, '\0'));
}

TEST_F(InsimLinkTest, HandshakeWithoutVersionDoesNotRead) {
  sim.setHandshakeReply(Bytes());
  ASSERT_EQ(connect(nullptr), 0);
  ASSERT_GE(sim.waitFor([](const SimPacket& p) { return p.type() == ISP_ISI; },
                        kWaitMs),
            0);
  EXPECT_EQ(sim.packets()[0].reqi(), 0);
}

TEST_F(InsimLinkTest, LongProductNameIsCutToFifteenCharacters) {
  IS_VER ver;
  ASSERT_EQ(connect(&ver, "ABCDEFGHIJKLMNOPQRSTUVWXYZ"), 0);
  IS_ISI isi = sim.packets()[0].as<IS_ISI>();
  EXPECT_EQ(std::string(isi.IName, 16), std::string("ABCDEFGHIJKLMNO\0", 16));
}

TEST_F(InsimLinkTest, KeepAliveBeforeVersionIsAnsweredAndSkipped) {
  sim.setHandshakeReply(
      concat({tiny(9, TINY_NONE), StandInSim::versionPacket("0.7G", 5)}));
  IS_VER ver = zeroed<IS_VER>();
  ASSERT_EQ(connect(&ver), 0);
  EXPECT_STREQ(ver.Version, "0.7G");
  EXPECT_GE(sim.waitFor([](const SimPacket& p) { return p.isTiny(TINY_NONE); },
                        kWaitMs),
            0);
}

TEST_F(InsimLinkTest, FirstPacketNotVersionClosesAndFails) {
  sim.setHandshakeReply(tiny(1, TINY_REPLY));
  IS_VER ver;
  EXPECT_EQ(connect(&ver), -1);
  ASSERT_GE(sim.waitFor([](const SimPacket& p) { return p.isTiny(TINY_CLOSE); },
                        kWaitMs),
            0);
  EXPECT_EQ(sim.packets().back().bytes, (Bytes{4, 3, 0, 2}));
  EXPECT_TRUE(sim.waitForPeerClose(kWaitMs));
}

TEST(InsimLinkInit, NothingListeningFailsAndLeavesNothingOpen) {
  // Find a port that nobody listens on: take a free one and let it go.
  std::uint16_t port = 0;
  {
    StandInSim probe;
    ASSERT_TRUE(probe.listen(0));
    port = probe.port();
  }
  // A first attempt lets the platform open what it keeps for the whole run
  // (under Wine, the files of the libraries that sockets load on first use);
  // a socket left open by a failed init shows up on the second.
  IS_VER ver;
  {
    InsimLink warmUp;
    EXPECT_EQ(
        warmUp.init("127.0.0.1", port, "Shotwright!", "", &ver, '!', 100, 0, 0),
        -1);
  }
  long before = openSockets();
  InsimLink link;
  EXPECT_EQ(
      link.init("127.0.0.1", port, "Shotwright!", "", &ver, '!', 100, 0, 0),
      -1);
  EXPECT_EQ(openSockets(), before);
}

TEST(InsimLinkInit, UnresolvableAddressFails) {
  InsimLink link;
  EXPECT_EQ(
      link.init("no.such.host.invalid", 29999, "x", "", nullptr, 0, 0, 0, 0),
      -1);
}

TEST(InsimLinkFresh, GetPacketIsNullBeforeAnyPacket) {
  InsimLink link;
  EXPECT_EQ(link.get_packet(), nullptr);
  EXPECT_EQ(link.peek_packet(), 0);
}

// The same three packets, cut into reads in different places, must come out
// whole and in order.
TEST_F(InsimLinkTest, FramingAcrossReads) {
  const Bytes sta = state(2), cpp = camera(-5), rip = replay(12345);
  const Bytes stream = concat({sta, cpp, rip});
  struct Row {
    const char* name;
    std::vector<std::size_t> chunks;
  };
  const Row rows[] = {
      {"all in one read", {stream.size()}},
      {"one packet per read", {28, 32, 80}},
      {"packet over two reads", {10, 18, 32, 80}},
      {"read ends inside the second packet", {40, 20, 80}},
      {"read ends inside the third packet", {28, 50, 62}},
      {"one byte at a time", std::vector<std::size_t>(stream.size(), 1)},
  };
  connectOrFail();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::thread writer([&] {
      sim.sendChunked(stream, row.chunks, row.chunks.size() > 10 ? 0 : 20);
    });
    EXPECT_EQ(next(), sta);
    EXPECT_EQ(next(), cpp);
    EXPECT_EQ(next(), rip);
    writer.join();
  }
}

TEST_F(InsimLinkTest, KeepAlivesAreAnsweredNeverHandedOn) {
  connectOrFail();
  const Bytes cpp = camera(1);
  // Keep-alives of any ReqI, one sharing a read with the next packet, one
  // split over two reads.
  const Bytes stream = concat({tiny(0, TINY_NONE), tiny(200, TINY_NONE), cpp,
                               tiny(1, TINY_NONE), state(0)});
  std::thread writer([&] { sim.sendChunked(stream, {4, 6, 32, 2}, 20); });
  EXPECT_EQ(next(), cpp);
  EXPECT_EQ(next(), state(0));
  writer.join();

  std::size_t answers = 0;
  for (int i = 0; i < 100 && answers < 3; ++i) {
    answers = 0;
    for (const SimPacket& p : sim.packets()) {
      if (p.type() == ISP_TINY) {
        EXPECT_EQ(p.bytes, (Bytes{4, 3, 0, 0}));
        ++answers;
      }
    }
    if (answers < 3)
      sockcompat::sleepMillis(20);
  }
  EXPECT_EQ(answers, 3u);
}

TEST_F(InsimLinkTest, OtherTinyIsHandedOn) {
  connectOrFail();
  sim.send(tiny(5, TINY_REPLY));
  EXPECT_EQ(next(), tiny(5, TINY_REPLY));
}

TEST_F(InsimLinkTest, PeerCloseReturnsMinusTwo) {
  connectOrFail();
  sim.send(state(0));
  sim.closeConnection();
  EXPECT_EQ(next(), state(0));
  EXPECT_EQ(link.next_packet(), -2);
}

TEST_F(InsimLinkTest, PeerCloseInsideAPacketReturnsMinusTwo) {
  connectOrFail();
  Bytes partial = camera(3);
  partial.resize(10);
  sim.send(partial);
  sim.closeConnection();
  EXPECT_EQ(link.next_packet(), -2);
}

TEST_F(InsimLinkTest, SizeBelowFourIsABrokenStream) {
  for (std::uint8_t size : {0, 1, 3}) {
    SCOPED_TRACE(static_cast<int>(size));
    StandInSim peer;
    ASSERT_TRUE(peer.listen(0));
    InsimLink other;
    std::thread acceptor([&] { peer.accept(kWaitMs); });
    ASSERT_EQ(
        other.init("127.0.0.1", peer.port(), "x", "", nullptr, 0, 0, 0, 0), 0);
    acceptor.join();
    peer.send(concat({state(0), Bytes{size, ISP_TINY, 0, 0}}));
    ASSERT_EQ(other.next_packet(), 0);
    EXPECT_EQ(other.next_packet(), -1);
    other.isclose();
  }
}

TEST_F(InsimLinkTest, QuietConnectionKeepsWaitingPastTheTimeout) {
  connectOrFail();
  std::thread writer([&] {
    sockcompat::sleepMillis(5500);
    sim.send(state(4));
  });
  EXPECT_EQ(next(), state(4));
  writer.join();
}

// Sends a record of type T whose text is |length| letters; returns
// send_packet's result, and in |size| the Size it wrote into the record.
template <typename T>
int sendWithText(InsimLink& link, byte type, std::size_t length, byte* size) {
  T record = zeroed<T>();
  record.Type = type;
  record.ReqI = 1;
  std::memset(record.Text, 'a', length);
  int rc = link.send_packet(&record);
  *size = record.Size;
  return rc;
}

// IS_BTN and IS_MTC go cut after their text, in whole groups of four bytes:
// a button's text without its zero byte when its length is a multiple of
// four, a message's text always with it. A text that fills its field is
// refused. Every size sent is one the stand-in takes.
TEST_F(InsimLinkTest, CutRecordSizeFollowsTextLength) {
  struct Row {
    byte type;
    std::size_t length;
    int result;
    int size;
  } rows[] = {
      {ISP_BTN, 0, 0, 12},    {ISP_BTN, 1, 0, 16},    {ISP_BTN, 3, 0, 16},
      {ISP_BTN, 4, 0, 16},    {ISP_BTN, 5, 0, 20},    {ISP_BTN, 236, 0, 248},
      {ISP_BTN, 237, 0, 252}, {ISP_BTN, 239, 0, 252}, {ISP_BTN, 240, -1, 0},
      {ISP_MTC, 0, 0, 12},    {ISP_MTC, 3, 0, 12},    {ISP_MTC, 4, 0, 16},
      {ISP_MTC, 127, 0, 136}, {ISP_MTC, 128, -1, 0},
  };
  connectOrFail();
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message()
                 << "type " << int{row.type} << ", text of " << row.length);
    std::size_t before = sim.packetCount();
    byte size = 0;
    int rc = row.type == ISP_BTN
                 ? sendWithText<IS_BTN>(link, row.type, row.length, &size)
                 : sendWithText<IS_MTC>(link, row.type, row.length, &size);
    ASSERT_EQ(rc, row.result);
    if (row.result < 0)
      continue;
    EXPECT_EQ(size, row.size);
    long at =
        sim.waitFor([&](const SimPacket& p) { return p.type() == row.type; },
                    kWaitMs, before);
    ASSERT_GE(at, 0);
    const Bytes got = sim.packets()[at].bytes;
    ASSERT_EQ(got.size(), static_cast<std::size_t>(row.size));
    if (row.type == ISP_MTC) {
      EXPECT_EQ(got.back(), 0) << "a terminating zero always goes with it";
    }
    SizeRange sent = sentSizes(row.type);
    EXPECT_GE(got.size(), sent.least);
    EXPECT_LE(got.size(), sent.most);
  }
}

TEST_F(InsimLinkTest, RefusedSendLeavesLinkUsable) {
  connectOrFail();
  IS_BTN btn = zeroed<IS_BTN>();
  btn.Type = ISP_BTN;
  std::memset(btn.Text, 'x', sizeof(btn.Text));
  EXPECT_EQ(link.send_packet(&btn), -1);
  IS_CPP cpp = zeroed<IS_CPP>();
  cpp.Size = 32;
  cpp.Type = ISP_CPP;
  EXPECT_EQ(link.send_packet(&cpp), 0);
  long at = sim.waitFor([](const SimPacket& p) { return p.type() == ISP_CPP; },
                        kWaitMs);
  ASSERT_GE(at, 0);
  EXPECT_EQ(sim.packets()[at].bytes.size(), 32u);
}

// Sends a camera packet until a send fails, as it does once the reset of
// the connection has reached this end; a second at most. Returns the last
// send's result.
int sendUntilRefused(InsimLink& link) {
  IS_CPP cpp = zeroed<IS_CPP>();
  cpp.Size = 32;
  cpp.Type = ISP_CPP;
  int rc = 0;
  for (int i = 0; i < 200 && rc == 0; ++i) {
    rc = link.send_packet(&cpp);
    if (rc == 0)
      sockcompat::sleepMillis(5);
  }
  return rc;
}

TEST_F(InsimLinkTest, SendToClosedPeerFailsWithoutEndingTheProcess) {
  connectOrFail();
  sim.resetConnection();
  EXPECT_EQ(sendUntilRefused(link), -1);
  EXPECT_EQ(link.isclose(), -1) << "the close cannot be sent either";
  connected = false;
}

// Packets that came before the simulator reset the connection, some already
// read into the link's buffer: once a send has met the reset, none of them
// is handed out, since no answer to them could go out; the link reports the
// stream's end instead.
TEST_F(InsimLinkTest, NothingIsHandedOutOnceASendMetTheReset) {
  connectOrFail();
  // One write, so that all four are here once the first is.
  sim.send(concat({state(0), state(1), state(2), state(3)}));
  EXPECT_EQ(next(), state(0));
  sim.resetConnection();
  ASSERT_EQ(sendUntilRefused(link), -1);
  int rc = link.next_packet();
  EXPECT_TRUE(rc == -1 || rc == -2)
      << rc << ", with " << current(link).size() << " bytes of a packet";
  EXPECT_EQ(link.isclose(), -1);
  connected = false;
}

}  // namespace

// The packet loop receives (and answers keep-alives) on one thread while the
// timer thread sends on another: every packet must reach the stream whole.
TEST_F(InsimLinkTest, SendsFromTwoThreadsArriveWholeWhileReceiving) {
  constexpr int kEach = 1000;
  connectOrFail();
  std::thread timer([&] {
    for (int i = 0; i < kEach; ++i) {
      IS_CPP cpp = zeroed<IS_CPP>();
      cpp.Size = sizeof(cpp);
      cpp.Type = ISP_CPP;
      cpp.Pos.x = i;
      EXPECT_EQ(link.send_packet(&cpp), 0);
    }
  });
  std::thread simulator([&] {
    for (int i = 0; i < kEach; ++i)
      sim.send(tiny(static_cast<std::uint8_t>(i), TINY_NONE));
    sim.send(state(0));
  });
  EXPECT_EQ(next(), state(0));
  timer.join();
  simulator.join();

  // The IS_ISI, the cameras and one answer per keep-alive.
  ASSERT_TRUE(sim.waitForCount(1 + 2 * kEach, kWaitMs));
  EXPECT_FALSE(sim.protocolError());
  int answers = 0;
  std::int32_t nextX = 0;
  for (const SimPacket& p : sim.packets()) {
    if (p.type() == ISP_TINY) {
      EXPECT_EQ(p.bytes, (Bytes{4, 3, 0, 0}));
      ++answers;
    } else if (p.type() == ISP_CPP) {
      ASSERT_EQ(p.bytes.size(), sizeof(IS_CPP));
      EXPECT_EQ(p.as<IS_CPP>().Pos.x, nextX++);
    }
  }
  EXPECT_EQ(answers, kEach);
  EXPECT_EQ(nextX, kEach);
}
