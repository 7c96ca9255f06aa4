#include "director.h"

#include <cstddef>
#include <cstring>
#include <iostream>
#include <iterator>
#include <system_error>
#include <thread>

#include "filecompat.h"
#include "graphics_server.h"
#include "latest_writer.h"
#include "obs_client.h"
#include "page_files.h"
#include "plan_store.h"
#include "race_store.h"
#include "sequence_store.h"
#include "settings_file.h"
#include "sockcompat.h"

namespace {

// Where the tracking camera starts, and so its bounds too.
constexpr std::int32_t kCamStartX = -13107200;  // -200 m
constexpr std::int32_t kCamStartY = 13107200;   // 200 m
constexpr std::int32_t kCamStartH = 3932160;    // 60 m

// Saved sequences live in this folder of the working directory.
constexpr char kCamerasFolder[] = "cameras";
// How long OBS has, once the simulator has gone, to take the film's last
// request (a recording to stop) and close.
constexpr std::chrono::seconds kLastWordsToObs{2};

// IS_STA's handler, after its line on the console.
void announcedStateMessage() REQUIRES(directorLock) {
  std::cout << "IS_STA (state)" << std::endl;
  state_message();
}

// Where the packet loop hands a packet of one type.
struct PacketRoute {
  byte type;
  // The least Size its handler reads; a shorter packet is dropped before
  // it, with a line on the console.
  std::size_t leastSize;
  void (*handler)();
};

// Every packet type that has a handler; a packet of any other type is
// dropped without a word. The handlers read the current packet.
constexpr PacketRoute kPacketRoutes[] = {
    {ISP_CPP, sizeof(IS_CPP), camera_message},
    {ISP_MCI, offsetof(IS_MCI, Info), mci_message},  // NumC records may follow
    {ISP_STA, sizeof(IS_STA), announcedStateMessage},
    {ISP_MSO, offsetof(IS_MSO, Msg), text_message},  // the text may be short
    {ISP_RIP, sizeof(IS_RIP), replayMessage},
    {ISP_BTC, sizeof(IS_BTC), buttonClickMessage},
    {ISP_NPL, sizeof(IS_NPL), newPlayerMessage},
    {ISP_PLP, sizeof(IS_PLP), playerToGarageMessage},
    {ISP_PLL, sizeof(IS_PLL), playerLeftMessage},
    {ISP_PLA, sizeof(IS_PLA), pitLaneMessage},
    {ISP_CON, sizeof(IS_CON), contactMessage},
    {ISP_RST, sizeof(IS_RST), raceStartMessage},
    {ISP_LAP, sizeof(IS_LAP), lapMessage},
    {ISP_FIN, sizeof(IS_FIN), finishMessage},
    {ISP_RES, sizeof(IS_RES), resultMessage},
    {ISP_PSF, sizeof(IS_PSF), pitStopMessage},
    {ISP_TINY, sizeof(IS_TINY), tinyMessage},
};

constexpr bool eachTypeOnce(const PacketRoute* routes, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i)
    for (std::size_t j = 0; j < i; ++j)
      if (routes[i].type == routes[j].type)
        return false;
  return true;
}
static_assert(eachTypeOnce(kPacketRoutes, std::size(kPacketRoutes)));

const PacketRoute* routeOf(byte packetType) {
  for (const PacketRoute& route : kPacketRoutes)
    if (route.type == packetType)
      return &route;
  return nullptr;
}

// Starts the timer thread in |timer|. Returns 0, or the thread library's
// error number. std::thread reports a failed start only by throwing, so this
// is the one place where the program catches.
int startTimerThread(std::thread* timer) {
  try {
    *timer = std::thread(timer_loop_thread);
  } catch (const std::system_error& e) {
    return e.code().value() != 0 ? e.code().value() : 1;
  }
  return 0;
}

// Said on the writer thread, once for each run of failed autosaves. Every
// console line is written under the director lock while other threads run.
void reportAutosaveFailure(const std::string& error) {
  MutexLock lock(&directorLock);
  std::cout << "autosave failed: " << error
            << "; the cameras stay in memory and the next change tries again"
            << std::endl;
}

// The console line at the end of a run that autosaved: what the autosave
// |path| holds for the next run, once the writer has written its last.
void reportKeptCameras(const std::string& path, const std::string& lastError)
    REQUIRES(directorLock) {
  if (!autosavePosted)
    return;
  if (!lastError.empty()) {
    std::cout << "the last " << cameraCount(myCameras.size())
              << " could not be kept in " << path << ": " << lastError
              << std::endl;
  } else if (myCameras.empty()) {
    std::cout << "no cameras are kept: the list was empty at the end, as "
              << path << " holds it" << std::endl;
  } else {
    std::cout << cameraCount(myCameras.size()) << " kept in " << path
              << ": type /o recover in the next run to bring "
              << (myCameras.size() == 1 ? "it" : "them") << " back"
              << std::endl;
  }
}

