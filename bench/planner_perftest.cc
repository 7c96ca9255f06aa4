// What planning a scanned race costs, on the made-up hour of 40 cars the
// race benchmarks use: the whole race, and a reel of 5 minutes, each with
// a cycle of three camera kinds and a preferred driver; and the plan's
// file and picture. The plans' figures (shots, events shown) are counters.
#include <benchmark/benchmark.h>

#include <string>

#include "insim_ids.h"
#include "race_analysis.h"
#include "race_generator.h"
#include "race_plan.h"
#include "race_plan_chart.h"
#include "race_planner.h"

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
// 0: the whole race; 5: a reel of 5 minutes.
BENCHMARK(BM_PlanRace)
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

}  // namespace
