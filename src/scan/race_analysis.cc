/*
 * Turns a recorded race log into the facts a viewer asks for: overtakes, battles, spins, pit
 * stops, retirements, contacts, a classification and a summary of each car. The events first
 * become per-car spans of state (yellow flag, pit lane, garage, left), which are flattened into a
 * sorted list of changes that statusAt searches. The timed sets of car reports are then walked in
 * pairs, and those states decide which cars count as racing. A pair is compared only when both
 * sets lie in one covered stretch of the log, so nothing is inferred across a gap. The queries at
 * the end work on the finished result and rely on its sorted lists.
 */
#include "race_analysis.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <map>
#include <utility>

#include "driver_names.h"
#include "insim_ids.h"
#include "race_measures.h"

namespace {

// The largest size_t, which cannot be an index into the covered stretches. Two times outside the
// coverage both get this value and so compare equal, which is why walkSets tests for it before
// calling two sets contiguous.
constexpr std::size_t kNoStretch = static_cast<std::size_t>(-1);

// A car's progress along the track in nodes, from the finish line of lap 0;
// none without the track's nodes or with a node that is none of them.
std::optional<double> progressOf(const CompCar& car, word nodes, word finish) {
  // Callers read an empty result as "position unknown" and fall back to the time of the later set.
  if (nodes == 0 || car.Node >= nodes || finish >= nodes)
    return std::nullopt;
  // Adding nodes before the subtraction keeps the remainder from going negative for a car short of
  // the finish node. With 400 nodes and the finish at 10, a car on lap 2 at node 5 is at 800 + 395
  // = 1195, and on lap 3 at node 10 it is at 1200, so progress runs on smoothly over the line.
  return static_cast<double>(car.Lap) * nodes +
         (car.Node + nodes - finish) % nodes;
}

// When a quantity that is |d0| at |t0| and |d1| at |t1| reaches 0, taking
// it to change evenly in between; |t1| when it does not reach 0 in
// between, or no time passes.
ReplayCs crossing(ReplayCs t0, double d0, ReplayCs t1, double d1) {
  // The negated comparisons also send a NaN to the fallback. A quantity already at 0 at t0 counts
  // as not crossing.
  if (t1 <= t0 || !(d0 < 0) || !(d1 >= 0))
    return t1;
  // From -30 at 1000 to 10 at 1020 the share is 30 / 40 = 0.75, which gives 1015.
  const double share = -d0 / (d1 - d0);
  const auto t = t0 + static_cast<ReplayCs>(
                          std::llround(share * static_cast<double>(t1 - t0)));
  // Rounding could give t0 itself, where the quantity was still negative, so the result is kept
  // later than t0 and no later than t1.
  return std::clamp(t, t0 + 1, t1);
}

// A state bit of one car over a span of time.
struct StateSpan {
  byte plid;
  std::uint8_t bit;
  // The span no longer counts at time.to itself, since buildStatus switches the bit off there.
  TimeSpan time;
};

// Fills one RaceAnalysis in a single run. The steps pass their findings on through the members,
// mostly arrays indexed by PLID, and summarise moves some of them out, so an instance is not meant
// to run twice.
class Analyser {
 public:
  // The log is read through the result itself, so it must be in place there before construction,
  // and the result must outlive the analyser.
  Analyser(RaceAnalysis* out) : out_(*out), log_(out->log) {}

  // The order matters. Finding overtakes and battles needs the track's nodes, the stretch of each
  // set, the status lists and the leaving times, so these come before walkSets. Retirements need
  // the first reports and finishes that walkSets notes, incidents are built from the yellow flags
  // and spins, and summarise counts up what the others have listed.
  void run() {
    readStart();
    placeSets();
    flagsAndLanes();
    buildStatus();
    collectLeaves();
    walkSets();  // and the spins
    findRetirements();
    listContactsAndIncidents();
    readLapsAndResults();
    summarise();
  }

 private:
  // The race start, and the track's nodes from the start record the log's
  // track comes from.
  void readStart() {
    const LogEvent* record = nullptr;
    for (const LogEvent& e : log_.events) {
      if (e.kind != LogEventKind::kStart)
        continue;
      // The first start that is not a listing gives the race's start time and ends the search. A
      // listing can supply the track's nodes but not the time, so out_.start stays empty when
      // there are only listings.
      if (!e.listing) {
        out_.start = e.time;
        record = &e;
        break;
      }
      if (record == nullptr)
        record = &e;
    }
    if (record != nullptr) {
      out_.nodes = record->rst.NumNodes;
      out_.finishNode = record->rst.Finish;
      if (out_.nodes != 0 && out_.finishNode >= out_.nodes) {
        out_.notes.push_back(
            "the race start's finish node " + std::to_string(out_.finishNode) +
            " is past the track's " + std::to_string(out_.nodes) +
            " nodes: no progress along the track");
        // Zero nodes makes progressOf give nothing, so overtakes and finishes are timed by the
        // later set instead of being interpolated.
        out_.nodes = 0;
      }
    }
  }

  // Needs a time, not a set, so events and car sets are placed by the same rule and can be
  // compared.
  std::size_t stretchOf(ReplayCs time) const {
    const TimeSpan* s = log_.covered.at(time);
    return s == nullptr ? kNoStretch : log_.covered.indexOf(s);
  }

  // Where a state seen in |stretch| at |time| ends with its stretch: at the
  // stretch's last record.
  ReplayCs stretchEnd(std::size_t stretch, ReplayCs time) const {
    return stretch == kNoStretch ? time : log_.covered[stretch].last();
  }

  // Keeps setStretch_ parallel to log_.sets, so that walkSets can compare neighbouring sets by
  // index.
  void placeSets() {
    setStretch_.reserve(log_.sets.size());
    for (const CarSet& set : log_.sets)
      setStretch_.push_back(stretchOf(set.time));
  }

