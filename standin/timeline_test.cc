#include "timeline.h"

#include <gtest/gtest.h>

#include "insim_ids.h"

namespace {

TimelineEntry entryAt(TimelineEntry::Kind kind, std::int64_t wallMs,
                      std::uint32_t replay) {
  TimelineEntry e{};
  e.kind = kind;
  e.wallMs = wallMs;
  e.replay = replay;
  return e;
}

TimelineEntry cameraEntry(std::int64_t wallMs, std::uint32_t replay, byte reqi,
                          std::int32_t x, word timeMs) {
  TimelineEntry e = entryAt(TimelineEntry::Kind::kCamera, wallMs, replay);
  e.view.Size = sizeof(IS_CPP);
  e.view.Type = ISP_CPP;
  e.view.ReqI = reqi;
  e.view.Pos.x = x;
  e.view.FOV = 40;
  e.view.Time = timeMs;
  e.reqi = reqi;
  return e;
}

TEST(FormatTimeline, FoldsRepeatsAndSummarisesTracking) {
  TimelineEntry capture = entryAt(TimelineEntry::Kind::kCapture, 1000, 100);
  capture.view = cameraEntry(0, 0, 1, 65536, 0).view;
  capture.reqi = 1;
  TimelineEntry place = entryAt(TimelineEntry::Kind::kCapture, 2900, 290);
  place.view = cameraEntry(0, 0, 1, 7 * 65536, 0).view;
  place.reqi = kPlaceCameraReqI;
  TimelineEntry user = entryAt(TimelineEntry::Kind::kUser, 5000, 500);
  user.text = "view 2";
  std::vector<TimelineEntry> timeline = {
      capture,
      cameraEntry(2000, 50, 0, 65536, 800),
      cameraEntry(2025, 52, 0, 65536, 800),
      cameraEntry(2050, 54, 0, 65536, 800),
      cameraEntry(2100, 60, 0, 65536, 600),  // same view, new transition
      place,
      cameraEntry(3000, 300, kTrackingMoveReqI, 0, 900),
      cameraEntry(3200, 320, kTrackingMoveReqI, 0, 900),
      user,
      cameraEntry(5200, 520, kTrackingMoveReqI, 0, 900),
      cameraEntry(6000, 600, 0, 5 * 65536, 0),
  };
  std::string text = formatTimeline(timeline);
  EXPECT_NE(text.find("    1.00    0:01.00  capture #1: the program asked for "
                      "the camera view (TINY_SCP ReqI 1)"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("camera: capture #1 (taken at 0:01.00) (IS_CPP ReqI 0), "
                      "transition 800 ms, sent 3 times until 0:00.54"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("camera: capture #1 (taken at 0:01.00) (IS_CPP ReqI 0), "
                      "transition 600 ms\n"),
            std::string::npos)
      << text;
  // Placing the tracking camera is no capture.
  EXPECT_NE(
      text.find("place tracking camera: the program asked for the "
                "camera view (TINY_SCP ReqI 177); it got (7.0, 0.0, 0.0) m"),
      std::string::npos)
      << text;
  EXPECT_NE(text.find("tracking: 2 moves (IS_CPP ReqI 66) until 0:03.20"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("you: view 2"), std::string::npos) << text;
  EXPECT_NE(text.find("tracking: 1 moves (IS_CPP ReqI 66) until 0:05.20"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("camera: a view not captured here, (5.0, 0.0, 0.0) m"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("Summary: 1 capture, 5 camera sends (in order: #1, "
                      "another view), 3 tracking moves, 0 seeks"),
            std::string::npos)
      << text;
}

TimelineEntry pathEntry(std::int64_t wallMs, std::uint32_t replay,
                        std::int32_t x, word timeMs) {
  TimelineEntry e = cameraEntry(wallMs, replay, kPathViewReqI, x, timeMs);
  e.view.ViewPLID = kViewUnchanged;
  e.view.InGameCam = kViewUnchanged;
  return e;
}

TimelineEntry atStamp(std::int64_t wallMs, std::uint32_t stamp, int number,
                      std::int32_t cameraX, std::int32_t capturedX) {
  TimelineEntry e = entryAt(TimelineEntry::Kind::kAtStamp, wallMs, stamp);
  e.number = number;
  e.stamp = stamp;
  e.view.Pos = {cameraX, 0, 0};
  e.target.Pos = {capturedX, 0, 0};
  return e;
}

TEST(FormatTimeline, FoldsPathViewsAndTellsTheDistanceAtEachStamp) {
  TimelineEntry capture = entryAt(TimelineEntry::Kind::kCapture, 500, 50);
  capture.view = cameraEntry(0, 0, 1, 65536, 0).view;
  capture.reqi = 1;
  capture.number = 1;
  TimelineEntry note = entryAt(TimelineEntry::Kind::kNote, 9000, 0);
  note.text = "edit";
  std::vector<TimelineEntry> timeline = {
      capture,
      // Play mode sends capture #1 back; its stamp passes with the camera
      // 3 m off.
      cameraEntry(1000, 40, 0, 65536, 800),
      atStamp(1100, 50, 1, 4 * 65536, 65536),
      // Path mode: a jump, then moves, the stamp passed on the way.
      pathEntry(2000, 0, 0, 0),
      pathEntry(2025, 2, 100, 50),
      pathEntry(2050, 5, 200, 50),
      atStamp(2520, 50, 1, 65536 + 6554, 65536),
      pathEntry(2525, 51, 300, 50),
      // Long after any camera went out, a stamp passed in edit mode counts
      // for neither.
      note,
      atStamp(12000, 50, 1, 0, 65536),
  };
  std::string text = formatTimeline(timeline);
  EXPECT_NE(text.find("    1.10    0:00.50  at the stamp of capture #1 "
                      "(0:00.50) the camera was 3.00 m from its view "
                      "(playing saved cameras)\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("    2.00    0:00.00  path: 3 views (IS_CPP ReqI 0) "
                      "until 0:00.05, 1 jump (Time 0), 2 moves of 50 ms\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("the camera was 0.10 m from its view (on the path)\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("    2.52    0:00.51  path: 1 view (IS_CPP ReqI 0) "
                      "until 0:00.51, 0 jumps (Time 0), 1 move of 50 ms\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("   12.00    0:00.50  at the stamp of capture #1 "
                      "(0:00.50) the camera was 1.00 m from its view\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("Summary: 1 capture, 1 camera sends (in order: #1), 4 "
                      "path packets (1 jump), 0 tracking moves"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("At the captures' stamps, the camera's distance from "
                      "their views: playing saved cameras #1 3.00 m; on the "
                      "path #1 0.10 m\n"),
            std::string::npos)
      << text;
}

TEST(FormatTimeline, SaysNothingOfPathModeWhenItDidNotRun) {
  std::string text =
      formatTimeline({cameraEntry(1000, 40, 0, 65536, 800),
                      cameraEntry(1100, 50, kTrackingMoveReqI, 0, 900)});
  EXPECT_EQ(std::string::npos, text.find("path")) << text;
  EXPECT_EQ(std::string::npos, text.find("At the captures' stamps")) << text;
}

TimelineEntry viewEntry(const char* name, std::uint32_t position, byte camera,
                        bool freeView) {
  TimelineEntry e = entryAt(TimelineEntry::Kind::kView, 1000, 100);
  e.text = name;
  e.number = position;
  e.camera = camera;
  e.freeView = freeView;
  return e;
}

TEST(FormatTimeline, ShowsViewChangesAndRaceEvents) {
  struct Row {
    TimelineEntry entry;
    const char* line;
  } rows[] = {
      {viewEntry("^1Alex ^7Brand", 3, kViewTv, false),
       "view: Alex Brand P3, TV camera"},
      {viewEntry("^2Kai ^7Moreno", 11, kViewHeli, false),
       "view: Kai Moreno P11, helicopter camera"},
      {viewEntry("^7Sam Quill", 1, kViewFollow, false),
       "view: Sam Quill P1, follow camera"},
      {viewEntry("^7Sam Quill", 1, kViewDriver, false),
       "view: Sam Quill P1, driver camera"},
      {viewEntry("^7Sam Quill", 1, kViewCustom, true),
       "view: free camera (in-game view: Sam Quill P1, custom camera)"},
      {viewEntry("car 9", 0, 7, false), "view: car 9, camera kind 7"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(viewText(row.entry), row.line);
    std::string text = formatTimeline({row.entry});
    EXPECT_NE(text.find(std::string("    1.00    0:01.00  ") + row.line + "\n"),
              std::string::npos)
        << text;
  }
  TimelineEntry race = entryAt(TimelineEntry::Kind::kRace, 2000, 2000);
  race.text = "^2Kai ^7Moreno enters the pit lane (IS_PLA Fact 1)";
  EXPECT_NE(formatTimeline({race}).find(
                "race: Kai Moreno enters the pit lane (IS_PLA Fact 1)"),
            std::string::npos);
}

TEST(FormatTimeline, TellsSeeksFromJumps) {
  TimelineEntry seek = entryAt(TimelineEntry::Kind::kSeek, 1000, 6000);
  seek.reqi = kSeekReqI;
  seek.seekFrom = 500;
  seek.seekTo = 6000;
  seek.seekPause = true;
  TimelineEntry jump = seek;
  jump.wallMs = 2000;
  jump.replay = 10200;
  jump.seekFrom = 4500;
  jump.seekTo = 10200;
  jump.seekPause = false;
  std::string text = formatTimeline({seek, jump});
  for (const std::string& line : {
           "    1.00    1:00.00  seek: the program moved the replay to 1:00.00 "
           "(IS_RIP ReqI " +
               std::to_string(kSeekReqI) + ", paused)\n",
           "    2.00    1:42.00  jump: the program moved the replay from "
           "0:45.00 to 1:42.00, playing on (IS_RIP ReqI " +
               std::to_string(kSeekReqI) + ")\n",
           std::string("0 tracking moves, 1 seek, 1 replay jump, 0 screen "
                       "messages\n"),
       }) {
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
  }
}

TEST(FormatViewing, SumsUpWhatTheScreenShowed) {
  ViewingSummary v;
  v.seconds = 61.2;
  v.freeViewSeconds = 1.2;
  v.cars = {{3, "^4Mia ^7Kovac", 40}, {2, "^2Kai ^7Moreno", 20}};
  v.switches = 7;
  v.actionSeconds = 50;
  v.actionShownSeconds = 42.5;
  v.pitLaneShownSeconds = 2.25;
  v.pitLaneCarsShown = {2};
  v.incidents = {{2000, 1, 9, 0.15}, {3000, 4, 5, -1}};
  v.jumps = 2;
  v.jumpedSeconds = 63.4;
  std::string text = formatViewing(v);
  for (const char* line : {
           "Race summary: 61.20 s of the race watched",
           "\n  screen time: Mia Kovac 40.00 s, Kai Moreno 20.00 s; the free "
           "camera 1.20 s\n",
           "\n  switches by the program: 7\n  moves of the replay: 2 (seeks, "
           "the program's or the user's), skipping 63.40 s of replay time "
           "forward\n",
           "\n  a battle or an incident on the screen 85% of the 50.00 s "
           "that one existed (42.50 s)\n",
           "\n  pit lane: a car in the pit lane was shown for 2.25 s (Kai "
           "Moreno)\n",
           "\n  contact at 0:20.00 of cars 1 and 9: on the screen 0.15 s "
           "after its IS_CON\n",
           "\n  contact at 0:30.00 of cars 4 and 5: not on the screen within "
           "its 5 s\n",
       }) {
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
  }
  std::string none = formatViewing(ViewingSummary());
  EXPECT_EQ(none.find("moves of the replay"), std::string::npos) << none;
  EXPECT_EQ(none.find("script's incidents"), std::string::npos) << none;
  EXPECT_NE(none.find("screen time: no car\n"), std::string::npos) << none;
  EXPECT_NE(none.find("no battle and no incident\n"), std::string::npos);
  EXPECT_NE(none.find("pit lane: no car in the pit lane was shown\n"),
            std::string::npos);
  // A session's end holds it between the timeline and the buttons, in a
  // race only.
  std::string end = formatSessionEnd({}, {}, &v);
  EXPECT_LT(end.find("Summary: "), end.find("Race summary: "));
  EXPECT_LT(end.find("Race summary: "), end.find("Buttons on the screen"));
  EXPECT_EQ(formatSessionEnd({}, {}).find("Race summary"), std::string::npos);
}

// The script's events, each judged by its window.
TEST(FormatViewing, TellsHowLongTheScriptsEventsWereOnTheScreen) {
  using Kind = ViewingSummary::Window::Kind;
  struct Row {
    ViewingSummary::Window window;
    const char* line;
  } rows[] = {
      {{Kind::kContact, 3660, 1, 9, 0, 3360, 4060, 7, 7, false},
       "    incident at 0:36.60, contact of cars 1 and 9: shown 7.00 s of its "
       "window 0:33.60 to 0:40.60\n"},
      {{Kind::kYellow, 3660, 1, 0, 0, 3360, 4060, 5, 2.5, false},
       "    incident at 0:36.60, yellow flag of car 1: shown 2.50 s of its "
       "window 0:33.60 to 0:40.60, 5.00 s of it played\n"},
      {{Kind::kContact, 14215, 4, 10, 0, 13915, 14615, 7, 0, false},
       "    incident at 2:22.15, contact of cars 4 and 10: not shown in its "
       "window 2:19.15 to 2:26.15\n"},
      {{Kind::kYellow, 14215, 10, 0, 0, 13915, 14615, 1.5, 1.5, true},
       "    incident at 2:22.15, yellow flag of car 10: skipped, the replay "
       "did "
       "not play through it; shown 1.50 s of its window 2:19.15 to 2:26.15, "
       "1.50 s of it played\n"},
      {{Kind::kSpin, 20788, 2, 0, 0, 20488, 21188, 7, 3.2, false},
       "    incident at 3:27.88, spin of car 2: shown 3.20 s of its window "
       "3:24.88 to 3:31.88\n"},
      {{Kind::kOvertake, 12296, 7, 3, 1, 11996, 12496, 5, 5, false},
       "    overtake at 2:02.96, car 7 passes car 3 for the lead: shown 5.00 s "
       "of its window 1:59.96 to 2:04.96\n"},
      {{Kind::kOvertake, 18016, 12, 5, 3, 17716, 18216, 0, 0, true},
       "    overtake at 3:00.16, car 12 passes car 5 for P3: skipped, the "
       "replay did not play through it; nothing of its window 2:57.16 to "
       "3:02.16 played\n"},
  };
  ViewingSummary v;
  for (const Row& row : rows) {
    (row.window.kind == Kind::kOvertake ? v.overtakeWindows : v.incidentWindows)
        .push_back(row.window);
  }
  std::string text = formatViewing(v);
  std::size_t at = text.find(
      "\n  the script's incidents and overtakes, and how long one of their "
      "cars was on the screen in their windows:\n");
  EXPECT_NE(at, std::string::npos) << text;
  for (const Row& row : rows) {
    std::size_t line = text.find(row.line);
    EXPECT_NE(line, std::string::npos) << row.line << "\n" << text;
    EXPECT_GT(line, at) << "in order, under their heading";
    at = line;
  }
}

// The race's script lists the spin among the events and ends with the
// result as the replay confirms it and the fastest lap, names as a person
// reads them.
TEST(FormatRaceScript, ListsTheSpinAndTheResult) {
  Race race;
  std::string text = formatRaceScript(race);
  const char* lines[] = {
      "   0:18.50  overtake: Dev Rao passes JP|ユキ タナカ for P11\n",
      "   0:37.76  overtake: Łukasz Müller passes Ruth Okafor for P6\n",
      "   2:22.15  contact: Дмитрий Волков and Ivy Laurent touch at 6.0 m/s, "
      "an incident (IS_CON)\n",
      "   3:27.88  spin: Kai Moreno, the car's heading more than 45 deg off "
      "its direction of motion until 3:28.99 (IS_MCI)\n",
      "   4:56.38  finish: Mia Kovac wins\n",
      "   5:04.38  the replay ends (IS_RIP TTime)\n",
      "Result, as IS_RES confirms it (place, driver, laps, race time or gap, "
      "best lap, pit stops):\n",
      "  P1 Mia Kovac, 7 laps, 4:51.37, best 0:39.43, no pit stop\n",
      "  P2 Alex Brand, 7 laps, +0.70, best 0:40.99, no pit stop\n",
      "  P5 Ruth Okafor, 7 laps, +7.17, best 0:41.20, no pit stop\n",
      "Fastest lap: Mia Kovac, lap 6 in 0:39.43, done at 4:16.13 (IS_LAP)\n",
      "Script: 13 overtakes (3 for the lead), 3 contacts (2 incidents), 2 pit "
      "stops, 1 retirement, 2 yellow flags, 1 spin\n",
  };
  std::size_t at = 0;
  for (const char* line : lines) {
    std::size_t found = text.find(line, at);
    EXPECT_NE(found, std::string::npos) << line << "\n" << text;
    if (found != std::string::npos)
      at = found;
  }
  EXPECT_EQ(text.find("P6 "), std::string::npos)
      << "nobody else took the flag before the replay ends";
}

}  // namespace
