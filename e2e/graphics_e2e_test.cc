// The graphics' feed against the stand-in's scripted race with the real
// program: a client of the feed connected while a film of the race plays,
// and while auto mode follows it, reads the order, the gaps, the car on
// the screen, the lap, each banner and the result, judged against the
// race's own script and timing. And the page: served, and refused to
// strangers.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "feed_client.h"
#include "race.h"
#include "race_log_file.h"
#include "scan_stamps.h"
#include "world_fixture.h"

namespace {

using Json = nlohmann::json;
using ScriptKind = RaceScriptEvent::Kind;
namespace fs = std::filesystem;

constexpr std::uint16_t kGraphicsPort = 29990;
constexpr int kSlackPerReplaySecond = 500;
// The feed's gaps may lie this far from the race's own, in seconds.
constexpr double kGapSlackS = 0.3;

class GraphicsTest : public WorldSessionTest {
 protected:
  void SetUp() override {
    options_.race = true;
    WorldSessionTest::SetUp();
  }

  const Race& race() const { return *world_->race(); }

  int timeoutFor(std::uint32_t replayCs, double speed) const {
    return static_cast<int>(replayCs * 10 / speed) +
           static_cast<int>(replayCs / 100 + 1) * kSlackPerReplaySecond;
  }

  // Types "/o |text|" and waits for a console line that begins with
  // |beginning| and ends with |ending|.
  bool chatUntil(const std::string& text, const std::string& beginning,
                 const std::string& ending, int timeoutMs) {
    const std::size_t from = program_.lineCount();
    chat(text);
    return program_.waitForLine(
               [&](const std::string& l) {
                 return l.starts_with(beginning) && l.ends_with(ending);
               },
               timeoutMs, from) >= 0;
  }

  // Every message the client has, parsed.
  static std::vector<Json> parsed(const FeedClient& client) {
    std::vector<Json> out;
    for (const std::string& text : client.messages())
      out.push_back(Json::parse(text));
    return out;
  }

  // The race's own gap at |time| (hundredths) of |plid| to |leader|: the
  // seconds since the leader was where |plid| is, by the race's distances;
  // none while |plid| is short of where the leader stood at the start.
  std::optional<double> raceGapS(std::uint32_t time, byte plid,
                                 byte leader) const {
    const RaceMoment now = race().at(time);
    const double distance = now.car(plid)->distance;
    std::uint32_t lo = race().startTime();
    const RaceMoment atStart = race().at(lo);
    if (atStart.car(leader) == nullptr ||
        atStart.car(leader)->distance >= distance)
      return std::nullopt;
    std::uint32_t hi = time;
    while (hi - lo > 1) {
      const std::uint32_t mid = lo + (hi - lo) / 2;
      const RaceMoment then = race().at(mid);
      const RaceCar* car = then.car(leader);
      if (car != nullptr && car->distance >= distance)
        hi = mid;
      else
        lo = mid;
    }
    return static_cast<double>(time - hi) / 100.0;
  }

  // The race's order at |time|, leader first, when it is the same from a
  // second before to a second after (so that neither a report's age nor a
  // replay time the program stamps a little behind its reports can tell
  // another order); empty otherwise.
  std::vector<int> steadyOrder(std::uint32_t time) const {
    auto order = [&](std::uint32_t t) {
      std::vector<int> plids;
      for (const RaceCar& car : race().at(t).cars)
        plids.push_back(car.plid);
      return plids;
    };
    const std::vector<int> now = order(time);
    if (time < 100)
      return {};
    for (std::uint32_t t = time - 100; t <= time + 100; t += 5)
      if (order(t) != now)
        return {};
    return now;
  }

  // Checks the running cars of each message against the race: the order
  // where it is steady, and the gaps of those cars. Messages made from the
  // scan's |log|, where it is given, may hold gaps off by as much more as
  // the scan stalled there (scan_stamps.h).
  void expectOrderAndGaps(const std::vector<Json>& messages, std::uint32_t from,
                          std::uint32_t to, const RaceLog* log = nullptr) {
    int checked = 0;
    for (const Json& m : messages) {
      const std::uint32_t time = m["replayTime"];
      if (time < from || time >= to)
        continue;
      const std::vector<int> order = steadyOrder(time);
      if (order.empty())
        continue;
      std::vector<int> running;
      for (const Json& car : m["cars"])
        if (!car["retired"].get<bool>())
          running.push_back(car["plid"]);
      EXPECT_EQ(order, running) << "at " << time;
      if (order != running)
        continue;
      ++checked;
      const RaceMoment moment = race().at(time);
      for (std::size_t i = 1; i < m["cars"].size(); ++i) {
        const Json& car = m["cars"][i];
        if (car["retired"].get<bool>() || car["gap"].is_null() ||
            moment.inPitLane(car["plid"]))
          continue;
        const auto expected =
            raceGapS(time, car["plid"], static_cast<byte>(order.front()));
        if (!expected)
          continue;
        const double stall =
            log ? static_cast<double>(stallAround(*log, time, 100)) / 100 : 0;
        EXPECT_NEAR(*expected, car["gap"].get<double>(), kGapSlackS + stall)
            << "car " << car["plid"] << " at " << time << " (the scan " << stall
            << " s late there)";
      }
    }
    EXPECT_GT(checked, 10) << "too few messages with a steady order";
  }

