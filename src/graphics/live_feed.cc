/*
 * Turns race reports into the data of one feed message. Each set of cars is compared with the
 * positions of the set before to find overtakes, then extends each car's list of progress and
 * time. A gap is read back from the list of the car in front: how long ago that car was at the
 * same progress. Events share one slot, which a new one takes unless a higher-ranked one is still
 * showing. The track's nodes must be told before the sets, as without them a car has no progress
 * and leaves no passings.
 */
#include "live_feed.h"

#include <algorithm>
#include <utility>

namespace {

constexpr ReplayMs kBannerMs = kBannerCs * 10;

}  // namespace

std::optional<double> LiveFeed::progressOf(const CompCar& car) const {
  if (nodes_ == 0 || car.Node >= nodes_ || finish_ >= nodes_)
    return std::nullopt;
  // Nodes are counted from the finish node, on top of the full laps. With 100 nodes and the finish
  // at 20, node 5 on lap 2 gives 200 + (5 + 100 - 20) % 100 = 285. Adding nodes_ first keeps the
  // difference from going negative.
  return static_cast<double>(car.Lap) * nodes_ +
         (car.Node + nodes_ - finish_) % nodes_;
}

void LiveFeed::raceStart(ReplayMs now, bool listing, int raceLaps, word nodes,
                         word finish) {
  laps_ = raceLapsOf(raceLaps);
  nodes_ = nodes;
  finish_ = finish;
  if (listing) {
    // A listing during a started race must not set it back to waiting for the leader to move.
    listed_ = !started_;
    return;
  }
  // The reset below wipes every field, so the laps are carried across it, and the start event is
  // added after it.
  const int laps = laps_;
  *this = LiveFeed();
  laps_ = laps;
  nodes_ = nodes;
  finish_ = finish;
  started_ = true;
  addEvent(now, BannerKind::kStart, {}, "");
}

void LiveFeed::cars(ReplayMs now, const std::vector<CompCar>& set) {
  lastSetAt_ = now;
  // An overtake: a car now at a position that the car now behind it held
  // in the set before, both on the track.
  std::array<byte, 256> atPosition{};
  for (const CompCar& car : set)
    if (car.Position != 0)
      atPosition[car.Position] = car.PLID;
  for (const CompCar& car : set) {
    // Still the position in the set before: the next loop overwrites it only once all cars are
    // compared here.
    const byte before = position_[car.PLID];
    if (before == 0 || car.Position == 0 || car.Position >= before)
      continue;
    // The car gained a place, so its new position is at most 254 and the index stays inside the
    // array. A car going from 2 to 1 looks up the car now at 2, which must have been at 1. A gain
    // of two places in one set makes no event.
    const byte defender = atPosition[car.Position + 1];
    if (defender != 0 && position_[defender] == car.Position &&
        car.Position + 1 == before && pitEntered_[car.PLID] == 0 &&
        pitEntered_[defender] == 0 && started_)
      addEvent(now, BannerKind::kOvertake, {car.PLID, defender},
               overtakeDetail(car.Position));
  }
  for (const CompCar& car : set) {
    position_[car.PLID] = car.Position;
    const auto progress = progressOf(car);
    if (!progress)
      continue;
    // Each place with the last time the car was at it: a car that stood
    // (on the grid, say) left it then.
    std::vector<Passing>& passings = passings_[car.PLID];
    // Progress strictly rises along the list, which the binary search in timeAt relies on, so a
    // report of lower progress is dropped.
    if (passings.empty() || *progress > passings.back().progress)
      passings.push_back({now, *progress});
    else if (*progress == passings.back().progress)
      passings.back().time = now;
    // Told the race without its start: it is under way once the leader
    // moves on from where it was first seen, as on the grid it stands.
    if (listed_ && car.Position == 1 && passings.size() > 1) {
      listed_ = false;
      started_ = true;
    }
  }
}

