// Filming with a real OBS Studio recording: the real program against the
// stand-in simulator and a headless OBS (obs_server.h). A short plan of two
// stretches films into exactly one video as long as the plan, the jump cut
// out, with its chapters timed in the video; a wrong password films without
// recording; OBS killed in the middle of a film leaves the film to go on. A
// replay at twice its speed is said and recorded on; moves of the replay
// that take seconds, as a multiplayer replay's do, are not in the video.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "insim_ids.h"
#include "obs_server.h"
#include "race.h"
#include "replay_move.h"
#include "world_fixture.h"

namespace {

namespace fs = std::filesystem;

// The plan: two stretches of 12 s and 5 s with a jump between them, filmed
// at the replay's own speed, so that the video is 17 s long. Video sites
// take chapters 10 s long at least: the second stretch's is 5 s.
constexpr double kPlanSeconds = 17.0;
// How long OBS may take to open its port, start, pause and stop.
constexpr int kObsWait = 30000;

class RecorderTest : public WorldSessionTest {
 protected:
  void SetUp() override {
    if (!ObsServer::available())
      GTEST_SKIP() << "obs or xvfb-run is not installed";
    options_.race = true;
    WorldSessionTest::SetUp();
  }

  fs::path folder() const { return fs::path(program_.workingDirectory()); }

  // Starts OBS with |password| and tells the program where it is, with
  // |given| as the password in settings.json.
  void startObs(const std::string& password, const std::string& given) {
    obs_ = std::make_unique<ObsServer>(password);
    std::string error;
    ASSERT_TRUE(obs_->start(&error)) << error;
    std::ofstream settings(folder() / "settings.json", std::ios::binary);
    settings << "{\"obs\": {\"host\": \"127.0.0.1\", \"port\": " << obs_->port()
             << ", \"password\": \"" << given << "\"}}\n";
  }

  // Writes plan "short": Ann's start, then a jump to a battle.
  void writePlan() {
    const std::vector<RaceDriver>& drivers = world_->race()->drivers();
    ASSERT_GE(drivers.size(), 2u);
    std::ostringstream plan;
    plan << R"({"format": "shotwright-plan", "version": 1, "race": "none",)"
         << R"( "replay": "x", "stretches": [{"from": 1000, "to": 2200},)"
         << R"( {"from": 3000, "to": 3500}], "shots": [)"
         << R"({"time": 1000, "plid": )" << int{drivers[0].plid}
         << R"(, "driver": "", "camera": "tv", "why": "the start"},)"
         << R"({"time": 3000, "plid": )" << int{drivers[1].plid}
         << R"(, "driver": "", "camera": "heli",)"
         << R"json( "why": "battle for P2 (gap 0.5 s)"}]})json";
    fs::create_directories(folder() / "plans");
    std::ofstream out(folder() / "plans" / "short.json", std::ios::binary);
    out << plan.str();
  }

  // Types "/o |text|" and waits for a console line that begins with
  // |beginning|; returns it, or "" after |timeoutMs|.
  std::string chatUntil(const std::string& text, const std::string& beginning,
                        int timeoutMs) {
    const std::size_t from = program_.lineCount();
    chat(text);
    return lineFrom(from, beginning, timeoutMs);
  }

  std::string lineFrom(std::size_t from, const std::string& beginning,
                       int timeoutMs) {
    const long at = program_.waitForLine(
        [&](const std::string& l) { return l.starts_with(beginning); },
        timeoutMs, from);
    EXPECT_GE(at, 0) << "no line \"" << beginning << "...\"";
    return at < 0 ? "" : program_.lines()[static_cast<std::size_t>(at)];
  }

  // The lines of the program that hold |text|.
  int linesHolding(const std::string& text) const {
    int n = 0;
    for (const std::string& line : program_.lines())
      n += line.find(text) != std::string::npos ? 1 : 0;
    return n;
  }

  // Films plan "short" with the replay at |speed| and waits for its end,
  // each move of the replay taking up to |moveMs|; returns the "film: done:"
  // line, or "" when it did not come.
  std::string filmShort(double speed, int moveMs = 0) {
    writePlan();
    std::string error;
    EXPECT_TRUE(world_->setSpeed(speed, &error)) << error;
    const std::size_t from = program_.lineCount();
    chat("film short");
    const std::string ready =
        lineFrom(from, "film: short ready: ", kObsWait + moveMs);
    EXPECT_NE(std::string::npos, ready.find("; OBS records into")) << ready;
    // The program rolls the replay itself once OBS records: no hand here.
    return lineFrom(from, "film: done: 0:17 filmed into ",
                    static_cast<int>(kPlanSeconds * 1000 / speed) +
                        2 * kObsWait + 3 * moveMs);
  }