  // Each incident and overtake of the script from |from| to |to| shows as a
  // banner of its cars within 5 s of its time.
  void expectBanners(const std::vector<Json>& messages, std::uint32_t from,
                     std::uint32_t to) {
    for (const RaceScriptEvent& e : race().script()) {
      const std::uint32_t time = e.timeMs / 10;
      if (time < from || time + 500 > to)
        continue;
      std::string kind;
      if (e.kind == ScriptKind::kContact && e.incident)
        kind = "incident";
      else if (e.kind == ScriptKind::kFinish && e.position == 1)
        kind = "finish";
      else
        continue;
      std::vector<int> plids{e.plid};
      if (e.other != 0)
        plids.push_back(e.other);
      std::sort(plids.begin(), plids.end());
      // Shown, unless another incident or the finish, which matter as much
      // or more, took its place all its time.
      bool shown = false;
      bool replaced = true;
      for (const Json& m : messages) {
        const std::uint32_t at = m["replayTime"];
        if (at + 50 < time || at >= time + 500)
          continue;
        const bool ours = !m["banner"].is_null() &&
                          m["banner"]["kind"] == kind &&
                          m["banner"]["plids"].get<std::vector<int>>() == plids;
        shown = shown || ours;
        if (at >= time + 50 && !ours &&
            (m["banner"].is_null() || (m["banner"]["kind"] != "incident" &&
                                       m["banner"]["kind"] != "finish")))
          replaced = false;
      }
      EXPECT_TRUE(shown || replaced)
          << kind << " of car " << int{e.plid} << " at " << time;
    }
  }

