// StandInWorld is the simulator that the stand-in pretends to be: a replay
// that plays, pauses and seeks, a camera that the program can read and move,
// a few cars driving while the replay runs, and the program's buttons and
// screen messages. It answers the program's requests through a StandInSim
// and lets a person (or a script) act as the simulator's user: chat, clicks,
// pause, seek, replay speed, the viewed car and the free camera.
//
// Car reports (IS_MCI) go out as the simulator sends them: only at the
// interval the program asked for (IS_ISI Interval, then SMALL_NLI; 0 means
// none, and the handshake's is often 0), while the replay runs, and one set
// for each TINY_MCI that carries a ReqI.
//
// The replay stands at 0:00.00 until the first program says hello (or the
// user resumes it), then plays.
//
// The view. The simulator shows one car through one of its in-game cameras
// (IS_SCC chooses both), or its free camera (an IS_CPP with the free-view
// bit switches into that mode, one without it out of it, into the in-game
// camera). Each change is reported in an IS_STA, whose Flags carry the
// free-view bit while the free camera is on. The world starts in the
// in-game camera.
//
// The race. With WorldOptions::race the cars are those of the scripted
// race (race.h) rather than four cars lapping an oval, and the replay is as
// long as the race's. The world then announces the players (IS_NPL) when a
// program says hello and when it asks (TINY_NPL), answers TINY_RST and
// TINY_RES, tells the race's events (IS_RST at the start, IS_PLA, IS_CON,
// IS_PLL) and its timing (IS_SPX, IS_LAP, IS_PIT, IS_PSF, IS_FIN, IS_RES)
// as the replay passes their times, and after a seek tells whatever the
// jump changed (the start jumped over, players who left or came back, cars
// that entered or left the pit lane; no lap, finish or result jumped over),
// so that what the program has been told always fits the replay time. Each
// change of view goes into the timeline with the car's name and race
// position.
//
// Moves of the replay. The program's IS_RIP is answered once the replay is
// there: at once, or, with WorldOptions::moves, after as long as a
// multiplayer replay takes to run there. Meanwhile the replay is on its
// way (TINY_RIP says where), sends no car reports and tells nothing of the
// race; a new move stops it, and its answer says so (Error 10).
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
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "camera_rig.h"
#include "insim.h"
#include "insim_ids.h"
#include "panel_text.h"
#include "race.h"
#include "replay_clock.h"
#include "replay_move.h"
#include "standin_sim.h"
#include "thread_annotations.h"
#include "timeline.h"
#include "viewing.h"

// One car report round for a replay time: the IS_MCI packets (at most eight
// cars each, NumC set, Size not yet cut) that the simulator sends at once.
typedef std::function<std::vector<IS_MCI>(std::uint32_t replayTime)>
    CarReporter;

// How many cars the stand-in drives unless told otherwise (PLIDs 1 to 4).
constexpr int kBuiltInCars = 4;

struct WorldOptions {
  // Hundredths: five minutes. The race's replay has a length of its own.
  std::uint32_t replayLength = 30000;
  int keepalivePeriodMs = 10000;   // TINY_NONE sent this often
  int keepaliveTimeoutMs = 10000;  // ... and must be answered within
  bool manualTime = false;         // time moves only by advance()
  bool race = false;               // the scripted race, not the oval
  // How long the program's moves of the replay (IS_RIP) take until they
  // are answered: at once unless asked, as a single-player replay's do.
  MoveTiming moves = MoveTiming::instant();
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
  // not call back into the world. Not for a world that runs the race.
  void setCarReporter(CarReporter reporter);
  // The scripted race the world runs, or nullptr when it runs none. It
  // never changes, so it may be read from any thread.
  const Race* race() const { return race_.get(); }
  // What the race's replay holds (Race::script()), for a test to hold a
  // program's findings against; empty without a race.
  std::vector<RaceScriptEvent> raceScript() const;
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
  // An action given |typed|, the command as the user typed it, is recorded
  // in the timeline when it is done, under the same hold of the world's
  // lock as the action itself: whatever the program answers to it is
  // handled after it and so stands after it in the timeline.
  bool chat(const std::string& text, std::string* error,
            const std::string& typed = "");
  bool click(int clickId, byte cflags, std::string* error,
             const std::string& typed = "");
  void pause(const std::string& typed = "");
  void resume(const std::string& typed = "");
  void seek(std::uint32_t replayTime, const std::string& typed = "");
  bool setSpeed(double speed, std::string* error,
                const std::string& typed = "");
  bool setView(int plid, std::string* error, const std::string& typed = "");
  // Puts the free camera at |pos| (1/65536 m) looking along heading and
  // pitch (InSim angle units), at once.
  void placeCamera(const Vec& pos, word heading, word pitch, float fov,
                   const std::string& typed = "");
  // Adds a note to the timeline.
  void note(const std::string& text);

