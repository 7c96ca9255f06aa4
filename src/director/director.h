// The camera director's program-wide state and the operations of its roles.
//
// Every variable below is guarded by directorLock, and every operation that
// touches them REQUIRES it: the packet loop holds it while a handler runs,
// the timer thread while a tick works. Lock order: directorLock first, then
// the connection's own send mutex inside InsimLink::send_packet.
#ifndef SHOTWRIGHT_DIRECTOR_H_
#define SHOTWRIGHT_DIRECTOR_H_

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "auto_director_core.h"
#include "camera_path.h"
#include "feed_message.h"
#include "film_feed.h"
#include "film_recording.h"
#include "insim.h"
#include "insim_ids.h"
#include "insim_link.h"
#include "insim_util.h"
#include "live_feed.h"
#include "live_race_requests.h"
#include "play_timing.h"
#include "race_logger.h"
#include "race_planner.h"
#include "race_state.h"
#include "replay_estimate.h"
#include "saved_camera.h"
#include "thread_annotations.h"

// Values of mode.
constexpr int kEditMode = 1;
constexpr int kPlayMode = 2;
constexpr int kPathMode = 3;
constexpr int kAutoMode = 4;
constexpr int kFilmMode = 5;

class SequenceStore;
class AutosaveWriter;
class RaceStore;
class PlanStore;
class ObsClient;
class GraphicsServer;
struct RecorderNews;
struct RaceWrite;
struct PlanJob;
struct FilmCheck;
template <typename Snapshot>
class LatestWriter;
typedef LatestWriter<RaceWrite> RaceLogWriter;
typedef LatestWriter<PlanJob> PlanMaker;
typedef LatestWriter<FilmCheck> FilmChecker;

extern Mutex directorLock;

// The one connection to the simulator. Its sends are serialised by its own
// mutex; its receive side belongs to the main thread.
extern InsimLink insim;

extern int mode GUARDED_BY(directorLock);           // one of the k*Mode
extern bool showGUI GUARDED_BY(directorLock);       // buttons are sent
extern bool isPaused GUARDED_BY(directorLock);      // from the latest IS_STA
extern int lookAt GUARDED_BY(directorLock);         // PLID of the viewed car
extern bool isTracking GUARDED_BY(directorLock);    // tracking camera on
extern std::int32_t camX GUARDED_BY(directorLock);  // tracking camera X
extern std::int32_t camY GUARDED_BY(directorLock);  // tracking camera Y
extern std::int32_t camH GUARDED_BY(directorLock);  // tracking camera height
extern std::int32_t camMaxX GUARDED_BY(directorLock);
extern std::int32_t camMinX GUARDED_BY(directorLock);
extern std::int32_t camMaxY GUARDED_BY(directorLock);
extern std::int32_t camMinY GUARDED_BY(directorLock);
extern std::uint32_t currentReplayTime GUARDED_BY(directorLock);
extern std::uint32_t currentCamera GUARDED_BY(directorLock);
extern std::vector<savedCamera> myCameras GUARDED_BY(directorLock);
extern int camType GUARDED_BY(directorLock);
extern int prevCamType GUARDED_BY(directorLock);
// RName of the latest IS_RIP: the simulator's bytes, in its code page.
extern std::string replayName GUARDED_BY(directorLock);

// The stores, the writers and the OBS client, owned by runDirector and set
// only while it runs; each null otherwise (unit tests and the fuzzers drive
// the handlers without them), and null too where its thread could not be
// started.
struct DirectorServices {
  // The folder of saved sequences and the writer of this run's autosave.
  // Without them the file commands answer that saving is not available,
  // and nothing touches a disk.
  SequenceStore* sequenceStore = nullptr;
  AutosaveWriter* autosaveWriter = nullptr;
  // The folder of race logs and the writer of their files. Without the
  // writer a scan records, and says at its end that it cannot write.
  RaceStore* raceStore = nullptr;
  RaceLogWriter* raceLogWriter = nullptr;
  // The folder of plans and the thread that makes them. Without a maker,
  // "/o plan" answers that it cannot write.
  PlanStore* planStore = nullptr;
  PlanMaker* planMaker = nullptr;
  // The thread that reads a film's plan and race log. Without it, "/o
  // film" reads them under the director lock.
  FilmChecker* filmChecker = nullptr;
  // The connection to OBS. Without it films record nothing.
  ObsClient* obsClient = nullptr;
  // The graphics' page and feed. Without it no feed is made.
  GraphicsServer* graphicsServer = nullptr;
};
extern DirectorServices services GUARDED_BY(directorLock);

