// The auto director's role: its commands, its shots on the wire and on the
// console, and race reports that are short, cut or odd. The choice of car
// is auto_director_core_test's; here the first shot (the leader, at once)
// and a lost car stand for it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "director.h"
#include "linked_director_test.h"
#include "standin_sim.h"

namespace {

using Bytes = LinkedDirectorTest::Bytes;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

constexpr std::int32_t kMetre = 65536;

// Packets as the simulator writes them, built byte by byte from the
// protocol's offsets, so that a fault in a record's definition shows.
Bytes newPlayer(byte plid, const std::string& name, byte reqi = 0) {
  Bytes b(76, 0);
  b[0] = 76;
  b[1] = ISP_NPL;
  b[2] = reqi;
  b[3] = plid;
  std::memcpy(b.data() + 8, name.data(),
              std::min<std::size_t>(name.size(), 24));
  return b;
}

Bytes header(byte type, byte plid, std::size_t size) {
  Bytes b(size, 0);
  b[0] = static_cast<std::uint8_t>(size);
  b[1] = type;
  b[3] = plid;
  return b;
}

Bytes pitLane(byte plid, byte fact) {
  Bytes b = header(ISP_PLA, plid, 8);
  b[4] = fact;
  return b;
}

Bytes contact(byte plidA, byte plidB, word spClose) {
  Bytes b = header(ISP_CON, 0, 40);
  b[4] = static_cast<std::uint8_t>(spClose);
  b[5] = static_cast<std::uint8_t>(spClose >> 8);
  b[8] = plidA;
  b[24] = plidB;
  return b;
}

struct Car {
  byte plid;
  byte position;
  std::int32_t xMetres;
  byte info = 0;
};

// One IS_MCI of |cars|, NumC their number, Size the whole records.
Bytes carReport(const std::vector<Car>& cars) {
  Bytes b(4 + 28 * cars.size(), 0);
  b[0] = static_cast<std::uint8_t>(b.size());
  b[1] = ISP_MCI;
  b[3] = static_cast<std::uint8_t>(cars.size());
  for (std::size_t i = 0; i < cars.size(); ++i) {
    std::uint8_t* rec = b.data() + 4 + 28 * i;
    rec[4] = cars[i].plid;
    rec[5] = cars[i].position;
    rec[6] = cars[i].info;
    const std::int32_t x = cars[i].xMetres * kMetre;
    std::memcpy(rec + 8, &x, 4);
  }
  return b;
}

Bytes state(word flags, float speed) {
  Bytes b(28, 0);
  b[0] = 28;
  b[1] = ISP_STA;
  std::memcpy(b.data() + 4, &speed, 4);
  b[8] = static_cast<std::uint8_t>(flags);
  b[9] = static_cast<std::uint8_t>(flags >> 8);
  return b;
}

Bytes carCamera(byte plid, byte camera) {
  return {8, ISP_SCC, 0, 0, plid, camera, 0, 0};
}

class AutoDirectorTest : public LinkedDirectorTest {
 protected:
  void SetUp() override {
    LinkedDirectorTest::SetUp();
    // A replay at speed 0: the replay time stands still, so that no test
    // depends on how fast the machine runs it.
    deliver(state(kStaReplay, 0.0f));
    sent();
  }

  std::string command(const std::string& text) {
    return deliver(chatPacket(text));
  }

  // One tick in auto mode; returns the console's lines.
  std::string tick() {
    CaptureStdout out;
    MutexLock lock(&directorLock);
    autoDirectorTick();
    return out.text();
  }

  // A race of three named cars, 300 m apart, and auto mode on; the packets
  // it caused are dropped.
  void autoRace() {
    deliver(newPlayer(1, "^1Ann"));
    deliver(newPlayer(2, "Bob"));
    deliver(newPlayer(3, "Cid"));
    command("auto");
    deliver(
        carReport({{1, 1, 600, kCciFirst}, {2, 2, 300}, {3, 3, 0, kCciLast}}));
    sent();
  }

  // The texts of the screen messages among |packets|.
  static std::vector<std::string> messages(const std::vector<Bytes>& packets) {
    std::vector<std::string> texts;
    for (const Bytes& p : packets) {
      if (p[1] == ISP_MSL)
        texts.push_back(
            textOf(reinterpret_cast<const char*>(p.data()) + 4, p.size() - 4));
    }
    return texts;
  }

  static std::vector<int> types(const std::vector<Bytes>& packets) {
    std::vector<int> t;
    for (const Bytes& p : packets)
      t.push_back(p[1]);
    return t;
  }

