/*
 * Fills in a RaceLog: it appends sets of car reports, and derives from the events who raced, on
 * which track and over how many laps. playersOf walks the events once, tracking which player holds
 * each PLID at that moment, and describeFromEvents stores its result beside the start it picks.
 * addCovered keeps the recorded stretches sorted and disjoint.
 */
#include "race_log.h"

#include <algorithm>
#include <cmath>

#include "insim_util.h"

void RaceLog::addSet(ReplayCs time, std::span<const CompCar> reports) {
  sets.push_back(CarSet{time, static_cast<std::uint32_t>(cars.size()),
                        static_cast<std::uint32_t>(reports.size())});
  cars.insert(cars.end(), reports.begin(), reports.end());
}

std::vector<RacePlayer> playersOf(const std::vector<LogEvent>& events) {
  std::vector<RacePlayer> players;
  // The player each PLID names now, as an index into |players|, or -1.
  std::vector<int> current(256, -1);
  for (const LogEvent& e : events) {
    if (e.kind == LogEventKind::kLeft) {
      if (current[e.plid] >= 0)
        players[static_cast<std::size_t>(current[e.plid])].left = e.time;
      // Frees the PLID, so that a later join under it adds a second RacePlayer instead of reviving
      // this one.
      current[e.plid] = -1;
      continue;
    }
    if (e.kind != LogEventKind::kJoined)
      continue;
    if (current[e.plid] < 0) {
      current[e.plid] = static_cast<int>(players.size());
      RacePlayer p;
      p.plid = e.plid;
      if (!e.listing)
        p.joined = e.time;
      players.push_back(p);
    }
    RacePlayer& p = players[static_cast<std::size_t>(current[e.plid])];
    p.name = textOf(e.npl.PName, sizeof(e.npl.PName));
    p.car = textOf(e.npl.CName, sizeof(e.npl.CName));
  }
  return players;
}

void describeFromEvents(RaceLog* log) {
  log->players = playersOf(log->events);
  const LogEvent* first = nullptr;
  for (const LogEvent& e : log->events) {
    if (e.kind != LogEventKind::kStart)
      continue;
    if (!e.listing) {
      first = &e;
      break;
    }
    // A listing only fills in until a real start turns up, so the search goes on.
    if (first == nullptr)
      first = &e;
  }
  log->track = first ? textOf(first->rst.Track, sizeof(first->rst.Track)) : "";
  log->laps = first ? first->rst.RaceLaps : 0;
}

void addCovered(TimeSpans* covered, TimeSpan stretch) {
  if (stretch.empty())
    return;
  std::vector<TimeSpan> out;
  out.reserve(covered->size() + 1);
  bool placed = false;
  // With 0-100 and 200-300 covered, adding 50-250 absorbs the first to become 0-250, then the
  // second to become 0-300, pushed after the loop.
  for (const TimeSpan& s : *covered) {
    if (s.to <= stretch.from) {
      out.push_back(s);
    } else if (stretch.to <= s.from) {
      if (!placed)
        out.push_back(stretch);
      placed = true;
      out.push_back(s);
    } else {
      stretch.from = std::min(stretch.from, s.from);
      stretch.to = std::max(stretch.to, s.to);
    }
  }
  if (!placed)
    out.push_back(stretch);
  *covered = TimeSpans(std::move(out));
}
