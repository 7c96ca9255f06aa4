// The chat commands' dispatch: which texts are commands, which handler each
// reaches and with what argument, and the list "/o commands" shows.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "director.h"
#include "file_names.h"
#include "insim_util.h"
#include "linked_director_test.h"
#include "plan_store.h"
#include "race_store.h"
#include "sequence_store.h"
#include "test_folder.h"

namespace {

namespace fs = std::filesystem;
using Bytes = LinkedDirectorTest::Bytes;

savedCamera cameraAt(std::uint32_t time) {
  IS_CPP cpp = zeroed<IS_CPP>();
  cpp.Size = sizeof(IS_CPP);
  cpp.Type = ISP_CPP;
  return savedCamera{time, cpp};
}

// What a command did: its console lines, the packets it sent, and the state
// it leaves that a wrong handler would leave otherwise.
struct Outcome {
  std::string console;
  std::vector<Bytes> sent;
  int mode;
  bool showGUI;
  bool isTracking;
  std::uint32_t currentCamera;
  std::vector<bool> cuts;
  bool scanning;
  unsigned carReportUsers;

  bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Outcome& o) {
  out << "console:\n" << o.console << "sent " << o.sent.size() << " packets:";
  for (const Bytes& p : o.sent)
    out << " type " << (p.size() > 1 ? unsigned{p[1]} : 0u);
  out << "\nmode " << o.mode << ", showGUI " << o.showGUI << ", tracking "
      << o.isTracking << ", current " << o.currentCamera << ", cuts";
  for (bool cut : o.cuts)
    out << ' ' << cut;
  return out << ", scanning " << o.scanning << ", car report users "
             << o.carReportUsers;
}

// Each case starts from the same state: two cameras in edit mode (or the
// mode it asks for), a replay named "Final race", and the stores of
// sequences, races and plans in fresh folders, so that a command's answer
// shows its argument.
class ChatCommandsTest : public LinkedDirectorTest {
 protected:
  ChatCommandsTest()
      : root_(freshTestFolder("shotwright-chat")),
        store_((root_ / "cameras").generic_string()),
        races_((root_ / "races").generic_string()),
        plans_((root_ / "plans").generic_string()) {}
  ~ChatCommandsTest() override {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

  void prepare(int startMode = kEditMode) {
    std::error_code ec;
    fs::remove_all(root_ / "cameras", ec);
    MutexLock lock(&directorLock);
    resetDirectorState();
    services.sequenceStore = &store_;
    services.raceStore = &races_;
    services.planStore = &plans_;
    mode = startMode;
    myCameras = {cameraAt(100), cameraAt(200)};
    replayName = "Final race";
  }

  Outcome outcome(const std::string& console) {
    Outcome o;
    o.console = console;
    o.sent = sent();
    MutexLock lock(&directorLock);
    o.mode = mode;
    o.showGUI = showGUI;
    o.isTracking = isTracking;
    o.currentCamera = currentCamera;
    for (const savedCamera& c : myCameras)
      o.cuts.push_back(c.cut);
    o.scanning = raceScan.running;
    o.carReportUsers = carReportUsers;
    return o;
  }

  // |text| typed after "/o", with the echo line that every such text gets
  // checked and taken off.
  Outcome typed(const std::string& text, int startMode) {
    prepare(startMode);
    std::string console = deliver(chatPacket(text));
    const std::string echo = "IS_MSO textmessage:" + text + "\n";
    EXPECT_EQ(echo, console.substr(0, echo.size()));
    return outcome(console.substr(echo.size()));
  }

  // What |handler| does when called straight from the same state.
  Outcome called(void (*handler)(), int startMode) {
    prepare(startMode);
    CaptureStdout out;
    {
      MutexLock lock(&directorLock);
      handler();
    }
    return outcome(out.text());
  }

  fs::path root_;
  SequenceStore store_;
  RaceStore races_;
  PlanStore plans_;
};

// The handler each text must reach, with its argument: the text after the
// word and one blank, exactly as typed. A word alone, with a blank after it,
// a different case or a longer word is another text.
TEST_F(ChatCommandsTest, EachTextReachesItsHandler) {
  struct Case {
    const char* text;
    void (*handler)();  // null: the text is no command, and does nothing
    int mode = kEditMode;
  } cases[] = {
      {"placecamera",
       []() REQUIRES(directorLock) {
         std::cout << "msg==placecamera" << std::endl;
         sendCameraPositionRequest(kPlaceCameraReqI);
       }},
      {"stoptracking",
       []() REQUIRES(directorLock) {
         std::cout << "msg==stoptracking" << std::endl;
         isTracking = false;
         wantCarReports(CarReportUser::kTracking, false);
       }},
      {"starttracking",
       []() REQUIRES(directorLock) {
         std::cout << "msg==starttracking" << std::endl;
         isTracking = true;
         wantCarReports(CarReportUser::kTracking, true);
       }},
      {"gettime", []() REQUIRES(directorLock) { requestReplayInfo(); }},
      {"newcam", []() REQUIRES(directorLock) { saveCamera(2); }},
      {"play",
       []() REQUIRES(directorLock) {
         currentCamera = 0;
         switchMode(kPlayMode);
       }},
      {"edit", []() REQUIRES(directorLock) { switchMode(kEditMode); }},
      {"path", []() REQUIRES(directorLock) { startPathMode(); }},
      {"help", printHelpText},
      {"commands", printCommandList},
      {"save", []() REQUIRES(directorLock) { saveCameras("Final_race"); }},
      {"save x", []() REQUIRES(directorLock) { saveCameras("x"); }},
      {"save ", []() REQUIRES(directorLock) { saveCameras(""); }},
      {"save  x ", []() REQUIRES(directorLock) { saveCameras(" x "); }},
      {"load", []() REQUIRES(directorLock) { loadCameras("Final_race"); }},
      {"load x", []() REQUIRES(directorLock) { loadCameras("x"); }},
      {"load ", []() REQUIRES(directorLock) { loadCameras(""); }},
      {"list", []() REQUIRES(directorLock) { listSavedSequences(); }},
      {"sort", []() REQUIRES(directorLock) { sortCameras(); }},
      {"recover", []() REQUIRES(directorLock) { recoverCameras(); }},
      {"cut", []() REQUIRES(directorLock) { toggleCut(""); }},
      {"cut 1", []() REQUIRES(directorLock) { toggleCut("1"); }},
      {"cut  1", []() REQUIRES(directorLock) { toggleCut(" 1"); }},
      {"auto", []() REQUIRES(directorLock) { beginAutoMode(); }},
      {"prefer", []() REQUIRES(directorLock) { clearPreferredDrivers(); }},
      {"prefer Bob", []() REQUIRES(directorLock) { preferDriver("Bob"); }},
      {"prefer ", []() REQUIRES(directorLock) { preferDriver(""); }},
      {"lock", []() REQUIRES(directorLock) { releaseLock(); }, kAutoMode},
      {"lock zed", []() REQUIRES(directorLock) { lockOnCar("zed"); },
       kAutoMode},
      {"lock  zed", []() REQUIRES(directorLock) { lockOnCar(" zed"); },
       kAutoMode},
      {"autocams", []() REQUIRES(directorLock) { showAutocams(); }},
      {"autocams tv,heli",
       []() REQUIRES(directorLock) { setAutocams("tv,heli"); }},
      {"autocams ", []() REQUIRES(directorLock) { setAutocams(""); }},
      {"scan", []() REQUIRES(directorLock) { scanCommand(""); }},
      {"scan Heat 1", []() REQUIRES(directorLock) { scanCommand("Heat 1"); }},
      {"scan ", []() REQUIRES(directorLock) { scanCommand(""); }},
      {"plan", []() REQUIRES(directorLock) { planCommand(""); }},
      {"plan ../r 5", []() REQUIRES(directorLock) { planCommand("../r 5"); }},
      {"film", []() REQUIRES(directorLock) { filmCommand(""); }},
      {"film x", []() REQUIRES(directorLock) { filmCommand("x"); }},
      {"film ../x", []() REQUIRES(directorLock) { filmCommand("../x"); }},
      {"recorder", []() REQUIRES(directorLock) { recorderCommand(""); }},
      {"recorder maybe",
       []() REQUIRES(directorLock) { recorderCommand("maybe"); }},
      {"recorder off", []() REQUIRES(directorLock) { recorderCommand("off"); }},
      // No commands: a word that takes no argument, given one or a blank;
      // another case; a blank before; a word cut short or run on.
      {"help ", nullptr},
      {"play now", nullptr},
      {"auto on", nullptr},
      {"Help", nullptr},
      {"SAVE x", nullptr},
      {" help", nullptr},
      {"", nullptr},
      {"hel", nullptr},
      {"helpme", nullptr},
      {"autocam", nullptr},
      {"autocamstv", nullptr},
      {"saves", nullptr},
      {"savex", nullptr},
      {"cut1", nullptr},
      {"pla", nullptr},
      {"plans x", nullptr},
      {"recorders", nullptr},
      {"commands ", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.text + "\"");
    const Outcome got = typed(c.text, c.mode);
    const Outcome want = called(
        c.handler != nullptr ? c.handler : +[] {}, c.mode);
    EXPECT_EQ(want, got);
    if (c.handler != nullptr) {  // each handler shows that it ran
      EXPECT_TRUE(!want.console.empty() || !want.sent.empty());
    }
  }
}

TEST_F(ChatCommandsTest, OnlyTextTypedAfterSlashOIsRead) {
  for (byte userType : {MSO_SYSTEM, MSO_USER, MSO_PREFIX}) {
    SCOPED_TRACE(unsigned{userType});
    prepare(kEditMode);
    Bytes packet = chatPacket("help");
    packet[6] = userType;
    EXPECT_EQ("", deliver(packet));
    EXPECT_TRUE(sent().empty());
  }
}

// The screen's texts of |packets|, every one a message.
std::vector<std::string> messageTexts(const std::vector<Bytes>& packets) {
  std::vector<std::string> texts;
  for (const Bytes& p : packets) {
    EXPECT_EQ(ISP_MSL, p[1]);
    texts.push_back(
        textOf(reinterpret_cast<const char*>(p.data() + 4), p.size() - 4));
  }
  return texts;
}

TEST_F(ChatCommandsTest, CommandsListsEveryCommandInEightMessages) {
  prepare(kEditMode);
  EXPECT_EQ(
      "IS_MSO textmessage:commands\n"
      "commands: listed the chat commands\n",
      deliver(chatPacket("commands")));
  EXPECT_EQ(
      (std::vector<std::string>{
          "^3/o help^1 keys, ^3/o newcam^1 capture, ^3/o play^1, ^3/o path^1, "
          "^3/o edit^1 modes, ^3/o gettime^1 replay time",
          "^3/o placecamera^1, ^3/o starttracking^1, ^3/o stoptracking^1: the "
          "tracking camera",
          "^3/o save^1 [name], ^3/o load^1 [name], ^3/o list^1, ^3/o sort^1, "
          "^3/o recover^1: saved cameras",
          "^3/o cut^1 N: camera N cuts to its view, or moves there again; "
          "^3/o commands^1: this list",
          "^3/o auto^1 mode, ^3/o prefer^1 [name], ^3/o lock^1 [name], "
          "^3/o autocams^1 tv,heli,follow,driver,custom: the auto director",
          "^3/o scan^1 [name]: record the race as the replay plays",
          "^3/o plan^1 race [minutes] [for driver]: plan a cut of a scanned "
          "race, ^3/o film^1 plan: play it",
          "^3/o recorder^1 [on|off]: find OBS, or choose whether films "
          "record with it, ^3/o graphics^1: where OBS finds the graphics",
      }),
      messageTexts(sent()));
}

}  // namespace
