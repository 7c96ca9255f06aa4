#include <cstddef>
#include <cstring>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>

#include "director.h"
#include "sequence_file.h"

void printHelpText() {
  sendLocalMessage(
      "^1[New Camera] = ^3insert new camera with current view at current "
      "time");
  sendLocalMessage(
      "^1[LEFT-click camera] = ^3go to clicked camera's view & time");
  sendLocalMessage(
      "^1[RIGHT-click camera] = ^3update clicked camera with current view & "
      "time");
  sendLocalMessage("^1CTRL + [click camera] = ^3delete clicked camera");
}

namespace {

// What follows a command's entry in the list "/o commands" shows.
enum class ListNext {
  kComma,      // ", " and the next entry in the same message
  kSemicolon,  // "; " and the next entry in the same message
  kEnd         // the message ends here
};

// One chat command: the word typed after "/o", what it does, and its entry
// in the list "/o commands" shows.
struct ChatCommand {
  const char* word;
  // The word alone; null when it is |withArgument| with the empty text.
  void (*alone)();
  // The word, one blank and the rest of the text, as it stands, which may
  // be empty or begin or end with blanks; null when the word takes no
  // argument, and then the word with anything after it is no command.
  void (*withArgument)(const std::string& argument);
  // The entry is "^3/o WORD^1" and then this.
  const char* usage;
  ListNext next;
};

void placeCameraCommand() REQUIRES(directorLock) {
  std::cout << "msg==placecamera" << std::endl;
  sendCameraPositionRequest(kPlaceCameraReqI);
}

void stopTrackingCommand() REQUIRES(directorLock) {
  std::cout << "msg==stoptracking" << std::endl;
  isTracking = false;
  wantCarReports(CarReportUser::kTracking, false);
}

void startTrackingCommand() REQUIRES(directorLock) {
  std::cout << "msg==starttracking" << std::endl;
  isTracking = true;
  wantCarReports(CarReportUser::kTracking, true);
}

void newCameraCommand() REQUIRES(directorLock) {
  saveCamera(static_cast<int>(myCameras.size()));
}

void playCommand() REQUIRES(directorLock) {
  currentCamera = 0;
  switchMode(kPlayMode);
}

void editCommand() REQUIRES(directorLock) { switchMode(kEditMode); }

// "save" and "load" alone use the replay's name.
void saveUnderReplayName() REQUIRES(directorLock) {
  saveCameras(defaultSequenceName(replayName));
}

void loadUnderReplayName() REQUIRES(directorLock) {
  loadCameras(defaultSequenceName(replayName));
}

// Every chat command, in the order of the list "/o commands" shows. No word
// holds a blank and no two are the same, so at most one command matches a
// text.
constexpr ChatCommand kChatCommands[] = {
    {"help", printHelpText, nullptr, " keys", ListNext::kComma},
    {"newcam", newCameraCommand, nullptr, " capture", ListNext::kComma},
    {"play", playCommand, nullptr, "", ListNext::kComma},
    {"path", startPathMode, nullptr, "", ListNext::kComma},
    {"edit", editCommand, nullptr, " modes", ListNext::kComma},
    {"gettime", requestReplayInfo, nullptr, " replay time", ListNext::kEnd},
    {"placecamera", placeCameraCommand, nullptr, "", ListNext::kComma},
    {"starttracking", startTrackingCommand, nullptr, "", ListNext::kComma},
    {"stoptracking", stopTrackingCommand, nullptr, ": the tracking camera",
     ListNext::kEnd},
    {"save", saveUnderReplayName, saveCameras, " [name]", ListNext::kComma},
    {"load", loadUnderReplayName, loadCameras, " [name]", ListNext::kComma},
    {"list", listSavedSequences, nullptr, "", ListNext::kComma},
    {"sort", sortCameras, nullptr, "", ListNext::kComma},
    {"recover", recoverCameras, nullptr, ": saved cameras", ListNext::kEnd},
    {"cut", nullptr, toggleCut,
     " N: camera N cuts to its view, or moves there again",
     ListNext::kSemicolon},
    {"commands", printCommandList, nullptr, ": this list", ListNext::kEnd},
    {"auto", beginAutoMode, nullptr, " mode", ListNext::kComma},
    {"prefer", clearPreferredDrivers, preferDriver, " [name]",
     ListNext::kComma},
    {"lock", releaseLock, lockOnCar, " [name]", ListNext::kComma},
    {"autocams", showAutocams, setAutocams,
     " tv,heli,follow,driver,custom: the auto director", ListNext::kEnd},
    {"scan", nullptr, scanCommand,
     " [name]: record the race as the replay plays", ListNext::kEnd},
    {"plan", nullptr, planCommand,
     " race [minutes] [for driver]: plan a cut of a scanned race",
     ListNext::kComma},
    {"film", nullptr, filmCommand, " plan: play it", ListNext::kEnd},
    {"recorder", nullptr, recorderCommand,
     " [on|off]: find OBS, or choose whether films record with it",
     ListNext::kComma},
    {"graphics", graphicsCommand, nullptr, ": where OBS finds the graphics",
     ListNext::kEnd},
};

// True when every command runs something and reads unambiguously: its word
// is new and blank-free, it has a handler for the word alone, and the last
// entry of the list ends its message.
constexpr bool wellFormed(const ChatCommand* commands, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    const std::string_view word = commands[i].word;
    if (word.empty() || word.find(' ') != std::string_view::npos)
      return false;
    if (commands[i].alone == nullptr && commands[i].withArgument == nullptr)
      return false;
    for (std::size_t j = 0; j < i; ++j)
      if (word == commands[j].word)
        return false;
  }
  return count > 0 && commands[count - 1].next == ListNext::kEnd;
}
static_assert(wellFormed(kChatCommands, std::size(kChatCommands)));

}  // namespace

void printCommandList() {
  std::string message;
  for (const ChatCommand& command : kChatCommands) {
    message += std::string("^3/o ") + command.word + "^1" + command.usage;
    switch (command.next) {
      case ListNext::kComma:
        message += ", ";
        break;
      case ListNext::kSemicolon:
        message += "; ";
        break;
      case ListNext::kEnd:
        sendLocalMessage(message);
        message.clear();
        break;
    }
  }
  std::cout << "commands: listed the chat commands" << std::endl;
}

void text_message() {
  const byte* raw = static_cast<const byte*>(insim.get_packet());
  IS_MSO mso = currentPacketAs<IS_MSO>();
  if (mso.UserType != MSO_O)
    return;
  // The text ends at its zero byte, at the packet's end or at the end of
  // Msg, whichever comes first.
  std::size_t header = offsetof(IS_MSO, Msg);
  std::size_t room = raw[0] > header ? raw[0] - header : 0;
  if (room > sizeof(mso.Msg))
    room = sizeof(mso.Msg);
  std::string text = textOf(mso.Msg, room);
  std::cout << "IS_MSO textmessage:" << text << std::endl;

  for (const ChatCommand& command : kChatCommands) {
    const std::string_view word = command.word;
    if (text == word) {
      if (command.alone != nullptr)
        command.alone();
      else
        command.withArgument("");
      return;
    }
    if (command.withArgument != nullptr && text.size() > word.size() &&
        text.starts_with(word) && text[word.size()] == ' ') {
      command.withArgument(text.substr(word.size() + 1));
      return;
    }
  }
}
