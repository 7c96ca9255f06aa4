// Path mode: on every tick while the replay runs, the view that the camera
// path (camera_path.h) shows a moment ahead goes to the simulator as a short
// move, so that its camera glides through every saved view and reaches each
// one at its stamp. The replay time comes from the estimate that every
// IS_RIP and IS_STA feeds; the tick's own replay-time request keeps it
// fresh. Nothing is written to the console on a tick.
#include <chrono>
#include <cstring>
#include <iostream>

#include "director.h"

namespace {

bool sameList(const std::vector<savedCamera>& a,
              const std::vector<savedCamera>& b) {
  if (a.size() != b.size())
    return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].timeStamp != b[i].timeStamp || a[i].cut != b[i].cut ||
        std::memcmp(&a[i].CPP, &b[i].CPP, sizeof(IS_CPP)) != 0)
      return false;
  }
  return true;
}

// The path through the list as it stands: made again only when the list
// changed since the last tick, which a copy of it tells.
const CameraPath& currentPath() REQUIRES(directorLock) {
  if (!sameList(pathPlayback.source, myCameras)) {
    pathPlayback.source = myCameras;
    pathPlayback.path = CameraPath(myCameras);
  }
  return pathPlayback.path;
}

void sendPathView(const PathView& view, word time) {
  CameraSetting setting;
  setting.pos = {pathPosition(view.x), pathPosition(view.y),
                 pathPosition(view.z)};
  setting.heading = pathAngle(view.heading);
  setting.pitch = pathAngle(view.pitch);
  setting.roll = pathAngle(view.roll);
  setting.viewPLID = kViewUnchanged;
  setting.inGameCam = kViewUnchanged;
  setting.fov = static_cast<float>(view.fov);
  setting.time = time;
  setting.flags = view.flags;
  IS_CPP cpp = makeCpp(kPathViewReqI, setting);
  insim.send_packet(&cpp);
}

}  // namespace

void startPathMode() {
  if (myCameras.empty()) {
    sendLocalMessage("^3no cameras for path mode: save some first");
    std::cout << "path refused: no saved cameras" << std::endl;
    return;
  }
  switchMode(kPathMode);
  pathPlayback.jumpDue = true;
  std::string count = cameraCount(myCameras.size());
  sendLocalMessage("^2path: the camera glides through ^3" + count);
  std::cout << "path: the camera glides through " << count << std::endl;
}

void pathModeTick() {
  if (isPaused)
    return;
  const CameraPath& path = currentPath();
  // Every camera deleted: path mode goes on, showing nothing, until the
  // list holds cameras again or "edit".
  if (path.empty())
    return;
  const auto now = std::chrono::steady_clock::now();
  const double replayMs = replayEstimate.at(now);
  const std::size_t segment = path.segmentAt(replayMs);
  const double start = path.segmentStartMs(segment);
  // A segment begun since the last view is a cut: the camera jumps to it.
  // The look-ahead stays in the segment of the replay time, so the next
  // segment is never shown before its first stamp.
  if (pathPlayback.jumpDue || start != pathPlayback.segmentStartMs) {
    sendPathView(path.viewIn(segment, replayMs), 0);
  } else {
    sendPathView(
        path.viewIn(segment, replayEstimate.at(
                                 now + std::chrono::milliseconds(kPathMoveMs))),
        kPathMoveMs);
  }
  pathPlayback.jumpDue = false;
  pathPlayback.segmentStartMs = start;
}
