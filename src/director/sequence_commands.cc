/*
 * Carries out the typed commands that save, load, list, sort, recover and cut the cameras, and
 * answers on both the simulator's screen and the console. Guards run first, so a refused command
 * returns before the list is touched. Loading, recovering and sorting build the new list aside,
 * then put it in myCameras, set currentCamera, rebuild the buttons and post an autosave, while
 * cutting flips a flag in place and posts too. The helpers require directorLock, so callers must
 * hold it throughout.
 */
#include <algorithm>
#include <iostream>
#include <numeric>
#include <utility>

#include "director.h"
#include "race_store.h"
#include "sequence_file.h"
#include "sequence_picture.h"
#include "sequence_store.h"

namespace {

// Messages the list of saved sequences may take.
constexpr std::size_t kListMessages = 3;

// Both the recovery and its announcement pass this name to the store's search, so the offer made
// and the cameras brought back come from the same query.
std::string ownAutosaveName() REQUIRES(directorLock) {
  return services.autosaveWriter != nullptr
             ? services.autosaveWriter->autosaveName()
             : std::string();
}

// Each guard answers the refusal itself and returns false.
bool storeAvailable(const std::string& command) REQUIRES(directorLock) {
  if (services.sequenceStore != nullptr)
    return true;
  sendLocalMessage("^1saving and loading are not available in this run");
  std::cout << command << " refused: no cameras folder in this run"
            << std::endl;
  return false;
}

// The refusal repeats |command| so the user sees what to type again after switching mode. The
// console names auto and path mode, and calls whatever else is not edit mode "play".
bool inEditMode(const std::string& command) REQUIRES(directorLock) {
  if (mode == kEditMode)
    return true;
  sendLocalMessage("^1type ^3/o edit^1 first: ^3/o " + command +
                   "^1 works in edit mode");
  std::cout << command << " refused: "
            << (mode == kAutoMode   ? "auto"
                : mode == kPathMode ? "path"
                                    : "play")
            << " mode; type /o edit first" << std::endl;
  return false;
}

// Answers the store's refusal of |name| for |command|.
void refuseName(const std::string& command, const std::string& name) {
  sendLocalMessage(std::string("^1") + kSequenceNameRule);
  std::cout << command << " refused: \"" << name
            << "\" is not a name: " << kSequenceNameRule << std::endl;
}

// The race logs of the scans, after the sequences: nothing when there are
// none, so that a folder of sequences alone lists as it always has.
void listRaceLogs() REQUIRES(directorLock) {
  std::vector<std::string> races;
  std::string error;
  // The null test comes first because the calls after it go through the store. A listing that
  // fails ends here as quietly as an empty one: its error text is dropped, and the sequences
  // already listed stand.
  if (services.raceStore == nullptr ||
      !services.raceStore->list(&races, &error) || races.empty())
    return;
  sayNameList("races", services.raceStore->folder(), races, kListMessages);
}

// Makes |cameras|, in time order, the list, from its first camera on.
void replaceCameras(std::vector<savedCamera> cameras) REQUIRES(directorLock) {
  // The old index could point past the end of the new list, so it goes back to 0 together with the
  // swap. The autosave comes last because it posts myCameras as it then stands.
  myCameras = std::move(cameras);
  currentCamera = 0;
  makeButtons();
  autosaveCameras();
}

}  // namespace