// A snapshot of the list went to the autosave writer during this run.
extern bool autosavePosted GUARDED_BY(directorLock);

// The features that want car reports (IS_MCI), one bit each: see
// wantCarReports.
extern unsigned carReportUsers GUARDED_BY(directorLock);

// The replay time between reports, fed by every IS_RIP and IS_STA.
extern ReplayEstimate replayEstimate GUARDED_BY(directorLock);
// The latest IS_STA had the free-camera bit (kCppFreeView) in its Flags.
extern bool inFreeView GUARDED_BY(directorLock);
// The race as reported, fed in every mode by the race reports and the car
// reports while the replay runs.
extern RaceState raceState GUARDED_BY(directorLock);
// The auto director's settings and its choice of shots.
extern AutoDirectorCore autoDirector GUARDED_BY(directorLock);

// A scan of the race (scan.cc): while it runs, what plays is recorded.
struct RaceScan {
  bool running = false;
  std::string name;   // of the log: races/NAME.json
  RaceLogger logger;  // what has been recorded
  std::chrono::steady_clock::time_point lastWrite;  // scan began or written
  // Ended, and asked for the result: the log as the scan ended, which takes
  // the answers (IS_RES with kScanResultsReqI) until the ping after the
  // request is answered, and is written then.
  std::optional<RaceLog> ending;
  std::chrono::steady_clock::time_point endedAt;  // when it asked
};
extern RaceScan raceScan GUARDED_BY(directorLock);
// A plan is being made: the next "/o plan" waits for it.
extern bool planBusy GUARDED_BY(directorLock);

// A film command whose plan and race log are read on the film checker's
// thread (film.cc).
struct FilmCheck {
  std::string name;             // plans/NAME.json
  bool recorderWanted = false;  // "/o recorder on" as the command came
  std::uint64_t ticket = 0;     // tells this command from a later one
};

// The film of a plan (film.cc), in film mode.
struct Film {
  std::string name;       // plans/NAME.json
  RacePlan plan;          // as read
  FilmRecordingCore run;  // on |plan|: where the film and its recording
                          // stand
  // The film commands not begun yet, oldest first: the first is being
  // checked, the others wait their turn. The ticket of the latest.
  std::deque<FilmCheck> checks;
  std::uint64_t lastTicket = 0;
};
extern Film film GUARDED_BY(directorLock);

// The recorder (obs_commands.cc): OBS Studio, which a film records into when it
// answers. Whether films use it, and what the last connection found.
struct Recorder {
  enum class Link { kNone, kConnecting, kReady, kFailed };
  bool wanted = true;          // "/o recorder on" (the default) or "off"
  Link link = Link::kNone;     // the connection now
  std::string why;             // kFailed: why, in the user's words
  std::string version;         // kReady: OBS's version
  std::string folder;          // kReady: where OBS records
  bool chapters = false;       // kReady: OBS makes chapter markers
  bool browserSource = false;  // kReady: OBS has browser sources
  bool reportAsked = false;    // "/o recorder" waits to say what it found
};
extern Recorder recorder GUARDED_BY(directorLock);

// The graphics' feed (graphics.cc): what a film's race log says, what the
// live race said, and what the last message the feed sent said.
struct GraphicsFeed {
  // The plan's race while a film runs (film mode's feed); null otherwise,
  // or when the race's log could not be read.
  std::shared_ptr<const FilmFeed> film;
  LiveFeed live;  // every other mode's
  // What the live feed asks the simulator for a race it joined under way.
  LiveRaceRequests requests;
  // The last message sent: its car shown, banner and result, and when.
  std::optional<FeedMessage> lastSent;
  std::chrono::steady_clock::time_point lastSentAt;
  std::uint64_t clientsSeen = 0;  // the server's count of clients joined
};
extern GraphicsFeed graphicsFeed GUARDED_BY(directorLock);

// Path mode's state between ticks; the replay time comes from
// replayEstimate.
struct PathPlayback {
  std::vector<savedCamera> source;  // the list the path was made from
  CameraPath path;                  // the path through source
  bool jumpDue = false;             // the next view goes with Time 0
  double segmentStartMs = 0;        // first stamp of the last view's segment
};
extern PathPlayback pathPlayback GUARDED_BY(directorLock);

