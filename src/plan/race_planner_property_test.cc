// The race's hierarchy over made-up races (tools/race_generator.h): of 20
// and 40 cars, several seeds, planned whole and as reels of 1, 2 and 5
// minutes. Every rule a plan keeps is checked here from the race log, a
// hundredth at a time: it holds, or a note of the plan names it and why.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "insim_ids.h"
#include "race_analysis.h"
#include "race_generator.h"
#include "race_measures.h"
#include "race_planner.h"

namespace {

// Who leads after each set, and the car less than a second behind.
struct Lead {
  ReplayCs time;
  byte leader;
  byte close;
};

class RaceFacts {
 public:
  explicit RaceFacts(const RaceAnalysis& a) {
    for (const CarSet& set : a.log.sets) {
      if (a.start && set.time < *a.start)
        continue;
      const CompCar* first = nullptr;
      const CompCar* second = nullptr;
      for (const CompCar& car : a.log.carsOf(set)) {
        if (car.Position == 1)
          first = &car;
        if (car.Position == 2)
          second = &car;
      }
      if (first == nullptr)
        continue;
      if (gridFront.empty()) {
        for (const CompCar& car : a.log.carsOf(set)) {
          if (car.Position >= 1 && car.Position <= 3)
            gridFront.push_back(car.PLID);
        }
      }
      byte close = 0;
      if (second != nullptr &&
          battleGapS(second->X / kUnitsPerMetre, second->Y / kUnitsPerMetre,
                     second->Z / kUnitsPerMetre,
                     second->Speed / kSpeedUnitsPerMps,
                     first->X / kUnitsPerMetre, first->Y / kUnitsPerMetre,
                     first->Z / kUnitsPerMetre) < 1.0)
        close = second->PLID;
      if (!lead_.empty() && lead_.back().leader != first->PLID &&
          a.log.covered.at(lead_.back().time) == a.log.covered.at(set.time))
        changes.push_back(set.time);
      lead_.push_back(Lead{set.time, first->PLID, close});
    }
    for (const LogEvent& e : a.log.events) {
      if (e.kind == LogEventKind::kFinish && e.plid == a.winner &&
          !winnerCrossing)
        winnerCrossing = e.time;
    }
    if (!winnerCrossing)
      winnerCrossing = a.finish;
  }

  // The leader and its close follower at |time|; none after the finish.
  std::optional<Lead> leadAt(ReplayCs time) const {
    if (winnerCrossing && time >= *winnerCrossing)
      return std::nullopt;
    auto it =
        std::upper_bound(lead_.begin(), lead_.end(), time,
                         [](ReplayCs t, const Lead& l) { return t < l.time; });
    if (it == lead_.begin())
      return std::nullopt;
    return *(it - 1);
  }

  std::vector<byte> gridFront;
  std::vector<ReplayCs> changes;  // the first set of each new leader
  std::optional<ReplayCs> winnerCrossing;