  // Whether an event of |kind| may change where a car is: on the track, in
  // the pit lane, in the garage, out of the race. Laps, finishes, results
  // and the end of a stop in the box say nothing of it.
  static bool tellsOfTheTrack(LogEventKind kind) {
    // There is no default case, so a compiler that warns about unhandled enumerators will point
    // here when a kind is added.
    switch (kind) {
      case LogEventKind::kLap:
      case LogEventKind::kFinish:
      case LogEventKind::kResult:
      case LogEventKind::kPitStop:
        return false;
      case LogEventKind::kStart:
      case LogEventKind::kJoined:
      case LogEventKind::kLeft:
      case LogEventKind::kGarage:
      case LogEventKind::kPitLane:
      case LogEventKind::kContact:
      case LogEventKind::kYellowOn:
      case LogEventKind::kYellowOff:
        break;
    }
    return true;
  }

  // Yellow flags, pit stops, the garage and the race left, as spans of each
  // car's state bits. A state seen before a gap is not taken across it: the
  // car may have done anything in between.
  void flagsAndLanes() {
    struct Open {
      bool open = false;
      ReplayCs from = 0;
      std::size_t stretch = kNoStretch;
      byte fact = 0;
      // False when the car was first noticed as it drove out of the pit lane. The stop then has no
      // entry time, and from is just the start of the stretch.
      bool inSeen = false;
    };
    std::array<Open, 256> yellow{}, lane{}, garage{}, left{};

    // The close helpers expect an open entry. They use its start before marking it closed, and
    // write a span for buildStatus; yellow flags and pit stops are also listed in the result.
    auto closeYellow = [&](byte plid, ReplayCs to) {
      Open& o = yellow[plid];
      out_.yellows.push_back(YellowFlag{plid, o.from, to});
      spans_.push_back(StateSpan{plid, kStatusYellow, {o.from, to}});
      o.open = false;
    };
    auto closeLane = [&](byte plid, std::optional<ReplayCs> out,
                         ReplayCs until) {
      Open& o = lane[plid];
      PitStop stop{plid, std::nullopt, out, until, o.fact};
      if (o.inSeen)
        stop.in = o.from;
      out_.pitStops.push_back(stop);
      spans_.push_back(StateSpan{plid, kStatusPitLane, {o.from, until}});
      o.open = false;
    };
    auto closeGarage = [&](byte plid, ReplayCs to) {
      spans_.push_back(StateSpan{plid, kStatusGarage, {garage[plid].from, to}});
      garage[plid].open = false;
    };
    // What is open in a stretch other than |stretch| (in any, when none is
    // given) ends with its stretch.
    auto settle = [&](byte plid, std::optional<std::size_t> stretch) {
      // Comparing with an empty optional is unequal for every stretch, so passing none closes all
      // three states.
      if (yellow[plid].open && yellow[plid].stretch != stretch)
        closeYellow(plid, stretchEnd(yellow[plid].stretch, yellow[plid].from));
      if (lane[plid].open && lane[plid].stretch != stretch)
        closeLane(plid, std::nullopt,
                  stretchEnd(lane[plid].stretch, lane[plid].from));
      if (garage[plid].open && garage[plid].stretch != stretch)
        closeGarage(plid, stretchEnd(garage[plid].stretch, garage[plid].from));
    };

    for (std::size_t i = 0; i < log_.events.size(); ++i) {
      const LogEvent& e = log_.events[i];
      const std::size_t stretch = stretchOf(e.time);
      const byte plid = e.plid;
      if (!tellsOfTheTrack(e.kind))
        continue;
      // Settling comes before the event is handled. Otherwise a flag shown before a gap and
      // withdrawn after it would be closed at the withdrawal, and the whole gap would count as
      // yellow.
      if (e.kind != LogEventKind::kStart && e.kind != LogEventKind::kContact)
        settle(plid, stretch);
      switch (e.kind) {
        case LogEventKind::kYellowOn:
          // A repeated report of an open state is ignored, so the span keeps its first start time.
          if (!yellow[plid].open)
            yellow[plid] = Open{true, e.time, stretch, 0, true};
          break;
        case LogEventKind::kYellowOff:
          if (yellow[plid].open)
            closeYellow(plid, e.time);
          break;
        case LogEventKind::kPitLane:
          if (e.fact == kPitLaneExit) {
            // An exit without a known entry means the car was in the lane when the stretch began.
            // In a stretch from 5000 with an exit at 5600, the span is 5000 to 5600 and the stop
            // has an exit time but no entry time.
            if (!lane[plid].open) {
              const TimeSpan* s = log_.covered.at(e.time);
              lane[plid] = Open{true, s ? s->from : e.time, stretch, 0, false};
            }
            closeLane(plid, e.time, e.time);
          } else if (e.fact <= kPitLaneStopGo) {
            if (!lane[plid].open)
              lane[plid] = Open{true, e.time, stretch, e.fact, true};
          } else {
            out_.notes.push_back("event " + std::to_string(i) +
                                 ": pit-lane fact " + std::to_string(e.fact) +
                                 " is none the simulator sends, skipped");
          }
          break;
        case LogEventKind::kGarage:
          // The car went to the garage without driving out of the lane, so the stop ends here with
          // no exit time.
          if (lane[plid].open)
            closeLane(plid, std::nullopt, e.time);
          if (!garage[plid].open)
            garage[plid] = Open{true, e.time, stretch, 0, true};
          break;
        case LogEventKind::kLeft:
          // Leaving ends the other three states at once. From here on, the left state alone keeps
          // the car off the track.
          if (yellow[plid].open)
            closeYellow(plid, e.time);
          if (lane[plid].open)
            closeLane(plid, std::nullopt, e.time);
          if (garage[plid].open)
            closeGarage(plid, e.time);
          if (!left[plid].open)
            left[plid] = Open{true, e.time, stretch, 0, true};
          break;
        case LogEventKind::kJoined:
          // A join that is a listing does not bring a car out of the garage, though it does end
          // the left state below.
          if (!e.listing && garage[plid].open)
            closeGarage(plid, e.time);
          if (left[plid].open) {
            spans_.push_back(
                StateSpan{plid, kStatusLeft, {left[plid].from, e.time}});
            left[plid].open = false;
          }
          break;
        case LogEventKind::kStart:
        case LogEventKind::kContact:
        case LogEventKind::kLap:
        case LogEventKind::kFinish:
        case LogEventKind::kResult:
        case LogEventKind::kPitStop:
          break;
      }
    }
    for (std::size_t p = 0; p < 256; ++p) {
      const byte plid = static_cast<byte>(p);
      // A state still open when the events run out ends with its own stretch. The left state is
      // not settled, so it carries on over gaps until the car joins again.
      settle(plid, std::nullopt);
      if (left[plid].open) {
        // One past the latest time, because a bit is already off at the end of its span. A car
        // that never returns is therefore still out at kLatestReplayCs.
        spans_.push_back(StateSpan{
            plid, kStatusLeft, {left[plid].from, kLatestReplayCs + 1}});
      }
    }
    std::stable_sort(out_.yellows.begin(), out_.yellows.end(),
                     [](const YellowFlag& a, const YellowFlag& b) {
                       return a.from < b.from;
                     });
    std::stable_sort(
        out_.pitStops.begin(), out_.pitStops.end(),
        [](const PitStop& a, const PitStop& b) { return a.until < b.until; });
  }

