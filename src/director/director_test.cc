// The packet loop's dispatch: which packets reach a handler, and which are
// dropped before it; and the reset of the director's state.
#include "director.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "latest_writer.h"
#include "linked_director_test.h"
#include "obs_client.h"
#include "plan_store.h"
#include "race_store.h"
#include "sequence_store.h"

namespace {

using Bytes = LinkedDirectorTest::Bytes;

// A packet of |type| and |size| bytes, all zero but its header.
Bytes zeroPacket(byte type, std::size_t size) {
  Bytes b(size, 0);
  b[0] = static_cast<std::uint8_t>(size);
  b[1] = type;
  return b;
}

using DispatchTest = LinkedDirectorTest;

// The least Size of each record whose handler reads all of it, as the
// protocol lays the records out; four bytes less is dropped with a line,
// and nothing is sent.
TEST_F(DispatchTest, ShortRecordsAreDroppedBeforeTheirHandler) {
  struct Row {
    const char* name;
    byte type;
    std::size_t least;
  } rows[] = {
      {"IS_STA", ISP_STA, 28},
      {"IS_CPP", ISP_CPP, 32},
      {"IS_MSO: its header, the text may be short", ISP_MSO, 8},
      {"IS_RST", ISP_RST, 28},
      {"IS_NPL", ISP_NPL, 76},
      {"IS_PLA", ISP_PLA, 8},
      {"IS_BTC", ISP_BTC, 8},
      {"IS_RIP", ISP_RIP, 80},
      {"IS_CON", ISP_CON, 40},
      {"IS_LAP", ISP_LAP, 20},
      {"IS_FIN", ISP_FIN, 20},
      {"IS_RES", ISP_RES, 84},
      {"IS_PSF", ISP_PSF, 12},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ("dropped short packet: type " + std::to_string(row.type) +
                  ", size " + std::to_string(row.least - 4) + "\n",
              deliver(zeroPacket(row.type, row.least - 4)));
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(std::string::npos,
              deliver(zeroPacket(row.type, row.least)).find("dropped"));
    sent();
    MutexLock lock(&directorLock);
    resetDirectorState();
  }
}

// Records that are whole at four bytes, and packets of types that have no
// handler, are never dropped: the second say nothing at all.
TEST_F(DispatchTest, NoLeastSizeBelowAHeader) {
  EXPECT_EQ(std::string::npos, deliver(zeroPacket(ISP_PLP, 4)).find("dropped"));
  EXPECT_EQ(std::string::npos, deliver(zeroPacket(ISP_PLL, 4)).find("dropped"));
  EXPECT_EQ(std::string::npos, deliver(zeroPacket(ISP_MCI, 4)).find("dropped"));
  Bytes tiny = zeroPacket(ISP_TINY, 4);
  tiny[3] = TINY_VTC;  // a keep-alive (TINY_NONE) never leaves the link
  EXPECT_EQ(std::string::npos, deliver(tiny).find("dropped"));
  struct Row {
    const char* name;
    byte type;
    std::size_t size;
  } rows[] = {
      {"IS_VER", ISP_VER, 20},     {"IS_VER, cut short", ISP_VER, 4},
      {"IS_BFN", ISP_BFN, 8},      {"IS_BTN", ISP_BTN, 12},
      {"IS_SMALL", ISP_SMALL, 8},  {"IS_SPX", ISP_SPX, 16},
      {"type 55 (IS_ACR)", 55, 8}, {"type 200, no record", 200, 8},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ("", deliver(zeroPacket(row.type, row.size)));
  }
  EXPECT_TRUE(sent().empty());
}

TEST_F(DispatchTest, StateReportIsAnnouncedBeforeItsHandler) {
  EXPECT_EQ(0u, deliver(zeroPacket(ISP_STA, 28)).find("IS_STA (state)\n"));
}

// Every variable changed, then reset: each is back at its initial value,
// the services included.
TEST(DirectorStateTest, ResetPutsEveryVariableBack) {
  // Services that are never started, nor used through the state.
  SequenceStore store("unused");
  AutosaveWriter writer(&store, "unused", [](const std::string&) {});
  RaceStore races("unused");
  RaceLogWriter raceWriter([](const RaceWrite&, std::string*) { return true; });
  PlanStore plans("unused");
  PlanMaker planMaker([](const PlanJob&, std::string*) { return true; });
  FilmChecker filmChecker([](const FilmCheck&, std::string*) { return true; });
  ObsClient obs;

  MutexLock lock(&directorLock);
  resetDirectorState();
  mode = kAutoMode;
  showGUI = false;
  isPaused = true;
  lookAt = 4;
  isTracking = true;
  camX = camY = camH = camMaxX = camMinX = camMaxY = camMinY = 5;
  currentReplayTime = 6;
  currentCamera = 7;
  myCameras.resize(2);
  camType = 8;
  prevCamType = 9;
  replayName = "x";
  services = {&store, &writer,    &races,       &raceWriter,
              &plans, &planMaker, &filmChecker, &obs};
  autosavePosted = true;
  carReportUsers = 3;
  replayEstimate.seed(100, ReplayEstimate::Clock::time_point{});
  inFreeView = true;
  raceState.newPlayer(1, "Ann", false);
  autoDirector.lock(1);
  raceScan.running = true;
  raceScan.ending = RaceLog{};
  planBusy = true;
  film.name = "x";
  recorder.wanted = false;
  pathPlayback.jumpDue = true;
  timerStop = true;

  resetDirectorState();
  EXPECT_EQ(kEditMode, mode);
  EXPECT_TRUE(showGUI);
  EXPECT_FALSE(isPaused);
  EXPECT_EQ(-1, lookAt);
  EXPECT_FALSE(isTracking);
  EXPECT_EQ(-13107200, camX);
  EXPECT_EQ(13107200, camY);
  EXPECT_EQ(3932160, camH);
  EXPECT_EQ(-13107200, camMaxX);
  EXPECT_EQ(-13107200, camMinX);
  EXPECT_EQ(13107200, camMaxY);
  EXPECT_EQ(13107200, camMinY);
  EXPECT_EQ(0u, currentReplayTime);
  EXPECT_EQ(0u, currentCamera);
  EXPECT_TRUE(myCameras.empty());
  EXPECT_EQ(0, camType);
  EXPECT_EQ(0, prevCamType);
  EXPECT_EQ("", replayName);
  EXPECT_EQ(nullptr, services.sequenceStore);
  EXPECT_EQ(nullptr, services.autosaveWriter);
  EXPECT_EQ(nullptr, services.raceStore);
  EXPECT_EQ(nullptr, services.raceLogWriter);
  EXPECT_EQ(nullptr, services.planStore);
  EXPECT_EQ(nullptr, services.planMaker);
  EXPECT_EQ(nullptr, services.filmChecker);
  EXPECT_EQ(nullptr, services.obsClient);
  EXPECT_FALSE(autosavePosted);
  EXPECT_EQ(0u, carReportUsers);
  EXPECT_FALSE(replayEstimate.known());
  EXPECT_FALSE(inFreeView);
  EXPECT_FALSE(raceState.inRace(1));
  EXPECT_FALSE(autoDirector.locked());
  EXPECT_FALSE(raceScan.running);
  EXPECT_FALSE(raceScan.ending);
  EXPECT_FALSE(planBusy);
  EXPECT_EQ("", film.name);
  EXPECT_TRUE(recorder.wanted);
  EXPECT_FALSE(pathPlayback.jumpDue);
  EXPECT_FALSE(timerStop);
}

}  // namespace
