// The graphics: the page that OBS's browser source draws over the film and
// its feed, served by the graphics server on a thread of its own. The tick
// makes the feed's messages and hands them over; nothing here waits for a
// client.
#include <iostream>
#include <string>

#include "director.h"
#include "graphics_server.h"

namespace {

// What the feed's "mode" says for |value| of mode.
const char* modeName(int value) {
  switch (value) {
    case kPlayMode:
      return "play";
    case kPathMode:
      return "path";
    case kAutoMode:
      return "auto";
    case kFilmMode:
      return "film";
    default:
      return "edit";
  }
}

// What the live feed asks the simulator for while |clients| of the feed are
// connected: a race that began before this connection, once.
void askForMissedRace(bool clients) REQUIRES(directorLock) {
  const LiveRaceRequests::Requests requests = graphicsFeed.requests.tick(
      clients, mode != kFilmMode, raceState.carCount() > 0);
  if (requests.players) {
    IS_TINY players = makeTiny(kPlayerListReqI, TINY_NPL);
    insim.send_packet(&players);
  }
  if (requests.raceStart) {
    IS_TINY start = makeTiny(kFeedStartReqI, TINY_RST);
    insim.send_packet(&start);
  }
}

// Whether |now| differs from |before| in what a client must see at once.
bool changedAtOnce(const FeedMessage& before, const FeedMessage& now) {
  return before.shown != now.shown || before.banner != now.banner ||
         before.result != now.result;
}

}  // namespace

FeedMessage feedMessageNow() {
  const byte shown = lookAt > 0 && lookAt < 256 ? static_cast<byte>(lookAt) : 0;
  const ReplayMs now = replayNow();
  if (mode == kFilmMode && graphicsFeed.film != nullptr)
    return graphicsFeed.film->at(now / 10, shown, modeName(mode));
  return graphicsFeed.live.message(now, shown, modeName(mode), raceState);
}

void graphicsTick() {
  GraphicsServer* server = services.graphicsServer;
  const bool clients = server != nullptr && server->feedClients() > 0;
  wantCarReports(CarReportUser::kGraphics, clients);
  askForMissedRace(clients);
  if (!clients) {
    graphicsFeed.lastSent.reset();
    return;
  }
  const auto now = std::chrono::steady_clock::now();
  FeedMessage message = feedMessageNow();
  const std::uint64_t joined = server->feedClientsJoined();
  const bool due = joined != graphicsFeed.clientsSeen ||
                   !graphicsFeed.lastSent ||
                   changedAtOnce(*graphicsFeed.lastSent, message) ||
                   (!isPaused && now - graphicsFeed.lastSentAt >= kFeedPeriod);
  if (!due)
    return;
  graphicsFeed.clientsSeen = joined;
  graphicsFeed.lastSentAt = now;
  server->publish(feedJson(message));
  graphicsFeed.lastSent = std::move(message);
}

void graphicsCommand() {
  GraphicsServer* server = services.graphicsServer;
  std::string line;
  if (server == nullptr) {
    line = "graphics: not served in this run";
  } else if (server->state() == ServerState::kListening ||
             server->state() == ServerState::kStarting) {
    line = "graphics: " + graphicsPageUrl() +
           " for OBS's browser source (1920x1080)";
  } else if (server->state() == ServerState::kFailed) {
    line = "graphics: not served in this run";
  } else {
    line = "graphics: port " + std::to_string(server->port()) +
           " is taken; set graphics.port in settings.json";
  }
  sendFittedMessage("^3" + line);
  std::cout << line << std::endl;
}
