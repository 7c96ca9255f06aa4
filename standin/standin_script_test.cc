/*
 * Checks the script parser, the timeline report and whole scripted runs. The parsing tests compare
 * fields or error wording for short lines of text. The timeline test passes entries built by hand
 * to FormatTimeline, so its times are exact. The RunScript tests go over real loopback sockets:
 * RunScript works on the test's thread while a TestClient on a second thread plays the program,
 * after on_listening has told it the port. That thread is joined before the results are checked.
 */
#include "standin_script.h"

#include <gtest/gtest.h>

#include <atomic>
#include <sstream>
#include <thread>

#include "standin_test_client.h"

namespace {

typedef TestClient::Bytes Bytes;

// For cam, number holds how many values were given: three give 3 and six give 6. For /o, the text
// keeps its trailing blanks ("help " stays five characters long) but loses a final carriage
// return. A click with no button word means the left button.
TEST(ParseCommand, AcceptedLines) {
  struct Case {
    const char* line;
    Command::Kind kind;
    std::string text;
    int number;
    byte cflags;
    double value;
  } cases[] = {
      {"/o newcam", Command::Kind::kChat, "newcam", 0, 0, 0},
      {"/o help ", Command::Kind::kChat, "help ", 0, 0, 0},
      {"  /o play\r", Command::Kind::kChat, "play", 0, 0, 0},
      {"click 112", Command::Kind::kClick, "", 112, kClickLeft, 0},
      {"click 3 right", Command::Kind::kClick, "", 3, kClickRight, 0},
      {"click 0 ctrl", Command::Kind::kClick, "", 0, kClickCtrlLeft, 0},
      {"pause", Command::Kind::kPause, "", 0, 0, 0},
      {" resume ", Command::Kind::kResume, "", 0, 0, 0},
      {"seek 12.5", Command::Kind::kSeek, "", 0, 0, 12.5},
      {"speed 0.5", Command::Kind::kSpeed, "", 0, 0, 0.5},
      {"view 3", Command::Kind::kView, "", 3, 0, 0},
      {"cam 1 2 3", Command::Kind::kCam, "", 3, 0, 0},
      {"cam 1 2 3 90 -10 45", Command::Kind::kCam, "", 6, 0, 0},
      {"note three cameras", Command::Kind::kNote, "three cameras", 0, 0, 0},
      {"status", Command::Kind::kStatus, "", 0, 0, 0},
      {"quit", Command::Kind::kQuit, "", 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Command command;
    std::string error;
    ASSERT_TRUE(ParseCommand(c.line, &command, &error)) << error;
    EXPECT_EQ(command.kind, c.kind);
    EXPECT_EQ(command.text, c.text);
    EXPECT_EQ(command.number, c.number);
    EXPECT_EQ(command.cflags, c.cflags);
    EXPECT_EQ(command.value, c.value);
  }
}

// Positions are kept in 1/65536 m in a signed 32-bit field: 32767 * 65536 = 2147418112 fits, while
// 40000 m would need 2621440000 and overflow. A ClickID ends at 255 because it travels in one
// byte. "nan" needs its own case because it compares false with both ends of a range.
TEST(ParseCommand, RefusedLines) {
  struct Case {
    const char* line;
    const char* error_part;
  } cases[] = {
      {"", "empty"},
      {"/o", "needs a text"},
      {"/o ", "needs a text"},
      {"/onewcam", "needs a text"},
      {"click", "usage: click"},
      {"click 256", "usage: click"},
      {"click 1.5", "usage: click"},
      {"click 1 middle", "left, right or ctrl"},
      {"pause now", "takes nothing"},
      {"seek -1", "usage: seek"},
      {"seek 1e99", "usage: seek"},
      {"seek nan", "usage: seek"},
      {"speed 0", "usage: speed"},
      {"speed 100", "usage: speed"},
      {"view x", "usage: view"},
      {"cam 1 2", "usage: cam"},
      {"cam 1 2 3 4 5 6 7", "usage: cam"},
      {"cam 1 2 40000", "32767 m"},
      {"cam 1 2 3 0 0 180", "field of view"},
      {"fly away", "unknown command \"fly\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Command command;
    std::string error;
    EXPECT_FALSE(ParseCommand(c.line, &command, &error));
    EXPECT_NE(error.find(c.error_part), std::string::npos) << error;
  }
}

TEST(ParseScript, StepsCommentsAndBlankLines) {
  std::istringstream in(
      "# a session\n"
      "\n"
      "at 0 cam 0 -30 8\n"
      "  at 1.5   /o newcam  \n"
      "at 1.5 click 112 right\n"
      "# done\n"
      "at 20 quit\n");
  std::vector<ScriptStep> steps;
  std::string error;
  ASSERT_TRUE(ParseScript(in, &steps, &error)) << error;
  ASSERT_EQ(steps.size(), 4u);
  EXPECT_EQ(steps[0].line, 3);
  EXPECT_EQ(steps[0].command.kind, Command::Kind::kCam);
  EXPECT_EQ(steps[1].at, 1.5);
  // Blanks before "at" and before the command are skipped, while the two after "newcam" belong to
  // the chat text. Steps may share a time, as the two at 1.5 do, and keep their script order.
  EXPECT_EQ(steps[1].command.text, "newcam  ");
  EXPECT_EQ(steps[2].command.cflags, kClickRight);
  EXPECT_EQ(steps[3].at, 20);
  EXPECT_EQ(steps[3].command.kind, Command::Kind::kQuit);
}

TEST(ParseScript, ErrorsNameTheLine) {
  struct Case {
    const char* script;
    const char* error;
  } cases[] = {
      {"pause\n", "line 1: expected \"at <seconds> <command>\""},
      {"# x\nat soon pause\n", "line 2: expected \"at <seconds> <command>\""},
      {"at -1 pause\n", "line 1: expected"},
      {"at 2 pause\nat 1 resume\n", "line 2: time 1 comes before"},
      {"at 1\n", "line 1: empty command"},
      {"at 1 jump\n", "line 1: unknown command \"jump\""},
      {"at 1 click x\n", "line 1: usage: click"},
      {"at 1 help\n", "line 1: \"help\" is for the keyboard"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    std::istringstream in(c.script);
    std::vector<ScriptStep> steps;
    std::string error;
    EXPECT_FALSE(ParseScript(in, &steps, &error));
    // rfind with position 0 can match only at index 0, so this checks that the error starts with
    // the expected text; a match further in gives npos and fails.
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
  }
}

TimelineEntry Entry(TimelineEntry::Kind kind, std::int64_t wall_ms,
                    std::uint32_t replay) {
  TimelineEntry e{};
  e.kind = kind;
  e.wall_ms = wall_ms;
  e.replay = replay;
  return e;
}

TimelineEntry Camera(std::int64_t wall_ms, std::uint32_t replay, byte reqi,
                     std::int32_t x, word time_ms) {
  TimelineEntry e = Entry(TimelineEntry::Kind::kCamera, wall_ms, replay);
  e.view.Size = sizeof(IS_CPP);
  e.view.Type = ISP_CPP;
  e.view.ReqI = reqi;
  e.view.Pos.x = x;
  e.view.FOV = 40;
  e.view.Time = time_ms;
  e.reqi = reqi;
  return e;
}

// Sends fold into one line while both the view and the transition time stay the same: those at
// 2000, 2025 and 2050 ms become "sent 3 times", and the one at 2100 ms starts a new line because
// its transition is 600 ms, not 800. Wall times are in milliseconds and replay times in
// hundredths, so replay 54 prints as 0:00.54.
TEST(FormatTimeline, FoldsRepeatsAndSummarisesTracking) {
  TimelineEntry capture = Entry(TimelineEntry::Kind::kCapture, 1000, 100);
  // The captured view has ReqI 1 and Time 0, while the sends that play it back have ReqI 0 and
  // Time 800 or 600. Matching them to capture #1 must therefore ignore those two fields.
  capture.view = Camera(0, 0, 1, 65536, 0).view;
  capture.reqi = 1;
  TimelineEntry place = Entry(TimelineEntry::Kind::kCapture, 2900, 290);
  place.view = Camera(0, 0, 1, 7 * 65536, 0).view;
  place.reqi = kPlaceCameraReqI;
  // This entry falls between the tracking moves at 3200 and 5200 ms, so it splits them into a
  // group of two and a group of one.
  TimelineEntry user = Entry(TimelineEntry::Kind::kUser, 5000, 500);
  user.text = "view 2";
  std::vector<TimelineEntry> timeline = {
      capture,
      Camera(2000, 50, 0, 65536, 800),
      Camera(2025, 52, 0, 65536, 800),
      Camera(2050, 54, 0, 65536, 800),
      Camera(2100, 60, 0, 65536, 600),  // same view, new transition
      place,
      Camera(3000, 300, kTrackingMoveReqI, 0, 900),
      Camera(3200, 320, kTrackingMoveReqI, 0, 900),
      user,
      Camera(5200, 520, kTrackingMoveReqI, 0, 900),
      Camera(6000, 600, 0, 5 * 65536, 0),
  };
  std::string text = FormatTimeline(timeline);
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
  // Five camera sends are 3 + 1 + 1, and three tracking moves are 2 + 1. The order list names a
  // view once while it repeats, so four sends of capture #1 give a single "#1".
  EXPECT_NE(text.find("Summary: 1 capture, 5 camera sends (in order: #1, "
                      "another view), 3 tracking moves, 0 seeks"),
            std::string::npos)
      << text;
}

// A small stand-in for the director: it draws the new-camera button,
// captures on "/o newcam", plays the captures back on "/o play", sends
// three tracking moves on "/o track", seeks on a click and shows a line on
// "/o help". It runs until the stand-in ends the connection.
void FakeDirector(std::uint16_t port, std::atomic<bool>* saw_close) {
  TestClient client;
  if (!client.connect(port) || !client.hello())
    return;
  client.nextOfType(ISP_VER, 5000);
  IS_BFN clear;
  std::memset(&clear, 0, sizeof(clear));
  clear.Size = sizeof(clear);
  clear.Type = ISP_BFN;
  clear.SubT = BFN_CLEAR;
  client.sendRecord(clear);
  IS_BTN btn;
  std::memset(&btn, 0, sizeof(btn));
  // Size covers the twelve bytes before Text plus 16 bytes of text: 14 characters and the closing
  // zero make 15, rounded up to a multiple of four.
  btn.Size = 28;
  btn.Type = ISP_BTN;
  btn.ReqI = 1;
  btn.ClickID = kNewCameraClickID;
  btn.BStyle = 40;
  btn.T = 70;
  btn.W = 40;
  btn.H = 10;
  std::strcpy(btn.Text, "^2new cam here");
  client.sendRecord(btn);

  std::vector<IS_CPP> captures;
  // The limit lets this thread end by itself, so the test's join() does not wait for ever if the
  // connection stays open.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    Bytes p = client.next(100);
    // An empty result can mean that 100 ms passed or that the stream ended; closedWithin(0) tells
    // the two apart.
    if (p.empty()) {
      if (client.closedWithin(0))
        break;
      continue;
    }
    if (p[1] == ISP_TINY && p[3] == TINY_NONE) {
      client.sendTiny(TINY_NONE, 0);
    } else if (p[1] == ISP_CPP && p[2] != 0) {
      captures.push_back(TestClient::As<IS_CPP>(p));
    } else if (p[1] == ISP_BTC) {
      IS_RIP seek;
      std::memset(&seek, 0, sizeof(seek));
      seek.Size = sizeof(seek);
      seek.Type = ISP_RIP;
      seek.ReqI = kSeekReqI;
      seek.Paused = 1;
      // CTime counts hundredths of a second, so 50 is 0:00.50. With Paused set the replay stays
      // there, which is why the camera and tracking lines after the click expect that time.
      seek.CTime = 50;
      client.sendRecord(seek);
    } else if (p[1] == ISP_MSO) {
      std::string text = TestClient::As<IS_MSO>(p).Msg;
      if (text == "newcam") {
        // The ReqI is one more than the number of captures already answered, giving 1 and then 2.
        // Each answer must arrive before the next "newcam", for which the script leaves 0.3 s.
        client.sendTiny(TINY_SCP, static_cast<byte>(captures.size() + 1));
      } else if (text == "play") {
        // Each view is copied, so changing ReqI and Time leaves the stored capture as it was.
        // Sending the copy twice produces the "sent 2 times" lines.
        for (IS_CPP cpp : captures) {
          cpp.ReqI = 0;
          cpp.Time = 500;
          client.sendRecord(cpp);
          client.sendRecord(cpp);
        }
      } else if (text == "track") {
        for (int i = 0; i < 3; ++i) {
          // front() needs at least one capture, so a script must run "newcam" before "track".
          IS_CPP move = captures.front();
          move.ReqI = kTrackingMoveReqI;
          // A full turn is 65536 heading units, so the last move's 2000 is 10.99 degrees and
          // prints as 11.
          move.H = static_cast<word>(1000 * i);
          move.Time = 900;
          client.sendRecord(move);
        }
      } else if (text == "help") {
        IS_MSL msl;
        std::memset(&msl, 0, sizeof(msl));
        msl.Size = sizeof(msl);
        msl.Type = ISP_MSL;
        std::strcpy(msl.Msg, "^1help ^3line");
        client.sendRecord(msl);
      }
    }
  }
  *saw_close = client.closedWithin(0);
}

// A step that cannot be done, here "click 5", is reported with its script line but does not change
// the result, so the run still returns 0. The tests below cover the other results: 1 for a link
// that ended early, 2 for a taken port and 3 when no program connects.
TEST(RunScript, SessionEndToEndPrintsTheTimeline) {
  std::istringstream in(
      "at 0.1 cam 10 20 5\n"
      "at 0.1 /o newcam\n"
      "at 0.4 cam -10 0 3 90\n"
      "at 0.4 /o newcam\n"
      "at 0.7 click 112\n"
      "at 0.9 /o play\n"
      "at 1.1 /o track\n"
      "at 1.2 note done\n"
      "at 1.3 /o help\n"
      "at 1.4 click 5\n"
      "at 1.6 quit\n");
  std::vector<ScriptStep> steps;
  std::string error;
  ASSERT_TRUE(ParseScript(in, &steps, &error)) << error;

  ScriptOptions options;
  options.port = 0;
  options.connect_timeout_ms = 10000;
  std::thread director;
  std::atomic<bool> saw_close{false};
  options.on_listening = [&](std::uint16_t port) {
    // With port 0 the real port is known only once RunScript listens, so the program's thread has
    // to be started from this callback.
    director = std::thread(FakeDirector, port, &saw_close);
  };
  std::ostringstream out;
  int rc = RunScript(steps, options, out);
  director.join();
  std::string text = out.str();
  EXPECT_EQ(rc, 0) << text;
  EXPECT_TRUE(saw_close);
  // Entries are listed in the order they must appear. Where a time depends on how fast the run
  // went, the entry stops before the digits, as in "taken at 0:00.".
  const char* expected[] = {
      "== connected: a program connected to 127.0.0.1:",
      "program \"Shotwright!\" said hello (IS_ISI flags 100, prefix '!')",
      "-- 0.10 s: /o newcam",
      "== line 10: \"click 5\" could not be done: no button with ClickID 5",
      "== disconnected: the script ended",
      "connected: program \"Shotwright!\"",
      "you: cam 10 20 5",
      "capture #1: the program asked for the camera view (TINY_SCP ReqI 1); "
      "it got (10.0, 20.0, 5.0) m",
      "capture #2: the program asked for the camera view (TINY_SCP ReqI 2); "
      "it got (-10.0, 0.0, 3.0) m, heading 90 deg",
      "you: click 112",
      "seek: the program moved the replay to 0:00.50 (IS_RIP ReqI 123, "
      "paused)",
      "camera: capture #1 (taken at 0:00.",
      "(IS_CPP ReqI 0), transition 500 ms, sent 2 times until 0:00.50",
      "camera: capture #2 (taken at 0:00.",
      "(IS_CPP ReqI 0), transition 500 ms, sent 2 times until 0:00.50",
      "tracking: 3 moves (IS_CPP ReqI 66) until 0:00.50, camera at (10.0, "
      "20.0, 5.0) m, heading 0 to 11 deg",
      "-- done",
      "screen: help line",
      "link ended: the script ended",
      "Summary: 2 captures, 4 camera sends (in order: #1, #2), 3 tracking "
      "moves, 1 seek, 1 screen message",
      "Buttons on the screen at the end:\n  70 | [112 new cam here]\n",
  };
  std::size_t at = 0;
  for (const char* line : expected) {
    std::size_t found = text.find(line, at);
    EXPECT_NE(found, std::string::npos) << "missing, in order: " << line << "\n"
                                        << text;
    // The next search begins at the start of this match, so a later entry may match further along
    // the same line. After a miss the position stays put, and the remaining entries are still
    // checked.
    if (found != std::string::npos)
      at = found;
  }
}

TEST(RunScript, EndsWhenNoProgramConnects) {
  ScriptOptions options;
  options.port = 0;
  options.connect_timeout_ms = 300;
  std::ostringstream out;
  EXPECT_EQ(RunScript({}, options, out), 3);
  EXPECT_NE(out.str().find("== no program connected"), std::string::npos);
}

TEST(RunScript, EndsWhenThePortIsTaken) {
  StandInSim other;
  ASSERT_TRUE(other.listen(0));
  ScriptOptions options;
  // The other listener lives until the test ends, so it still holds the port when RunScript asks
  // for it.
  options.port = other.port();
  std::ostringstream out;
  EXPECT_EQ(RunScript({}, options, out), 2);
  EXPECT_NE(out.str().find("== cannot listen on 127.0.0.1:"),
            std::string::npos);
}

TEST(RunScript, ProgramLeavingEarlyIsReported) {
  // The quit at 20 s lies far behind the chat line at 0.1 s that makes the program leave, so the
  // lost link ends the run first.
  std::istringstream in("at 0.1 /o hello\nat 20 quit\n");
  std::vector<ScriptStep> steps;
  std::string error;
  ASSERT_TRUE(ParseScript(in, &steps, &error));
  ScriptOptions options;
  options.port = 0;
  std::thread leaver;
  options.on_listening = [&](std::uint16_t port) {
    // The port is captured by value because the callback's parameter may be gone when the thread
    // reads it.
    leaver = std::thread([port] {
      TestClient client;
      if (!client.connect(port) || !client.hello())
        return;
      client.nextOfType(ISP_MSO, 5000);  // leaves after the first chat line
    });
  };
  std::ostringstream out;
  int rc = RunScript(steps, options, out);
  leaver.join();
  EXPECT_EQ(rc, 1) << out.str();
  EXPECT_NE(out.str().find("== the program's link ended before the script "
                           "did: the program went away"),
            std::string::npos)
      << out.str();
}

}  // namespace
