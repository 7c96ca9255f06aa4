// End-to-end tests of saved camera sequences: the real program saves,
// loads, lists, sorts and recovers its list in the `cameras` folder of its
// working directory, and a later program in the same folder reads what an
// earlier one wrote.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_fixture.h"
#include "insim_ids.h"
#include "sequence_file.h"
#include "sockcompat.h"

namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void writeFile(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// The files directly in |folder| with their contents; sub-folders left out.
std::map<std::string, std::string> filesIn(const fs::path& folder) {
  std::map<std::string, std::string> files;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    if (entry.is_regular_file())
      files[entry.path().filename().string()] = readFile(entry.path());
  }
  return files;
}

// The bytes camera |view| goes back to the simulator with.
std::vector<std::uint8_t> sentBack(const IS_CPP& view, word time) {
  IS_CPP cpp = view;
  cpp.Size = sizeof(IS_CPP);
  cpp.Type = ISP_CPP;
  cpp.ReqI = kSavedCameraReqI;
  cpp.Time = time;
  return bytesOf(&cpp, sizeof(cpp));
}

// Views with every field at a value of its own, edges included.
std::vector<IS_CPP> unusualViews() {
  IS_CPP a = makeView(7);
  IS_CPP b = makeView(8);
  b.Pos = {-2147483647 - 1, 2147483647, -1};
  b.H = 65535;
  b.P = 0;
  b.R = 32768;
  b.ViewPLID = 255;
  b.InGameCam = 255;
  b.FOV = 0.1f;  // no short decimal holds it exactly
  b.Flags = 0xFFFF;
  IS_CPP c = makeView(9);
  c.FOV = 179.99f;
  c.ViewPLID = 0;
  c.InGameCam = 0;
  c.Flags = 0;
  return {a, b, c};
}

bool isMessage(const SimPacket& p) { return p.type() == ISP_MSL; }

// One camera of a file, as a person would write it.
std::string cameraJson(std::uint32_t time, std::int32_t x,
                       const std::string& extra = "") {
  return "{\"time\": " + std::to_string(time) +
         ", \"x\": " + std::to_string(x) +
         ", \"y\": 2, \"z\": 3, \"heading\": 4, \"pitch\": 5, \"roll\": 6, "
         "\"fov\": 90.0, \"viewPLID\": 1, \"inGameCam\": 255, \"flags\": 8192" +
         extra + "}";
}

// |text| with its first |from| replaced by |to|.
std::string replaced(std::string text, const std::string& from,
                     const std::string& to) {
  std::size_t at = text.find(from);
  if (at != std::string::npos)
    text.replace(at, from.size(), to);
  return text;
}

std::string sequenceJson(const std::vector<std::string>& cameras) {
  std::string text =
      "{\"format\": \"shotwright-cameras\", \"version\": 1, \"cameras\": [";
  for (std::size_t i = 0; i < cameras.size(); ++i)
    text += (i == 0 ? "" : ", ") + cameras[i];
  return text + "]}\n";
}

// A program in a folder that outlives it, so that a later program can run
// where an earlier one ran.
class SequencesTest : public DirectorTest {
 protected:
  void SetUp() override {
    ASSERT_FALSE(folder_.path().empty());
    workingDirectory_ = folder_.path();
    ASSERT_NO_FATAL_FAILURE(DirectorTest::SetUp());
  }

  fs::path cameras() const { return fs::path(folder_.path()) / "cameras"; }

  // Ends the program as the simulator closing the connection does, and
  // returns its whole console.
  std::vector<std::string> endRun() {
    sim_.closeConnection();
    int status = -1;
    EXPECT_TRUE(program_->waitForExit(2 * kWait, &status));
    EXPECT_EQ(102, status);  // -666
    std::vector<std::string> lines = program_->lines();
    program_.reset();
    sim_.dropConnection();
    sim_.clearPackets();
    return lines;
  }

  // Starts another program in the same folder and waits for its greeting.
  void startRun() {
    program_ = std::make_unique<DirectorProcess>();
    program_->setWorkingDirectory(folder_.path());
    ASSERT_TRUE(program_->start());
    ASSERT_TRUE(sim_.accept(kConnectWait));
    ASSERT_GE(sim_.waitFor(isMessage, kWait), 0);
    ASSERT_GE(program_->waitForLine(
                  "Its happening! Connected to LFS 0.7F, InSim ver. 5", kWait),
              0);
    barrier();
  }

  // Files |view| as a new camera at replay time |t|.
  void captureView(const IS_CPP& view, std::uint32_t t) {
    syncReplayTime(t);
    std::size_t from = program_->lineCount();
    ASSERT_TRUE(sendCpp(sim_, 0, view));
    ASSERT_GE(program_->waitForLine("SAVING CAMERA", kWait, from), 0);
    barrier();
  }

