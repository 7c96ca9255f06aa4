/*
 * Checks which shots of a plan become chapters, and with what titles and times, by comparing the
 * finished text. Tables of stretches and shots go through planOf, chaptersOf and chaptersText, so
 * one expected string covers choice, title and clock format. The last test skips the plan and
 * hands chaptersText its own chapters.
 */
#include "film_chapters.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct ShotRow {
  ReplayCs time;
  const char* driver;  // empty for a free view
  const char* why;
};

// Keeps the rows in the order given. A later stretch begins a chapter only where a shot's time
// equals its start exactly, so a table needs such a row.
RacePlan planOf(const std::vector<TimeSpan>& stretches,
                const std::vector<ShotRow>& shots) {
  RacePlan plan;
  plan.stretches = stretches;
  for (const ShotRow& row : shots) {
    PlanShot shot;
    shot.time = row.time;
    shot.free = row.driver[0] == '\0';
    shot.driver = row.driver;
    shot.why = row.why;
    plan.shots.push_back(shot);
  }
  return plan;
}

TEST(FilmChaptersTest, ChaptersOfAPlanAsAVideoSiteReadsThem) {
  struct Case {
    const char* name;
    std::vector<TimeSpan> stretches;
    std::vector<ShotRow> shots;
    const char* text;
  };
  // Shot times are replay time in hundredths; gaps between stretches drop out. In the third case
  // the shot at 10000 is 5000 into the film, hence 0:50. The flag 300 later retitles that chapter,
  // and the overtake 600 after its start is dropped, as the chapter now has an event.
  const Case cases[] = {
      {"the start, then events each in a chapter of their own",
       {{0, 20000}},
       {{0, "Ann Lee", "the start"},
        {3000, "Ben Cole", "battle for P3 (gap 0.4 s)"},
        {4200, "Ben Cole", "incident with Ann Lee"},
        {7000, "Cy Dunn", "passes Ben Cole for P3"},
        {7400, "Ben Cole", "passed by Cy Dunn for P3"},
        {9000, "Ann Lee", "leader"},
        {15000, "Ann Lee", "the finish"}},
       "0:00 Start\n0:42 Incident: Ben Cole and Ann Lee\n"
       "1:10 Overtake for P3\n2:30 Finish\n"},
      {"a film that begins with no event begins with Start",
       {{500, 5000}},
       {{500, "Ann Lee", "leader"}},
       "0:00 Start\n"},
      {"an event within 10 s of a chapter with none names that chapter",
       {{0, 5000}, {10000, 30000}},
       {{0, "Ann Lee", "the start"},
        {10000, "Ben Cole", "battle for P5 (gap 0.2 s)"},
        {10300, "Ben Cole", "yellow flag"},
        {10600, "Cy Dunn", "passes Ben Cole for the lead"}},
       "0:00 Start\n0:50 Yellow flag: Ben Cole\n"},
      {"a spin is a chapter of its own",
       {{0, 20000}},
       {{0, "Ann Lee", "the start"},
        {3000, "Ben Cole", "leader"},
        {4200, "Cy Dunn", "spin"},
        {6000, "Ben Cole", "leader"}},
       "0:00 Start\n0:42 Spin: Cy Dunn\n"},
      {"each stretch after the first begins a chapter, at its film time",
       {{0, 3000}, {10000, 12000}, {50000, 52000}},
       {{0, "Ann Lee", "the start"},
        {10000, "Ben Cole", "battle for P2 (gap 0.9 s)"},
        {50000, "", "your camera 2"}},
       "0:00 Start\n0:30 Battle for P2\n0:50 Your camera 2\n"},
      {"a film of an hour or more counts hours",
       {{0, 400000}},
       {{0, "Ann Lee", "the start"}, {370000, "Ann Lee", "the finish"}},
       "0:00 Start\n1:01:40 Finish\n"},
  };
  for (const Case& c : cases) {
    const RacePlan plan = planOf(c.stretches, c.shots);
    EXPECT_EQ(c.text, chaptersText(chaptersOf(plan))) << c.name;
  }
}

TEST(FilmChaptersTest, TitlesAreOneLineOfUtf8) {
  // A plan's names are UTF-8, as a person reads them; a hand-edited reason
  // may hold a line break.
  const RacePlan named = planOf(
      {{0, 9000}},
      {{0, reinterpret_cast<const char*>(u8"Zoë"),
        reinterpret_cast<const char*>(u8"incident with Дмитрий\nJP|ユキ")}});
  // The line break becomes a blank, since it would split the chapter's line in two; bytes of 0x80
  // and up pass unchanged.
  EXPECT_EQ(reinterpret_cast<const char*>(
                u8"0:00 Incident: Zoë and Дмитрий JP|ユキ\n"),
            chaptersText(chaptersOf(named)));
}

TEST(FilmChaptersTest, MeasuredTimesNeverRunBackwards) {
  // Times read from the recorder may come a little out of step.
  std::vector<FilmChapter> chapters = {
      {0, 0, "Start"}, {1, 4250, "Overtake for P2"}, {2, 4199, "Finish"}};
  // 4199 rounds down to 4100, below the 4200 already written, so it is raised to 4200 and 0:42
  // appears twice.
  EXPECT_EQ("0:00 Start\n0:42 Overtake for P2\n0:42 Finish\n",
            chaptersText(chapters));
}

}  // namespace
