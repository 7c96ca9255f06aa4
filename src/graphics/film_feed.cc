/*
 * Answers what the feed shows at a replay time from a finished race analysis. The constructor does
 * the work that does not depend on the time asked: it reduces each car's reports to a rising list
 * of places, notes when cars finished or retired, and builds the banners sorted by time. After
 * that at() only reads these tables, so times may be asked in whatever order. Gaps come from two
 * opposite lookups: progressAt finds where a car is now, and timeAt finds when another car was at
 * that same place.
 */
#include "film_feed.h"

#include <algorithm>
#include <utility>

namespace {

// A car's progress along the track in nodes from the line at lap 0, as the
// analysis measures overtakes; none without the track's nodes.
std::optional<double> progressOf(const CompCar& car, word nodes, word finish) {
  // Node numbers outside the track are refused as well as a track without nodes, which also keeps
  // the modulo below from dividing by zero.
  if (nodes == 0 || car.Node >= nodes || finish >= nodes)
    return std::nullopt;
  // Nodes are counted from the finish line, not from node 0. With 100 nodes and the line at 90,
  // node 95 on lap 1 is 100 + (95 + 100 - 90) % 100 = 105. Adding |nodes| before subtracting keeps
  // the left side from going negative.
  return static_cast<double>(car.Lap) * nodes +
         (car.Node + nodes - finish) % nodes;
}

std::vector<byte> ascending(std::vector<byte> plids) {
  std::sort(plids.begin(), plids.end());
  return plids;
}

}  // namespace

// The parameter is moved from, so the body reads analysis_ instead. The member tables must be
// filled before at() is called; addBanners needs only analysis_.
FilmFeed::FilmFeed(RaceAnalysis analysis) : analysis_(std::move(analysis)) {
  const RaceLog& log = analysis_.log;
  for (const CarSet& set : log.sets) {
    for (const CompCar& car : log.carsOf(set)) {
      const auto progress =
          progressOf(car, analysis_.nodes, analysis_.finishNode);
      if (!progress)
        continue;
      // Each place with the last time the car was at it: a car that stood
      // (on the grid, say) left it then.
      std::vector<Passing>& passings = passings_[car.PLID];
      // A report behind the furthest place so far is dropped, so progress rises strictly and
      // timeAt can search by it. Reports of 100, 100 and 98 at times 1000, 1010 and 1020 leave one
      // entry, first 1000 and last 1010.
      if (passings.empty() || *progress > passings.back().progress)
        passings.push_back({set.time, set.time, *progress});
      else if (*progress == passings.back().progress)
        passings.back().last = set.time;
    }
  }
  for (int plid = 0; plid < 256; ++plid)
    names_[plid] = analysis_.nameOf(static_cast<byte>(plid));
  // -1 marks none, since 0 is a possible time.
  crossedAt_.fill(-1);
  retiredAt_.fill(-1);
  for (const LogEvent& event : log.events) {
    if (event.kind != LogEventKind::kFinish &&
        event.kind != LogEventKind::kResult)
      continue;
    // A car may have both a finish and a result event; the earlier of the two counts, whatever
    // their order in the log.
    ReplayCs& crossed = crossedAt_[event.plid];
    if (crossed < 0 || event.time < crossed)
      crossed = event.time;
  }
  for (const Retirement& retirement : analysis_.retirements)
    if (retiredAt_[retirement.plid] < 0)
      retiredAt_[retirement.plid] = retirement.time;
  addBanners();
}

