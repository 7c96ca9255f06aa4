// End-to-end tests of the chat commands: which texts are commands, the
// help lines, and "play" and "edit" on the panel.
#include <gtest/gtest.h>

#include "e2e_fixture.h"

namespace {

TEST_F(DirectorTest, HelpSendsTheFourLines) {
  std::size_t from = sim_.packetCount();
  command("help");
  // Only the last of the four help lines contains "CTRL", so its arrival means the other three are
  // already recorded and can be counted.
  ASSERT_GE(sim_.waitFor(
                [](const SimPacket& q) {
                  return messageText(q).find("CTRL") != std::string::npos;
                },
                kWait, from),
            0);
  std::vector<SimPacket> msl =
      packetsFrom(from, [](const SimPacket& q) { return q.type() == ISP_MSL; });
  ASSERT_EQ(4u, msl.size());
  const char* expected[] = {
      "^1[New Camera] = ^3insert new camera with current view at current time",
      "^1[LEFT-click camera] = ^3go to clicked camera's view & time",
      ("^1[RIGHT-click camera] = ^3update clicked camera with current view & "
       "time"),
      "^1CTRL + [click camera] = ^3delete clicked camera",
  };
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(132, msl[i].size());
    EXPECT_EQ(0, msl[i].reqi());
    EXPECT_EQ(0, msl[i].byte3());
    EXPECT_EQ(expected[i], messageText(msl[i]));
  }
}

// Every text typed as MSO_O is logged, but only an exact match acts: a capital, a stray space or
// an extra word is enough to miss. "help" under the other three user types must not even be
// logged.
TEST_F(DirectorTest, OnlyExactSlashOWordsAreCommands) {
  std::size_t from = sim_.packetCount();
  std::size_t line = program_->lineCount();
  struct Case {
    const char* text;
    byte userType;
  } cases[] = {
      {"Help", MSO_O},      {"help ", MSO_O},         {" help", MSO_O},
      {"play now", MSO_O},  {"help", MSO_USER},       {"help", MSO_SYSTEM},
      {"help", MSO_PREFIX}, {"starttracking", MSO_O}, {"stoptracking", MSO_O},
      {"gettime", MSO_O},
  };
  // These go out through sendMso because command() waits for a log line, which the last three
  // kinds of "help" never produce.
  for (const Case& c : cases)
    ASSERT_TRUE(sendMso(sim_, c.text, c.userType));
  command("edit");  // a marker, which redraws
  waitForPanel(from, -1);
  // The whole list is compared, so an extra line fails too: seven logged texts, two "msg==" lines
  // and the marker.
  EXPECT_EQ((std::vector<std::string>{
                "IS_MSO textmessage:Help", "IS_MSO textmessage:help ",
                "IS_MSO textmessage: help", "IS_MSO textmessage:play now",
                "IS_MSO textmessage:starttracking", "msg==starttracking",
                "IS_MSO textmessage:stoptracking", "msg==stoptracking",
                "IS_MSO textmessage:gettime", "IS_MSO textmessage:edit"}),
            linesFrom(line));
  // Nothing was sent but requests, the car-report interval that tracking
  // asks for and gives back, and the redraw of "edit".
  std::vector<std::uint32_t> intervals;
  // A help answer would be an ISP_MSL packet, which fits none of the kinds accepted here, so a
  // near miss that acted as "help" fails the test.
  for (const SimPacket& q :
       packetsFrom(from, [](const SimPacket&) { return true; })) {
    if (q.type() == ISP_SMALL) {
      intervals.push_back(q.as<IS_SMALL>().UVal);
      continue;
    }
    EXPECT_TRUE(isBackground(q) || isClear(q) || isButton(q)) << int{q.type()};
  }
  EXPECT_EQ((std::vector<std::uint32_t>{kCarReportIntervalMs, 0}), intervals);
}

TEST_F(DirectorTest, PlayClearsThePanelAndEditRedrawsIt) {
  capture(1, 100);
  // Taken after capture() has returned, so the panel drawn for the new camera is not counted
  // against "play".
  std::size_t from = sim_.packetCount();
  command("play");
  command("gettime");  // marker
  std::vector<SimPacket> drawn =
      packetsFrom(from, [](const SimPacket& q) { return !isBackground(q); });
  ASSERT_FALSE(drawn.empty());
  EXPECT_TRUE(isClear(drawn[0]));
  for (const SimPacket& q : drawn)
    EXPECT_FALSE(isButton(q));

  from = sim_.packetCount();
  command("edit");
  // Stamp 100 is one second, so the camera's button reads "cam ^50 ^3at 100^4(0min1^4)".
  EXPECT_EQ((std::vector<std::string>{"^2new cam here", camText(0, 100, true)}),
            texts(waitForPanel(from, 0)));
}

}  // namespace