  // The leader's lap in each message from |from| (a second after the start
  // at the earliest) up to |to|, where the leader is not within a second of
  // the line.
  void expectLaps(const std::vector<Json>& messages, std::uint32_t from,
                  std::uint32_t to) {
    for (const Json& m : messages) {
      const std::uint32_t time = m["replayTime"];
      if (time < std::max(from, race().startTime() + 100) || time >= to)
        continue;
      const RaceMoment moment = race().at(time);
      if (moment.cars.empty())
        continue;
      const RaceMoment before = race().at(time - 100);
      if (before.cars.empty() ||
          before.cars.front().record.Lap != moment.cars.front().record.Lap)
        continue;
      const int lap =
          std::min<int>(moment.cars.front().record.Lap, Race::kLaps);
      EXPECT_EQ(lap, m["lap"].get<int>()) << "at " << time;
      EXPECT_EQ(Race::kLaps, m["laps"].get<int>());
    }
  }
};

TEST_F(GraphicsTest, ThePageIsServedAndStrangersAreRefused) {
  ASSERT_TRUE(chatUntil("graphics", "graphics: ", "(1920x1080)", kWait));
  EXPECT_GE(program_.waitForLine("graphics: http://127.0.0.1:29990/overlay for "
                                 "OBS's browser source (1920x1080)",
                                 kWait),
            0);
  const struct {
    const char* request;
    const char* status;
  } cases[] = {
      {"GET /overlay HTTP/1.1\r\nHost: 127.0.0.1:29990\r\n\r\n", "200"},
      {"GET /overlay.js HTTP/1.1\r\nHost: localhost:29990\r\n\r\n", "200"},
      {"GET /overlay HTTP/1.1\r\nHost: evil.example:29990\r\n\r\n", "421"},
      {"GET /../settings.json HTTP/1.1\r\nHost: 127.0.0.1:29990\r\n\r\n",
       "404"},
      {"GET /feed HTTP/1.1\r\nHost: 127.0.0.1:29990\r\nUpgrade: websocket\r\n"
       "Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
       "Sec-WebSocket-Version: 13\r\nOrigin: http://evil.example\r\n\r\n",
       "403"},
  };
  // The line may come while the server's thread is still opening its port.
  std::uint32_t address = 0;
  sockcompat::resolve("127.0.0.1", &address);
  ASSERT_TRUE(waitUntil(
      [&] {
        sockcompat::Socket probe = sockcompat::openTcp();
        const bool open = sockcompat::connect(probe, address, kGraphicsPort);
        sockcompat::close(probe);
        return open;
      },
      kWait))
      << "the graphics server never opened its port";
  for (const auto& c : cases) {
    sockcompat::Socket s = sockcompat::openTcp();
    ASSERT_TRUE(sockcompat::connect(s, address, kGraphicsPort));
    ASSERT_TRUE(sockcompat::sendAll(s, c.request, std::strlen(c.request)));
    std::string answer;
    while (answer.find("\r\n") == std::string::npos &&
           sockcompat::waitReadable(s, 5, 0) == sockcompat::Wait::kReadable) {
      char chunk[4096];
      const long got = sockcompat::receive(s, chunk, sizeof chunk);
      if (got <= 0)
        break;
      answer.append(chunk, static_cast<std::size_t>(got));
    }
    sockcompat::close(s);
    EXPECT_EQ(0u, answer.rfind(std::string("HTTP/1.1 ") + c.status, 0))
        << c.request << answer;
  }
}

TEST_F(GraphicsTest, TheFeedTellsTheFilmedRaceFromItsLog) {
  std::string error;
  ASSERT_TRUE(world_->setSpeed(8.0, &error)) << error;
  ASSERT_TRUE(chatUntil("scan race", "scan: ", ": races/race.json",
                        timeoutFor(race().replayLength(), 8.0)));
  ASSERT_TRUE(chatUntil("plan race", "plan: ", "; plans/race.json", kWait * 4));
  FeedClient client;
  ASSERT_TRUE(client.open(kGraphicsPort, kWait));
  const std::size_t from = program_.lineCount();
  ASSERT_TRUE(chatUntil("film race", "film: race ready: ", "", kWait * 2));
  ASSERT_TRUE(world_->setSpeed(8.0, &error)) << error;
  world_->resume();
  ASSERT_GE(
      program_.waitForLine(
          [](const std::string& l) { return l.starts_with("film: done"); },
          timeoutFor(race().replayLength(), 8.0), from),
      0);
  ASSERT_TRUE(waitUntil([&] { return world_->status().paused; }, kWait));
  // The messages after the last one are sent when something changes.
  sockcompat::sleepMillis(300);
  std::vector<Json> messages = parsed(client);
  std::erase_if(messages, [](const Json& m) { return m["mode"] != "film"; });
  ASSERT_GT(messages.size(), 50u);

  const RaceScriptEvent* winner = nullptr;
  for (const RaceScriptEvent& e : race().script())
    if (e.kind == ScriptKind::kFinish && e.position == 1)
      winner = &e;
  ASSERT_NE(nullptr, winner);
  const std::uint32_t start = race().startTime();
  const std::uint32_t finish = winner->timeMs / 10;
  // The scan at 8x has a set of reports every 0.4 s of replay: while the
  // field accelerates off the grid, a gap between two of them is off by
  // more than the slack; from the first lap's straight on it is not.
  const fs::path logPath = folder() / "races" / "race.json";
  std::ifstream logFile(logPath, std::ios::binary);
  std::stringstream logText;
  logText << logFile.rdbuf();
  RaceLog log;
  ASSERT_TRUE(parseRaceLog(logText.str(), logPath.string(), &log, &error))
      << error;
  expectOrderAndGaps(messages, start + 1500, finish, &log);
  expectLaps(messages, 0, finish);
  expectBanners(messages, 0, race().replayLength());

  // The car on the screen is the one the simulator shows.
  EXPECT_EQ(int{world_->status().viewPlid},
            messages.back()["shown"].get<int>());
  std::set<int> shown;
  for (const Json& m : messages)
    shown.insert(m["shown"].get<int>());
  EXPECT_GT(shown.size(), 2u);

  // The result, once the winner has crossed the line: the winner first.
  for (const Json& m : messages) {
    const std::uint32_t time = m["replayTime"];
    if (time + 20 < winner->timeMs / 10) {
      EXPECT_TRUE(m["result"].is_null()) << "at " << time;
    }
  }
  const Json& last = messages.back();
  ASSERT_FALSE(last["result"].is_null());
  ASSERT_FALSE(last["result"].empty());
  EXPECT_EQ(int{winner->plid}, last["result"][0]["plid"].get<int>());
  EXPECT_TRUE(last["result"][0]["gap"].is_null());
  EXPECT_EQ(Race::kLaps, last["result"][0]["laps"].get<int>());
  EXPECT_EQ("", failure());
}

TEST_F(GraphicsTest, TheFeedTellsTheLiveRaceInAutoMode) {
  FeedClient client;
  ASSERT_TRUE(client.open(kGraphicsPort, kWait));
  const std::size_t from = program_.lineCount();
  chat("auto");
  ASSERT_GE(program_.waitForLine(
                [](const std::string& l) { return l.starts_with("auto: on"); },
                kWait, from),
            0);
  const std::uint32_t until = race().startTime() + 9000;
  playUntil(until, 4.0, kSlackPerReplaySecond);
  std::vector<Json> messages = parsed(client);
  std::erase_if(messages, [](const Json& m) { return m["mode"] != "auto"; });
  ASSERT_GT(messages.size(), 50u);
  // The live timing needs the leader to have passed each place once, after
  // the start; the first lap's opening seconds may have none.
  expectOrderAndGaps(messages, race().startTime() + 1500, until);
  expectLaps(messages, 0, until);
  expectBanners(messages, race().startTime(), until);
  const bool started =
      std::any_of(messages.begin(), messages.end(), [](const Json& m) {
        return !m["banner"].is_null() && m["banner"]["kind"] == "start";
      });
  EXPECT_TRUE(started);
  EXPECT_EQ(int{world_->status().viewPlid},
            messages.back()["shown"].get<int>());
  EXPECT_EQ("", failure());
}

// The program connects while the race runs, long after its start: the
// simulator told it none of the race before. With a client of the feed it
// asks once for the race's start (TINY_RST), and the lap and the gaps come
// within a lap.
class GraphicsJoinedMidRaceTest : public GraphicsTest {
 protected:
  std::uint32_t joinAt() const override {
    return world_->race()->startTime() + kJoinedAfterStartCs;
  }

