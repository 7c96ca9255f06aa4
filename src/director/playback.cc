#include <cmath>
#include <cstring>
#include <iostream>
#include <optional>

#include "director.h"
#include "sockcompat.h"

namespace {

constexpr float kPassedSpeedMulti = 1.5f;

}  // namespace

void playbackTick() {
  requestReplayInfo();
  scanTick();
  recorderTick();
  graphicsTick();
  if (mode == kPathMode) {
    pathModeTick();
    return;
  }
  if (mode == kFilmMode) {
    filmTick();
    return;
  }
  if (isPaused)
    return;
  if (mode == kAutoMode) {
    autoDirectorTick();
    return;
  }
  if (mode != kPlayMode)
    return;
  // Past the last camera, or nothing saved: play mode goes on, with nothing
  // to send, until "edit".
  if (currentCamera >= myCameras.size())
    return;

  std::cout << "current camera=" << currentCamera << std::endl;
  std::cout << "savec Cameras=" << myCameras.size() << std::endl;
  std::int32_t timeDiff = static_cast<std::int32_t>(
      myCameras[currentCamera].timeStamp - currentReplayTime);
  std::cout << "loading next camera in " << timeDiff << std::endl;

  if (timeDiff < 0) {
    ++currentCamera;
    loadCamera(currentCamera, kPassedSpeedMulti);
  } else if (timeDiff <= kLookAhead) {
    loadCamera(currentCamera, kLookAheadSpeedMulti);
  }
}

ReplayMs replayNow() {
  return static_cast<ReplayMs>(
      std::llround(replayEstimate.at(std::chrono::steady_clock::now())));
}

std::chrono::steady_clock::time_point nextTickMark(
    std::chrono::steady_clock::time_point previousMark,
    std::chrono::steady_clock::time_point now,
    std::chrono::steady_clock::duration period) {
  if (now < previousMark)
    return previousMark + period;
  return previousMark + ((now - previousMark) / period + 1) * period;
}

void timer_loop_thread() {
  std::chrono::steady_clock::time_point mark = std::chrono::steady_clock::now();
  for (;;) {
    mark = nextTickMark(mark, std::chrono::steady_clock::now(), kTickPeriod);
    sockcompat::sleepUntil(mark);
    MutexLock lock(&directorLock);
    if (timerStop)
      return;
    playbackTick();
  }
}

void requestReplayInfo() {
  IS_TINY request = makeTiny(kReplayTimeReqI, TINY_RIP);
  // The simulator answers after this moment; a request not sent waits for
  // no answer.
  const auto now = std::chrono::steady_clock::now();
  if (insim.send_packet(&request) == 0)
    replayEstimate.asked(now);
}

void replayMessage() {
  IS_RIP rip = currentPacketAs<IS_RIP>();
  currentReplayTime = rip.CTime;
  // An answer with an error reports no replay time to estimate from. The
  // answers to the tick's requests come in the order of the requests.
  const auto now = std::chrono::steady_clock::now();
  const std::optional<std::uint32_t> ctime =
      rip.Error == 0 ? std::optional<std::uint32_t>(rip.CTime) : std::nullopt;
  const bool jumped = rip.ReqI == kReplayTimeReqI
                          ? replayEstimate.answer(ctime, now)
                          : ctime && replayEstimate.report(*ctime, now);
  if (jumped) {
    // The user moved the replay: path mode jumps to its path there.
    pathPlayback.jumpDue = true;
    replayJumped();
  }
  const void* zero = std::memchr(rip.RName, 0, sizeof(rip.RName));
  replayName.assign(
      rip.RName, zero == nullptr ? sizeof(rip.RName)
                                 : static_cast<const char*>(zero) - rip.RName);
  if (rip.ReqI == kFilmSeekReqI)
    filmSeekAnswered(rip);
  // A scan ends by itself where the replay does.
  if (raceScan.running && rip.Error == 0 && rip.TTime > 0 &&
      rip.CTime + kScanEndCs >= rip.TTime)
    endScan("the replay reached its end");
}

void state_message() {
  IS_STA sta = currentPacketAs<IS_STA>();
  word flags = sta.Flags;
  float replaySpeed = sta.ReplaySpeed;
  std::cout << "Flags:" << unsigned{flags} << std::endl;
  std::cout << "ReplaySpeed:" << replaySpeed << std::endl;
  replayEstimate.setState((flags & kStaPaused) != 0, replaySpeed,
                          std::chrono::steady_clock::now());
  filmStateReported();
  inFreeView = (flags & kCppFreeView) != 0;
  if (flags & kStaPaused) {
    std::cout << "paused!" << std::endl;
    isPaused = true;
  } else {
    isPaused = false;
    lookAt = sta.ViewPLID;
  }
}

void loadCamera(std::uint32_t camNumber, float speedMulti) {
  std::cout << "myCameras.size= " << myCameras.size() << std::endl;
  // The one console line that is not flushed by itself.
  std::cout << "trying to RESTORE camera..\n";
  if (camNumber >= myCameras.size()) {
    std::cout << "ERROR: camNumber > myCameras.size" << std::endl;
    return;
  }

  IS_CPP cpp = myCameras[camNumber].CPP;
  // A reply longer than the record keeps only the record; sending its Size
  // would read past the copy.
  cpp.Size = sizeof(IS_CPP);
  cpp.ReqI = kSavedCameraReqI;
  cpp.Time = 0;
  // Camera 0 has no camera before it, so it cuts at once, as does a
  // camera the user marked as a cut.
  if (mode == kPlayMode && camNumber > 0 && !myCameras[camNumber].cut) {
    cpp.Time = transitionTime(myCameras[camNumber - 1].timeStamp,
                              myCameras[camNumber].timeStamp, speedMulti);
  }
  insim.send_packet(&cpp);

  setStatusLabel("loaded camera #" + std::to_string(camNumber));
  makeButtons();
}

void jumpToReplayTimeStamp(std::uint32_t timeStamp) {
  std::cout << "jumping to replay time " << timeStamp << std::endl;
  IS_RIP seek = zeroed<IS_RIP>();
  seek.Size = sizeof(IS_RIP);
  seek.Type = ISP_RIP;
  seek.ReqI = kSeekReqI;
  seek.Paused = 1;
  seek.CTime = timeStamp;
  insim.send_packet(&seek);
}
