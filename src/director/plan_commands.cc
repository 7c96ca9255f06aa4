// Planning a cut of a scanned race: "/o plan RACE" plans the whole race of
// races/RACE.json, "/o plan RACE MINUTES" a reel of highlights of that
// length (race_planner.h), with the preferred drivers, the camera kinds
// and the cameras of the list as they stand. The plan and its picture are
// made and written on a thread of their own, so that a long race never
// holds up the packets; one plan is made at a time.
#include <iostream>
#include <utility>

#include "director.h"
#include "file_names.h"
#include "latest_writer.h"
#include "plan_store.h"
#include "race_analysis.h"
#include "race_plan_chart.h"
#include "race_store.h"

namespace {

// How many messages the list of plans may take.
constexpr std::size_t kPlanListMessages = 2;

void refusePlan(const std::string& screen, const std::string& console) {
  sendFittedMessage("^1" + screen);
  std::cout << "plan refused: " << console << std::endl;
}

// The minutes of a reel: a whole number from kLeastReelMinutes to
// kMostReelMinutes, in decimal digits alone.
bool parseMinutes(const std::string& text, int* minutes) {
  if (text.empty() || text.size() > 3)
    return false;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9')
      return false;
    value = value * 10 + (c - '0');
  }
  if (value < kLeastReelMinutes || value > kMostReelMinutes)
    return false;
  *minutes = value;
  return true;
}

// Every camera of the list is a view the plan shows at its stamp.
std::vector<FramedView> listedViews() REQUIRES(directorLock) {
  std::vector<FramedView> views;
  for (const savedCamera& camera : myCameras)
    views.push_back(FramedView{camera.timeStamp, camera.CPP});
  return views;
}

}  // namespace

void planCommand(const std::string& args) {
  const std::size_t blank = args.find(' ');
  const std::string race = args.substr(0, blank);
  const std::string minutesText =
      blank == std::string::npos ? "" : args.substr(blank + 1);
  std::string error;
  if (!RaceStore::checkName(race, &error)) {
    refusePlan(error, "\"" + race + "\" is not a name: " + error);
    return;
  }
  int minutes = 0;
  if (blank != std::string::npos && !parseMinutes(minutesText, &minutes)) {
    refusePlan("plan: MINUTES is a whole number from 1 to 120",
               "\"" + minutesText + "\" is not a whole number from 1 to 120");
    return;
  }
  const std::string name =
      minutes == 0 ? race : race + "-" + std::to_string(minutes) + "min";
  if (!RaceStore::checkName(name, &error)) {
    refusePlan("plan: the plan's name " + name + " is too long",
               "\"" + name + "\" is not a name: " + error);
    return;
  }
  if (services.planMaker == nullptr || services.planStore == nullptr ||
      services.raceStore == nullptr) {
    sendLocalMessage("^1plan: not written: saving is not available");
    std::cout << "plan: not made: no plans folder in this run" << std::endl;
    return;
  }
  if (planBusy) {
    sendLocalMessage("^3plan: still making the last plan; try again soon");
    std::cout << "plan refused: still making the last plan" << std::endl;
    return;
  }
  PlanJob job;
  job.race = race;
  job.name = name;
  job.input.race = race;
  job.input.preferred = autoDirector.preferred();
  job.input.cameraKinds = autoDirector.cameraKinds();
  job.input.views = listedViews();
  job.input.minutes = minutes;
  planBusy = true;
  std::cout << "plan: planning " << services.raceStore->logPath(race) << " as "
            << services.planStore->planPath(name) << std::endl;
  services.planMaker->post(std::move(job));
}

bool makePlan(const RaceStore& races, const PlanStore& plans,
              const PlanJob& job, std::string* error) {
  RaceLog log;
  PlanResult result;
  bool made = races.read(job.race, &log, error);
  RaceAnalysis analysis;
  if (made) {
    analysis = analyseRace(log);
    made = planRace(analysis, job.input, &result, error);
  }
  const std::string path = plans.planPath(job.name);
  if (made) {
    made = plans.write(job.name, planToJson(result.plan),
                       planChartSvg(analysis, result.plan, path), error);
  }
  MutexLock lock(&directorLock);
  planBusy = false;
  if (!made) {
    sendFittedMessage("^1plan: " + *error);
    std::cout << "plan failed: " << *error << std::endl;
    return false;
  }
  std::string line = planSummary(result.plan, analysis, path);
  if (result.wholeRace)
    line += " (the whole race: it is shorter than " +
            std::to_string(job.input.minutes) + " min)";
  sendFittedMessage(line);
  std::cout << line << std::endl;
  for (const std::string& note : result.notes)
    std::cout << "plan: note: " << note << std::endl;
  std::cout << "picture of the plan: " << plans.picturePath(job.name)
            << std::endl;
  return true;
}

void listPlans() {
  std::vector<std::string> names;
  std::string error;
  if (services.planStore == nullptr ||
      !services.planStore->list(&names, &error) || names.empty())
    return;
  sayNameList("plans", services.planStore->folder(), names, kPlanListMessages);
}
