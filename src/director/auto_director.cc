// The auto director: it chooses which car the simulator shows, and through
// which of its in-game cameras, from the race reports, so that a replay
// plays as a watchable race without a hand at the keys. The choice itself
// is auto_director_core's; this file reads the reports, keeps the replay
// time, sends the shots and answers the commands.
//
// While it directs, nothing of it reaches the simulator's screen (it would
// be in the video): a shot is one IS_SCC and one console line, and what
// happens on its own, such as a lock released by a car leaving, is said on
// the console only. Names are read and kept as a person reads them, and
// go to the screen in the simulator's code pages.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <iostream>
#include <optional>

#include "director.h"
#include "driver_names.h"

namespace {

// The messages that list the preferred names.
constexpr std::size_t kPreferredMessages = 2;

void sendPlayerListRequest() {
  IS_TINY request = makeTiny(kPlayerListReqI, TINY_NPL);
  insim.send_packet(&request);
}

void showShot(const AutoShot& shot) REQUIRES(directorLock) {
  showCar(shot.plid, shot.camera);
  std::cout << "auto: " << shot.name << " P" << unsigned{shot.position} << ": "
            << shot.reason << std::endl;
}

std::string preferredList() REQUIRES(directorLock) {
  std::string list;
  for (const std::string& name : autoDirector.preferred())
    list += (list.empty() ? "" : ", ") + name;
  return list;
}

void answerPreferred() REQUIRES(directorLock) {
  const std::vector<std::string>& names = autoDirector.preferred();
  if (names.empty()) {
    sendLocalMessage("^3no preferred drivers");
    return;
  }
  std::vector<std::string> shown;
  for (const std::string& name : names)
    shown.push_back(utf8ToSimulatorPart(name));
  for (const std::string& message :
       nameListMessages("^3preferred drivers: ^7", shown, kPreferredMessages))
    sendLocalMessage(message);
}

std::string autocamsList() REQUIRES(directorLock) {
  std::string list;
  // Built by appending: g++ 12 at -O3 warns (-Wrestrict) on the inlined
  // insert of a literal before a std::string, a known false alarm.
  for (byte kind : autoDirector.cameraKinds()) {
    if (!list.empty())
      list += ',';
    list += cameraKindName(kind);
  }
  return list;
}

}  // namespace

void beginAutoMode() {
  // Reports kept from before, when none were wanted since, are stale.
  if (carReportUsers == 0)
    raceState.forgetCars();
  switchMode(kAutoMode);
  wantCarReports(CarReportUser::kAutoDirector, true);
  sendPlayerListRequest();
  replayEstimate.seed(currentReplayTime, std::chrono::steady_clock::now());
  autoDirector.begin();

  const std::size_t cars = raceState.carCount();
  if (cars == 0)
    sendLocalMessage("^2auto director on: ^3waiting for cars");
  else
    sendLocalMessage("^2auto director on: ^3" + std::to_string(cars) +
                     (cars == 1 ? " car" : " cars"));
  if (isTracking)
    sendLocalMessage(
        "^1the tracking camera moves the view too: ^3/o stoptracking");
  std::cout << "auto: on, " << cars << " cars known" << std::endl;
}

void endAutoMode() {
  if (mode == kAutoMode)
    std::cout << "auto: off" << std::endl;
  autoDirector.end();
  wantCarReports(CarReportUser::kAutoDirector, false);
}

void autoDirectorTick() {
  std::optional<AutoShot> shot = autoDirector.decide(raceState, replayNow());
  if (shot)
    showShot(*shot);
}

void preferDriver(const std::string& name) {
  switch (autoDirector.addPreferred(simulatorToUtf8(name))) {
    case AutoDirectorCore::AddResult::kEmpty:
      sendLocalMessage("^1type ^3/o prefer NAME^1 with a part of a name");
      std::cout << "prefer refused: no name" << std::endl;
      return;
    case AutoDirectorCore::AddResult::kFull:
      sendLocalMessage("^1no more than " + std::to_string(kMostPreferred) +
                       " preferred drivers: ^3/o prefer^1 alone clears them");
      std::cout << "prefer refused: " << kMostPreferred << " names kept"
                << std::endl;
      return;
    case AutoDirectorCore::AddResult::kAdded:
    case AutoDirectorCore::AddResult::kAlreadyKept:
      break;
  }
  answerPreferred();
  std::cout << "prefer: " << preferredList() << std::endl;
}

void clearPreferredDrivers() {
  autoDirector.clearPreferred();
  answerPreferred();
  std::cout << "prefer: none" << std::endl;
}

void lockOnCar(const std::string& name) {
  if (mode != kAutoMode) {
    sendLocalMessage(
        "^1type ^3/o auto^1 first: ^3/o lock^1 works in auto mode");
    std::cout << "lock refused: not in auto mode" << std::endl;
    return;
  }
  const std::string typed = simulatorToUtf8(name);
  std::optional<byte> plid = autoDirector.findCar(raceState, typed);
  if (!plid) {
    // The screen shows the name as it was typed, in the bytes it came in.
    sendLocalMessage("^1no car matches ^3" + name + "^1: nothing changed");
    std::cout << "lock refused: no car matches \"" << typed << '"' << std::endl;
    return;
  }
  autoDirector.lock(*plid);
  sendLocalMessage("^2locked on ^7" +
                   utf8ToSimulatorPart(raceState.nameOf(*plid)) +
                   "^2: ^3/o lock^2 alone releases it");
  std::cout << "lock: " << raceState.nameOf(*plid) << std::endl;
}

void releaseLock() {
  std::optional<byte> locked = autoDirector.locked();
  if (!locked) {
    sendLocalMessage("^3no car is locked");
    return;
  }
  autoDirector.unlock();
  sendLocalMessage("^2lock on ^7" +
                   utf8ToSimulatorPart(raceState.nameOf(*locked)) +
                   "^2 released");
  std::cout << "lock released: " << raceState.nameOf(*locked) << std::endl;
}

void setAutocams(const std::string& list) {
  std::vector<byte> kinds;
  if (!parseCameraKinds(list, &kinds)) {
    sendLocalMessage("^1type ^3/o autocams^1 with 1 to " +
                     std::to_string(kMostCameraKinds) +
                     " of ^3tv,heli,follow,driver,custom^1: nothing changed");
    std::cout << "autocams refused: \"" << list << '"' << std::endl;
    return;
  }
  autoDirector.setCameraKinds(kinds);
  showAutocams();
}

void showAutocams() {
  sendLocalMessage("^3autocams: ^7" + autocamsList());
  std::cout << "autocams: " << autocamsList() << std::endl;
}
