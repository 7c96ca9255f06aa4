// Filming a plan: "/o film NAME" plays plans/NAME.json exactly as it says,
// by replay time (film_cursor.h). The replay is moved to the first
// stretch's start, paused, with the first shot set; then it rolls, each
// shot is sent as the replay reaches it and each jump between stretches
// moves the replay itself. Nothing reaches the simulator's screen while it
// rolls (it would be in the video); each shot is a console line.
//
// With the recorder (recorder.cc), OBS records the film and the film rolls
// the replay itself once OBS records. At each jump the recording pauses
// before the replay moves, and the replay stands paused at the next
// stretch until OBS records again, so that no frame of the jump is in the
// video. Without it, the user rolls the replay by unpausing it. Either way
// the chapters of the film go to plans/NAME.chapters.txt.
#include <algorithm>
#include <iostream>

#include "director.h"
#include "obs_client.h"
#include "plan_store.h"
#include "race_store.h"

namespace {

// The first shot waits this long for the player list.
constexpr std::chrono::seconds kPlayersWait{1};
// A move of the replay unanswered for this long is taken as done.
constexpr std::chrono::seconds kSeekWait{2};
// Shots are sent up to this much replay time early, at most: half the
// replay time that a tick covers, so that a shot due between two ticks is
// as early at one as it would be late at the next.
constexpr ReplayCs kMostLeadCs = 10;
// OBS has this long to start or resume recording, and to say where the
// video went; the film goes on without it after.
constexpr std::chrono::seconds kRecorderWait{5};
// A recording paused for a jump stays paused at least this long: the
// simulator shows the new place and shot meanwhile, and OBS 29 cannot
// finish a recording whose pause was shorter than a frame.
constexpr std::chrono::milliseconds kShortestPause{250};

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
  film.seekSent = std::chrono::steady_clock::now();
}

// Whether OBS records the film (or is about to, or pauses it for a jump).
bool recordingOn() REQUIRES(directorLock) {
  return film.recording != FilmRecording::kOff &&
         film.recording != FilmRecording::kWaitLink;
}

void askRecorder(RecordRequest request, int tag = 0,
                 const std::string& chapter = "") REQUIRES(directorLock) {
  if (services.obsClient != nullptr)
    services.obsClient->request(request, tag, chapter);
}

// The replay rolls from where it stands paused.
void roll() REQUIRES(directorLock) { sendSeek(film.rollFrom, false); }

