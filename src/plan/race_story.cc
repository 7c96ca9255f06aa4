/*
 * Turns an analysed race into the story of its lead, then scores a film plan against that story.
 * raceStory walks the logged sets to build the lead spans, then works out the podium, whose first
 * crossing cuts the lead off. leadAt searches those spans by their beginnings, so they must stay
 * in time order; storyMeasures calls it for every hundredth of the plan's stretches.
 */
#include "race_story.h"

#include <algorithm>
#include <optional>
#include <span>

#include "race_measures.h"

namespace {

// The car at |position| of |cars|, or null.
const CompCar* atPosition(std::span<const CompCar> cars, byte position) {
  for (const CompCar& car : cars) {
    if (car.Position == position)
      return &car;
  }
  return nullptr;
}

// Seconds |behind| trails |ahead|, as a battle's gap is measured.
double gapS(const CompCar& behind, const CompCar& ahead) {
  return battleGapS(behind.X / kUnitsPerMetre, behind.Y / kUnitsPerMetre,
                    behind.Z / kUnitsPerMetre, behind.Speed / kSpeedUnitsPerMps,
                    ahead.X / kUnitsPerMetre, ahead.Y / kUnitsPerMetre,
                    ahead.Z / kUnitsPerMetre);
}

// Each set's order holds until the next set, or to the end of the covered stretch when the next
// set lies outside it. Sets before the start, outside the covered time or without a car in first
// place add nothing, so the spans may have gaps between them.
void readLead(const RaceAnalysis& a, RaceStory* out) {
  const auto& sets = a.log.sets;
  const TimeSpan* previousStretch = nullptr;
  byte previousLeader = 0;
  for (std::size_t i = 0; i < sets.size(); ++i) {
    const ReplayCs t = sets[i].time;
    if (a.start && t < *a.start)
      continue;
    const TimeSpan* stretch = a.log.covered.at(t);
    if (stretch == nullptr)
      continue;
    const auto cars = a.log.carsOf(sets[i]);
    const CompCar* first = atPosition(cars, 1);
    if (first == nullptr)
      continue;
    // Filled once, from the first set that gets this far; a place nobody holds is left out, so
    // there may be fewer than kGridFront cars.
    if (out->gridFront.empty()) {
      for (byte p = 1; p <= kGridFront; ++p) {
        if (const CompCar* c = atPosition(cars, p))
          out->gridFront.push_back(c->PLID);
      }
    }
    const CompCar* second = atPosition(cars, 2);
    const byte close =
        second != nullptr && gapS(*second, *first) < kSeenWithGapS
            ? second->PLID
            : 0;
    ReplayCs to = stretch->to;
    if (i + 1 < sets.size() && stretch->contains(sets[i + 1].time))
      to = sets[i + 1].time;
    // Leaders are compared only within one covered stretch: across a gap in the log, the moment of
    // the change is unknown.
    if (stretch == previousStretch && previousLeader != 0 &&
        previousLeader != first->PLID) {
      LeadChange change{t, previousLeader, first->PLID};
      for (const Overtake& o : a.overtakes) {
        if (o.position == 1 && o.attacker == first->PLID && o.shown == t)
          change.time = o.time;
      }
      out->leadChanges.push_back(change);
    }
    previousStretch = stretch;
    previousLeader = first->PLID;
    LeadSpan* last = out->lead.empty() ? nullptr : &out->lead.back();
    // A new span begins when the leader or the close car changes, or when time was skipped. Sets
    // at 0, 50 and 100 with the same two cars make one span.
    if (last != nullptr && last->span.to == t && last->leader == first->PLID &&
        last->close == close) {
      last->span.to = to;
    } else {
      out->lead.push_back(LeadSpan{TimeSpan{t, to}, first->PLID, close});
    }
  }
}

// When |plid| crossed the line at the end of its race.
std::optional<ReplayCs> crossingOf(const RaceAnalysis& a, byte plid) {
  for (const LogEvent& e : a.log.events) {
    if (e.kind == LogEventKind::kFinish && e.plid == plid &&
        (!a.start || e.time >= *a.start))
      return e.time;
  }
  // Without a finish event, the winner takes the analysis's finish before its own summary is
  // tried.
  if (plid == a.winner && a.finish)
    return a.finish;
  const CarSummary* car = a.car(plid);
  if (car != nullptr && car->finished)
    return car->finished;
  return std::nullopt;
}

void readPodium(const RaceAnalysis& a, RaceStory* out) {
  if (a.winner == 0)
    return;
  const auto winnerTime = crossingOf(a, a.winner);
  if (!winnerTime)
    return;
  out->podium.push_back(LineCrossing{1, a.winner, *winnerTime, 0});
  // The first place that fails ends the podium, so P3 is never listed without P2.
  for (int place = 2; place <= 3; ++place) {
    const Classified* c = nullptr;
    for (const Classified& k : a.classification) {
      if (k.position == place)
        c = &k;
    }
    if (c == nullptr)
      return;
    const auto time = crossingOf(a, c->plid);
    if (!time || *time < *winnerTime || *time - *winnerTime > kPodiumWithinCs)
      return;
    const LineCrossing& ahead = out->podium.back();
    // Times are in hundredths, so the limit is 100: a car 99 behind follows, one 100 behind does
    // not.
    const byte follows =
        *time - ahead.time < static_cast<ReplayCs>(kSeenWithGapS * 100)
            ? ahead.plid
            : 0;
    out->podium.push_back(LineCrossing{place, c->plid, *time, follows});
  }
}

}  // namespace