// The file of the folder kPageFolder that replaces page file |name|, when
// there is one that can be read; for the graphics server's thread.
std::optional<std::string> readPageReplacement(std::string_view name) {
  std::string text;
  std::string reason;
  if (filecompat::readWholeFile(
          std::string(kPageFolder) + "/" + std::string(name), kLargestPageFile,
          &text, &reason) != filecompat::ReadResult::kRead)
    return std::nullopt;
  return text;
}

}  // namespace

// Hands the current packet to its handler by type.
void dispatchPacket() {
  const byte* raw = static_cast<const byte*>(insim.get_packet());
  if (raw == nullptr)
    return;
  byte packetType = static_cast<byte>(insim.peek_packet());
  const PacketRoute* route = routeOf(packetType);
  if (route == nullptr)
    return;
  if (raw[0] < route->leastSize) {
    std::cout << "dropped short packet: type " << unsigned{packetType}
              << ", size " << unsigned{raw[0]} << std::endl;
    return;
  }
  route->handler();
}

Mutex directorLock;
InsimLink insim;

// The state the design fixes, at its initial values.
int mode = kEditMode;
bool showGUI = true;
bool isPaused = false;
int lookAt = -1;
bool isTracking = false;
std::int32_t camX = kCamStartX;
std::int32_t camY = kCamStartY;
std::int32_t camH = kCamStartH;
std::int32_t camMaxX = kCamStartX;
std::int32_t camMinX = kCamStartX;
std::int32_t camMaxY = kCamStartY;
std::int32_t camMinY = kCamStartY;
std::uint32_t currentReplayTime = 0;
std::uint32_t currentCamera = 0;
std::vector<savedCamera> myCameras;
int camType = 0;
int prevCamType = 0;

// The rest of the state, in the order of director.h: each starts as its
// type's default (a struct's member defaults), as resetDirectorState puts
// it back.
std::string replayName{};
DirectorServices services{};
bool autosavePosted{};
unsigned carReportUsers{};
ReplayEstimate replayEstimate{};
bool inFreeView{};
RaceState raceState{};
AutoDirectorCore autoDirector{};
RaceScan raceScan{};
bool planBusy{};
Film film{};
Recorder recorder{};
GraphicsFeed graphicsFeed{};
PathPlayback pathPlayback{};
bool timerStop{};

void resetDirectorState() {
  mode = kEditMode;
  showGUI = true;
  isPaused = false;
  lookAt = -1;
  isTracking = false;
  camX = kCamStartX;
  camY = kCamStartY;
  camH = kCamStartH;
  camMaxX = camMinX = camX;
  camMaxY = camMinY = camY;
  currentReplayTime = 0;
  currentCamera = 0;
  myCameras = {};
  camType = 0;
  prevCamType = 0;

  replayName = {};
  services = {};
  autosavePosted = {};
  carReportUsers = {};
  replayEstimate = {};
  inFreeView = {};
  raceState = {};
  autoDirector = {};
  raceScan = {};
  planBusy = {};
  film = {};
  recorder = {};
  graphicsFeed = {};
  pathPlayback = {};
  timerStop = {};
}

void switchMode(int newMode) {
  if (newMode != kAutoMode)
    endAutoMode();
  if (newMode != kFilmMode)
    endFilm("film mode ends");
  mode = newMode;
  showGUI = newMode == kEditMode;
  makeButtons();
}