// The chapters as far as the film reached, timed in the video: those the
// recorder measured as measured, the others by the plan from the last one
// measured before them.
std::string chaptersSoFar() REQUIRES(directorLock) {
  std::vector<FilmChapter> reached;
  ReplayCs shift = 0;  // video time less plan time, at the last measured
  for (std::size_t i = 0; i < film.chapters.size(); ++i) {
    if (!film.chapterReached[i])
      break;
    FilmChapter chapter = film.chapters[i];
    if (film.chapterVideoCs[i] >= 0)
      shift = film.chapterVideoCs[i] - chapter.time;
    chapter.time += shift;
    reached.push_back(chapter);
  }
  return chaptersText(reached);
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

// The film reached the shot |shot|: the chapter it begins, if any, is
// timed in the video and marked in OBS.
void reachShot(std::size_t shot) REQUIRES(directorLock) {
  for (std::size_t i = 0; i < film.chapters.size(); ++i) {
    if (film.chapters[i].shot != shot || film.chapterReached[i])
      continue;
    film.chapterReached[i] = true;
    if (i == 0) {
      film.chapterVideoCs[i] = 0;
    } else if (recordingOn()) {
      askRecorder(RecordRequest::kStatus, static_cast<int>(i));
      if (recorder.chapters)
        askRecorder(RecordRequest::kChapter, 0, film.chapters[i].title);
    }
  }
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
  reachShot(index);
}

// The film is done: says so, and where the video is.
void finishFilm() REQUIRES(directorLock) {
  std::string line =
      "film: done: " + clockText(planLength(film.plan)) + " filmed";
  if (!film.videoFile.empty())
    line += (film.recordingLost ? "; only a part of it recorded, into "
                                : " into ") +
            film.videoFile;
  sendFittedMessage(line);
  std::cout << line << std::endl;
  if (film.recording != FilmRecording::kOff || film.recordingLost)
    writeChapters(chaptersSoFar());
  film.recording = FilmRecording::kOff;
  film.cursor.reset();
  wantCarReports(CarReportUser::kFilm, false);
}

// The recording stopped while the film ran: said once; the film goes on,
// rolling the replay itself where it waited on OBS.
void loseRecording(const std::string& why) REQUIRES(directorLock) {
  const FilmRecording was = film.recording;
  film.recording = FilmRecording::kOff;
  if (!film.recordingLost) {
    film.recordingLost = true;
    const std::string line =
        "film: the recording stopped (" + why + "); the film goes on";
    sendFittedMessage("^1" + line);
    std::cout << line << std::endl;
  }
  if (was == FilmRecording::kStarting || was == FilmRecording::kResuming) {
    roll();
  } else if (was == FilmRecording::kJumping && film.rollAfterSeek &&
             !film.cursor->seeking()) {
    film.rollAfterSeek = false;
    roll();
  } else if (was == FilmRecording::kStopping) {
    finishFilm();
  }
}

void perform(const std::vector<FilmAction>& actions) REQUIRES(directorLock) {
  // A jump or the end: the recording pauses (or stops) before the next
  // shot is set and the replay moves.
  const bool moves = std::any_of(
      actions.begin(), actions.end(),
      [](const FilmAction& a) { return a.kind != FilmAction::Kind::kShow; });
  if (moves && film.recording == FilmRecording::kRecording) {
    if (film.cursor->done()) {
      askRecorder(RecordRequest::kStop);
      film.recording = FilmRecording::kStopping;
    } else {
      askRecorder(RecordRequest::kPause);
      film.recording = FilmRecording::kJumping;
    }
    film.recorderAsked = std::chrono::steady_clock::now();
  }
  for (const FilmAction& action : actions) {
    switch (action.kind) {
      case FilmAction::Kind::kShow:
        showPlanShot(action.shot);
        break;
      case FilmAction::Kind::kSeekPlaying:
        std::cout << "film: jump to " << clockText(action.time) << std::endl;
        // While OBS records, the replay waits at the next stretch, paused,
        // until OBS records again.
        film.rollFrom = action.time;
        film.rollAfterSeek = film.recording == FilmRecording::kJumping;
        sendSeek(action.time, film.rollAfterSeek);
        break;
      case FilmAction::Kind::kSeekPaused:
        sendSeek(action.time, true);
        break;
    }
  }
  if (film.cursor && film.cursor->done() &&
      film.recording != FilmRecording::kStopping)
    finishFilm();
}

// The film is ready once the replay stands at its start, answered, with
// the first shot set, and the recorder has answered. With OBS it starts
// recording; without, the user rolls the replay.
void announceReadyWhenSo() REQUIRES(directorLock) {
  if (film.announced || film.waitingForPlayers || film.cursor->seeking())
    return;
  if (film.recording == FilmRecording::kWaitLink) {
    if (recorder.link == Recorder::Link::kConnecting)
      return;
    if (recorder.link != Recorder::Link::kReady) {
      film.recording = FilmRecording::kOff;
      film.recorderOff = recorder.why;
    }
  }
  film.announced = true;
  std::string line = "film: " + film.name + " ready: " + planSize(film.plan);
  if (film.recording == FilmRecording::kWaitLink) {
    askRecorder(RecordRequest::kStart);
    film.recording = FilmRecording::kStarting;
    film.recorderAsked = std::chrono::steady_clock::now();
    line += "; OBS records into " +
            (recorder.folder.empty() ? std::string("its folder")
                                     : recorder.folder) +
            ", then the replay rolls";
  } else {
    line += "; unpause the replay to roll; recorder off: " + film.recorderOff;
    writeChapters(chaptersText(film.chapters));
  }
  sendFittedMessage(line);
  std::cout << line << std::endl;
}

// The simulator answered the film's move of the replay (or it was taken
// as done): a jump made while recording waits for OBS to record again.
void seekDone() REQUIRES(directorLock) {
  film.cursor->seekAnswered();
  // A jump made while recording rolls once the recording runs again
  // (resumeAfterJump); otherwise now.
  if (film.rollAfterSeek && film.recording != FilmRecording::kJumping) {
    film.rollAfterSeek = false;
    roll();
  }
  announceReadyWhenSo();
}

// Paused for a jump: once the simulator has answered the move and the
// pause has lasted long enough, the recording runs again.
void resumeAfterJump(std::chrono::steady_clock::time_point now)
    REQUIRES(directorLock) {
  if (!film.rollAfterSeek || film.cursor->seeking() ||
      now - film.recorderAsked < kShortestPause)
    return;
  film.rollAfterSeek = false;
  askRecorder(RecordRequest::kResume);
  film.recording = FilmRecording::kResuming;
  film.recorderAsked = now;
}

// OBS took too long to do what the film waits for: the film goes on
// without it.
void recorderTimedOut() REQUIRES(directorLock) {
  switch (film.recording) {
    case FilmRecording::kStarting:
      // A recording that starts later is stopped.
      askRecorder(RecordRequest::kStop);
      loseRecording("OBS did not start recording within 5 s");
      break;
    case FilmRecording::kResuming:
      askRecorder(RecordRequest::kStop);
      loseRecording("OBS did not record again within 5 s");
      break;
    case FilmRecording::kStopping:
      finishFilm();
      break;
    default:
      break;
  }
}

void sendFirstShot() REQUIRES(directorLock) {
  film.waitingForPlayers = false;
  perform(film.cursor->showFirstShot());
  announceReadyWhenSo();
}

// The replay time the film goes by: the estimate, in hundredths.
ReplayCs filmNow() REQUIRES(directorLock) {
  return replayCsOf(replayEstimate.at(std::chrono::steady_clock::now()));
}

// Shots are sent this much early: half a tick of replay time, at most
// kMostLeadCs.
ReplayCs filmLead() REQUIRES(directorLock) {
  const double tickCs =
      replayEstimate.speed() *
      std::chrono::duration<double, std::centi>(kTickPeriod).count();
  return std::min(kMostLeadCs, static_cast<ReplayCs>(tickCs / 2));
}

// Every car of |plan| was a player of its race, under the driver's name,
// when the race's log is at hand; a plan whose race is gone is taken as it
// stands.
bool checkCars(const RacePlan& plan, const std::string& name,
               std::string* error) REQUIRES(directorLock) {
  RaceLog log;
  std::string why;
  if (services.raceStore == nullptr ||
      !services.raceStore->read(plan.race, &log, &why)) {
    std::cout << "film: the cars are not checked: "
              << (services.raceStore == nullptr ? "no races folder in this run"
                                                : why)
              << std::endl;
    return true;
  }
  return checkPlanCars(plan, log.players, services.planStore->planPath(name),
                       error);
}

}  // namespace

