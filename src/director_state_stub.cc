// Stub until the director lands: the director state with its initial values,
// the director lock and the connection, so that the tracking camera's tests
// link before director.cc exists. Built into the test binary only.
#include "director.h"

Mutex directorLock;
InsimLink insim;

int mode = 1;
bool showGUI = true;
bool isPaused = false;
int lookAt = -1;
bool isTracking = false;
std::int32_t camX = -13107200;
std::int32_t camY = 13107200;
std::int32_t camH = 3932160;
std::int32_t camMaxX = camX;
std::int32_t camMinX = camX;
std::int32_t camMaxY = camY;
std::int32_t camMinY = camY;
std::uint32_t currentReplayTime = 0;
std::uint32_t currentCamera = 0;
std::vector<savedCamera> myCameras;
int camType = 0;
int prevCamType = 0;

void resetDirectorState() {
  mode = 1;
  showGUI = true;
  isPaused = false;
  lookAt = -1;
  isTracking = false;
  camX = -13107200;
  camY = 13107200;
  camH = 3932160;
  camMaxX = camMinX = camX;
  camMaxY = camMinY = camY;
  currentReplayTime = 0;
  currentCamera = 0;
  myCameras.clear();
  camType = 0;
  prevCamType = 0;
}
