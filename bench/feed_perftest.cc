// What the graphics' feed costs the director's tick: one message of a
// 40-car race, built and written as JSON, in film mode (from the race log)
// and in the other modes (from the live race), with the message's size;
// and the film feed's making, once per film on the film checker's thread.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "film_feed.h"
#include "live_feed.h"
#include "race_generator.h"

namespace {

const RaceAnalysis& fortyCars() {
  static const RaceAnalysis analysis =
      analyseRace(generateRace(GeneratedRaceShape{40, 20, false, 7}));
  return analysis;
}

const FilmFeed& fortyCarsFeed() {
  static const FilmFeed feed(fortyCars());
  return feed;
}

// Film mode: a message at a time that moves on through the race, as a
// film's ticks do.
void BM_FilmFeedMessage40Cars(benchmark::State& state) {
  const FilmFeed& feed = fortyCarsFeed();
  const RaceLog& log = fortyCars().log;
  const ReplayCs from = log.sets.front().time;
  const ReplayCs span = log.sets.back().time - from;
  ReplayCs t = 0;
  std::size_t largest = 0;
  std::size_t cars = 0;
  for (auto _ : state) {
    const FeedMessage message = feed.at(from + t % span, 1, "film");
    const std::string text = feedJson(message);
    largest = std::max(largest, text.size());
    cars = std::max(cars, message.cars.size());
    benchmark::DoNotOptimize(text.data());
    t += 997;
  }
  state.counters["largest_bytes"] = static_cast<double>(largest);
  state.counters["cars"] = static_cast<double>(cars);
}
BENCHMARK(BM_FilmFeedMessage40Cars)->UseRealTime();

// The largest message: 40 cars in the tower, a banner and a result of 40,
// each car named by |nameOf|.
FeedMessage withResult40Cars(std::string (*nameOf)(int)) {
  FeedMessage message;
  message.mode = "film";
  message.banner = FeedBanner{BannerKind::kOvertake,
                              nameOf(12) + " passes " + nameOf(13) + " for P4",
                              {12, 13},
                              0};
  std::vector<FeedResultRow> result;
  for (int i = 1; i <= 40; ++i) {
    const std::string name = nameOf(i);
    message.cars.push_back(
        {static_cast<byte>(i), name, i, 123456, 1234, false, false});
    result.push_back(
        {i, static_cast<byte>(i), name, 1234567, 45678, 20, 12345});
  }
  message.result = result;
  return message;
}

std::string numberedName(int i) { return "Driver Number " + std::to_string(i); }

// A name as long as the simulator's longest, 23 bytes.
std::string longestName(int i) {
  std::string name = "Driver 00 Longfamilyxyz";
  name[7] = static_cast<char>('0' + i / 10 % 10);
  name[8] = static_cast<char>('0' + i % 10);
  return name;
}

void timeFeedJson(benchmark::State& state, const FeedMessage& message) {
  std::size_t size = 0;
  for (auto _ : state) {
    const std::string text = feedJson(message);
    size = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.counters["bytes"] = static_cast<double>(size);
}

void BM_FeedJsonWithResult40Cars(benchmark::State& state) {
  timeFeedJson(state, withResult40Cars(numberedName));
}
BENCHMARK(BM_FeedJsonWithResult40Cars)->UseRealTime();

// The same with every name of the simulator's longest.
void BM_FeedJsonWithResult40CarsLongestNames(benchmark::State& state) {
  timeFeedJson(state, withResult40Cars(longestName));
}
BENCHMARK(BM_FeedJsonWithResult40CarsLongestNames)->UseRealTime();

// The other modes: the live race of 40 cars, fed a set at a time.
void BM_LiveFeedMessage40Cars(benchmark::State& state) {
  const RaceLog& log = fortyCars().log;
  RaceState race;
  LiveFeed feed;
  feed.raceStart(0, false, 20, fortyCars().nodes, fortyCars().finishNode);
  for (const RacePlayer& player : log.players)
    race.newPlayer(player.plid, player.name, false);
  std::size_t set = 0;
  std::size_t largest = 0;
  for (auto _ : state) {
    const CarSet& s = log.sets[set % log.sets.size()];
    const auto cars = log.carsOf(s);
    race.carReports(cars.data(), cars.size());
    feed.cars(s.time * 10, race.latestSet());
    const std::string text =
        feedJson(feed.message(s.time * 10, 1, "auto", race));
    largest = std::max(largest, text.size());
    benchmark::DoNotOptimize(text.data());
    ++set;
  }
  state.counters["largest_bytes"] = static_cast<double>(largest);
}
BENCHMARK(BM_LiveFeedMessage40Cars)->UseRealTime();

// A film's feed made from its race's analysis, once per film.
void BM_FilmFeedMade40Cars20Minutes(benchmark::State& state) {
  for (auto _ : state) {
    FilmFeed feed(fortyCars());
    benchmark::DoNotOptimize(&feed);
  }
}
BENCHMARK(BM_FilmFeedMade40Cars20Minutes)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
