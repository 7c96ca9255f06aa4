// Planning a cut of a scanned race: "/o plan RACE" plans the whole race of
// races/RACE.json, "/o plan RACE MINUTES" a reel of highlights of that
// length (race_planner.h), and either followed by "for DRIVER" the race of
// that driver alone, with the preferred drivers, the camera kinds and the
// cameras of the list as they stand. The plan and its picture are
// made and written on a thread of their own, so that a long race never
// holds up the packets; one plan is made at a time.
#include <cstdint>
#include <iostream>
#include <optional>
#include <utility>

#include "director.h"
#include "driver_names.h"
#include "file_names.h"
#include "latest_writer.h"
#include "plan_store.h"
#include "race_analysis.h"
#include "race_plan_chart.h"
#include "race_store.h"
#include "text.h"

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

// The words after RACE: "[MINUTES] [for DRIVER]". |minutes| is the text
// before "for" (none: |hasMinutes| false), |driver| the text after it
// (none: |forDriver| false).
struct PlanWords {
  bool hasMinutes = false;
  std::string minutes;
  bool forDriver = false;
  std::string driver;
};

PlanWords splitPlanWords(const std::string& rest, bool hasRest) {
  PlanWords words;
  if (!hasRest)
    return words;
  // The first word "for" begins the driver's name.
  for (std::size_t at = 0; (at = rest.find("for", at)) != std::string::npos;
       ++at) {
    const bool wordBegins = at == 0 || rest[at - 1] == ' ';
    const bool wordEnds = at + 3 == rest.size() || rest[at + 3] == ' ';
    if (!wordBegins || !wordEnds)
      continue;
    words.forDriver = true;
    words.driver = at + 3 < rest.size() ? rest.substr(at + 4) : "";
    words.hasMinutes = at > 0;
    words.minutes = at > 0 ? rest.substr(0, at - 1) : "";
    return words;
  }
  words.hasMinutes = true;
  words.minutes = rest;
  return words;
}

// The name of a plan that follows |driver| (findDriver), |prefix| its plan
// name without them: "PREFIX-Kai_Moreno", the name cut to the room left;
// "PREFIX-carN" for a name without a letter or digit to keep. Empty when
// even that does not fit.
std::string followedPlanName(const std::string& prefix,
                             const FoundDriver& driver) {
  const std::size_t room = prefix.size() + 1 < kMaxSequenceNameLength
                               ? kMaxSequenceNameLength - prefix.size() - 1
                               : 0;
  std::string part = textAsName(driver.name, room);
  if (part.empty())
    part = "car" + std::to_string(driver.plids.front());
  const std::string name = prefix + "-" + part;
  return isValidSequenceName(name) ? name : "";
}

// The share of |plan| that shows one of |plids|, in whole percent.
std::int64_t screenPercent(const RacePlan& plan,
                           const std::vector<byte>& plids) {
  const ReplayCs length = planLength(plan);
  return length == 0 ? 0 : timeOnScreen(plan, plids) * 100 / length;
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
  const PlanWords words =
      splitPlanWords(blank == std::string::npos ? "" : args.substr(blank + 1),
                     blank != std::string::npos);
  const std::string& minutesText = words.minutes;
  std::string error;
  if (!RaceStore::checkName(race, &error)) {
    refusePlan(error, "\"" + race + "\" is not a name: " + error);
    return;
  }
  int minutes = 0;
  if (words.hasMinutes && !parseMinutes(minutesText, &minutes)) {
    refusePlan("plan: MINUTES is a whole number from 1 to 120",
               "\"" + minutesText + "\" is not a whole number from 1 to 120");
    return;
  }
  if (words.forDriver && trimBlanks(words.driver).empty()) {
    refusePlan("plan: name the driver after ^3for",
               "no driver named after \"for\"");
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
  job.driver = trimBlanks(simulatorToUtf8(words.driver));
  job.input.race = race;
  job.input.preferred = autoDirector.preferred();
  job.input.cameraKinds = autoDirector.cameraKinds();
  job.input.views = listedViews();
  job.input.minutes = minutes;
  planBusy = true;
  services.planMaker->post(std::move(job));
}

bool makePlan(const RaceStore& races, const PlanStore& plans,
              const PlanJob& job, std::string* error) {
  RaceLog log;
  PlanResult result;
  bool made = races.read(job.race, &log, error);
  RaceAnalysis analysis;
  PlannerInput input = job.input;
  std::string name = job.name;
  std::optional<FoundDriver> driver;
  if (made) {
    analysis = analyseRace(std::move(log));
    if (!job.driver.empty()) {
      driver = findDriver(analysis, job.driver);
      if (!driver) {
        const std::string line = "plan: no driver matches " + job.driver +
                                 " in " + races.logPath(job.race);
        MutexLock lock(&directorLock);
        planBusy = false;
        sendFittedMessage("^1" + line);
        std::cout << line << std::endl;
        return false;
      }
      input.focus = driver->plids;
      name = followedPlanName(job.name, *driver);
      if (name.empty()) {
        *error =
            "the plan's name " + job.name + "-" + driver->name + " is too long";
        made = false;
      }
    }
  }
  const std::string path = plans.planPath(name);
  if (made) {
    {
      MutexLock lock(&directorLock);
      std::cout << "plan: planning " << races.logPath(job.race) << " as "
                << path << std::endl;
    }
    made = planRace(analysis, input, &result, error);
  }
  if (made) {
    made = plans.write(name, planToJson(result.plan),
                       planChartSvg(analysis, result.plan, path), error);
  }
  MutexLock lock(&directorLock);
  planBusy = false;
  if (!made) {
    sendFittedMessage("^1plan: " + *error);
    std::cout << "plan failed: " << *error << std::endl;
    return false;
  }
  const std::string line = planSummary(result.plan, analysis, path);
  sendFittedMessage(line);
  if (result.wholeRace) {
    const std::string whole = "the whole race: it is shorter than " +
                              std::to_string(job.input.minutes) + " min";
    sendFittedMessage("plan: " + whole);
    std::cout << line << " (" << whole << ")" << std::endl;
  } else {
    std::cout << line << std::endl;
  }
  if (driver) {
    std::cout << "plan: " << driver->name << " on the screen "
              << screenPercent(result.plan, driver->plids) << " % of the plan"
              << std::endl;
  }
  for (const std::string& note : result.notes)
    std::cout << "plan: note: " << note << std::endl;
  std::cout << "picture of the plan: " << plans.picturePath(name) << std::endl;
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