  struct Status {
    bool connected;        // a program has done its handshake
    bool started;          // the replay has begun playing once
    std::int64_t linkMs;   // ms since the handshake, when connected
    std::string program;   // its IName
    std::uint32_t replay;  // replay time now
    std::uint32_t length;  // replay length
    bool paused;           // the replay stands
    float speed;           // replay speed
    byte viewPlid;         // the car viewed
    byte inGameCam;        // the in-game camera it is viewed through
    bool freeView;         // the free camera is on instead
    IS_CPP camera;         // the camera view now
    bool cameraMoving;     // a move is under way
    bool replayMoving;     // a move of the replay is under way, unanswered
    std::uint32_t moveTo;  // ... to this replay time
    int keepalivesSent;    // this link
    int reportSets;        // sets of car reports sent on this link
    int keepalivesAnswered;
  };
  Status status() const;
  std::vector<ShownButton> buttons() const;  // in ClickID order
  // Bumped on every change to the buttons.
  std::uint64_t buttonsVersion() const;
  std::vector<std::string> messages() const;  // the program's IS_MSL texts
  std::vector<TimelineEntry> timeline() const;
  std::vector<byte> carPlids() const;
  // What the screen has shown of the race since the current (or last)
  // program said hello, up to now; empty without a race. The world counts
  // on every pump and at every change of view, contact and seek, and
  // judges the race in steps of at most 0.05 s of replay time.
  ViewingSummary viewing() const;

 private:
  void onPacket(const SimPacket& packet) EXCLUDES(mu_);
  void handlePacket(const SimPacket& packet) REQUIRES(mu_);
  void handleTiny(const SimPacket& packet) REQUIRES(mu_);
  void handleSmall(const SimPacket& packet) REQUIRES(mu_);
  // Sets the car-report interval as the program asked for it (IS_ISI
  // Interval or SMALL_NLI, ms) and records a change in the timeline.
  void setReportInterval(std::uint32_t askedMs) REQUIRES(mu_);
  void handleCamera(const IS_CPP& cpp) REQUIRES(mu_);
  void handleCarCamera(const IS_SCC& scc) REQUIRES(mu_);
  // Who changed the view.
  enum class ViewCause { kProgram, kUser, kSimulator };
  // Shows car |plid| through in-game camera |inGameCam|, or the free
  // camera when |freeView|. A change is reported in an IS_STA (to a
  // greeted program) and, in the race, in the timeline.
  void changeView(byte plid, byte inGameCam, bool freeView, ViewCause cause)
      REQUIRES(mu_);
  bool carInRace(byte plid) const REQUIRES(mu_);
  // A move of the replay: begun, or done at once.
  void handleSeek(const IS_RIP& rip) REQUIRES(mu_);
  // The move |rip|, asked when the replay stood at |from|, arrives at
  // |atMs| (on the world's clock), |moveMs| after it was asked: the replay
  // is there, the answer goes, and what the jump changed is told.
  void arrive(const IS_RIP& rip, std::uint32_t from, std::int64_t atMs,
              std::int64_t moveMs) REQUIRES(mu_);
  // Finishes the move under way if its time has come.
  void finishMoveIfDue() REQUIRES(mu_);
  // Stops the move under way where the replay has got to, and answers it
  // with Error 10: a new move, the user's or the program's, replaces it.
  void stopMove() REQUIRES(mu_);
  // The IS_RIP that tells where the replay is, with |reqi| and |error|.
  void sendReplayInfo(byte reqi, byte error = 0) REQUIRES(mu_);
  // The timing records of the race, each as its kind is sent.
  void sendTiming(const RaceTiming& timing) REQUIRES(mu_);
  // One IS_RES with |reqi| for each result confirmed by now.
  void sendResults(byte reqi) REQUIRES(mu_);
  void handleButtonFunction(const IS_BFN& bfn) REQUIRES(mu_);
  void handleButton(const SimPacket& packet) REQUIRES(mu_);
  void handleMessage(const std::string& text) REQUIRES(mu_);
  // Marks the link for closing with |why|; pump() reports it.
  void fail(const std::string& why) REQUIRES(mu_);

