// Filming a plan: "/o film NAME" plays plans/NAME.json exactly as it says,
// by replay time. The replay is moved to the first stretch's start, paused,
// with the first shot set; then it rolls, each shot is sent as the replay
// reaches it and each jump between stretches moves the replay itself.
// Nothing reaches the simulator's screen while it rolls (it would be in the
// video); each shot is a console line. With the recorder (obs_commands.cc),
// OBS records the film. Either way the chapters of the film go to
// plans/NAME.chapters.txt.
//
// What the film does when is its core's (film_recording.h): this file feeds
// it the packets, OBS's news and the ticks, and carries out what it
// returns: it sends the moves and the shots, asks OBS, writes the chapters
// and words every console line and screen message.
//
// Before a film begins, its plan is read and its cars are checked against
// its race's log on the film checker's thread, without the director lock
// (an hour's log takes a while to read); the film begins when the check
// reports back. Film commands are checked one at a time, in the order they
// came, so that each one begins (or is refused) as it would have had it
// been checked at once.
#include <algorithm>
#include <chrono>
#include <iostream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "director.h"
#include "latest_writer.h"
#include "obs_client.h"
#include "plan_store.h"
#include "race_store.h"

namespace {

// Shots are sent up to this much replay time early, at most: half the
// replay time that a tick covers, so that a shot due between two ticks is
// as early at one as it would be late at the next.
constexpr ReplayCs kMostLeadCs = 10;

// The film's length and shots, as its messages say them.
std::string planSize(const RacePlan& plan) {
  const std::size_t stretches = plan.stretches.size();
  const std::size_t shots = plan.shots.size();
  return clockText(planLength(plan)) + " in " + std::to_string(stretches) +
         (stretches == 1 ? " stretch, " : " stretches, ") +
         std::to_string(shots) + (shots == 1 ? " shot" : " shots");
}

void sendSeek(ReplayCs time, bool paused) REQUIRES(directorLock) {
  IS_RIP seek = zeroed<IS_RIP>();
  seek.Size = sizeof(IS_RIP);
  seek.Type = ISP_RIP;
  seek.ReqI = kFilmSeekReqI;
  seek.Paused = paused ? 1 : 0;
  seek.CTime = time;
  insim.send_packet(&seek);
}

void askRecorder(RecordRequest request, int tag = 0,
                 const std::string& chapter = "") REQUIRES(directorLock) {
  if (services.obsClient != nullptr)
    services.obsClient->request(request, tag, chapter);
}

void writeChapters(const std::string& text) REQUIRES(directorLock) {
  std::string error;
  if (text.empty() || services.planStore == nullptr)
    return;
  if (services.planStore->writeChapters(film.name, text, &error))
    std::cout << "film: chapters in "
              << services.planStore->chaptersPath(film.name) << std::endl;
  else
    std::cout << "film: the chapters were not written: " << error << std::endl;
}

// The car of a car shot: its driver's car in the race now, found by name;
// the file's PLID when no car of the race has that name.
byte carOf(const PlanShot& shot) REQUIRES(directorLock) {
  const byte plid = raceState.playerNamed(shot.driver);
  return plid != 0 ? plid : shot.plid;
}

void showPlanShot(std::size_t index) REQUIRES(directorLock) {
  const PlanShot& shot = film.plan.shots[index];
  std::string line =
      "film: " + clockText(filmTimeOf(film.plan, shot.time)) + " ";
  if (shot.free) {
    IS_CPP view = shot.view;
    view.Size = sizeof(IS_CPP);
    view.Type = ISP_CPP;
    view.ReqI = 0;
    view.Zero = 0;
    view.Time = 0;
    insim.send_packet(&view);
    inFreeView = (view.Flags & kCppFreeView) != 0;
    line += "view";
  } else {
    const byte plid = carOf(shot);
    showCar(plid, shot.camera);
    line += raceState.nameOf(plid);
    const CompCar* car = raceState.latestCar(plid);
    if (car != nullptr && car->Position != 0)
      line += " P" + std::to_string(unsigned{car->Position});
    line += std::string(" ") + cameraKindName(shot.camera);
  }
  if (!shot.why.empty())
    line += ": " + shot.why;
  std::cout << line << std::endl;
}

// "film: NAME ready: ...", with OBS or without.
void sayReady(const FilmStep& ready) REQUIRES(directorLock) {
  std::string line = "film: " + film.name + " ready: " + planSize(film.plan);
  if (ready.recording)
    line += "; OBS records into " +
            (ready.text.empty() ? std::string("its folder") : ready.text) +
            ", then the replay rolls";
  if (ready.recording && !recorder.browserSource &&
      services.graphicsServer != nullptr)
    line += "; graphics: OBS here has no browser source; add " +
            graphicsPageUrl() + " as one";
  else
    line += "; unpause the replay to roll; recorder off: " + ready.text;
  sendFittedMessage(line);
  std::cout << line << std::endl;
}

// The film is done: says so, and where the video is.
void sayDone(const FilmStep& done) REQUIRES(directorLock) {
  std::string line =
      "film: done: " + clockText(planLength(film.plan)) + " filmed";
  if (!done.text.empty())
    line += (done.partly ? "; only a part of it recorded, into " : " into ") +
            done.text;
  sendFittedMessage(line);
  std::cout << line << std::endl;
}

// Carries out what the film's core returned, in order.
void perform(const std::vector<FilmStep>& steps) REQUIRES(directorLock) {
  for (const FilmStep& step : steps) {
    switch (step.kind) {
      case FilmStep::Kind::kSeek:
        sendSeek(step.time, true);
        break;
      case FilmStep::Kind::kJump:
        std::cout << "film: jump to " << clockText(step.time) << std::endl;
        sendSeek(step.time, step.paused);
        break;
      case FilmStep::Kind::kRoll:
        sendSeek(step.time, false);
        break;
      case FilmStep::Kind::kShow:
        showPlanShot(step.shot);
        break;
      case FilmStep::Kind::kStartRecording:
        // The graphics are in the scene before the recording's first frame.
        if (recorder.browserSource && services.obsClient != nullptr &&
            services.graphicsServer != nullptr)
          services.obsClient->placeGraphics(graphicsPageUrl());
        askRecorder(RecordRequest::kStart);
        break;
      case FilmStep::Kind::kPauseRecording:
        askRecorder(RecordRequest::kPause);
        break;
      case FilmStep::Kind::kResumeRecording:
        askRecorder(RecordRequest::kResume);
        break;
      case FilmStep::Kind::kStopRecording:
        askRecorder(RecordRequest::kStop);
        break;
      case FilmStep::Kind::kAskVideoTime:
        askRecorder(RecordRequest::kStatus, step.tag);
        break;
      case FilmStep::Kind::kMarkChapter:
        askRecorder(RecordRequest::kChapter, 0, step.text);
        break;
      case FilmStep::Kind::kReady:
        sayReady(step);
        break;
      case FilmStep::Kind::kWriteChapters:
        writeChapters(step.text);
        break;
      case FilmStep::Kind::kObsRecords:
        std::cout << "film: OBS records"
                  << (step.text.empty() ? "" : " into " + step.text)
                  << "; rolling" << std::endl;
        break;
      case FilmStep::Kind::kObsFailed:
        std::cout << "film: " << step.text << std::endl;
        break;
      case FilmStep::Kind::kRecordingLost: {
        const std::string line =
            "film: the recording stopped (" + step.text + "); the film goes on";
        sendFittedMessage("^1" + line);
        std::cout << line << std::endl;
        break;
      }
      case FilmStep::Kind::kRecordingStopped:
        std::cout << "film: the recording was stopped" << std::endl;
        break;
      case FilmStep::Kind::kNoPlayerList:
        std::cout
            << "film: no player list within 1 s; cars go by the plan's ids"
            << std::endl;
        break;
      case FilmStep::Kind::kMoveWaiting:
        // Not on the screen: the video may show it.
        std::cout << "film: waiting for the simulator to reach "
                  << clockText(step.time) << std::endl;
        break;
      case FilmStep::Kind::kMoveRefused:
        sendLocalMessage("^1" + step.text);
        break;
      case FilmStep::Kind::kReplaySpeed: {
        const std::string line = "film: the replay plays at " + step.text +
                                 ": the video will run " + step.text +
                                 " fast; set 1x in the simulator";
        sendFittedMessage(line);
        std::cout << line << std::endl;
        break;
      }
      case FilmStep::Kind::kDone:
        sayDone(step);
        break;
      case FilmStep::Kind::kOver:
        wantCarReports(CarReportUser::kFilm, false);
        break;
      case FilmStep::Kind::kEnded:
        std::cout << "film: " << film.name << " ended: " << step.text
                  << std::endl;
        break;
    }
  }
}

// The connection to OBS as the film's core takes it.
RecorderLink recorderLink() REQUIRES(directorLock) {
  RecorderLink link;
  if (recorder.link == Recorder::Link::kConnecting)
    link.state = RecorderLink::State::kConnecting;
  else if (recorder.link == Recorder::Link::kReady)
    link.state = RecorderLink::State::kReady;
  link.why = recorder.why;
  link.folder = recorder.folder;
  link.chapters = recorder.chapters;
  return link;
}

// The replay time the film goes by: the estimate, in hundredths.
ReplayCs filmNow(std::chrono::steady_clock::time_point now)
    REQUIRES(directorLock) {
  return replayCsOf(replayEstimate.at(now));
}

// Shots are sent this much early: half a tick of replay time, at most
// kMostLeadCs.
ReplayCs filmLead() REQUIRES(directorLock) {
  const double tickCs =
      replayEstimate.speed() *
      std::chrono::duration<double, std::centi>(kTickPeriod).count();
  return std::min(kMostLeadCs, static_cast<ReplayCs>(tickCs / 2));
}

// What a film command's check read: the plan, or why it is refused.
struct FilmFiles {
  bool good = false;
  RacePlan plan;
  std::string error;  // !good: why the film is refused
  // The cars went unchecked, as the race's log was not at hand: why.
  std::optional<std::string> carsUnchecked;
  // The graphics' feed from the race's log, when it was at hand.
  std::shared_ptr<const FilmFeed> feed;
};

// Reads plan |name| and checks that every car of it was a player of its
// race, under the driver's name, when the race's log is at hand (|races|
// null: there is no races folder); a plan whose race is gone is taken as it
// stands. Touches no state of the director.
FilmFiles readFilm(const PlanStore& plans, const RaceStore* races,
                   const std::string& name) {
  FilmFiles files;
  if (!plans.read(name, &files.plan, &files.error))
    return files;
  RaceLog log;
  std::string why;
  if (races == nullptr || !races->read(files.plan.race, &log, &why)) {
    files.carsUnchecked =
        races == nullptr ? std::string("no races folder in this run") : why;
    files.good = true;
    return files;
  }
  files.good = checkPlanCars(files.plan, log.players, plans.planPath(name),
                             &files.error);
  if (files.good)
    files.feed = std::make_shared<const FilmFeed>(analyseRace(std::move(log)));
  return files;
}

// Ends the film that runs, if any, for |why|.
void endRunningFilm(const std::string& why) REQUIRES(directorLock) {
  perform(film.run.end(why));
}

// The film command |check|, its files read: refused, or the film begins.
void beginFilm(const FilmCheck& check, FilmFiles files) REQUIRES(directorLock) {
  if (files.carsUnchecked)
    std::cout << "film: the cars are not checked: " << *files.carsUnchecked
              << std::endl;
  if (!files.good) {
    sendFittedMessage("^1film: " + files.error);
    std::cout << "film refused: " << files.error << std::endl;
    return;
  }
  endRunningFilm("a new film begins");
  switchMode(kFilmMode);
  film.name = check.name;
  film.plan = std::move(files.plan);
  graphicsFeed.film = std::move(files.feed);
  bool records = false;
  std::string recorderOff;
  if (!check.recorderWanted) {
    recorderOff = "/o recorder off";
  } else if (recorder.link == Recorder::Link::kReady ||
             recorder.link == Recorder::Link::kConnecting ||
             connectRecorder()) {
    records = true;
  } else {
    recorderOff = recorder.why;
  }
  film.run = FilmRecordingCore(&film.plan, records, recorderOff);
  perform(film.run.speedReported(replayEstimate.speed()));
  wantCarReports(CarReportUser::kFilm, true);
  IS_TINY players = makeTiny(kPlayerListReqI, TINY_NPL);
  insim.send_packet(&players);
  // Answered after the last player of the list.
  IS_TINY ping = makeTiny(kFilmPingReqI, TINY_PING);
  insim.send_packet(&ping);
  std::cout << "film: " << services.planStore->planPath(check.name) << ": "
            << planSize(film.plan) << std::endl;
  perform(film.run.begin(std::chrono::steady_clock::now()));
}

}  // namespace

