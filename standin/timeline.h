// The timeline: what the program did, and what the user did to it, in the
// order it happened, as the stand-in's world records it, and the text that
// a session prints from it at its end.
#ifndef SHOTWRIGHT_TIMELINE_H_
#define SHOTWRIGHT_TIMELINE_H_

#include <cstdint>
#include <string>
#include <vector>

#include "insim.h"
#include "panel_text.h"
#include "viewing.h"

// Something the program did, or the user did to it, for the timeline.
struct TimelineEntry {
  enum class Kind {
    kConnect,     // the handshake arrived; text: the program's name
    kUser,        // the user acted; text: the command as typed
    kNote,        // a script note; text
    kCapture,     // TINY_SCP answered; view: the IS_CPP sent back
    kCamera,      // the program sent an IS_CPP; view: as received
    kSeek,        // the program's IS_RIP was answered; seekFrom, seekTo,
                  // seekPause, moveMs, moveError
    kMoveAsked,   // the program sent an IS_RIP whose move takes time;
                  // seekFrom, seekTo, seekPause, moveMs: how long it will
                  // take, -1 for never
    kMessage,     // the program sent an IS_MSL; text
    kDisconnect,  // the link ended; text: why
    kReports,     // the car-report interval changed; number: ms, 0 = none
    kAtStamp,     // the replay passed a capture's stamp; view: the camera's
                  // view then, target: the capture's, number: the capture's
    kView,        // the view changed; plid, text: its name, number: its
                  // race position, camera, freeView, byProgram
    kRace,        // the race told the program something; text
  };
  Kind kind;
  std::uint64_t seq;       // its place in the order of recording, from 1
  std::int64_t wallMs;     // ms since the program connected
  std::uint32_t replay;    // replay time when it happened
  IS_CPP view;             // kCapture, kCamera, kAtStamp
  IS_CPP target;           // kAtStamp: the view captured
  int number;              // kCapture, kAtStamp: the capture's, from 1; 0 when
                           // not known (then counted in the timeline);
                           // kReports: the interval in ms; kView: the race
                           // position of the car shown
  std::uint32_t stamp;     // kAtStamp: the capture's replay time
  byte reqi;               // kCapture, kCamera, kSeek: the ReqI
  std::uint32_t seekFrom;  // kSeek: replay time when the move was asked
  std::uint32_t seekTo;    // kSeek: CTime asked for
  bool seekPause;          // kSeek: Paused asked for
  std::int64_t moveMs;     // kSeek: ms from the request to its answer, 0
                           // for at once; kMoveAsked: see there
  byte moveError;          // kSeek: the answer's Error: 0, or 10 when a
                           // new move stopped it on its way
  std::string text;        // kConnect, kUser, kNote, kMessage, kDisconnect,
                           // kRace; kView: the name as a person reads it
  byte plid;               // kView: the car shown
  byte camera;             // kView: the in-game camera kind
  bool freeView;           // kView: the free camera is on instead
  bool byProgram;          // kView: the program changed it (IS_SCC, IS_CPP)
};

// True for an IS_CPP of path mode: ReqI 0, and the viewed car and the
// in-game camera left unchanged (255). A saved camera goes back as the
// simulator reported it, naming both.
bool isPathView(const IS_CPP& cpp);

// An in-game camera kind in words: "TV camera", "helicopter camera" ...
std::string cameraKindText(byte inGameCam);

// A kView entry as a line: "view: Alex Brand P3, TV camera", or with the
// free camera on, "view: free camera (in-game view: Alex Brand P3, TV
// camera)".
std::string viewText(const TimelineEntry& view);

// What the program did, as a human-readable timeline: cameras captured and
// sent back (repeats of one camera folded into one line), seeks (the
// replay left paused) and jumps (the replay playing on), screen
// messages, runs of tracking moves and of path-mode views summarised, how
// far the camera was from each capture's view when the replay passed its
// stamp, and a summary at the end.
std::string formatTimeline(const std::vector<TimelineEntry>& timeline);

// What the screen showed of the race, as lines that end the timeline:
// screen time per car, switches, the share of the action on the screen,
// the pit lane, and each contact.
std::string formatViewing(const ViewingSummary& viewing);

// The race's own script, as lines that end the timeline: each overtake,
// contact (with its closing speed), yellow flag, pit stop, retirement and
// spin, the start and each car's finish, at its replay time, the replay's
// end, the result (formatRaceResult), and the count of each.
std::string formatRaceScript(const Race& race);

// The race's result as the replay confirms it (IS_RES) by its end: for
// each car its place, name, laps, race time (the winner's as m:ss.hh, the
// others' as a gap "+s.hh" or "+N laps"), best lap and pit stops; then the
// fastest lap of the race, whose it is and when it was done.
std::string formatRaceResult(const Race& race);

// What a session prints at its end, scripted or interactive: the timeline,
// the race summary (|viewing|) and the race's script (|race|) when there
// was a race, then the buttons that were on the screen.
std::string formatSessionEnd(const std::vector<TimelineEntry>& timeline,
                             const std::vector<ShownButton>& buttons,
                             const ViewingSummary* viewing = nullptr,
                             const Race* race = nullptr);

#endif  // SHOTWRIGHT_TIMELINE_H_
