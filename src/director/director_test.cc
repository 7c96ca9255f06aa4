// The packet loop's dispatch: which packets reach a handler, and which are
// dropped before it.
#include "director.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "linked_director_test.h"

namespace {

using Bytes = LinkedDirectorTest::Bytes;

// A packet of |type| and |size| bytes, all zero but its header.
Bytes zeroPacket(byte type, std::size_t size) {
  Bytes b(size, 0);
  b[0] = static_cast<std::uint8_t>(size);
  b[1] = type;
  return b;
}

using DispatchTest = LinkedDirectorTest;

// The least Size of each record whose handler reads all of it, as the
// protocol lays the records out; four bytes less is dropped with a line,
// and nothing is sent.
TEST_F(DispatchTest, ShortRecordsAreDroppedBeforeTheirHandler) {
  struct Row {
    const char* name;
    byte type;
    std::size_t least;
  } rows[] = {
      {"IS_STA", ISP_STA, 28},
      {"IS_CPP", ISP_CPP, 32},
      {"IS_MSO: its header, the text may be short", ISP_MSO, 8},
      {"IS_RST", ISP_RST, 28},
      {"IS_NPL", ISP_NPL, 76},
      {"IS_PLA", ISP_PLA, 8},
      {"IS_BTC", ISP_BTC, 8},
      {"IS_RIP", ISP_RIP, 80},
      {"IS_CON", ISP_CON, 40},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ("dropped short packet: type " + std::to_string(row.type) +
                  ", size " + std::to_string(row.least - 4) + "\n",
              deliver(zeroPacket(row.type, row.least - 4)));
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(std::string::npos,
              deliver(zeroPacket(row.type, row.least)).find("dropped"));
    sent();
    MutexLock lock(&directorLock);
    resetDirectorState();
  }
}

// Records that are whole at four bytes, and packets of types that have no
// handler, are never dropped: the second say nothing at all.
TEST_F(DispatchTest, NoLeastSizeBelowAHeader) {
  EXPECT_EQ(std::string::npos, deliver(zeroPacket(ISP_PLP, 4)).find("dropped"));
  EXPECT_EQ(std::string::npos, deliver(zeroPacket(ISP_PLL, 4)).find("dropped"));
  EXPECT_EQ(std::string::npos, deliver(zeroPacket(ISP_MCI, 4)).find("dropped"));
  Bytes tiny = zeroPacket(ISP_TINY, 4);
  tiny[3] = TINY_VTC;  // a keep-alive (TINY_NONE) never leaves the link
  EXPECT_EQ(std::string::npos, deliver(tiny).find("dropped"));
  struct Row {
    const char* name;
    byte type;
    std::size_t size;
  } rows[] = {
      {"IS_VER", ISP_VER, 20},     {"IS_VER, cut short", ISP_VER, 4},
      {"IS_BFN", ISP_BFN, 8},      {"IS_BTN", ISP_BTN, 12},
      {"IS_SMALL", ISP_SMALL, 8},  {"IS_LAP", ISP_LAP, 20},
      {"type 55 (IS_ACR)", 55, 8}, {"type 200, no record", 200, 8},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ("", deliver(zeroPacket(row.type, row.size)));
  }
  EXPECT_TRUE(sent().empty());
}

TEST_F(DispatchTest, StateReportIsAnnouncedBeforeItsHandler) {
  EXPECT_EQ(0u, deliver(zeroPacket(ISP_STA, 28)).find("IS_STA (state)\n"));
}

}  // namespace