// Accepts digits alone, so a sign, a space or an empty text is refused. With a list of 5, "4" and
// "004" both give 4, while "5" is refused; an empty list refuses every number. |number| is written
// only on success.
bool parseCameraNumber(const std::string& text, std::size_t listSize,
                       std::uint32_t* number) {
  // Ten digits would not fit; the list never holds that many.
  if (text.empty() || text.size() > 9 ||
      !std::all_of(text.begin(), text.end(),
                   [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  // Nine digits reach at most 999999999, which 32 bits hold, so this sum cannot wrap round to a
  // small number that would pass the range check.
  std::uint32_t value = 0;
  for (char c : text)
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
  if (value >= listSize)
    return false;
  *number = value;
  return true;
}

// Call it after a change to the list, not before, since it posts the present cameras. Without a
// writer it does nothing and leaves autosavePosted as it was.
void autosaveCameras() {
  if (services.autosaveWriter == nullptr)
    return;
  services.autosaveWriter->post(myCameras, replayName);
  autosavePosted = true;
}

void saveCameras(const std::string& name) {
  if (!storeAvailable("save"))
    return;
  std::string error;
  if (!services.sequenceStore->saveSequence(name, myCameras, replayName,
                                            &error)) {
    // The causes are told apart only after the store has failed, the name first: a bad name with
    // an empty list is answered with the naming rule, not with the lack of cameras.
    if (isNameRefusal(error)) {
      refuseName("save", name);
      return;
    }
    if (myCameras.empty()) {
      sendLocalMessage(
          "^1no cameras to save: a file is never overwritten "
          "with nothing");
      std::cout << "save refused: no cameras to write to "
                << services.sequenceStore->sequencePath(name) << std::endl;
      return;
    }
    sendFittedMessage("^1not saved: " + error);
    std::cout << "save failed: " << error << std::endl;
    return;
  }
  const std::string path = services.sequenceStore->sequencePath(name);
  sendLocalMessage("^2saved ^3" + cameraCount(myCameras.size()) + "^2 as ^3" +
                   path);
  std::cout << "saved " << cameraCount(myCameras.size()) << " as " << path
            << std::endl;
  // The picture is a help to the eye; the cameras are saved without it.
  std::string svg = sequencePictureSvg(myCameras, replayName, path);
  if (services.sequenceStore->savePicture(name, svg, &error))
    std::cout << "picture of the sequence: "
              << services.sequenceStore->picturePath(name) << std::endl;
  else
    std::cout << "picture of the sequence not written: " << error << std::endl;
}

void loadCameras(const std::string& name) {
  if (!inEditMode("load") || !storeAvailable("load"))
    return;
  // The file is read into a local, and myCameras is replaced only once the read has succeeded and
  // held at least one camera. The returns before that can therefore say that the list is
  // unchanged.
  SequenceData data;
  std::string error;
  if (!services.sequenceStore->loadSequence(name, &data, &error)) {
    if (isNameRefusal(error)) {
      refuseName("load", name);
      return;
    }
    sendFittedMessage("^1not loaded: " + error);
    std::cout << "load refused: " << error << "; the list is unchanged"
              << std::endl;
    return;
  }
  const std::string path = services.sequenceStore->sequencePath(name);
  if (data.cameras.empty()) {
    sendLocalMessage("^1not loaded: ^3" + path + "^1 holds no cameras");
    std::cout << "load refused: " << path
              << " holds no cameras; the list is unchanged" << std::endl;
    return;
  }
  // Counted before the move below, which gives the vector's contents away.
  std::size_t count = data.cameras.size();
  replaceCameras(std::move(data.cameras));
  sendLocalMessage("^2loaded ^3" + cameraCount(count) + "^2 from ^3" + path);
  std::cout << "loaded " << cameraCount(count) << " from " << path << std::endl;
}

void listSavedSequences() {
  if (!storeAvailable("list"))
    return;
  std::vector<std::string> names;
  std::string error;
  if (!services.sequenceStore->listSequences(&names, &error)) {
    sendFittedMessage("^1cannot list the saved cameras: " + error);
    std::cout << "list failed: " << error << std::endl;
    return;
  }
  // Having no sequences is not a failure: the races and plans are still listed, as they are after
  // a full list. Only a failed listing returns without them.
  if (names.empty()) {
    sendLocalMessage("^3no saved cameras in ^7" +
                     services.sequenceStore->folder());
    std::cout << "list: no saved sequences in "
              << services.sequenceStore->folder() << std::endl;
    listRaceLogs();
    listPlans();
    return;
  }
  for (const std::string& message :
       nameListMessages("^3saved, newest first: ^7", names, kListMessages))
    sendLocalMessage(message);
  std::cout << "list: " << names.size() << " saved in "
            << services.sequenceStore->folder() << ", newest first:";
  for (const std::string& name : names)
    std::cout << ' ' << name;
  std::cout << std::endl;
  listRaceLogs();
  listPlans();
}

void sortCameras() {
  if (myCameras.empty()) {
    sendLocalMessage("^3no cameras to sort");
    std::cout << "sort: no cameras to sort" << std::endl;
    return;
  }
  // Sorts indices rather than cameras, so that order[i] tells which old place the camera now at i
  // came from. Stamps 30, 10, 20 give the order 1, 2, 0: three moved, and a current camera 0
  // becomes 2.
  std::vector<std::size_t> order(myCameras.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::vector<std::uint32_t> stamps;
  for (const savedCamera& camera : myCameras)
    stamps.push_back(camera.timeStamp);
  // A stable sort keeps cameras with equal time stamps in their present order, so sorting a sorted
  // list again moves none.
  std::stable_sort(order.begin(), order.end(),
                   [&stamps](std::size_t a, std::size_t b) {
                     return stamps[a] < stamps[b];
                   });
  std::vector<savedCamera> sorted;
  sorted.reserve(order.size());
  std::size_t moved = 0;
  std::uint32_t current = currentCamera;
  for (std::size_t i = 0; i < order.size(); ++i) {
    sorted.push_back(myCameras[order[i]]);
    // Counts changed places, not cameras that were out of order: stamps 10, 20, 30, 5 report four
    // moved, since the last one going first shifts the others.
    if (order[i] != i)
      ++moved;
    // The current camera stays the current one, at its new place.
    if (order[i] == currentCamera)
      current = static_cast<std::uint32_t>(i);
  }
  myCameras = std::move(sorted);
  currentCamera = current;
  makeButtons();
  autosaveCameras();
  sendLocalMessage("^2sorted ^3" + cameraCount(myCameras.size()) +
                   "^2 by time, ^3" + std::to_string(moved) + "^2 moved");
  std::cout << "sorted " << cameraCount(myCameras.size()) << " by time, "
            << moved << " moved" << std::endl;
}

void recoverCameras() {
  if (!inEditMode("recover") || !storeAvailable("recover"))
    return;
  RecoverableSequence found;
  if (!services.sequenceStore->newestRecoverable(ownAutosaveName(), &found)) {
    sendLocalMessage("^3no cameras of an earlier run to recover");
    std::cout << "recover: no earlier run's autosave holds cameras"
              << std::endl;
    return;
  }
  // Taken before the move, as in loading. The recovered cameras replace the present list instead
  // of joining it, and are then posted to this run's own autosave.
  std::size_t count = found.data.cameras.size();
  replaceCameras(std::move(found.data.cameras));
  sendLocalMessage("^2recovered ^3" + cameraCount(count) +
                   "^2 of an earlier run");
  std::cout << "recovered " << cameraCount(count) << " from " << found.path
            << std::endl;
}

// Only offers the recovery and leaves the list alone. Without a store, or with nothing to recover,
// it says nothing, unlike the command itself, which answers.
void announceRecoverableCameras() {
  if (services.sequenceStore == nullptr)
    return;
  RecoverableSequence found;
  if (!services.sequenceStore->newestRecoverable(ownAutosaveName(), &found))
    return;
  std::size_t count = found.data.cameras.size();
  sendLocalMessage("^1type ^3/o recover^1 to bring back the ^3" +
                   cameraCount(count) + "^1 of an earlier run");
  std::cout << "an earlier run's autosave " << found.path << " holds "
            << cameraCount(count) << ": /o recover brings "
            << (count == 1 ? "it" : "them") << " back" << std::endl;
}

void toggleCut(const std::string& argument) {
  if (!inEditMode("cut"))
    return;
  std::uint32_t number = 0;
  // Must come before the range is built: size() is unsigned, so with no cameras size() - 1 would
  // wrap to a huge number. With four cameras the range reads "0 to 3".
  if (myCameras.empty()) {
    sendLocalMessage("^1no cameras to cut");
    std::cout << "cut refused: no cameras" << std::endl;
    return;
  }
  std::string range = "0 to " + std::to_string(myCameras.size() - 1);
  if (!parseCameraNumber(argument, myCameras.size(), &number)) {
    sendLocalMessage("^1type ^3/o cut N^1 with a camera number, " + range);
    std::cout << "cut refused: \"" << argument << "\" is not a camera number, "
              << range << std::endl;
    return;
  }
  // A reference, so the flip lands in the list itself and is part of what the autosave posts. The
  // same command given twice restores the first state.
  savedCamera& camera = myCameras[number];
  camera.cut = !camera.cut;
  autosaveCameras();
  std::string which = "camera " + std::to_string(number);
  if (camera.cut) {
    sendLocalMessage("^2" + which + " now cuts: play mode shows it at once");
    std::cout << which << ": cut on" << std::endl;
  } else {
    sendLocalMessage("^2" + which + " no longer cuts: play mode moves to it");
    std::cout << which << ": cut off" << std::endl;
  }
}