// Set by the packet loop when it ends; the timer thread returns at its next
// tick instead of touching the state or the connection again, and the loop
// joins it before the process tears down.
extern bool timerStop GUARDED_BY(directorLock);

// Leaves the current mode for |newMode|: auto mode ends (unless |newMode| is
// auto mode, which begins again), the panel is shown in edit mode alone,
// and it is redrawn.
void switchMode(int newMode) REQUIRES(directorLock);

// Puts every variable above back to its initial value (tests use it between
// cases; the program's state starts there): the design's state to the
// values it fixes, and every other variable to its type's default, a
// struct's to its members' defaults, so that a member added to a struct is
// reset with it.
void resetDirectorState() REQUIRES(directorLock);

// Start-up and the packet loop; returns the process exit code.
int runDirector();
// Hands the current packet of insim to its handler by its type, as one turn
// of the packet loop does once next_packet has returned a packet.
void dispatchPacket() REQUIRES(directorLock);

// The current packet as record T, read only within its Size: bytes of T past
// the packet's end are zero, never left over from an earlier packet.
// REQUIRES: the receiving (main) thread, after next_packet returned 0.
template <typename T>
T currentPacketAs() {
  const byte* raw = static_cast<const byte*>(insim.get_packet());
  if (raw == nullptr)
    return zeroed<T>();
  return recordFrom<T>(raw, raw[0]);
}

// Saved cameras.
void saveCamera(int number) REQUIRES(directorLock);
void requestCameraInfo(int number) REQUIRES(directorLock);
void camera_message() REQUIRES(directorLock);
// Sends the camera-position request (TINY_SCP) carrying |reqi|.
void sendCameraPositionRequest(byte reqi);
// The request identifier for a capture of camera |number| while the list
// holds |listSize| entries, or 0 when the capture has none. An existing index
// keeps number + 1; a new camera gets number + 1 or, where that is taken or
// does not fit, the lowest identifier that names no existing index. 177, the
// place-camera identifier, is never returned.
int captureRequestId(int number, std::size_t listSize);

// Car reports. The simulator sends IS_MCI only after an interval has been
// asked for; each feature that reads them says whether it wants them, and
// the interval (SMALL_NLI) is sent only when the first feature starts
// wanting them (kCarReportIntervalMs) or the last stops (0).
enum class CarReportUser { kTracking, kAutoDirector, kScan, kFilm, kGraphics };
void wantCarReports(CarReportUser user, bool wanted) REQUIRES(directorLock);
// Copies the cars of the current packet, an IS_MCI, into |cars|: those of
// the first NumC (at most 8) records that lie wholly inside its Size.
// Returns how many. REQUIRES: the receiving (main) thread.
std::size_t currentCarReports(CompCar cars[8]);
// IS_MCI: its cars, read once, go to the tracking camera and the race
// state; nothing while the replay is paused.
void mci_message() REQUIRES(directorLock);

// Playback.
void timer_loop_thread();
// One tick's work after the timer's sleep: the replay-time request, then,
// while the replay runs, play mode's due camera or auto mode's shot.
void playbackTick() REQUIRES(directorLock);
void requestReplayInfo() REQUIRES(directorLock);
// The replay time now, as replayEstimate runs it on, in milliseconds.
ReplayMs replayNow() REQUIRES(directorLock);
void replayMessage() REQUIRES(directorLock);
void state_message() REQUIRES(directorLock);
void loadCamera(std::uint32_t camNumber, float speedMulti)
    REQUIRES(directorLock);
void jumpToReplayTimeStamp(std::uint32_t timeStamp) REQUIRES(directorLock);
// The tick period, and the first tick mark after |now| on the grid of
// |period| through |previousMark|: marks missed during a stall are skipped,
// not made up in a burst.
constexpr std::chrono::milliseconds kTickPeriod{25};
std::chrono::steady_clock::time_point nextTickMark(
    std::chrono::steady_clock::time_point previousMark,
    std::chrono::steady_clock::time_point now,
    std::chrono::steady_clock::duration period);