// Banners are collected kind by kind and sorted by time at the end. The lambda words the text
// before sorting the ids, so the sentence keeps the order given while the stored plids ascend:
// cars 3 and 2 read as 3 first but are stored as 2, 3.
void FilmFeed::addBanners() {
  const RaceAnalysis& a = analysis_;
  auto add = [&](BannerKind kind, std::vector<byte> cars,
                 const std::string& detail, ReplayCs from) {
    std::vector<std::string> names;
    for (byte plid : cars)
      names.push_back(a.nameOf(plid));
    banners_.push_back(
        {kind, bannerText(kind, names, detail), ascending(cars), from});
  };
  if (a.start)
    add(BannerKind::kStart, {}, "", *a.start);
  for (const Contact& contact : a.contacts)
    if (contact.incident)
      add(BannerKind::kIncident, {contact.a, contact.b}, "", contact.time);
  for (const Spin& spin : a.spins)
    add(BannerKind::kSpin, {spin.plid}, "", spin.time);
  for (const YellowFlag& yellow : a.yellows)
    add(BannerKind::kYellow, {yellow.plid}, "", yellow.from);
  for (const Overtake& overtake : a.overtakes)
    add(BannerKind::kOvertake, {overtake.attacker, overtake.defender},
        overtakeDetail(overtake.position), overtake.time);
  // Each lap that beats every lap before it.
  std::vector<Lap> laps;
  // Laps come grouped by car, so they are merged and put in time order first; otherwise a car's
  // late lap would be judged before another's early one.
  for (const CarSummary& car : a.cars)
    laps.insert(laps.end(), car.laps.begin(), car.laps.end());
  std::stable_sort(laps.begin(), laps.end(),
                   [](const Lap& x, const Lap& y) { return x.time < y.time; });
  std::uint32_t best = 0;
  for (const Lap& lap : laps) {
    // A lap without a time is skipped, and an equal time is no new best. Times of 10000, 10000 and
    // 9900 give banners for the first and the third.
    if (lap.lapMs == 0 || (best != 0 && lap.lapMs >= best))
      continue;
    best = lap.lapMs;
    add(BannerKind::kFastestLap, {lap.plid}, bannerTime(lap.lapMs), lap.time);
  }
  // The banner starts when the car leaves, so a stop without an end makes none; one without a
  // known entry is worded without a time. Centiseconds times 10 are the milliseconds bannerTime
  // takes: 2340 becomes 23400, or 0:23.40.
  for (const PitStop& stop : a.pitStops)
    if (stop.out)
      add(BannerKind::kPit, {stop.plid},
          stop.in ? bannerTime((*stop.out - *stop.in) * 10) : "", *stop.out);
  if (a.finish && a.winner != 0)
    add(BannerKind::kFinish, {a.winner}, "", *a.finish);
  // at() finds its banners by binary search on |from| and depends on this order.
  std::stable_sort(
      banners_.begin(), banners_.end(),
      [](const FeedBanner& x, const FeedBanner& y) { return x.from < y.from; });
}

// Searches for the first passing at or beyond |progress|. An exact match returns the arrival
// there; otherwise the time is interpolated between leaving the place before and reaching the
// next. A place ahead of the last passing or behind the first has no answer.
std::optional<ReplayCs> FilmFeed::timeAt(byte plid, double progress) const {
  const std::vector<Passing>& passings = passings_[plid];
  auto after = std::lower_bound(
      passings.begin(), passings.end(), progress,
      [](const Passing& p, double value) { return p.progress < value; });
  if (after == passings.end())
    return std::nullopt;
  if (after->progress == progress)
    return after->first;
  if (after == passings.begin())
    return std::nullopt;
  // It left the place before when it was last seen there.
  const Passing& before = *(after - 1);
  // If a car was last seen at 100 at time 1000 and first at 110 at 1050, place 104 has a share of
  // 0.4 and so the time 1020. The divisor is not 0 because progress rises strictly.
  const double share =
      (progress - before.progress) / (after->progress - before.progress);
  return before.last +
         static_cast<ReplayCs>(share *
                               static_cast<double>(after->first - before.last));
}

// The inverse of timeAt: it searches by arrival time and interpolates the place.
std::optional<double> FilmFeed::progressAt(byte plid, ReplayCs time) const {
  const std::vector<Passing>& passings = passings_[plid];
  auto after = std::upper_bound(
      passings.begin(), passings.end(), time,
      [](ReplayCs t, const Passing& p) { return t < p.first; });
  if (after == passings.begin())
    return std::nullopt;
  const Passing& before = *(after - 1);
  // While the car stands, and after its last passing, it stays where it is, which lets its gap
  // grow as time goes on.
  if (time <= before.last || after == passings.end())
    return before.progress;
  const double share = static_cast<double>(time - before.last) /
                       static_cast<double>(after->first - before.last);
  return before.progress + share * (after->progress - before.progress);
}

// Rows follow the classification's order and keep its positions, but a car is left out until its
// own crossing, so the list grows with |time|.
std::vector<FeedResultRow> FilmFeed::resultAt(ReplayCs time) const {
  std::vector<FeedResultRow> rows;
  const auto& classification = analysis_.classification;
  if (classification.empty())
    return rows;
  const Classified& winner = classification.front();
  for (const Classified& c : classification) {
    const ReplayCs crossed = crossedAt_[c.plid];
    if (crossed < 0 || crossed > time)
      continue;
    FeedResultRow row;
    row.position = c.position;
    row.plid = c.plid;
    row.name = names_[c.plid];
    row.totalMs = c.totalMs;
    row.bestMs = c.bestMs;
    row.laps = c.laps;
    // A difference in time means something only over the same number of laps. The cast makes the
    // subtraction signed and 64 bits wide: 21500 - 20000 is 1500.
    if (c.plid != winner.plid && c.laps == winner.laps)
      row.gapMs = static_cast<std::int64_t>(c.totalMs) - winner.totalMs;
    rows.push_back(std::move(row));
  }
  return rows;
}

