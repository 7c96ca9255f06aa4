// The race reports: each goes to the race state, which the auto director
// reads, and, while a scan runs, to its logger. The car reports take the
// same road from car_reports.cc.
#include <iostream>

#include "director.h"
#include "race_measures.h"

namespace {

// A report is recorded while a scan runs and the replay plays; an answer to
// a request of ours (|reqi| not 0) tells how things stand, so it is
// recorded paused too.
bool recording(byte reqi) REQUIRES(directorLock) {
  return raceScan.running && (!isPaused || reqi != 0);
}

}  // namespace

void replayJumped() {
  raceState.replayJumped();
  graphicsFeed.live.replayJumped();
  autoDirector.replayJumped(replayNow());
  if (raceScan.running)
    raceScan.logger.replayJumped(scanTime());
}

void newPlayerMessage() {
  IS_NPL npl = currentPacketAs<IS_NPL>();
  raceState.newPlayer(npl.PLID, textOf(npl.PName, sizeof(npl.PName)),
                      npl.ReqI == kPlayerListReqI);
  if (recording(npl.ReqI))
    raceScan.logger.newPlayer(scanTime(), npl);
}

void playerToGarageMessage() {
  IS_PLP plp = currentPacketAs<IS_PLP>();
  raceState.playerToGarage(plp.PLID);
  if (recording(0))
    raceScan.logger.playerToGarage(scanTime(), plp);
}

void playerLeftMessage() {
  IS_PLL pll = currentPacketAs<IS_PLL>();
  const byte plid = pll.PLID;
  const std::string name = raceState.nameOf(plid);
  raceState.playerLeft(plid);
  graphicsFeed.live.left(replayNow(), plid);
  if (recording(0))
    raceScan.logger.playerLeft(scanTime(), pll);
  if (autoDirector.carLeft(plid))
    std::cout << "auto: lock on " << name << " released: the car left the race"
              << std::endl;
}

void pitLaneMessage() {
  IS_PLA pla = currentPacketAs<IS_PLA>();
  raceState.pitLane(pla.PLID, pla.Fact);
  graphicsFeed.live.pitLane(replayNow(), pla.PLID, pla.Fact != 0);
  if (recording(0))
    raceScan.logger.pitLane(scanTime(), pla);
}

void contactMessage() {
  IS_CON con = currentPacketAs<IS_CON>();
  raceState.contact(con.A.PLID, con.B.PLID, con.SpClose, replayNow());
  if (closingSpeed(con.SpClose) >= kIncidentClosingSpeed)
    graphicsFeed.live.incident(replayNow(), con.A.PLID, con.B.PLID);
  if (recording(0))
    raceScan.logger.contact(scanTime(), con);
}

void raceStartMessage() {
  IS_RST rst = currentPacketAs<IS_RST>();
  graphicsFeed.live.raceStart(replayNow(), rst.ReqI != 0, rst.RaceLaps,
                              rst.NumNodes, rst.Finish);
  graphicsFeed.requests.raceStartTold();
  if (recording(rst.ReqI))
    raceScan.logger.raceStart(scanTime(), rst);
}

void lapMessage() {
  IS_LAP lap = currentPacketAs<IS_LAP>();
  graphicsFeed.live.lap(replayNow(), lap.PLID, lap.LTime);
  if (recording(0))
    raceScan.logger.lap(scanTime(), lap);
}

void finishMessage() {
  IS_FIN fin = currentPacketAs<IS_FIN>();
  graphicsFeed.live.crossed(replayNow(), fin.PLID, fin.TTime, fin.BTime,
                            fin.LapsDone, false);
  if (recording(0))
    raceScan.logger.finish(scanTime(), fin);
}

// A result as the simulator confirms it, or an answer to the TINY_RES of a
// scan that has ended, which goes into its log; an answer that comes after
// that log was written goes nowhere.
void resultMessage() {
  IS_RES res = currentPacketAs<IS_RES>();
  if (res.ReqI == kScanResultsReqI) {
    if (raceScan.ending)
      addFinalResult(&*raceScan.ending, res);
    return;
  }
  graphicsFeed.live.crossed(replayNow(), res.PLID, res.TTime, res.BTime,
                            res.LapsDone, true);
  if (recording(0))
    raceScan.logger.result(scanTime(), res);
}

void pitStopMessage() {
  IS_PSF psf = currentPacketAs<IS_PSF>();
  if (recording(0))
    raceScan.logger.pitStop(scanTime(), psf);
}
