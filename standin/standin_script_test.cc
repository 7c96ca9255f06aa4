#include "standin_script.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <sstream>
#include <streambuf>
#include <thread>

#include "standin_test_client.h"

namespace {

typedef TestClient::Bytes Bytes;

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
    ASSERT_TRUE(parseCommand(c.line, &command, &error)) << error;
    EXPECT_EQ(command.kind, c.kind);
    EXPECT_EQ(command.text, c.text);
    EXPECT_EQ(command.number, c.number);
    EXPECT_EQ(command.cflags, c.cflags);
    EXPECT_EQ(command.value, c.value);
  }
}

TEST(ParseCommand, RefusedLines) {
  struct Case {
    const char* line;
    const char* errorPart;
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
    EXPECT_FALSE(parseCommand(c.line, &command, &error));
    EXPECT_NE(error.find(c.errorPart), std::string::npos) << error;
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
  ASSERT_TRUE(parseScript(in, &steps, &error)) << error;
  ASSERT_EQ(steps.size(), 4u);
  EXPECT_EQ(steps[0].line, 3);
  EXPECT_EQ(steps[0].command.kind, Command::Kind::kCam);
  EXPECT_EQ(steps[1].at, 1.5);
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
    EXPECT_FALSE(parseScript(in, &steps, &error));
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
  }
}

// Counts what a program has had answered: each of its answers ends with a
// ping, and the stand-in replies to the ping only after it has handled
// everything the program sent before, so a count reached means that the
// stand-in has handled those answers.
class Answered {
 public:
  void add() {
    std::lock_guard<std::mutex> lock(mu_);
    ++count_;
    cv_.notify_all();
  }
  // Waits until |count| answers are handled; false if they never are.
  bool waitFor(int count) {
    std::unique_lock<std::mutex> lock(mu_);
    return cv_.wait_for(lock, std::chrono::seconds(10),
                        [&] { return count_ >= count; });
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  int count_ = 0;
};

IS_BTN newCameraButton() {
  IS_BTN btn;
  std::memset(&btn, 0, sizeof(btn));
  btn.Size = 28;
  btn.Type = ISP_BTN;
  btn.ReqI = 1;
  btn.ClickID = kNewCameraClickID;
  btn.BStyle = 40;
  btn.T = 70;
  btn.W = 40;
  btn.H = 10;
  std::strcpy(btn.Text, "^2new cam here");
  return btn;
}

// Connects |program| as |name| and waits until the stand-in has greeted it
// (its state report follows the greeting).
bool greet(TestClient* program, std::uint16_t port, const char* name) {
  return program->connect(port) && program->hello(name) &&
         !program->nextOfType(ISP_STA, 5000).empty();
}

// Waits until the stand-in has handled everything |program| sent.
bool waitUntilHandled(TestClient* program) {
  return program->sendTiny(TINY_PING, 250) &&
         !program
              ->nextMatching(
                  [](const Bytes& p) {
                    return p[1] == ISP_TINY && p[3] == TINY_REPLY;
                  },
                  5000)
              .empty();
}

// A small stand-in for the director: it draws the new-camera button,
// captures on "/o newcam", plays the captures back on "/o play", sends
// three tracking moves on "/o track", seeks on a click and shows a line on
// "/o help". The drawing and each answer to a chat line or a click end with
// a ping, whose reply counts in |answered|. It runs until the stand-in ends
// the connection.
void fakeDirector(std::uint16_t port, std::atomic<bool>* sawClose,
                  Answered* answered) {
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
  client.sendRecord(newCameraButton());
  client.sendTiny(TINY_PING, 250);

  std::vector<IS_CPP> captures;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    Bytes p = client.next(100);
    if (p.empty()) {
      if (client.closedWithin(0))
        break;
      continue;
    }
    if (p[1] == ISP_TINY && p[3] == TINY_NONE) {
      client.sendTiny(TINY_NONE, 0);
    } else if (p[1] == ISP_TINY && p[3] == TINY_REPLY) {
      answered->add();
    } else if (p[1] == ISP_CPP && p[2] != 0) {
      captures.push_back(TestClient::as<IS_CPP>(p));
    } else if (p[1] == ISP_BTC) {
      IS_RIP seek;
      std::memset(&seek, 0, sizeof(seek));
      seek.Size = sizeof(seek);
      seek.Type = ISP_RIP;
      seek.ReqI = kSeekReqI;
      seek.Paused = 1;
      seek.CTime = 50;
      client.sendRecord(seek);
      client.sendTiny(TINY_PING, 250);
    } else if (p[1] == ISP_MSO) {
      std::string text = TestClient::as<IS_MSO>(p).Msg;
      if (text == "newcam") {
        client.sendTiny(TINY_SCP, static_cast<byte>(captures.size() + 1));
      } else if (text == "play") {
        for (IS_CPP cpp : captures) {
          cpp.ReqI = 0;
          cpp.Time = 500;
          client.sendRecord(cpp);
          client.sendRecord(cpp);
        }
      } else if (text == "track") {
        for (int i = 0; i < 3; ++i) {
          IS_CPP move = captures.front();
          move.ReqI = kTrackingMoveReqI;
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
      client.sendTiny(TINY_PING, 250);
    }
  }
  *sawClose = client.closedWithin(0);
}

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
  ASSERT_TRUE(parseScript(in, &steps, &error)) << error;

  ScriptOptions options;
  options.port = 0;
  options.connectTimeoutMs = 10000;
  std::thread director;
  std::atomic<bool> sawClose{false};
  Answered answered;
  options.onListening = [&](std::uint16_t port) {
    director = std::thread(fakeDirector, port, &sawClose, &answered);
  };
  // A step waits until the director has drawn its panel and answered every
  // chat line and click before it, so that the timeline's order is the
  // script's however slowly the director runs.
  int due = 1;
  options.beforeStep = [&](const ScriptStep& step) {
    EXPECT_TRUE(answered.waitFor(due)) << "line " << step.line;
    const Command& c = step.command;
    if (c.kind == Command::Kind::kChat ||
        (c.kind == Command::Kind::kClick && c.number == 112))
      ++due;
  };
  std::ostringstream out;
  int rc = runScript(steps, options, out);
  director.join();
  std::string text = out.str();
  EXPECT_EQ(rc, 0) << text;
  EXPECT_TRUE(sawClose);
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
      "camera: capture #1 (taken at ",
      "(IS_CPP ReqI 0), transition 500 ms, sent 2 times until 0:00.50",
      "camera: capture #2 (taken at ",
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
    if (found != std::string::npos)
      at = found;
  }
}

