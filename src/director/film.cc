// Filming a plan: "/o film NAME" plays plans/NAME.json exactly as it says,
// by replay time (film_cursor.h). The replay is moved to the first
// stretch's start, paused, with the first shot set; once the user unpauses
// it, each shot is sent as the replay reaches it and each jump between
// stretches moves the replay itself. Nothing reaches the simulator's screen
// while it rolls (it would be in the video); each shot is a console line.
#include <algorithm>
#include <iostream>

#include "director.h"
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

// "m:ss" of |cs| hundredths.
std::string clockText(ReplayCs cs) {
  const ReplayCs seconds = cs / 100;
  std::string s = std::to_string(seconds % 60);
  return std::to_string(seconds / 60) + (s.size() < 2 ? ":0" : ":") + s;
}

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

// The car of a car shot: its driver's car in the race now, found by name;
// the file's PLID when no car of the race has that name.
byte carOf(const PlanShot& shot) REQUIRES(directorLock) {
  const byte plid = racePicture.playerNamed(shot.driver);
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
    line += racePicture.nameOf(plid);
    const CompCar* car = racePicture.latestCar(plid);
    if (car != nullptr && car->Position != 0)
      line += " P" + std::to_string(unsigned{car->Position});
    line += std::string(" ") + cameraKindName(shot.camera);
  }
  if (!shot.why.empty())
    line += ": " + shot.why;
  std::cout << line << std::endl;
}

void perform(const std::vector<FilmAction>& actions) REQUIRES(directorLock) {
  for (const FilmAction& action : actions) {
    switch (action.kind) {
      case FilmAction::Kind::kShow:
        showPlanShot(action.shot);
        break;
      case FilmAction::Kind::kSeekPlaying:
        std::cout << "film: jump to " << clockText(action.time) << std::endl;
        sendSeek(action.time, false);
        break;
      case FilmAction::Kind::kSeekPaused:
        sendSeek(action.time, true);
        break;
    }
  }
  if (film.cursor && film.cursor->done()) {
    const std::string line =
        "film: done: " + clockText(planLength(film.plan)) + " filmed";
    sendLocalMessage(line);
    std::cout << line << std::endl;
    film.cursor.reset();
    wantCarReports(CarReportUser::kFilm, false);
  }
}

// The film is ready once the replay stands at its start, answered, with
// the first shot set.
void announceReadyWhenSo() REQUIRES(directorLock) {
  if (film.announced || film.waitingForPlayers || film.cursor->seeking())
    return;
  film.announced = true;
  const std::string line = "film: " + film.name +
                           " ready: " + planSize(film.plan) +
                           "; unpause the replay to roll";
  sendFittedMessage(line);
  std::cout << line << std::endl;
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
  if (raceStore == nullptr || !raceStore->read(plan.race, &log, &why)) {
    std::cout << "film: the cars are not checked: "
              << (raceStore == nullptr ? "no races folder in this run" : why)
              << std::endl;
    return true;
  }
  return checkPlanCars(plan, log.players, planStore->planPath(name), error);
}

}  // namespace

void filmCommand(const std::string& name) {
  std::string error;
  RacePlan plan;
  if (planStore == nullptr) {
    sendLocalMessage("^1film: plans are not available in this run");
    std::cout << "film refused: no plans folder in this run" << std::endl;
    return;
  }
  if (!planStore->read(name, &plan, &error) || !checkCars(plan, name, &error)) {
    sendFittedMessage("^1film: " + error);
    std::cout << "film refused: " << error << std::endl;
    return;
  }
  endFilm("a new film begins");
  switchMode(kFilmMode);
  film.name = name;
  film.plan = std::move(plan);
  film.cursor.emplace(&film.plan);
  wantCarReports(CarReportUser::kFilm, true);
  IS_TINY players = makeTiny(kPlayerListReqI, TINY_NPL);
  insim.send_packet(&players);
  // Answered after the last player of the list.
  IS_TINY ping = makeTiny(kFilmPingReqI, TINY_PING);
  insim.send_packet(&ping);
  film.waitingForPlayers = true;
  film.announced = false;
  film.playersAsked = std::chrono::steady_clock::now();
  std::cout << "film: " << planStore->planPath(name) << ": "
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
  film.cursor->seekAnswered();
  announceReadyWhenSo();
}

void filmTick() {
  if (!film.cursor)
    return;
  const auto now = std::chrono::steady_clock::now();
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
    film.cursor->seekAnswered();
    announceReadyWhenSo();
  }
  if (isPaused)
    return;
  perform(film.cursor->advance(filmNow(), filmLead()));
}

void endFilm(const std::string& why) {
  if (!film.cursor)
    return;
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
