// Planning and filming the stand-in's scripted race with the real program:
// a scan, a plan of the whole race and a reel of two minutes, each filmed
// at a high replay speed; a plan edited by hand films the edit, and a bad
// plan is refused with nothing sent. What the plan promises (no car in the
// pit lane, every incident on the screen, the spinning car while it spins)
// is judged against the race's own script; what the film sent, against the
// stand-in's timeline; the race chart's result table, against the race's
// results.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "race.h"
#include "race_log_file.h"
#include "race_plan.h"
#include "replay_move.h"
#include "replay_time.h"
#include "scan_stamps.h"
#include "world_fixture.h"

namespace {

namespace fs = std::filesystem;
using ScriptKind = RaceScriptEvent::Kind;

constexpr double kScanSpeed = 16.0;
// A shot reaches the simulator no earlier than this before its replay time:
// the film aims at 0.1 s (the benchmark measures how close it comes). How
// late it may come depends on the machine's load times the replay's speed,
// so the test holds it only to reach the screen within its own time: before
// the shot after it is due.
constexpr std::int64_t kMostEarlyCs = 200;
// How close the scan stamps an event on an idle machine; scan_stamps.h adds
// what a delay of a loaded one explains.
constexpr ReplayCs kStampSlackCs = 50;

class FilmTest : public WorldSessionTest {
 protected:
  void SetUp() override {
    options_.race = true;
    WorldSessionTest::SetUp();
  }

  void scanTheRace() {
    std::string error;
    ASSERT_TRUE(world_->setSpeed(kScanSpeed, &error)) << error;
    ASSERT_NE("",
              chatUntil("scan race", "scan: ", ": races/race.json",
                        timeoutFor(world_->race()->replayLength(), kScanSpeed)))
        << "the replay stood at " << world_->status().replay;
  }

