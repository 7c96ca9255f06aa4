/*
 * Checks the race log file in both directions: logs are written, read back and compared, and
 * hand-written texts pin the exact layout, the choice of version, the ordering and the wording of
 * refusals. Logs come from two sources: everything() plays records with extreme values through a
 * RaceLogger, and LogBuilder puts together small logs whose text can be spelled out. Texts with a
 * fault come mostly from the with... helpers, which wrap one piece in an otherwise good file. The
 * tests share no state, so they can run in any order.
 */
#include "race_log_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "race_logger.h"
#include "race_test_records.h"

namespace {

using namespace race_test;

// Reads a text that is expected to be good. The check is an EXPECT, since gtest's ASSERT macros
// need a function that returns void; after a refusal the test goes on with an empty log, and the
// reader's message stands in the failure.
RaceLog mustParse(const std::string& text) {
  RaceLog log;
  std::string error;
  EXPECT_TRUE(parseRaceLog(text, "race.json", &log, &error)) << error;
  return log;
}

// Compares the whole record, spare bytes included, so a field that no test names is still covered.
// T has to be a flat record without padding or pointers, or equal values could differ in memory.
template <typename T>
bool sameBytes(const T& a, const T& b) {
  return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// A log with every kind of event and every field of each in use.
RaceLog everything() {
  // The log is made by the logger, so the times below must not go back: a record earlier than the
  // last would close the stretch, and the later records would be set aside to be replaced.
  RaceLogger r;
  r.setReplayName("^1Final \xe9\x80\"\\ race");
  IS_RST listed = rst(0, 0, 0, 9, "SO4X");
  r.raceStart(0, listed);
  IS_NPL ann = npl(3, "^1Ann \xff\x01", 5);
  std::memcpy(ann.Plate, "12345678", 8);  // no zero: all eight are the plate
  // Sixteen characters for sixteen bytes, again with no zero to end them: the reader has to fill
  // the field to its last byte.
  std::memcpy(ann.SName, "skin_name_16byte", 16);
  ann.UCID = 4;
  ann.PType = 6;
  // The highest bit is set along with low ones, so flags cut to a byte or taken as signed would
  // not come back the same.
  ann.Flags = 0x8123;
  ann.Tyres[0] = 1;
  ann.Tyres[3] = 255;
  ann.H_Mass = 20;
  ann.H_TRes = 30;
  ann.Model = 2;
  ann.Pass = 0x40;
  ann.SetF = 7;
  ann.NumP = 12;
  r.newPlayer(10, ann);
  IS_RST start = rst(250, 65535, 65534, 0, "BL1R");
  start.QualMins = 59;
  start.NumP = 40;
  start.Timing = 0xC1;
  start.Weather = 2;
  start.Wind = 1;
  start.Flags = 0xFFFF;
  start.Split1 = 10;
  start.Split2 = 20;
  start.Split3 = 65535;
  r.raceStart(20, start);
  // A name of 24 characters fills its field and is the longest the reader takes; 25 are refused
  // further down.
  r.newPlayer(30, npl(4, std::string(24, 'x')));
  const auto set =
      wholeSet({onLap(car(3, 1, -1.5, 65535, kCciYellow | kCciBlue), 65535, 12),
                onLap(car(4, 255, 30000, 0, kCciLag), 0, 65535)});
  std::vector<CompCar> cars = set;
  // The ends of the signed range. A set goes into the file as raw bytes, so these show whether
  // base64 carries sign and byte order unchanged.
  cars[0].Y = INT32_MIN;
  cars[0].Z = INT32_MAX;
  cars[0].Direction = 65535;
  cars[0].Heading = 1;
  cars[0].AngVel = -32768;
  cars[0].Sp3 = 9;
  // PLID 3 carries the yellow flag, so the logger also adds a yellow-on event at 40. PLID 4, seen
  // for the first time and without the flag, adds none.
  r.carReports(40, cars.data(), cars.size());
  r.pitLane(50, pla(3, kPitLaneStopGo));
  r.pitLane(51, pla(3, 200));  // no fact the simulator sends: kept as it came
  // 4095 is the largest closing speed, twelve bits all set. The file does not keep the bits of
  // SpClose above them, so setting one here would make the byte comparison of the round trip fail.
  IS_CON c = con(3, 4, 4095);
  c.A.Info = 2;
  // Steer is -128 here and 127 in the other car: both ends of the signed byte, and two values that
  // would show if the cars were swapped.
  c.A.Steer = static_cast<char>(-128);
  c.A.ThrBrk = 0xF1;
  c.A.CluHan = 0x12;
  c.A.GearSp = 0x34;
  c.A.Speed = 255;
  c.A.Direction = 128;
  c.A.Heading = 255;
  c.A.AccelF = static_cast<char>(-1);
  c.A.AccelR = 127;
  c.A.X = -32768;
  c.A.Y = 32767;
  c.B.Steer = 127;
  r.contact(60, c);
  r.playerToGarage(70, plp(4));
  // UINT32_MAX milliseconds is more than a signed 32-bit integer holds, so a time passed through
  // an int on its way to the file or back would not survive.
  r.lap(71, lap(3, 65535, UINT32_MAX, 0));
  r.pitStop(72, psf(4, UINT32_MAX));
  r.finish(73, fin(3, 0, UINT32_MAX, 65535));
  // Of a result the file keeps the car, the place, the times, the laps and
  // the confirmation (here all at their largest).
  IS_RES last = zeroed<IS_RES>();
  last.Size = sizeof(IS_RES);
  last.Type = ISP_RES;
  last.PLID = 255;
  last.TTime = UINT32_MAX;
  last.BTime = 1;
  last.Confirm = 255;
  last.LapsDone = 65535;
  // ResultNum counts from 0 and the file's position from 1, so 255 is written as 256, the top of
  // the range 1 to 256. Adding the 1 in a byte would wrap round to 0.
  last.ResultNum = 255;
  r.result(74, last);
  r.playerLeft(kLatestReplayCs, pll(3));
  // The second stretch is still open at this point; log() adds it to the covered time of the copy
  // it returns.
  return r.log();
}

// Compares the two logs field by field, then writes the second one again. The field checks find
// what the writer left out or the reader misplaced; the second writing finds whatever changes the
// text without a check of its own.
TEST(RaceLogFileTest, EveryFieldRoundTrips) {
  const RaceLog log = everything();
  const std::string text = raceLogToJson(log);
  const RaceLog back = mustParse(text);

  EXPECT_EQ(log.replay, back.replay);
  // Track and laps are those of the start at 20, not of the SO4X listing at 0.
  EXPECT_EQ("BL1R", back.track);
  EXPECT_EQ(250, back.laps);
  // Sizes are asserted rather than expected, here and below, because the loops index both lists by
  // the length of the first.
  ASSERT_EQ(log.players.size(), back.players.size());
  for (std::size_t i = 0; i < log.players.size(); ++i) {
    EXPECT_EQ(log.players[i].plid, back.players[i].plid);
    EXPECT_EQ(log.players[i].name, back.players[i].name);
    EXPECT_EQ(log.players[i].car, back.players[i].car);
    EXPECT_EQ(log.players[i].joined, back.players[i].joined);
    EXPECT_EQ(log.players[i].left, back.players[i].left);
  }
  EXPECT_EQ("^1Ann \xff\x01", back.players[0].name);
  EXPECT_EQ(std::string(24, 'x'), back.players[1].name);

  // The last event lies far past the others: a stretch of its own. Each
  // runs up to the hundredth after its last record.
  EXPECT_EQ(log.covered, back.covered);
  ASSERT_EQ(2u, back.covered.size());
  EXPECT_EQ((TimeSpan{0, 75}), back.covered[0]);
  EXPECT_EQ((TimeSpan{kLatestReplayCs, kLatestReplayCs + 1}), back.covered[1]);

  ASSERT_EQ(log.events.size(), back.events.size());
  for (std::size_t i = 0; i < log.events.size(); ++i) {
    const LogEvent& want = log.events[i];
    const LogEvent& got = back.events[i];
    EXPECT_EQ(want.time, got.time) << i;
    EXPECT_EQ(want.kind, got.kind) << i;
    EXPECT_EQ(want.plid, got.plid) << i;
    EXPECT_EQ(want.listing, got.listing) << i;
    EXPECT_EQ(want.fact, got.fact) << i;
    // The records come back as the simulator sent them, the ReqI of a
    // listing as 1 (any request's).
    IS_NPL npl = want.npl;
    IS_RST rst = want.rst;
    if (want.listing) {
      npl.ReqI = want.kind == LogEventKind::kJoined ? 1 : 0;
      rst.ReqI = want.kind == LogEventKind::kStart ? 1 : 0;
    }
    // All seven records are compared whatever the event's kind, so a reader that filled in a
    // record belonging to another kind would be found out.
    EXPECT_TRUE(sameBytes(npl, got.npl)) << i;
    EXPECT_TRUE(sameBytes(rst, got.rst)) << i;
    EXPECT_TRUE(sameBytes(want.con, got.con)) << i;
    EXPECT_TRUE(sameBytes(want.lap, got.lap)) << i;
    EXPECT_TRUE(sameBytes(want.fin, got.fin)) << i;
    EXPECT_TRUE(sameBytes(want.res, got.res)) << i;
    EXPECT_TRUE(sameBytes(want.psf, got.psf)) << i;
  }
  // The result at 74 is the last but one; the leaving at the latest replay time follows it.
  EXPECT_EQ(LogEventKind::kResult, back.events[back.events.size() - 2].kind);

  ASSERT_EQ(log.sets.size(), back.sets.size());
  EXPECT_EQ(40, back.sets[0].time);
  ASSERT_EQ(log.cars.size(), back.cars.size());
  for (std::size_t i = 0; i < log.cars.size(); ++i)
    EXPECT_TRUE(sameBytes(log.cars[i], back.cars[i])) << i;

  // Written again, the same text.
  EXPECT_EQ(text, raceLogToJson(back));
}

// Version 1 is expected because joined and yellow-on are kinds that version has. The covered time
// is [20, 20]: the builder covers the time of the set, not those of the events at 10 and 30.
TEST(RaceLogFileTest, WrittenOneItemPerLine) {
  RaceLog log = LogBuilder()
                    .joined(10, 1, "Ann")
                    .set(20, {car(1, 1)})
                    .event(30, LogEventKind::kYellowOn, 1)
                    .build();
  log.replay = "r";
  const std::string text = raceLogToJson(log);
  // Ends at the opening quote of the set's cars. What follows is the base64 of one 28-byte record,
  // 40 characters with padding, and the check of the tail takes up after it.
  const std::string head =
      "{\n"
      "  \"format\": \"shotwright-race\",\n"
      "  \"version\": 1,\n"
      "  \"replay\": \"r\",\n"
      "  \"track\": \"\",\n"
      "  \"laps\": 0,\n"
      "  \"players\": [\n"
      "    {\"plid\": 1, \"name\": \"Ann\", \"car\": \"XRT\", \"joined\": 10, "
      "\"left\": null}\n"
      "  ],\n"
      "  \"covered\": [\n"
      "    [20, 20]\n"
      "  ],\n"
      "  \"events\": [\n"
      "    {\"time\": 10, \"kind\": \"joined\", \"plid\": 1, \"name\": "
      "\"Ann\", "
      "\"car\": \"XRT\", \"plate\": \"\", \"skin\": \"\", \"ucid\": 0, "
      "\"ptype\": 0, \"flags\": 0, \"tyres\": [0,0,0,0], \"mass\": 0, "
      "\"intake\": 0, \"model\": 0, \"pass\": 0, \"setup\": 0, "
      "\"players\": 0},\n"
      "    {\"time\": 30, \"kind\": \"yellow-on\", \"plid\": 1}\n"
      "  ],\n"
      "  \"sets\": [\n"
      "    {\"time\": 20, \"cars\": \"";
  EXPECT_EQ(head, text.substr(0, head.size()));
  EXPECT_TRUE(text.ends_with("\"}\n  ]\n}\n")) << text;

  // An empty log still has its four lists, written as [] on the member's own line. They cannot be
  // dropped: the reader refuses a file in which "players" or "sets" is missing.
  EXPECT_EQ(
      "{\n"
      "  \"format\": \"shotwright-race\",\n"
      "  \"version\": 1,\n"
      "  \"replay\": \"\",\n"
      "  \"track\": \"\",\n"
      "  \"laps\": 0,\n"
      "  \"players\": [],\n"
      "  \"covered\": [],\n"
      "  \"events\": [],\n"
      "  \"sets\": []\n"
      "}\n",
      raceLogToJson(RaceLog{}));
}

TEST(RaceLogFileTest, LapsFinishesResultsAndStopsAreWrittenByName) {
  IS_RES result = res(3, 1, 266000, 87000, 3, kConfirmConfirmed);
  result.NumStops = 2;  // not kept: the events of the stops tell them
  result.PSeconds = 10;
  const RaceLog log = LogBuilder()
                          .set(0, {car(3, 1)})
                          .lap(100, lap(3, 1, 91230, 92100))
                          .pitStop(200, psf(3, 18420))
                          .finish(300, fin(3, 266000, 87000, 3))
                          .result(400, result)
                          .build();
  const std::string text = raceLogToJson(log);
  // The lines are looked for whole, indentation and newline included, so the first three must end
  // in a comma and the last, closing the list, must not.
  for (const char* line :
       {"    {\"time\": 100, \"kind\": \"lap\", \"plid\": 3, \"lap\": 1, "
        "\"lapTime\": 91230, \"elapsed\": 92100},\n",
        "    {\"time\": 200, \"kind\": \"pit-stop\", \"plid\": 3, "
        "\"stopTime\": 18420},\n",
        "    {\"time\": 300, \"kind\": \"finish\", \"plid\": 3, "
        "\"total\": 266000, \"best\": 87000, \"laps\": 3},\n",
        "    {\"time\": 400, \"kind\": \"result\", \"plid\": 3, "
        "\"position\": 1, \"total\": 266000, \"best\": 87000, \"laps\": 3, "
        "\"confirm\": 2}\n"}) {
    EXPECT_NE(std::string::npos, text.find(line)) << line << text;
  }
  const RaceLog back = mustParse(text);
  ASSERT_EQ(4u, back.events.size());
  // Place 1 went into the file as position 1 and comes back as ResultNum 0. The stops (2) and
  // penalty seconds (10) set above have no member in the file, so they come back as zero.
  const IS_RES& read = back.events[3].res;
  EXPECT_EQ(0, read.ResultNum);
  EXPECT_EQ(266000u, read.TTime);
  EXPECT_EQ(0, read.NumStops);
  EXPECT_EQ(0, read.PSeconds);
  EXPECT_EQ("", textOf(read.PName, sizeof(read.PName)));
}

// A log with no event but those of version 1 is written as version 1, which
// every Shotwright reads; one with any of the later kinds as version 2.
TEST(RaceLogFileTest, TheVersionIsTheLowestThatHoldsTheEvents) {
  struct Row {
    const char* name;
    // A plain function pointer will do, since the lambdas in the rows capture nothing; they add
    // their events to the builder that the loop has begun.
    void (*more)(LogBuilder&);
    int version;
  } rows[] = {
      {"no events", [](LogBuilder&) {}, 1},
      {"every kind of version 1",
       [](LogBuilder& b) {
         b.start(0, rst(3, 0, 0)).joined(0, 1, "Ann").contact(10, 1, 2, 40);
         b.event(20, LogEventKind::kPitLane, 1, kPitLaneEnter);
         b.event(30, LogEventKind::kGarage, 1);
         b.event(40, LogEventKind::kLeft, 1);
         b.event(50, LogEventKind::kYellowOn, 2);
         b.event(60, LogEventKind::kYellowOff, 2);
       },
       1},
      {"a lap", [](LogBuilder& b) { b.lap(10, lap(1, 1, 90000, 90000)); }, 2},
      {"a finish", [](LogBuilder& b) { b.finish(10, fin(1, 1, 1, 1)); }, 2},
      {"a result", [](LogBuilder& b) { b.result(10, res(1, 1, 1, 1, 1)); }, 2},
      {"a stop", [](LogBuilder& b) { b.pitStop(10, psf(1, 1)); }, 2},
  };
  for (const Row& row : rows) {
    LogBuilder b;
    // Sets play no part in the version: the row without events has these two as well and stays at
    // 1.
    b.set(0, {car(1, 1)}).set(100, {car(1, 1)});
    row.more(b);
    const std::string text = raceLogToJson(b.build());
    // Searched with the newline before and the comma after, so the number must match whole: 1
    // would not be found in a line that says 12.
    EXPECT_NE(
        std::string::npos,
        text.find("\n  \"version\": " + std::to_string(row.version) + ",\n"))
        << row.name;
    // What was written must also be readable under the version it was given.
    mustParse(text);
  }
}

// The file's lists are out of order on purpose. The stretches [0, 100] and [90, 200] overlap and
// join to {0, 201}, while [500, 600], first in the file, comes out last.
TEST(RaceLogFileTest, SetsAndEventsComeBackInTimeOrder) {
  // 28 zero bytes are "AAAA" nine times and "AA==": one car of PLID 0.
  const RaceLog log = mustParse(
      "{\"format\": \"shotwright-race\", \"version\": 1, \"players\": [],"
      " \"covered\": [[500, 600], [0, 100], [90, 200]],"
      " \"events\": [{\"time\": 30, \"kind\": \"left\", \"plid\": 2},"
      "  {\"time\": 10, \"kind\": \"left\", \"plid\": 1},"
      "  {\"time\": 30, \"kind\": \"garage\", \"plid\": 3}],"
      " \"sets\": [{\"time\": 50, \"cars\": \"\"},"
      "  {\"time\": 20, \"cars\": \"" +
      std::string(36, 'A') + "AA==\"}]}");
  ASSERT_EQ(2u, log.covered.size());
  EXPECT_EQ((TimeSpan{0, 201}), log.covered[0]);
  EXPECT_EQ((TimeSpan{500, 601}), log.covered[1]);
  ASSERT_EQ(3u, log.events.size());
  EXPECT_EQ(1, log.events[0].plid);
  // PLIDs 2 and 3 share the time 30 and keep the file's order, so sorting by time has to be
  // stable.
  EXPECT_EQ(2, log.events[1].plid);
  EXPECT_EQ(3, log.events[2].plid);
  ASSERT_EQ(2u, log.sets.size());
  EXPECT_EQ(20, log.sets[0].time);
  // The car belongs to the set at 20, second in the file, so sorting must move a set together with
  // its cars. An empty string of cars is a set of none, not an error.
  EXPECT_EQ(1u, log.sets[0].count);
  EXPECT_EQ(0u, log.sets[1].count);
}

TEST(RaceLogFileTest, CoveredStretchesIncludeBothEndsInTheFile) {
  // A stretch [from, to] of the file is the hundredths from to to, both
  // included: {from, to + 1} in memory, and written back as it was read.
  // Stretches that share a hundredth are joined; two that only touch in
  // memory (a hundredth apart in the file) are two recordings, kept apart.
  struct Row {
    const char* name;
    const char* covered;  // as the file has it
    // Ends are excluded here. For the last replay time the end is 4294967296, one more than 32
    // bits hold, so a span's times need a wider type.
    std::vector<TimeSpan> read;
    const char* written;  // the file's lines of "covered"
  } rows[] = {
      {"one hundredth", "[[20, 20]]", {{20, 21}}, "    [20, 20]"},
      {"the last replay time",
       "[[4294967295, 4294967295]]",
       {{kLatestReplayCs, kLatestReplayCs + 1}},
       "    [4294967295, 4294967295]"},
      {"sharing an end: joined",
       "[[0, 100], [100, 200]]",
       {{0, 201}},
       "    [0, 200]"},
      {"a hundredth apart: two recordings",
       "[[0, 100], [101, 200]]",
       {{0, 101}, {101, 201}},
       "    [0, 100],\n    [101, 200]"},
      {"two hundredths apart",
       "[[0, 100], [102, 200]]",
       {{0, 101}, {102, 201}},
       "    [0, 100],\n    [102, 200]"},
  };
  const std::string head = "  \"covered\": [\n";
  for (const Row& row : rows) {
    const RaceLog log = mustParse(
        std::string("{\"format\": \"shotwright-race\", \"version\": 1, "
                    "\"players\": [], \"covered\": ") +
        row.covered + ", \"events\": [], \"sets\": []}");
    EXPECT_EQ(row.read, log.covered.spans()) << row.name;
    const std::string text = raceLogToJson(log);
    // Cuts out the lines between the list's opening and closing brackets. An empty list is written
    // as [] on one line and would not be found; the rows here all have a stretch.
    const std::size_t from = text.find(head);
    ASSERT_NE(std::string::npos, from) << row.name;
    // The newline before the bracket is not part of the cut, so the expected lines have none at
    // their end.
    const std::size_t to = text.find("\n  ],", from);
    EXPECT_EQ(row.written,
              text.substr(from + head.size(), to - from - head.size()))
        << row.name;
  }
}

// Left out are replay, track and laps at the top and the two cars of the contact; unknown are
// note, team and seen, at three different places. Neither is refused, and replay and laps read as
// empty and 0.
TEST(RaceLogFileTest, UnknownMembersAndLeftOutDetailAreFine) {
  const RaceLog log = mustParse(
      "{\"format\": \"shotwright-race\", \"version\": 1, \"note\": {\"a\": 1},"
      " \"players\": [{\"plid\": 1, \"name\": \"A\", \"car\": \"\", "
      "\"joined\": null, \"left\": 5, \"team\": \"x\"}],"
      " \"covered\": [], \"sets\": [],"
      " \"events\": [{\"time\": 1, \"kind\": \"contact\", \"a\": 1, \"b\": 2,"
      " \"closing\": 30, \"seen\": true}]}");
  ASSERT_EQ(1u, log.events.size());
  // A contact without its cars still has both PLIDs, from "a" and "b", and the event's own plid is
  // "a", just as the logger sets it.
  EXPECT_EQ(30, log.events[0].con.SpClose);
  EXPECT_EQ(2, log.events[0].con.B.PLID);
  EXPECT_EQ(1, log.events[0].plid);
  EXPECT_EQ("", log.replay);
  EXPECT_EQ(0, log.laps);
}

// A file whose event 1 is |event|, after a good one.
std::string withEvent(const std::string& event) {
  // The good first event makes the tested one number 1, which shows that counting starts at 0. The
  // version stays 1 even for laps and results: the messages expected for those name a member, so
  // the reader does not refuse a kind on account of the version.
  return "{\"format\": \"shotwright-race\", \"version\": 1, \"players\": [],"
         " \"covered\": [], \"sets\": [], \"events\": [{\"time\": 1, "
         "\"kind\": \"left\", \"plid\": 1}, " +
         event + "]}";
}

// A file whose set 1 is |set|, after a good one.
std::string withSet(const std::string& set) {
  // As withEvent does for events. The good set has no cars, which the reader accepts.
  return "{\"format\": \"shotwright-race\", \"version\": 1, \"players\": [],"
         " \"covered\": [], \"events\": [], \"sets\": [{\"time\": 1, "
         "\"cars\": \"\"}, " +
         set + "]}";
}

// A file with |members| after the format and version.
std::string withTop(const std::string& members) {
  // |members| follows a comma as it stands, so it must not be empty, or the text would no longer
  // be JSON.
  return "{\"format\": \"shotwright-race\", \"version\": 1, " + members + "}";
}

// For cases about another top-level member, so that a missing list is not what gets the file
// refused.
const char kLists[] =
    "\"players\": [], \"covered\": [], \"events\": [], \"sets\": []";

// Limits are tried one step outside: 256 for a byte, 4294967296 for a time, 4096 for a closing
// speed, 0 and 257 for a position.
TEST(RaceLogFileTest, RefusedFilesSayWhereAndWhy) {
  const std::string good = raceLogToJson(everything());
  // A contact closing at |closing|, then |more| members.
  auto contact = [](const std::string& closing, const std::string& more) {
    return withEvent(
        "{\"time\": 5, \"kind\": \"contact\", \"a\": 1, \"b\": 2, "
        "\"closing\": " +
        closing + more + "}");
  };
  // Near misses have different messages. In a contact's cars 128 is an integer out of range, but
  // true is no integer, and 99999999999999999999, which no 64-bit integer holds, counts as none
  // either.
  struct Case {
    // In the last case 9632 letters decode to 9632 / 4 * 3 = 7224 bytes, which is 258 records of
    // 28. One car over the limit, 257, would be 7196 bytes, not a multiple of 3, and would need
    // padding.
    std::string text;
    // Lines and columns in it count from 1: withTop(kLists) is 99 characters long, so the brace
    // added after it stands at column 100.
    std::string message;  // after "race.json: "
  } cases[] = {
      {"", "cut short: the JSON text ends early"},
      {good.substr(0, good.size() / 2), "cut short: the JSON text ends early"},
      {"race = {}", "not JSON, at line 1, column 1"},
      {"{\n\"format\" 1}", "not JSON, at line 2, column 10"},
      {withTop(kLists) + "}", "not JSON, at line 1, column 100"},
      {"[]", "not a race log (not a JSON object)"},
      {"{\"format\": \"shotwright-cameras\", \"version\": 1}",
       "not a race log (\"format\" is not \"shotwright-race\")"},
      {"{\"format\": \"shotwright-race\", \"version\": 3}",
       "made by a newer Shotwright (version 3; this one reads version 2)"},
      {"{\"format\": \"shotwright-race\", \"version\": 1e999}",
       "not readable: a number is too large"},
      {withTop("\"covered\": [], \"events\": [], \"sets\": []"),
       "\"players\" missing"},
      {withTop("\"players\": {}, \"covered\": [], \"events\": [], "
               "\"sets\": []"),
       "\"players\" is not a list"},
      {withTop("\"players\": [], \"covered\": [], \"events\": []"),
       "\"sets\" missing"},
      {withTop("\"replay\": 5, " + std::string(kLists)),
       "\"replay\" is not a string"},
      {withTop("\"track\": \"TOOLONG\", " + std::string(kLists)),
       "\"track\" is longer than 6 characters"},
      {withTop("\"laps\": 256, " + std::string(kLists)),
       "\"laps\" is 256, out of range 0 to 255"},
      {withTop("\"players\": [5], \"covered\": [], \"events\": [], "
               "\"sets\": []"),
       "player 0 is not an object"},
      {withTop("\"players\": [{\"plid\": 1, \"name\": \"A\", \"car\": \"B\","
               " \"joined\": -1, \"left\": null}], \"covered\": [], "
               "\"events\": [], \"sets\": []"),
       "player 0: \"joined\" is -1, out of range 0 to 4294967295"},
      {withTop("\"players\": [{\"plid\": 1, \"name\": \"A\", \"car\": \"B\","
               " \"joined\": 1}], \"covered\": [], \"events\": [], "
               "\"sets\": []"),
       "player 0: \"left\" missing"},
      {withTop("\"players\": [], \"covered\": [[5, 4]], \"events\": [], "
               "\"sets\": []"),
       "stretch 0 ends before it begins"},
      {withTop("\"players\": [], \"covered\": [[0, 4294967296]], "
               "\"events\": [], \"sets\": []"),
       "stretch 0: 4294967296 is out of range 0 to 4294967295"},
      {withTop("\"players\": [], \"covered\": [[0, -1]], "
               "\"events\": [], \"sets\": []"),
       "stretch 0: -1 is out of range 0 to 4294967295"},
      {withTop("\"players\": [], \"covered\": [[0]], \"events\": [], "
               "\"sets\": []"),
       "stretch 0 is not a list of two times"},
      {withTop("\"players\": [], \"covered\": [[0, 1.5]], \"events\": [], "
               "\"sets\": []"),
       "stretch 0 is not a list of two times"},
      {withEvent("[]"), "event 1 is not an object"},
      {withEvent("{\"time\": 1}"), "event 1: \"kind\" missing"},
      {withEvent("{\"time\": 1, \"kind\": \"crash\"}"),
       "event 1: \"kind\" is \"crash\", not a kind of event"},
      {withEvent("{\"time\": 1, \"kind\": 3}"),
       "event 1: \"kind\" is 3, not a kind of event"},
      {withEvent("{\"kind\": \"left\", \"plid\": 1}"),
       "event 1: \"time\" missing"},
      {withEvent("{\"time\": -1, \"kind\": \"left\", \"plid\": 1}"),
       "event 1: \"time\" is -1, out of range 0 to 4294967295"},
      {withEvent("{\"time\": 4294967296, \"kind\": \"left\", \"plid\": 1}"),
       "event 1: \"time\" is 4294967296, out of range 0 to 4294967295"},
      {withEvent("{\"time\": \"1\", \"kind\": \"left\", \"plid\": 1}"),
       "event 1: \"time\" is not an integer"},
      {withEvent("{\"time\": 1, \"kind\": \"left\", \"plid\": 256}"),
       "event 1 (left): \"plid\" is 256, out of range 0 to 255"},
      {withEvent("{\"time\": 1, \"kind\": \"pit-lane\", \"plid\": 1}"),
       "event 1 (pit-lane): \"fact\" missing"},
      {contact("4096", ""),
       "event 1 (contact): \"closing\" is 4096, out of range 0 to 4095"},
      {contact("-1", ""),
       "event 1 (contact): \"closing\" is -1, out of range 0 to 4095"},
      {contact("30", ", \"cars\": [[1]]"),
       "event 1 (contact): \"cars\" is not two lists of 12 integers"},
      {contact("30",
               ", \"cars\": [[0,0,0,0,0,0,0,0,0,0,0,0], "
               "[0,128,0,0,0,0,0,0,0,0,0,0]]"),
       "event 1 (contact): \"cars\" holds 128, out of range -128 to 127"},
      {contact("30",
               ", \"cars\": [[0,0,0,0,0,0,0,0,0,0,0,0], "
               "[0,0,0,0,0,0,0,0,0,0,0,true]]"),
       "event 1 (contact): \"cars\" is not two lists of 12 integers"},
      {contact("30",
               ", \"cars\": [[0,0,0,0,0,0,0,0,0,0,0,0], "
               "[0,0,0,0,0,0,0,0,0,0,0,99999999999999999999]]"),
       "event 1 (contact): \"cars\" is not two lists of 12 integers"},
      {withEvent("{\"time\": 1, \"kind\": \"joined\", \"plid\": 1, "
                 "\"name\": \"" +
                 std::string(25, 'n') + "\"}"),
       "event 1 (joined): \"name\" is longer than 24 characters"},
      {withEvent("{\"time\": 1, \"kind\": \"start\", \"laps\": 1}"),
       "event 1 (start): \"qualMins\" missing"},
      {withEvent("{\"time\": 1, \"kind\": \"lap\", \"plid\": 1, \"lap\": 1, "
                 "\"lapTime\": 90000}"),
       "event 1 (lap): \"elapsed\" missing"},
      {withEvent("{\"time\": 1, \"kind\": \"lap\", \"plid\": 1, "
                 "\"lap\": 65536, \"lapTime\": 1, \"elapsed\": 1}"),
       "event 1 (lap): \"lap\" is 65536, out of range 0 to 65535"},
      {withEvent("{\"time\": 1, \"kind\": \"lap\", \"plid\": 1, \"lap\": 1, "
                 "\"lapTime\": 4294967296, \"elapsed\": 1}"),
       "event 1 (lap): \"lapTime\" is 4294967296, out of range 0 to "
       "4294967295"},
      {withEvent("{\"time\": 1, \"kind\": \"finish\", \"plid\": 1, "
                 "\"total\": -1, \"best\": 1, \"laps\": 1}"),
       "event 1 (finish): \"total\" is -1, out of range 0 to 4294967295"},
      {withEvent("{\"time\": 1, \"kind\": \"result\", \"plid\": 1, "
                 "\"position\": 0, \"total\": 1, \"best\": 1, \"laps\": 1, "
                 "\"confirm\": 2}"),
       "event 1 (result): \"position\" is 0, out of range 1 to 256"},
      {withEvent("{\"time\": 1, \"kind\": \"result\", \"plid\": 1, "
                 "\"position\": 257, \"total\": 1, \"best\": 1, \"laps\": 1, "
                 "\"confirm\": 2}"),
       "event 1 (result): \"position\" is 257, out of range 1 to 256"},
      {withEvent("{\"time\": 1, \"kind\": \"result\", \"plid\": 1, "
                 "\"position\": 1, \"total\": 1, \"best\": 1, \"laps\": 1}"),
       "event 1 (result): \"confirm\" missing"},
      {withEvent("{\"time\": 1, \"kind\": \"pit-stop\", \"plid\": 1, "
                 "\"stopTime\": 1.5}"),
       "event 1 (pit-stop): \"stopTime\" is not an integer"},
      {withSet("7"), "set 1 is not an object"},
      {withSet("{\"cars\": \"\"}"), "set 1: \"time\" missing"},
      {withSet("{\"time\": -5, \"cars\": \"\"}"),
       "set 1: \"time\" is -5, out of range 0 to 4294967295"},
      {withSet("{\"time\": 5}"), "set 1: \"cars\" missing"},
      {withSet("{\"time\": 5, \"cars\": [1, 2]}"),
       "set 1: \"cars\" is not base64"},
      {withSet("{\"time\": 5, \"cars\": \"AAA\"}"),
       "set 1: \"cars\" is not base64"},
      {withSet("{\"time\": 5, \"cars\": \"AA=A\"}"),
       "set 1: \"cars\" is not base64"},
      {withSet("{\"time\": 5, \"cars\": \"AA==AAAA\"}"),
       "set 1: \"cars\" is not base64"},
      {withSet("{\"time\": 5, \"cars\": \"A!AA\"}"),
       "set 1: \"cars\" is not base64"},
      {withSet("{\"time\": 5, \"cars\": \"AAAA\"}"),
       "set 1: \"cars\" is not whole car reports (3 bytes)"},
      {withSet("{\"time\": 5, \"cars\": \"" + std::string(9632, 'A') + "\"}"),
       "set 1: \"cars\" holds 258 cars, more than 256"},
  };
  for (const Case& c : cases) {
    RaceLog log;
    // Put in beforehand to show that a refused file leaves |out| alone, even when the fault lies
    // in a later event or set and the ones before it were good.
    log.replay = "untouched";
    std::string error;
    EXPECT_FALSE(parseRaceLog(c.text, "race.json", &log, &error)) << c.text;
    // The message is compared whole, so a change of wording in the reader has to be made here too.
    EXPECT_EQ("race.json: " + c.message, error) << c.text;
    EXPECT_EQ("untouched", log.replay);
    EXPECT_TRUE(log.sets.empty());
  }
}

// Parses each beginning of the text afresh, so the time taken grows with the square of its length:
// everything() should stay small.
TEST(RaceLogFileTest, EveryCutOfAFileIsRefusedOrReadWhole) {
  const std::string text = raceLogToJson(everything());
  // Every cut but of the last newline, which leaves the whole document.
  for (std::size_t size = 0; size + 1 < text.size(); ++size) {
    RaceLog log;
    std::string error;
    EXPECT_FALSE(parseRaceLog(text.substr(0, size), "race.json", &log, &error))
        << size;
    EXPECT_FALSE(error.empty());
  }
}

}  // namespace