// Path mode: the camera glides along the path through the saved cameras
// (camera_path.h), one IS_CPP on each tick while the replay runs.
//
// The chat command "path": path mode begins, unless no camera is saved.
void startPathMode() REQUIRES(directorLock);
// One tick's work in path mode, after the replay-time request.
void pathModeTick() REQUIRES(directorLock);
// Each tick sends the view this far ahead, in wall time scaled by the
// replay speed, as a move of this length: a packet every tick, each one
// due after the next has come, keeps the simulator's camera on the curve.
constexpr word kPathMoveMs = 50;

// Tracking camera.
void placeCamera(const IS_CPP& reply) REQUIRES(directorLock);
// The tracking update for the viewed car, when tracking is on and |cars|
// hold it.
void trackViewedCar(const CompCar* cars, std::size_t count)
    REQUIRES(directorLock);
void calculateNewCameraPos(std::int32_t targetX, std::int32_t targetY)
    REQUIRES(directorLock);
float distance(std::int32_t x1, std::int32_t y1, std::int32_t x2,
               std::int32_t y2);
void moveCamera(std::int32_t xp, std::int32_t yp, std::int32_t hp, word heading,
                word pitch, word roll, float FOV, word time);

// Auto director. The race reports feed the race state in every mode; it
// chooses and sends shots only in auto mode, on the ticks while the replay
// runs, and then puts nothing on the simulator's screen.
//
// Auto mode begins (or begins again): the panel is hidden, car reports are
// wanted, the player list is asked for, and the next tick shows a car.
void beginAutoMode() REQUIRES(directorLock);
// Ends auto mode, whatever the mode: no shot is sent after it and car
// reports are no longer wanted for it. Every command that switches to
// another mode calls it before setting its own.
void endAutoMode() REQUIRES(directorLock);
// One tick's work in auto mode: the shot that the rules call for, if any.
void autoDirectorTick() REQUIRES(directorLock);
// The replay jumped (a report far from the estimate).
void replayJumped() REQUIRES(directorLock);
// Handlers of the race reports, each reading the current packet.
void newPlayerMessage() REQUIRES(directorLock);       // IS_NPL
void playerToGarageMessage() REQUIRES(directorLock);  // IS_PLP
void playerLeftMessage() REQUIRES(directorLock);      // IS_PLL
void pitLaneMessage() REQUIRES(directorLock);         // IS_PLA
void contactMessage() REQUIRES(directorLock);         // IS_CON
void raceStartMessage() REQUIRES(directorLock);       // IS_RST
void lapMessage() REQUIRES(directorLock);             // IS_LAP
void finishMessage() REQUIRES(directorLock);          // IS_FIN
void resultMessage() REQUIRES(directorLock);          // IS_RES
void pitStopMessage() REQUIRES(directorLock);         // IS_PSF
// The chat commands, each answering on the simulator's screen. |name| and
// |list| are the text after the command word and its blank, the
// simulator's bytes; a name is decoded (simulatorToUtf8) before it is
// matched or kept.
void preferDriver(const std::string& name) REQUIRES(directorLock);
void clearPreferredDrivers() REQUIRES(directorLock);
void lockOnCar(const std::string& name) REQUIRES(directorLock);
void releaseLock() REQUIRES(directorLock);
void setAutocams(const std::string& list) REQUIRES(directorLock);
void showAutocams() REQUIRES(directorLock);

// Texts on the simulator's screen.
//
// The longest text the program composes for one message, safely below what
// an IS_MSL's Msg holds with its terminating zero.
constexpr std::size_t kMessageRoom = 126;
// Sends |text|, the simulator's bytes, as a message on the simulator's
// screen; a text longer than Msg holds is cut there. A name in it goes in
// as utf8ToSimulatorPart writes it; typed text as it came.
void sendLocalMessage(const std::string& text);
// Sends |text|, UTF-8 with the simulator's colour codes in it, in the
// simulator's code pages (messageToSimulator), cut with "..." between two
// characters when it is longer than kMessageRoom; for texts that carry a
// file's, the system's, OBS's or a race's words.
void sendFittedMessage(const std::string& text);
// The messages that list |names|, prefixed by |heading|: each within
// kMessageRoom, at most |maxMessages|, the last saying how many more there
// are when not all fit. Names are never split across messages.
std::vector<std::string> nameListMessages(const std::string& heading,
                                          const std::vector<std::string>& names,
                                          std::size_t maxMessages);
