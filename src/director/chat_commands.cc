#include <cstring>
#include <iostream>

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

void printCommandList() {
  sendLocalMessage(
      "^3/o help^1 keys, ^3/o newcam^1 capture, ^3/o play^1, ^3/o path^1, "
      "^3/o edit^1 modes, ^3/o gettime^1 replay time");
  sendLocalMessage(
      "^3/o placecamera^1, ^3/o starttracking^1, ^3/o stoptracking^1: the "
      "tracking camera");
  sendLocalMessage(
      "^3/o save^1 [name], ^3/o load^1 [name], ^3/o list^1, ^3/o sort^1, "
      "^3/o recover^1: saved cameras");
  sendLocalMessage(
      "^3/o cut^1 N: camera N cuts to its view, or moves there again; "
      "^3/o commands^1: this list");
  sendLocalMessage(
      "^3/o auto^1 mode, ^3/o prefer^1 [name], ^3/o lock^1 [name], "
      "^3/o autocams^1 tv,heli,follow,driver,custom: the auto director");
  sendLocalMessage("^3/o scan^1 [name]: record the race as the replay plays");
  sendLocalMessage(
      "^3/o plan^1 race [minutes]: plan a cut of a scanned race, ^3/o film^1 "
      "plan: play it");
  sendLocalMessage(
      "^3/o recorder^1 [on|off]: find OBS, or choose whether films record "
      "with it");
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

  // Each word is tested on its own, in this order; the words differ, so at
  // most one matches.
  if (text == "placecamera") {
    std::cout << "msg==placecamera" << std::endl;
    sendCameraPositionRequest(kPlaceCameraReqI);
  }
  if (text == "stoptracking") {
    std::cout << "msg==stoptracking" << std::endl;
    isTracking = false;
    wantCarReports(CarReportUser::kTracking, false);
  }
  if (text == "starttracking") {
    std::cout << "msg==starttracking" << std::endl;
    isTracking = true;
    wantCarReports(CarReportUser::kTracking, true);
  }
  if (text == "gettime")
    requestReplayInfo();
  if (text == "newcam")
    saveCamera(static_cast<int>(myCameras.size()));
  if (text == "play") {
    currentCamera = 0;
    switchMode(kPlayMode);
  }
  if (text == "edit")
    switchMode(kEditMode);
  if (text == "path")
    startPathMode();
  if (text == "help")
    printHelpText();
  // The file commands: "save" and "load" alone use the replay's name; after
  // a space, the rest of the text is the name, checked as it stands.
  if (text == "save")
    saveCameras(defaultSequenceName(replayName));
  if (text.starts_with("save "))
    saveCameras(text.substr(5));
  if (text == "load")
    loadCameras(defaultSequenceName(replayName));
  if (text.starts_with("load "))
    loadCameras(text.substr(5));
  if (text == "list")
    listSavedSequences();
  if (text == "sort")
    sortCameras();
  if (text == "recover")
    recoverCameras();
  if (text == "commands")
    printCommandList();
  if (text == "cut")
    toggleCut("");
  if (text.starts_with("cut "))
    toggleCut(text.substr(4));
  // The auto director's commands; after the word and a blank, the rest of
  // the text is the argument.
  if (text == "auto")
    beginAutoMode();
  if (text == "prefer")
    clearPreferredDrivers();
  if (text.starts_with("prefer "))
    preferDriver(text.substr(7));
  if (text == "lock")
    releaseLock();
  if (text.starts_with("lock "))
    lockOnCar(text.substr(5));
  if (text == "autocams")
    showAutocams();
  if (text == "scan")
    scanCommand("");
  if (text.starts_with("scan "))
    scanCommand(text.substr(5));
  if (text.starts_with("autocams "))
    setAutocams(text.substr(9));
  if (text == "plan")
    planCommand("");
  if (text.starts_with("plan "))
    planCommand(text.substr(5));
  if (text == "film")
    filmCommand("");
  if (text.starts_with("film "))
    filmCommand(text.substr(5));
  if (text == "recorder")
    recorderCommand("");
  if (text.starts_with("recorder "))
    recorderCommand(text.substr(9));
}
