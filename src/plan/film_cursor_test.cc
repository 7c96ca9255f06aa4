#include "film_cursor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Kind = FilmAction::Kind;

// Two stretches with a gap between them; shots 0 and 1 in the first, 2 and
// 3 in the second.
RacePlan twoStretches() {
  RacePlan plan;
  plan.stretches = {{1000, 2000}, {3000, 4000}};
  for (ReplayCs t : {1000, 1500, 3000, 3600}) {
    PlanShot shot;
    shot.time = t;
    plan.shots.push_back(shot);
  }
  return plan;
}

// The actions as text, for tables: "show 1", "seek 3000 playing", "seek
// 4000 paused".
std::string describe(const std::vector<FilmAction>& actions) {
  std::string text;
  for (const FilmAction& a : actions) {
    if (!text.empty())
      text += ", ";
    switch (a.kind) {
      case Kind::kShow:
        text += "show " + std::to_string(a.shot);
        break;
      case Kind::kSeekPaused:
        text += "seek " + std::to_string(a.time) + " paused";
        break;
      case Kind::kSeekPlaying:
        text += "seek " + std::to_string(a.time) + " playing";
        break;
    }
  }
  return text;
}

TEST(FilmCursorTest, BeginsPausedAtTheFirstStretchThenShowsItsFirstShot) {
  RacePlan plan = twoStretches();
  FilmCursor cursor(&plan);
  EXPECT_EQ("seek 1000 paused", describe(cursor.begin()));
  EXPECT_TRUE(cursor.seeking());
  // Nothing moves the film on before the move is answered.
  EXPECT_EQ("", describe(cursor.advance(1600, 0)));
  EXPECT_EQ("show 0", describe(cursor.showFirstShot()));
  cursor.seekAnswered();
  EXPECT_EQ("", describe(cursor.advance(1000, 0)));
}

// From the film's start (shot 0 on the screen), one tick at |now| with
// |lead| gives |actions|.
TEST(FilmCursorTest, OneTickFromTheStart) {
  struct Case {
    ReplayCs now;
    ReplayCs lead;
    const char* actions;
    bool done;
  } cases[] = {
      {1000, 0, "", false},
      {1499, 0, "", false},
      {1500, 0, "show 1", false},
      {1490, 10, "show 1", false},  // due within the lead
      {1489, 10, "", false},
      {1999, 0, "show 1", false},
      {2000, 0, "show 2, seek 3000 playing", false},  // the stretch ends
      {1990, 10, "show 2, seek 3000 playing", false},
      {2500, 0, "show 2, seek 3000 playing", false},  // moved into the gap
      {500, 0, "seek 1000 playing", false},  // before the film: shot 0 is on
      {3700, 0, "show 3", false},            // moved on by hand
      {3999, 0, "show 3", false},            // moved on by hand
      {4000, 0, "seek 4000 paused", true},   // the end
      {3995, 10, "seek 4000 paused", true},
      {9000, 0, "seek 4000 paused", true},  // past the end by hand
  };
  RacePlan plan = twoStretches();
  for (const Case& c : cases) {
    FilmCursor cursor(&plan);
    cursor.begin();
    cursor.showFirstShot();
    cursor.seekAnswered();
    EXPECT_EQ(c.actions, describe(cursor.advance(c.now, c.lead)))
        << "at " << c.now << " with lead " << c.lead;
    EXPECT_EQ(c.done, cursor.done()) << "at " << c.now;
  }
}

TEST(FilmCursorTest, PlaysThroughJumpsAndBackwardMoves) {
  RacePlan plan = twoStretches();
  FilmCursor cursor(&plan);
  cursor.begin();
  cursor.showFirstShot();
  cursor.seekAnswered();
  EXPECT_EQ("show 1", describe(cursor.advance(1510, 5)));
  EXPECT_EQ("", describe(cursor.advance(1700, 5)));
  EXPECT_EQ("show 2, seek 3000 playing", describe(cursor.advance(1998, 5)));
  // The time fed before the answer is still the old stretch's.
  EXPECT_EQ("", describe(cursor.advance(2001, 5)));
  cursor.seekAnswered();
  EXPECT_EQ("", describe(cursor.advance(3000, 5)));
  // Moved back by hand into the first stretch: its shot of that moment.
  EXPECT_EQ("show 0", describe(cursor.advance(1200, 5)));
  EXPECT_EQ("show 1", describe(cursor.advance(1600, 5)));
  EXPECT_EQ("show 2, seek 3000 playing", describe(cursor.advance(2000, 5)));
  cursor.seekAnswered();
  EXPECT_EQ("show 3", describe(cursor.advance(3600, 5)));
  EXPECT_EQ("seek 4000 paused", describe(cursor.advance(4001, 5)));
  EXPECT_TRUE(cursor.done());
  EXPECT_EQ("", describe(cursor.advance(1000, 5)));
}

TEST(FilmCursorTest, StretchesThatTouchPlayOnWithoutAMove) {
  RacePlan plan;
  plan.stretches = {{1000, 2000}, {2000, 2500}};
  for (ReplayCs t : {1000, 2000}) {
    PlanShot shot;
    shot.time = t;
    plan.shots.push_back(shot);
  }
  FilmCursor cursor(&plan);
  cursor.begin();
  cursor.showFirstShot();
  cursor.seekAnswered();
  EXPECT_EQ("show 1", describe(cursor.advance(1995, 10)));
  EXPECT_EQ("", describe(cursor.advance(2100, 10)));
  EXPECT_EQ("seek 2500 paused", describe(cursor.advance(2495, 10)));
}

TEST(FilmCursorTest, FilmTimeAddsUpTheStretchesBefore) {
  RacePlan plan = twoStretches();
  struct Case {
    ReplayCs replay;
    ReplayCs film;
  } cases[] = {
      {0, 0},       {1000, 0},    {1500, 500},  {1999, 999},
      {2500, 1000},  // in the gap: where the next stretch begins
      {3000, 1000}, {3600, 1600}, {4000, 2000}, {9000, 2000},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.film, filmTimeOf(plan, c.replay)) << c.replay;
}

}  // namespace