  // Each car's state bits over time, from the spans.
  void buildStatus() {
    // A span becomes two edges, one on and one off, so that spans of different bits can be merged
    // in a single pass over time.
    struct Edge {
      ReplayCs time;
      std::uint8_t bit;
      bool on;
    };
    std::array<std::vector<Edge>, 256> edges;
    for (const StateSpan& s : spans_) {
      edges[s.plid].push_back(Edge{s.time.from, s.bit, true});
      edges[s.plid].push_back(Edge{s.time.to, s.bit, false});
    }
    for (std::size_t p = 0; p < 256; ++p) {
      std::vector<Edge>& list = edges[p];
      std::stable_sort(
          list.begin(), list.end(),
          [](const Edge& a, const Edge& b) { return a.time < b.time; });
      // Several spans of one bit may overlap: a bit is on while any is.
      std::array<int, 8> depth{};
      std::uint8_t bits = 0;
      auto& status = out_.status[p];
      for (const Edge& e : list) {
        // A bit value with one bit set gives its own index, for example 4 gives 2.
        const int index = std::countr_zero(e.bit);
        depth[index] += e.on ? 1 : -1;
        bits = depth[index] > 0 ? (bits | e.bit) : (bits & ~e.bit);
        // Edges at one time collapse into one entry holding the final bits. The times in the list
        // are thus strictly increasing, as the searches in statusAt and offTrackBetween need, and
        // a span of no length leaves no state behind.
        if (!status.empty() && status.back().first == e.time)
          status.back().second = bits;
        else
          status.emplace_back(e.time, bits);
      }
    }
  }

  // Keeps the leaving times in event order. retiringAround searches them by halving, so it depends
  // on the log's events being in time order.
  void collectLeaves() {
    for (const LogEvent& e : log_.events) {
      if (e.kind == LogEventKind::kLeft || e.kind == LogEventKind::kGarage)
        leaves_[e.plid].push_back(e.time);
    }
  }

  // True when |plid| is in the pit lane, the garage or out of the race at
  // any time from |t0| to |t1|.
  bool offTrackBetween(byte plid, ReplayCs t0, ReplayCs t1) const {
    constexpr std::uint8_t kOff = kStatusPitLane | kStatusGarage | kStatusLeft;
    // The state at t0 comes from a change at or before it, which the scan of later changes below
    // would miss.
    if (out_.statusAt(plid, t0) & kOff)
      return true;
    const auto& status = out_.status[plid];
    auto it = std::upper_bound(
        status.begin(), status.end(), t0,
        [](ReplayCs t, const std::pair<ReplayCs, std::uint8_t>& s) {
          return t < s.first;
        });
    for (; it != status.end() && it->first <= t1; ++it) {
      if (it->second & kOff)
        return true;
    }
    return false;
  }

  // True when |plid| leaves the race or goes to the garage from |t0| to
  // |t1| + kRetiringCs.
  bool retiringAround(byte plid, ReplayCs t0, ReplayCs t1) const {
    const auto& times = leaves_[plid];
    // The first leaving time from t0 on is enough: if that one is too late, the ones after it are
    // too.
    auto it = std::lower_bound(times.begin(), times.end(), t0);
    return it != times.end() && *it <= t1 + kRetiringCs;
  }

  struct OpenBattle {
    Battle battle;
    std::size_t lastSet;  // the latest set in which it held
  };

