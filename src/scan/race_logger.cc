/*
 * Builds a race log from the simulator's records while a replay plays, also when it is wound back
 * and played again. Each record passes admit() first, which refuses impossible times and opens,
 * extends or closes the stretch being played. main_ holds what lies before the stretch and what it
 * has brought so far; aside_ holds older records from its start on, and asideSets_ and
 * asideEvents_ mark how many of them the new playing has replaced. Closing a stretch puts the rest
 * back, so both lists stay in time order.
 */
#include "race_logger.h"

#include <algorithm>
#include <utility>

#include "insim_ids.h"
#include "race_measures.h"

namespace {

constexpr std::int8_t kYellowUnknown = -1;

bool byTime(const CarSet& set, ReplayCs time) { return set.time < time; }
bool eventByTime(const LogEvent& e, ReplayCs time) { return e.time < time; }

}  // namespace

RaceLogger::RaceLogger() { yellow_.fill(kYellowUnknown); }

// A set may arrive over several calls: pending_, setOpen_ and givenUp_ carry it from one to the
// next, from the car marked kCciFirst to the one marked kCciLast.
bool RaceLogger::carReports(ReplayCs now, const CompCar* cars,
                            std::size_t count) {
  if (!admit(now))
    return false;
  std::vector<CompCar> alone;
  bool setEnded = false;
  for (std::size_t i = 0; i < count; ++i) {
    const CompCar& car = cars[i];
    if (car.Info & kCciFirst) {
      // A new set begins while the last has not ended: its end was missed, so it counts as lost.
      if (setOpen_)
        ++setsLost_;
      pending_.clear();
      setOpen_ = true;
      givenUp_ = false;
    }
    if (givenUp_)
      continue;
    if (setOpen_) {
      pending_.push_back(car);
      if (car.Info & kCciLast) {
        takeSet(now, pending_);
        pending_.clear();
        setOpen_ = false;
        setEnded = true;
      } else if (pending_.size() >= kMostCarsInSet) {
        // Full without a kCciLast. The cars that follow are skipped until the next kCciFirst, or
        // they would pass for cars reported alone.
        pending_.clear();
        setOpen_ = false;
        givenUp_ = true;
        ++setsLost_;
      }
    } else if (!(car.Info & kCciLast)) {
      alone.push_back(car);
    }
    // A kCciLast outside a set ends a set whose start was missed: dropped.
  }
  // Cars reported outside a set make a set of their own, unless this call also ended a whole one.
  if (!alone.empty() && !setEnded)
    takeSet(now, alone);
  return true;
}

bool RaceLogger::newPlayer(ReplayCs now, const IS_NPL& npl) {
  if (!admit(now))
    return false;
  addEvent(now, LogEventKind::kJoined, npl.PLID);
  main_.events.back().listing = npl.ReqI != 0;
  main_.events.back().npl = npl;
  return true;
}

bool RaceLogger::playerToGarage(ReplayCs now, const IS_PLP& plp) {
  if (!admit(now))
    return false;
  addEvent(now, LogEventKind::kGarage, plp.PLID);
  return true;
}

bool RaceLogger::playerLeft(ReplayCs now, const IS_PLL& pll) {
  if (!admit(now))
    return false;
  addEvent(now, LogEventKind::kLeft, pll.PLID);
  // A PLID that comes back is another car, whose flag is not known.
  yellow_[pll.PLID] = kYellowUnknown;
  return true;
}

bool RaceLogger::pitLane(ReplayCs now, const IS_PLA& pla) {
  if (!admit(now))
    return false;
  addEvent(now, LogEventKind::kPitLane, pla.PLID);
  main_.events.back().fact = pla.Fact;
  return true;
}

bool RaceLogger::contact(ReplayCs now, const IS_CON& con) {
  if (!admit(now))
    return false;
  addEvent(now, LogEventKind::kContact, con.A.PLID);
  main_.events.back().con = con;
  return true;
}

bool RaceLogger::raceStart(ReplayCs now, const IS_RST& rst) {
  if (!admit(now))
    return false;
  addEvent(now, LogEventKind::kStart, 0);
  main_.events.back().listing = rst.ReqI != 0;
  main_.events.back().rst = rst;
  return true;
}

