/*
 * Computes the camera's view on demand from the two ends of a move and the time, so nothing has to
 * be ticked. A new move first freezes the current view as its start. Position, angles and field of
 * view are blended; the other fields take the target's values as soon as the move begins.
 */
#include "camera_rig.h"

#include <cmath>

#include "insim_ids.h"
#include "insim_util.h"

namespace {

// Angle a + (b - a) * f, the short way round the 16-bit circle.
word lerpAngle(word a, word b, double f) {
  // Read as signed, the wrapped difference is the short way: from 64536 to 1000 it is 2000, not
  // -63536, and halfway lands on 0.
  int delta = static_cast<std::int16_t>(static_cast<word>(b - a));
  return static_cast<word>(a + static_cast<int>(std::lround(delta * f)));
}

std::int32_t lerpInt(std::int32_t a, std::int32_t b, double f) {
  return static_cast<std::int32_t>(
      std::llround(a + (static_cast<double>(b) - a) * f));
}

}  // namespace

CameraRig::CameraRig() {
  from_ = zeroed<IS_CPP>();
  from_.Size = sizeof(IS_CPP);
  from_.Type = ISP_CPP;
  from_.Pos = {0, -60 * 65536, 15 * 65536};
  from_.H = 0;
  // Ten degrees down is -1820, stored as 63716.
  from_.P = static_cast<word>(-10 * 65536 / 360);
  from_.FOV = 60.0f;
  from_.Flags = kCppFreeView;
  to_ = from_;
}

bool CameraRig::moving(std::int64_t nowMs) const {
  return nowMs < startMs_ + lengthMs_;
}

IS_CPP CameraRig::viewAt(std::int64_t nowMs) const {
  IS_CPP view = to_;
  view.ReqI = 0;
  view.Time = 0;
  // Returning here also keeps a move of length 0 from the division below.
  if (!moving(nowMs))
    return view;
  double f = static_cast<double>(nowMs - startMs_) / lengthMs_;
  view.Pos.x = lerpInt(from_.Pos.x, to_.Pos.x, f);
  view.Pos.y = lerpInt(from_.Pos.y, to_.Pos.y, f);
  view.Pos.z = lerpInt(from_.Pos.z, to_.Pos.z, f);
  view.H = lerpAngle(from_.H, to_.H, f);
  view.P = lerpAngle(from_.P, to_.P, f);
  view.R = lerpAngle(from_.R, to_.R, f);
  view.FOV = static_cast<float>(from_.FOV + (to_.FOV - from_.FOV) * f);
  return view;
}

void CameraRig::moveTo(std::int64_t nowMs, const IS_CPP& target) {
  // Must come first, since viewAt still needs the old move's fields.
  from_ = viewAt(nowMs);
  to_ = target;
  to_.ReqI = 0;
  to_.Time = 0;
  if (target.ViewPLID == kViewUnchanged)
    to_.ViewPLID = from_.ViewPLID;
  if (target.InGameCam == kViewUnchanged)
    to_.InGameCam = from_.InGameCam;
  startMs_ = nowMs;
  lengthMs_ = (target.Flags ^ from_.Flags) & kCppFreeView ? 0 : target.Time;
}