  // Walks the sets once and compares each with the one before. prevAt and curAt map a PLID to its
  // index in the earlier and the current set, with -1 for a car that is not there, so a car is
  // matched by PLID even when its place in the set changes.
  void walkSets() {
    std::array<int, 256> prevAt;
    std::array<int, 256> curAt;
    prevAt.fill(-1);
    std::map<std::uint16_t, OpenBattle> open;
    std::vector<Overtake> fresh;  // the overtakes shown by the latest set
    const int laps = log_.laps;
    bool finishSought = laps > 0;
    std::array<int, 256> lapAtFinish;
    lapAtFinish.fill(-1);

    for (std::size_t i = 0; i < log_.sets.size(); ++i) {
      const CarSet& set = log_.sets[i];
      const auto cars = log_.carsOf(set);
      curAt.fill(-1);
      for (std::size_t c = 0; c < cars.size(); ++c) {
        // If a PLID occurs twice in a set, its first entry is the one used for comparison.
        if (curAt[cars[c].PLID] < 0)
          curAt[cars[c].PLID] = static_cast<int>(c);
      }
      const bool contiguous = i > 0 && setStretch_[i] != kNoStretch &&
                              setStretch_[i] == setStretch_[i - 1];
      const ReplayCs t1 = set.time;
      // Without a contiguous predecessor the interval has no length, and the previous set is not
      // compared with this one.
      const ReplayCs t0 = contiguous ? log_.sets[i - 1].time : t1;
      const auto prevCars =
          i > 0 ? log_.carsOf(log_.sets[i - 1]) : std::span<const CompCar>();

      for (std::size_t p = 0; p < 256; ++p) {
        if (curAt[p] < 0)
          continue;
        const CompCar& car = cars[static_cast<std::size_t>(curAt[p])];
        noteReport(car, t1);
        noteSpin(car, t1);
        // The state at the start of the interval decides for all of it. Sets at 1000 and 1020 add
        // 20 if the car was on the track at 1000, even if it entered the pit lane at 1010.
        if (contiguous && prevAt[p] >= 0 &&
            !(out_.statusAt(static_cast<byte>(p), t0) &
              (kStatusPitLane | kStatusGarage | kStatusLeft)))
          onTrack_[p] += t1 - t0;
      }

      // Cleared even across a gap, so that overtakes from an older pair of sets cannot be taken as
      // the end of a battle now.
      fresh.clear();
      if (contiguous)
        findOvertakes(prevCars, prevAt, cars, curAt, t0, t1, &fresh);

      if (finishSought && (!out_.start || t1 >= *out_.start)) {
        for (const CompCar& car : cars) {
          if (car.Lap <= laps)
            continue;
          // The search ends at the first car seen past the last lap. If its crossing was not
          // caught between two contiguous sets, the finish and the winner stay empty rather than
          // being guessed from a later car.
          finishSought = false;
          const int before = prevAt[car.PLID];
          if (contiguous && before >= 0 &&
              prevCars[static_cast<std::size_t>(before)].Lap <= laps) {
            out_.finish = lineTime(prevCars[static_cast<std::size_t>(before)],
                                   car, t0, t1);
            out_.winner = car.PLID;
          }
          break;
        }
      }
      // Every car finishes on the lap that takes it past the race's laps,
      // or, lapped, on the first lap it completes after the leader's finish.
      for (const CompCar& car : cars) {
        if (finished_[car.PLID] || laps <= 0)
          continue;
        bool done = car.Lap > laps;
        // The lap a car is on in the first set after the leader's finish is remembered. In a
        // 10-lap race a car then on lap 8 finishes when it is seen on lap 9.
        if (!done && out_.finish && t1 >= *out_.finish) {
          if (lapAtFinish[car.PLID] < 0)
            lapAtFinish[car.PLID] = car.Lap;
          done = car.Lap > lapAtFinish[car.PLID];
        }
        if (!done)
          continue;
        // Looked up by PLID in the previous set. Without an earlier report in the same stretch the
        // crossing can't be interpolated, and the time of this set stands in for it.
        const int before = prevAt[car.PLID];
        finished_[car.PLID] =
            contiguous && before >= 0
                ? lineTime(prevCars[static_cast<std::size_t>(before)], car, t0,
                           t1)
                : t1;
      }

      // Runs after findOvertakes, because a battle that stops in this set is checked against the
      // overtakes found for it.
      followBattles(i, cars, contiguous, fresh, &open);
      prevAt = curAt;
    }
    // Battles still open after the last set are closed with no overtakes, so they end at the last
    // set in which they held.
    for (auto& [key, o] : open)
      closeBattle(o, log_.sets.size(), {});
    std::stable_sort(
        out_.battles.begin(), out_.battles.end(),
        [](const Battle& a, const Battle& b) { return a.from < b.from; });
  }

  void noteReport(const CompCar& car, ReplayCs time) {
    CarSummary& s = summary(car.PLID);
    if (!s.reported)
      firstReport_[car.PLID] = time;
    s.reported = true;
    // Position 0 is taken as no position. The car still counts as reported, but its first, last
    // and best positions are left alone.
    if (car.Position == 0)
      return;
    if (s.firstPosition == 0)
      s.firstPosition = car.Position;
    s.lastPosition = car.Position;
    if (s.bestPosition == 0 || car.Position < s.bestPosition)
      s.bestPosition = car.Position;
  }

  // Every car that went from behind another to ahead of it between two
  // sets, both on the track all the while and neither retiring.
  void findOvertakes(std::span<const CompCar> before,
                     const std::array<int, 256>& beforeAt,
                     std::span<const CompCar> after,
                     const std::array<int, 256>& afterAt, ReplayCs t0,
                     ReplayCs t1, std::vector<Overtake>* found) {
    // Compares every gaining car with every other car in both sets. A car going from 4th to 2nd
    // past two others gives two overtakes, one for each car passed.
    for (std::size_t p = 0; p < 256; ++p) {
      if (afterAt[p] < 0 || beforeAt[p] < 0)
        continue;
      const CompCar& a1 = after[static_cast<std::size_t>(afterAt[p])];
      const CompCar& a0 = before[static_cast<std::size_t>(beforeAt[p])];
      if (a1.Position == 0 || a0.Position == 0 || a1.Position >= a0.Position)
        continue;
      for (std::size_t q = 0; q < 256; ++q) {
        if (q == p || afterAt[q] < 0 || beforeAt[q] < 0)
          continue;
        const CompCar& b1 = after[static_cast<std::size_t>(afterAt[q])];
        const CompCar& b0 = before[static_cast<std::size_t>(beforeAt[q])];
        // The other car must have been ahead and now be behind. One with no position now is
        // dropped as well, because 0 is never greater than a1.Position.
        if (b0.Position == 0 || b0.Position >= a0.Position ||
            b1.Position <= a1.Position)
          continue;
        const byte a = static_cast<byte>(p);
        const byte b = static_cast<byte>(q);
        // A place gained because a car pits, goes to the garage or leaves is not an overtake. The
        // retirement check also looks beyond t1, so that passing a car shortly before it drops out
        // does not count.
        if (offTrackBetween(a, t0, t1) || offTrackBetween(b, t0, t1) ||
            retiringAround(a, t0, t1) || retiringAround(b, t0, t1))
          continue;
        ReplayCs time = t1;
        const auto pa0 = progressOf(a0, out_.nodes, out_.finishNode);
        const auto pb0 = progressOf(b0, out_.nodes, out_.finishNode);
        const auto pa1 = progressOf(a1, out_.nodes, out_.finishNode);
        const auto pb1 = progressOf(b1, out_.nodes, out_.finishNode);
        // The difference in progress is negative while the attacker is behind, and the overtake is
        // timed where it reaches 0. If both cars were on the same node at t0, the difference
        // starts at 0 and the time stays t1.
        if (pa0 && pb0 && pa1 && pb1)
          time = crossing(t0, *pa0 - *pb0, t1, *pa1 - *pb1);
        const Overtake o{time, t1, a, b, b0.Position};
        out_.overtakes.push_back(o);
        found->push_back(o);
      }
    }
  }

