// StandInWorld is the simulator that the stand-in pretends to be: a replay
// that plays, pauses and seeks, a camera that the program can read and move,
// a few cars driving while the replay runs, and the program's buttons and
// screen messages. It answers the program's requests through a StandInSim
// and lets a person (or a script) act as the simulator's user: chat, clicks,
// pause, seek, replay speed, the viewed car and the free camera.
//
// The replay stands at 0:00.00 until the first program says hello (or the
// user resumes it), then plays.
//
// Time. Everything runs on a millisecond clock: the steady clock by default,
// or a manual clock that only advance() moves, so that tests decide exactly
// when the replay has moved on. Periodic work (car reports, keep-alives, the
// end of the replay, the health of the link) happens in pump(), which the
// caller runs every few milliseconds.
//
// Threads. The StandInSim reader thread delivers the program's packets, the
// caller pumps and acts from its own threads; every public method may be
// called from any thread. Notices (human-readable lines about what happened)
// go to the notice sink outside the world's lock, so the sink may call back
// into the world.
#ifndef SHOTWRIGHT_STANDIN_WORLD_H_
#define SHOTWRIGHT_STANDIN_WORLD_H_

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "insim.h"
#include "insim_ids.h"
#include "replay_clock.h"
#include "standin_sim.h"
#include "thread_annotations.h"

// The camera view: where the camera is, and the move under way, if any. A
// move started by an IS_CPP with Time t takes t ms, position, angles (the
// short way round) and field of view changing linearly.
class CameraRig {
 public:
  CameraRig();

  // The view at |now_ms|, with Time 0.
  IS_CPP viewAt(std::int64_t now_ms) const;
  bool moving(std::int64_t now_ms) const;
  // Starts a move from wherever the camera is at |now_ms| to |target|,
  // taking |target|.Time ms (0: at once).
  void moveTo(std::int64_t now_ms, const IS_CPP& target);

 private:
  IS_CPP from_;                 // view when the move began
  IS_CPP to_;                   // view at the end of the move
  std::int64_t start_ms_ = 0;   // when the move began
  std::int64_t length_ms_ = 0;  // how long it takes
};

// One car report round for a replay time: the IS_MCI packets (at most eight
// cars each, NumC set, Size not yet cut) that the simulator sends at once.
typedef std::function<std::vector<IS_MCI>(std::uint32_t replay_time)>
    CarReporter;

// How many cars the stand-in drives unless told otherwise (PLIDs 1 to 4).
constexpr int kBuiltInCars = 4;

// A button the program has put on the screen.
struct ShownButton {
  byte click_id;     // ClickID
  byte reqi;         // ReqI, which a click report carries back
  byte style;        // BStyle
  byte left, top;    // L, T
  byte width;        // W
  byte height;       // H
  std::string text;  // Text up to its zero byte, colour codes included
};

// Something the program did, or the user did to it, for the timeline.
struct TimelineEntry {
  enum class Kind {
    kConnect,     // the handshake arrived; text: the program's name
    kUser,        // the user acted; text: the command as typed
    kNote,        // a script note; text
    kCapture,     // TINY_SCP answered; view: the IS_CPP sent back
    kCamera,      // the program sent an IS_CPP; view: as received
    kSeek,        // the program sent an IS_RIP; seek_to, seek_pause
    kMessage,     // the program sent an IS_MSL; text
    kDisconnect,  // the link ended; text: why
  };
  Kind kind;
  std::int64_t wall_ms;   // ms since the program connected
  std::uint32_t replay;   // replay time when it happened
  IS_CPP view;            // kCapture, kCamera
  byte reqi;              // kCapture, kCamera, kSeek: the ReqI
  std::uint32_t seek_to;  // kSeek: CTime asked for
  bool seek_pause;        // kSeek: Paused asked for
  std::string text;       // kConnect, kUser, kNote, kMessage, kDisconnect
};

struct WorldOptions {
  std::uint32_t replay_length = 30000;  // hundredths: five minutes
  int mci_period_ms = 200;              // car report rounds, wall time
  int keepalive_period_ms = 10000;      // TINY_NONE sent this often
  int keepalive_timeout_ms = 10000;     // ... and must be answered within
  bool manual_time = false;             // time moves only by advance()
};

class StandInWorld {
 public:
  typedef std::function<void(const std::string& line)> NoticeSink;

  // The world answers through |sim|, which must outlive it.
  StandInWorld(StandInSim* sim, const WorldOptions& options);
  ~StandInWorld();

  StandInWorld(const StandInWorld&) = delete;
  StandInWorld& operator=(const StandInWorld&) = delete;

  // The world's clock, in ms from construction.
  std::int64_t nowMs() const;
  // Moves the manual clock on by |ms|; does nothing on the steady clock.
  void advance(std::int64_t ms);

  // Replaces the cars. The reporter runs under the world's lock and must
  // not call back into the world.
  void setCarReporter(CarReporter reporter);
  void setNoticeSink(NoticeSink sink);

  // A link begins with the program's IS_ISI, whenever the StandInSim has
  // accepted it; packets before it end the link. connectionClosed() records
  // the end of the link with |why| and clears the program's buttons; the
  // caller then drops the connection. The replay and the camera carry on
  // from one program to the next.
  void connectionClosed(const std::string& why);

  // Periodic work: the end of the replay, car reports, keep-alives, and the
  // link's health. Returns false, with the reason in |why|, when the link
  // must end: the program went away, sent bytes that are not InSim, or
  // stopped answering keep-alives.
  bool pump(std::string* why);

