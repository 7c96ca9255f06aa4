#include <cstring>
#include <iostream>

#include "director.h"

namespace {

// Identifiers a capture request may carry: 1 to 255 but the place-camera
// request's.
constexpr int kHighestReqI = 255;

bool usableCaptureId(int reqi) {
  return reqi >= 1 && reqi <= kHighestReqI && reqi != kPlaceCameraReqI;
}

// Tells the user that camera |number| could not be asked for.
void reportNoRequestId(int number, bool isNew) REQUIRES(directorLock) {
  std::cout << "no request identifier for camera " << number
            << ", capture not sent" << std::endl;
  setStatusLabel(isNew ? "no room for another camera"
                       : "camera " + itos(number) + " can't be updated");
}

}  // namespace

int captureRequestId(int number, std::size_t listSize) {
  if (number < 0)
    return 0;
  int reqi = captureReqI(number);
  if (static_cast<std::size_t>(number) < listSize)
    return usableCaptureId(reqi) ? reqi : 0;
  if (usableCaptureId(reqi))
    return reqi;
  // A reply is filed under the camera its identifier names; any identifier
  // past the list's end is filed as a new camera, so the lowest free one
  // serves.
  if (listSize >= kHighestReqI)
    return 0;
  for (reqi = captureReqI(static_cast<int>(listSize)); reqi <= kHighestReqI;
       ++reqi) {
    if (usableCaptureId(reqi))
      return reqi;
  }
  return 0;
}

void sendCameraPositionRequest(byte reqi) {
  IS_TINY request = makeTiny(reqi, TINY_SCP);
  insim.send_packet(&request);
}

void saveCamera(int number) { requestCameraInfo(number); }

void requestCameraInfo(int number) {
  int reqi = captureRequestId(number, myCameras.size());
  if (reqi == 0) {
    reportNoRequestId(number, number < 0 || static_cast<std::size_t>(number) >=
                                                myCameras.size());
    return;
  }
  sendCameraPositionRequest(static_cast<byte>(reqi));
}

void camera_message() {
  IS_CPP reply = currentPacketAs<IS_CPP>();
  std::cout << "ReqI=" << unsigned{reply.ReqI} << std::endl;
  if (reply.ReqI == kPlaceCameraReqI) {
    placeCamera(reply);
    return;
  }
  std::cout << "SAVING CAMERA" << std::endl;

  int camNumber = capturedCamera(reply.ReqI);
  savedCamera newCam;
  newCam.timeStamp = currentReplayTime;
  newCam.CPP = reply;

  if (camNumber >= 0 &&
      static_cast<std::size_t>(camNumber) < myCameras.size()) {
    // A re-framed camera keeps its place and its cut mark.
    newCam.cut = myCameras[camNumber].cut;
    myCameras[camNumber] = newCam;
    setStatusLabel("camera updated!");
    makeButtons();
    autosaveCameras();
    return;
  }

  for (std::size_t i = 0; i < myCameras.size(); ++i) {
    if (myCameras[i].timeStamp > currentReplayTime) {
      myCameras.insert(myCameras.begin() + static_cast<std::ptrdiff_t>(i),
                       newCam);
      makeButtons();
      setStatusLabel("camera inserted at " + itos(static_cast<int>(i)));
      autosaveCameras();
      return;
    }
  }

  myCameras.push_back(newCam);
  setStatusLabel("created new camera!");
  makeButtons();
  autosaveCameras();
}