  // When |car|, |before| at |t0| and on a later lap at |t1|, crossed the
  // finish line.
  ReplayCs lineTime(const CompCar& before, const CompCar& car, ReplayCs t0,
                    ReplayCs t1) const {
    const auto p0 = progressOf(before, out_.nodes, out_.finishNode);
    const auto p1 = progressOf(car, out_.nodes, out_.finishNode);
    if (!p0 || !p1)
      return t1;
    // The line is where the lap after before.Lap begins. With 400 nodes and a car on lap 4 the
    // line is at 2000; progress of 1990 at 1000 and 2005 at 1030 gives a crossing at 1020.
    const double line = static_cast<double>(before.Lap + 1) * out_.nodes;
    return crossing(t0, *p0 - line, t1, *p1 - line);
  }

  // A lagging car is left out because its reported place and speed may be out of date.
  bool candidate(const CompCar& car, ReplayCs time) const {
    return car.Position >= 1 && !(car.Info & kCciLag) &&
           !(out_.statusAt(car.PLID, time) &
             (kStatusPitLane | kStatusGarage | kStatusLeft));
  }

  void followBattles(std::size_t i, std::span<const CompCar> cars,
                     bool contiguous, const std::vector<Overtake>& fresh,
                     std::map<std::uint16_t, OpenBattle>* open) {
    const ReplayCs time = log_.sets[i].time;
    // The first candidate at each position, as the auto director scores.
    std::array<int, 256> atPosition;
    // Indexed by race position, with -1 where no candidate holds it. A missing position therefore
    // breaks the chain: 3rd and 5th are not paired when 4th is in the pit lane.
    atPosition.fill(-1);
    for (std::size_t c = 0; c < cars.size(); ++c) {
      if (candidate(cars[c], time) && atPosition[cars[c].Position] < 0)
        atPosition[cars[c].Position] = static_cast<int>(c);
    }
    // After a gap it is unknown whether a battle went on, so the open ones end, and a pair still
    // close together starts a new battle in this set.
    if (!contiguous) {
      for (auto& [key, o] : *open)
        closeBattle(o, i, fresh);
      open->clear();
    }
    for (std::size_t k = 2; k < 256; ++k) {
      if (atPosition[k] < 0 || atPosition[k - 1] < 0)
        continue;
      const CompCar& attacker = cars[static_cast<std::size_t>(atPosition[k])];
      const CompCar& defender =
          cars[static_cast<std::size_t>(atPosition[k - 1])];
      // battleGapS is given metres and metres per second, so the raw units are converted here.
      const double gap = battleGapS(
          attacker.X / kUnitsPerMetre, attacker.Y / kUnitsPerMetre,
          attacker.Z / kUnitsPerMetre, attacker.Speed / kSpeedUnitsPerMps,
          defender.X / kUnitsPerMetre, defender.Y / kUnitsPerMetre,
          defender.Z / kUnitsPerMetre);
      // Written as a negation so that a NaN gap does not count as a battle.
      if (!(gap <= kBattleGapS))
        continue;
      // The roles are part of the key: attacker 3 and defender 7 give 3 * 256 + 7 = 775, and the
      // reverse gives 1795. When the two swap places, the old battle ends and another begins.
      const std::uint16_t key =
          static_cast<std::uint16_t>(attacker.PLID << 8 | defender.PLID);
      auto it = open->find(key);
      if (it == open->end()) {
        // A new battle starts and ends at this set, and its first gap is the closest so far. Later
        // sets move the end and may lower the gap.
        Battle b{attacker.PLID, defender.PLID, defender.Position,
                 time,          time,          gap,
                 time,          false};
        open->emplace(key, OpenBattle{b, i});
        continue;
      }
      OpenBattle& o = it->second;
      o.lastSet = i;
      o.battle.to = time;
      if (gap < o.battle.closestGapS) {
        o.battle.closestGapS = gap;
        o.battle.closestAt = time;
      }
    }
    // Battles not renewed in this set have ended. Erasing returns the next iterator, so the loop
    // does not step on after it.
    for (auto it = open->begin(); it != open->end();) {
      if (it->second.lastSet == i) {
        ++it;
        continue;
      }
      closeBattle(it->second, i, fresh);
      it = open->erase(it);
    }
  }