void filmCommand(const std::string& name) {
  if (services.planStore == nullptr) {
    sendLocalMessage("^1film: plans are not available in this run");
    std::cout << "film refused: no plans folder in this run" << std::endl;
    return;
  }
  const FilmCheck check{name, recorder.wanted, ++film.lastTicket};
  if (services.filmChecker == nullptr) {
    // No thread to read on: the check is made here.
    beginFilm(check, readFilm(*services.planStore, services.raceStore, name));
    return;
  }
  film.checks.push_back(check);
  if (film.checks.size() == 1)
    services.filmChecker->post(check);
}

bool checkFilm(const RaceStore& races, const PlanStore& plans,
               const FilmCheck& check, std::string* error) {
  FilmFiles files = readFilm(plans, &races, check.name);
  MutexLock lock(&directorLock);
  // Dropped meanwhile (the film ended, or the connection), or the
  // connection is ending and the film will be dropped.
  if (timerStop || film.checks.empty() ||
      film.checks.front().ticket != check.ticket)
    return false;
  film.checks.pop_front();
  const bool good = files.good;
  if (!good)
    *error = files.error;
  beginFilm(check, std::move(files));
  if (!film.checks.empty() && services.filmChecker != nullptr)
    services.filmChecker->post(film.checks.front());
  return good;
}