bool RaceLogger::lap(ReplayCs now, const IS_LAP& lap) {
  if (!admit(now))
    return false;
  addEvent(now, LogEventKind::kLap, lap.PLID);
  main_.events.back().lap = lap;
  return true;
}

bool RaceLogger::finish(ReplayCs now, const IS_FIN& fin) {
  if (!admit(now))
    return false;
  addEvent(now, LogEventKind::kFinish, fin.PLID);
  main_.events.back().fin = fin;
  return true;
}

bool RaceLogger::result(ReplayCs now, const IS_RES& res) {
  if (!admit(now))
    return false;
  // Only the events not yet replaced count. A result set aside at 500 stops the same one arriving
  // at 450; arriving at 500, it finds the old one already dropped by admit() and is logged anew.
  const std::span<const LogEvent> aside(aside_.events);
  if (holdsResult(main_.events, res) ||
      holdsResult(aside.subspan(asideEvents_), res))
    return true;
  addEvent(now, LogEventKind::kResult, res.PLID);
  main_.events.back().res = res;
  return true;
}

bool RaceLogger::pitStop(ReplayCs now, const IS_PSF& psf) {
  if (!admit(now))
    return false;
  addEvent(now, LogEventKind::kPitStop, psf.PLID);
  main_.events.back().psf = psf;
  return true;
}

void RaceLogger::replayJumped(ReplayCs to) {
  if (open_)
    closeStretch();
  forgetPlaying();
  if (to >= 0 && to <= kLatestReplayCs)
    jumpedTo_ = to;
  else
    jumpedTo_.reset();
}

RaceLog RaceLogger::log() const {
  // Works on a copy, so the log can be asked for in mid-stretch. What is left aside is later than
  // the stretch's last time, so appending it keeps the order.
  RaceLog out = main_;
  appendFrom(aside_, asideSets_, asideEvents_, &out);
  if (open_)
    addCovered(&out.covered, stretch_);
  out.replay = replay_;
  describeFromEvents(&out);
  return out;
}

bool RaceLogger::admit(ReplayCs now) {
  if (now < 0 || now > kLatestReplayCs) {
    ++refused_;
    return false;
  }
  if (open_ && now < stretch_.last()) {
    // The replay went back, whether or not the role saw it. What the cars
    // were doing a moment ago still holds: a jump the role missed is as
    // good as no jump to the yellow flags, which change on what comes next.
    closeStretch();
  } else if (open_ && now - stretch_.last() > kLongestQuietCs) {
    closeStretch();
    forgetPlaying();
  }
  if (!open_)
    openStretch(now);
  // The end is excluded: a record at 74 makes it 75.
  stretch_.to = now + 1;
  dropReplaced(now);
  return true;
}

void RaceLogger::openStretch(ReplayCs now) {
  ReplayCs from = now;
  // A stretch begins at the jump's target if the first record follows soon enough. After a jump to
  // 1000 with a first record at 1040, old records between the two are replaced as well.
  if (jumpedTo_ && *jumpedTo_ <= now && now - *jumpedTo_ <= kLongestQuietCs)
    from = *jumpedTo_;
  jumpedTo_.reset();
  splitAt(from);
  stretch_ = TimeSpan{from, now + 1};
  open_ = true;
  // No slot is -1, so the first set of a stretch is not skipped for sharing a slot with the one
  // before.
  lastSlot_ = -1;
}

void RaceLogger::closeStretch() {
  addCovered(&main_.covered, stretch_);
  settle();
  open_ = false;
}

void RaceLogger::forgetPlaying() {
  if (setOpen_)
    ++setsLost_;
  pending_.clear();
  setOpen_ = false;
  givenUp_ = false;
  yellow_.fill(kYellowUnknown);
}

