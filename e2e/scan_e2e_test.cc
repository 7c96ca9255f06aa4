// Scanning against the stand-in's scripted race: the real program records
// the whole race at a high replay speed, writes its log, and the analysis
// of that log finds what the race's own script says happened.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "race.h"
#include "race_analysis.h"
#include "race_log_file.h"
#include "scan_stamps.h"
#include "world_fixture.h"

namespace {

namespace fs = std::filesystem;
using ScriptKind = RaceScriptEvent::Kind;

// How long a replay second may take on a loaded machine, in wall ms, on top
// of the time it takes at its speed.
constexpr int kSlackPerReplaySecond = 500;
// The replay speed of a whole scan.
constexpr double kScanSpeed = 8.0;
// How close the analysis finds what the script has on an idle machine, in
// hundredths (an overtake shows in the first set of cars that has it).
constexpr ReplayCs kEventTolerance = 30;
constexpr ReplayCs kOvertakeTolerance = 50;

class ScanTest : public WorldSessionTest {
 protected:
  void SetUp() override {
    options_.race = true;
    WorldSessionTest::SetUp();
  }

  const std::vector<RaceScriptEvent>& script() const {
    return world_->race()->script();
  }

  // Types "/o scan |name|" and waits until the scan has begun.
  void startScan(const std::string& name) {
    std::size_t from = program_.lineCount();
    chat("scan " + name);
    ASSERT_GE(
        program_.waitForLine("scan: " + name + " begins; /o scan again ends it",
                             kWait, from),
        0);
  }

  void playUntil(std::uint32_t hundredths, double speed) {
    WorldSessionTest::playUntil(hundredths, speed, kSlackPerReplaySecond);
  }

