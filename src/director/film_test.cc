// The film command's check of its files off the director lock: what the
// console says for a run of commands is the same whether the files are
// read at once under the lock (no film checker) or on the checker's
// thread, each command after the one before; a mode switch or the end of
// the connection drops the commands not begun yet. The checker here is
// never started, so that the test itself reports each check back, as the
// checker's thread would, at the moment it chooses.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "director.h"
#include "latest_writer.h"
#include "linked_director_test.h"
#include "plan_store.h"
#include "race_store.h"
#include "test_folder.h"

namespace {

// Two stretches, 12 s and 5 s, for a race whose log is not at hand.
constexpr char kPlan[] =
    R"({"format": "shotwright-plan", "version": 1, "race": "gone",)"
    R"( "replay": "x", "stretches": [{"from": 1000, "to": 2200},)"
    R"( {"from": 3000, "to": 3500}], "shots": [)"
    R"({"time": 1000, "plid": 1, "driver": "", "camera": "tv",)"
    R"( "why": "the start"},)"
    R"({"time": 3000, "plid": 2, "driver": "", "camera": "heli",)"
    R"( "why": "battle for P2"}]})";

class FilmCheckTest : public LinkedDirectorTest {
 protected:
  FilmCheckTest()
      : root_(freshTestFolder("shotwright-film")),
        plans_((root_ / "plans").string()),
        races_((root_ / "races").string()),
        checker_([](const FilmCheck&, std::string*) { return true; }),
        thread_([this](const FilmCheck& check, std::string* error) {
          return checkFilm(races_, plans_, check, error);
        }) {}

  ~FilmCheckTest() override { std::filesystem::remove_all(root_); }

  void SetUp() override {
    LinkedDirectorTest::SetUp();
    std::filesystem::create_directories(root_ / "plans");
    for (const char* name : {"a", "b"})
      std::ofstream(root_ / "plans" / (std::string(name) + ".json")) << kPlan;
    MutexLock lock(&directorLock);
    services.planStore = &plans_;
    services.raceStore = &races_;
  }

  void TearDown() override {
    {
      CaptureStdout quiet;
      MutexLock lock(&directorLock);
      endFilm("the test ends");
    }
    LinkedDirectorTest::TearDown();
  }

  // The film commands are checked on the (idle) checker, or at once.
  void checkOffTheLock(bool off) {
    MutexLock lock(&directorLock);
    services.filmChecker = off ? &checker_ : nullptr;
  }

  // Types "/o |text|"; returns the console's lines after the echo.
  std::string command(const std::string& text) {
    std::string lines = deliver(chatPacket(text));
    return lines.substr(lines.find('\n') + 1);
  }

  // The film command being checked.
  FilmCheck checking() {
    MutexLock lock(&directorLock);
    EXPECT_FALSE(film.checks.empty());
    return film.checks.empty() ? FilmCheck() : film.checks.front();
  }

  // Reports |check| back as the checker's thread does; returns the console's
  // lines.
  std::string reportBack(const FilmCheck& check, bool began) {
    CaptureStdout out;
    std::string error;
    EXPECT_EQ(began, checkFilm(races_, plans_, check, &error)) << error;
    return out.text();
  }

  std::string path(const char* name) const { return plans_.planPath(name); }
  std::string unchecked() const {
    return "film: the cars are not checked: " + races_.logPath("gone") +
           ": no such file\n";
  }
  std::string begun(const char* name) const {
    return unchecked() + "film: " + path(name) +
           ": 0:17 in 2 stretches, 2 shots\n";
  }

