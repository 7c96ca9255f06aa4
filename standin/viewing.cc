#include "viewing.h"

#include <algorithm>

double ViewingSummary::actionShare() const {
  return actionSeconds > 0 ? actionShownSeconds / actionSeconds : 1.0;
}

double ViewingSummary::screenTime(byte plid) const {
  for (const Car& car : cars)
    if (car.plid == plid)
      return car.seconds;
  return 0;
}

void ViewingTally::watch(const RaceMoment& moment, byte plid, double seconds) {
  if (seconds <= 0)
    return;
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
    summary_.cars.push_back(
        {plid, driver != nullptr ? driver->name : "car " + std::to_string(plid),
         0});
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