  // What the user does. Each returns false, with |error| set, when the
  // action cannot be done (bad value, no such button, nobody connected).
  bool chat(const std::string& text, std::string* error);
  bool click(int click_id, byte cflags, std::string* error);
  void pause();
  void resume();
  void seek(std::uint32_t replay_time);
  bool setSpeed(double speed, std::string* error);
  bool setView(int plid, std::string* error);
  // Puts the free camera at |pos| (1/65536 m) looking along heading and
  // pitch (InSim angle units), at once.
  void placeCamera(const Vec& pos, word heading, word pitch, float fov);
  // Adds a note to the timeline.
  void note(const std::string& text);
  // Records a user command for the timeline, as typed.
  void recordUser(const std::string& command);

  struct Status {
    bool connected;        // a program has done its handshake
    bool started;          // the replay has begun playing once
    std::int64_t link_ms;  // ms since the handshake, when connected
    std::string program;   // its IName
    std::uint32_t replay;  // replay time now
    std::uint32_t length;  // replay length
    bool paused;           // the replay stands
    float speed;           // replay speed
    byte view_plid;        // the car viewed
    IS_CPP camera;         // the camera view now
    bool camera_moving;    // a move is under way
    int keepalives_sent;   // this link
    int keepalives_answered;
  };
  Status status() const;
  std::vector<ShownButton> buttons() const;  // in ClickID order
  // Bumped on every change to the buttons.
  std::uint64_t buttonsVersion() const;
  std::vector<std::string> messages() const;  // the program's IS_MSL texts
  std::vector<TimelineEntry> timeline() const;
  std::vector<byte> carPlids() const;

 private:
  void onPacket(const SimPacket& packet) EXCLUDES(mu_);
  void handlePacket(const SimPacket& packet) REQUIRES(mu_);
  void handleTiny(const SimPacket& packet) REQUIRES(mu_);
  void handleCamera(const IS_CPP& cpp) REQUIRES(mu_);
  void handleSeek(const IS_RIP& rip) REQUIRES(mu_);
  void handleButtonFunction(const IS_BFN& bfn) REQUIRES(mu_);
  void handleButton(const SimPacket& packet) REQUIRES(mu_);
  void handleMessage(const std::string& text) REQUIRES(mu_);
  // Marks the link for closing with |why|; pump() reports it.
  void fail(const std::string& why) REQUIRES(mu_);

  void sendState(byte reqi) REQUIRES(mu_);
  void sendReplayInfo(byte reqi) REQUIRES(mu_);
  void sendCarRound() REQUIRES(mu_);
  void setPaused(bool paused) REQUIRES(mu_);
  std::vector<byte> carPlidsLocked() const REQUIRES(mu_);

  std::int64_t nowLocked() const REQUIRES(mu_);
  std::uint32_t replayNow() const REQUIRES(mu_);
  void record(TimelineEntry entry) REQUIRES(mu_);
  void notice(const std::string& line) REQUIRES(mu_);
  // Hands the queued notices to the sink, outside mu_.
  void flushNotices() EXCLUDES(mu_);

  StandInSim* const sim_;  // the connection to the program
  const WorldOptions options_;
  const std::int64_t origin_;  // steady-clock ms at construction

  mutable Mutex sink_mu_;  // orders deliveries to the sink; before mu_
  NoticeSink sink_;        // set once, before serving (sink_mu_)

  mutable Mutex mu_;
  std::int64_t manual_ms_ GUARDED_BY(mu_) = 0;  // the manual clock
  ReplayClock clock_ GUARDED_BY(mu_);
  CameraRig camera_ GUARDED_BY(mu_);
  CarReporter cars_ GUARDED_BY(mu_);
  bool replay_started_ GUARDED_BY(mu_) = false;  // first program or resume
  byte view_plid_ GUARDED_BY(mu_) = 0;
  std::map<byte, ShownButton> buttons_ GUARDED_BY(mu_);
  std::uint64_t buttons_version_ GUARDED_BY(mu_) = 0;
  std::deque<std::string> messages_ GUARDED_BY(mu_);
  std::deque<TimelineEntry> timeline_ GUARDED_BY(mu_);
  std::vector<std::string> notices_ GUARDED_BY(mu_);

  // The link to the current program.
  bool greeted_ GUARDED_BY(mu_) = false;  // IS_ISI arrived
  std::string program_ GUARDED_BY(mu_);   // its IName
  std::int64_t connected_ms_ GUARDED_BY(mu_) = 0;
  std::string failure_ GUARDED_BY(mu_);                 // why the link must end
  std::int64_t waiting_since_ms_ GUARDED_BY(mu_) = -1;  // accepted, no ISI
  std::vector<int> unknown_types_ GUARDED_BY(mu_);      // already noticed
  std::int64_t next_mci_ms_ GUARDED_BY(mu_) = 0;
  std::int64_t next_keepalive_ms_ GUARDED_BY(mu_) = 0;
  std::deque<std::int64_t> keepalives_due_ GUARDED_BY(mu_);  // sent at
  int keepalives_sent_ GUARDED_BY(mu_) = 0;
  int keepalives_answered_ GUARDED_BY(mu_) = 0;
  IS_CPP last_camera_ GUARDED_BY(mu_);  // last ReqI 0 IS_CPP noticed
  std::int64_t last_tracking_ms_ GUARDED_BY(mu_) = -1;  // -1: not tracking
  int tracking_moves_ GUARDED_BY(mu_) = 0;              // in the current run
};

// Text as a person reads it: the simulator's colour codes ("^0" to "^9")
// dropped and "^^" shown as one caret.
std::string StripColours(const std::string& text);

// "m:ss.hh" for a replay time in hundredths.
std::string ReplayTimeText(std::uint32_t replay_time);

// The buttons laid out as text, one line per row of the simulator's button
// grid that holds a button, each shown as "[ClickID text]".
std::string RenderPanel(const std::vector<ShownButton>& buttons);

#endif  // SHOTWRIGHT_STANDIN_WORLD_H_