  // The console's lines that begin with |beginning|.
  std::vector<std::string> linesStarting(const std::string& beginning) const {
    std::vector<std::string> found;
    for (const std::string& line : program_.lines())
      if (line.starts_with(beginning))
        found.push_back(line);
    return found;
  }

  std::string chapters() const {
    std::ifstream in(folder() / "plans" / "short.chapters.txt",
                     std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  void TearDown() override {
    if (HasFailure())
      for (const std::string& line : program_.lines())
        if (line.starts_with("film: ") || line.starts_with("recorder"))
          std::cerr << "  program: " << line << "\n";
    WorldSessionTest::TearDown();
  }

  std::unique_ptr<ObsServer> obs_;
};

TEST_F(RecorderTest, FilmsAShortPlanIntoOneCutVideoWithChapters) {
  startObs("pass word-1", "pass word-1");
  const std::string found = chatUntil("recorder", "recorder: ", kObsWait);
  EXPECT_TRUE(found.starts_with("recorder: OBS ")) << found;
  EXPECT_TRUE(found.ends_with(" ready, recording into " + obs_->recordFolder()))
      << found;

  writePlan();
  std::string error;
  ASSERT_TRUE(world_->setSpeed(1.0, &error)) << error;
  const std::size_t from = program_.lineCount();
  chat("film short");
  const std::string ready = lineFrom(from, "film: short ready: ", kObsWait);
  EXPECT_NE(std::string::npos, ready.find("; OBS records into")) << ready;
  // Debian's OBS has no browser source: the line says where the page is.
  EXPECT_TRUE(ready.ends_with(
      ", then the replay rolls; graphics: OBS here has no browser source; "
      "add http://127.0.0.1:29990/overlay as one"))
      << ready;
  // The program rolls the replay itself once OBS records: no hand here.
  const std::string done =
      lineFrom(from, "film: done: 0:17 filmed into ",
               static_cast<int>(kPlanSeconds * 1000) + 2 * kObsWait);
  ASSERT_NE("", done);

  const std::vector<std::string> videos = obs_->recordings();
  ASSERT_EQ(1u, videos.size());
  EXPECT_EQ("film: done: 0:17 filmed into " + videos[0], done);
  // The jump is cut out: the video is as long as the plan.
  const double seconds = ObsServer::videoSeconds(videos[0]);
  EXPECT_NEAR(kPlanSeconds, seconds, 1.0) << videos[0];

  // The chapters: the start at 0:00, the second stretch where the video
  // reached it, 12 s in. They are written once the film has said it is
  // done, and the line after says where.
  ASSERT_NE("", lineFrom(from, "film: chapters in ", kObsWait));
  const std::string text = chapters();
  ASSERT_TRUE(text.starts_with("0:00 Start\n")) << text;
  const std::size_t second = text.find('\n') + 1;
  ASSERT_NE(std::string::npos, text.find(" Battle for P2\n", second)) << text;
  const int at = std::stoi(text.substr(second + 2, 2));
  EXPECT_NEAR(12, at, 1) << text;
  EXPECT_EQ("", failure());
}

TEST_F(RecorderTest, AWrongPasswordIsSaidAndTheFilmRunsWithoutRecording) {
  startObs("the-right-one", "not-the-right-one");
  EXPECT_EQ("recorder: OBS refused the password from settings.json",
            chatUntil("recorder", "recorder: ", kObsWait));

  writePlan();
  std::string error;
  ASSERT_TRUE(world_->setSpeed(4.0, &error)) << error;
  const std::size_t from = program_.lineCount();
  chat("film short");
  const std::string ready = lineFrom(from, "film: short ready: ", kObsWait);
  EXPECT_TRUE(
      ready.ends_with("; unpause the replay to roll; recorder off: OBS "
                      "refused the password from settings.json"))
      << ready;
  // Without the recorder the chapters come from the plan, at once.
  EXPECT_EQ("0:00 Start\n0:12 Battle for P2\n", chapters());
  world_->resume();
  EXPECT_NE("", lineFrom(from, "film: done: 0:17 filmed", kObsWait));
  EXPECT_TRUE(obs_->recordings().empty());
  // Neither password ever reaches the console.
  EXPECT_EQ(0, linesHolding("not-the-right-one"));
  EXPECT_EQ(0, linesHolding("the-right-one"));
  EXPECT_EQ("", failure());
}

TEST_F(RecorderTest, ObsKilledMidFilmTheFilmGoesOnAndSaysSoOnce) {
  startObs("", "");
  writePlan();
  std::string error;
  ASSERT_TRUE(world_->setSpeed(1.0, &error)) << error;
  const std::size_t from = program_.lineCount();
  chat("film short");
  ASSERT_NE("", lineFrom(from, "film: OBS records", kObsWait));
  // In the second stretch, after the jump.
  ASSERT_NE("", lineFrom(from, "film: jump to ", kObsWait));
  ASSERT_TRUE(
      waitUntil([&] { return world_->status().replay >= 3100; }, kObsWait));
  obs_->kill();

  const std::string done = lineFrom(from, "film: done: 0:17 filmed", kObsWait);
  EXPECT_TRUE(done.starts_with(
      "film: done: 0:17 filmed; only a part of it recorded, into "))
      << done;
  EXPECT_EQ(1, linesHolding("film: the recording stopped ("));
  // The program still answers, and finds no OBS now.
  const std::string found = chatUntil("recorder", "recorder: ", kObsWait);
  EXPECT_TRUE(found.starts_with("recorder: no OBS at 127.0.0.1:" +
                                std::to_string(obs_->port())))
      << found;
  EXPECT_EQ("", failure());
}

TEST_F(RecorderTest, AReplayAtTwiceItsSpeedIsSaidAndRecordedOn) {
  startObs("", "");
  const std::string done = filmShort(2.0);
  ASSERT_NE("", done);
  const std::string line =
      "film: the replay plays at 2x: the video will run 2x fast; set 1x in "
      "the simulator";
  // Said once, on the console and on the screen.
  EXPECT_EQ(std::vector<std::string>{line}, linesStarting("film: the replay"));
  const std::vector<std::string> screen = world_->messages();
  EXPECT_EQ(1, std::count(screen.begin(), screen.end(), line));
  // The film records on, its video as fast as the replay played.
  const std::vector<std::string> videos = obs_->recordings();
  ASSERT_EQ(1u, videos.size());
  EXPECT_EQ("film: done: 0:17 filmed into " + videos[0], done);
  EXPECT_NEAR(kPlanSeconds / 2, ObsServer::videoSeconds(videos[0]), 1.0)
      << videos[0];
  EXPECT_EQ("", failure());
}

// The moves of the replay run through it as a multiplayer replay's do, at
// two replay seconds a second: the jump of 8 s between the stretches
// takes 4 s until the simulator answers it.
class SlowMovesRecorderTest : public RecorderTest {
 protected:
  static constexpr int kJumpMs = 4000;

  void SetUp() override {
    options_.moves = MoveTiming{0, 2.0, false};
    RecorderTest::SetUp();
  }
};

TEST_F(SlowMovesRecorderTest, TheSearchOfAMoveIsNotInTheVideo) {
  startObs("", "");
  const std::string done = filmShort(1.0, kJumpMs);
  ASSERT_NE("", done);
  // The jump took its time, and the film waited for its answer. It stands
  // paused on arrival, until OBS records again and the replay rolls.
  std::vector<TimelineEntry> jumps;
  for (const TimelineEntry& move : entriesOf(TimelineEntry::Kind::kSeek))
    if (move.seekTo == 3000 && move.seekPause)
      jumps.push_back(move);
  ASSERT_EQ(1u, jumps.size());
  EXPECT_EQ(kRipOk, jumps[0].moveError);
  EXPECT_GE(jumps[0].moveMs, kJumpMs);
  EXPECT_EQ(
      1u,
      linesStarting("film: waiting for the simulator to reach 0:30").size());
  // The video is as long as the plan: no second of the search is in it.
  const std::vector<std::string> videos = obs_->recordings();
  ASSERT_EQ(1u, videos.size());
  EXPECT_EQ("film: done: 0:17 filmed into " + videos[0], done);
  EXPECT_NEAR(kPlanSeconds, ObsServer::videoSeconds(videos[0]), 1.0)
      << videos[0];
  EXPECT_EQ("", failure());
}

}  // namespace