int runDirector() {
  IS_VER verPack = zeroed<IS_VER>();
  if (insim.init("127.0.0.1", 29999, "Shotwright!", "", &verPack, '!', 100, 0,
                 0) < 0) {
    std::cout << "Error connecting to LFS!" << std::endl;
    return -555;
  }
  std::cout << "Its happening! Connected to LFS "
            << textOf(verPack.Version, sizeof(verPack.Version))
            << ", InSim ver. " << unsigned{verPack.InSimVer} << std::endl;

  {
    // No other thread exists yet; the lock is taken so that the analysis
    // sees every access to the state under it.
    MutexLock lock(&directorLock);
    setStatusLabel("Shotwright active");
    makeButtons();
  }
  sendLocalMessage("^1type ^3/o help^1 for keys and help!");
  // The viewed car, the pause and the free camera come only from IS_STA;
  // the simulator sends one on request, so ask rather than wait for the
  // first change.
  IS_TINY stateRequest = makeTiny(kStateReqI, TINY_SST);
  insim.send_packet(&stateRequest);

  // The writer starts before the timer, so that every change to the list
  // has it, and stops after the timer and the packet loop, its last
  // snapshot written, before the exit code returns.
  SequenceStore store(kCamerasFolder);
  store.removeStaleTemporaryFiles(std::chrono::system_clock::now());
  AutosaveWriter writer(
      &store,
      SequenceStore::autosaveNameFor(std::chrono::system_clock::now(),
                                     filecompat::processId()),
      reportAutosaveFailure);
  bool writerStarted = writer.start();
  // Race logs are written on a thread of their own too; without one a scan
  // records but cannot be written.
  RaceStore races(kRacesFolder);
  RaceLogWriter raceWriter([&races](const RaceWrite& write, std::string* e) {
    return writeRaceLog(races, write, e);
  });
  const bool raceWriterStarted = raceWriter.start();
  // Plans are made on a thread of their own as well.
  PlanStore plans(kPlansFolder);
  PlanMaker planThread([&races, &plans](const PlanJob& job, std::string* e) {
    return makePlan(races, plans, job, e);
  });
  const bool planThreadStarted = planThread.start();
  // And a film's plan and race log are read on one of their own.
  FilmChecker filmThread(
      [&races, &plans](const FilmCheck& check, std::string* e) {
        return checkFilm(races, plans, check, e);
      });
  const bool filmThreadStarted = filmThread.start();
  // OBS's connection has a thread of its own; it connects when asked.
  ObsClient obs;
  // The graphics server too, where settings.json says, or at its default
  // port when the file is refused (the recorder says why when it reads
  // it). It says nothing at start-up.
  Settings settings;
  std::string settingsError;
  readSettings(kSettingsFile, &settings, &settingsError);
  GraphicsServerOptions graphicsOptions;
  graphicsOptions.port = settings.graphics.port;
  graphicsOptions.builtIn = builtInPage();
  graphicsOptions.replacement = readPageReplacement;
  // A port left in TIME_WAIT by the last run is free again, where the
  // platform's reuse does not let a second server take a port in use.
  graphicsOptions.reuseAddress = sockcompat::listenerMayReuseAddress();
  GraphicsServer graphics(graphicsOptions);
  {
    MutexLock lock(&directorLock);
    services = {
        .sequenceStore = &store,
        .autosaveWriter = writerStarted ? &writer : nullptr,
        .raceStore = &races,
        .raceLogWriter = raceWriterStarted ? &raceWriter : nullptr,
        .planStore = &plans,
        .planMaker = planThreadStarted ? &planThread : nullptr,
        .filmChecker = filmThreadStarted ? &filmThread : nullptr,
        .obsClient = &obs,
        .graphicsServer = &graphics,
    };
    announceRecoverableCameras();
  }

  std::thread timer;
  int error = startTimerThread(&timer);
  if (error != 0) {
    {
      MutexLock lock(&directorLock);
      services = {};
    }
    insim.isclose();
    std::cout << "\n * Error creating  timer_loop_thread * " << std::endl;
    std::cout << "\n PRESS RETURN KEY TO FINISH" << std::endl;
    std::cin.get();
    return error;
  }
  if (!writerStarted) {
    MutexLock lock(&directorLock);
    std::cout << "autosave is off: no thread could be started to write it"
              << std::endl;
  }

  for (;;) {
    int rc = insim.next_packet();
    MutexLock lock(&directorLock);
    if (rc < 0) {
      std::cout << "insim.next_packet() failed:" << rc << std::endl;
      timerStop = true;
      break;
    }
    dispatchPacket();
  }
  // The timer sees timerStop at its next tick and returns; once it has, the
  // state and the connection have no user left and may be torn down. The
  // writer's failure report takes the director lock, so the writer is
  // stopped without it.
  timer.join();
  {
    // A scan still running keeps what it recorded; a film still recording
    // stops its recording, and the film commands not begun yet are
    // dropped. After them nothing uses a service: the writers', the
    // planner's and the film checker's threads have the stores they were
    // made with.
    MutexLock lock(&directorLock);
    closeScan("ended with the connection");
    endFilm("ended with the connection");
    services = {};
  }
  obs.closeAndWait(kLastWordsToObs);
  raceWriter.stop();
  planThread.stop();
  filmThread.stop();
  writer.stop();
  MutexLock lock(&directorLock);
  reportKeptCameras(store.autosavePath(writer.autosaveName()),
                    writer.lastError());
  return -666;
}
