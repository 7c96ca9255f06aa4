// What planning a scanned race costs, on the made-up hour of 40 cars the
// race benchmarks use: the whole race, and reels of 1, 5 and 10 minutes,
// each with a cycle of three camera kinds and a preferred driver; the whole
// race and a reel of 5 minutes following one driver of the midfield (with
// the share of the plan that shows them); the plan's file and picture; and
// a made-up race of two hours planned end to end, from the log's text to
// the plan's file and picture. The plans' figures are counters: events
// shown, and how well it tells the race (the leader's share, the longest
// run without the leader, the shots under 4 s, the notes of the rules it
// could not keep).
#include <benchmark/benchmark.h>

#include <optional>
#include <string>

#include "insim_ids.h"
#include "race_analysis.h"
#include "race_generator.h"
#include "race_log_file.h"
#include "race_plan.h"
#include "race_plan_chart.h"
#include "race_planner.h"
#include "race_story.h"

namespace {

const RaceAnalysis& hourOfFortyCars() {
  static const RaceAnalysis analysis =
      analyseRace(generateRace(GeneratedRaceShape{40, 60, true, 7}));
  return analysis;
}

PlannerInput benchInput(int minutes) {
  PlannerInput input;
  input.race = "bench";
  input.cameraKinds = {kViewTv, kViewHeli, kViewFollow};
  input.preferred = {"3"};
  input.minutes = minutes;
  return input;
}

void countPlan(benchmark::State& state, const RaceAnalysis& analysis,
               const PlanResult& result) {
  const PlanCoverage c = planCoverage(result.plan, analysis);
  state.counters["seconds"] = static_cast<double>(c.length) / 100;
  state.counters["stretches"] =
      static_cast<double>(result.plan.stretches.size());
  state.counters["shots"] = static_cast<double>(c.shots);
  state.counters["incidents"] = static_cast<double>(c.incidents.size());
  state.counters["incidents_shown"] = static_cast<double>(c.incidentsShown);
  state.counters["overtakes"] = static_cast<double>(c.overtakes.size());
  state.counters["overtakes_shown"] = static_cast<double>(c.overtakesShown);
  std::size_t inPlan = 0;
  for (const EventShown& e : c.overtakes)
    inPlan += e.inPlan;
  state.counters["overtakes_in_plan"] = static_cast<double>(inPlan);
  state.counters["notes"] = static_cast<double>(result.notes.size());
  const StoryMeasures m =
      storyMeasures(raceStory(analysis), result.plan, kLeastShotCs);
  state.counters["leader_share"] =
      m.ledCs > 0
          ? static_cast<double>(m.leaderShownCs) / static_cast<double>(m.ledCs)
          : 0;
  state.counters["longest_without_leader_s"] =
      static_cast<double>(m.longestWithoutCs) / 100;
  state.counters["short_shots"] = static_cast<double>(m.shortShots);
  // The notes of a rule not kept: all but what a reel leaves out, which is
  // the order it gives way in.
  std::size_t broken = 0;
  for (const std::string& note : result.notes)
    broken += note.rfind("left out", 0) != 0;
  state.counters["rules_not_kept"] = static_cast<double>(broken);
}

void BM_PlanRace(benchmark::State& state) {
  const RaceAnalysis& analysis = hourOfFortyCars();
  const PlannerInput input = benchInput(static_cast<int>(state.range(0)));
  PlanResult result;
  std::string error;
  for (auto _ : state) {
    if (!planRace(analysis, input, &result, &error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    benchmark::DoNotOptimize(result.plan.shots.data());
  }
  countPlan(state, analysis, result);
}
// 0: the whole race; else a reel of that many minutes.
BENCHMARK(BM_PlanRace)
    ->Arg(0)
    ->Arg(1)
    ->Arg(5)
    ->Arg(10)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_PlanOneDriversRace(benchmark::State& state) {
  const RaceAnalysis& analysis = hourOfFortyCars();
  PlannerInput input = benchInput(static_cast<int>(state.range(0)));
  // The 20th car to join: "233" is in no other name.
  const std::optional<FoundDriver> driver = findDriver(analysis, "233");
  if (!driver) {
    state.SkipWithError("no driver 233 in the race");
    return;
  }
  input.focus = driver->plids;
  PlanResult result;
  std::string error;
  for (auto _ : state) {
    if (!planRace(analysis, input, &result, &error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    benchmark::DoNotOptimize(result.plan.shots.data());
  }
  countPlan(state, analysis, result);
  state.counters["driver_share"] =
      static_cast<double>(timeOnScreen(result.plan, driver->plids)) /
      static_cast<double>(planLength(result.plan));
}
// 0: the whole of their race; 5: a reel of 5 minutes.
BENCHMARK(BM_PlanOneDriversRace)
    ->Arg(0)
    ->Arg(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_PlanFileAndPicture(benchmark::State& state) {
  const RaceAnalysis& analysis = hourOfFortyCars();
  PlanResult result;
  std::string error;
  planRace(analysis, benchInput(0), &result, &error);
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string text = planToJson(result.plan);
    RacePlan back;
    parsePlan(text, "bench.json", &back, &error);
    const std::string svg = planChartSvg(analysis, back, "plans/bench.json");
    bytes = svg.size();
    benchmark::DoNotOptimize(svg.data());
  }
  state.counters["svg_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_PlanFileAndPicture)->Unit(benchmark::kMillisecond)->UseRealTime();

const std::string& twoHoursOfFortyCars() {
  static const std::string text =
      raceLogToJson(generateRace(GeneratedRaceShape{40, 120, true, 11}));
  return text;
}

// Two hours of 40 cars planned whole, from the analysis to the plan.
void BM_PlanTwoHours(benchmark::State& state) {
  std::string error;
  RaceLog log;
  parseRaceLog(twoHoursOfFortyCars(), "bench.json", &log, &error);
  const RaceAnalysis analysis = analyseRace(std::move(log));
  PlanResult result;
  for (auto _ : state) {
    if (!planRace(analysis, benchInput(0), &result, &error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    benchmark::DoNotOptimize(result.plan.shots.data());
  }
  countPlan(state, analysis, result);
}
BENCHMARK(BM_PlanTwoHours)->Unit(benchmark::kMillisecond)->UseRealTime();

// Two hours of 40 cars as the director plans them: the log's file read,
// analysed, planned whole, written and drawn.
void BM_PlanTwoHoursEndToEnd(benchmark::State& state) {
  const std::string& text = twoHoursOfFortyCars();
  std::string error;
  PlanResult result;
  RaceAnalysis analysis;
  for (auto _ : state) {
    RaceLog log;
    if (!parseRaceLog(text, "bench.json", &log, &error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    analysis = analyseRace(std::move(log));
    if (!planRace(analysis, benchInput(0), &result, &error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    const std::string json = planToJson(result.plan);
    const std::string svg =
        planChartSvg(analysis, result.plan, "plans/bench.json");
    benchmark::DoNotOptimize(json.data());
    benchmark::DoNotOptimize(svg.data());
  }
  countPlan(state, analysis, result);
}
BENCHMARK(BM_PlanTwoHoursEndToEnd)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
