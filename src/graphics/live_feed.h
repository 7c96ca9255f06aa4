// The feed in every mode but film mode: from the race as it is reported
// now. The race state (race_state.h) says who is in the race, under which
// name and where; this core keeps what the feed needs beyond it: when each
// car passed each place of the track since the start (for the gaps), the
// events of the last moments (for the banner), and the finishes and the
// results (for the classification).
//
// Pure: fed the reports with the replay time they came at, asked for the
// message at a replay time. Times are replay milliseconds.
#ifndef SHOTWRIGHT_LIVE_FEED_H_
#define SHOTWRIGHT_LIVE_FEED_H_

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "feed_message.h"
#include "insim.h"
#include "race_state.h"
#include "replay_time.h"

class LiveFeed {
 public:
  // IS_RST: a race starts (a listing only tells its laps and track), with
  // |raceLaps| as IS_RST has it, the track's |nodes| and its |finish| node.
  // After a listing and no start, the race counts as started, for the lap
  // and the overtakes, once the leader is seen to move on.
  void raceStart(ReplayMs now, bool listing, int raceLaps, word nodes,
                 word finish);
  // One complete set of car reports, in the order reported.
  void cars(ReplayMs now, const std::vector<CompCar>& set);
  // IS_CON that is an incident.
  void incident(ReplayMs now, byte a, byte b);
  // IS_PLA: |entering| the pit lane, or leaving it.
  void pitLane(ReplayMs now, byte plid, bool entering);
  // IS_LAP.
  void lap(ReplayMs now, byte plid, std::uint32_t lapMs);
  // IS_FIN (|confirmed| false) or IS_RES (true) of car |plid|.
  void crossed(ReplayMs now, byte plid, std::uint32_t totalMs,
               std::uint32_t bestMs, int laps, bool confirmed);
  // IS_PLL: the car left the race.
  void left(ReplayMs now, byte plid);
  // The replay jumped: what was kept of the race before is of another
  // time, and forgotten, but for the laps and the track's nodes.
  void replayJumped();

  // The message at |now|, the simulator showing |shown|, in |mode|, with
  // the cars, names and pit lane as |race| has them.
  FeedMessage message(ReplayMs now, byte shown, const std::string& mode,
                      const RaceState& race) const;

 private:
  struct Passing {
    ReplayMs time;
    double progress;
  };
  // An event for the banner, its names read when a message is made.
  struct Event {
    BannerKind kind;
    std::vector<byte> cars;  // in the order the text names them
    std::string detail;
    ReplayMs at;
  };
  struct Crossing {
    byte plid;
    std::uint32_t totalMs;
    std::uint32_t bestMs;
    int laps;
    bool confirmed;
  };

  std::optional<double> progressOf(const CompCar& car) const;
  std::optional<ReplayMs> timeAt(byte plid, double progress) const;
  void addEvent(ReplayMs now, BannerKind kind, std::vector<byte> cars,
                std::string detail);
  std::vector<FeedResultRow> result(const RaceState& race) const;

  ReplayMs lastSetAt_ = 0;  // when the latest set came
  int laps_ = 0;
  word nodes_ = 0;
  word finish_ = 0;
  bool started_ = false;
  bool listed_ = false;  // a listing told the race, and no start was seen
  std::array<std::vector<Passing>, 256> passings_;
  std::array<byte, 256> position_{};  // in the set before the latest
  std::array<ReplayMs, 256> pitEntered_{};
  std::array<bool, 256> retired_{};
  std::uint32_t fastestMs_ = 0;
  std::optional<Event> event_;       // the latest; none before the first
  std::vector<Crossing> crossings_;  // in the order they came
};

#endif  // SHOTWRIGHT_LIVE_FEED_H_
