/*
 * Replays scripted sequences of ticks and simulator events against LiveRaceRequests and checks
 * what each tick asks to have sent. A case is a list of Steps run in order on one object, so what
 * a tick should send depends on the steps before it. Only ticks carry an expectation; the told and
 * ended steps show their effect in later ticks.
 */
#include "live_race_requests.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Requests = LiveRaceRequests::Requests;

// One thing that happens to the requests: a tick, with what it is given
// and what it should send, or what the simulator said.
struct Step {
  enum class Kind { kTick, kRaceStartTold, kRaceEnded };
  Kind kind = Kind::kTick;
  // The three flags and sends are read for kTick steps only; the other kinds leave them at their
  // defaults.
  bool clients = true;
  bool liveMode = true;
  bool playersKnown = true;
  Requests sends{};
};

// These are filled by position, so they depend on the order of the members in Requests.
constexpr Requests kNothing{};
constexpr Requests kRaceStart{true, false};
constexpr Requests kRaceStartAndPlayers{true, true};

Step tick(Requests sends) {
  return {Step::Kind::kTick, true, true, true, sends};
}
Step tickWith(bool clients, bool liveMode, bool playersKnown, Requests sends) {
  return {Step::Kind::kTick, clients, liveMode, playersKnown, sends};
}
const Step kStartTold{Step::Kind::kRaceStartTold};
const Step kEnded{Step::Kind::kRaceEnded};

// An unknown player list adds to a race start request but causes none by itself: in the unanswered
// case the last tick has playersKnown false and still expects nothing.
TEST(LiveRaceRequestsTest, AsksOnceForARaceItDoesNotKnow) {
  const struct {
    const char* name;
    std::vector<Step> steps;
  } cases[] = {
      {"a client in a live mode: the race start, once",
       {tick(kRaceStart), tick(kNothing), tick(kNothing)}},
      {"no player known: the players too",
       {tickWith(true, true, false, kRaceStartAndPlayers),
        tickWith(true, true, false, kNothing)}},
      {"no client: nothing, until one comes",
       {tickWith(false, true, true, kNothing),
        tickWith(false, true, false, kNothing), tick(kRaceStart)}},
      {"film mode: nothing, until a live mode",
       {tickWith(true, false, true, kNothing), tick(kRaceStart)}},
      {"the start already seen: nothing", {kStartTold, tick(kNothing)}},
      {"unanswered: never again on this connection",
       {tick(kRaceStart), tickWith(false, true, true, kNothing), tick(kNothing),
        tickWith(true, true, false, kNothing)}},
      {"answered: nothing more",
       {tick(kRaceStart), kStartTold, tick(kNothing)}},
      {"the race ended: asked once more",
       {tick(kRaceStart), kStartTold, kEnded, tick(kRaceStart),
        tick(kNothing)}},
      {"the race ended unasked, no client: asked when one comes",
       {kStartTold, kEnded, tickWith(false, true, true, kNothing),
        tick(kRaceStart)}},
      {"a restart told after the end: nothing",
       {tick(kRaceStart), kEnded, kStartTold, tick(kNothing)}},
  };
  for (const auto& c : cases) {
    // A new object for each case, since a request already made would silence the next case's first
    // tick.
    LiveRaceRequests requests;
    for (std::size_t i = 0; i < c.steps.size(); ++i) {
      const Step& step = c.steps[i];
      switch (step.kind) {
        case Step::Kind::kRaceStartTold:
          requests.raceStartTold();
          break;
        case Step::Kind::kRaceEnded:
          requests.raceEnded();
          break;
        case Step::Kind::kTick: {
          const Requests sent =
              requests.tick(step.clients, step.liveMode, step.playersKnown);
          // EXPECT rather than ASSERT lets the remaining steps and cases run after a mismatch.
          EXPECT_EQ(step.sends.raceStart, sent.raceStart)
              << c.name << ", step " << i;
          EXPECT_EQ(step.sends.players, sent.players)
              << c.name << ", step " << i;
          break;
        }
      }
    }
  }
}

}  // namespace
