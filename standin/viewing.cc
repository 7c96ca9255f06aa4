#include "viewing.h"

#include <algorithm>
#include <cmath>

double ViewingSummary::actionShare() const {
  return actionSeconds > 0 ? actionShownSeconds / actionSeconds : 1.0;
}

double ViewingSummary::screenTime(byte plid) const {
  for (const Car& car : cars)
    if (car.plid == plid)
      return car.seconds;
  return 0;
}

ViewingTally::ViewingTally(const Race* race)
    : ViewingTally(race, race != nullptr ? race->script()
                                         : std::vector<RaceScriptEvent>()) {}

ViewingTally::ViewingTally(const Race* race,
                           const std::vector<RaceScriptEvent>& script)
    : race_(race) {
  using Kind = ViewingSummary::Window::Kind;
  for (const RaceScriptEvent& event : script) {
    switch (event.kind) {
      case RaceScriptEvent::Kind::kContact:
        if (event.incident)
          incidents_.push_back(windowAround(event, Kind::kContact,
                                            kIncidentBefore, kIncidentAfter));
        break;
      case RaceScriptEvent::Kind::kYellow:
        incidents_.push_back(windowAround(event, Kind::kYellow, kIncidentBefore,
                                          kIncidentAfter));
        break;
      case RaceScriptEvent::Kind::kSpin:
        incidents_.push_back(
            windowAround(event, Kind::kSpin, kIncidentBefore, kIncidentAfter));
        break;
      case RaceScriptEvent::Kind::kOvertake:
        overtakes_.push_back(windowAround(event, Kind::kOvertake,
                                          kOvertakeBefore, kOvertakeAfter));
        break;
      default:
        break;
    }
  }
}

ViewingTally::Watched ViewingTally::windowAround(
    const RaceScriptEvent& event, ViewingSummary::Window::Kind kind,
    std::uint32_t before, std::uint32_t after) const {
  std::uint32_t time = event.timeMs / 10;
  std::uint32_t length =
      race_ != nullptr ? race_->replayLength() : time + after;
  ViewingSummary::Window window{};
  window.kind = kind;
  window.time = time;
  window.a = event.plid;
  window.b = event.other;
  window.position =
      kind == ViewingSummary::Window::Kind::kOvertake ? event.position : 0;
  window.from = time > before ? time - before : 0;
  window.to = std::max(time, std::min(time + after, length));
  std::size_t slots = window.to - window.from;
  return {window, std::vector<bool>(slots), std::vector<bool>(slots)};
}

void ViewingTally::reset() {
  summary_ = ViewingSummary();
  for (std::vector<Watched>* windows : {&incidents_, &overtakes_}) {
    for (Watched& w : *windows) {
      w.played.assign(w.played.size(), false);
      w.shown.assign(w.shown.size(), false);
    }
  }
  reachedAny_ = false;
  reachedFrom_ = reachedTo_ = 0;
}

void ViewingTally::reach(std::uint32_t time) {
  if (!reachedAny_) {
    reachedAny_ = true;
    reachedFrom_ = reachedTo_ = time;
    return;
  }
  reachedFrom_ = std::min(reachedFrom_, time);
  reachedTo_ = std::max(reachedTo_, time);
}

void ViewingTally::markPlayed(std::uint32_t from, std::uint32_t to, byte plid) {
  for (std::vector<Watched>* windows : {&incidents_, &overtakes_}) {
    for (Watched& w : *windows) {
      std::uint32_t first = std::max(from, w.window.from);
      std::uint32_t last = std::min(to, w.window.to);
      bool shown = plid != 0 && (plid == w.window.a || plid == w.window.b);
      for (std::uint32_t t = first; t < last; ++t) {
        std::size_t slot = t - w.window.from;
        w.played[slot] = true;
        if (shown)
          w.shown[slot] = true;
      }
    }
  }
}

void ViewingTally::jumped(std::uint32_t from, std::uint32_t to) {
  reach(from);
  reach(to);
  if (from == to)
    return;
  ++summary_.jumps;
  if (to > from)
    summary_.jumpedSeconds += (to - from) / 100.0;
}

std::vector<ViewingSummary::Window> ViewingTally::reached(
    const std::vector<Watched>& windows) const {
  std::vector<ViewingSummary::Window> out;
  if (!reachedAny_)
    return out;
  for (const Watched& w : windows) {
    ViewingSummary::Window window = w.window;
    if (window.time < reachedFrom_ || window.time > reachedTo_)
      continue;
    auto count = [](const std::vector<bool>& slots) {
      return std::count(slots.begin(), slots.end(), true) / 100.0;
    };
    window.playedSeconds = count(w.played);
    window.shownSeconds = count(w.shown);
    // The hundredth that ends at the event's moment.
    window.skipped =
        window.time == window.from || !w.played[window.time - window.from - 1];
    out.push_back(window);
  }
  return out;
}

ViewingSummary ViewingTally::summary() const {
  ViewingSummary out = summary_;
  out.incidentWindows = reached(incidents_);
  out.overtakeWindows = reached(overtakes_);
  return out;
}

void ViewingTally::watch(const RaceMoment& moment, byte plid, double seconds) {
  if (seconds <= 0)
    return;
  std::uint32_t to = moment.time;
  std::uint32_t from =
      to - std::min<std::uint32_t>(
               to, static_cast<std::uint32_t>(std::lround(seconds * 100)));
  reach(from);
  reach(to);
  markPlayed(from, to, plid);
  summary_.seconds += seconds;
  if (moment.hasAction()) {
    summary_.actionSeconds += seconds;
    if (plid != 0 && moment.isAction(plid))
      summary_.actionShownSeconds += seconds;
  }
  if (plid == 0) {
    summary_.freeViewSeconds += seconds;
    return;
  }
  look(moment, plid);
  auto car = std::find_if(
      summary_.cars.begin(), summary_.cars.end(),
      [plid](const ViewingSummary::Car& c) { return c.plid == plid; });
  if (car == summary_.cars.end()) {
    const RaceDriver* driver = race_->driver(plid);
    std::string fallback = "car " + std::to_string(plid);
    summary_.cars.push_back({plid, driver != nullptr ? driver->name : fallback,
                             0, driver != nullptr ? driver->shown : fallback});
    car = summary_.cars.end() - 1;
  }
  car->seconds += seconds;
  std::stable_sort(
      summary_.cars.begin(), summary_.cars.end(),
      [](const ViewingSummary::Car& a, const ViewingSummary::Car& b) {
        return a.seconds > b.seconds;
      });
  if (moment.inPitLane(plid)) {
    summary_.pitLaneShownSeconds += seconds;
    auto& shown = summary_.pitLaneCarsShown;
    if (std::find(shown.begin(), shown.end(), plid) == shown.end())
      shown.push_back(plid);
  }
}

void ViewingTally::contact(const RaceEvent& contact) {
  if (!Race::isIncident(contact))
    return;  // a touch that changes nothing is nothing to show
  summary_.incidents.push_back({contact.time, contact.plid, contact.other, -1});
}

void ViewingTally::look(const RaceMoment& moment, byte plid) {
  if (plid == 0)
    return;
  for (ViewingSummary::Incident& incident : summary_.incidents) {
    if (incident.shownAfter >= 0 || (plid != incident.a && plid != incident.b))
      continue;
    if (moment.time >= incident.time &&
        moment.time < incident.time + Race::kIncidentHundredths)
      incident.shownAfter = (moment.time - incident.time) / 100.0;
  }
}