  // The race log |name| as the program wrote it, analysed.
  RaceAnalysis readLog(const std::string& name) {
    fs::path path =
        fs::path(program_.workingDirectory()) / "races" / (name + ".json");
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << path;
    std::stringstream text;
    text << in.rdbuf();
    RaceLog log;
    std::string error;
    EXPECT_TRUE(parseRaceLog(text.str(), path.string(), &log, &error)) << error;
    return analyseRace(std::move(log));
  }
};

ReplayCs cs(std::uint32_t ms) { return static_cast<ReplayCs>(ms / 10); }

TEST_F(ScanTest, FindsWhatTheRaceScriptHas) {
  startScan("whole");
  const std::size_t from = program_.lineCount();
  // The scan ends by itself at the replay's end, and says what it found.
  std::string error;
  ASSERT_TRUE(world_->setSpeed(kScanSpeed, &error)) << error;
  const int timeoutMs =
      static_cast<int>(world_->race()->replayLength() * 10 / kScanSpeed) +
      static_cast<int>(world_->race()->replayLength() / 100) *
          kSlackPerReplaySecond;
  const int done = program_.waitForLine(
      [](const std::string& l) {
        return l.starts_with("scan: ") && l.ends_with(": races/whole.json");
      },
      timeoutMs, from);
  ASSERT_GE(done, 0) << "the replay stood at " << world_->status().replay;
  ASSERT_EQ("", failure());

  RaceAnalysis found = readLog("whole");
  int contacts = 0, pitStops = 0, retirements = 0, overtakes = 0;
  for (const RaceScriptEvent& e : script()) {
    const ReplayCs at = cs(e.timeMs);
    switch (e.kind) {
      case ScriptKind::kContact: {
        ++contacts;
        bool seen = false;
        for (const Contact& c : found.contacts)
          seen |= stampedNear(c.time, at, kEventTolerance, found.log) &&
                  ((c.a == e.plid && c.b == e.other) ||
                   (c.a == e.other && c.b == e.plid));
        EXPECT_TRUE(seen) << "the contact of " << int{e.plid} << " and "
                          << int{e.other} << " at " << at;
        break;
      }
      case ScriptKind::kPitStop: {
        ++pitStops;
        bool seen = false;
        for (const PitStop& p : found.pitStops)
          seen |= p.plid == e.plid && p.in && p.out &&
                  stampedNear(*p.in, at, kEventTolerance, found.log) &&
                  stampedNear(*p.out, cs(e.endMs), kEventTolerance, found.log);
        EXPECT_TRUE(seen) << "the pit stop of " << int{e.plid} << " at " << at;
        break;
      }
      case ScriptKind::kRetire: {
        ++retirements;
        bool seen = false;
        for (const Retirement& r : found.retirements)
          seen |= r.plid == e.plid &&
                  stampedNear(r.time, at, kEventTolerance, found.log);
        EXPECT_TRUE(seen) << "the retirement of " << int{e.plid} << " at "
                          << at;
        break;
      }
      case ScriptKind::kOvertake: {
        ++overtakes;
        bool seen = false;
        for (const Overtake& o : found.overtakes)
          seen |= o.attacker == e.plid && o.defender == e.other &&
                  stampedNear(o.time, at, kOvertakeTolerance, found.log);
        EXPECT_TRUE(seen) << int{e.plid} << " passing " << int{e.other}
                          << " for P" << e.position << " at " << at;
        break;
      }
      default:
        break;
    }
  }
  EXPECT_EQ(found.contacts.size(), static_cast<std::size_t>(contacts));
  EXPECT_EQ(found.retirements.size(), static_cast<std::size_t>(retirements));
  // No overtake that the script does not have.
  for (const Overtake& o : found.overtakes) {
    bool scripted = false;
    for (const RaceScriptEvent& e : script())
      scripted |=
          e.kind == ScriptKind::kOvertake && e.plid == o.attacker &&
          e.other == o.defender &&
          stampedNear(o.time, cs(e.timeMs), kOvertakeTolerance, found.log);
    EXPECT_TRUE(scripted) << int{o.attacker} << " passing " << int{o.defender}
                          << " at " << o.time << " is not in the script";
  }
  EXPECT_GE(overtakes, 10);
  EXPECT_EQ(pitStops, 2);

  // Every spin the script has, and no other; the result and the fastest
  // lap as the race's timing has them.
  std::size_t spins = 0;
  for (const RaceScriptEvent& e : script()) {
    if (e.kind != ScriptKind::kSpin)
      continue;
    ++spins;
    // Found in the first set kept while it spins: the sets lie as far
    // apart as the replay's speed makes them, kSetSlotCs at the least.
    bool seen = false;
    for (const Spin& spin : found.spins)
      seen |= spin.plid == e.plid && spin.time >= cs(e.timeMs) &&
              spin.time < cs(e.endMs);
    EXPECT_TRUE(seen) << "the spin of " << int{e.plid} << " from "
                      << cs(e.timeMs) << " to " << cs(e.endMs);
  }
  EXPECT_GE(spins, 1u);
  EXPECT_EQ(spins, found.spins.size());
  // The results confirmed by the scan's end, which asked for them then:
  // those by the log's last hundredth at the least, and any the simulator
  // confirmed by the time it answered, which a loaded machine may ask a
  // little later.
  const std::size_t least = world_->race()
                                ->resultsBy(static_cast<std::uint32_t>(
                                    found.log.covered.back().last()))
                                .size();
  std::vector<RaceTiming> results =
      world_->race()->resultsBy(std::numeric_limits<std::uint32_t>::max());
  EXPECT_GE(least, 3u);
  ASSERT_GE(found.classification.size(), least);
  ASSERT_LE(found.classification.size(), results.size());
  results.resize(found.classification.size());
  for (std::size_t i = 0; i < results.size(); ++i) {
    const Classified& c = found.classification[i];
    EXPECT_TRUE(c.confirmed) << i;
    EXPECT_EQ(results[i].place, c.position) << i;
    EXPECT_EQ(results[i].plid, c.plid) << i;
    EXPECT_EQ(results[i].elapsedMs, c.totalMs) << i;
    EXPECT_EQ(results[i].bestMs, c.bestMs) << i;
    EXPECT_EQ(results[i].lapsDone, c.laps) << i;
  }
  const RaceTiming* fastest = world_->race()->fastestLap();
  ASSERT_NE(nullptr, fastest);
  ASSERT_TRUE(found.fastestLap);
  EXPECT_EQ(fastest->plid, found.fastestLap->plid);
  EXPECT_EQ(fastest->lapMs, found.fastestLap->lapMs);
  EXPECT_EQ(fastest->lapsDone, found.fastestLap->lap);
}

TEST_F(ScanTest, AClosedConnectionKeepsAReadableLog) {
  startScan("cut");
  playUntil(3000, 4.0);
  sim_.closeConnection();
  int status = -1;
  ASSERT_TRUE(program_.waitForExit(2 * kWait, &status));
  RaceAnalysis found = readLog("cut");
  ASSERT_FALSE(found.log.covered.empty());
  EXPECT_LE(found.log.covered.front().from, 100);
  EXPECT_GE(found.log.covered.back().to, 2500);
  EXPECT_FALSE(found.log.sets.empty());
}

}  // namespace
