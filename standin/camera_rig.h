// CameraRig is the simulator's free camera as the stand-in keeps it: where
// the camera is, and the move under way, if any. TINY_SCP reports its view,
// and an IS_CPP moves it from wherever it is: a move with Time t takes t ms,
// position, angles (the short way round) and field of view changing
// linearly. A move into or out of the free camera (Flags bit 8) is instant,
// and 255 in ViewPLID or InGameCam leaves that one as it was.
//
// Like ReplayClock it reads no clock of its own: every time is given by the
// caller, |nowMs| on the caller's millisecond clock. Not thread-safe; the
// world guards it.
#ifndef SHOTWRIGHT_CAMERA_RIG_H_
#define SHOTWRIGHT_CAMERA_RIG_H_

#include <cstdint>

#include "insim.h"

class CameraRig {
 public:
  // A free view 60 m south of the oval's centre, 15 m up, looking north
  // and a little down.
  CameraRig();

  // The view at |nowMs|, with ReqI and Time 0.
  IS_CPP viewAt(std::int64_t nowMs) const;
  bool moving(std::int64_t nowMs) const;
  // Starts a move from wherever the camera is at |nowMs| to |target|,
  // taking |target|.Time ms (0: at once).
  void moveTo(std::int64_t nowMs, const IS_CPP& target);

 private:
  IS_CPP from_;                // view when the move began
  IS_CPP to_;                  // view at the end of the move
  std::int64_t startMs_ = 0;   // when the move began
  std::int64_t lengthMs_ = 0;  // how long it takes
};

#endif  // SHOTWRIGHT_CAMERA_RIG_H_
