// The plan, film and recorder commands' refusals: each bad word is answered on
// the screen and the console and starts nothing. Here no folder exists, so a
// good command ends at "not available"; planning and filming themselves are
// race_planner_test's, film_recording_test's, film_test's and the end-to-end
// tests'. What the planner's thread says of the plan it made, or could not
// make, is told last.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "director.h"
#include "file_names.h"
#include "linked_director_test.h"
#include "plan_store.h"
#include "race_log_file.h"
#include "race_store.h"
#include "race_test_records.h"
#include "test_folder.h"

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
      // "for" begins the driver's name, as a word of its own.
      {"plan x for", "plan refused: no driver named after \"for\"",
       "^1plan: name the driver after ^3for"},
      {"plan x 5 for  ", "plan refused: no driver named after \"for\"",
       "^1plan: name the driver after ^3for"},
      {"plan x five for Kai",
       "plan refused: \"five\" is not a whole number from 1 to 120",
       "^1plan: MINUTES is a whole number from 1 to 120"},
      {"plan x forward",
       "plan refused: \"forward\" is not a whole number from 1 to 120",
       "^1plan: MINUTES is a whole number from 1 to 120"},
      {"plan x 5 for Kai 0 for", "plan: not made: no plans folder in this run",
       "^1plan: not written: saving is not available"},
      // Good words, but this run has no folders.
      {"plan x 5", "plan: not made: no plans folder in this run",
       "^1plan: not written: saving is not available"},
      {"plan x for Kai Moreno", "plan: not made: no plans folder in this run",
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

// makePlan, as the planner's thread runs it, on a race of a minute: three
// cars 2 s apart on a straight, Ann, Ben and Eve.
class MakePlanTest : public PlanCommandsTest {
 protected:
  MakePlanTest()
      : root_(freshTestFolder("shotwright-make-plan")),
        races_((root_ / "races").string()),
        plans_((root_ / "plans").string()) {}

  ~MakePlanTest() override { std::filesystem::remove_all(root_); }

  void SetUp() override {
    PlanCommandsTest::SetUp();
    using namespace race_test;
    LogBuilder b;
    b.start(0, rst(0, 0, 0)).covered(0, 6000);
    const char* names[] = {"Ann", "Ben", "Eve"};
    for (byte plid = 1; plid <= 3; ++plid)
      b.joined(0, plid, names[plid - 1]);
    for (ReplayCs t = 0; t <= 6000; t += 20) {
      b.set(t, wholeSet({car(1, 1, 10000), car(2, 2, 9800), car(3, 3, 9600)}));
    }
    std::string error;
    ASSERT_TRUE(races_.write("race", raceLogToJson(b.build()), "", &error))
        << error;
  }

  // Makes the plan of |job|; returns the console's lines.
  std::string make(PlanJob job, bool made) {
    job.input.race = job.race;
    CaptureStdout out;
    std::string error;
    EXPECT_EQ(made, makePlan(races_, plans_, job, &error)) << error;
    return out.text();
  }

  std::vector<std::string> planFiles() const {
    std::vector<std::string> names;
    if (std::filesystem::exists(root_ / "plans")) {
      for (const auto& f : std::filesystem::directory_iterator(root_ / "plans"))
        names.push_back(f.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  std::filesystem::path root_;
  RaceStore races_;
  PlanStore plans_;
};

TEST_F(MakePlanTest, SaysWhatItPlansOnceItHasTheRace) {
  const std::string log = races_.logPath("race");
  const std::string plan = plans_.planPath("race-1min");
  // A race of exactly the reel's length is the reel, not a shorter race.
  const std::string lines = make(PlanJob{"race", "race-1min", "", {}}, true);
  EXPECT_TRUE(lines.starts_with("plan: planning " + log + " as " + plan +
                                "\nplan: 1:00 in 1 stretch, "))
      << lines;
  EXPECT_EQ(std::string::npos, lines.find("shorter")) << lines;

  // No log: no word of planning.
  const std::string gone = make(PlanJob{"gone", "gone", "", {}}, false);
  EXPECT_TRUE(gone.starts_with("plan failed: ")) << gone;
  EXPECT_EQ(std::string::npos, gone.find("planning")) << gone;
  screen();
}

TEST_F(MakePlanTest, AShorterRaceIsSaidOnALineOfItsOwnOnTheScreen) {
  PlanJob job{"race", "race-10min", "", {}};
  job.input.minutes = 10;
  const std::string lines = make(job, true);
  const std::string path = plans_.planPath("race-10min");
  EXPECT_NE(std::string::npos,
            lines.find("; " + path +
                       " (the whole race: it is shorter than 10 "
                       "min)\n"))
      << lines;
  const std::vector<std::string> texts = screen();
  ASSERT_EQ(2u, texts.size());
  EXPECT_TRUE(texts[0].starts_with("plan: 1:00 in 1 stretch, ")) << texts[0];
  EXPECT_EQ("plan: the whole race: it is shorter than 10 min", texts[1]);
}

TEST_F(MakePlanTest, AReelOfOneDriver) {
  PlanJob job{"race", "race-1min", "ev", {}};
  job.input.minutes = 1;
  const std::string lines = make(job, true);
  const std::string path = plans_.planPath("race-1min-Eve");
  EXPECT_TRUE(lines.starts_with("plan: planning " + races_.logPath("race") +
                                " as " + path + "\n"))
      << lines;
  EXPECT_NE(std::string::npos, lines.find("; " + path + "\n")) << lines;
  EXPECT_NE(std::string::npos, lines.find("\nplan: Eve on the screen "))
      << lines;
  EXPECT_EQ(
      (std::vector<std::string>{"race-1min-Eve.json", "race-1min-Eve.svg"}),
      planFiles());
  screen();
}

TEST_F(MakePlanTest, NoDriverMatchesWritesNothing) {
  const std::string line =
      "plan: no driver matches Zed in " + races_.logPath("race");
  EXPECT_EQ(line + "\n", make(PlanJob{"race", "race", "Zed", {}}, false));
  EXPECT_EQ(std::vector<std::string>{"^1" + line}, screen());
  EXPECT_EQ(std::vector<std::string>{}, planFiles());
  MutexLock lock(&directorLock);
  EXPECT_FALSE(planBusy);
}

}  // namespace