  std::string readFile(const fs::path& path) const {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << path;
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // The name of car |plid| as the simulator shows it.
  std::string shownName(byte plid) const {
    for (const RaceDriver& driver : world_->race()->drivers())
      if (driver.plid == plid)
        return driver.shown;
    return "";
  }

  // Checks the race chart the scan drew: the result as a table under it,
  // a row for each car the race had classified by the scan's end, in
  // order, named as the simulator shows the name, the winner's race time
  // beside it; and a mark for each spin.
  void expectResultInTheChart() {
    const fs::path logPath = folder() / "races" / "race.json";
    RaceLog log;
    std::string error;
    ASSERT_TRUE(parseRaceLog(readFile(logPath), logPath.string(), &log, &error))
        << error;
    ASSERT_FALSE(log.covered.empty());
    // The results confirmed by the log's last hundredth at the least, and
    // any the simulator confirmed by the time it answered the scan's last
    // question, which a loaded machine may ask a little later.
    const std::size_t least =
        world_->race()
            ->resultsBy(static_cast<std::uint32_t>(log.covered.back().last()))
            .size();
    std::vector<RaceTiming> results =
        world_->race()->resultsBy(std::numeric_limits<std::uint32_t>::max());
    ASSERT_GE(least, 3u);
    const std::string chart = readFile(folder() / "races" / "race.svg");
    EXPECT_NE(std::string::npos, chart.find(">Result</text>"));
    auto all = [&](const char* pattern) {
      std::vector<std::string> found;
      const std::regex re(pattern);
      for (auto it = std::sregex_iterator(chart.begin(), chart.end(), re);
           it != std::sregex_iterator(); ++it)
        found.push_back((*it)[1].str());
      return found;
    };
    const std::size_t rows =
        all(R"re(<g class="result-row" data-plid="(\d+)")re").size();
    ASSERT_GE(rows, least);
    ASSERT_LE(rows, results.size());
    results.resize(rows);
    std::vector<std::string> plids, names;
    for (const RaceTiming& result : results) {
      plids.push_back(std::to_string(int{result.plid}));
      names.push_back(shownName(result.plid));
    }
    EXPECT_EQ(plids, all(R"re(<g class="result-row" data-plid="(\d+)")re"));
    // The table's head, then a name a row.
    names.insert(names.begin(), "Driver");
    EXPECT_EQ(names, all(R"re(<text class="result-name"[^>]*>([^<]*)<)re"));
    const std::vector<std::string> times =
        all(R"re(<text class="result-time"[^>]*>([^<]*)<)re");
    ASSERT_GE(times.size(), 2u);
    EXPECT_EQ(clockHundredthsText(results.front().elapsedMs / 10), times[1]);
    std::vector<std::string> spinning;
    for (const RaceScriptEvent& e : world_->race()->script())
      if (e.kind == ScriptKind::kSpin)
        spinning.push_back(std::to_string(int{e.plid}));
    EXPECT_FALSE(spinning.empty());
    EXPECT_EQ(spinning, all(R"re(<g class="spin" data-plid="(\d+)")re"));
  }

  // Checks that |plan| films every spin of the race: a stretch holds it,
  // and its car is on the screen while the planner promises, from 3 s
  // before to 4 s after the spin as the scan found it, which lies between
  // the spin's start and its end. Its chapter, in the film's |chapters|,
  // is "Spin: NAME".
  void expectSpinsFilmed(const RacePlan& plan, const std::string& chapters) {
    for (const RaceScriptEvent& e : world_->race()->script()) {
      if (e.kind != ScriptKind::kSpin)
        continue;
      const ReplayCs start = e.timeMs / 10, end = e.endMs / 10;
      SCOPED_TRACE("the spin of " + shownName(e.plid) + " at " +
                   clockHundredthsText(start));
      const TimeSpan* s = planStretchAt(plan, start);
      ASSERT_NE(nullptr, s);
      const ReplayCs from = std::max(s->from, end - 300);
      const ReplayCs to = std::min(s->to, start + 400);
      ASSERT_LT(from, to);
      for (ReplayCs t = from; t < to; t += 10) {
        std::size_t i = plan.shots.size();
        while (i > 0 && plan.shots[i - 1].time > t)
          --i;
        ASSERT_GT(i, 0u);
        EXPECT_EQ(e.plid, plan.shots[i - 1].plid)
            << "the spinning car is off the screen at " << t;
      }
      EXPECT_NE(std::string::npos,
                chapters.find(" Spin: " + shownName(e.plid) + "\n"))
          << chapters;
    }
  }

  RacePlan readPlan(const std::string& name) {
    const fs::path path = folder() / "plans" / (name + ".json");
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << path;
    std::stringstream text;
    text << in.rdbuf();
    RacePlan plan;
    std::string error;
    EXPECT_TRUE(parsePlan(text.str(), path.string(), &plan, &error)) << error;
    return plan;
  }

  StandInWorld::Status shownBefore_{};  // the world as a film began

  void writePlan(const std::string& name, const std::string& text) {
    std::ofstream out(folder() / "plans" / (name + ".json"), std::ios::binary);
    out << text;
  }

  // Films plan |name| at |speed| to its end, each move of the replay taking
  // up to |moveMs| until its answer; returns the sequence number of the
  // timeline at the film's start.
  std::uint64_t film(const std::string& name, double speed,
                     const RacePlan& plan, int moveMs = 0) {
    const std::uint64_t seq = world_->timeline().back().seq;
    shownBefore_ = world_->status();
    const std::size_t from = program_.lineCount();
    // No OBS listens here: the film does not record.
    EXPECT_NE("", chatUntil("film " + name, "film: " + name + " ready: ",
                            "; unpause the replay to roll; recorder off: no "
                            "OBS at 127.0.0.1:4455 (is it running, its "
                            "WebSocket server on?)",
                            kWait + moveMs));
    std::string error;
    EXPECT_TRUE(world_->setSpeed(speed, &error)) << error;
    world_->resume();
    const std::string done = "film: done: ";
    EXPECT_GE(
        program_.waitForLine(
            [&](const std::string& l) { return l.starts_with(done); },
            timeoutFor(static_cast<std::uint32_t>(planLength(plan)), speed) +
                kWait + moveMs * static_cast<int>(plan.stretches.size()),
            from),
        0)
        << "the replay stood at " << world_->status().replay;
    // The last move is answered before the test reads the timeline.
    EXPECT_TRUE(
        waitUntil([&] { return world_->status().paused; }, kWait + moveMs))
        << name << ": the replay stood at " << world_->status().replay;
    return seq;
  }

  // The timeline's entries of |kind| after |seq|.
  std::vector<TimelineEntry> after(std::uint64_t seq,
                                   TimelineEntry::Kind kind) const {
    std::vector<TimelineEntry> out;
    for (const TimelineEntry& e : world_->timeline())
      if (e.seq > seq && e.kind == kind)
        out.push_back(e);
    return out;
  }

  // Checks that the film after |seq| showed every shot of |plan| in order,
  // each close to its time, and moved the replay exactly between the
  // stretches.
  void expectFilmed(const RacePlan& plan, std::uint64_t seq, bool timed) {
    // The views the program chose, in order; a shot like the one before it
    // (across a jump) changes nothing on the screen.
    std::vector<TimelineEntry> views;
    for (const TimelineEntry& e : after(seq, TimelineEntry::Kind::kView))
      if (e.byProgram)
        views.push_back(e);
    std::size_t v = 0;
    byte plid = shownBefore_.freeView ? 0 : shownBefore_.viewPlid;
    byte camera = shownBefore_.inGameCam;
    for (std::size_t i = 0; i < plan.shots.size(); ++i) {
      const PlanShot& shot = plan.shots[i];
      if (plid == shot.plid && camera == shot.camera)
        continue;
      plid = shot.plid;
      camera = shot.camera;
      ASSERT_LT(v, views.size()) << "shot " << i << " never came";
      EXPECT_EQ(shot.plid, views[v].plid) << "shot " << i;
      EXPECT_EQ(shot.camera, views[v].camera) << "shot " << i;
      // A stretch's first shot goes out as the one before it ends.
      SCOPED_TRACE("the film of " + plan.race);
      const TimeSpan* stretch = planStretchAt(plan, shot.time);
      ReplayCs due = shot.time;
      if (stretch != &plan.stretches.front() && shot.time == stretch->from)
        due = (stretch - 1)->to;
      if (timed && i > 0) {
        const auto came = static_cast<ReplayCs>(views[v].replay);
        EXPECT_GE(came, due - kMostEarlyCs)
            << "shot " << i << " due at " << due << " came at " << came;
        if (i + 1 < plan.shots.size() &&
            planStretchAt(plan, plan.shots[i + 1].time) == stretch) {
          EXPECT_LT(came, plan.shots[i + 1].time)
              << "shot " << i << " due at " << due << " came at " << came
              << ", after the next shot's time";
        }
      }
      ++v;
    }
    EXPECT_EQ(v, views.size()) << "views the plan does not have";
    // The moves: paused to the start, playing to each later stretch but
    // one that touches the stretch before (the replay plays on into it; a
    // scan of a loaded machine may split the race so), paused at the end.
    std::vector<ReplayCs> jumps;
    for (std::size_t i = 1; i < plan.stretches.size(); ++i)
      if (plan.stretches[i].from != plan.stretches[i - 1].to)
        jumps.push_back(plan.stretches[i].from);
    std::vector<TimelineEntry> seeks = after(seq, TimelineEntry::Kind::kSeek);
    auto listed = [&] {
      std::ostringstream text;
      text << "the stretches:";
      for (const TimeSpan& s : plan.stretches)
        text << ' ' << s.from << '-' << s.to;
      text << "; the moves:";
      for (const TimelineEntry& e : seeks)
        text << ' ' << e.seekTo << (e.seekPause ? "p" : "") << " (at "
             << e.replay << ')';
      return text.str();
    };
    ASSERT_EQ(jumps.size() + 2, seeks.size()) << listed();
    EXPECT_EQ(plan.stretches.front().from, seeks.front().seekTo);
    EXPECT_TRUE(seeks.front().seekPause);
    for (std::size_t i = 0; i < jumps.size(); ++i) {
      EXPECT_EQ(jumps[i], seeks[i + 1].seekTo) << i;
      EXPECT_FALSE(seeks[i + 1].seekPause) << i;
    }
    EXPECT_EQ(plan.stretches.back().to, seeks.back().seekTo);
    EXPECT_TRUE(seeks.back().seekPause);
  }

  // Checks the plan against the script: no car shown in the pit lane or
  // after it left the race, and every incident in a stretch on the screen
  // through one of its cars from 3 s before to 4 s after; in a plan that
  // follows the cars |followed|, every incident of theirs. The plan knows
  // the race from its scan, so each time is held as near as the scan can
  // stamp it (scan_stamps.h).
  void expectSafeAndCovering(const RacePlan& plan,
                             const std::vector<byte>& followed = {}) {
    const std::vector<RaceScriptEvent>& script = world_->race()->script();
    const fs::path logPath = folder() / "races" / (plan.race + ".json");
    RaceLog log;
    std::string error;
    ASSERT_TRUE(parseRaceLog(readFile(logPath), logPath.string(), &log, &error))
        << error;
    auto slack = [&](ReplayCs at) {
      return stampError(log, at, kStampSlackCs);
    };
    auto shotEnd = [&](std::size_t i) {
      const TimeSpan* s = planStretchAt(plan, plan.shots[i].time);
      if (i + 1 < plan.shots.size() && plan.shots[i + 1].time < s->to)
        return plan.shots[i + 1].time;
      return s->to;
    };
    for (std::size_t i = 0; i < plan.shots.size(); ++i) {
      const PlanShot& shot = plan.shots[i];
      const ReplayCs from = shot.time, to = shotEnd(i);
      for (const RaceScriptEvent& e : script) {
        if (e.plid != shot.plid)
          continue;
        const ReplayCs in = e.timeMs / 10, out = e.endMs / 10;
        if (e.kind == ScriptKind::kPitStop) {
          EXPECT_TRUE(to <= in + slack(in) || from >= out - slack(out))
              << "shot " << i << " (" << from << " to " << to << ") shows car "
              << int{shot.plid} << " in the pit lane (" << in << " to " << out
              << ", stamps " << slack(in) << " and " << slack(out)
              << " off at most)";
        }
        if (e.kind == ScriptKind::kRetire) {
          EXPECT_LE(to, in + slack(in))
              << "shot " << i << " shows car " << int{shot.plid}
              << " after it retired";
        }
      }
    }
    for (const RaceScriptEvent& e : script) {
      if (e.kind != ScriptKind::kContact || !e.incident)
        continue;
      auto isFollowed = [&](byte plid) {
        return std::find(followed.begin(), followed.end(), plid) !=
               followed.end();
      };
      if (!followed.empty() && !isFollowed(e.plid) && !isFollowed(e.other))
        continue;
      const ReplayCs at = e.timeMs / 10;
      const TimeSpan* s = planStretchAt(plan, at);
      if (s == nullptr)
        continue;
      const ReplayCs from = std::max(s->from, at - 300);
      const ReplayCs to = std::min(s->to, at + 400);
      // The scan stamps a contact with the replay time it estimated as the
      // report came, at 16 times the speed up to a few tenths off.
      for (ReplayCs t = from + slack(at); t < to - slack(at); t += 10) {
        std::size_t i = plan.shots.size();
        while (i > 0 && plan.shots[i - 1].time > t)
          --i;
        ASSERT_GT(i, 0u);
        const byte shown = plan.shots[i - 1].plid;
        EXPECT_TRUE(shown == e.plid || shown == e.other)
            << "the incident of " << int{e.plid} << " and " << int{e.other}
            << " at " << at << " is off the screen at " << t;
      }
    }
  }
};

TEST_F(FilmTest, ScansPlansAndFilmsTheRace) {
  scanTheRace();
  expectResultInTheChart();
  const std::string reelLine = chatUntil("plan race 2", "plan: 2:00 in ",
                                         "; plans/race-2min.json", kWait * 4);
  const std::string wholeLine =
      chatUntil("plan race", "plan: ", "; plans/race.json", kWait * 4);
  ASSERT_NE("", reelLine);
  ASSERT_NE("", wholeLine);
  EXPECT_TRUE(fs::exists(folder() / "plans" / "race-2min.svg"));

  const RacePlan reel = readPlan("race-2min");
  ASSERT_FALSE(reel.shots.empty());
  EXPECT_LE(std::llabs(planLength(reel) - 12000), 100);
  expectSafeAndCovering(reel);
  const RacePlan whole = readPlan("race");
  ASSERT_FALSE(whole.shots.empty());
  expectSafeAndCovering(whole);

  std::uint64_t seq = film("race-2min", 4.0, reel);
  expectFilmed(reel, seq, true);
  seq = film("race", 16.0, whole);
  expectFilmed(whole, seq, false);
  expectSpinsFilmed(whole, readFile(folder() / "plans" / "race.chapters.txt"));
  EXPECT_EQ("", failure());
}

TEST_F(FilmTest, AnEditedPlanFilmsTheEditAndABadOneIsRefused) {
  scanTheRace();
  ASSERT_NE("", chatUntil("plan race 2", "plan: 2:00 in ",
                          "; plans/race-2min.json", kWait * 4));
  RacePlan plan = readPlan("race-2min");
  // The list shows the plan after the race.
  EXPECT_NE("", chatUntil("list", "list: 1 plans in plans",
                          ", newest first: race-2min", kWait));

  // The first shot that does not begin a stretch shows a car that neither
  // shot beside it shows, found by its id; a later such shot goes.
  auto beginsStretch = [&](std::size_t i) {
    return planStretchAt(plan, plan.shots[i].time)->from == plan.shots[i].time;
  };
  std::size_t changed = 1;
  while (changed < plan.shots.size() && beginsStretch(changed))
    ++changed;
  ASSERT_LT(changed, plan.shots.size()) << "every shot begins a stretch";
  // A car of another shot, with its driver's name as the plan has it.
  const PlanShot* other = nullptr;
  for (const PlanShot& shot : plan.shots) {
    if (other == nullptr && shot.plid != plan.shots[changed - 1].plid &&
        shot.plid != plan.shots[changed].plid &&
        (changed + 1 == plan.shots.size() ||
         shot.plid != plan.shots[changed + 1].plid))
      other = &shot;
  }
  ASSERT_NE(nullptr, other);
  plan.shots[changed].plid = other->plid;
  plan.shots[changed].driver = other->driver;
  std::size_t removed = changed + 2;
  while (removed < plan.shots.size() && beginsStretch(removed))
    ++removed;
  if (removed < plan.shots.size())
    plan.shots.erase(plan.shots.begin() + static_cast<long>(removed));
  writePlan("edited", planToJson(plan));
  const std::uint64_t seq = film("edited", 8.0, plan);
  expectFilmed(plan, seq, false);

  // A shot outside every stretch, or of a car the race never had: refused,
  // and nothing sent.
  RacePlan outside = plan;
  outside.shots.push_back(outside.shots.back());
  outside.shots.back().time = outside.stretches.back().to + 500;
  RacePlan unknown = plan;
  unknown.shots.back().plid = 99;
  const std::pair<const char*, const RacePlan*> bad[] = {{"outside", &outside},
                                                         {"unknown", &unknown}};
  for (const auto& [name, badPlan] : bad) {
    writePlan(name, planToJson(*badPlan));
    const std::uint64_t before = world_->timeline().back().seq;
    const std::string refusal =
        chatUntil(std::string("film ") + name, "film refused: ", "", kWait);
    EXPECT_NE(std::string::npos,
              refusal.find("plans/" + std::string(name) + ".json: shot "))
        << refusal;
    EXPECT_TRUE(after(before, TimelineEntry::Kind::kSeek).empty()) << name;
    EXPECT_TRUE(after(before, TimelineEntry::Kind::kView).empty()) << name;
  }
  EXPECT_EQ("", failure());
}

// Every move of the replay takes its time until the simulator answers it,
// as in a multiplayer replay: the film waits for each answer.
class SlowMovesFilmTest : public FilmTest {
 protected:
  static constexpr int kMoveMs = 4000;

