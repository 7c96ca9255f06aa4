// One message of the graphics feed: what the page draws at one replay time,
// and its JSON text, the feed's one format:
//   {"replayTime": 12345, "mode": "film", "lap": 3, "laps": 7, "shown": 11,
//    "cars": [{"plid": 13, "name": "Cy Dunn", "position": 1, "gap": null,
//              "interval": null, "pit": false, "retired": false}, ...],
//    "banner": {"kind": "incident", "text": "...", "plids": [15, 16]},
//    "result": [{"position": 1, "plid": 13, "name": "Cy Dunn",
//                "total": 119600, "best": 39081, "laps": 3, "gap": null}]}
// Pure: the builders (film_feed.h, live_feed.h) fill it, feedJson writes it.
#ifndef SHOTWRIGHT_FEED_MESSAGE_H_
#define SHOTWRIGHT_FEED_MESSAGE_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "insim.h"
#include "replay_time.h"

// A banner shows from its event's time for this long.
constexpr ReplayCs kBannerCs = 500;

// One row of the timing tower.
struct FeedCar {
  byte plid = 0;
  std::string name;  // as a person reads it (UTF-8)
  int position = 0;  // 1 the leader; rows are in race order
  // Milliseconds since the leader (the car ahead) was where this car is
  // now; none for the leader, or when unknown.
  std::optional<std::int64_t> gapMs;
  std::optional<std::int64_t> intervalMs;
  bool pit = false;      // in the pit lane or the garage
  bool retired = false;  // left the race before its end
};

// The kinds of banner, as the feed spells them.
enum class BannerKind {
  kIncident,
  kSpin,
  kYellow,
  kOvertake,
  kFastestLap,
  kPit,
  kStart,
  kFinish
};

// How much a banner matters: one shows for its 5 s unless an event that
// matters as much or more comes meanwhile. The finish first, then an
// incident, a spin, a yellow flag, an overtake, a pit stop, the fastest lap
// and the start.
int bannerRank(BannerKind kind);

struct FeedBanner {
  BannerKind kind = BannerKind::kIncident;
  std::string text;         // "Incident: Eli Fox and Flo Gray"
  std::vector<byte> plids;  // the cars in it, ascending
  ReplayCs from = 0;        // when it happened (not in the JSON)
  bool operator==(const FeedBanner&) const = default;
};

// One row of the classification.
struct FeedResultRow {
  int position = 0;
  byte plid = 0;
  std::string name;
  std::uint32_t totalMs = 0;
  std::uint32_t bestMs = 0;  // 0: none
  int laps = 0;
  std::optional<std::int64_t> gapMs;  // to the winner; none for the winner
                                      // or a car laps behind
  bool operator==(const FeedResultRow&) const = default;
};

struct FeedMessage {
  ReplayCs replayTime = 0;
  std::string mode;  // "edit", "play", "path", "auto" or "film"
  int lap = 0;       // the leader's; 0 before the start
  int laps = 0;      // the race's; 0 unknown
  byte shown = 0;    // the car the simulator shows; 0 none
  std::vector<FeedCar> cars;
  std::optional<FeedBanner> banner;
  // None until the winner has crossed the line.
  std::optional<std::vector<FeedResultRow>> result;
};

// How the feed spells |kind|: "incident", "fastest-lap", ...
const char* bannerKindName(BannerKind kind);

// A banner's text, the same in every mode: |names| are the cars' in the
// order the text says them (the attacker first), |detail| what follows:
// "Incident: Eli Fox and Flo Gray", "Spin: Eli Fox", "Yellow flag: Eli
// Fox", "Cy Dunn passes Ann Lee for the lead" (|detail| "the lead" or
// "P3"), "Fastest lap: Cy Dunn 0:39.08" (the time), "Pit stop: Cy Dunn
// 0:23.40" (the time in the lane, or nothing), "Race start", "Cy Dunn
// wins".
std::string bannerText(BannerKind kind, const std::vector<std::string>& names,
                       const std::string& detail);
// What an overtake for |position| is for: "the lead", "P2", ...
std::string overtakeDetail(int position);
// A lap's or a stop's time in milliseconds, as a banner writes it.
std::string bannerTime(std::int64_t ms);

// The race's length in laps from IS_RST RaceLaps: 1 to 99 laps as they
// are, 100 to 190 in tens from 100; 0 for practice or a race in hours.
int raceLapsOf(int raceLaps);

// The message as the feed sends it: one JSON object on one line, without
// blanks, its members in the order above. A name that is not UTF-8 is sent with
// its bad bytes replaced.
std::string feedJson(const FeedMessage& message);

#endif  // SHOTWRIGHT_FEED_MESSAGE_H_