void filmCommand(const std::string& name) {
  std::string error;
  RacePlan plan;
  if (services.planStore == nullptr) {
    sendLocalMessage("^1film: plans are not available in this run");
    std::cout << "film refused: no plans folder in this run" << std::endl;
    return;
  }
  if (!services.planStore->read(name, &plan, &error) ||
      !checkCars(plan, name, &error)) {
    sendFittedMessage("^1film: " + error);
    std::cout << "film refused: " << error << std::endl;
    return;
  }
  endFilm("a new film begins");
  switchMode(kFilmMode);
  film.name = name;
  film.plan = std::move(plan);
  film.cursor.emplace(&film.plan);
  film.chapters = chaptersOf(film.plan);
  film.chapterReached.assign(film.chapters.size(), false);
  film.chapterVideoCs.assign(film.chapters.size(), -1);
  film.rollFrom = film.plan.stretches.front().from;
  if (!recorder.wanted) {
    film.recorderOff = "/o recorder off";
  } else if (recorder.link == Recorder::Link::kReady ||
             recorder.link == Recorder::Link::kConnecting ||
             connectRecorder()) {
    film.recording = FilmRecording::kWaitLink;
  } else {
    film.recorderOff = recorder.why;
  }
  wantCarReports(CarReportUser::kFilm, true);
  IS_TINY players = makeTiny(kPlayerListReqI, TINY_NPL);
  insim.send_packet(&players);
  // Answered after the last player of the list.
  IS_TINY ping = makeTiny(kFilmPingReqI, TINY_PING);
  insim.send_packet(&ping);
  film.waitingForPlayers = true;
  film.announced = false;
  film.playersAsked = std::chrono::steady_clock::now();
  std::cout << "film: " << services.planStore->planPath(name) << ": "
            << planSize(film.plan) << std::endl;
  perform(film.cursor->begin());
}

