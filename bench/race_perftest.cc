// What a scanned race costs, on a made-up race of the largest size a scan
// is made for: 40 cars for an hour at 5 sets a second. The file's size, and
// the time to write it, read it, analyse it and draw its chart; what the
// role's thread pays: a set of reports recorded, and the log taken from the
// recorder for a write.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

#include "race_analysis.h"
#include "race_chart.h"
#include "race_generator.h"
#include "race_log_file.h"
#include "race_logger.h"

namespace {

const RaceLog& hourOfFortyCars() {
  static const RaceLog log = generateRace(GeneratedRaceShape{40, 60, true, 7});
  return log;
}

const std::string& hourOfFortyCarsText() {
  static const std::string text = raceLogToJson(hourOfFortyCars());
  return text;
}

// A recorder that has recorded |log|, fed in time order as the role feeds
// it, a set at a time.
void recordAgain(const RaceLog& log, RaceLogger* recorder) {
  std::size_t e = 0;
  for (const CarSet& set : log.sets) {
    for (; e < log.events.size() && log.events[e].time <= set.time; ++e) {
      const LogEvent& event = log.events[e];
      if (event.kind == LogEventKind::kContact)
        recorder->contact(event.time, event.con);
      else if (event.kind == LogEventKind::kJoined)
        recorder->newPlayer(event.time, event.npl);
    }
    const auto cars = log.carsOf(set);
    recorder->carReports(set.time, cars.data(), cars.size());
  }
}

void BM_RaceLogToJson(benchmark::State& state) {
  const RaceLog& log = hourOfFortyCars();
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string text = raceLogToJson(log);
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.counters["file_bytes"] = static_cast<double>(bytes);
  state.counters["sets"] = static_cast<double>(log.sets.size());
}
BENCHMARK(BM_RaceLogToJson)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ParseRaceLog(benchmark::State& state) {
  const std::string& text = hourOfFortyCarsText();
  std::string error;
  for (auto _ : state) {
    RaceLog log;
    if (!parseRaceLog(text, "bench.json", &log, &error)) {
      state.SkipWithError(error.c_str());
      break;
    }
    benchmark::DoNotOptimize(log.cars.data());
  }
  state.counters["file_bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_ParseRaceLog)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AnalyseRace(benchmark::State& state) {
  const RaceLog& log = hourOfFortyCars();
  for (auto _ : state) {
    RaceAnalysis analysis = analyseRace(log);
    benchmark::DoNotOptimize(analysis.overtakes.data());
  }
}
BENCHMARK(BM_AnalyseRace)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RaceChart(benchmark::State& state) {
  const RaceAnalysis analysis = analyseRace(hourOfFortyCars());
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string svg = raceChartSvg(analysis, "races/bench.json");
    bytes = svg.size();
    benchmark::DoNotOptimize(svg.data());
  }
  state.counters["svg_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_RaceChart)->Unit(benchmark::kMillisecond)->UseRealTime();

// The log the role takes for a write, after an hour: a copy of it all.
void BM_RecorderLog(benchmark::State& state) {
  RaceLogger recorder;
  recordAgain(hourOfFortyCars(), &recorder);
  for (auto _ : state) {
    RaceLog log = recorder.log();
    benchmark::DoNotOptimize(log.cars.data());
  }
}
BENCHMARK(BM_RecorderLog)->Unit(benchmark::kMillisecond)->UseRealTime();

// One set of 40 cars in five packets, as the role hands them over; a
// fifth of a second of replay later each time, so that every set is kept.
void BM_RecordSet(benchmark::State& state) {
  const RaceLog& log = hourOfFortyCars();
  const CarSet& set = log.sets[log.sets.size() / 2];
  std::vector<CompCar> cars(log.carsOf(set).begin(), log.carsOf(set).end());
  RaceLogger recorder;
  ReplayCs now = 0;
  for (auto _ : state) {
    for (std::size_t i = 0; i < cars.size(); i += 8) {
      recorder.carReports(now, cars.data() + i,
                          std::min<std::size_t>(8, cars.size() - i));
    }
    now += kSetSlotCs;
    // An hour's sets, then a fresh recorder: the cost stays that of a
    // recording of the size a scan is made for.
    if (now >= 3600 * 100) {
      state.PauseTiming();
      recorder = RaceLogger();
      now = 0;
      state.ResumeTiming();
    }
  }
}
BENCHMARK(BM_RecordSet)->UseRealTime();

}  // namespace