void RaceLogger::takeSet(ReplayCs now, const std::vector<CompCar>& cars) {
  // Every set tells whether a flag changed, kept or not.
  for (const CompCar& car : cars) {
    const std::int8_t yellow = (car.Info & kCciYellow) ? 1 : 0;
    const std::int8_t before = yellow_[car.PLID];
    yellow_[car.PLID] = yellow;
    // A car first seen without the flag brings no event; one first seen with it brings yellow-on.
    if (yellow == before || (before == kYellowUnknown && yellow == 0))
      continue;
    addEvent(now, yellow ? LogEventKind::kYellowOn : LogEventKind::kYellowOff,
             car.PLID);
  }
  const ReplayCs slot = now / kSetSlotCs;
  if (slot == lastSlot_)
    return;
  // Cars set aside count too, even replaced ones, until the stretch closes. lastSlot_ stays as it
  // was, so a smaller set in the same slot may still fit.
  if (main_.cars.size() + aside_.cars.size() + cars.size() > kMostKeptCars) {
    ++setsLost_;
    return;
  }
  lastSlot_ = slot;
  main_.addSet(now, cars);
}

void RaceLogger::addEvent(ReplayCs now, LogEventKind kind, byte plid) {
  LogEvent e;
  e.time = now;
  e.kind = kind;
  e.plid = plid;
  main_.events.push_back(e);
}

// Needs aside_ empty, as settle() leaves it, and main_ in time order.
void RaceLogger::splitAt(ReplayCs from) {
  const auto set =
      std::lower_bound(main_.sets.begin(), main_.sets.end(), from, byTime);
  if (set != main_.sets.end()) {
    const std::size_t firstCar = set->first;
    for (auto s = set; s != main_.sets.end(); ++s) {
      CarSet moved = *s;
      // Rebased to the cars moved along: if the first set moved began at car 120, it now begins at
      // 0.
      moved.first -= static_cast<std::uint32_t>(firstCar);
      aside_.sets.push_back(moved);
    }
    aside_.cars.assign(
        main_.cars.begin() + static_cast<std::ptrdiff_t>(firstCar),
        main_.cars.end());
    main_.cars.resize(firstCar);
    main_.sets.erase(set, main_.sets.end());
  }
  const auto event = std::lower_bound(main_.events.begin(), main_.events.end(),
                                      from, eventByTime);
  aside_.events.assign(std::make_move_iterator(event),
                       std::make_move_iterator(main_.events.end()));
  main_.events.erase(event, main_.events.end());
  asideSets_ = 0;
  asideEvents_ = 0;
}

void RaceLogger::dropReplaced(ReplayCs now) {
  while (asideSets_ < aside_.sets.size() && aside_.sets[asideSets_].time <= now)
    ++asideSets_;
  while (asideEvents_ < aside_.events.size() &&
         aside_.events[asideEvents_].time <= now)
    ++asideEvents_;
}

void RaceLogger::settle() {
  appendFrom(aside_, asideSets_, asideEvents_, &main_);
  aside_ = RaceLog{};
  asideSets_ = 0;
  asideEvents_ = 0;
}

// addSet places the cars anew, so the sets' old positions in |from| do not matter.
void RaceLogger::appendFrom(const RaceLog& from, std::size_t firstSet,
                            std::size_t firstEvent, RaceLog* to) {
  for (std::size_t i = firstSet; i < from.sets.size(); ++i)
    to->addSet(from.sets[i].time, from.carsOf(from.sets[i]));
  to->events.insert(
      to->events.end(),
      from.events.begin() + static_cast<std::ptrdiff_t>(firstEvent),
      from.events.end());
}

// Compares just the members that the file keeps, so a result read back from a file still matches
// the full record.
bool holdsResult(std::span<const LogEvent> events, const IS_RES& res) {
  return std::any_of(events.begin(), events.end(), [&](const LogEvent& e) {
    const IS_RES& held = e.res;
    return e.kind == LogEventKind::kResult && held.PLID == res.PLID &&
           held.ResultNum == res.ResultNum && held.TTime == res.TTime &&
           held.BTime == res.BTime && held.LapsDone == res.LapsDone &&
           held.Confirm == res.Confirm;
  });
}

bool addFinalResult(RaceLog* log, const IS_RES& res) {
  if (log->covered.empty() || holdsResult(log->events, res))
    return false;
  LogEvent e;
  // The last covered hundredth, or the last event's time if later, so that the events stay in time
  // order.
  e.time = log->covered.back().last();
  if (!log->events.empty())
    e.time = std::max(e.time, log->events.back().time);
  e.kind = LogEventKind::kResult;
  e.plid = res.PLID;
  e.res = res;
  log->events.push_back(e);
  return true;
}