  // Ends |o|, which held last in an earlier set than set |next|, whose
  // overtakes are |fresh|.
  void closeBattle(OpenBattle& o, std::size_t next,
                   const std::vector<Overtake>& fresh) {
    Battle& b = o.battle;
    // The overtakes in fresh happened between the sets next - 1 and next, so they can only have
    // ended a battle that held in next - 1.
    if (next == o.lastSet + 1) {
      for (const Overtake& ov : fresh) {
        if (ov.attacker == b.attacker && ov.defender == b.defender) {
          b.endedInOvertake = true;
          // The end moves from the last set in which the battle held to the overtake itself.
          b.to = ov.time;
        }
      }
    }
    // Checked after the end may have moved. A battle seen in one set without an overtake has no
    // length, while one of exactly kLeastBattleCs is kept.
    if (b.to - b.from >= kLeastBattleCs)
      out_.battles.push_back(b);
  }

  void findRetirements() {
    std::array<bool, 256> retired{};
    std::array<int, 256> pending;  // a garage retirement, until it returns
    pending.fill(-1);
    for (const LogEvent& e : log_.events) {
      const byte plid = e.plid;
      if (e.kind == LogEventKind::kJoined && !e.listing) {
        // A return from the garage takes back the retirement. Removing an entry shifts the later
        // ones down, so the stored indices above it drop by one: when entry 1 of 3 goes, index 2
        // becomes 1.
        if (pending[plid] >= 0) {
          out_.retirements.erase(out_.retirements.begin() + pending[plid]);
          for (int& p : pending) {
            if (p > pending[plid])
              --p;
          }
          pending[plid] = -1;
        }
        retired[plid] = false;
        continue;
      }
      if (e.kind != LogEventKind::kLeft && e.kind != LogEventKind::kGarage)
        continue;
      // Leaving counts as a retirement if the car had been reported by then, the race had started
      // and the car had not yet finished.
      const bool racing = firstReport_[plid] && *firstReport_[plid] <= e.time &&
                          (!out_.start || e.time >= *out_.start) &&
                          !(finished_[plid] && *finished_[plid] <= e.time);
      // Once the car has left the race, its garage retirement is final, and a later join no longer
      // takes it back.
      if (e.kind == LogEventKind::kLeft)
        pending[plid] = -1;
      if (retired[plid] || !racing)
        continue;
      // Going to the garage and then leaving gives one retirement, timed at the first of the two.
      // A join that is not a listing clears the mark, so the car can retire again.
      retired[plid] = true;
      if (e.kind == LogEventKind::kGarage)
        pending[plid] = static_cast<int>(out_.retirements.size());
      out_.retirements.push_back(
          Retirement{plid, e.time, e.kind == LogEventKind::kGarage});
    }
  }

  // A spin of |car|, reported at |time|, unless it spun less than
  // kSpinGapCs before: moving fast enough to have a direction worth the
  // name, pointing well away from it, on the track with its reports in
  // time.
  void noteSpin(const CompCar& car, ReplayCs time) {
    if (car.Speed < kLeastSpinMps * kSpeedUnitsPerMps || (car.Info & kCciLag))
      return;
    const word angle = offMotion(car);
    if (angle <= kSpinAngle)
      return;
    std::optional<ReplayCs>& last = lastSpin_[car.PLID];
    if ((last && time - *last <= kSpinGapCs) ||
        (out_.statusAt(car.PLID, time) &
         (kStatusPitLane | kStatusGarage | kStatusLeft)))
      return;
    // Set only for a spin that is listed, so the pause runs from the last listed spin. A car still
    // turned round after more than kSpinGapCs is listed again.
    last = time;
    out_.spins.push_back(Spin{time, car.PLID, angle});
  }

  // How far |car|'s heading is from the direction of its motion, the short
  // way round: 0 to 32768.
  static word offMotion(const CompCar& car) {
    // Angles wrap at 65536, and the cast to word does the same. Heading 1000 and direction 65000
    // give a turn of 1536; the other way round gives 64000, whose short way is also 1536.
    const word turn = static_cast<word>(car.Heading - car.Direction);
    return static_cast<word>(std::min<unsigned>(turn, 65536u - turn));
  }

  void listContactsAndIncidents() {
    for (const LogEvent& e : log_.events) {
      if (e.kind != LogEventKind::kContact)
        continue;
      const unsigned closing = closingSpeed(e.con.SpClose);
      // All contacts are listed, but only those that close at kIncidentClosingSpeed or faster are
      // incidents too.
      const bool incident = closing >= kIncidentClosingSpeed;
      out_.contacts.push_back(
          Contact{e.time, e.con.A.PLID, e.con.B.PLID, closing, incident});
      if (incident) {
        out_.incidents.push_back(Incident{e.time, e.time, e.con.A.PLID,
                                          e.con.B.PLID,
                                          IncidentKind::kContact});
      }
    }
    for (const YellowFlag& y : out_.yellows) {
      out_.incidents.push_back(
          Incident{y.from, y.to, y.plid, 0, IncidentKind::kYellowFlag});
    }
    for (const Spin& spin : out_.spins) {
      out_.incidents.push_back(
          Incident{spin.time, spin.time, spin.plid, 0, IncidentKind::kSpin});
    }
    // Incidents with the same start keep the order they were added in: contacts, then yellow
    // flags, then spins.
    std::stable_sort(
        out_.incidents.begin(), out_.incidents.end(),
        [](const Incident& a, const Incident& b) { return a.from < b.from; });
  }

  // Without a known start all times count, so a log that has only listings still gets laps and
  // results.
  bool inRace(ReplayCs time) const {
    return !out_.start || time >= *out_.start;
  }

