// Feeds arbitrary text to the race log reader and checks what it makes of
// it: a refusal names the file; a log it reads is in time order, writes
// back to a file that reads as the same log, and is analysed and drawn
// without fault, every moment of the analysis a replay time.
#include <algorithm>
#include <cstdint>
#include <string>

#include "fuzz_input.h"
#include "race_analysis.h"
#include "race_chart.h"
#include "race_log_file.h"
#include "race_measures.h"

namespace {

bool inReplay(ReplayCs t) { return t >= 0 && t <= kLatestReplayCs; }

// Equal times pass, since is_sorted with a strict less-than rejects only a step backwards. The
// sets must also share out log.cars without gap or overlap, in order.
void checkOrder(const RaceLog& log) {
  CHECK(std::is_sorted(
      log.sets.begin(), log.sets.end(),
      [](const CarSet& a, const CarSet& b) { return a.time < b.time; }));
  CHECK(std::is_sorted(
      log.events.begin(), log.events.end(),
      [](const LogEvent& a, const LogEvent& b) { return a.time < b.time; }));
  std::size_t cars = 0;
  for (const CarSet& set : log.sets) {
    // The running sum is where this set's cars must begin: sets of 3 and 2 cars need first at 0
    // and 3, and log.cars must then hold exactly 5.
    CHECK(set.first == cars);
    cars += set.count;
  }
  CHECK(cars == log.cars.size());
  for (std::size_t i = 0; i < log.covered.size(); ++i) {
    CHECK(log.covered[i].from < log.covered[i].to);
    // Spans may touch but not overlap: one ending at 2000 may be followed by one beginning at
    // 2000, not at 1999.
    CHECK(i == 0 || log.covered[i - 1].to <= log.covered[i].from);
  }
}

void checkAnalysis(const RaceAnalysis& a) {
  for (const Contact& c : a.contacts)
    CHECK(inReplay(c.time));
  for (const YellowFlag& y : a.yellows)
    CHECK(inReplay(y.from) && y.from <= y.to);
  for (const Overtake& o : a.overtakes)
    CHECK(inReplay(o.time) && o.time <= o.shown && o.attacker != o.defender);
  for (const Battle& b : a.battles) {
    CHECK(b.to - b.from >= kLeastBattleCs);
    CHECK(b.closestGapS >= 0 && b.closestGapS <= kBattleGapS);
  }
  // The entry time is optional, so a stop without one passes; only a known entry is held against
  // the stop's end.
  for (const PitStop& p : a.pitStops)
    CHECK(!p.in || *p.in <= p.until);
  for (std::size_t i = 0; i < a.spins.size(); ++i) {
    CHECK(inReplay(a.spins[i].time) && a.spins[i].angle > kSpinAngle);
    CHECK(i == 0 || a.spins[i - 1].time <= a.spins[i].time);
  }
  if (a.fastestLap) {
    CHECK(inReplay(a.fastestLap->time) && a.fastestLap->lapMs > 0);
    // A lapMs of 0 is exempt from the comparison; without that exemption it would count as faster
    // than the fastest lap.
    for (const CarSummary& car : a.cars) {
      for (const Lap& lap : car.laps)
        CHECK(lap.lapMs == 0 || lap.lapMs >= a.fastestLap->lapMs);
    }
  }
  for (std::size_t i = 0; i < a.classification.size(); ++i) {
    const Classified& c = a.classification[i];
    CHECK(c.position >= 1 && c.position <= 256);
    // Neighbours may share a position, but the rows never go back to a better one.
    CHECK(i == 0 || a.classification[i - 1].position <= c.position);
    CHECK(c.confirmed == a.classification[0].confirmed);
  }
  if (a.finish)
    CHECK(inReplay(*a.finish));
  CHECK(a.raceCs() >= 0);
  for (const TimeSpan& s : a.log.covered) {
    // Probes each covered span at its first, middle and last moment, so both edges of the recorded
    // data are queried.
    for (ReplayCs t : {s.from, (s.from + s.last()) / 2, s.last()}) {
      for (const CarState& state : a.stateAt(t))
        CHECK(!state.candidate || state.position >= 1);
      CHECK(a.orderAt(t).size() <= 256);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  RaceLog log;
  std::string error;
  if (!parseRaceLog(text, "race.json", &log, &error)) {
    // The prefix is 11 characters long, so a longer error must say something after the file's
    // name.
    CHECK(error.rfind("race.json: ", 0) == 0 && error.size() > 11);
    CHECK(log.sets.empty() && log.events.empty());
    return 0;
  }
  checkOrder(log);

  const std::string written = raceLogToJson(log);
  RaceLog again;
  CHECK(parseRaceLog(written, "race.json", &again, &error));
  // Compares the two written texts, not the input, whose spacing or key order may differ from the
  // writer's.
  CHECK(raceLogToJson(again) == written);

  const RaceAnalysis analysis = analyseRace(std::move(again));
  checkAnalysis(analysis);
  CHECK(scanSummary(analysis, "races/x.json").rfind("scan: ", 0) == 0);
  const std::string svg = raceChartSvg(analysis, "races/x.json");
  // The closing tag and its newline are 7 characters; testing the size first keeps size() - 7 from
  // wrapping round on a short text.
  CHECK(svg.size() > 7 && svg.compare(svg.size() - 7, 7, "</svg>\n") == 0);
  return 0;
}