TEST(RunScript, EndsWhenNoProgramConnects) {
  ScriptOptions options;
  options.port = 0;
  options.connectTimeoutMs = 300;
  std::ostringstream out;
  EXPECT_EQ(runScript({}, options, out), 3);
  EXPECT_NE(out.str().find("== no program connected"), std::string::npos);
}

TEST(RunScript, EndsWhenThePortIsTaken) {
  StandInSim other;
  ASSERT_TRUE(other.listen(0));
  ScriptOptions options;
  options.port = other.port();
  std::ostringstream out;
  EXPECT_EQ(runScript({}, options, out), 2);
  EXPECT_NE(out.str().find("== cannot listen on 127.0.0.1:"),
            std::string::npos);
}

TEST(RunScript, ProgramLeavingEarlyIsReported) {
  std::istringstream in("at 0.1 /o hello\nat 20 quit\n");
  std::vector<ScriptStep> steps;
  std::string error;
  ASSERT_TRUE(parseScript(in, &steps, &error));
  ScriptOptions options;
  options.port = 0;
  std::thread leaver;
  options.onListening = [&](std::uint16_t port) {
    leaver = std::thread([port] {
      TestClient client;
      if (!client.connect(port) || !client.hello())
        return;
      client.nextOfType(ISP_MSO, 5000);  // leaves after the first chat line
    });
  };
  std::ostringstream out;
  int rc = runScript(steps, options, out);
  leaver.join();
  EXPECT_EQ(rc, 1) << out.str();
  EXPECT_NE(out.str().find("== the program's link ended before the script "
                           "did: the program went away"),
            std::string::npos)
      << out.str();
}

// Standard input as a person types it: a line arrives when the test types
// it, and a read waits for the next until the input is ended.
class TypedInput : public std::streambuf {
 public:
  void type(const std::string& line) {
    std::lock_guard<std::mutex> lock(mu_);
    pending_ += line;
    cv_.notify_all();
  }
  void end() {
    std::lock_guard<std::mutex> lock(mu_);
    ended_ = true;
    cv_.notify_all();
  }

 protected:
  int_type underflow() override {
    std::unique_lock<std::mutex> lock(mu_);
    cv_.wait(lock, [&] { return !pending_.empty() || ended_; });
    if (pending_.empty())
      return traits_type::eof();
    reading_.swap(pending_);
    pending_.clear();
    setg(reading_.data(), reading_.data(), reading_.data() + reading_.size());
    return traits_type::to_int_type(reading_[0]);
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::string pending_;  // typed, not yet read
  bool ended_ = false;
  std::string reading_;  // what the reader is reading (its thread only)
};

std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos;
       at = text.find(part, at + 1))
    ++n;
  return n;
}

