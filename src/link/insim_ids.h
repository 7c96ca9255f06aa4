// The values that the director and the simulator use to tell packets apart
// beyond their types: the request identifiers of the director's requests,
// the ClickIDs of its buttons, and the bits of IS_BTC CFlags, IS_STA Flags
// and IS_CPP Flags that anyone here reads or writes. The director, the
// stand-in simulator, the tests, the benchmarks and the fuzzers take them
// from here; a test spells one out only to catch a wrong value here.
#ifndef SHOTWRIGHT_INSIM_IDS_H_
#define SHOTWRIGHT_INSIM_IDS_H_

#include <cstddef>
#include <cstdint>

#include "insim.h"

// Request identifiers (ReqI). A reply carries its request's identifier,
// which is how the packet loop tells the replies apart.
constexpr byte kReplayTimeReqI = 154;   // TINY_RIP of every tick
constexpr byte kSeekReqI = 123;         // IS_RIP that moves the replay
constexpr byte kPlaceCameraReqI = 177;  // TINY_SCP of "placecamera"
constexpr byte kTrackingMoveReqI = 66;  // IS_CPP of a tracking move
constexpr byte kSavedCameraReqI = 0;    // IS_CPP of a saved camera sent back
constexpr byte kPlayerListReqI = 201;   // TINY_NPL of the auto director
constexpr byte kStateReqI = 202;        // TINY_SST after the greeting
constexpr byte kRaceStartReqI = 203;    // TINY_RST of a scan
constexpr byte kFilmSeekReqI = 204;     // IS_RIP of a film's move
constexpr byte kFilmPingReqI = 205;     // TINY_PING after a film's TINY_NPL
constexpr byte kScanResultsReqI = 206;  // TINY_RES as a scan ends
constexpr byte kScanPingReqI = 207;     // TINY_PING after a scan's TINY_RES
constexpr byte kFeedStartReqI = 208;    // TINY_RST of the live feed
constexpr byte kLeaveFreeViewReqI = 0;  // IS_CPP leaving the free camera
constexpr byte kPathViewReqI = 0;       // IS_CPP of path mode

// A capture of camera |number| asks with ReqI number + 1, and its reply is
// filed under ReqI - 1.
constexpr int captureReqI(int number) { return number + 1; }
constexpr int capturedCamera(int reqi) { return reqi - 1; }

// ClickIDs of the button panel. Camera buttons take 0 up to
// kMaxCameraButtons - 1; the click handler treats every ClickID up to
// kHighestCameraClickID as a camera's and the ones above as no camera.
constexpr byte kStatusLabelClickID = 111;
constexpr byte kNewCameraClickID = 112;
// The label that counts cameras the panel has no room for.
constexpr byte kMoreCamerasClickID = 113;
constexpr std::size_t kMaxCameraButtons = 100;
constexpr byte kHighestCameraClickID = 100;

// IS_BTC CFlags: the mouse button, and Ctrl held with it. The click handler
// serves three gestures: a left click, a right click and a left click with
// Ctrl held.
constexpr byte kClickLeft = 1;
constexpr byte kClickRight = 2;
constexpr byte kClickCtrl = 4;
constexpr byte kClickCtrlLeft = kClickCtrl | kClickLeft;

// IS_STA Flags.
constexpr word kStaReplay = 2;  // a replay is playing (or paused)
constexpr word kStaPaused = 4;  // the game or the replay is paused

// IS_CPP Flags: the free (shift-U) camera, the view a tracking move sets.
// IS_STA Flags has the same bit while the simulator is in that mode.
constexpr word kCppFreeView = 8;

// CompCar Info and CarContact Info bits.
constexpr byte kCciBlue = 1;    // in the way of a car a lap ahead
constexpr byte kCciYellow = 2;  // slow or stopped in a dangerous place
constexpr byte kCciLag = 32;    // its position reports are late or missing
constexpr byte kCciFirst = 64;  // the first car of a set of reports
constexpr byte kCciLast = 128;  // the last car of a set of reports

// In-game camera kinds (InGameCam of IS_SCC, IS_STA and IS_CPP); 255 leaves
// the camera as it is.
constexpr byte kViewFollow = 0;
constexpr byte kViewHeli = 1;
constexpr byte kViewTv = 2;
constexpr byte kViewDriver = 3;
constexpr byte kViewCustom = 4;
constexpr byte kViewUnchanged = 255;

// IS_PLA Fact: the car left the pit lane, or entered it and why.
constexpr byte kPitLaneExit = 0;
constexpr byte kPitLaneEnter = 1;
constexpr byte kPitLaneNoPurpose = 2;
constexpr byte kPitLaneDriveThrough = 3;
constexpr byte kPitLaneStopGo = 4;

// IS_NPL Flags: the car is in the pits.
constexpr word kNplInPits = 256;

// IS_RIP Error in the answer to a move of the replay: the two that leave
// the replay where it was asked to be (any other leaves it elsewhere), and
// the one the stand-in gives a move that a new one stopped on its way.
constexpr byte kRipOk = 0;
constexpr byte kRipAlreadyThere = 1;
constexpr byte kRipSearchStopped = 10;  // the search was stopped on its way

// IS_FIN and IS_RES Confirm bits. A drive-through, a stop-go or a missed
// pit stop disqualifies.
constexpr byte kConfirmMentioned = 1;
constexpr byte kConfirmConfirmed = 2;
constexpr byte kConfirmDriveThrough = 4;
constexpr byte kConfirmStopGo = 8;
constexpr byte kConfirm30SecondsAdded = 16;
constexpr byte kConfirm45SecondsAdded = 32;
constexpr byte kConfirmDidNotPit = 64;
constexpr byte kConfirmDisqualified =
    kConfirmDriveThrough | kConfirmStopGo | kConfirmDidNotPit;

// The car-report interval the simulator takes (IS_ISI Interval, SMALL_NLI
// UVal, ms): 0 sends none; shorter than the least is taken as the least.
constexpr unsigned kLeastReportIntervalMs = 40;
constexpr unsigned kMostReportIntervalMs = 8000;
// The interval the director asks for while a feature wants car reports.
constexpr std::uint32_t kCarReportIntervalMs = 50;

#endif  // SHOTWRIGHT_INSIM_IDS_H_