// A list of files' |names| in |folder| (newest first), on the screen as
// "^3WHAT, newest first: ^7..." in at most |maxMessages| messages, and as
// one console line "list: N WHAT in FOLDER, newest first: ...".
void sayNameList(const std::string& what, const std::string& folder,
                 const std::vector<std::string>& names,
                 std::size_t maxMessages);
// |count| with "camera" or "cameras", as in "1 camera", "3 cameras".
std::string cameraCount(std::size_t count);
std::string itos(int i);
// Whole seconds as "MminS", minutes within the hour.
std::string timeString(std::uint32_t seconds_in);

// Scanning a race.
//
// One write of a race log: the log as recorded, to be written as race
// |name|; |last| when the scan has ended, which the console and the screen
// then report.
struct RaceWrite {
  std::string name;
  RaceLog log;
  bool last = false;
};
// Writes |write| (its log, the analysis's chart, and at the end the
// summary line) on the writer thread; false with |error| when it could not.
bool writeRaceLog(const RaceStore& store, const RaceWrite& write,
                  std::string* error) EXCLUDES(directorLock);
// A scan ends by itself once the replay stands within this many hundredths
// of its end.
constexpr std::uint32_t kScanEndCs = 100;
// "/o scan" and "/o scan NAME": a scan begins, or the running one ends.
void scanCommand(const std::string& name) REQUIRES(directorLock);
// Ends the running scan, if any; |why| is said on the console. A scan that
// recorded anything and can be written asks the simulator for the result
// (TINY_RES, then TINY_PING) and is written once the ping is answered
// (scanResultsAnswered), or kScanResultsWait after it asked.
void endScan(const std::string& why) REQUIRES(directorLock);
// The simulator answered the ping after the scan's TINY_RES (TINY_REPLY with
// kScanPingReqI): every result has come, and the log is written.
void scanResultsAnswered() REQUIRES(directorLock);
// The connection ended: the running scan ends as endScan ends it, and is
// written at once, as is a scan waiting for the result, with what it has.
void closeScan(const std::string& why) REQUIRES(directorLock);
// How long an ended scan waits for the answers to its TINY_RES.
constexpr std::chrono::seconds kScanResultsWait{2};
// The scan's share of each tick: a long scan is written every 30 s, and an
// ended one that waits too long for the result is written without it.
void scanTick() REQUIRES(directorLock);
// The replay time of the packet being handled, for the recorder.
ReplayCs scanTime() REQUIRES(directorLock);

// Planning a cut of a scanned race.
//
// One plan to make on the planner's thread: race |race| planned with
// |input| and written as plan |name|.
struct PlanJob {
  std::string race;
  std::string name;    // the plan's, but for the driver it follows
  std::string driver;  // as typed after "for"; empty: the whole field
  PlannerInput input;  // but for the driver it follows
};
// "/o plan RACE", "/o plan RACE MINUTES", each with "for DRIVER" or not:
// |args| is the text after the word. Checks the words, takes the settings and
// the list as they stand, and hands the job to the planner's thread.
void planCommand(const std::string& args) REQUIRES(directorLock);
// Makes |job| on the planner's thread: reads the race, finds the driver it
// follows, plans it, writes the plan and its picture and says what it
// made.
bool makePlan(const RaceStore& races, const PlanStore& plans,
              const PlanJob& job, std::string* error) EXCLUDES(directorLock);
// The plans of the plans folder, for "/o list"; nothing when there are
// none.
void listPlans() REQUIRES(directorLock);

// Filming a plan.
//
// "/o film NAME": film mode plays plans/NAME.json, or nothing changes when
// the file is refused. The file and its race's log are read on the film
// checker's thread, after the film commands before it; the film begins
// when that thread reports back.
void filmCommand(const std::string& name) REQUIRES(directorLock);
// Reads the files of |check| on the film checker's thread, then begins its
// film (or refuses it) unless the film was ended meanwhile; false with
// |error| when it is refused or dropped.
bool checkFilm(const RaceStore& races, const PlanStore& plans,
               const FilmCheck& check, std::string* error)
    EXCLUDES(directorLock);