void LiveFeed::incident(ReplayMs now, byte a, byte b) {
  addEvent(now, BannerKind::kIncident, {a, b}, "");
}

void LiveFeed::pitLane(ReplayMs now, byte plid, bool entering) {
  if (entering) {
    // 0 stands for not in the pit lane, so an entry at time 0 is kept as 1.
    pitEntered_[plid] = std::max<ReplayMs>(now, 1);
    return;
  }
  const ReplayMs entered = pitEntered_[plid];
  pitEntered_[plid] = 0;
  addEvent(now, BannerKind::kPit, {plid},
           entered != 0 ? bannerTime(now - entered) : "");
}

void LiveFeed::lap(ReplayMs now, byte plid, std::uint32_t lapMs) {
  if (lapMs == 0 || (fastestMs_ != 0 && lapMs >= fastestMs_))
    return;
  fastestMs_ = lapMs;
  addEvent(now, BannerKind::kFastestLap, {plid}, bannerTime(lapMs));
}

void LiveFeed::crossed(ReplayMs now, byte plid, std::uint32_t totalMs,
                       std::uint32_t bestMs, int laps, bool confirmed) {
  // Read before the list grows. A later report of the same car overwrites its entry in place, so
  // it neither adds a row nor announces the finish again.
  const bool first = crossings_.empty();
  auto same = std::find_if(crossings_.begin(), crossings_.end(),
                           [&](const Crossing& c) { return c.plid == plid; });
  const Crossing crossing{plid, totalMs, bestMs, laps, confirmed};
  if (same != crossings_.end())
    *same = crossing;
  else
    crossings_.push_back(crossing);
  if (first)
    addEvent(now, BannerKind::kFinish, {plid}, "");
}

void LiveFeed::left(ReplayMs, byte plid) {
  const bool finished =
      std::any_of(crossings_.begin(), crossings_.end(),
                  [&](const Crossing& c) { return c.plid == plid; });
  // A car that crossed the line before it left keeps its result and is not listed as retired.
  if (!finished)
    retired_[plid] = true;
  passings_[plid].clear();
  position_[plid] = 0;
}

void LiveFeed::replayJumped() {
  for (auto& passings : passings_)
    passings.clear();
  // With every position at 0, the first set after the jump finds no overtakes.
  position_.fill(0);
  pitEntered_.fill(0);
  event_.reset();
}

void LiveFeed::addEvent(ReplayMs now, BannerKind kind, std::vector<byte> cars,
                        std::string detail) {
  // An event of the last 5 s that matters more stays.
  if (event_ && now >= event_->at && now < event_->at + kBannerMs &&
      bannerRank(event_->kind) > bannerRank(kind))
    return;
  event_ = Event{kind, std::move(cars), std::move(detail), now};
}

// Finds the first passing at or beyond the progress and interpolates from the one before it. With
// 110 at 11000 ms and 115 at 11500 ms, 112 has a share of 0.4 and gives 11200 ms. A place before
// the first passing or beyond the last has no time.
std::optional<ReplayMs> LiveFeed::timeAt(byte plid, double progress) const {
  const std::vector<Passing>& passings = passings_[plid];
  auto after = std::lower_bound(
      passings.begin(), passings.end(), progress,
      [](const Passing& p, double value) { return p.progress < value; });
  if (after == passings.end())
    return std::nullopt;
  if (after->progress == progress)
    return after->time;
  if (after == passings.begin())
    return std::nullopt;
  const Passing& before = *(after - 1);
  const double share =
      (progress - before.progress) / (after->progress - before.progress);
  return before.time +
         static_cast<ReplayMs>(share *
                               static_cast<double>(after->time - before.time));
}