 private:
  std::vector<Lead> lead_;
};

// The car |plan| shows at |time|: its PLID, 0 a free view, -1 outside it.
int shownAt(const RacePlan& plan, ReplayCs time) {
  if (planStretchAt(plan, time) == nullptr)
    return -1;
  auto it = std::upper_bound(
      plan.shots.begin(), plan.shots.end(), time,
      [](ReplayCs t, const PlanShot& s) { return t < s.time; });
  return (it - 1)->free ? 0 : (it - 1)->plid;
}

bool shownThrough(const RacePlan& plan, ReplayCs from, ReplayCs to,
                  const std::vector<byte>& cars) {
  const TimeSpan* stretch = planStretchAt(plan, from);
  if (stretch == nullptr)
    return false;
  for (ReplayCs t = std::max(from, stretch->from);
       t < std::min(to, stretch->to); ++t) {
    if (std::find(cars.begin(), cars.end(), shownAt(plan, t)) == cars.end())
      return false;
  }
  return true;
}

bool noted(const PlanResult& r, const std::string& words) {
  return std::any_of(r.notes.begin(), r.notes.end(), [&](const std::string& n) {
    return n.find(words) != std::string::npos;
  });
}

// What |result| breaks of the race's hierarchy without a note to say so.
std::vector<std::string> unnotedBreaks(const RaceAnalysis& a,
                                       const RaceFacts& facts,
                                       const PlanResult& result, bool reel) {
  std::vector<std::string> out;
  const RacePlan& plan = result.plan;
  // The start from the front.
  if (a.start) {
    if (planStretchAt(plan, *a.start) != nullptr) {
      if (!shownThrough(plan, *a.start, *a.start + 400, facts.gridFront) &&
          !noted(result, "the start at"))
        out.push_back("the start is not on the front of the grid");
    } else if (!noted(result, "left out the start")) {
      out.push_back("the start is left out");
    }
  }
  // The winner at the line.
  if (facts.winnerCrossing && a.winner != 0) {
    const ReplayCs t = *facts.winnerCrossing;
    if (planStretchAt(plan, t) != nullptr) {
      if (!shownThrough(plan, t - 300, t + 100, {a.winner}) &&
          !noted(result, "the winner at the line"))
        out.push_back("the winner is not on the screen at the line");
    } else if (!noted(result, "left out the winner at the line")) {
      out.push_back("the winner at the line is left out");
    }
  }
  // Every change of lead: its window about the first set that shows it,
  // less the time the overtake may lie before that set.
  for (ReplayCs t : facts.changes) {
    const auto before = facts.leadAt(t - 1);
    const auto after = facts.leadAt(t);
    if (!before || !after)
      continue;
    const std::string at = clockText(t);
    if (planStretchAt(plan, t) == nullptr) {
      if (reel && !noted(result, "more changes of lead") &&
          !noted(result, "left out the change of lead") &&
          !noted(result, "left out the overtake for the lead"))
        out.push_back("the change of lead at " + at + " is left out");
      continue;
    }
    if (!shownThrough(plan, t - 280, t + 180,
                      {before->leader, after->leader}) &&
        !noted(result, "lead at"))
      out.push_back("the change of lead at " + at + " is not on the screen");
  }
  // No flash.
  for (std::size_t i = 0; i < plan.shots.size(); ++i) {
    const PlanShot& shot = plan.shots[i];
    const TimeSpan* stretch = planStretchAt(plan, shot.time);
    ReplayCs end = stretch->to;
    if (i + 1 < plan.shots.size() && plan.shots[i + 1].time < end)
      end = plan.shots[i + 1].time;
    if ((end - shot.time < kLeastShotCs || end - shot.time > kLongestShotCs) &&
        !noted(result, "shorter than 0:04"))
      out.push_back("the shot at " + clockText(shot.time) + " lasts " +
                    std::to_string(end - shot.time));
  }
  for (const TimeSpan& s : plan.stretches) {
    if (s.to - s.from < kLeastShotCs)
      out.push_back("the stretch at " + clockText(s.from) + " is a flash");
  }
  // The leader in sight, and the fights named by the place fought for.
  ReplayCs led = 0, shown = 0;
  std::vector<std::pair<ReplayCs, bool>> sight;  // each hundredth led
  for (const TimeSpan& s : plan.stretches) {
    for (ReplayCs t = s.from; t < s.to; ++t) {
      const auto lead = facts.leadAt(t);
      if (!lead)
        continue;
      const int plid = shownAt(plan, t);
      const bool leader =
          plid == lead->leader || (lead->close != 0 && plid == lead->close);
      ++led;
      shown += leader;
      sight.emplace_back(t, leader);
    }
  }
  const double share = reel ? 0.2 : 0.3;
  if (led > 0 &&
      static_cast<double>(shown) < share * static_cast<double>(led) &&
      !noted(result, "the leader is on the screen"))
    out.push_back("the leader is on the screen " +
                  std::to_string(100 * shown / led) + " %");
  if (!reel) {
    // Every minute of race within one stretch, from each whole second.
    std::vector<ReplayCs> before(sight.size() + 1, 0);
    for (std::size_t i = 0; i < sight.size(); ++i)
      before[i + 1] = before[i] + sight[i].second;
    for (std::size_t i = 0; i + 6000 <= sight.size(); i += 100) {
      if (sight[i + 5999].first - sight[i].first != 5999)
        continue;  // not one minute of race in one stretch
      const ReplayCs inWindow = before[i + 6000] - before[i];
      if (inWindow < kLeaderEveryLeastCs &&
          !noted(result, "the leader is on the screen less than"))
        out.push_back("the minute from " + clockText(sight[i].first) +
                      " shows the leader " + std::to_string(inWindow));
    }
  }
  for (const PlanShot& shot : plan.shots) {
    if (!shot.why.starts_with("battle for "))
      continue;
    const std::string place = shot.why.substr(11, shot.why.find(" (") - 11);
    const int fought = place == "the lead" ? 1 : std::stoi(place.substr(1));
    for (const CarState& car : a.stateAt(shot.time)) {
      if (car.plid == shot.plid && car.position != fought &&
          car.position != fought + 1)
        out.push_back("the shot at " + clockText(shot.time) + " of P" +
                      std::to_string(car.position) + " says " + shot.why);
    }
  }
  return out;
}

TEST(RacePlannerPropertyTest, EveryRuleHoldsOrANoteSaysWhy) {
  const GeneratedRaceShape shapes[] = {
      {20, 12, false, 1}, {20, 12, true, 2}, {40, 15, false, 3},
      {40, 15, true, 4},  {40, 8, false, 5},
  };
  for (const GeneratedRaceShape& shape : shapes) {
    const RaceAnalysis a = analyseRace(generateRace(shape));
    const RaceFacts facts(a);
    for (int minutes : {0, 1, 2, 5}) {
      PlannerInput input;
      input.race = "generated";
      input.minutes = minutes;
      input.cameraKinds = {kViewTv, kViewHeli, kViewFollow};
      PlanResult result;
      std::string error;
      ASSERT_TRUE(planRace(a, input, &result, &error)) << error;
      const std::string name = std::to_string(shape.cars) + " cars, " +
                               std::to_string(shape.minutes) + " min, seed " +
                               std::to_string(shape.seed) + ", " +
                               std::to_string(minutes) + " min reel";
      EXPECT_EQ(std::vector<std::string>{},
                unnotedBreaks(a, facts, result, minutes != 0))
          << name;
    }
  }
}

}  // namespace
