#include "replay_move.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

constexpr std::int64_t kNever = std::numeric_limits<std::int64_t>::max();

// How long a move takes until its answer: a multiplayer replay waits, then
// runs through the replay from where it is (forward) or from its start
// (back); a single-player one is there at once.
TEST(MoveTiming, DurationGrowsWithTheReplayRunThrough) {
  const MoveTiming mp = MoveTiming::multiplayer();  // 500 ms, 60x
  struct Row {
    const char* what;
    MoveTiming timing;
    std::uint32_t from, to;  // hundredths
    std::int64_t ms;
  } rows[] = {
      {"at once, forward", MoveTiming::instant(), 1000, 20000, 0},
      {"at once, back", MoveTiming::instant(), 20000, 1000, 0},
      {"nowhere: the wait alone", mp, 6000, 6000, 500},
      {"a minute forward", mp, 6000, 12000, 500 + 1000},
      {"four minutes forward", mp, 1000, 25000, 500 + 4000},
      {"a second back runs from the start", mp, 12100, 12000, 500 + 2000},
      {"back to the start", mp, 12000, 0, 500},
      {"a hundredth's run rounds up", {0, 60.0, false}, 0, 1, 1},
      {"the wait alone, no run", {250, 0, false}, 0, 30000, 250},
      {"never", MoveTiming::stuck(), 0, 100, kNever},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(row.timing.durationMs(row.from, row.to), row.ms);
  }
  EXPECT_TRUE(MoveTiming::instant().isInstant());
  EXPECT_FALSE(mp.isInstant());
  EXPECT_FALSE(MoveTiming::stuck().isInstant());
}

// Where the replay is on its way: where it was while the simulator gets
// ready, then running from the origin at the timing's pace, then there.
TEST(ReplayMove, IsOnItsWayUntilItsAnswer) {
  const MoveTiming mp = MoveTiming::multiplayer();
  struct Row {
    const char* what;
    std::uint32_t from, to;
    std::int64_t at;  // ms after the move was asked
    std::uint32_t replay;
    bool done;
  } rows[] = {
      {"forward, asked", 1000, 7000, 0, 1000, false},
      {"forward, still waiting", 1000, 7000, 499, 1000, false},
      {"forward, running", 1000, 7000, 500, 1000, false},
      {"forward, half way", 1000, 7000, 1000, 4000, false},
      {"forward, a millisecond short", 1000, 7000, 1499, 6994, false},
      {"forward, there", 1000, 7000, 1500, 7000, true},
      {"forward, long there", 1000, 7000, 90000, 7000, true},
      {"back, waiting where it was", 9000, 6000, 400, 9000, false},
      {"back, from the start", 9000, 6000, 500, 0, false},
      {"back, half way from the start", 9000, 6000, 1000, 3000, false},
      {"back, there", 9000, 6000, 1500, 6000, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ReplayMove move(mp, row.from, row.to, 10000);
    EXPECT_EQ(move.at(10000 + row.at), row.replay);
    EXPECT_EQ(move.doneBy(10000 + row.at), row.done);
  }
}

TEST(ReplayMove, AnInstantMoveIsDoneWhenAsked) {
  ReplayMove move(MoveTiming::instant(), 500, 9000, 42);
  EXPECT_EQ(move.doneMs(), 42);
  EXPECT_EQ(move.at(42), 9000u);
}

TEST(ReplayMove, AStuckMoveNeverGetsThere) {
  ReplayMove move(MoveTiming::stuck(), 500, 9000, 0);
  EXPECT_EQ(move.doneMs(), kNever);
  EXPECT_FALSE(move.doneBy(kNever - 1));
  EXPECT_EQ(move.at(3600 * 1000), 500u);
}

}  // namespace
