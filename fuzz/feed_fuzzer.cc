// Builds the graphics feed's messages from any race picture: an input that
// begins with '{' is read as a scanned race's file, whose film feed is asked
// for moments across and around it; any other input is a run of race
// reports fed to the live race and its feed, a byte naming each report and
// the bytes after it its fields, with a message asked for after each. Every
// message must be JSON of the feed's shape: its cars' PLIDs unique, a
// banner's cars in ascending order, a result's rows in order.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "film_feed.h"
#include "fuzz_input.h"
#include "live_feed.h"
#include "race_log_file.h"
#include "race_state.h"

namespace {

void checkMessage(const FeedMessage& message) {
  std::set<int> plids;
  for (const FeedCar& car : message.cars) {
    CHECK(plids.insert(car.plid).second);
    CHECK(car.position >= 1);
  }
  if (message.banner)
    for (std::size_t i = 1; i < message.banner->plids.size(); ++i)
      CHECK(message.banner->plids[i - 1] <= message.banner->plids[i]);
  if (message.laps > 0)
    CHECK(message.lap <= message.laps);
  const std::string text = feedJson(message);
  const auto json = nlohmann::json::parse(text, nullptr, false);
  CHECK(!json.is_discarded());
  CHECK(json.is_object() && json.size() == 8);
  CHECK(json["cars"].size() == message.cars.size());
  CHECK(json["banner"].is_null() == !message.banner);
  CHECK(json["result"].is_null() == !message.result);
}

void filmFeed(const std::string& text) {
  RaceLog log;
  std::string error;
  if (!parseRaceLog(text, "race.json", &log, &error))
    return;
  const FilmFeed feed(analyseRace(std::move(log)));
  ReplayCs first = 0;
  ReplayCs last = 1000;
  for (const FeedBanner& banner : feed.banners()) {
    first = std::min(first, banner.from);
    last = std::max(last, banner.from + kBannerCs);
  }
  const ReplayCs step = std::max<ReplayCs>(1, (last - first) / 64);
  for (ReplayCs t = first - step; t <= last + step; t += step)
    checkMessage(feed.at(t, static_cast<byte>(t), "film"));
}

// The next byte of the input, or 0 past its end.
struct Reader {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at = 0;
  bool more() const { return at < size; }
  std::uint8_t next() { return at < size ? data[at++] : 0; }
  word next16() { return static_cast<word>(next() | (next() << 8)); }
};

void liveFeed(const std::uint8_t* data, std::size_t size) {
  Reader in{data, size};
  RaceState race;
  LiveFeed feed;
  ReplayMs now = 0;
  std::vector<CompCar> set;
  while (in.more()) {
    const std::uint8_t op = in.next();
    now += in.next() * 10;
    const byte plid = in.next();
    switch (op % 9) {
      case 0:
        feed.raceStart(now, in.next() & 1, in.next(), in.next16(), in.next16());
        break;
      case 1: {
        CompCar car{};
        car.PLID = plid;
        car.Position = in.next();
        car.Lap = in.next16();
        car.Node = in.next16();
        car.Info = in.next();
        set.push_back(car);
        race.carReports(&set.back(), 1);
        if (set.size() > 40 || (car.Info & 0x80)) {
          feed.cars(now, race.latestSet());
          set.clear();
        }
        break;
      }
      case 2:
        feed.incident(now, plid, in.next());
        break;
      case 3:
        feed.pitLane(now, plid, in.next() & 1);
        break;
      case 4:
        feed.lap(now, plid, in.next16() * 100u);
        break;
      case 5:
        feed.crossed(now, plid, in.next16() * 100u, in.next16() * 10u,
                     in.next(), in.next() & 1);
        break;
      case 6:
        race.playerLeft(plid);
        feed.left(now, plid);
        break;
      case 7:
        race.newPlayer(plid, std::string(in.next() % 8, 'a'), false);
        break;
      case 8:
        feed.replayJumped();
        now = in.next16() * 10;
        break;
    }
    checkMessage(feed.message(now, plid, "auto", race));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  if (size > 0 && data[0] == '{')
    filmFeed(std::string(reinterpret_cast<const char*>(data), size));
  else
    liveFeed(data, size);
  return 0;
}