FeedMessage FilmFeed::at(ReplayCs time, byte shown,
                         const std::string& mode) const {
  FeedMessage message;
  message.replayTime = time;
  message.mode = mode;
  message.laps = raceLapsOf(analysis_.log.laps);
  message.shown = shown;

  std::vector<CarState> states = analysis_.stateAt(time);
  std::stable_sort(states.begin(), states.end(),
                   [](const CarState& x, const CarState& y) {
                     // Cars without a position go last.
                     return (x.position == 0 ? 256 : x.position) <
                            (y.position == 0 ? 256 : y.position);
                   });
  std::array<bool, 256> listed{};
  // Runs parallel to |states|, so it is filled after the sort. Below it only tells whether a car's
  // node could be measured; the place itself comes from progressAt.
  std::vector<std::optional<double>> progress;
  for (const CarState& state : states) {
    CompCar car{};
    car.Node = state.node;
    car.Lap = state.lap;
    progress.push_back(progressOf(car, analysis_.nodes, analysis_.finishNode));
  }
  for (std::size_t i = 0; i < states.size(); ++i) {
    const CarState& state = states[i];
    listed[state.plid] = true;
    FeedCar row;
    row.plid = state.plid;
    row.name = names_[state.plid];
    row.position =
        state.position != 0 ? state.position : static_cast<int>(i) + 1;
    row.pit = state.inPitLane || state.inGarage;
    // Where this car is at |time|, and when the car ahead and the leader
    // were there: a car that stands still falls behind.
    const auto here = progress[i] ? progressAt(state.plid, time) : std::nullopt;
    // With the car now at a place the leader passed at 1550, time 1700 gives (1700 - 1550) * 10 =
    // 1500 ms. When timeAt has no answer the gap stays unset and is written as null.
    if (i > 0 && here) {
      if (const auto leader = timeAt(states[0].plid, *here))
        row.gapMs = (time - *leader) * 10;
      if (const auto ahead = timeAt(states[i - 1].plid, *here))
        row.intervalMs = (time - *ahead) * 10;
    }
    message.cars.push_back(std::move(row));
  }
  // Retired cars follow the running ones and are numbered on from them. |listed| keeps out a car
  // that still has a state at this time, so it does not appear twice.
  for (const CarSummary& summary : analysis_.cars) {
    const ReplayCs retired = retiredAt_[summary.plid];
    if (listed[summary.plid] || retired < 0 || retired > time)
      continue;
    FeedCar row;
    row.plid = summary.plid;
    row.name = names_[summary.plid];
    row.position = static_cast<int>(message.cars.size()) + 1;
    row.retired = true;
    message.cars.push_back(std::move(row));
  }

  if (analysis_.start && time >= *analysis_.start && !states.empty()) {
    message.lap = states.front().lap;
    // The leader's lap count can run past the race length after the flag, so it is capped when the
    // length is known.
    if (message.laps > 0)
      message.lap = std::min(message.lap, message.laps);
  }

  auto banner = std::upper_bound(
      banners_.begin(), banners_.end(), time,
      [](ReplayCs t, const FeedBanner& b) { return t < b.from; });
  // Of the banners of the last 5 s, the one that matters most, the latest
  // of those.
  const FeedBanner* pick = nullptr;
  // Walks back from the newest banner that has begun and stops at the first one that is over;
  // earlier ones are older still. The strict comparison keeps the later of two equal ranks. With
  // an incident at 1300 and a fastest lap at 1320, time 1330 picks the lap first and then the
  // incident; at 1800 the incident is over and the lap remains.
  for (auto b = banner;
       b != banners_.begin() && time < (b - 1)->from + kBannerCs; --b) {
    if (pick == nullptr || bannerRank((b - 1)->kind) > bannerRank(pick->kind))
      pick = &*(b - 1);
  }
  if (pick != nullptr)
    message.banner = *pick;

  // From the finish on the result is present even if resultAt returns no rows.
  if (analysis_.finish && time >= *analysis_.finish)
    message.result = resultAt(time);
  return message;
}