  // Left-clicks camera |index| and returns the camera packet it sends.
  std::vector<std::uint8_t> recall(byte index) {
    std::size_t from = sim_.packetCount();
    EXPECT_TRUE(sendBtc(sim_, index, kClickLeft));
    long sent = sim_.waitFor(isCameraSend, kWait, from);
    EXPECT_GE(sent, 0) << "camera " << unsigned{index};
    barrier();
    return sent < 0 ? std::vector<std::uint8_t>() : sim_.packets()[sent].bytes;
  }

  // Sends chat |text| and returns the texts of the messages it answered with.
  std::vector<std::string> say(const std::string& text) {
    std::size_t from = sim_.packetCount();
    command(text);
    std::vector<std::string> out;
    for (const SimPacket& p : packetsFrom(from, isMessage))
      out.push_back(messageText(p));
    return out;
  }

  // The console lines of the last command, after its echo.
  std::vector<std::string> linesAfter(long echo) {
    return linesFrom(static_cast<std::size_t>(echo) + 1);
  }

  // Play mode from replay time 0, frozen, then the replay moved onto each
  // stamp in turn: the camera sends each stamp brings, for the camera due
  // there, are checked against |times| (two per camera after the first:
  // the move when the previous camera is passed, then the look-ahead move).
  void expectPlayback(const std::vector<IS_CPP>& views,
                      const std::vector<std::uint32_t>& stamps,
                      const std::vector<std::vector<word>>& times) {
    syncReplayTime(0);
    command("play");
    for (std::size_t i = 0; i < views.size(); ++i) {
      std::size_t from = sim_.packetCount();
      model_.setReplayTime(stamps[i]);
      std::int32_t x = views[i].Pos.x;
      auto ofThisCamera = [x](const SimPacket& p) {
        return isCameraSend(p) && p.as<IS_CPP>().Pos.x == x;
      };
      for (word time : times[i]) {
        long sent = sim_.waitFor(ofThisCamera, kWait, from);
        ASSERT_GE(sent, 0) << "camera " << i;
        EXPECT_EQ(sentBack(views[i], time), sim_.packets()[sent].bytes)
            << "camera " << i;
        from = static_cast<std::size_t>(sent) + 1;
      }
    }
    command("edit");
  }

  // The number of cameras this run's autosave holds, once it holds at
  // least |count|; -1 if it never does.
  long waitForAutosaveHolding(std::size_t count) {
    for (int i = 0; i < kWait / 10; ++i) {
      for (const auto& [name, text] : filesIn(cameras() / "autosave")) {
        SequenceData data;
        std::string error;
        if (name.front() == '.')
          continue;  // a write in progress
        // Read while the program writes: never a torn file.
        EXPECT_TRUE(parseSequence(text, name, &data, &error)) << error;
        if (data.cameras.size() >= count)
          return static_cast<long>(data.cameras.size());
      }
      sockcompat::sleepMillis(10);
    }
    return -1;
  }

  TempFolder folder_;
};

// ---------------------------------------------------------------------------
// Save and load.

TEST_F(SequencesTest, SaveThenLoadInANewRunGivesBackEveryByte) {
  std::vector<IS_CPP> views = unusualViews();
  std::vector<std::uint32_t> stamps = {100, 250, 400};
  std::size_t from = 0;
  for (std::size_t i = 0; i < views.size(); ++i) {
    from = sim_.packetCount();
    captureView(views[i], stamps[i]);
  }
  std::vector<std::string> panel = texts(waitForPanel(from, 2));
  std::vector<std::vector<std::uint8_t>> recalled;
  for (byte i = 0; i < 3; ++i) {
    recalled.push_back(recall(i));
    EXPECT_EQ(sentBack(views[i], 0), recalled.back()) << unsigned{i};
  }
  EXPECT_EQ(
      std::vector<std::string>{"^2saved ^33 cameras^2 as ^3cameras/trip.json"},
      say("save trip"));
  std::vector<std::string> lines = program_->lines();
  EXPECT_EQ(
      (std::vector<std::string>{"saved 3 cameras as cameras/trip.json",
                                "picture of the sequence: cameras/trip.svg"}),
      std::vector<std::string>(lines.end() - 2, lines.end()));
  endRun();

  ASSERT_NO_FATAL_FAILURE(startRun());
  from = sim_.packetCount();
  EXPECT_EQ(
      std::vector<std::string>{
          "^2loaded ^33 cameras^2 from ^3cameras/trip.json"},
      say("load trip"));
  EXPECT_EQ("loaded 3 cameras from cameras/trip.json",
            program_->lines().back());
  // The panel as the first run drew it, camera 0 current.
  EXPECT_EQ(panel, texts(waitForPanel(from, 2)));
  for (byte i = 0; i < 3; ++i)
    EXPECT_EQ(recalled[i], recall(i)) << unsigned{i};
  // 150 hundredths apart: 1.5 and 2 times the gap, in milliseconds.
  expectPlayback(views, stamps, {{0}, {2250, 3000}, {2250, 3000}});
}

