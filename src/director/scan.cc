// Scanning a race: while the replay plays, every report of the race is
// recorded with its replay time (race_logger.h), and the log is written
// to races/NAME.json with its chart beside it, on a thread of its own, at
// the end (once the simulator has told the result) and every 30 s of a
// long scan. Nothing of it changes the view,
// so it runs in any mode.
#include <chrono>
#include <iostream>
#include <optional>
#include <utility>

#include "director.h"
#include "file_names.h"
#include "latest_writer.h"
#include "race_analysis.h"
#include "race_chart.h"
#include "race_log_file.h"
#include "race_store.h"

namespace {

constexpr std::chrono::seconds kScanWriteEvery{30};

// What the simulator knows of the race before the scan: the players now in
// it (each IS_NPL answering with its ReqI) and the race's start (IS_RST).
void sendRaceRequests() {
  IS_TINY players = makeTiny(kPlayerListReqI, TINY_NPL);
  insim.send_packet(&players);
  IS_TINY start = makeTiny(kRaceStartReqI, TINY_RST);
  insim.send_packet(&start);
}

// Hands the ended scan's log to the writer, with the answers it has.
void writeEnded() REQUIRES(directorLock) {
  if (services.raceLogWriter != nullptr) {
    services.raceLogWriter->post(
        RaceWrite{raceScan.name, std::move(*raceScan.ending), true});
  }
  raceScan.ending.reset();
}

// Stops the running scan's recording, with |why| on the console; its log,
// or none, said why, when there is nothing to write or nowhere to write it.
std::optional<RaceLog> stopRecording(const std::string& why)
    REQUIRES(directorLock) {
  raceScan.running = false;
  wantCarReports(CarReportUser::kScan, false);
  RaceLog log = raceScan.logger.log();
  std::cout << "scan: " << raceScan.name << ": " << why << std::endl;
  if (log.covered.empty()) {
    sendLocalMessage("scan: nothing recorded");
    std::cout << "scan: nothing recorded" << std::endl;
    return std::nullopt;
  }
  if (services.raceLogWriter == nullptr) {
    sendLocalMessage("^1scan: not written: saving is not available");
    std::cout << "scan: not written: no races folder in this run" << std::endl;
    return std::nullopt;
  }
  return log;
}

void beginScan(const std::string& name) REQUIRES(directorLock) {
  if (raceScan.ending)
    writeEnded();  // the scan before, without the answers still to come
  raceScan.running = true;
  raceScan.name = name;
  raceScan.logger = RaceLogger();
  raceScan.logger.setReplayName(replayName);
  raceScan.lastWrite = std::chrono::steady_clock::now();
  wantCarReports(CarReportUser::kScan, true);
  sendRaceRequests();
  sendLocalMessage(
      "scan: play the replay through the race (any replay speed); /o scan "
      "again ends it");
  std::cout << "scan: " << name << " begins; /o scan again ends it"
            << std::endl;
}

}  // namespace

ReplayCs scanTime() {
  return replayCsOf(replayEstimate.at(std::chrono::steady_clock::now()));
}

void scanCommand(const std::string& name) {
  if (raceScan.running) {
    endScan("ended by /o scan");
    return;
  }
  const std::string chosen =
      name.empty() ? defaultSequenceName(replayName) : name;
  std::string error;
  if (!RaceStore::checkName(chosen, &error)) {
    sendLocalMessage("^1" + error);
    std::cout << "scan refused: \"" << chosen << "\" is not a name: " << error
              << std::endl;
    return;
  }
  beginScan(chosen);
}

void endScan(const std::string& why) {
  if (!raceScan.running)
    return;
  std::optional<RaceLog> log = stopRecording(why);
  if (!log)
    return;
  // The result as the simulator holds it: its answers come before the
  // answer to the ping.
  raceScan.ending = std::move(log);
  raceScan.endedAt = std::chrono::steady_clock::now();
  IS_TINY results = makeTiny(kScanResultsReqI, TINY_RES);
  insim.send_packet(&results);
  IS_TINY ping = makeTiny(kScanPingReqI, TINY_PING);
  insim.send_packet(&ping);
}

void scanResultsAnswered() {
  if (raceScan.ending)
    writeEnded();
}

void closeScan(const std::string& why) {
  if (raceScan.running) {
    if (std::optional<RaceLog> log = stopRecording(why))
      services.raceLogWriter->post(
          RaceWrite{raceScan.name, std::move(*log), true});
  } else if (raceScan.ending) {
    writeEnded();
  }
}

void scanTick() {
  const auto now = std::chrono::steady_clock::now();
  if (raceScan.ending && now - raceScan.endedAt >= kScanResultsWait) {
    std::cout << "scan: the simulator did not answer for the result; "
                 "written without it"
              << std::endl;
    writeEnded();
  }
  if (!raceScan.running || services.raceLogWriter == nullptr)
    return;
  if (now - raceScan.lastWrite < kScanWriteEvery)
    return;
  raceScan.lastWrite = now;
  RaceLog log = raceScan.logger.log();
  if (!log.covered.empty())
    services.raceLogWriter->post(
        RaceWrite{raceScan.name, std::move(log), false});
}

bool writeRaceLog(const RaceStore& store, const RaceWrite& write,
                  std::string* error) {
  const std::string path = store.logPath(write.name);
  const std::string json = raceLogToJson(write.log);
  const RaceAnalysis analysis = analyseRace(write.log);
  const std::string svg = raceChartSvg(analysis, path);
  const bool written = store.write(write.name, json, svg, error);
  MutexLock lock(&directorLock);
  if (!written) {
    if (write.last)
      sendFittedMessage("^1scan: not written: " + *error);
    std::cout << "scan: not written: " << *error << std::endl;
    return false;
  }
  if (write.last) {
    const std::string line = scanSummary(analysis, path);
    sendFittedMessage(line);
    std::cout << line << std::endl;
    std::cout << "chart of the race: " << store.chartPath(write.name)
              << std::endl;
  }
  return true;
}
