// The scan's role: what it asks of the simulator, what it records and when
// not, and how it ends. What the recorder keeps and the analysis finds are
// race_recorder_test's and race_analysis_test's; here no folder exists, so
// a scan records but cannot write.
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "director.h"
#include "file_names.h"
#include "latest_writer.h"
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

// A record of |size| bytes from the simulator, its header and the fields
// given by offset and value (little-endian, 1, 2 or 4 bytes).
struct Field {
  std::size_t at;
  std::uint32_t value;
  std::size_t bytes;
};
Bytes record(byte type, std::size_t size, byte reqi, byte plid,
             std::vector<Field> fields) {
  Bytes b(size, 0);
  b[0] = static_cast<std::uint8_t>(size);
  b[1] = type;
  b[2] = reqi;
  b[3] = plid;
  for (const Field& f : fields) {
    for (std::size_t i = 0; i < f.bytes; ++i)
      b[f.at + i] = static_cast<std::uint8_t>(f.value >> (8 * i));
  }
  return b;
}

// IS_RES of car |plid| at |position| (1 the winner), answering |reqi|.
Bytes result(byte plid, int position, std::uint32_t totalMs, byte reqi) {
  return record(ISP_RES, 84, reqi, plid,
                {{64, totalMs, 4},
                 {68, 88000, 4},
                 {74, kConfirmConfirmed, 1},
                 {76, 3, 2},
                 {80, static_cast<std::uint32_t>(position - 1), 1}});
}

Bytes pingReply(byte reqi) {
  Bytes b(4, 0);
  b[0] = 4;
  b[1] = ISP_TINY;
  b[2] = reqi;
  b[3] = TINY_REPLY;
  return b;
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

  std::vector<LogEvent> eventsRecorded() {
    MutexLock lock(&directorLock);
    return raceScan.logger.log().events;
  }
};

// A scan that can write: its writer keeps what it is handed.
class WritingScanTest : public ScanTest {
 protected:
  void SetUp() override {
    ScanTest::SetUp();
    ASSERT_TRUE(writer_.start());
    MutexLock lock(&directorLock);
    services.raceLogWriter = &writer_;
  }

  void TearDown() override {
    {
      MutexLock lock(&directorLock);
      services.raceLogWriter = nullptr;
    }
    writer_.stop();
    ScanTest::TearDown();
  }

  // What the writer was handed, each write once written.
  std::vector<RaceWrite> written() {
    writer_.waitUntilWritten();
    std::lock_guard<std::mutex> lock(writesMutex_);
    return writes_;
  }

  // A scan that recorded a second of a car, ended by "/o scan": what that
  // said on the console and sent.
  std::string recordAndEnd() {
    deliver(chatPacket("scan x"));
    deliver(replayInfo(1000, 60000));
    deliver(carSet(3));
    sent();
    return deliver(chatPacket("scan"));
  }

  static std::vector<std::pair<int, int>> resultsOf(const RaceLog& log) {
    std::vector<std::pair<int, int>> out;
    for (const LogEvent& e : log.events) {
      if (e.kind == LogEventKind::kResult)
        out.emplace_back(e.plid, e.res.ResultNum + 1);
    }
    return out;
  }

 private:
  std::mutex writesMutex_;
  std::vector<RaceWrite> writes_;
  RaceLogWriter writer_{[this](const RaceWrite& write, std::string*) {
    std::lock_guard<std::mutex> lock(writesMutex_);
    writes_.push_back(write);
    return true;
  }};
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
            "scan: x: ended by /o scan\n"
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
            "scan: x: the replay reached its end\n"
            "scan: not written: no races folder in this run\n");
  EXPECT_FALSE(running());
}

}  // namespace