TEST_F(SequencesTest, WithoutANameTheReplaysNameIsUsed) {
  capture(5, 100);
  capture(6, 200);
  // From here the replay's answers are the test's own, carrying a name.
  model_.setSilent(true);
  struct Case {
    std::string replay;
    std::string file;
  } cases[] = {
      {"Final race", "Final_race"},
      {"..^1Red..Race/2", "_1Red._Race_2"},
      {"", "cameras"},
  };
  for (const Case& c : cases) {
    IS_RIP rip;
    std::memset(&rip, 0, sizeof(rip));
    rip.Size = sizeof(IS_RIP);
    rip.Type = ISP_RIP;
    rip.CTime = 200;
    std::memcpy(rip.RName, c.replay.data(), c.replay.size());
    ASSERT_TRUE(sim_.sendRecord(rip));
    barrier();
    std::string path = "cameras/" + c.file + ".json";
    say("save");
    std::vector<std::string> lines = program_->lines();
    EXPECT_EQ("saved 2 cameras as " + path, lines[lines.size() - 2]);
    SequenceData data;
    std::string error;
    ASSERT_TRUE(parseSequence(readFile(fs::path(folder_.path()) / path), path,
                              &data, &error))
        << error;
    EXPECT_EQ(c.replay, data.replayName);

    // Camera 0 deleted, then the same name brings it back.
    sendBtc(sim_, 0, kClickCtrlLeft);
    barrier();
    say("load");
    EXPECT_EQ("loaded 2 cameras from " + path, program_->lines().back());
  }
  EXPECT_EQ(sentBack(makeView(5), 0), recall(0));
}

TEST_F(SequencesTest, SaveInPlayModeLoadAndRecoverOnlyInEditMode) {
  capture(1, 100);
  capture(2, 200);
  say("save x");
  // Paused, play mode's ticks send nothing, so every redraw below would be
  // the commands'.
  ASSERT_TRUE(sendSta(sim_, kStaPaused, 0, 1.0f));
  ASSERT_GE(program_->waitForLine("paused!", kWait), 0);
  command("play");
  std::size_t from = sim_.packetCount();
  for (std::string word : {"load", "recover"}) {
    std::size_t line = program_->lineCount();
    EXPECT_EQ(std::vector<std::string>{"^1type ^3/o edit^1 first: ^3/o " +
                                       word + "^1 works in edit mode"},
              say(word == "load" ? "load x" : word));
    // The ticks' replay-time lines come meanwhile.
    EXPECT_GE(program_->findLine(
                  word + " refused: play mode; type /o edit first", line),
              0)
        << word;
  }
  // Nothing was redrawn, and saving works in play mode.
  EXPECT_TRUE(packetsFrom(from, isClear).empty());
  std::size_t line = program_->lineCount();
  say("save y");
  EXPECT_GE(program_->findLine("saved 2 cameras as cameras/y.json", line), 0);
  command("edit");
  EXPECT_EQ(sentBack(makeView(2), 0), recall(1));
}

TEST_F(SequencesTest, AnEmptyListIsNeverSaved) {
  fs::create_directories(cameras());
  writeFile(cameras() / "kept.json", "old contents\n");
  long echo = command("save kept");
  EXPECT_EQ(
      std::vector<std::string>{
          "save refused: no cameras to write to cameras/kept.json"},
      linesAfter(echo));
  EXPECT_EQ("old contents\n", readFile(cameras() / "kept.json"));
}

// ---------------------------------------------------------------------------
// Refusals leave the list and the files alone.