std::vector<FeedResultRow> LiveFeed::result(const RaceState& race) const {
  // Confirmed results first in their order, then the finishes by laps and
  // time.
  std::vector<Crossing> order = crossings_;
  std::stable_sort(order.begin(), order.end(),
                   [](const Crossing& a, const Crossing& b) {
                     if (a.laps != b.laps)
                       return a.laps > b.laps;
                     return a.totalMs < b.totalMs;
                   });
  std::vector<FeedResultRow> rows;
  for (const Crossing& c : order) {
    FeedResultRow row;
    row.position = static_cast<int>(rows.size()) + 1;
    row.plid = c.plid;
    row.name = race.nameOf(c.plid);
    row.totalMs = c.totalMs;
    row.bestMs = c.bestMs;
    row.laps = c.laps;
    // A car on fewer laps than the first gets no gap, as their times cover different distances.
    if (!rows.empty() && c.laps == order.front().laps)
      row.gapMs = static_cast<std::int64_t>(c.totalMs) - order.front().totalMs;
    rows.push_back(std::move(row));
  }
  return rows;
}

FeedMessage LiveFeed::message(ReplayMs now, byte shown, const std::string& mode,
                              const RaceState& race) const {
  FeedMessage message;
  message.replayTime = now / 10;
  message.mode = mode;
  message.laps = laps_;
  message.shown = shown;

  std::vector<CompCar> cars;
  for (const CompCar& car : race.latestSet())
    if (race.inRace(car.PLID))
      cars.push_back(car);
  std::stable_sort(cars.begin(), cars.end(),
                   [](const CompCar& x, const CompCar& y) {
                     // Position 0 sorts as 256, behind every real position.
                     return (x.Position == 0 ? 256 : x.Position) <
                            (y.Position == 0 ? 256 : y.Position);
                   });
  std::array<bool, 256> listed{};
  for (std::size_t i = 0; i < cars.size(); ++i) {
    const CompCar& car = cars[i];
    listed[car.PLID] = true;
    FeedCar row;
    row.plid = car.PLID;
    row.name = race.nameOf(car.PLID);
    row.position = car.Position != 0 ? car.Position : static_cast<int>(i) + 1;
    row.pit = race.inPitLane(car.PLID) || race.inGarage(car.PLID);
    const auto progress = progressOf(car);
    if (i > 0 && progress) {
      // As of the latest set: a car that stands still falls behind.
      const ReplayMs at = std::min(lastSetAt_, now);
      // With the latest set at 26000 ms and the leader at this car's place at 24500 ms, the gap is
      // 1500 ms.
      if (const auto leader = timeAt(cars[0].PLID, *progress))
        row.gapMs = at - *leader;
      if (const auto ahead = timeAt(cars[i - 1].PLID, *progress))
        row.intervalMs = at - *ahead;
    }
    message.cars.push_back(std::move(row));
  }
  for (int plid = 1; plid < 256; ++plid) {
    // A retired car that is back among the cars already has its row from the loop above.
    if (!retired_[plid] || listed[plid])
      continue;
    FeedCar row;
    row.plid = static_cast<byte>(plid);
    row.name = race.nameOf(row.plid);
    row.position = static_cast<int>(message.cars.size()) + 1;
    row.retired = true;
    message.cars.push_back(std::move(row));
  }

  if (started_ && !cars.empty()) {
    message.lap = cars.front().Lap;
    // The leader's lap can run past the last one after the finish, so it is capped.
    if (laps_ > 0)
      message.lap = std::min(message.lap, laps_);
  }
  if (event_ && now >= event_->at && now < event_->at + kBannerMs) {
    FeedBanner banner;
    banner.kind = event_->kind;
    std::vector<std::string> names;
    for (byte plid : event_->cars)
      names.push_back(race.nameOf(plid));
    banner.text = bannerText(event_->kind, names, event_->detail);
    banner.plids = event_->cars;
    // Only the plids are sorted; the text above keeps the order of the event, such as who passes
    // whom.
    std::sort(banner.plids.begin(), banner.plids.end());
    banner.from = event_->at / 10;
    message.banner = std::move(banner);
  }
  if (!crossings_.empty())
    message.result = result(race);
  return message;
}