  // Each car's laps and stops, the fastest lap, and the classification:
  // the latest result of each car, else its latest finish.
  void readLapsAndResults() {
    std::array<const LogEvent*, 256> result{};
    std::array<const LogEvent*, 256> finish{};
    for (const LogEvent& e : log_.events) {
      // Laps, stops and results from before the start are skipped, so they can't reach the fastest
      // lap or the classification.
      if (!inRace(e.time))
        continue;
      switch (e.kind) {
        case LogEventKind::kLap: {
          const Lap lap{e.time, e.plid, e.lap.LapsDone, e.lap.LTime,
                        e.lap.ETime};
          laps_[e.plid].push_back(lap);
          // A lap time of 0 is not a real time and would beat every other. On a tie the earlier
          // lap stays the fastest.
          if (lap.lapMs > 0 &&
              (!out_.fastestLap || lap.lapMs < out_.fastestLap->lapMs))
            out_.fastestLap = lap;
          break;
        }
        case LogEventKind::kPitStop:
          ++stops_[e.plid];
          break;
        case LogEventKind::kResult:
          result[e.plid] = &e;
          break;
        case LogEventKind::kFinish:
          finish[e.plid] = &e;
          break;
        default:
          break;
      }
    }
    auto& table = out_.classification;
    for (const LogEvent* e : result) {
      if (e != nullptr) {
        const IS_RES& r = e->res;
        // ResultNum counts from 0, so 0 becomes position 1. The last value marks the entry as
        // coming from a result rather than a finish.
        table.push_back(Classified{r.ResultNum + 1, e->plid, r.TTime, r.BTime,
                                   r.LapsDone, r.Confirm, true});
      }
    }
    // One result is enough for the results to be used alone; finishes are then not mixed in.
    if (!table.empty()) {
      std::stable_sort(table.begin(), table.end(),
                       [](const Classified& a, const Classified& b) {
                         return a.position < b.position;
                       });
      return;
    }
    std::vector<const LogEvent*> finishes;
    for (const LogEvent* e : finish) {
      if (e != nullptr)
        finishes.push_back(e);
    }
    // In the order they crossed the line, then by laps and race time.
    std::stable_sort(
        finishes.begin(), finishes.end(),
        [](const LogEvent* a, const LogEvent* b) { return a->time < b->time; });
    // This sort decides and the one before it breaks ties, since a stable sort keeps the earlier
    // order of equal entries. A car with more laps ranks ahead even if its race time is longer.
    std::stable_sort(finishes.begin(), finishes.end(),
                     [](const LogEvent* a, const LogEvent* b) {
                       if (a->fin.LapsDone != b->fin.LapsDone)
                         return a->fin.LapsDone > b->fin.LapsDone;
                       return a->fin.TTime < b->fin.TTime;
                     });
    for (const LogEvent* e : finishes) {
      const IS_FIN& f = e->fin;
      table.push_back(Classified{static_cast<int>(table.size()) + 1, e->plid,
                                 f.TTime, f.BTime, f.LapsDone, 0, false});
    }
  }

  // Creates the entry on first use. Adding a car may move the vector's storage, so a returned
  // reference must not be used after summary is called for a car that has no entry yet.
  CarSummary& summary(byte plid) {
    if (summaryAt_[plid] < 0) {
      summaryAt_[plid] = static_cast<int>(summaries_.size());
      summaries_.emplace_back();
      summaries_.back().plid = plid;
    }
    return summaries_[static_cast<std::size_t>(summaryAt_[plid])];
  }

  void summarise() {
    for (const RacePlayer& p : log_.players) {
      CarSummary& s = summary(p.plid);
      s.announced = true;
      s.name = p.name;
      s.shown = simulatorToUtf8(p.name);
    }
    for (const Overtake& o : out_.overtakes) {
      ++summary(o.attacker).overtakes;
      ++summary(o.defender).overtaken;
    }
    for (const Contact& c : out_.contacts) {
      for (byte plid : {c.a, c.b}) {
        ++summary(plid).contacts;
        if (c.incident)
          ++summary(plid).incidents;
      }
    }
    for (const YellowFlag& y : out_.yellows)
      ++summary(y.plid).incidents;
    for (const Spin& spin : out_.spins) {
      ++summary(spin.plid).incidents;
      ++summary(spin.plid).spins;
    }
    for (const Battle& b : out_.battles) {
      // Both cars get the full time of each battle. A car attacking the one ahead while defending
      // from behind has both counted, so the total can exceed its time on the track.
      summary(b.attacker).battleCs += b.to - b.from;
      summary(b.defender).battleCs += b.to - b.from;
    }
    for (const PitStop& p : out_.pitStops)
      ++summary(p.plid).pitStops;
    for (const Retirement& r : out_.retirements)
      summary(r.plid).retired = true;
    for (std::size_t p = 0; p < 256; ++p) {
      if (laps_[p].empty() && stops_[p] == 0)
        continue;
      CarSummary& s = summary(static_cast<byte>(p));
      s.laps = std::move(laps_[p]);
      s.stops = stops_[p];
    }
    // Called for its side effect: it makes sure that every classified car has an entry in the
    // summaries.
    for (const Classified& c : out_.classification)
      summary(c.plid);
    for (CarSummary& s : summaries_) {
      s.onTrackCs = onTrack_[s.plid];
      s.finished = finished_[s.plid];
      if (!s.announced || s.shown.empty())
        s.shown = "car " + std::to_string(s.plid);
      // An unannounced car gets a made-up name from its PLID. It is noted as odd only if the car
      // sets reported it, not if it merely turned up in an event.
      if (!s.announced) {
        s.name = "car " + std::to_string(s.plid);
        if (s.reported) {
          out_.notes.push_back("car " + std::to_string(s.plid) +
                               " is reported but never announced");
        }
      }
    }
    // RaceAnalysis::car searches by PLID and needs this order. The sort makes the indices in
    // summaryAt_ wrong, so summary must not be called from here on.
    std::sort(summaries_.begin(), summaries_.end(),
              [](const CarSummary& a, const CarSummary& b) {
                return a.plid < b.plid;
              });
    out_.cars = std::move(summaries_);
  }