TEST_F(SequencesTest, BadNamesReadAndWriteNothing) {
  capture(1, 100);
  capture(2, 200);
  say("save keep");
  std::map<std::string, std::string> before = filesIn(cameras());
  const std::string rule = std::string("^1") + kSequenceNameRule;
  const char* names[] = {
      "a/b",  "..",  "a..b",      ".hidden", " x",     "x y", "x:y",
      "a\\b", "con", "LPT1.json", "caf\xe9", "a\x01z", "",
  };
  for (const char* verb : {"save", "load"}) {
    for (std::string name : names) {
      std::string text = std::string(verb) + " " + name;
      std::size_t line = program_->lineCount();
      EXPECT_EQ(std::vector<std::string>{rule}, say(text)) << text;
      std::vector<std::string> lines = linesFrom(line);
      ASSERT_EQ(2u, lines.size()) << text;
      EXPECT_EQ(std::string(verb) + " refused: \"" + name +
                    "\" is not a name: " + kSequenceNameRule,
                lines[1])
          << text;
    }
  }
  std::string longName(41, 'n');
  for (const char* verb : {"save", "load"}) {
    std::size_t from = sim_.packetCount();
    command(std::string(verb) + " " + longName);
    std::vector<SimPacket> answers = packetsFrom(from, isMessage);
    ASSERT_EQ(1u, answers.size());
    EXPECT_EQ(rule, messageText(answers[0]));
  }
  EXPECT_EQ(before, filesIn(cameras()));
  EXPECT_EQ(sentBack(makeView(1), 0), recall(0));
  EXPECT_EQ(sentBack(makeView(2), 0), recall(1));
}

TEST_F(SequencesTest, BadFilesChangeNeitherTheListNorTheFile) {
  capture(1, 100);
  capture(2, 200);
  say("save keep");
  const std::string good = cameraJson(100, 1);
  struct Case {
    std::string name;
    std::string text;
    std::string why;  // what the refusal says after the file's name
  } cases[] = {
      {"notjson", "cameras, please\n", "not JSON, at line 1, column 1"},
      {"short", sequenceJson({good}).substr(0, 60), "cut short"},
      {"format",
       "{\"format\": \"other\", \"version\": 1, \"cameras\": [" + good + "]}",
       "not a camera sequence"},
      {"newer",
       "{\"format\": \"shotwright-cameras\", \"version\": 2, \"cameras\": []}",
       "made by a newer Shotwright"},
      {"missing",
       sequenceJson({good,
                     "{\"time\": 5, \"x\": 1, \"y\": 2, \"z\": 3, "
                     "\"heading\": 4, \"pitch\": 5, \"roll\": 6, "
                     "\"viewPLID\": 1, \"inGameCam\": 255, "
                     "\"flags\": 0}"}),
       "camera 1: \"fov\" missing"},
      {"partial", sequenceJson({good, good, "{\"heading\": 70000}"}),
       "camera 2: \"time\" missing"},
      {"heading",
       sequenceJson(
           {good, replaced(good, "\"heading\": 4", "\"heading\": 70000")}),
       "camera 1: \"heading\" is 70000, out of range 0 to 65535"},
      {"type", sequenceJson({replaced(good, "\"x\": 1", "\"x\": 1.5")}),
       "camera 0: \"x\" is not an integer"},
      {"fov", sequenceJson({replaced(good, "90.0", "\"wide\"")}),
       "camera 0: \"fov\" is not a number"},
      {"huge", std::string(1024 * 1024 + 1, ' '), "larger than 1 MiB"},
  };
  fs::create_directories(cameras());
  for (const Case& c : cases)
    writeFile(cameras() / (c.name + ".json"), c.text);
  std::map<std::string, std::string> before = filesIn(cameras());
  for (const Case& c : cases) {
    std::string path = "cameras/" + c.name + ".json";
    long echo = command("load " + c.name);
    std::vector<std::string> lines = linesAfter(echo);
    ASSERT_EQ(1u, lines.size()) << c.name;
    EXPECT_EQ(0u, lines[0].rfind("load refused: " + path + ": " + c.why, 0))
        << lines[0];
    EXPECT_TRUE(lines[0].ends_with("; the list is unchanged")) << lines[0];
  }
  // A good file that holds no cameras would leave nothing to work on.
  writeFile(cameras() / "empty.json", sequenceJson({}));
  EXPECT_EQ(std::vector<std::string>{"^1not loaded: ^3cameras/empty.json^1 "
                                     "holds no cameras"},
            say("load empty"));
  before["empty.json"] = sequenceJson({});
  EXPECT_EQ(before, filesIn(cameras()));
  // The list is as it was: saved again, it makes the same file.
  say("save check");
  EXPECT_EQ(readFile(cameras() / "keep.json"),
            readFile(cameras() / "check.json"));
}

TEST_F(SequencesTest, RefusalsOnScreenNameTheFile) {
  capture(1, 100);
  fs::create_directories(cameras());
  writeFile(cameras() / "bad.json",
            sequenceJson(
                {replaced(cameraJson(1, 1), "\"roll\": 6", "\"roll\": -6")}));
  std::vector<std::string> messages = say("load bad");
  ASSERT_EQ(1u, messages.size());
  EXPECT_EQ(0u,
            messages[0].rfind("^1not loaded: cameras/bad.json: camera 0", 0))
      << messages[0];
  EXPECT_LT(messages[0].size(), 127u);
  messages = say("load nothere");
  ASSERT_EQ(1u, messages.size());
  EXPECT_EQ("^1not loaded: cameras/nothere.json: no such file", messages[0]);
}