// A program joins an interactive session, shows its button and has a
// camera captured by the user's "/o newcam".
void captureOnce(TestClient* program, std::uint16_t port, TypedInput* typed) {
  ASSERT_TRUE(greet(program, port, "First"));
  ASSERT_TRUE(program->sendRecord(newCameraButton()));
  ASSERT_TRUE(waitUntilHandled(program));
  typed->type("/o newcam\n");
  ASSERT_FALSE(program->nextOfType(ISP_MSO, 5000).empty());
  ASSERT_TRUE(program->sendTiny(TINY_SCP, 1));
  ASSERT_FALSE(program->nextOfType(ISP_CPP, 5000).empty());
}

TEST(RunInteractive, EveryLinkEndsWithItsTimeline) {
  enum class End {
    kQuit,           // the user types "quit"
    kEndOfInput,     // the input ends
    kProgramLeaves,  // the program leaves, another joins, the input ends
    kNoProgram,      // nobody joins; the input ends
  };
  struct Case {
    const char* name;
    End end;
    std::vector<std::string> lines;  // in this order
    std::size_t timelines;           // how many are printed
  } cases[] = {
      {"quit",
       End::kQuit,
       {"connected: program \"First\"", "you: /o newcam",
        "capture #1: the program asked for the camera view (TINY_SCP ReqI 1)",
        "link ended: the stand-in was told to quit",
        "Summary: 1 capture, 0 camera sends",
        "Buttons on the screen at the end:\n  70 | [112 new cam here]\n",
        "== stand-in stopped"},
       1},
      {"end of input",
       End::kEndOfInput,
       {"connected: program \"First\"", "you: /o newcam", "capture #1",
        "link ended: the stand-in was told to quit", "Summary: 1 capture",
        "Buttons on the screen at the end:\n  70 | [112 new cam here]\n",
        "== stand-in stopped"},
       1},
      {"program leaves",
       End::kProgramLeaves,
       {"connected: program \"First\"", "you: /o newcam", "capture #1",
        "link ended: the program closed the link (TINY_CLOSE)",
        "Summary: 1 capture",
        "Buttons on the screen at the end:\n  70 | [112 new cam here]\n",
        "connected: program \"Second\"",
        "link ended: the stand-in was told to quit", "Summary: 0 captures",
        "Buttons on the screen at the end:\n  (none)\n", "== stand-in stopped"},
       2},
      {"no program",
       End::kNoProgram,
       {"-- nobody came", "Summary: 0 captures",
        "Buttons on the screen at the end:\n  (none)\n", "== stand-in stopped"},
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TypedInput typed;
    std::istream in(&typed);
    std::ostringstream out;
    std::promise<std::uint16_t> listening;
    ScriptOptions options;
    options.port = 0;
    options.onListening = [&](std::uint16_t port) {
      listening.set_value(port);
    };
    int rc = -1;
    std::thread session([&] { rc = runInteractive(in, options, out); });
    std::uint16_t port = listening.get_future().get();
    TestClient first, second;
    switch (c.end) {
      case End::kQuit:
        captureOnce(&first, port, &typed);
        typed.type("quit\n");
        break;
      case End::kEndOfInput:
        captureOnce(&first, port, &typed);
        break;
      case End::kProgramLeaves:
        captureOnce(&first, port, &typed);
        // The stand-in ends the link and closes its end; only then does the
        // next program come, as one that came earlier would be refused.
        EXPECT_TRUE(first.sendTiny(TINY_CLOSE, 0));
        EXPECT_TRUE(first.closedWithin(5000));
        EXPECT_TRUE(greet(&second, port, "Second"));
        break;
      case End::kNoProgram:
        typed.type("note nobody came\n");
        break;
    }
    typed.end();
    session.join();
    std::string text = out.str();
    EXPECT_EQ(rc, 0);
    std::size_t at = 0;
    for (const std::string& line : c.lines) {
      std::size_t found = text.find(line, at);
      EXPECT_NE(found, std::string::npos)
          << "missing, in order: " << line << "\n"
          << text;
      if (found != std::string::npos)
        at = found;
    }
    EXPECT_EQ(occurrences(text, "Timeline of what the program did"),
              c.timelines)
        << text;
    EXPECT_EQ(occurrences(text, "you: /o newcam"),
              c.end == End::kNoProgram ? 0u : 1u)
        << text;
  }
}

}  // namespace
