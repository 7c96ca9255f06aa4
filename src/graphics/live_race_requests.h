// What the live feed asks the simulator for when Shotwright joined a race
// already under way. The simulator tells a race's layout (its laps, the
// track's nodes, the finish node) in the IS_RST of its start, which a
// program that connected after the start never saw; without it the feed's
// lap stays 0 and every gap unknown. So while a client of the feed is
// connected in a live mode and no race start is known, the race start is
// asked for (TINY_RST) once, and the players (TINY_NPL) with it when none
// is known. It is not asked again on this connection, whatever the answer,
// until the simulator says that the race ended; a restart needs no asking,
// as its IS_RST tells the new race.
//
// Pure: told what the simulator said, asked on each tick. One value lives
// as long as one connection to the simulator.
#ifndef SHOTWRIGHT_LIVE_RACE_REQUESTS_H_
#define SHOTWRIGHT_LIVE_RACE_REQUESTS_H_

class LiveRaceRequests {
 public:
  // What a tick sends.
  struct Requests {
    bool raceStart = false;  // TINY_RST
    bool players = false;    // TINY_NPL
    bool operator==(const Requests&) const = default;
  };

  // An IS_RST came: the race's start or restart, or an answer that tells
  // the race under way.
  void raceStartTold();
  // The race ended: the next one is not known until it is told.
  void raceEnded();

  // The requests of a tick: |feedClients| are connected, the director is in
  // a |liveMode| (any but film mode, whose feed comes from a race log), and
  // the simulator has named a player in the race (|playersKnown|).
  Requests tick(bool feedClients, bool liveMode, bool playersKnown);

 private:
  bool raceKnown_ = false;  // an IS_RST came since the race began
  bool asked_ = false;  // asked on this connection since the last race ended
};

#endif  // SHOTWRIGHT_LIVE_RACE_REQUESTS_H_