// ---------------------------------------------------------------------------
// Autosave and recovery.

// The path in a run's last line, "N cameras kept in PATH: ...".
std::string keptPath(const std::string& line) {
  std::size_t in = line.find(" kept in ");
  std::size_t colon = line.find(": ", in);
  if (in == std::string::npos || colon == std::string::npos)
    return "";
  return line.substr(in + 9, colon - in - 9);
}

TEST_F(SequencesTest, StartUpMentionsRecoverOnlyWhenAnEarlierRunHasCameras) {
  // A first run: the greeting alone, and no line for it.
  std::vector<SimPacket> messages = packetsFrom(0, isMessage);
  ASSERT_EQ(1u, messages.size());
  EXPECT_EQ(1u, program_->lineCount());
  capture(1, 100);
  capture(2, 200);
  std::vector<std::string> lines = endRun();
  std::size_t failed = lines.size() - 2;
  EXPECT_EQ("insim.next_packet() failed:-2", lines[failed]);
  std::string path = keptPath(lines.back());
  EXPECT_EQ(0u, path.rfind("cameras/autosave/", 0)) << lines.back();
  EXPECT_EQ("2 cameras kept in " + path +
                ": type /o recover in the next run to bring them back",
            lines.back());

  // Every later run says so right after the greeting, until one changes
  // the list: a run that changes nothing keeps no autosave of its own.
  for (int run = 0; run < 2; ++run) {
    ASSERT_NO_FATAL_FAILURE(startRun());
    // The greeting, the request for the state, then the mention.
    std::vector<SimPacket> all = sim_.packets();
    long greeting = sim_.waitFor(isMessage, kWait);
    ASSERT_GE(greeting, 0);
    ASSERT_LT(static_cast<std::size_t>(greeting) + 2, all.size());
    EXPECT_EQ("^1type ^3/o help^1 for keys and help!",
              messageText(all[greeting]));
    EXPECT_TRUE(all[greeting + 1].isTiny(TINY_SST));
    EXPECT_EQ(
        "^1type ^3/o recover^1 to bring back the ^32 cameras^1 of an "
        "earlier run",
        messageText(all[greeting + 2]));
    EXPECT_EQ(2u, packetsFrom(0, isMessage).size());
    lines = program_->lines();
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ("an earlier run's autosave " + path +
                  " holds 2 cameras: /o recover brings them back",
              lines[1]);
    lines = endRun();
    EXPECT_EQ("insim.next_packet() failed:-2", lines.back()) << run;
  }

  // A run that ends with an empty list says so, and keeps nothing to
  // recover: the earlier run's cameras are still offered.
  ASSERT_NO_FATAL_FAILURE(startRun());
  capture(3, 300);
  sendBtc(sim_, 0, kClickCtrlLeft);
  barrier();
  lines = endRun();
  EXPECT_TRUE(lines.back().starts_with(
      "no cameras are kept: the list was empty at the end, as "
      "cameras/autosave/"))
      << lines.back();
  ASSERT_NO_FATAL_FAILURE(startRun());
  EXPECT_EQ("an earlier run's autosave " + path +
                " holds 2 cameras: /o recover brings them back",
            program_->lines()[1]);
  EXPECT_EQ(std::vector<std::string>{"^2recovered ^32 cameras^2 of an "
                                     "earlier run"},
            say("recover"));
  EXPECT_EQ("recovered 2 cameras from " + path, program_->lines().back());
  EXPECT_EQ(sentBack(makeView(2), 0), recall(1));
}

TEST_F(SequencesTest, RecoverWithNothingToRecoverSaysSo) {
  capture(1, 100);
  // This run's own autosave is not an earlier run's.
  EXPECT_EQ(std::vector<std::string>{"^3no cameras of an earlier run to "
                                     "recover"},
            say("recover"));
  EXPECT_EQ("recover: no earlier run's autosave holds cameras",
            program_->lines().back());
  EXPECT_EQ(sentBack(makeView(1), 0), recall(0));
}

