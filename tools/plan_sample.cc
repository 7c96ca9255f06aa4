// Plans of made-up races, with their pictures, for a person to look at
// (tools/render_svg.sh makes PNGs of them): the whole race and reels of 1,
// 5 and 10 minutes of the biggest race a scan is made for, 40 cars for an
// hour with a gap, and the whole of two hours of it; the whole race and
// reels of 1 and 2 minutes of a field of 20 for 20 minutes; and the whole
// of a short one of 8 cars with two framed views. Beside each, NAME.txt
// lists its shots one a line (when, how long, whose, why) as a viewer
// reads the film, and the console says how well it keeps the leader in
// sight.
//
// Or the plan of a scanned race, a reel of MINUTES (0: the whole race)
// with the cameras of tv alone, written as PLAN.json with its picture
// beside it, PLAN.svg (as the README's picture of the stand-in's race is
// made: plan_sample races/demo_race.json 2 plans/demo_race-2min.json),
// with its list of shots, PLAN.txt.
//
// Usage: plan_sample FOLDER
//        plan_sample RACE.json MINUTES PLAN.json
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>

#include "insim_ids.h"
#include "insim_util.h"
#include "race_analysis.h"
#include "race_generator.h"
#include "race_log_file.h"
#include "race_plan.h"
#include "race_plan_chart.h"
#include "race_planner.h"
#include "race_story.h"

namespace {

bool writeFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  return static_cast<bool>(out);
}

FramedView framed(ReplayCs time) {
  IS_CPP view = zeroed<IS_CPP>();
  view.Size = sizeof(IS_CPP);
  view.Type = ISP_CPP;
  view.FOV = 50;
  view.Flags = kCppFreeView;
  return FramedView{time, view};
}

// The plan's shots one a line: "12:04.25  6.50 s  Ann Lee (P1)  the start",
// each stretch headed by a line of its own.
std::string shotList(const RaceAnalysis& analysis, const RacePlan& plan) {
  std::ostringstream out;
  const TimeSpan* current = nullptr;
  for (std::size_t i = 0; i < plan.shots.size(); ++i) {
    const PlanShot& shot = plan.shots[i];
    const TimeSpan* stretch = planStretchAt(plan, shot.time);
    if (stretch != current) {
      out << "-- stretch " << clockText(stretch->from) << " to "
          << clockText(stretch->to) << "\n";
      current = stretch;
    }
    ReplayCs end = stretch->to;
    if (i + 1 < plan.shots.size() && plan.shots[i + 1].time < end)
      end = plan.shots[i + 1].time;
    int position = 0;
    for (const CarState& car : analysis.stateAt(shot.time)) {
      if (car.plid == shot.plid)
        position = car.position;
    }
    char line[256];
    std::snprintf(line, sizeof(line), "%s %6.2f s  %s (P%d)  %s\n",
                  clockHundredthsText(shot.time).c_str(),
                  static_cast<double>(end - shot.time) / 100,
                  shot.free ? "free view" : shot.driver.c_str(), position,
                  shot.why.c_str());
    out << line;
  }
  return out.str();
}

// Writes the plan's file, its picture and its list of shots beside |json|,
// and says what it made and how well it keeps the leader in sight.
bool writePlan(const RaceAnalysis& analysis, const PlanResult& result,
               const std::string& json) {
  const std::string stem = json.substr(0, json.rfind('.'));
  if (!writeFile(json, planToJson(result.plan)) ||
      !writeFile(stem + ".svg", planChartSvg(analysis, result.plan, json)) ||
      !writeFile(stem + ".txt", shotList(analysis, result.plan))) {
    std::fprintf(stderr, "cannot write %s\n", json.c_str());
    return false;
  }
  std::printf("%s\n", planSummary(result.plan, analysis, json).c_str());
  const StoryMeasures m =
      storyMeasures(raceStory(analysis), result.plan, kLeastShotCs);
  std::printf(
      "  the leader %.0f %% of it, at most %.1f s without; %zu shots under "
      "%s\n",
      m.ledCs > 0 ? 100.0 * static_cast<double>(m.leaderShownCs) /
                        static_cast<double>(m.ledCs)
                  : 0.0,
      static_cast<double>(m.longestWithoutCs) / 100, m.shortShots,
      clockText(kLeastShotCs).c_str());
  for (const std::string& note : result.notes)
    std::printf("  note: %s\n", note.c_str());
  return true;
}

// Plans the race log |path| into |json|; returns the exit status.
int planScannedRace(const std::string& path, int minutes,
                    const std::string& json) {
  std::ifstream in(path, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)),
                         std::istreambuf_iterator<char>());
  RaceLog log;
  std::string error;
  if (!in || !parseRaceLog(text, path, &log, &error)) {
    std::fprintf(stderr, "%s\n", error.empty() ? path.c_str() : error.c_str());
    return 1;
  }
  const RaceAnalysis analysis = analyseRace(std::move(log));
  PlannerInput input;
  const std::string stem = path.substr(0, path.rfind('.'));
  input.race = stem.substr(stem.rfind('/') + 1);
  input.minutes = minutes;
  PlanResult result;
  if (!planRace(analysis, input, &result, &error)) {
    std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
    return 1;
  }
  return writePlan(analysis, result, json) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4)
    return planScannedRace(argv[1], std::atoi(argv[2]), argv[3]);
  if (argc != 2) {
    std::fprintf(stderr,
                 "usage: %s FOLDER\n       %s RACE.json MINUTES PLAN.json\n",
                 argv[0], argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  struct Sample {
    const char* name;
    GeneratedRaceShape shape;
    int minutes;
    bool views;
  } samples[] = {
      {"plan-40-cars-1h", {40, 60, true, 7}, 0, false},
      {"plan-40-cars-1h-1min", {40, 60, true, 7}, 1, false},
      {"plan-40-cars-1h-5min", {40, 60, true, 7}, 5, false},
      {"plan-40-cars-1h-10min", {40, 60, true, 7}, 10, false},
      {"plan-40-cars-2h", {40, 120, true, 11}, 0, false},
      {"plan-20-cars-20min", {20, 20, false, 5}, 0, false},
      {"plan-20-cars-20min-1min", {20, 20, false, 5}, 1, false},
      {"plan-20-cars-20min-2min", {20, 20, false, 5}, 2, false},
      {"plan-8-cars-5min", {8, 5, false, 3}, 0, true},
  };
  for (const Sample& s : samples) {
    const RaceAnalysis analysis = analyseRace(generateRace(s.shape));
    PlannerInput input;
    input.race = s.name;
    input.cameraKinds = {kViewTv, kViewHeli, kViewFollow};
    input.minutes = s.minutes;
    if (s.views && analysis.start)
      input.views = {framed(*analysis.start + 6000),
                     framed(*analysis.start + 12000)};
    PlanResult result;
    std::string error;
    if (!planRace(analysis, input, &result, &error)) {
      std::fprintf(stderr, "%s: %s\n", s.name, error.c_str());
      return 1;
    }
    if (!writePlan(analysis, result, folder + "/" + s.name + ".json"))
      return 1;
  }
  return 0;
}
