#include <cstring>
#include <iostream>

#include "director.h"

namespace {

// Identifiers a capture request may carry: 1 to 255 but 177, which belongs
// to the place-camera request.
constexpr int kPlaceCameraReqI = 177;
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
  if (static_cast<std::size_t>(number) < listSize)
    return usableCaptureId(number + 1) ? number + 1 : 0;
  if (usableCaptureId(number + 1))
    return number + 1;
  // A reply is filed under ReqI - 1; any identifier past the list's end is
  // filed as a new camera, so the lowest free one serves.
  for (std::size_t reqi = listSize + 1; reqi <= kHighestReqI; ++reqi) {
    if (usableCaptureId(static_cast<int>(reqi)))
      return static_cast<int>(reqi);
  }
  return 0;
}

void sendCameraPositionRequest(byte reqi) {
  IS_TINY request;
  std::memset(&request, 0, sizeof(request));
  request.Size = sizeof(IS_TINY);
  request.Type = ISP_TINY;
  request.ReqI = reqi;
  request.SubT = TINY_SCP;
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

  int camNumber = static_cast<int>(reply.ReqI) - 1;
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
