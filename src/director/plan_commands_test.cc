// The plan, film and recorder commands' refusals: each bad word is answered on
// the screen and the console and starts nothing. Here no folder exists, so a
// good command ends at "not available"; planning and filming themselves are
// race_planner_test's, film_recording_test's, film_test's and the end-to-end
// tests'.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "director.h"
#include "file_names.h"
#include "linked_director_test.h"

namespace {

using Bytes = LinkedDirectorTest::Bytes;

class PlanCommandsTest : public LinkedDirectorTest {
 protected:
  // The console lines after the command's echo.
  std::string command(const std::string& text) {
    std::string lines = deliver(chatPacket(text));
    return lines.substr(lines.find('\n') + 1);
  }

  // The texts of the screen messages sent since the last call.
  std::vector<std::string> screen() {
    std::vector<std::string> texts;
    for (const Bytes& p : sent()) {
      EXPECT_EQ(ISP_MSL, p[1]) << "only messages are sent";
      if (p[1] == ISP_MSL)
        texts.push_back(
            textOf(reinterpret_cast<const char*>(p.data() + 4), p.size() - 4));
    }
    return texts;
  }
};

TEST_F(PlanCommandsTest, BadWordsAreRefused) {
  const std::string rule = kSequenceNameRule;
  struct Case {
    const char* typed;
    std::string console;
    std::string screen;
  } cases[] = {
      {"plan", "plan refused: \"\" is not a name: " + rule, "^1" + rule},
      {"plan ../x", "plan refused: \"../x\" is not a name: " + rule,
       "^1" + rule},
      {"plan x 0", "plan refused: \"0\" is not a whole number from 1 to 120",
       "^1plan: MINUTES is a whole number from 1 to 120"},
      {"plan x 121",
       "plan refused: \"121\" is not a whole number from 1 to 120",
       "^1plan: MINUTES is a whole number from 1 to 120"},
      {"plan x 5.0",
       "plan refused: \"5.0\" is not a whole number from 1 to 120",
       "^1plan: MINUTES is a whole number from 1 to 120"},
      {"plan x -5", "plan refused: \"-5\" is not a whole number from 1 to 120",
       "^1plan: MINUTES is a whole number from 1 to 120"},
      {"plan x 5 6",
       "plan refused: \"5 6\" is not a whole number from 1 to 120",
       "^1plan: MINUTES is a whole number from 1 to 120"},
      {"plan x ", "plan refused: \"\" is not a whole number from 1 to 120",
       "^1plan: MINUTES is a whole number from 1 to 120"},
      {"plan abcdefghijabcdefghijabcdefghijabcdefg 10",
       "plan refused: \"abcdefghijabcdefghijabcdefghijabcdefg-10min\" is not "
       "a name: " +
           rule,
       "^1plan: the plan's name abcdefghijabcdefghijabcdefghijabcdefg-10min "
       "is too long"},
      // Good words, but this run has no folders.
      {"plan x 5", "plan: not made: no plans folder in this run",
       "^1plan: not written: saving is not available"},
      {"film x", "film refused: no plans folder in this run",
       "^1film: plans are not available in this run"},
      // The recorder: a bad word, and no connection to OBS in this run.
      {"recorder of", "recorder refused: \"of\" is not on or off",
       "^1recorder: ^3/o recorder^1 [on|off]"},
      {"recorder", "recorder: the recorder is not available in this run",
       "^1recorder: the recorder is not available in this run"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(c.console + "\n", command(c.typed));
    EXPECT_EQ(std::vector<std::string>{c.screen}, screen());
    MutexLock lock(&directorLock);
    EXPECT_FALSE(planBusy);
    EXPECT_EQ(kEditMode, mode);
  }
}

TEST_F(PlanCommandsTest, TheRecorderIsOnUnlessTurnedOff) {
  {
    MutexLock lock(&directorLock);
    EXPECT_TRUE(recorder.wanted);
  }
  EXPECT_EQ("recorder: off: films record nothing\n", command("recorder off"));
  EXPECT_EQ(std::vector<std::string>{"^2recorder: off: films record nothing"},
            screen());
  {
    MutexLock lock(&directorLock);
    EXPECT_FALSE(recorder.wanted);
  }
  EXPECT_EQ("recorder: on: films record with OBS\n", command("recorder on"));
  screen();
  MutexLock lock(&directorLock);
  EXPECT_TRUE(recorder.wanted);
}

}  // namespace