void filmPlayersAnswered() {
  if (film.cursor && film.waitingForPlayers)
    sendFirstShot();
}

void filmSeekAnswered(const IS_RIP& answer) {
  if (!film.cursor || !film.cursor->seeking())
    return;
  // 1 is "already there".
  if (answer.Error > 1) {
    const std::string line =
        "film: the simulator could not move the replay "
        "(error " +
        std::to_string(unsigned{answer.Error}) + "); the film ends";
    sendLocalMessage("^1" + line);
    endFilm(line);
    return;
  }
  seekDone();
}

void filmTick() {
  if (!film.cursor)
    return;
  const auto now = std::chrono::steady_clock::now();
  switch (film.recording) {
    case FilmRecording::kWaitLink:
      announceReadyWhenSo();
      break;
    case FilmRecording::kJumping:
      resumeAfterJump(now);
      break;
    case FilmRecording::kStarting:
    case FilmRecording::kResuming:
    case FilmRecording::kStopping:
      if (now - film.recorderAsked >= kRecorderWait)
        recorderTimedOut();
      return;
    default:
      break;
  }
  if (!film.cursor)
    return;
  if (film.waitingForPlayers) {
    if (now - film.playersAsked < kPlayersWait)
      return;
    std::cout << "film: no player list within 1 s; cars go by the plan's ids"
              << std::endl;
    sendFirstShot();
  }
  if (film.cursor->seeking() && now - film.seekSent >= kSeekWait) {
    std::cout << "film: the move of the replay was not answered; going on"
              << std::endl;
    seekDone();
  }
  if (isPaused)
    return;
  perform(film.cursor->advance(filmNow(), filmLead()));
}

void endFilm(const std::string& why) {
  if (!film.cursor)
    return;
  if (recordingOn()) {
    askRecorder(RecordRequest::kStop);
    std::cout << "film: the recording was stopped" << std::endl;
    writeChapters(chaptersSoFar());
  }
  film.recording = FilmRecording::kOff;
  film.cursor.reset();
  film.waitingForPlayers = false;
  wantCarReports(CarReportUser::kFilm, false);
  std::cout << "film: " << film.name << " ended: " << why << std::endl;
}

void tinyMessage() {
  IS_TINY tiny = currentPacketAs<IS_TINY>();
  if (tiny.SubT == TINY_REPLY && tiny.ReqI == kFilmPingReqI)
    filmPlayersAnswered();
}

void filmRecorderNews(const RecorderNews& news) {
  if (!film.cursor)
    return;
  switch (news.kind) {
    case RecorderNews::Kind::kStarted:
      if (film.recording != FilmRecording::kStarting)
        return;
      film.videoFile = news.text;
      film.recording = FilmRecording::kRecording;
      std::cout << "film: OBS records"
                << (news.text.empty() ? "" : " into " + news.text)
                << "; rolling" << std::endl;
      roll();
      break;
    case RecorderNews::Kind::kResumed:
      if (film.recording != FilmRecording::kResuming)
        return;
      film.recording = FilmRecording::kRecording;
      roll();
      break;
    case RecorderNews::Kind::kDuration:
      if (news.tag > 0 &&
          static_cast<std::size_t>(news.tag) < film.chapters.size())
        film.chapterVideoCs[static_cast<std::size_t>(news.tag)] =
            static_cast<ReplayCs>(news.ms / 10);
      break;
    case RecorderNews::Kind::kStopped:
      if (film.recording == FilmRecording::kStopping) {
        if (!news.text.empty())
          film.videoFile = news.text;
        finishFilm();
      } else if (recordingOn()) {
        loseRecording("OBS stopped it");
      }
      break;
    case RecorderNews::Kind::kFailed:
      std::cout << "film: " << news.text << std::endl;
      if (film.recording == FilmRecording::kJumping) {
        // The pause failed: the recording runs on through the jump.
        film.recording = FilmRecording::kRecording;
        if (film.rollAfterSeek && !film.cursor->seeking()) {
          film.rollAfterSeek = false;
          roll();
        }
      } else if (film.recording == FilmRecording::kStarting ||
                 film.recording == FilmRecording::kResuming)
        loseRecording(news.text);
      else if (film.recording == FilmRecording::kStopping)
        finishFilm();
      break;
    default:
      break;
  }
}

void filmRecorderLost(const std::string& why) {
  if (film.cursor && recordingOn())
    loseRecording(why);
}
