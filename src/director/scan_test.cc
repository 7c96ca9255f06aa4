// The scan's role: what it asks of the simulator, what it records and when
// not, and how it ends. What the recorder keeps and the analysis finds are
// race_recorder_test's and race_analysis_test's; here no folder exists, so
// a scan records but cannot write.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "director.h"
#include "file_names.h"
#include "linked_director_test.h"

namespace {

using Bytes = LinkedDirectorTest::Bytes;

Bytes state(word flags) {
  Bytes b(28, 0);
  b[0] = 28;
  b[1] = ISP_STA;
  b[8] = static_cast<std::uint8_t>(flags);
  b[9] = static_cast<std::uint8_t>(flags >> 8);
  return b;
}

// The answer to a replay-time request at |ctime| of a replay |ttime| long.
Bytes replayInfo(std::uint32_t ctime, std::uint32_t ttime) {
  Bytes b(80, 0);
  b[0] = 80;
  b[1] = ISP_RIP;
  b[2] = kReplayTimeReqI;
  std::memcpy(b.data() + 8, &ctime, 4);
  std::memcpy(b.data() + 12, &ttime, 4);
  return b;
}

// One complete set of one car.
Bytes carSet(byte plid) {
  Bytes b(4 + 28, 0);
  b[0] = static_cast<std::uint8_t>(b.size());
  b[1] = ISP_MCI;
  b[3] = 1;
  b[4 + 4] = plid;
  b[4 + 5] = 1;
  b[4 + 6] = kCciFirst | kCciLast;
  return b;
}

// What a packet is, as the simulator would read it: "TINY 14 201",
// "SMALL 7 50", "MSL text".
std::string describe(const Bytes& p) {
  if (p[1] == ISP_TINY)
    return "TINY " + std::to_string(p[3]) + " " + std::to_string(p[2]);
  if (p[1] == ISP_SMALL) {
    std::uint32_t value;
    std::memcpy(&value, p.data() + 4, 4);
    return "SMALL " + std::to_string(p[3]) + " " + std::to_string(value);
  }
  if (p[1] == ISP_MSL)
    return "MSL " +
           textOf(reinterpret_cast<const char*>(p.data() + 4), p.size() - 4);
  return "type " + std::to_string(p[1]);
}

class ScanTest : public LinkedDirectorTest {
 protected:
  void SetUp() override {
    LinkedDirectorTest::SetUp();
    deliver(state(kStaReplay));
    sent();
  }

  std::vector<std::string> sentNow() {
    std::vector<std::string> out;
    for (const Bytes& p : sent())
      out.push_back(describe(p));
    return out;
  }

  bool running() {
    MutexLock lock(&directorLock);
    return raceScan.running;
  }

  std::size_t setsRecorded() {
    MutexLock lock(&directorLock);
    return raceScan.logger.log().sets.size();
  }
};

TEST_F(ScanTest, BeginsByAskingForReportsPlayersAndTheStart) {
  EXPECT_EQ(deliver(chatPacket("scan Final_race")),
            "IS_MSO textmessage:scan Final_race\n"
            "scan: Final_race begins; /o scan again ends it\n");
  EXPECT_EQ(sentNow(),
            (std::vector<std::string>{
                "SMALL " + std::to_string(SMALL_NLI) + " " +
                    std::to_string(kCarReportIntervalMs),
                "TINY " + std::to_string(TINY_NPL) + " " +
                    std::to_string(kPlayerListReqI),
                "TINY " + std::to_string(TINY_RST) + " " +
                    std::to_string(kRaceStartReqI),
                "MSL scan: play the replay through the race (any replay "
                "speed); /o scan again ends it",
            }));
  EXPECT_TRUE(running());
}

TEST_F(ScanTest, ABadNameChangesNothing) {
  // Texts built by appending: g++ 12 at -O2 misreads a literal before a
  // std::string as a copy out of bounds (-Warray-bounds).
  std::string refusal = "MSL ^1";
  refusal += kSequenceNameRule;
  const std::vector<std::string> names = {"../x", "a b", "CON", ".hidden"};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    std::string command = "scan ";
    command += name;
    deliver(chatPacket(command));
    const std::vector<std::string> packets = sentNow();
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0], refusal);
    EXPECT_FALSE(running());
  }
}

TEST_F(ScanTest, EndingWithNothingRecordedWritesNothing) {
  deliver(chatPacket("scan x"));
  sent();
  EXPECT_EQ(deliver(chatPacket("scan")),
            "IS_MSO textmessage:scan\n"
            "scan: x ended by /o scan\n"
            "scan: nothing recorded\n");
  EXPECT_EQ(sentNow(), (std::vector<std::string>{
                           "SMALL " + std::to_string(SMALL_NLI) + " 0",
                           "MSL scan: nothing recorded"}));
  EXPECT_FALSE(running());
}

TEST_F(ScanTest, RecordsWhatPlaysAndNothingWhilePaused) {
  deliver(chatPacket("scan x"));
  deliver(replayInfo(1000, 60000));
  deliver(carSet(3));
  EXPECT_EQ(setsRecorded(), 1u);
  deliver(state(kStaReplay | kStaPaused));
  deliver(replayInfo(2000, 60000));
  deliver(carSet(3));
  EXPECT_EQ(setsRecorded(), 1u);
  // Changing mode does not end it.
  deliver(chatPacket("play"));
  deliver(chatPacket("edit"));
  EXPECT_TRUE(running());
}

TEST_F(ScanTest, EndsByItselfWithinASecondOfTheReplaysEnd) {
  deliver(chatPacket("scan x"));
  deliver(replayInfo(1000, 60000));
  deliver(carSet(3));
  deliver(replayInfo(59899, 60000));
  EXPECT_TRUE(running());
  EXPECT_EQ(deliver(replayInfo(59900, 60000)),
            "scan: x the replay reached its end\n"
            "scan: not written: no races folder in this run\n");
  EXPECT_FALSE(running());
}

}  // namespace
