// The car-tracking camera: placed once at the simulator's current view, it
// then turns, tilts and zooms toward the viewed car on every car report while
// tracking is on. Its position never leaves the placed point: the box that
// clamps it is that single point.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <iostream>

#include "director.h"
#include "tracking_maths.h"

namespace {

// One axis of the position step: up one metre unless that carries the
// camera past |target|, down one metre whenever it is above, then back into
// [lo, hi]. Worked in 64 bits so that a camera near the int32 limits cannot
// overflow before the clamp brings it back.
std::int32_t stepAxis(std::int32_t cam, std::int32_t target, std::int32_t lo,
                      std::int32_t hi) {
  std::int64_t pos = cam;
  if (pos < target)
    pos += camSpeed;
  if (pos > target)
    pos -= camSpeed;
  pos = std::min<std::int64_t>(pos, hi);
  pos = std::max<std::int64_t>(pos, lo);
  return static_cast<std::int32_t>(pos);
}

// The tracking update for the viewed car's record.
void trackCar(const CompCar& car) REQUIRES(directorLock) {
  const float posX = static_cast<float>(car.X);
  const float posY = static_cast<float>(car.Y);
  const float posH = static_cast<float>(car.Z);
  const std::int32_t targetX = truncateToInt32(posX);
  const std::int32_t targetY = truncateToInt32(posY);

  calculateNewCameraPos(targetX, targetY);

  const std::int32_t camHeading = trackingHeading(camX, camY, posX, posY);
  const float d = distance(camX, camY, targetX, targetY);
  const std::int32_t camPitch = trackingPitch(camH, posH, d);
  const float fov = trackingFov(d);
  const word time = camType == prevCamType ? kTrackingMoveTime : 0;

  // The low 16 bits wrap a negative angle into 0..65535.
  moveCamera(camX, camY, camH, static_cast<word>(camHeading),
             static_cast<word>(camPitch), 0, fov, time);
  prevCamType = camType;
}

}  // namespace

void placeCamera(const IS_CPP& reply) {
  std::cout << "/o message: placing camera here." << std::endl;
  const std::int32_t x = reply.Pos.x;
  const std::int32_t y = reply.Pos.y;
  const std::int32_t z = reply.Pos.z;
  std::cout << "x:" << x << "\ty:" << y << "\tz:" << z << std::endl;
  camX = x;
  camY = y;
  camH = z;
  camMaxX = camMinX = camX;
  camMaxY = camMinY = camY;
}

void trackViewedCar(const CompCar* cars, std::size_t count) {
  if (!isTracking)
    return;
  for (std::size_t i = 0; i < count; ++i) {
    if (cars[i].PLID == lookAt) {
      trackCar(cars[i]);
      return;
    }
  }
}

void calculateNewCameraPos(std::int32_t targetX, std::int32_t targetY) {
  camX = stepAxis(camX, targetX, camMinX, camMaxX);
  camY = stepAxis(camY, targetY, camMinY, camMaxY);
}

float distance(std::int32_t x1, std::int32_t y1, std::int32_t x2,
               std::int32_t y2) {
  // Differences taken in 64 bits: two int32 positions can lie more than
  // 2^31 apart. Every difference that fits int32 converts exactly as before.
  const float dx = static_cast<float>(static_cast<std::int64_t>(x1) -
                                      static_cast<std::int64_t>(x2));
  const float dy = static_cast<float>(static_cast<std::int64_t>(y1) -
                                      static_cast<std::int64_t>(y2));
  return std::sqrt(dx * dx + dy * dy);
}

void moveCamera(std::int32_t xp, std::int32_t yp, std::int32_t hp, word heading,
                word pitch, word roll, float FOV, word time) {
  CameraSetting view;
  view.pos = {xp, yp, hp};
  view.heading = heading;
  view.pitch = pitch;
  view.roll = roll;
  view.viewPLID = kViewUnchanged;
  view.inGameCam = kViewUnchanged;
  view.fov = FOV;
  view.time = time;
  view.flags = kCppFreeView;
  IS_CPP cpp = makeCpp(kTrackingMoveReqI, view);
  insim.send_packet(&cpp);
}