TEST_F(SequencesTest, AKillInABurstOfCapturesLeavesAWholePrefix) {
  const std::uint32_t kFirst = 1000;  // seeds of the cameras before the burst
  for (std::uint32_t i = 0; i < 3; ++i)
    capture(kFirst + i, 100 * (i + 1));
  ASSERT_EQ(3, waitForAutosaveHolding(3));

  // The burst: new cameras, all at one replay time, so each is appended.
  // The first half in groups, until the autosave has caught up with some
  // of it; the second half at once, and the program is killed while it
  // files them.
  const int kBurst = 200;
  syncReplayTime(400);
  int sent = 0;
  for (; sent < kBurst / 2; ++sent) {
    ASSERT_TRUE(sendCpp(sim_, 0, makeView(static_cast<std::uint32_t>(sent))));
    if (sent % 10 == 9)
      barrier();
  }
  ASSERT_GE(waitForAutosaveHolding(3 + kBurst / 4), 3 + kBurst / 4);
  std::size_t at = program_->lineCount();
  for (; sent < kBurst; ++sent)
    ASSERT_TRUE(sendCpp(sim_, 0, makeView(static_cast<std::uint32_t>(sent))));
  for (int filed = 0; filed < kBurst / 4; ++filed) {
    long line = program_->waitForLine("SAVING CAMERA", kWait, at);
    ASSERT_GE(line, 0) << filed;
    at = static_cast<std::size_t>(line) + 1;
  }
  ASSERT_EQ(0, kill(program_->pid(), SIGKILL));
  int status;
  program_->waitForExit(kWait, &status);
  ASSERT_FALSE(program_->running());
  program_.reset();
  sim_.dropConnection();
  sim_.clearPackets();

  ASSERT_NO_FATAL_FAILURE(startRun());
  say("recover");
  std::string line = program_->lines().back();
  ASSERT_EQ(0u, line.rfind("recovered ", 0)) << line;
  say("save after");
  SequenceData data;
  std::string error;
  ASSERT_TRUE(parseSequence(readFile(cameras() / "after.json"), "after.json",
                            &data, &error))
      << error;
  ASSERT_GE(data.cameras.size(), 3u + kBurst / 4);
  ASSERT_LE(data.cameras.size(), 3u + kBurst);
  EXPECT_EQ("recovered " + std::to_string(data.cameras.size()) +
                " cameras from " + line.substr(line.find(" from ") + 6),
            line);
  for (std::size_t i = 0; i < data.cameras.size(); ++i) {
    std::uint32_t seed = i < 3 ? kFirst + static_cast<std::uint32_t>(i)
                               : static_cast<std::uint32_t>(i - 3);
    IS_CPP cpp = data.cameras[i].CPP;
    EXPECT_EQ(sentBack(makeView(seed), 0), bytesOf(&cpp, sizeof(cpp)))
        << "camera " << i;
    EXPECT_EQ(i < 3 ? 100 * (i + 1) : 400, data.cameras[i].timeStamp);
  }
}

TEST_F(SequencesTest, AnUnwritableFolderIsSaidOnceAndTheProgramGoesOn) {
  // A file where the folder should be.
  writeFile(cameras(), "not a folder\n");
  capture(1, 100);
  ASSERT_GE(program_->waitForLine(
                [](const std::string& l) {
                  return l.starts_with("autosave failed: ");
                },
                kWait),
            0);
  capture(2, 200);
  capture(3, 300);
  std::vector<std::string> messages = say("save x");
  ASSERT_EQ(1u, messages.size());
  EXPECT_EQ(0u, messages[0].rfind("^1not saved: ", 0)) << messages[0];
  EXPECT_EQ(0u, program_->lines().back().rfind("save failed: ", 0));
  EXPECT_EQ(sentBack(makeView(3), 0), recall(2));

  // The folder can be made again: the next change is kept.
  fs::remove(cameras());
  capture(4, 400);
  std::vector<std::string> lines = endRun();
  long failures = std::count_if(
      lines.begin(), lines.end(),
      [](const std::string& l) { return l.starts_with("autosave failed: "); });
  EXPECT_EQ(1, failures);
  EXPECT_TRUE(lines.back().starts_with("4 cameras kept in cameras/autosave/"))
      << lines.back();
}

TEST_F(SequencesTest, AnAutosaveThatNeverWorkedIsSaidAtTheEnd) {
  writeFile(cameras(), "not a folder\n");
  capture(1, 100);
  std::vector<std::string> lines = endRun();
  EXPECT_TRUE(lines.back().starts_with(
      "the last 1 camera could not be kept in cameras/autosave/"))
      << lines.back();
  EXPECT_EQ("not a folder\n", readFile(cameras()));
}

// ---------------------------------------------------------------------------
// List, sort and the command list.

TEST_F(SequencesTest, ListShowsSavedSequencesNewestFirst) {
  EXPECT_EQ(std::vector<std::string>{"^3no saved cameras in ^7cameras"},
            say("list"));
  capture(1, 100);
  for (const char* name : {"a", "b", "c"})
    say(std::string("save ") + name);
  // Not sequences: they are not listed.
  writeFile(cameras() / "notes.txt", "x");
  writeFile(cameras() / ".hidden.json", "x");
  // The order by the times the files were written, set here so that
  // writes within one tick of the file system's clock cannot tie.
  auto now = fs::file_time_type::clock::now();
  fs::last_write_time(cameras() / "a.json", now);
  fs::last_write_time(cameras() / "c.json", now - std::chrono::hours(1));
  fs::last_write_time(cameras() / "b.json", now - std::chrono::hours(2));
  EXPECT_EQ(std::vector<std::string>{"^3saved, newest first: ^7a, c, b"},
            say("list"));
  EXPECT_EQ("list: 3 saved in cameras, newest first: a c b",
            program_->lines().back());
}