void filmPlayersAnswered() {
  perform(film.run.playersAnswered(std::chrono::steady_clock::now(),
                                   recorderLink()));
}

void filmStateReported() {
  perform(film.run.speedReported(replayEstimate.speed()));
}

void filmSeekAnswered(const IS_RIP& answer) {
  perform(film.run.moveAnswered(answer.Error, std::chrono::steady_clock::now(),
                                recorderLink()));
}

void filmTick() {
  if (!film.run.running())
    return;
  const auto now = std::chrono::steady_clock::now();
  ReplayAtTick replay;
  replay.paused = isPaused;
  replay.time = filmNow(now);
  replay.lead = filmLead();
  perform(film.run.tick(now, replay, recorderLink()));
}

void endFilm(const std::string& why) {
  for (const FilmCheck& check : film.checks)
    std::cout << "film: " << check.name << " not begun: " << why << std::endl;
  film.checks.clear();
  endRunningFilm(why);
}

void tinyMessage() {
  IS_TINY tiny = currentPacketAs<IS_TINY>();
  if (tiny.SubT == TINY_REPLY && tiny.ReqI == kFilmPingReqI)
    filmPlayersAnswered();
  if (tiny.SubT == TINY_REPLY && tiny.ReqI == kScanPingReqI)
    scanResultsAnswered();
  if (tiny.SubT == TINY_REN)
    graphicsFeed.requests.raceEnded();
}

void filmRecorderNews(const RecorderNews& news) {
  RecordingNews said;
  switch (news.kind) {
    case RecorderNews::Kind::kStarted:
      said.kind = RecordingNews::Kind::kStarted;
      break;
    case RecorderNews::Kind::kResumed:
      said.kind = RecordingNews::Kind::kResumed;
      break;
    case RecorderNews::Kind::kStopped:
      said.kind = RecordingNews::Kind::kStopped;
      break;
    case RecorderNews::Kind::kDuration:
      said.kind = RecordingNews::Kind::kDuration;
      break;
    case RecorderNews::Kind::kFailed:
      said.kind = RecordingNews::Kind::kFailed;
      break;
    default:
      return;  // the connection's own news (recorderTick)
  }
  said.text = news.text;
  said.ms = news.ms;
  said.tag = news.tag;
  perform(film.run.obsSaid(said));
}

void filmRecorderLost(const std::string& why) {
  perform(film.run.obsLost(why));
}
