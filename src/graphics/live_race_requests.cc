/*
 * Gates each tick's requests with two flags: either one set makes the tick ask for nothing, and
 * the race's end clears both.
 */
#include "live_race_requests.h"

void LiveRaceRequests::raceStartTold() { raceKnown_ = true; }

void LiveRaceRequests::raceEnded() {
  raceKnown_ = false;
  asked_ = false;
}

LiveRaceRequests::Requests LiveRaceRequests::tick(bool feedClients,
                                                  bool liveMode,
                                                  bool playersKnown) {
  if (asked_ || raceKnown_ || !feedClients || !liveMode)
    return {};
  asked_ = true;
  return {true, !playersKnown};
}