TEST_F(SequencesTest, SortPutsARecapturedCameraInTimeOrder) {
  capture(1, 100);
  capture(2, 200);
  capture(3, 300);
  // A re-capture keeps its place even when its new time passes the others.
  model_.setView(makeView(4));
  syncReplayTime(400);
  std::size_t line = program_->lineCount();
  sendBtc(sim_, 0, kClickRight);
  ASSERT_GE(program_->waitForLine("SAVING CAMERA", kWait, line), 0);
  barrier();

  std::size_t from = sim_.packetCount();
  EXPECT_EQ(std::vector<std::string>{"^2sorted ^33 cameras^2 by time, ^33^2 "
                                     "moved"},
            say("sort"));
  EXPECT_EQ("sorted 3 cameras by time, 3 moved", program_->lines().back());
  // Camera 0 was current; it stays current at its new place.
  std::vector<std::string> sorted = {"^2new cam here", camText(0, 200, false),
                                     camText(1, 300, false),
                                     camText(2, 400, true)};
  EXPECT_EQ(sorted, texts(waitForPanel(from, 2)));
  EXPECT_EQ(sentBack(makeView(2), 0), recall(0));
  EXPECT_EQ(sentBack(makeView(4), 0), recall(2));

  // The sorted list is what a later run recovers.
  endRun();
  ASSERT_NO_FATAL_FAILURE(startRun());
  from = sim_.packetCount();
  say("recover");
  sorted[3] = camText(2, 400, false);
  sorted[1] = camText(0, 200, true);
  EXPECT_EQ(sorted, texts(waitForPanel(from, 2)));
}

TEST_F(SequencesTest, CommandsListsEveryChatCommand) {
  std::vector<std::string> messages = say("commands");
  std::string all;
  for (const std::string& m : messages) {
    EXPECT_LT(m.size(), 127u) << m;
    all += m + "\n";
  }
  for (const char* word :
       {"help",        "newcam",        "play",         "edit", "gettime",
        "placecamera", "starttracking", "stoptracking", "save", "load",
        "list",        "sort",          "recover",      "cut",  "commands",
        "auto",        "scan",          "plan",         "film", "recorder"})
    EXPECT_NE(std::string::npos, all.find(std::string("^3/o ") + word))
        << word << " in\n"
        << all;
  EXPECT_EQ("commands: listed the chat commands", program_->lines().back());
}

// ---------------------------------------------------------------------------
// Pictures and cuts.

std::size_t occurrences(const std::string& text, const std::string& what) {
  std::size_t count = 0;
  for (std::size_t at = text.find(what); at != std::string::npos;
       at = text.find(what, at + 1))
    ++count;
  return count;
}

TEST_F(SequencesTest, EverySaveDrawsAPictureThatNeverFailsIt) {
  capture(1, 100);
  capture(2, 200);
  capture(3, 300);
  say("save pic");
  std::string svg = readFile(cameras() / "pic.svg");
  EXPECT_NE(std::string::npos, svg.find("<svg")) << svg.substr(0, 200);
  EXPECT_NE(std::string::npos, svg.find("cameras/pic.json"));
  EXPECT_EQ(3u, occurrences(svg, "class=\"map-marker\""));
  EXPECT_EQ(3u, occurrences(svg, "class=\"strip-marker\""));

  // A folder where the picture should be: the cameras are saved all the
  // same, and the console says why the picture is not.
  fs::create_directories(cameras() / "blocked.svg");
  std::size_t line = program_->lineCount();
  EXPECT_EQ(std::vector<std::string>{"^2saved ^33 cameras^2 as "
                                     "^3cameras/blocked.json"},
            say("save blocked"));
  std::vector<std::string> lines = linesFrom(line);
  ASSERT_EQ(3u, lines.size());
  EXPECT_EQ("saved 3 cameras as cameras/blocked.json", lines[1]);
  EXPECT_TRUE(lines[2].starts_with("picture of the sequence not written: "))
      << lines[2];
  EXPECT_EQ(readFile(cameras() / "pic.json"),
            readFile(cameras() / "blocked.json"));
  EXPECT_TRUE(fs::is_directory(cameras() / "blocked.svg"));
}