// The film's share of each tick, paused or not.
void filmTick() REQUIRES(directorLock);
// The simulator answered the film's move of the replay (IS_RIP with
// kFilmSeekReqI), or its ping after the player list (TINY_REPLY with
// kFilmPingReqI).
void filmSeekAnswered(const IS_RIP& answer) REQUIRES(directorLock);
void filmPlayersAnswered() REQUIRES(directorLock);
// The simulator reported the replay's state (IS_STA): the film learns the
// replay's speed from the estimate.
void filmStateReported() REQUIRES(directorLock);
// Ends the film, if one runs, and drops the film commands not begun yet;
// |why| goes to the console.
void endFilm(const std::string& why) REQUIRES(directorLock);
// Shows car |plid| through in-game camera |camera|, leaving the free camera
// first when the simulator is in it.
void showCar(byte plid, byte camera) REQUIRES(directorLock);
// IS_TINY from the simulator.
void tinyMessage() REQUIRES(directorLock);
// What OBS said that concerns the film (the recording's state, the
// video's length so far, a failed request).
void filmRecorderNews(const RecorderNews& news) REQUIRES(directorLock);
// The connection to OBS ended while a film used it.
void filmRecorderLost(const std::string& why) REQUIRES(directorLock);

// The recorder.
//
// "/o recorder", "/o recorder on", "/o recorder off": |args| is the text
// after the word.
void recorderCommand(const std::string& args) REQUIRES(directorLock);
// Connects to OBS anew, as settings.json says; false with Recorder::why set
// when the settings are refused or there is no connection in this run.
bool connectRecorder() REQUIRES(directorLock);
// The address of the graphics' page, for OBS's browser source.
std::string graphicsPageUrl() REQUIRES(directorLock);
// Takes what OBS said since the last tick, on each tick.
void recorderTick() REQUIRES(directorLock);

// The graphics.
//
// "/o graphics": where the page is, or why it is not served.
void graphicsCommand() REQUIRES(directorLock);
// The feed's share of each tick: while a client of the feed is connected,
// car reports are wanted, in a live mode a race that began before this
// connection is asked for once (LiveRaceRequests), and a message goes out
// when a client came, when
// the car shown, the banner or the result changed, and every
// kFeedPeriod while the replay plays.
void graphicsTick() REQUIRES(directorLock);
constexpr std::chrono::milliseconds kFeedPeriod{100};
// The feed's message now, from the film's race log in film mode, else from
// the live race.
FeedMessage feedMessageNow() REQUIRES(directorLock);

// Button panel.
void makeButtons() REQUIRES(directorLock);
void addButton(const std::string& text, byte clickid, byte left, byte top,
               byte style) REQUIRES(directorLock);
void setStatusLabel(const std::string& statusText) REQUIRES(directorLock);
void buttonClickMessage() REQUIRES(directorLock);
// The text of the camera button for camera |index|.
std::string cameraText(std::uint32_t index, std::uint32_t timeStamp,
                       bool isCurrent);

// Chat commands.
void text_message() REQUIRES(directorLock);
void printHelpText();
// Lists every chat command on the simulator's screen.
void printCommandList();

// Saving and loading the list. Each command answers on the simulator's
// screen and with a console line. Every change to the list is followed by
// autosaveCameras().
//
// Hands a snapshot of the list to this run's autosave writer, if any; never
// waits for the disk.
void autosaveCameras() REQUIRES(directorLock);
// Writes the list as sequence |name|, and its picture beside it.
void saveCameras(const std::string& name) REQUIRES(directorLock);
// Edit mode: replaces the list with sequence |name| when its file is good.
void loadCameras(const std::string& name) REQUIRES(directorLock);
// The saved sequences, newest first, in as many lines as fit a few messages.
void listSavedSequences() REQUIRES(directorLock);
// Puts the list in time order, keeping the order of equal stamps.
void sortCameras() REQUIRES(directorLock);
// Edit mode: replaces the list with the newest autosave of an earlier run
// that holds cameras.
void recoverCameras() REQUIRES(directorLock);
// Edit mode: turns the cut of the camera numbered |argument| on or off.
void toggleCut(const std::string& argument) REQUIRES(directorLock);
// Start-up: tells the user, after the greeting, when an earlier run's
// autosave holds cameras. Sends nothing when none does.
void announceRecoverableCameras() REQUIRES(directorLock);
// The camera number in |text|: decimal digits alone, naming an index below
// |listSize|. False for anything else.
bool parseCameraNumber(const std::string& text, std::size_t listSize,
                       std::uint32_t* number);

#endif  // SHOTWRIGHT_DIRECTOR_H_