  void sendState(byte reqi) REQUIRES(mu_);
  // One set of car reports, every packet carrying |reqi|: the first car
  // marked CCI_FIRST, the last CCI_LAST.
  void sendCarRound(byte reqi) REQUIRES(mu_);
  void setPaused(bool paused) REQUIRES(mu_);
  std::vector<byte> carPlidsLocked() const REQUIRES(mu_);

  // The race's side of the link, each doing nothing without a race.
  // One IS_NPL for every player in the race now, each with |reqi|.
  void sendPlayers(byte reqi) REQUIRES(mu_);
  void sendPlayer(const RaceDriver& driver, byte reqi, byte players)
      REQUIRES(mu_);
  void sendRaceStart(byte reqi) REQUIRES(mu_);
  // Tells the events between the last replay time told and now, in order.
  void catchUpRace() REQUIRES(mu_);
  void sendRaceEvent(const RaceEvent& event) REQUIRES(mu_);
  // Tells what the replay's jump to now changed since the last time told,
  // and counts what the screen shows from now on. REQUIRES: the time the
  // replay jumped from was counted (watchRace) before the jump.
  void raceAfterSeek() REQUIRES(mu_);
  // The driver's name as a person reads it, or "car PLID".
  std::string carName(byte plid) const;
  void recordRace(const std::string& text) REQUIRES(mu_);
  // Counts the replay time since the last count for the view on the screen.
  void watchRace() REQUIRES(mu_);
  // Counts the replay time from |from| to |to| into |tally|, for the view
  // on the screen now.
  void watchStretch(ViewingTally* tally, std::uint32_t from,
                    std::uint32_t to) const REQUIRES(mu_);
  // The car on the screen: 0 while the free camera is on.
  byte shownCar() const REQUIRES(mu_);

  std::int64_t nowLocked() const REQUIRES(mu_);
  std::uint32_t replayNow() const REQUIRES(mu_);
  // Appends |entry|, numbered and timed now. Entries stand in the order in
  // which they were recorded, which is the order of the events: each is
  // recorded under mu_ while its event is handled.
  void record(TimelineEntry entry) REQUIRES(mu_);
  // Records the user's action as |typed|, if given.
  void recordUser(const std::string& typed) REQUIRES(mu_);
  // Records, for each capture whose stamp the replay passed since the last
  // look, where the camera was at that moment. Called before anything that
  // moves the replay or the camera, and before each entry is recorded, so
  // that the moment is worked out from what held since the last look.
  void watchStamps() REQUIRES(mu_);
  // Looks again from now on, after the replay jumped: the stamps it jumped
  // over were not passed, the one it landed on is still to pass.
  void restartStampWatch() REQUIRES(mu_);
  void append(TimelineEntry entry) REQUIRES(mu_);
  void notice(const std::string& line) REQUIRES(mu_);
  // Hands the queued notices to the sink, outside mu_.
  void flushNotices() EXCLUDES(mu_);

  StandInSim* const sim_;  // the connection to the program
  const WorldOptions options_;
  const std::int64_t origin_;  // steady-clock ms at construction
  // The race, when the world runs one; set once, read without the lock.
  const std::unique_ptr<const Race> race_;

  mutable Mutex sinkMu_;  // orders deliveries to the sink; before mu_
  NoticeSink sink_;       // set once, before serving (sinkMu_)