TEST_F(SequencesTest, ACutCameraIsShownAtOnceInPlayMode) {
  std::vector<IS_CPP> views = {makeView(31), makeView(32), makeView(33)};
  std::vector<std::uint32_t> stamps = {100, 250, 400};
  std::vector<savedCamera> cameras;
  for (std::size_t i = 0; i < views.size(); ++i)
    cameras.push_back(savedCamera{stamps[i], views[i]});
  cameras[1].cut = true;
  fs::create_directories(this->cameras());
  writeFile(this->cameras() / "cuts.json", sequenceToJson(cameras, "r"));
  say("load cuts");
  // Camera 1 at once wherever it would move; camera 2 moves as ever.
  expectPlayback(views, stamps, {{0}, {0, 0}, {2250, 3000}});
  // A recall in edit mode is at once anyway.
  EXPECT_EQ(sentBack(views[1], 0), recall(1));
}

TEST_F(SequencesTest, CutTogglesACameraAndIsSavedWithIt) {
  capture(1, 100);
  capture(2, 200);
  capture(3, 300);
  auto cutsIn = [this](const std::string& file) {
    SequenceData data;
    std::string error;
    EXPECT_TRUE(parseSequence(readFile(cameras() / file), file, &data, &error))
        << error;
    std::vector<bool> cuts;
    for (const savedCamera& c : data.cameras)
      cuts.push_back(c.cut);
    return cuts;
  };
  EXPECT_EQ(std::vector<std::string>{"^2camera 1 now cuts: play mode shows "
                                     "it at once"},
            say("cut 1"));
  EXPECT_EQ("camera 1: cut on", program_->lines().back());
  say("save on");
  EXPECT_EQ((std::vector<bool>{false, true, false}), cutsIn("on.json"));
  EXPECT_NE(std::string::npos,
            readFile(cameras() / "on.json").find("\"cut\": true"));

  // Re-framed by a right-click, the camera keeps its mark.
  model_.setView(makeView(4));
  syncReplayTime(150);
  std::size_t line = program_->lineCount();
  sendBtc(sim_, 1, kClickRight);
  ASSERT_GE(program_->waitForLine("SAVING CAMERA", kWait, line), 0);
  barrier();
  say("save reframed");
  EXPECT_EQ((std::vector<bool>{false, true, false}), cutsIn("reframed.json"));

  EXPECT_EQ(std::vector<std::string>{"^2camera 1 no longer cuts: play mode "
                                     "moves to it"},
            say("cut 1"));
  EXPECT_EQ("camera 1: cut off", program_->lines().back());
  say("cut 2");
  // The autosave has the marks as the list ends.
  std::vector<std::string> lines = endRun();
  std::string path = keptPath(lines.back());
  ASSERT_FALSE(path.empty()) << lines.back();
  SequenceData data;
  std::string error;
  ASSERT_TRUE(parseSequence(readFile(fs::path(folder_.path()) / path), path,
                            &data, &error))
      << error;
  ASSERT_EQ(3u, data.cameras.size());
  EXPECT_FALSE(data.cameras[1].cut);
  EXPECT_TRUE(data.cameras[2].cut);
}

TEST_F(SequencesTest, BadCutArgumentsChangeNothing) {
  EXPECT_EQ(std::vector<std::string>{"^1no cameras to cut"}, say("cut 0"));
  EXPECT_EQ("cut refused: no cameras", program_->lines().back());
  capture(1, 100);
  capture(2, 200);
  capture(3, 300);
  say("save before");
  const std::string usage = "^1type ^3/o cut N^1 with a camera number, 0 to 2";
  struct Case {
    std::string text;
    std::string argument;  // as the console line quotes it
  } cases[] = {
      {"cut x", "x"},   {"cut -1", "-1"},   {"cut 3", "3"},
      {"cut", ""},      {"cut 1 ", "1 "},   {"cut  1", " 1"},
      {"cut 1x", "1x"}, {"cut 1.0", "1.0"}, {"cut 4294967297", "4294967297"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(std::vector<std::string>{usage}, say(c.text)) << c.text;
    EXPECT_EQ(
        "cut refused: \"" + c.argument + "\" is not a camera number, 0 to 2",
        program_->lines().back());
  }
  command("play");
  std::size_t line = program_->lineCount();
  EXPECT_EQ(std::vector<std::string>{"^1type ^3/o edit^1 first: ^3/o cut^1 "
                                     "works in edit mode"},
            say("cut 1"));
  EXPECT_GE(
      program_->findLine("cut refused: play mode; type /o edit first", line),
      0);
  command("edit");
  say("save after");
  EXPECT_EQ(readFile(cameras() / "before.json"),
            readFile(cameras() / "after.json"));
  EXPECT_EQ(std::string::npos, readFile(cameras() / "after.json").find("cut"));
}

}  // namespace