  int mode_() {
    MutexLock lock(&directorLock);
    return mode;
  }
};

TEST_F(AutoDirectorTest, AutoWithoutCarsWaitsForThem) {
  command("auto");
  std::vector<Bytes> packets = sent();
  // The panel cleared, car reports asked for, the player list asked for,
  // the answer.
  EXPECT_THAT(types(packets),
              ElementsAre(ISP_BFN, ISP_SMALL, ISP_TINY, ISP_MSL));
  EXPECT_EQ(packets[1], (Bytes{8, ISP_SMALL, 0, SMALL_NLI, 50, 0, 0, 0}));
  EXPECT_EQ(packets[2], (Bytes{4, ISP_TINY, 201, TINY_NPL}));
  EXPECT_THAT(messages(packets), ElementsAre(HasSubstr("waiting for cars")));
  EXPECT_EQ(mode_(), kAutoMode);
  EXPECT_EQ(tick(), "");
  EXPECT_TRUE(sent().empty());
}

TEST_F(AutoDirectorTest, FirstShotIsOneCarCameraAndOneLine) {
  autoRace();
  EXPECT_EQ(tick(), "auto: Ann P1: leader\n");
  EXPECT_THAT(sent(), ElementsAre(carCamera(1, kViewTv)));
  EXPECT_EQ(tick(), "");
  EXPECT_TRUE(sent().empty());
}

TEST_F(AutoDirectorTest, AnswersCountTheCarsAndWarnOfTracking) {
  deliver(newPlayer(1, "Ann"));
  command("starttracking");
  sent();
  command("auto");
  EXPECT_THAT(messages(sent()),
              ElementsAre(HasSubstr("1 car"), HasSubstr("/o stoptracking")));
}

TEST_F(AutoDirectorTest, FreeCameraIsLeftBeforeTheShot) {
  autoRace();
  deliver(state(kStaReplay | kCppFreeView, 0.0f));
  EXPECT_EQ(tick(), "auto: Ann P1: leader\n");
  Bytes leave(32, 0);
  leave[0] = 32;
  leave[1] = ISP_CPP;
  leave[22] = 1;        // ViewPLID
  leave[23] = kViewTv;  // InGameCam; FOV, Time and Flags 0
  EXPECT_THAT(sent(), ElementsAre(leave, carCamera(1, kViewTv)));
}

TEST_F(AutoDirectorTest, OtherModesEndAutoMode) {
  for (const char* other : {"edit", "play"}) {
    SCOPED_TRACE(other);
    autoRace();
    tick();
    command(other);
    std::vector<Bytes> packets = sent();
    // Car reports are no longer wanted: the interval goes back to none.
    EXPECT_THAT(packets, ::testing::Contains(
                             Bytes{8, ISP_SMALL, 0, SMALL_NLI, 0, 0, 0, 0}));
    EXPECT_TRUE(messages(packets).empty());
    MutexLock lock(&directorLock);
    EXPECT_NE(mode, kAutoMode);
    EXPECT_EQ(carReportUsers, 0u);
    EXPECT_EQ(autoDirector.current(), std::nullopt);
  }
}

TEST_F(AutoDirectorTest, TrackingKeepsTheReportsWhenAutoModeEnds) {
  command("starttracking");
  command("auto");
  command("edit");
  std::vector<Bytes> packets = sent();
  EXPECT_EQ(std::count(packets.begin(), packets.end(),
                       Bytes{8, ISP_SMALL, 0, SMALL_NLI, 50, 0, 0, 0}),
            1);
  EXPECT_THAT(packets, ::testing::Not(::testing::Contains(
                           Bytes{8, ISP_SMALL, 0, SMALL_NLI, 0, 0, 0, 0})));
}

TEST_F(AutoDirectorTest, LockedCarLeavingReleasesTheLockOnTheConsole) {
  autoRace();
  tick();
  command("lock ci");
  EXPECT_THAT(messages(sent()), ElementsAre(HasSubstr("locked on ^7Cid")));
  EXPECT_EQ(tick(), "auto: Cid P3: a change of view\n");
  EXPECT_THAT(sent(), ElementsAre(carCamera(3, kViewTv)));
  EXPECT_EQ(deliver(header(ISP_PLL, 3, 4)),
            "auto: lock on Cid released: the car left the race\n");
  EXPECT_EQ(tick(), "auto: Ann P1: pits or left\n");
  // Nothing reached the screen.
  EXPECT_THAT(sent(), ElementsAre(carCamera(1, kViewTv)));
}

TEST_F(AutoDirectorTest, PitLaneCarIsLeftAtOnce) {
  autoRace();
  tick();
  sent();
  deliver(pitLane(1, 2));
  EXPECT_EQ(tick(), "auto: Bob P2: pits or left\n");
  EXPECT_THAT(sent(), ElementsAre(carCamera(2, kViewTv)));
}

TEST_F(AutoDirectorTest, IncidentIsShownOnTheNextTick) {
  autoRace();
  tick();
  sent();
  deliver(contact(2, 3, 30));
  EXPECT_EQ(tick(), "auto: Bob P2: incident with Cid\n");
  EXPECT_THAT(sent(), ElementsAre(carCamera(2, kViewTv)));
}

TEST_F(AutoDirectorTest, CommandAnswers) {
  struct Row {
    const char* command;
    const char* answer;  // a part of the one screen message
  } rows[] = {
      // Kept decoded, as a person reads it: without its colour.
      {"prefer ^1bob", "preferred drivers: ^7bob"},
      {"prefer Ann", "preferred drivers: ^7bob, Ann"},
      {"prefer ANN", "preferred drivers: ^7bob, Ann"},
      {"prefer  ", "/o prefer NAME"},
      {"prefer", "no preferred drivers"},
      {"lock Ann", "/o auto^1 first"},
      {"lock", "no car is locked"},
      {"autocams", "autocams: ^7tv"},
      {"autocams heli, follow", "autocams: ^7heli,follow"},
      {"autocams tv,zoom", "nothing changed"},
      {"autocams", "autocams: ^7heli,follow"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.command);
    command(row.command);
    EXPECT_THAT(messages(sent()), ElementsAre(HasSubstr(row.answer)));
  }
  EXPECT_EQ(mode_(), kEditMode);
}

// A name typed in another code page arrives as the simulator's bytes:
// decoded, it matches the player's name, decoded too; the console shows it
// as a person reads it, and the screen in the simulator's code pages, each
// name switched back to Latin-1 after it.
TEST_F(AutoDirectorTest, NamesTypedInOtherCodePages) {
  deliver(newPlayer(4, "^1^C\xC4\xEC\xE8\xF2\xF0\xE8\xE9 ^7\xC2\xEE\xEB"));
  deliver(newPlayer(5,
                    "^E\xA3ukasz ^LM\xFC"
                    "ller"));
  deliver(newPlayer(6, "JP^v^J\x83\x5E\x83\x69\x83\x4A"));
  command("auto");
  deliver(
      carReport({{4, 1, 600, kCciFirst}, {5, 2, 300}, {6, 3, 0, kCciLast}}));
  sent();
  struct Row {
    const char* name;
    std::string command;  // as the simulator sends it
    std::string console;
    std::string screen;  // the one message
  } rows[] = {
      {"Cyrillic, part of the name", "lock ^C\xC2\xEE\xEB",
       "lock: \u0414\u043C\u0438\u0442\u0440\u0438\u0439 "
       "\u0412\u043E\u043B\n",
       "^2locked on ^7^C\xC4\xEC\xE8\xF2\xF0\xE8\xE9 \xC2\xEE\xEB^L^2: "
       "^3/o lock^2 alone releases it"},
      {"Polish, the letter switched in by itself", "lock ^E\xA3ukasz",
       "lock: \u0141ukasz M\u00FCller\n",
       "^2locked on ^7^E\xA3ukasz M\xFC"
       "ller^L^2: ^3/o lock^2 alone "
       "releases it"},
      // 0x83 0x5E is one character: its '^' is no code.
      {"Japanese, a second byte that is '^'", "lock ^J\x83\x5E\x83\x69",
       "lock: JP|\u30BF\u30CA\u30AB\n",
       "^2locked on ^7JP^v^J\x83\x5E\x83\x69\x83\x4A^L^2: ^3/o lock^2 "
       "alone releases it"},
      {"the escape typed for |", "lock P^v", "lock: JP|\u30BF\u30CA\u30AB\n",
       "^2locked on ^7JP^v^J\x83\x5E\x83\x69\x83\x4A^L^2: ^3/o lock^2 "
       "alone releases it"},
      // The screen echoes what was typed as it came, not encoded again.
      {"no such driver", "lock ^C\xC0\xED\xED\xE0",
       "IS_MSO textmessage:lock ^C\xC0\xED\xED\xE0\n"
       "lock refused: no car matches \"\u0410\u043D\u043D\u0430\"\n",
       "^1no car matches ^3^C\xC0\xED\xED\xE0^1: nothing changed"},
      {"preferred, kept decoded", "prefer ^E\xA3ukasz", "prefer: \u0141ukasz\n",
       "^3preferred drivers: ^7^E\xA3ukasz^L"},
      {"a second, after one in another page",
       "prefer M\xFC"
       "ller",
       "prefer: \u0141ukasz, M\u00FCller\n",
       "^3preferred drivers: ^7^E\xA3ukasz^L, M\xFC"
       "ller"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string console = command(row.command);
    EXPECT_THAT(console, HasSubstr(row.console));
    EXPECT_THAT(messages(sent()), ElementsAre(row.screen));
  }
}

TEST_F(AutoDirectorTest, LockNeedsAMatchingCar) {
  autoRace();
  tick();
  command("lock zed");
  EXPECT_THAT(messages(sent()), ElementsAre(HasSubstr("no car matches ^3zed")));
  EXPECT_EQ(tick(), "");
  command("lock");
  EXPECT_THAT(messages(sent()), ElementsAre(HasSubstr("no car is locked")));
  command("lock bob");
  command("lock");
  EXPECT_THAT(messages(sent()),
              ElementsAre(HasSubstr("locked on"), HasSubstr("released")));
}

TEST_F(AutoDirectorTest, CommandListHasTheAutoDirector) {
  command("commands");
  std::vector<std::string> texts = messages(sent());
  ASSERT_EQ(texts.size(), 8u);
  EXPECT_THAT(texts[4], HasSubstr("/o autocams"));
  EXPECT_THAT(texts[5], HasSubstr("/o scan"));
  EXPECT_THAT(texts[6], HasSubstr("/o film"));
  EXPECT_THAT(texts[7], HasSubstr("/o recorder"));
  EXPECT_THAT(texts[7], HasSubstr("/o graphics"));
  command("help");
  EXPECT_EQ(messages(sent()).size(), 4u);
}

// Reports that are short, cut or odd: each is read within its Size, and the
// director goes on.
TEST_F(AutoDirectorTest, ShortIsNplIsDropped) {
  Bytes cut = newPlayer(5, "Eve");
  cut.resize(32);
  cut[0] = 32;
  EXPECT_EQ(deliver(cut), "dropped short packet: type 21, size 32\n");
  command("auto");
  deliver(carReport({{5, 1, 0}}));
  EXPECT_EQ(tick(), "auto: car 5 P1: leader\n");
}

TEST_F(AutoDirectorTest, NameWithoutAZeroIsReadToItsEnd) {
  deliver(newPlayer(4, std::string(30, 'x')));
  command("auto");
  deliver(carReport({{4, 1, 0}}));
  // Built by appending: g++ 12 at -O3 misreads a literal before a
  // std::string as an overlapping copy (-Warray-bounds).
  std::string expected = "auto: ";
  expected.append(24, 'x');
  expected += " P1: leader\n";
  EXPECT_EQ(tick(), expected);
}

TEST_F(AutoDirectorTest, ContactCutInHalfIsDropped) {
  autoRace();
  tick();
  Bytes cut = contact(2, 3, 100);
  cut.resize(20);
  cut[0] = 20;
  EXPECT_EQ(deliver(cut), "dropped short packet: type 50, size 20\n");
  EXPECT_EQ(tick(), "");
}

TEST_F(AutoDirectorTest, ShortRaceReportsAreDropped) {
  autoRace();
  tick();
  EXPECT_EQ(deliver(header(ISP_PLA, 1, 4)),
            "dropped short packet: type 28, size 4\n");
  EXPECT_EQ(tick(), "");
  // IS_PLL is its four-byte header.
  EXPECT_EQ(deliver(header(ISP_PLL, 1, 4)), "");
  EXPECT_EQ(tick(), "auto: Bob P2: pits or left\n");
}

TEST_F(AutoDirectorTest, NeverAnnouncedCarsAndContactsAreNamedByPlid) {
  command("auto");
  deliver(carReport({{9, 2, 0}, {7, 1, 600}}));
  deliver(contact(9, 200, 50));
  EXPECT_EQ(tick(), "auto: car 9 P2: incident with car 200\n");
}

TEST_F(AutoDirectorTest, ReportRecordsPastSizeAreNotRead) {
  command("auto");
  // Two records and NumC 8, the packet ending inside the second: only the
  // first is whole.
  Bytes report = carReport({{6, 2, 0}, {8, 1, 600}});
  report[3] = 8;
  report.resize(40);
  report[0] = 40;
  deliver(report);
  EXPECT_EQ(tick(), "auto: car 6 P2: a change of view\n");
}

TEST_F(AutoDirectorTest, SetThatNeverEndsStallsNothing) {
  autoRace();
  EXPECT_EQ(tick(), "auto: Ann P1: leader\n");
  deliver(carReport({{4, 1, 900, kCciFirst}}));
  for (int i = 0; i < 300; ++i)
    deliver(carReport({{static_cast<byte>(10 + i % 200), 2, 0}}));
  // The open set was given up; the packets since are sets of their own, and
  // the leader is no longer among them.
  EXPECT_THAT(tick(), HasSubstr(": pits or left\n"));
}

}  // namespace