namespace {

TEST_F(ScanTest, RecordsLapsFinishesResultsAndStopsAsTheyCome) {
  deliver(chatPacket("scan x"));
  deliver(replayInfo(1000, 60000));
  deliver(
      record(ISP_LAP, 20, 0, 3, {{4, 91230, 4}, {8, 92100, 4}, {12, 1, 2}}));
  deliver(record(ISP_PSF, 12, 0, 3, {{4, 18420, 4}}));
  deliver(record(ISP_FIN, 20, 0, 3, {{4, 270000, 4}, {16, 3, 2}}));
  deliver(result(3, 2, 270000, 0));
  deliver(result(3, 2, 270000, 0));  // told again: held already
  // Paused: nothing more.
  deliver(state(kStaReplay | kStaPaused));
  deliver(record(ISP_LAP, 20, 0, 4, {{4, 95000, 4}}));
  deliver(result(4, 3, 275000, 0));
  std::vector<LogEventKind> kinds;
  for (const LogEvent& e : eventsRecorded())
    kinds.push_back(e.kind);
  EXPECT_EQ(
      (std::vector<LogEventKind>{LogEventKind::kLap, LogEventKind::kPitStop,
                                 LogEventKind::kFinish, LogEventKind::kResult}),
      kinds);
  EXPECT_EQ(91230u, eventsRecorded()[0].lap.LTime);
  EXPECT_EQ(18420u, eventsRecorded()[1].psf.STime);
}

TEST_F(WritingScanTest, EndsByAskingForTheResultAndIsWrittenWithIt) {
  EXPECT_EQ("IS_MSO textmessage:scan\nscan: x: ended by /o scan\n",
            recordAndEnd());
  EXPECT_EQ(sentNow(), (std::vector<std::string>{
                           "SMALL " + std::to_string(SMALL_NLI) + " 0",
                           "TINY " + std::to_string(TINY_RES) + " " +
                               std::to_string(kScanResultsReqI),
                           "TINY " + std::to_string(TINY_PING) + " " +
                               std::to_string(kScanPingReqI),
                       }));
  EXPECT_TRUE(written().empty());
  // The answers, out of order and one twice; a result that is no answer
  // after the end, and another request's ping reply, go nowhere.
  deliver(result(7, 2, 271000, kScanResultsReqI));
  deliver(result(3, 1, 270000, kScanResultsReqI));
  deliver(result(7, 2, 271000, kScanResultsReqI));
  deliver(result(9, 3, 280000, 0));
  deliver(pingReply(kFilmPingReqI));
  EXPECT_TRUE(written().empty());
  EXPECT_EQ("", deliver(pingReply(kScanPingReqI)));
  const std::vector<RaceWrite> writes = written();
  ASSERT_EQ(1u, writes.size());
  EXPECT_TRUE(writes[0].last);
  EXPECT_EQ("x", writes[0].name);
  EXPECT_EQ((std::vector<std::pair<int, int>>{{7, 2}, {3, 1}}),
            resultsOf(writes[0].log));
  for (const LogEvent& e : writes[0].log.events)
    EXPECT_EQ(writes[0].log.covered.back().last(), e.time);
  // An answer that comes after the write changes nothing.
  deliver(result(5, 4, 290000, kScanResultsReqI));
  deliver(pingReply(kScanPingReqI));
  EXPECT_EQ(1u, written().size());
}

TEST_F(WritingScanTest, WrittenWithoutTheResultWhenTheSimulatorDoesNotAnswer) {
  recordAndEnd();
  sent();
  CaptureStdout out;
  {
    MutexLock lock(&directorLock);
    scanTick();  // at once: it waits
    raceScan.endedAt -= kScanResultsWait;
    scanTick();
  }
  EXPECT_EQ(
      "scan: the simulator did not answer for the result; written "
      "without it\n",
      out.text());
  ASSERT_EQ(1u, written().size());
  EXPECT_TRUE(resultsOf(written()[0].log).empty());
}

TEST_F(WritingScanTest, TheConnectionsEndWritesAtOnce) {
  // While it waits for the result.
  recordAndEnd();
  {
    MutexLock lock(&directorLock);
    closeScan("ended with the connection");
  }
  ASSERT_EQ(1u, written().size());
  // While it runs: nothing asked.
  deliver(chatPacket("scan y"));
  deliver(replayInfo(2000, 60000));
  deliver(carSet(3));
  sent();
  CaptureStdout out;
  {
    MutexLock lock(&directorLock);
    closeScan("ended with the connection");
  }
  EXPECT_EQ("scan: y: ended with the connection\n", out.text());
  EXPECT_EQ(
      sentNow(),
      (std::vector<std::string>{"SMALL " + std::to_string(SMALL_NLI) + " 0"}));
  ASSERT_EQ(2u, written().size());
  EXPECT_EQ("y", written()[1].name);
}

TEST_F(WritingScanTest, ANewScanWritesTheOneStillWaiting) {
  recordAndEnd();
  deliver(chatPacket("scan y"));
  ASSERT_EQ(1u, written().size());
  EXPECT_EQ("x", written()[0].name);
  EXPECT_TRUE(running());
}

}  // namespace