  // The answers to the feed's TINY_RST the stand-in has given.
  int raceStartsTold() const {
    const std::string told =
        "(IS_RST, ReqI " + std::to_string(kFeedStartReqI) + ")";
    int count = 0;
    for (const TimelineEntry& e : entriesOf(TimelineEntry::Kind::kRace))
      count += e.text.ends_with(told) ? 1 : 0;
    return count;
  }

  static constexpr std::uint32_t kJoinedAfterStartCs = 6000;
  // Longer than any lap of the race.
  static constexpr std::uint32_t kLapCs = 4500;
};

TEST_F(GraphicsJoinedMidRaceTest, TheFeedAsksForTheRaceOnceAndItsGapsCome) {
  const std::uint32_t joined = world_->status().replay;
  ASSERT_GE(joined, race().startTime() + kJoinedAfterStartCs);
  // No client of the feed: nothing asked.
  sockcompat::sleepMillis(300);
  EXPECT_EQ(0, raceStartsTold());

  FeedClient client;
  ASSERT_TRUE(client.open(kGraphicsPort, kWait));
  ASSERT_TRUE(waitUntil([&] { return raceStartsTold() > 0; }, kWait));
  const std::uint32_t until = world_->status().replay + 2 * kLapCs;
  playUntil(until, 4.0, kSlackPerReplaySecond);
  EXPECT_EQ(1, raceStartsTold()) << "asked once, not again";

  std::vector<Json> messages = parsed(client);
  std::erase_if(messages, [](const Json& m) { return m["mode"] != "edit"; });
  ASSERT_GT(messages.size(), 50u);
  // The race is known from the answer on, a moment after the client came.
  const auto known =
      std::find_if(messages.begin(), messages.end(),
                   [](const Json& m) { return m["laps"] == Race::kLaps; });
  ASSERT_NE(messages.end(), known);
  const std::uint32_t knownAt = (*known)["replayTime"];
  EXPECT_LT(knownAt, joined + 1000);
  // The lap from the next reports on.
  expectLaps(messages, knownAt + 100, until);
  // Every car that runs has its gap once it reached where the leader was
  // when the race became known, within a lap.
  int gaps = 0;
  for (const Json& m : messages) {
    const std::uint32_t time = m["replayTime"];
    if (time < knownAt + kLapCs)
      continue;
    const RaceMoment moment = race().at(time);
    for (std::size_t i = 1; i < m["cars"].size(); ++i) {
      const Json& car = m["cars"][i];
      if (car["retired"].get<bool>() || moment.inPitLane(car["plid"]))
        continue;
      EXPECT_FALSE(car["gap"].is_null())
          << "car " << car["plid"] << " at " << time;
      gaps += car["gap"].is_null() ? 0 : 1;
    }
  }
  EXPECT_GT(gaps, 100);
  // And they are the race's own.
  expectOrderAndGaps(messages, knownAt + kLapCs, until);
  EXPECT_EQ("", failure());
}

}  // namespace