  RaceAnalysis& out_;
  const RaceLog& log_;
  std::vector<std::size_t> setStretch_;  // each set's covered stretch
  std::vector<StateSpan> spans_;
  std::array<std::vector<ReplayCs>, 256> leaves_;  // IS_PLL and IS_PLP
  std::array<ReplayCs, 256> onTrack_{};
  std::array<std::optional<ReplayCs>, 256> firstReport_{};
  std::array<std::optional<ReplayCs>, 256> finished_{};
  std::array<std::optional<ReplayCs>, 256> lastSpin_{};
  std::array<std::vector<Lap>, 256> laps_;
  std::array<int, 256> stops_{};
  std::vector<CarSummary> summaries_;
  // Index of each car's entry in summaries_ by PLID, or -1 while it has none.
  std::array<int, 256> summaryAt_ = [] {
    std::array<int, 256> a;
    a.fill(-1);
    return a;
  }();
};

}  // namespace

// Finds the last change at or before the time. With changes at 1000 and 1600, the second already
// holds at 1600 itself, and before 1000 the result is 0.
std::uint8_t RaceAnalysis::statusAt(byte plid, ReplayCs time) const {
  const auto& list = status[plid];
  auto it = std::upper_bound(
      list.begin(), list.end(), time,
      [](ReplayCs t, const std::pair<ReplayCs, std::uint8_t>& s) {
        return t < s.first;
      });
  return it == list.begin() ? 0 : (it - 1)->second;
}

// Adds up the recorded time from the start on, leaving out gaps. With a start at 2000 and
// stretches from 1000 to 5000 and from 7000 to 9000, measured to their last records, the total is
// 3000 + 2000 = 5000.
ReplayCs RaceAnalysis::raceCs() const {
  ReplayCs total = 0;
  for (const TimeSpan& s : log.covered) {
    const ReplayCs from = start ? std::max(s.from, *start) : s.from;
    if (s.last() > from)
      total += s.last() - from;
  }
  return total;
}

std::vector<CarState> RaceAnalysis::stateAt(ReplayCs time) const {
  std::vector<CarState> states;
  const TimeSpan* stretch = log.covered.at(time);
  if (stretch == nullptr)
    return states;
  auto after =
      std::upper_bound(log.sets.begin(), log.sets.end(), time,
                       [](ReplayCs t, const CarSet& s) { return t < s.time; });
  // The latest set must belong to the same stretch as the time asked for. Just after a gap there
  // may be none yet, and the result is empty rather than showing cars from before the gap.
  if (after == log.sets.begin() || (after - 1)->time < stretch->from)
    return states;
  const CarSet& set = *(after - 1);
  // An older set still gives positions to show, but none of its cars is a candidate.
  const bool fresh = time - set.time <= kStaleSetCs;
  std::array<bool, 256> seen{};
  for (const CompCar& car : log.carsOf(set)) {
    if (seen[car.PLID])
      continue;
    seen[car.PLID] = true;
    const std::uint8_t bits = statusAt(car.PLID, time);
    // A car can still be in the latest set although it has left since then, so its state is
    // checked at the time asked for.
    if (bits & kStatusLeft)
      continue;
    CarState s{};
    s.plid = car.PLID;
    s.position = car.Position;
    s.lap = car.Lap;
    s.node = car.Node;
    s.x = car.X;
    s.y = car.Y;
    s.z = car.Z;
    s.speed = car.Speed;
    s.direction = car.Direction;
    s.heading = car.Heading;
    s.inPitLane = bits & kStatusPitLane;
    s.inGarage = bits & kStatusGarage;
    s.yellow = bits & kStatusYellow;
    s.lagging = car.Info & kCciLag;
    // The same test as Analyser::candidate, with the age of the set added; cars that left were
    // already skipped above.
    s.candidate =
        fresh && s.position >= 1 && !s.inPitLane && !s.inGarage && !s.lagging;
    states.push_back(s);
  }
  return states;
}

std::vector<byte> RaceAnalysis::orderAt(ReplayCs time) const {
  std::vector<CarState> states = stateAt(time);
  // Cars without a position would otherwise sort ahead of the leader.
  std::erase_if(states, [](const CarState& s) { return s.position == 0; });
  std::stable_sort(states.begin(), states.end(),
                   [](const CarState& a, const CarState& b) {
                     return a.position < b.position;
                   });
  std::vector<byte> order;
  for (const CarState& s : states)
    order.push_back(s.plid);
  return order;
}

std::string RaceAnalysis::nameOf(byte plid) const {
  const CarSummary* s = car(plid);
  return s != nullptr ? s->shown : "car " + std::to_string(plid);
}

// The pointer leads into cars and lasts as long as that vector is not changed. It is null for a
// PLID without a summary.
const CarSummary* RaceAnalysis::car(byte plid) const {
  auto it =
      std::lower_bound(cars.begin(), cars.end(), plid,
                       [](const CarSummary& s, byte p) { return s.plid < p; });
  return it != cars.end() && it->plid == plid ? &*it : nullptr;
}

RaceAnalysis analyseRace(RaceLog log) {
  RaceAnalysis analysis;
  // The log has to be moved in before the Analyser is built, because the Analyser reads it from
  // the result.
  analysis.log = std::move(log);
  Analyser(&analysis).run();
  return analysis;
}

namespace {

std::string counted(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

std::string scanSummary(const RaceAnalysis& analysis, const std::string& path) {
  std::size_t cars = 0;
  for (const CarSummary& s : analysis.cars) {
    // Entries that exist only because an event named the car are not counted.
    if (s.announced || s.reported)
      ++cars;
  }
  return "scan: " + counted(cars, "car", "cars") + ", " +
         clockText(analysis.raceCs()) + " of race, " +
         counted(analysis.contacts.size(), "contact", "contacts") + ", " +
         counted(analysis.overtakes.size(), "overtake", "overtakes") + ", " +
         counted(analysis.pitStops.size(), "pit stop", "pit stops") + ", " +
         counted(analysis.retirements.size(), "retirement", "retirements") +
         (analysis.spins.empty()
              ? std::string()
              : ", " + counted(analysis.spins.size(), "spin", "spins")) +
         ": " + path;
}
