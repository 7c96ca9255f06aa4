/*
 * Draws the camera panel on the simulator's screen and acts on clicks in it. A redraw clears the
 * buttons and builds them again from myCameras and currentCamera, giving each camera button its
 * list index as ClickID. A click report turns that ClickID back into an index, so the panel must
 * be redrawn after the list changes, or a click would reach a different camera.
 */
#include <cstring>
#include <iostream>

#include "director.h"

namespace {

constexpr byte kStyleCamera = 24;
constexpr byte kStyleSelected = 40;
constexpr byte kStyleLabel = 16;

constexpr byte kButtonWidth = 40;
constexpr byte kButtonHeight = 10;

void sendClearPacket() {
  IS_BFN bfn = zeroed<IS_BFN>();
  bfn.Size = sizeof(IS_BFN);
  bfn.Type = ISP_BFN;
  bfn.ReqI = 0;
  bfn.SubT = BFN_CLEAR;
  insim.send_packet(&bfn);
}

}  // namespace

// The index follows the colour code directly: camera 3, when current, starts "cam ^53", which is
// colour 5 and then 3.
std::string cameraText(std::uint32_t index, std::uint32_t timeStamp,
                       bool isCurrent) {
  return "cam " + std::string(isCurrent ? "^5" : "^1") + std::to_string(index) +
         " ^3at " + std::to_string(timeStamp) + "^4(" +
         timeString(timeStamp / 100) + "^4)";
}

// With showGUI off nothing is sent, but makeButtons still clears first, so a redraw then leaves
// the panel empty.
void addButton(const std::string& text, byte clickid, byte left, byte top,
               byte style) {
  if (!showGUI)
    return;
  // A text without room for its terminating zero makes no button.
  if (text.size() >= sizeof(IS_BTN::Text))
    return;
  IS_BTN btn = zeroed<IS_BTN>();
  btn.Type = ISP_BTN;
  btn.ReqI = 1;
  btn.UCID = 0;
  btn.ClickID = clickid;
  btn.Inst = 0;
  btn.BStyle = style;
  btn.TypeIn = 0;
  btn.L = left;
  btn.T = top;
  btn.W = kButtonWidth;
  btn.H = kButtonHeight;
  std::memcpy(btn.Text, text.c_str(), text.size() + 1);
  insim.send_packet(&btn);
}

void setStatusLabel(const std::string& statusText) {
  addButton(statusText, kStatusLabelClickID, 100, 0, kStyleLabel);
}

void makeButtons() {
  sendClearPacket();
  int x = 0;
  int y = 70;
  addButton("^2new cam here", kNewCameraClickID, static_cast<byte>(x),
            static_cast<byte>(y), kStyleSelected);
  y += 10;

  // Cameras 0 to 99 fill eight columns up to x 240; a camera past them
  // would need a ClickID or a column position that does not exist.
  std::size_t shown = myCameras.size() < kMaxCameraButtons ? myCameras.size()
                                                           : kMaxCameraButtons;
  for (std::size_t i = 0; i < shown; ++i) {
    bool isCurrent = i == currentCamera;
    // The first column starts below the new-camera button and holds ten cameras, y 80 to 170;
    // camera 10 opens the next at x 40, y 30, and later columns hold fifteen.
    if (y > 170) {
      x += 40;
      y = 30;
    }
    addButton(cameraText(static_cast<std::uint32_t>(i), myCameras[i].timeStamp,
                         isCurrent),
              static_cast<byte>(i), static_cast<byte>(x), static_cast<byte>(y),
              isCurrent ? kStyleSelected : kStyleCamera);
    y += 10;
  }
  if (myCameras.size() > shown) {
    // Above the new-camera button, where no camera button goes.
    addButton(
        "^3+" + std::to_string(myCameras.size() - shown) + " more cameras",
        kMoreCamerasClickID, 0, 60, kStyleLabel);
  }
}

void buttonClickMessage() {
  IS_BTC btc = currentPacketAs<IS_BTC>();
  byte clickId = btc.ClickID;
  byte cFlags = btc.CFlags;
  std::cout << "ClickID=" << unsigned{clickId} << std::endl;

  if (clickId > kHighestCameraClickID) {
    if (clickId == kNewCameraClickID)
      saveCamera(static_cast<int>(myCameras.size()));
    std::cout << "CFlags=" << unsigned{cFlags} << std::endl;
    return;
  }

  // A button can outlast its camera, so the index is checked before the list is read.
  bool inList = clickId < myCameras.size();
  if (cFlags == kClickLeft && inList) {
    currentCamera = clickId;
    makeButtons();
    jumpToReplayTimeStamp(myCameras[clickId].timeStamp);
    loadCamera(clickId, 0);
  }
  if (cFlags == kClickRight) {
    saveCamera(clickId);
    makeButtons();
  }
  if (cFlags == kClickCtrlLeft && inList) {
    myCameras.erase(myCameras.begin() + clickId);
    makeButtons();
    // Set after the redraw, whose clear would remove the label.
    setStatusLabel("camera deleted");
    autosaveCameras();
  }
}