  void SetUp() override {
    options_.moves = moves_;
    FilmTest::SetUp();
  }

  // The console's lines from |from| on that begin with |beginning|.
  std::vector<std::string> linesFrom(std::size_t from,
                                     const std::string& beginning) {
    std::vector<std::string> found;
    const std::vector<std::string> lines = program_.lines();
    for (std::size_t i = from; i < lines.size(); ++i)
      if (lines[i].starts_with(beginning))
        found.push_back(lines[i]);
    return found;
  }

  MoveTiming moves_{kMoveMs, 0, false};
};

TEST_F(SlowMovesFilmTest, AFilmWaitsForEveryMoveAndShowsEveryShot) {
  scanTheRace();
  ASSERT_NE("", chatUntil("plan race 2", "plan: 2:00 in ",
                          "; plans/race-2min.json", kWait * 4));
  const RacePlan reel = readPlan("race-2min");
  ASSERT_FALSE(reel.shots.empty());
  const std::size_t from = program_.lineCount();
  const std::uint64_t seq = film("race-2min", 4.0, reel, kMoveMs + kWait);
  expectFilmed(reel, seq, true);
  // Each move was answered after its 4 s, none cut short by another.
  for (const TimelineEntry& e : after(seq, TimelineEntry::Kind::kSeek)) {
    EXPECT_EQ(0, e.moveError) << "the move to " << e.seekTo;
    EXPECT_GE(e.moveMs, kMoveMs) << "the move to " << e.seekTo;
  }
  const std::vector<std::string> waits =
      linesFrom(from, "film: waiting for the simulator to reach ");
  ASSERT_FALSE(waits.empty());
  EXPECT_EQ("film: waiting for the simulator to reach " +
                clockText(reel.stretches.front().from),
            waits.front());
  EXPECT_TRUE(linesFrom(from, "film: race-2min ended").empty());
  EXPECT_EQ("", failure());
}

class StuckMoveFilmTest : public SlowMovesFilmTest {
 protected:
  void SetUp() override {
    moves_ = MoveTiming::stuck();
    SlowMovesFilmTest::SetUp();
  }
};

TEST_F(StuckMoveFilmTest, AMoveNeverAnsweredEndsTheFilmAfterAMinute) {
  scanTheRace();
  ASSERT_NE("", chatUntil("plan race 2", "plan: 2:00 in ",
                          "; plans/race-2min.json", kWait * 4));
  const RacePlan reel = readPlan("race-2min");
  ASSERT_FALSE(reel.shots.empty());
  const std::uint64_t seq = world_->timeline().back().seq;
  const std::size_t from = program_.lineCount();
  const std::string start = clockText(reel.stretches.front().from);
  const auto asked = std::chrono::steady_clock::now();
  ASSERT_NE("",
            chatUntil("film race-2min", "film: race-2min ended: ",
                      "the simulator did not reach " + start + " within 60 s",
                      60000 + kWait * 2));
  EXPECT_GE(std::chrono::steady_clock::now() - asked, std::chrono::seconds(60));
  EXPECT_EQ(std::vector<std::string>{"film: waiting for the simulator to "
                                     "reach " +
                                     start},
            linesFrom(from, "film: waiting"));
  EXPECT_TRUE(linesFrom(from, "film: race-2min ready").empty());
  // The one move, and nothing after it.
  const std::vector<TimelineEntry> moves =
      after(seq, TimelineEntry::Kind::kMoveAsked);
  ASSERT_EQ(1u, moves.size());
  EXPECT_EQ(reel.stretches.front().from, moves.front().seekTo);
  EXPECT_TRUE(after(seq, TimelineEntry::Kind::kSeek).empty());
  EXPECT_EQ("", failure());
}

// How long |plan| shows car |plid|, its shots added up.
ReplayCs shownFor(const RacePlan& plan, byte plid) {
  ReplayCs total = 0;
  for (std::size_t i = 0; i < plan.shots.size(); ++i) {
    const TimeSpan* s = planStretchAt(plan, plan.shots[i].time);
    const ReplayCs end =
        i + 1 < plan.shots.size() && plan.shots[i + 1].time < s->to
            ? plan.shots[i + 1].time
            : s->to;
    if (!plan.shots[i].free && plan.shots[i].plid == plid)
      total += end - plan.shots[i].time;
  }
  return total;
}

// "/o plan RACE 1 for NAME": a reel of one driver's race, named after the
// driver as a file name, their car on the screen most of it, filmed as
// any plan is; a name written in another code page is matched as typed;
// a name no driver has writes nothing.
TEST_F(FilmTest, AReelOfOneDriversRace) {
  constexpr byte kKai = 2;
  constexpr byte kLukasz = 14;
  scanTheRace();
  ASSERT_NE("", chatUntil("plan race 1 for kai", "plan: 1:00 in ",
                          "; plans/race-1min-Kai_Moreno.json", kWait * 4));
  const RacePlan kai = readPlan("race-1min-Kai_Moreno");
  ASSERT_FALSE(kai.shots.empty());
  EXPECT_EQ("Kai Moreno", kai.follows);
  EXPECT_LE(std::llabs(planLength(kai) - 6000), 100);
  EXPECT_GE(shownFor(kai, kKai) * 10, planLength(kai) * 6)
      << shownFor(kai, kKai) << " of " << planLength(kai);
  // His start.
  EXPECT_EQ(kKai, kai.shots.front().plid);
  expectSafeAndCovering(kai, {kKai});

  ASSERT_NE("", chatUntil("plan race 1 for ^E\xA3ukasz", "plan: 1:00 in ",
                          "; plans/race-1min-_ukasz_M_ller.json", kWait * 4));
  const RacePlan lukasz = readPlan("race-1min-_ukasz_M_ller");
  EXPECT_GE(shownFor(lukasz, kLukasz) * 10, planLength(lukasz) * 6)
      << shownFor(lukasz, kLukasz) << " of " << planLength(lukasz);
  expectSafeAndCovering(lukasz, {kLukasz});

  EXPECT_NE("", chatUntil("plan race 1 for Nobody",
                          "plan: no driver matches Nobody in races/race.json",
                          "", kWait * 4));
  for (const auto& file : fs::directory_iterator(folder() / "plans"))
    EXPECT_EQ(std::string::npos, file.path().string().find("Nobody"))
        << file.path();

  const std::uint64_t seq = film("race-1min-Kai_Moreno", 4.0, kai);
  expectFilmed(kai, seq, true);
  EXPECT_EQ("", failure());
}

}  // namespace
