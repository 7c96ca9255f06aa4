// A saved camera: what the list of cameras holds, and what the sequence
// files, the camera path and the pictures are made of.
#ifndef SHOTWRIGHT_SAVED_CAMERA_H_
#define SHOTWRIGHT_SAVED_CAMERA_H_

#include <cstdint>

#include "insim.h"

// One saved camera: the view as the simulator reported it, stamped with the
// replay time at which the reply was handled.
struct savedCamera {
  std::uint32_t timeStamp;  // replay time, hundredths of a second
  IS_CPP CPP;               // the capture reply, all 32 bytes
  bool cut = false;         // sent with Time 0 in play mode; a new path segment
};

#endif  // SHOTWRIGHT_SAVED_CAMERA_H_