  // Waits until film |name| runs with no command waiting; false after 10 s.
  bool waitForFilm(const std::string& name) {
    for (int ms = 0; ms < kLinkWaitMs; ++ms) {
      {
        MutexLock lock(&directorLock);
        if (film.checks.empty() && film.run.running() && film.name == name)
          return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }

  std::filesystem::path root_;
  PlanStore plans_;
  RaceStore races_;
  FilmChecker checker_;  // never started
  FilmChecker thread_;   // the checker's thread, when a test starts it
};

TEST_F(FilmCheckTest, AFilmBeginsAsItWouldUnderTheLock) {
  checkOffTheLock(false);
  EXPECT_EQ(begun("a"), command("film a"));
  MutexLock lock(&directorLock);
  EXPECT_EQ(kFilmMode, mode);
  EXPECT_TRUE(film.run.running());
}

TEST_F(FilmCheckTest, OffTheLockTheFilmBeginsWhenTheCheckReportsBack) {
  checkOffTheLock(true);
  EXPECT_EQ("", command("film a"));
  {
    MutexLock lock(&directorLock);
    EXPECT_EQ(kEditMode, mode);
    EXPECT_FALSE(film.run.running());
  }
  EXPECT_EQ(begun("a"), reportBack(checking(), true));
  MutexLock lock(&directorLock);
  EXPECT_EQ(kFilmMode, mode);
  EXPECT_TRUE(film.run.running());
  EXPECT_TRUE(film.checks.empty());
}

TEST_F(FilmCheckTest, CommandsAreCheckedInTurn) {
  const std::string refused =
      "film refused: " + path("none") + ": no such file\n";
  // Under the lock, each command in turn.
  checkOffTheLock(false);
  std::string atOnce = command("film a");
  atOnce += command("film none");
  atOnce += command("film b");
  EXPECT_EQ(begun("a") + refused + unchecked() +
                "film: a ended: a new film begins\nfilm: " + path("b") +
                ": 0:17 in 2 stretches, 2 shots\n",
            atOnce);
  {
    CaptureStdout quiet;
    MutexLock lock(&directorLock);
    endFilm("the test goes on");
  }
  // Off it, a command waits until the one before has reported back.
  checkOffTheLock(true);
  EXPECT_EQ("", command("film a"));
  EXPECT_EQ("", command("film none"));
  EXPECT_EQ("", command("film b"));
  std::string inTurn = reportBack(checking(), true);
  inTurn += reportBack(checking(), false);
  inTurn += reportBack(checking(), true);
  EXPECT_EQ(atOnce, inTurn);
}

TEST_F(FilmCheckTest, OnTheCheckersThreadTheLinesAreTheSame) {
  ASSERT_TRUE(thread_.start());
  {
    MutexLock lock(&directorLock);
    services.filmChecker = &thread_;
  }
  std::string lines;
  {
    // The thread says what it says under the director lock, after the
    // commands and before the film runs. The commands are handed over
    // without a capture of their own: the thread may report back while the
    // next command is handled, and its lines belong to this capture.
    CaptureStdout out;
    for (const char* text : {"film a", "film none", "film b"}) {
      receive(chatPacket(text));
      MutexLock lock(&directorLock);
      dispatchPacket();
    }
    ASSERT_TRUE(waitForFilm("b"));
    lines = out.text();
  }
  const std::string echo = "/o film ";
  const std::string message = "IS_MSO textmessage:";
  std::string said;
  for (std::size_t at = 0; at < lines.size();) {
    const std::size_t end = lines.find('\n', at) + 1;
    if (lines.compare(at, echo.size(), echo) != 0 &&
        lines.compare(at, message.size(), message) != 0)
      said += lines.substr(at, end - at);
    at = end;
  }
  EXPECT_EQ(begun("a") + "film refused: " + path("none") + ": no such file\n" +
                unchecked() + "film: a ended: a new film begins\nfilm: " +
                path("b") + ": 0:17 in 2 stretches, 2 shots\n",
            said);
  thread_.stop();
}

TEST_F(FilmCheckTest, AModeSwitchDropsTheCommandsNotBegun) {
  checkOffTheLock(true);
  EXPECT_EQ("", command("film a"));
  const FilmCheck a = checking();
  EXPECT_EQ("", command("film b"));
  EXPECT_EQ(
      "film: a not begun: film mode ends\nfilm: b not begun: film mode ends\n",
      command("edit"));
  // The check under way reports back to no one.
  EXPECT_EQ("", reportBack(a, false));
  // A command after the switch is checked anew.
  EXPECT_EQ("", command("film b"));
  const FilmCheck b = checking();
  EXPECT_EQ("", reportBack(a, false));
  EXPECT_EQ(begun("b"), reportBack(b, true));
  MutexLock lock(&directorLock);
  EXPECT_EQ(kFilmMode, mode);
}

TEST_F(FilmCheckTest, TheEndOfTheConnectionDropsTheCheck) {
  checkOffTheLock(true);
  EXPECT_EQ("", command("film a"));
  const FilmCheck a = checking();
  {
    // The packet loop has ended: the check reports back to no one, and
    // the end of the run drops it.
    MutexLock lock(&directorLock);
    timerStop = true;
  }
  EXPECT_EQ("", reportBack(a, false));
  CaptureStdout out;
  {
    MutexLock lock(&directorLock);
    endFilm("ended with the connection");
    EXPECT_FALSE(film.run.running());
    EXPECT_TRUE(film.checks.empty());
  }
  EXPECT_EQ("film: a not begun: ended with the connection\n", out.text());
}

}  // namespace