RaceStory raceStory(const RaceAnalysis& analysis) {
  RaceStory out;
  readLead(analysis, &out);
  readPodium(analysis, &out);
  // Once the winner has crossed the line, nobody leads a race.
  if (!out.podium.empty()) {
    const ReplayCs end = out.podium.front().time;
    // With the end at 5000, a span from 5200 is dropped and one from 4800 to 5200 is cut to 5000.
    while (!out.lead.empty() && out.lead.back().span.from >= end)
      out.lead.pop_back();
    if (!out.lead.empty())
      out.lead.back().span.to = std::min(out.lead.back().span.to, end);
  }
  return out;
}

const LeadSpan* leadAt(const RaceStory& story, ReplayCs time) {
  // Finds the first span beginning after the time; only the one before it can hold the time, and
  // it may have ended already.
  auto after = std::upper_bound(
      story.lead.begin(), story.lead.end(), time,
      [](ReplayCs t, const LeadSpan& s) { return t < s.span.from; });
  if (after == story.lead.begin() || !(after - 1)->span.contains(time))
    return nullptr;
  return &*(after - 1);
}

std::string placeName(int place) {
  return place == 1 ? std::string("the lead") : "P" + std::to_string(place);
}

StoryMeasures storyMeasures(const RaceStory& story, const RacePlan& plan,
                            ReplayCs leastShotCs) {
  StoryMeasures out;
  out.lengthCs = planLength(plan);
  for (std::size_t i = 0; i < plan.shots.size(); ++i) {
    const PlanShot& shot = plan.shots[i];
    const TimeSpan* stretch = planStretchAt(plan, shot.time);
    if (stretch == nullptr)
      continue;
    ReplayCs end = stretch->to;
    if (i + 1 < plan.shots.size() && plan.shots[i + 1].time < end)
      end = plan.shots[i + 1].time;
    if (!shot.free && end - shot.time < leastShotCs)
      ++out.shortShots;
  }
  // Hundredth by hundredth along each stretch, as a viewer sees it.
  std::size_t next = 0;
  // The shot index runs on across stretches, so both lists must be in time order. The shot and the
  // run without the leader start afresh in each stretch.
  for (const TimeSpan& s : plan.stretches) {
    ReplayCs without = 0;
    const PlanShot* shot = nullptr;
    for (ReplayCs t = s.from; t < s.to; ++t) {
      while (next < plan.shots.size() && plan.shots[next].time <= t)
        shot = &plan.shots[next++];
      const LeadSpan* lead = leadAt(story, t);
      const bool leader = shot != nullptr && !shot->free && lead != nullptr &&
                          (shot->plid == lead->leader ||
                           (lead->close != 0 && shot->plid == lead->close));
      out.ledCs += lead != nullptr;
      // Time when nobody leads ends a run without the leader just as showing the leader does.
      if (leader || lead == nullptr) {
        out.leaderShownCs += leader;
        without = 0;
      } else {
        out.longestWithoutCs = std::max(out.longestWithoutCs, ++without);
      }
    }
  }
  return out;
}