  mutable Mutex mu_;
  std::int64_t manualMs_ GUARDED_BY(mu_) = 0;  // the manual clock
  ReplayClock clock_ GUARDED_BY(mu_);
  CameraRig camera_ GUARDED_BY(mu_);
  CarReporter cars_ GUARDED_BY(mu_);
  bool replayStarted_ GUARDED_BY(mu_) = false;  // first program or resume
  byte viewPlid_ GUARDED_BY(mu_) = 0;
  byte inGameCam_ GUARDED_BY(mu_) = kViewFollow;
  bool freeView_ GUARDED_BY(mu_) = false;
  std::map<byte, ShownButton> buttons_ GUARDED_BY(mu_);
  std::uint64_t buttonsVersion_ GUARDED_BY(mu_) = 0;
  std::deque<std::string> messages_ GUARDED_BY(mu_);
  std::deque<TimelineEntry> timeline_ GUARDED_BY(mu_);
  std::uint64_t recorded_ GUARDED_BY(mu_) = 0;  // entries recorded so far
  std::vector<std::string> notices_ GUARDED_BY(mu_);

  // The link to the current program.
  bool greeted_ GUARDED_BY(mu_) = false;  // IS_ISI arrived
  std::string program_ GUARDED_BY(mu_);   // its IName
  word linkFlags_ GUARDED_BY(mu_) = 0;    // its IS_ISI Flags
  // The race's events up to this replay time have been told to it.
  std::uint32_t raceToldUntil_ GUARDED_BY(mu_) = 0;
  // What the screen has shown it of the race, counted up to this time.
  ViewingTally tally_ GUARDED_BY(mu_);
  std::uint32_t watchedUntil_ GUARDED_BY(mu_) = 0;
  std::int64_t connectedMs_ GUARDED_BY(mu_) = 0;
  std::string failure_ GUARDED_BY(mu_);               // why the link must end
  std::int64_t waitingSinceMs_ GUARDED_BY(mu_) = -1;  // accepted, no ISI
  std::vector<int> unknownTypes_ GUARDED_BY(mu_);     // already noticed
  unsigned reportIntervalMs_ GUARDED_BY(mu_) = 0;     // 0: no car reports
  std::int64_t nextMciMs_ GUARDED_BY(mu_) = 0;
  std::int64_t nextKeepaliveMs_ GUARDED_BY(mu_) = 0;
  std::deque<std::int64_t> keepalivesDue_ GUARDED_BY(mu_);  // sent at
  int keepalivesSent_ GUARDED_BY(mu_) = 0;
  int reportSets_ GUARDED_BY(mu_) = 0;
  int keepalivesAnswered_ GUARDED_BY(mu_) = 0;
  IS_CPP lastCamera_ GUARDED_BY(mu_);  // last ReqI 0 IS_CPP noticed
  std::int64_t lastTrackingMs_ GUARDED_BY(mu_) = -1;  // -1: not tracking
  int trackingMoves_ GUARDED_BY(mu_) = 0;             // in the current run
  std::int64_t lastPathMs_ GUARDED_BY(mu_) = -1;      // -1: no path views
  int pathViews_ GUARDED_BY(mu_) = 0;                 // in the current run
  // The program's move of the replay under way, and what it asked.
  struct PendingMove {
    ReplayMove run;
    IS_RIP request;
  };
  std::optional<PendingMove> move_ GUARDED_BY(mu_);

  // Every capture (TINY_SCP but the place-camera one) of the session, by
  // the replay time at which it was answered: its number and its view.
  struct Capture {
    int number;
    IS_CPP view;
  };
  std::multimap<std::uint32_t, Capture> captures_ GUARDED_BY(mu_);
  std::uint32_t lastReplayInfo_ GUARDED_BY(mu_) = 0;  // CTime last sent
  // When watchStamps last looked, and the replay time then; -1: never.
  std::int64_t watchedMs_ GUARDED_BY(mu_) = -1;
  std::uint32_t watchedReplay_ GUARDED_BY(mu_) = 0;
};

#endif  // SHOTWRIGHT_STANDIN_WORLD_H_
