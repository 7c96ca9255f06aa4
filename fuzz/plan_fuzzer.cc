// Feeds arbitrary text to the plan reader and checks what it makes of it: a
// refusal names the file and leaves the plan as it was; a plan it reads
// can be played (stretches apart in replay order, shots in time order,
// each in a stretch, each stretch begun by one), writes back to a file that
// reads as the same text, and is checked against a race's players, counted
// and drawn over a small race's chart without fault.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "insim_util.h"
#include "race_analysis.h"
#include "race_plan.h"
#include "race_plan_chart.h"
#include "race_planner.h"

namespace {

// A few seconds of three cars, the PLIDs the seed corpus names.
const RaceAnalysis& smallRace() {
  static const RaceAnalysis analysis = [] {
    RaceLog log;
    log.replay = "Final race";
    const byte plids[] = {3, 7, 1};
    const char* names[] = {"Ann Lee", "Ben Cole", "^1Cid \xE9"};
    for (int i = 0; i < 3; ++i) {
      LogEvent joined;
      joined.kind = LogEventKind::kJoined;
      joined.plid = plids[i];
      joined.npl = zeroed<IS_NPL>();
      joined.npl.PLID = plids[i];
      std::memcpy(joined.npl.PName, names[i], std::strlen(names[i]));
      log.events.push_back(joined);
    }
    for (ReplayCs t = 1000; t <= 21000; t += 20) {
      std::vector<CompCar> cars;
      for (int i = 0; i < 3; ++i) {
        CompCar c = zeroed<CompCar>();
        c.PLID = plids[i];
        c.Position = static_cast<byte>(i + 1);
        c.X = (100 - 50 * i) * 65536;
        c.Speed = 32768;
        cars.push_back(c);
      }
      log.addSet(t, cars);
    }
    LogEvent contact;
    contact.time = 1900;
    contact.kind = LogEventKind::kContact;
    contact.plid = 3;
    contact.con = zeroed<IS_CON>();
    contact.con.SpClose = 40;
    contact.con.A.PLID = 3;
    contact.con.B.PLID = 7;
    log.events.push_back(contact);
    addCovered(&log.covered, TimeSpan{1000, 21001});
    describeFromEvents(&log);
    return analyseRace(log);
  }();
  return analysis;
}

void checkPlayable(const RacePlan& plan) {
  CHECK(!plan.stretches.empty());
  for (std::size_t i = 0; i < plan.stretches.size(); ++i) {
    CHECK(plan.stretches[i].from < plan.stretches[i].to);
    CHECK(i == 0 || plan.stretches[i - 1].to <= plan.stretches[i].from);
  }
  std::size_t stretch = 0;
  for (std::size_t i = 0; i < plan.shots.size(); ++i) {
    const PlanShot& shot = plan.shots[i];
    CHECK(i == 0 || plan.shots[i - 1].time < shot.time);
    while (stretch < plan.stretches.size() &&
           plan.stretches[stretch].to <= shot.time)
      ++stretch;
    CHECK(stretch < plan.stretches.size());
    CHECK(shot.time >= plan.stretches[stretch].from);
    CHECK(shot.free || shot.plid != 0);
    CHECK(!shot.free || shot.view.Size == sizeof(IS_CPP));
  }
  for (const TimeSpan& s : plan.stretches) {
    bool begun = false;
    for (const PlanShot& shot : plan.shots)
      begun = begun || shot.time == s.from;
    CHECK(begun);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  RacePlan plan;
  plan.race = "untouched";
  std::string error;
  if (!parsePlan(text, "plan.json", &plan, &error)) {
    CHECK(error.rfind("plan.json: ", 0) == 0 && error.size() > 11);
    CHECK(plan.race == "untouched" && plan.shots.empty());
    return 0;
  }
  checkPlayable(plan);

  const std::string written = planToJson(plan);
  RacePlan again;
  CHECK(parsePlan(written, "plan.json", &again, &error));
  CHECK(planToJson(again) == written);

  const RaceAnalysis& race = smallRace();
  if (!checkPlanCars(plan, race.log.players, "plan.json", &error))
    CHECK(error.rfind("plan.json: shot ", 0) == 0);
  const PlanCoverage coverage = planCoverage(plan, race);
  CHECK(coverage.length == planLength(plan) && coverage.length > 0);
  CHECK(coverage.incidentsShown <= coverage.incidents.size());
  CHECK(coverage.overtakesShown <= coverage.overtakes.size());
  CHECK(planSummary(plan, race, "plans/x.json").rfind("plan: ", 0) == 0);
  const std::string svg = planChartSvg(race, plan, "plans/x.json");
  CHECK(svg.size() > 7 && svg.compare(svg.size() - 7, 7, "</svg>\n") == 0);
  return 0;
}
