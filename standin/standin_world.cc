/*
 * Plays the simulator's end of an InSim link: it answers the records a program sends, and runs a
 * replay clock, a camera, the view and, if asked, a race of its own. Packets come in through the
 * responder set on the simulator link, while pump, called again and again, does what depends on
 * time: moves that land, keep-alives, car rounds and race events. Both work on state guarded by
 * mu_; notices are queued under that lock and handed to the sink once it is released. A link has
 * to open with IS_ISI, which resets what belongs to the link, and connectionClosed makes the world
 * ready for the next one.
 */
#include "standin_world.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "insim_util.h"
#include "number_text.h"
#include "standin_cars.h"

namespace {

// How many of the program's screen messages and timeline entries are kept;
// older ones are dropped so that a long session stays small.
constexpr std::size_t kMessagesKept = 200;
constexpr std::size_t kTimelineKept = 50000;

// A connection that has not sent its IS_ISI after this long is not an InSim
// program.
constexpr std::int64_t kGreetingTimeoutMs = 10000;

// The interval the simulator takes for |askedMs|: none for 0, and within
// the least and the most it documents otherwise.
unsigned takenReportInterval(std::uint32_t askedMs) {
  if (askedMs == 0)
    return 0;
  return static_cast<unsigned>(std::clamp<std::uint32_t>(
      askedMs, kLeastReportIntervalMs, kMostReportIntervalMs));
}

// After this long without a tracking move, or without a path view, a run of
// them counts as ended.
constexpr std::int64_t kRunQuietMs = 1500;

// IS_ISI Flags: the program wants IS_CON reports of contacts between cars.
constexpr word kIsiContacts = 64;

// The race is judged at least this often (hundredths of replay time) for
// what the screen showed of it.
constexpr std::uint32_t kWatchStep = 5;

// Counts from an arbitrary point, so only differences mean anything; the world subtracts origin_
// to get times that start at 0. The steady clock is used because it does not jump when the system
// time is set.
std::int64_t steadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Sizes a record may have on the wire, for the records the stand-in reads:
// those the program sends. Other types are taken at any size (and ignored).
bool sizeFits(byte type, std::size_t size) {
  // A most of 0 marks a type without a size limit here, which lets it through to be ignored later
  // rather than end the link.
  SizeRange sizes = sentSizes(type);
  return sizes.most == 0 || (size >= sizes.least && size <= sizes.most);
}

// Serves the text of the size failure, where a type without a name here still shows by its number.
const char* recordName(byte type) {
  switch (type) {
    case ISP_ISI:
      return "IS_ISI";
    case ISP_TINY:
      return "IS_TINY";
    case ISP_SMALL:
      return "IS_SMALL";
    case ISP_SCC:
      return "IS_SCC";
    case ISP_CPP:
      return "IS_CPP";
    case ISP_RIP:
      return "IS_RIP";
    case ISP_BFN:
      return "IS_BFN";
    case ISP_MSL:
      return "IS_MSL";
    case ISP_BTN:
      return "IS_BTN";
    case ISP_MTC:
      return "IS_MTC";
    default:
      return "packet";
  }
}

}  // namespace

// ---- StandInWorld ----

StandInWorld::StandInWorld(StandInSim* sim, const WorldOptions& options)
    : sim_(sim),
      options_(options),
      origin_(steadyMs()),
      race_(options.race ? std::make_unique<const Race>() : nullptr),
      clock_(race_ ? race_->replayLength() : options.replayLength),
      cars_([path = CarPath(kBuiltInCars)](std::uint32_t replayTime) {
        return path.reportRound(replayTime);
      }),
      tally_(race_.get()),
      lastCamera_(zeroed<IS_CPP>()) {
  {
    MutexLock lock(&mu_);
    // The replay stands at its start until the first IS_ISI or the user's resume sets it going.
    // The members above are initialised in the order the class declares them, so race_ has to be
    // declared ahead of clock_ and tally_, which read it.
    clock_.pause(0);
    if (race_) {
      // The reporter holds a plain pointer into race_, which stays valid because race_ is const
      // and lives as long as the world does.
      cars_ = [race = race_.get()](std::uint32_t replayTime) {
        return race->reportRound(replayTime);
      };
      viewPlid_ = race_->at(0).cars.front().plid;  // the leader
    } else {
      // Without a race the view starts on the first car of the first round; if that round is
      // empty, viewPlid_ keeps its default.
      std::vector<IS_MCI> round = cars_(0);
      if (!round.empty() && round[0].NumC > 0)
        viewPlid_ = round[0].Info[0].PLID;
    }
  }
  // Set last, so that a packet can't reach the world before its clock, cars and view are in place.
  sim_->setResponder(
      [this](StandInSim&, const SimPacket& packet) { onPacket(packet); });
}

// The responder captures this, so it has to be taken off the link before the members it uses are
// destroyed.
StandInWorld::~StandInWorld() { sim_->setResponder(nullptr); }

std::int64_t StandInWorld::nowMs() const {
  MutexLock lock(&mu_);
  return nowLocked();
}

// For callers that already hold mu_; nowMs takes the lock itself. In manual time the value stands
// still until advance is called, so time limits and replay positions can be stepped exactly;
// otherwise it is the milliseconds since construction.
std::int64_t StandInWorld::nowLocked() const {
  return options_.manualTime ? manualMs_ : steadyMs() - origin_;
}

// While a move is under way its run tells the position and clock_ is out of date, so code that
// wants the replay time has to ask here and not clock_. The position switches back to clock_ as
// soon as move_ is reset.
std::uint32_t StandInWorld::replayNow() const {
  return move_ ? move_->run.at(nowLocked()) : clock_.at(nowLocked());
}

// Moves the time on but does no work by itself: what has come due happens at the next pump or
// packet. Without manual time the call has no effect.
void StandInWorld::advance(std::int64_t ms) {
  MutexLock lock(&mu_);
  if (options_.manualTime)
    manualMs_ += ms;
}

void StandInWorld::setCarReporter(CarReporter reporter) {
  MutexLock lock(&mu_);
  cars_ = std::move(reporter);
}

void StandInWorld::setNoticeSink(NoticeSink sink) {
  MutexLock lock(&sinkMu_);
  sink_ = std::move(sink);
}

// Only queues the line, as the callers hold mu_; flushNotices delivers it later.
void StandInWorld::notice(const std::string& line) { notices_.push_back(line); }

// Must be called without mu_, since it takes that lock itself, after sinkMu_. Holding sinkMu_ to
// the end keeps the batches of two threads in order. The sink runs without mu_, so it may read the
// world, but it must not call setNoticeSink, pump or another method that flushes, as those take
// sinkMu_ again.
void StandInWorld::flushNotices() {
  MutexLock sinkLock(&sinkMu_);
  std::vector<std::string> lines;
  {
    MutexLock lock(&mu_);
    lines.swap(notices_);
  }
  if (sink_)
    for (const std::string& line : lines)
      sink_(line);
}

// Looks for passed stamps first, so that a stamp the replay reached before this event also stands
// before it in the timeline.
void StandInWorld::record(TimelineEntry entry) {
  watchStamps();
  append(std::move(entry));
}

// Adds an entry without looking for stamps, which lets watchStamps use it without calling itself.
// The sequence number goes on counting when old entries are dropped, so a reader can tell that
// some are gone. wallMs counts from the latest IS_ISI.
void StandInWorld::append(TimelineEntry entry) {
  entry.seq = ++recorded_;
  entry.wallMs = nowLocked() - connectedMs_;
  entry.replay = replayNow();
  timeline_.push_back(std::move(entry));
  if (timeline_.size() > kTimelineKept)
    timeline_.pop_front();
}

// Reports the captures whose stamps the replay has played over since the last look. The stretch
// leaves out its start and takes in its end: from 1000 to 1005 it covers 1001 to 1005, so a stamp
// is not reported twice. Call it before changing the clock's speed or pause, or the camera,
// because it works out from their present state when a stamp was reached and what the camera
// showed then.
void StandInWorld::watchStamps() {
  std::int64_t now = nowLocked();
  if (clock_.paused() || move_) {
    // Nothing is passed while the replay stands or is on its way somewhere,
    // and a stamp it stands on is passed when it plays on.
    watchedMs_ = now;
    return;
  }
  std::uint32_t replay = clock_.at(now);
  if (watchedMs_ >= 0 && replay > watchedReplay_) {
    for (auto it = captures_.upper_bound(watchedReplay_);
         it != captures_.end() && it->first <= replay; ++it) {
      // Nothing changed since the last look, so the clock tells when the
      // replay was there, and the camera where it was then.
      std::int64_t at = std::max(watchedMs_, clock_.reaches(it->first));
      TimelineEntry entry{};
      entry.kind = TimelineEntry::Kind::kAtStamp;
      entry.view = camera_.viewAt(at);
      entry.target = it->second.view;
      entry.number = it->second.number;
      entry.stamp = it->first;
      append(entry);
      notice("stamp: the replay passed capture #" +
             std::to_string(entry.number) + " at " +
             replayTimeText(entry.stamp) + "; the camera was at " +
             positionText(entry.view.Pos));
    }
  }
  watchedMs_ = now;
  watchedReplay_ = replay;
}

// Call it after the clock has jumped; the stamps jumped over do not count as passed. Landing on
// 500 sets the mark to 499, so a stamp at 500 is reported once the replay plays on. The test for 0
// keeps the unsigned subtraction from wrapping.
void StandInWorld::restartStampWatch() {
  watchedMs_ = nowLocked();
  std::uint32_t replay = clock_.at(watchedMs_);
  // A stamp the replay landed on is passed once it plays on from there.
  watchedReplay_ = replay > 0 ? replay - 1 : 0;
}

// Keeps the first reason, since later ones tend to follow from it. Nothing is closed here:
// handlePacket stops serving, pump returns false with the reason, and connectionClosed clears it.
void StandInWorld::fail(const std::string& why) {
  if (failure_.empty())
    failure_ = why;
}

// ---- Packets from the program ----

void StandInWorld::onPacket(const SimPacket& packet) {
  {
    MutexLock lock(&mu_);
    handlePacket(packet);
  }
  flushNotices();
}

void StandInWorld::handlePacket(const SimPacket& packet) {
  // A move that has come due lands first, so that the packet meets the replay where it should be
  // by now. Then the stamps are looked at, while the camera and clock are still as they were
  // before this packet.
  finishMoveIfDue();
  watchStamps();
  if (!failure_.empty())
    return;  // the link is ending; nothing more is served
  byte type = packet.type();
  std::size_t size = packet.bytes.size();
  // Records are whole 4-byte words, so 30 bytes are refused for any type, while 32 pass if the
  // type's own range allows them. The check comes before any field is read.
  if (size % 4 != 0 || !sizeFits(type, size)) {
    fail(std::string("the program sent an ") + recordName(type) + " (type " +
         std::to_string(type) + ") of " + std::to_string(size) +
         " bytes, which is not InSim 5");
    return;
  }
  // Taken at any time, so a second IS_ISI on the same link starts the counts afresh as well.
  if (type == ISP_ISI) {
    IS_ISI isi = packet.as<IS_ISI>();
    greeted_ = true;
    waitingSinceMs_ = -1;
    program_ = packet.text(offsetof(IS_ISI, IName), sizeof(isi.IName));
    linkFlags_ = isi.Flags;
    connectedMs_ = nowLocked();
    // Set to none first, so that setReportInterval below sees the program's interval as a new one
    // and puts the first round one interval from now.
    reportIntervalMs_ = 0;
    nextMciMs_ = connectedMs_;
    nextKeepaliveMs_ = connectedMs_ + options_.keepalivePeriodMs;
    keepalivesDue_.clear();
    keepalivesSent_ = keepalivesAnswered_ = 0;
    reportSets_ = 0;
    // -1 means that no run is under way. The counts are zeroed here because connectionClosed
    // resets only the times.
    lastTrackingMs_ = -1;
    trackingMoves_ = 0;
    lastPathMs_ = -1;
    pathViews_ = 0;
    lastReplayInfo_ = 0;  // what a program knows before it first asks
    lastCamera_ = zeroed<IS_CPP>();
    if (!replayStarted_) {
      // The replay starts with the first program, so that a session
      // script's times and the replay's line up.
      replayStarted_ = true;
      clock_.resume(connectedMs_);
    }
    TimelineEntry entry{};
    entry.kind = TimelineEntry::Kind::kConnect;
    entry.text = program_;
    record(entry);
    notice("program \"" + program_ + "\" said hello (IS_ISI flags " +
           std::to_string(isi.Flags) + ", prefix '" +
           std::string(1, isi.Prefix ? static_cast<char>(isi.Prefix) : ' ') +
           "')");
    setReportInterval(isi.Interval);
    sendState(0);
    // The players of the race, as at its start; its events from now on.
    sendPlayers(0);
    // Events up to this moment are not told to the program, which has just been given the players
    // as they stand. The viewing tally starts at zero for each program.
    raceToldUntil_ = watchedUntil_ = replayNow();
    tally_.reset();
    return;
  }
  if (!greeted_) {
    fail("the program did not open with IS_ISI (its first packet has type " +
         std::to_string(type) + ")");
    return;
  }
  switch (type) {
    case ISP_TINY:
      handleTiny(packet);
      break;
    case ISP_SMALL:
      handleSmall(packet);
      break;
    case ISP_SCC:
      handleCarCamera(packet.as<IS_SCC>());
      break;
    case ISP_CPP:
      handleCamera(packet.as<IS_CPP>());
      break;
    case ISP_RIP:
      handleSeek(packet.as<IS_RIP>());
      break;
    case ISP_BFN:
      handleButtonFunction(packet.as<IS_BFN>());
      break;
    case ISP_BTN:
      handleButton(packet);
      break;
    case ISP_MSL:
      handleMessage(packet.text(offsetof(IS_MSL, Msg), sizeof(IS_MSL::Msg)));
      break;
    case ISP_MTC:
      handleMessage(packet.text(offsetof(IS_MTC, Text), sizeof(IS_MTC::Text)));
      break;
    default:
      // One notice for each type on a link is enough; connectionClosed empties the list, so the
      // next program is told of again.
      if (std::find(unknownTypes_.begin(), unknownTypes_.end(), type) ==
          unknownTypes_.end()) {
        unknownTypes_.push_back(type);
        notice("ignoring packets of type " + std::to_string(type) +
               " from the program");
      }
  }
}

void StandInWorld::handleTiny(const SimPacket& packet) {
  byte reqi = packet.reqi();
  switch (packet.byte3()) {
    case TINY_NONE:
      // Keep-alives carry no number, so an answer is matched to the oldest one still open. A
      // TINY_NONE that comes when none is open changes nothing.
      if (!keepalivesDue_.empty()) {
        keepalivesDue_.pop_front();
        ++keepalivesAnswered_;
      }
      break;
    case TINY_SCP: {
      // camera_ knows where the camera is, but the car, the in-game camera and the free view are
      // kept by the world and can change without a camera move. They are written over the stored
      // view, and the free-view bit is cleared before it is set, so that an old value does not
      // remain.
      IS_CPP view = camera_.viewAt(nowLocked());
      view.ReqI = reqi;
      view.ViewPLID = viewPlid_;
      view.InGameCam = inGameCam_;
      view.Flags = static_cast<word>((view.Flags & ~kCppFreeView) |
                                     (freeView_ ? kCppFreeView : 0));
      sim_->sendRecord(view);
      // A request with kPlaceCameraReqI goes into the timeline but not into captures_, so
      // watchStamps has no stamp to report for it.
      TimelineEntry entry{};
      entry.kind = TimelineEntry::Kind::kCapture;
      entry.view = view;
      entry.reqi = reqi;
      if (reqi != kPlaceCameraReqI) {
        // The program stamps the view with the last replay time it was
        // told, which came before this answer.
        entry.number = static_cast<int>(captures_.size()) + 1;
        captures_.insert({lastReplayInfo_, Capture{entry.number, view}});
      }
      record(entry);
      break;
    }
    case TINY_RIP:
      sendReplayInfo(reqi);
      break;
    case TINY_SST:
      sendState(reqi);
      break;
    // A request without a ReqI is not answered.
    case TINY_MCI:
      if (reqi != 0)
        sendCarRound(reqi);
      break;
    case TINY_NPL:
      if (reqi != 0)
        sendPlayers(reqi);
      break;
    case TINY_RST:
      if (reqi != 0)
        sendRaceStart(reqi);
      break;
    case TINY_RES:
      if (reqi != 0)
        sendResults(reqi);
      break;
    case TINY_PING: {
      IS_TINY reply = makeTiny(reqi, TINY_REPLY);
      sim_->sendRecord(reply);
      break;
    }
    case TINY_CLOSE:
      // The failure only marks the link as ending; the next pump returns false with this reason.
      fail("the program closed the link (TINY_CLOSE)");
      break;
    default:
      break;
  }
}

void StandInWorld::handleSmall(const SimPacket& packet) {
  IS_SMALL small = packet.as<IS_SMALL>();
  if (small.SubT == SMALL_NLI)
    setReportInterval(small.UVal);
}

void StandInWorld::setReportInterval(std::uint32_t askedMs) {
  // The interval is compared after clamping, so two requests that come to the same interval count
  // as no change. Going from one running interval to another leaves nextMciMs_ alone: the round
  // already planned still comes at its old time, and the new interval counts from there.
  unsigned taken = takenReportInterval(askedMs);
  if (taken == reportIntervalMs_)
    return;
  // Reports start one interval after they are asked for.
  if (reportIntervalMs_ == 0)
    nextMciMs_ = nowLocked() + taken;
  reportIntervalMs_ = taken;
  TimelineEntry entry{};
  entry.kind = TimelineEntry::Kind::kReports;
  entry.number = static_cast<int>(taken);
  record(entry);
  notice(taken == 0 ? std::string("car reports: stopped")
                    : "car reports: every " + std::to_string(taken) + " ms");
}

// Each camera packet enters the timeline, but notices are kept few: a tracking or path run is told
// of at its start and, by pump, at its end, and a repeated view not at all. The tests run in that
// order, so lastCamera_ holds the last view that belonged to neither kind of run.
void StandInWorld::handleCamera(const IS_CPP& cpp) {
  std::int64_t now = nowLocked();
  camera_.moveTo(now, cpp);
  // The packet names the car and the in-game camera to show when it leaves
  // the free camera; 255 leaves each as it is.
  byte plid = cpp.ViewPLID != kViewUnchanged && carInRace(cpp.ViewPLID)
                  ? cpp.ViewPLID
                  : viewPlid_;
  // A car that is not in the race or a camera above kViewCustom also leaves things as they are,
  // without the notice that handleCarCamera gives for the same case.
  byte inGameCam = cpp.InGameCam <= kViewCustom ? cpp.InGameCam : inGameCam_;
  changeView(plid, inGameCam, (cpp.Flags & kCppFreeView) != 0,
             ViewCause::kProgram);
  TimelineEntry entry{};
  entry.kind = TimelineEntry::Kind::kCamera;
  entry.view = cpp;
  entry.reqi = cpp.ReqI;
  record(entry);

  if (cpp.ReqI == kTrackingMoveReqI) {
    if (lastTrackingMs_ < 0)
      notice("tracking: the program is turning the camera at " +
             positionText(cpp.Pos) + " towards a car (IS_CPP ReqI " +
             std::to_string(kTrackingMoveReqI) + ")");
    lastTrackingMs_ = now;
    ++trackingMoves_;
    return;
  }
  if (isPathView(cpp)) {
    if (lastPathMs_ < 0)
      notice(
          "path: the program is moving the camera along a path, a view "
          "on every tick (IS_CPP ReqI " +
          std::to_string(kPathViewReqI) + ") from replay " +
          replayTimeText(replayNow()));
    lastPathMs_ = now;
    ++pathViews_;
    return;
  }
  if (sameView(cpp, lastCamera_))
    return;  // the same camera again, as a director repeats a due camera
  lastCamera_ = cpp;
  notice("camera: the program moved the camera to " + positionText(cpp.Pos) +
         ", heading " + fixedText(angleDegrees(cpp.H, false), 0) +
         " deg, over " + std::to_string(cpp.Time) + " ms (ReqI " +
         std::to_string(cpp.ReqI) + ") at replay " +
         replayTimeText(replayNow()));
}

void StandInWorld::handleCarCamera(const IS_SCC& scc) {
  byte plid = viewPlid_, inGameCam = inGameCam_;
  if (scc.ViewPLID != kViewUnchanged) {
    if (carInRace(scc.ViewPLID))
      plid = scc.ViewPLID;
    else
      notice("IS_SCC: there is no car " + std::to_string(scc.ViewPLID) +
             " in the race; the view stays on " + carName(viewPlid_));
  }
  if (scc.InGameCam != kViewUnchanged) {
    if (scc.InGameCam <= kViewCustom)
      inGameCam = scc.InGameCam;
    else
      notice("IS_SCC: there is no in-game camera " +
             std::to_string(scc.InGameCam) + "; the camera stays");
  }
  // IS_SCC names only a car and an in-game camera, so the free view is passed on as it is.
  changeView(plid, inGameCam, freeView_, ViewCause::kProgram);
}

void StandInWorld::changeView(byte plid, byte inGameCam, bool freeView,
                              ViewCause cause) {
  // Without this, a director that repeats its view would get a state packet and a timeline entry
  // each time.
  if (plid == viewPlid_ && inGameCam == inGameCam_ && freeView == freeView_)
    return;
  watchRace();  // what came before counts for the view before
  // Turning the free view on or off alone is no switch. Below, only switches by the program are
  // counted, not those by the user or the simulator.
  bool switched = plid != viewPlid_ || inGameCam != inGameCam_;
  viewPlid_ = plid;
  inGameCam_ = inGameCam;
  freeView_ = freeView;
  if (greeted_)
    sendState(0);
  if (!race_)
    return;
  RaceMoment moment = race_->at(replayNow());
  tally_.look(moment, shownCar());
  if (switched && cause == ViewCause::kProgram)
    tally_.switched();
  TimelineEntry entry{};
  entry.kind = TimelineEntry::Kind::kView;
  entry.plid = plid;
  entry.number = moment.position(plid);
  entry.camera = inGameCam;
  entry.freeView = freeView;
  entry.byProgram = cause == ViewCause::kProgram;
  entry.text = carName(plid);
  record(entry);
  notice(viewText(entry));
}

// With instant moves the replay arrives within this call. Otherwise the request waits in move_,
// and finishMoveIfDue answers it from a later pump, packet or user command. A move still under way
// is stopped and answered first, so that its request does not go without an answer.
void StandInWorld::handleSeek(const IS_RIP& rip) {
  if (move_)
    stopMove();
  std::int64_t now = nowLocked();
  // Read after stopMove, so that a new move starts from where the stopped one had got to.
  // watchRace follows while the old position still holds, because it does nothing once move_ is
  // set.
  std::uint32_t from = replayNow();
  watchRace();
  if (options_.moves.isInstant()) {
    arrive(rip, from, now, 0);
    return;
  }
  std::uint32_t to = std::min(rip.CTime, clock_.length());
  move_.emplace(PendingMove{ReplayMove(options_.moves, from, to, now), rip});
  TimelineEntry entry{};
  entry.kind = TimelineEntry::Kind::kMoveAsked;
  entry.reqi = rip.ReqI;
  entry.seekFrom = from;
  entry.seekTo = to;
  entry.seekPause = rip.Paused != 0;
  // A doneMs of INT64_MAX is no real arrival time, so the entry gets -1 instead of a difference
  // without meaning.
  entry.moveMs = move_->run.doneMs() == INT64_MAX
                     ? -1
                     : move_->run.doneMs() - move_->run.startMs();
  record(entry);
  notice(
      "move: the program asked for " + replayTimeText(to) + " (IS_RIP ReqI " +
      std::to_string(rip.ReqI) +
      "); the answer comes once the replay is there: " + options_.moves.text());
}

void StandInWorld::arrive(const IS_RIP& rip, std::uint32_t from,
                          std::int64_t atMs, std::int64_t moveMs) {
  TimelineEntry entry{};
  entry.kind = TimelineEntry::Kind::kSeek;
  entry.reqi = rip.ReqI;
  entry.seekFrom = from;
  entry.seekTo = rip.CTime;
  entry.seekPause = rip.Paused != 0;
  entry.moveMs = moveMs;
  // atMs can lie a little in the past, since a move is noticed at the first pump or packet after
  // its end. If it ended at 5000 ms and is noticed at 5040, the clock is set as of 5000, so a
  // replay that plays on at normal speed is already 4 hundredths past the target when the answer
  // goes out.
  clock_.seek(atMs, rip.CTime);
  restartStampWatch();
  // The replay stands on arrival, or plays on from there (unless it stands
  // at its end); the answer comes once it has arrived, then the state.
  bool pause = rip.Paused != 0 || clock_.at(atMs) >= clock_.length();
  // The state goes out only when the replay went from standing to playing or back; the IS_RIP
  // answer goes out either way.
  bool changed = pause != clock_.paused();
  if (changed) {
    if (pause)
      clock_.pause(atMs);
    else
      clock_.resume(atMs);
  }
  sendReplayInfo(rip.ReqI);
  if (changed)
    sendState(0);
  record(entry);
  notice("seek: the program moved the replay to " +
         replayTimeText(clock_.at(atMs)) +
         (rip.Paused ? " and paused it" : ", playing on") +
         (moveMs > 0
              ? ", answered after " + fixedText(moveMs / 1000.0, 2) + " s"
              : std::string()));
  // The answer first, then what the jump changed.
  raceAfterSeek();
}

void StandInWorld::finishMoveIfDue() {
  if (!move_ || !move_->run.doneBy(nowLocked()))
    return;
  // The move is copied and move_ reset before arrive runs, because replayNow would otherwise still
  // read the run, and watchStamps and watchRace do nothing while a move is set.
  PendingMove done = *move_;
  move_.reset();
  arrive(done.request, done.run.from(), done.run.doneMs(),
         done.run.doneMs() - done.run.startMs());
}

// Needs a move under way. The position is read from the run before move_ is reset, then put into
// the clock, so that the answer's CTime is where the search ended. The timeline entry keeps the
// target that was asked for and tells the two apart by moveError.
void StandInWorld::stopMove() {
  std::int64_t now = nowLocked();
  PendingMove stopped = *move_;
  std::uint32_t at = stopped.run.at(now);
  move_.reset();
  // The replay stays where the search had got to, until what replaces it.
  clock_.seek(now, at);
  sendReplayInfo(stopped.request.ReqI, kRipSearchStopped);
  TimelineEntry entry{};
  entry.kind = TimelineEntry::Kind::kSeek;
  entry.reqi = stopped.request.ReqI;
  entry.seekFrom = stopped.run.from();
  entry.seekTo = stopped.run.to();
  entry.seekPause = stopped.request.Paused != 0;
  entry.moveMs = now - stopped.run.startMs();
  entry.moveError = kRipSearchStopped;
  record(entry);
  notice("move: the move to " + replayTimeText(stopped.run.to()) +
         " stopped at " + replayTimeText(at) + " for a new one (IS_RIP ReqI " +
         std::to_string(stopped.request.ReqI) + " answered with Error " +
         std::to_string(kRipSearchStopped) + ")");
}

// buttonsVersion_ goes up with each clear, delete or new button, so a display can compare one
// number instead of the whole set. Deleting a button that is not there raises it too.
void StandInWorld::handleButtonFunction(const IS_BFN& bfn) {
  if (bfn.SubT == BFN_CLEAR) {
    buttons_.clear();
    ++buttonsVersion_;
  } else if (bfn.SubT == BFN_DEL_BTN) {
    buttons_.erase(bfn.ClickID);
    ++buttonsVersion_;
  }
}

void StandInWorld::handleButton(const SimPacket& packet) {
  IS_BTN btn = packet.as<IS_BTN>();
  ShownButton shown;
  shown.clickId = btn.ClickID;
  // Kept because a click has to send the button's own ReqI back in IS_BTC.
  shown.reqi = btn.ReqI;
  shown.style = btn.BStyle;
  shown.left = btn.L;
  shown.top = btn.T;
  shown.width = btn.W;
  shown.height = btn.H;
  shown.text = packet.text(offsetof(IS_BTN, Text), sizeof(btn.Text));
  // A button with the same ClickID replaces the one before it.
  buttons_[btn.ClickID] = shown;
  ++buttonsVersion_;
}

void StandInWorld::handleMessage(const std::string& text) {
  // The kept message and the timeline entry hold the text with its colour codes; only the notice
  // is stripped of them.
  messages_.push_back(text);
  if (messages_.size() > kMessagesKept)
    messages_.pop_front();
  TimelineEntry entry{};
  entry.kind = TimelineEntry::Kind::kMessage;
  entry.text = text;
  record(entry);
  notice("screen: " + stripColours(text));
}

// ---- Packets to the program ----

void StandInWorld::sendState(byte reqi) {
  IS_STA sta = zeroed<IS_STA>();
  sta.Size = sizeof(IS_STA);
  sta.Type = ISP_STA;
  sta.ReqI = reqi;
  sta.ReplaySpeed = clock_.speed();
  // The free-view bit is the same in IS_STA as in IS_CPP, so one constant serves both.
  sta.Flags =
      static_cast<word>(kStaReplay | (clock_.paused() ? kStaPaused : 0) |
                        (freeView_ ? kCppFreeView : 0));
  sta.InGameCam = inGameCam_;
  sta.ViewPLID = viewPlid_;
  sta.NumP = static_cast<byte>(carPlidsLocked().size());
  sta.NumConns = 1;
  if (race_) {
    sta.RaceInProg = 1;
    sta.RaceLaps = Race::kLaps;
  }
  std::memcpy(sta.Track, Race::kTrack, sizeof(Race::kTrack));
  sim_->sendRecord(sta);
}

void StandInWorld::sendReplayInfo(byte reqi, byte error) {
  IS_RIP rip = zeroed<IS_RIP>();
  rip.Size = sizeof(IS_RIP);
  rip.Type = ISP_RIP;
  rip.ReqI = reqi;
  rip.Error = error;
  rip.Paused = clock_.paused() ? 1 : 0;
  rip.CTime = replayNow();
  rip.TTime = clock_.length();
  // Captures are filed under the replay time the program was last told, so each IS_RIP sent moves
  // this mark, including the one for a stopped search.
  lastReplayInfo_ = rip.CTime;
  std::snprintf(rip.RName, sizeof(rip.RName), "%s", "stand-in replay");
  sim_->sendRecord(rip);
}

void StandInWorld::sendCarRound(byte reqi) {
  // The program hears of a car leaving the race before it misses it here.
  catchUpRace();
  std::vector<IS_MCI> round = cars_(replayNow());
  // Packets without cars carry nothing; the marks go on real cars.
  round.erase(std::remove_if(round.begin(), round.end(),
                             [](const IS_MCI& mci) { return mci.NumC == 0; }),
              round.end());
  if (!round.empty())
    ++reportSets_;
  for (std::size_t i = 0; i < round.size(); ++i) {
    // The reporter needs to fill in only NumC and the cars; the header is written here. Size has
    // to fit a byte: with InSim's 28-byte CompCar, 3 cars give 88 and 8 give 228, while 9 would
    // give 256 and wrap to 0. The first and last marks can fall on the same car when there is just
    // one.
    IS_MCI& mci = round[i];
    mci.NumC = std::min<byte>(mci.NumC, 8);
    mci.Size = static_cast<byte>(4 + sizeof(CompCar) * mci.NumC);
    mci.Type = ISP_MCI;
    mci.ReqI = reqi;
    if (i == 0)
      mci.Info[0].Info |= kCciFirst;
    if (i + 1 == round.size())
      mci.Info[mci.NumC - 1].Info |= kCciLast;
    sim_->sendRecord(mci);
  }
}

void StandInWorld::setPaused(bool paused) {
  // Does nothing when the replay is already as asked, so no second state packet goes out. Callers
  // look at the stamps first, because watchStamps skips the stretch once the clock is paused.
  if (clock_.paused() == paused)
    return;
  if (paused)
    clock_.pause(nowLocked());
  else
    clock_.resume(nowLocked());
  if (greeted_)
    sendState(0);
}

// ---- Periodic work ----

bool StandInWorld::pump(std::string* why) {
  // Returns false, with the reason in why if given, once the link has failed. The reason stays
  // until connectionClosed clears it, so further calls return false as well.
  bool alive = true;
  {
    MutexLock lock(&mu_);
    finishMoveIfDue();
    watchStamps();
    std::int64_t now = nowLocked();
    // A replay on its way somewhere is left out, since replayNow then reads the run; arrive
    // decides for itself whether to stand at the end.
    if (replayStarted_ && !clock_.paused() && !move_ &&
        replayNow() >= clock_.length()) {
      setPaused(true);
      notice("the replay reached its end and paused");
    }
    if (sim_->connected()) {
      if (sim_->protocolError())
        fail(
            "the program sent bytes that are not InSim (a packet Size "
            "below 4)");
      else if (sim_->peerClosed())
        fail("the program went away (it closed the connection)");
      if (!greeted_) {
        // The wait counts from the first pump that finds a connection. Seen first at 2000 ms, a
        // silent program fails once the time is past 12000.
        if (waitingSinceMs_ < 0)
          waitingSinceMs_ = now;
        else if (now - waitingSinceMs_ > kGreetingTimeoutMs)
          fail("the program sent no IS_ISI within 10 s");
      }
    }
    if (greeted_ && failure_.empty()) {
      if (now >= nextKeepaliveMs_) {
        IS_TINY ping = makeTiny(0, TINY_NONE);
        sim_->sendRecord(ping);
        // The times sent are queued, and the front, the oldest still open, is the one held against
        // the time limit. The next keep-alive is planned from now rather than from when this one
        // was due, so a late pump does not send several at once.
        keepalivesDue_.push_back(now);
        ++keepalivesSent_;
        nextKeepaliveMs_ = now + options_.keepalivePeriodMs;
      }
      if (!keepalivesDue_.empty() &&
          now - keepalivesDue_.front() > options_.keepaliveTimeoutMs)
        fail("the program did not answer a keep-alive within " +
             std::to_string(options_.keepaliveTimeoutMs / 1000) + " s");
      // The time since the last look is credited to the view that was on the screen, before an
      // event below can change it, as when the watched car retires.
      watchRace();
      catchUpRace();
      // A replay on its way somewhere shows nothing to report.
      if (reportIntervalMs_ > 0 && !clock_.paused() && !move_ &&
          now >= nextMciMs_) {
        sendCarRound(0);
        // Planned from now, so rounds missed by a late pump are dropped and not sent in a bunch.
        nextMciMs_ = now + reportIntervalMs_;
      }
      if (lastTrackingMs_ >= 0 && now - lastTrackingMs_ > kRunQuietMs) {
        notice("tracking: no more moves after " +
               std::to_string(trackingMoves_) + " of them");
        lastTrackingMs_ = -1;
        trackingMoves_ = 0;
      }
      if (lastPathMs_ >= 0 && now - lastPathMs_ > kRunQuietMs) {
        notice("path: no more views after " + std::to_string(pathViews_) +
               " of them");
        lastPathMs_ = -1;
        pathViews_ = 0;
      }
    }
    if (!failure_.empty()) {
      alive = false;
      if (why != nullptr)
        *why = failure_;
    }
  }
  flushNotices();
  return alive;
}

void StandInWorld::connectionClosed(const std::string& why) {
  {
    MutexLock lock(&mu_);
    // A connection that never sent IS_ISI leaves no disconnect entry, as it has no connect entry
    // either. The captures, timeline and replay position stay for the next program; the buttons go
    // with the link.
    if (greeted_) {
      TimelineEntry entry{};
      entry.kind = TimelineEntry::Kind::kDisconnect;
      entry.text = why;
      record(entry);
    }
    greeted_ = false;
    failure_.clear();
    waitingSinceMs_ = -1;
    buttons_.clear();
    ++buttonsVersion_;
    keepalivesDue_.clear();
    unknownTypes_.clear();
    lastTrackingMs_ = -1;
    lastPathMs_ = -1;
    if (move_) {
      // Nobody waits for the answer; the replay gets there all the same.
      PendingMove left = *move_;
      move_.reset();
      clock_.seek(nowLocked(), left.run.to());
      if (left.request.Paused != 0)
        clock_.pause(nowLocked());
    }
  }
  flushNotices();
}

// ---- The user ----

bool StandInWorld::chat(const std::string& text, std::string* error,
                        const std::string& typed) {
  MutexLock lock(&mu_);
  if (!greeted_) {
    *error = "no program is connected";
    return false;
  }
  if (text.empty() || text.size() > 127) {
    *error = "a chat line holds 1 to 127 characters";
    return false;
  }
  IS_MSO mso = zeroed<IS_MSO>();
  mso.Type = ISP_MSO;
  mso.UserType = MSO_O;
  // The record is zeroed, so the text has its zero byte without writing one, and 127 bytes still
  // leave room for it. The zero counts towards the size below: 3 characters give 8 + 4 = 12 bytes,
  // but 4 give 8 + 8 = 16.
  std::memcpy(mso.Msg, text.data(), text.size());
  // Cut after the text's zero byte, rounded up to whole words, as the
  // simulator sends it.
  mso.Size = static_cast<byte>(8 + (text.size() + 1 + 3) / 4 * 4);
  recordUser(typed);
  sim_->sendRecord(mso);
  return true;
}

bool StandInWorld::click(int clickId, byte cflags, std::string* error,
                         const std::string& typed) {
  MutexLock lock(&mu_);
  if (!greeted_) {
    *error = "no program is connected";
    return false;
  }
  // The range is tested before the cast, since 256 would turn into 0 and click a different button.
  auto it = clickId >= 0 && clickId <= 255
                ? buttons_.find(static_cast<byte>(clickId))
                : buttons_.end();
  if (it == buttons_.end()) {
    *error = "no button with ClickID " + std::to_string(clickId) +
             " is on the screen";
    return false;
  }
  IS_BTC btc = zeroed<IS_BTC>();
  btc.Size = sizeof(IS_BTC);
  btc.Type = ISP_BTC;
  btc.ReqI = it->second.reqi;
  btc.ClickID = it->second.clickId;
  btc.CFlags = cflags;
  recordUser(typed);
  sim_->sendRecord(btc);
  return true;
}

void StandInWorld::pause(const std::string& typed) {
  {
    MutexLock lock(&mu_);
    finishMoveIfDue();
    watchStamps();
    recordUser(typed);
    setPaused(true);
  }
  flushNotices();
}

void StandInWorld::resume(const std::string& typed) {
  {
    MutexLock lock(&mu_);
    finishMoveIfDue();
    watchStamps();
    recordUser(typed);
    // If the user starts the replay before any program connects, the first IS_ISI finds it started
    // and leaves the clock alone, even if it has been paused since.
    replayStarted_ = true;
    // A replay that stands at its end stays paused; pump would pause it again straight away.
    if (replayNow() < clock_.length())
      setPaused(false);
  }
  flushNotices();
}

void StandInWorld::seek(std::uint32_t replayTime, const std::string& typed) {
  {
    MutexLock lock(&mu_);
    finishMoveIfDue();
    recordUser(typed);
    // The user's seek is done at once; one of the program's under way
    // gives way to it, as when the user stops the search.
    if (move_)
      stopMove();
    // Has to run before the clock jumps, to count the screen time up to here. The two calls after
    // the seek then start the stamps and the race from the new place.
    watchRace();
    clock_.seek(nowLocked(), replayTime);
    restartStampWatch();
    raceAfterSeek();
  }
  flushNotices();
}

bool StandInWorld::setSpeed(double speed, std::string* error,
                            const std::string& typed) {
  MutexLock lock(&mu_);
  // Written as a negated range so that NaN, which fails each comparison, is refused too.
  if (!(speed >= 0.01 && speed <= 64)) {
    *error = "the replay speed goes from 0.01 to 64";
    return false;
  }
  recordUser(typed);
  // Called here as well as in recordUser, which does nothing for an empty text: stamps already
  // passed have to be timed at the old speed.
  watchStamps();
  // The clock's speed is compared as a float. Without the cast, 0.1 as a double would differ from
  // the stored value and the same speed would count as a change.
  if (clock_.speed() != static_cast<float>(speed)) {
    clock_.setSpeed(nowLocked(), static_cast<float>(speed));
    if (greeted_)
      sendState(0);
  }
  return true;
}

bool StandInWorld::setView(int plid, std::string* error,
                           const std::string& typed) {
  MutexLock lock(&mu_);
  std::vector<byte> plids = carPlidsLocked();
  // The search compares whole ints, so 257 does not pass for car 1; the cast further down is
  // reached only with a number from the list.
  if (std::find(plids.begin(), plids.end(), plid) == plids.end()) {
    std::string known;
    for (byte p : plids)
      known += (known.empty() ? "" : ", ") + std::to_string(p);
    *error =
        "there is no car " + std::to_string(plid) + "; the cars are " + known;
    return false;
  }
  recordUser(typed);
  changeView(static_cast<byte>(plid), inGameCam_, freeView_, ViewCause::kUser);
  return true;
}

void StandInWorld::placeCamera(const Vec& pos, word heading, word pitch,
                               float fov, const std::string& typed) {
  MutexLock lock(&mu_);
  watchStamps();
  recordUser(typed);
  // Starts from the current view so that the fields the user does not set keep their values.
  IS_CPP view = camera_.viewAt(nowLocked());
  view.Pos = pos;
  view.H = heading;
  view.P = pitch;
  view.R = 0;
  view.FOV = fov;
  view.Flags = kCppFreeView;
  camera_.moveTo(nowLocked(), view);
  // The user frames a view with the free camera, which turns it on.
  changeView(viewPlid_, inGameCam_, true, ViewCause::kUser);
}

void StandInWorld::note(const std::string& text) {
  MutexLock lock(&mu_);
  TimelineEntry entry{};
  entry.kind = TimelineEntry::Kind::kNote;
  entry.text = text;
  record(entry);
}

void StandInWorld::recordUser(const std::string& typed) {
  // An empty text means there is no typed command to show, and then nothing is recorded.
  if (typed.empty())
    return;
  TimelineEntry entry{};
  entry.kind = TimelineEntry::Kind::kUser;
  entry.text = typed;
  record(entry);
}

// ---- Reading the world ----

StandInWorld::Status StandInWorld::status() const {
  // The whole snapshot is taken under one lock, so its fields belong to the same moment.
  MutexLock lock(&mu_);
  Status s;
  std::int64_t now = nowLocked();
  s.connected = greeted_;
  s.started = replayStarted_;
  s.linkMs = greeted_ ? now - connectedMs_ : 0;
  s.program = program_;
  s.replay = replayNow();
  s.length = clock_.length();
  s.paused = clock_.paused();
  s.speed = clock_.speed();
  s.viewPlid = viewPlid_;
  s.inGameCam = inGameCam_;
  s.freeView = freeView_;
  s.camera = camera_.viewAt(now);
  s.cameraMoving = camera_.moving(now);
  // A move that is due but that no pump or packet has landed yet reads as not moving, while moveTo
  // still gives its target.
  s.replayMoving = move_.has_value() && !move_->run.doneBy(now);
  s.moveTo = move_ ? move_->run.to() : 0;
  s.keepalivesSent = keepalivesSent_;
  s.reportSets = reportSets_;
  s.keepalivesAnswered = keepalivesAnswered_;
  return s;
}

std::vector<ShownButton> StandInWorld::buttons() const {
  MutexLock lock(&mu_);
  std::vector<ShownButton> out;
  for (const auto& [id, button] : buttons_)
    out.push_back(button);
  return out;
}

std::uint64_t StandInWorld::buttonsVersion() const {
  MutexLock lock(&mu_);
  return buttonsVersion_;
}

std::vector<std::string> StandInWorld::messages() const {
  MutexLock lock(&mu_);
  return std::vector<std::string>(messages_.begin(), messages_.end());
}

std::vector<TimelineEntry> StandInWorld::timeline() const {
  MutexLock lock(&mu_);
  return std::vector<TimelineEntry>(timeline_.begin(), timeline_.end());
}

std::vector<byte> StandInWorld::carPlids() const {
  MutexLock lock(&mu_);
  return carPlidsLocked();
}

// Asks for the round at the present replay time, so the list follows cars that leave or come back.
// Counting stops at 8 cars a packet to stay inside Info. Needs mu_ held, as carInRace does.
std::vector<byte> StandInWorld::carPlidsLocked() const {
  std::vector<byte> plids;
  for (const IS_MCI& mci : cars_(replayNow()))
    for (int i = 0; i < mci.NumC && i < 8; ++i)
      plids.push_back(mci.Info[i].PLID);
  return plids;
}

bool StandInWorld::carInRace(byte plid) const {
  std::vector<byte> plids = carPlidsLocked();
  return std::find(plids.begin(), plids.end(), plid) != plids.end();
}

// ---- The race ----

std::string StandInWorld::carName(byte plid) const {
  const RaceDriver* driver = race_ ? race_->driver(plid) : nullptr;
  return driver != nullptr ? driver->shown : "car " + std::to_string(plid);
}

void StandInWorld::recordRace(const std::string& text) {
  TimelineEntry entry{};
  entry.kind = TimelineEntry::Kind::kRace;
  entry.text = text;
  record(entry);
  notice("race: " + stripColours(text));
}

void StandInWorld::sendPlayers(byte reqi) {
  // The oval's cars are announced only when the program asks for them.
  if (!race_ && reqi == 0)
    return;
  // Collected before anything is sent, because each IS_NPL carries the total. A car the race
  // doesn't know gets a made-up driver: PLID 7 becomes "car 7" with the plate "SW 7".
  std::vector<byte> plids = carPlidsLocked();
  byte players = static_cast<byte>(plids.size());
  for (byte plid : plids) {
    const RaceDriver* driver = race_ ? race_->driver(plid) : nullptr;
    sendPlayer(
        driver != nullptr
            ? *driver
            : RaceDriver{plid, carName(plid), "SW " + std::to_string(plid),
                         carName(plid), "car" + std::to_string(plid)},
        reqi, players);
  }
  recordRace(std::to_string(players) + " players announced (IS_NPL" +
             (reqi != 0 ? ", ReqI " + std::to_string(reqi) : "") + ")");
}

void StandInWorld::sendPlayer(const RaceDriver& driver, byte reqi,
                              byte players) {
  IS_NPL npl = zeroed<IS_NPL>();
  npl.Size = sizeof(IS_NPL);
  npl.Type = ISP_NPL;
  npl.ReqI = reqi;
  npl.PLID = driver.plid;
  // Each driver gets a connection number of his own, equal to his PLID.
  npl.UCID = driver.plid;
  npl.PType = 4;  // remote: every driver raced online
  npl.Flags = 0;
  std::snprintf(npl.PName, sizeof(npl.PName), "%s", driver.name.c_str());
  // A plate that fills its field has no zero after it, so it is copied by length; a shorter one is
  // followed by the zeros already there.
  std::memcpy(npl.Plate, driver.plate.data(),
              std::min(driver.plate.size(), sizeof(npl.Plate)));
  std::memcpy(npl.CName, Race::kCar, sizeof(Race::kCar) - 1);
  std::snprintf(npl.SName, sizeof(npl.SName), "%s", "DEFAULT");
  npl.NumP = players;
  sim_->sendRecord(npl);
}

void StandInWorld::sendRaceStart(byte reqi) {
  if (!race_)
    return;
  IS_RST rst = race_->startRecord(reqi, replayNow());
  sim_->sendRecord(rst);
  if (reqi == 0)
    recordRace("the start: " + std::to_string(rst.NumP) +
               " cars leave the grid for " + std::to_string(rst.RaceLaps) +
               " laps (IS_RST)");
  else
    recordRace("the race's start told (IS_RST, ReqI " + std::to_string(reqi) +
               ")");
}

void StandInWorld::catchUpRace() {
  // Nothing is told during a move; raceAfterSeek tells the difference once the replay has arrived.
  if (!race_ || !greeted_ || move_)
    return;
  // Covers the stretch after raceToldUntil_ up to and including now. Told until 1000 and now at
  // 1020, it skips an event at 1000, which has gone out already, and sends those from 1001 to
  // 1020.
  std::uint32_t now = replayNow();
  if (now <= raceToldUntil_)
    return;
  std::uint32_t from = raceToldUntil_;
  raceToldUntil_ = now;
  // The events and the timing in order of time, the events first where
  // they share a hundredth.
  const std::vector<RaceEvent>& events = race_->events();
  const std::vector<RaceTiming>& timing = race_->timing();
  // Both lists have to be sorted by time: each search finds the first item not yet told, and the
  // loop merges from there, stopping at the first item of each list that lies in the future.
  auto e = std::find_if(events.begin(), events.end(),
                        [&](const RaceEvent& x) { return x.time > from; });
  auto t = std::find_if(timing.begin(), timing.end(),
                        [&](const RaceTiming& x) { return x.time > from; });
  for (;;) {
    bool event = e != events.end() && e->time <= now;
    bool told = t != timing.end() && t->time <= now;
    if (event && (!told || e->time <= t->time))
      sendRaceEvent(*e++);
    else if (told)
      sendTiming(*t++);
    else
      break;
  }
}

// Splits and laps go to the program without a timeline entry; pit stops, finishes and results are
// recorded as well.
void StandInWorld::sendTiming(const RaceTiming& timing) {
  using Kind = RaceTiming::Kind;
  switch (timing.kind) {
    case Kind::kSplit:
      sim_->sendRecord(race_->splitRecord(timing));
      break;
    case Kind::kLap:
      sim_->sendRecord(race_->lapRecord(timing));
      break;
    case Kind::kPitStop:
      sim_->sendRecord(race_->pitRecord(timing));
      recordRace(carName(timing.plid) + " stops in the pit box (IS_PIT)");
      break;
    case Kind::kPitDone:
      sim_->sendRecord(race_->pitDoneRecord(timing));
      recordRace(carName(timing.plid) + " leaves the pit box after " +
                 fixedText(timing.stoodMs / 1000.0, 2) + " s (IS_PSF)");
      break;
    case Kind::kFinish:
      sim_->sendRecord(race_->finishRecord(timing));
      recordRace(carName(timing.plid) + " takes the flag in P" +
                 std::to_string(timing.place) + " (IS_FIN)");
      break;
    case Kind::kResult:
      // Sent with ReqI 0, as nobody asked, and with the result count stored in the timing;
      // sendResults passes the number confirmed so far instead.
      sim_->sendRecord(race_->resultRecord(timing, 0, timing.results));
      recordRace(carName(timing.plid) + "'s result is confirmed: P" +
                 std::to_string(timing.place) + " (IS_RES)");
      break;
  }
}

void StandInWorld::sendResults(byte reqi) {
  if (!race_)
    return;
  std::vector<RaceTiming> results = race_->resultsBy(replayNow());
  for (const RaceTiming& result : results)
    sim_->sendRecord(
        race_->resultRecord(result, reqi, static_cast<int>(results.size())));
  recordRace(std::to_string(results.size()) + " results told (IS_RES, ReqI " +
             std::to_string(reqi) + ")");
}

void StandInWorld::sendRaceEvent(const RaceEvent& event) {
  switch (event.kind) {
    case RaceEvent::Kind::kStart:
      sendRaceStart(0);
      break;
    case RaceEvent::Kind::kPitLane: {
      IS_PLA pla = zeroed<IS_PLA>();
      pla.Size = sizeof(IS_PLA);
      pla.Type = ISP_PLA;
      pla.PLID = event.plid;
      pla.Fact = event.fact;
      sim_->sendRecord(pla);
      recordRace(carName(event.plid) +
                 (event.fact != 0 ? " enters the pit lane (IS_PLA Fact "
                                  : " leaves the pit lane (IS_PLA Fact ") +
                 std::to_string(event.fact) + ")");
      break;
    }
    case RaceEvent::Kind::kContact: {
      // A contact the program did not ask for is left out of the tally and the timeline too.
      if ((linkFlags_ & kIsiContacts) == 0)
        break;  // the program did not ask for contacts
      IS_CON con = race_->contactRecord(event);
      sim_->sendRecord(con);
      // The time before the contact is counted first, then the contact itself, then what the
      // screen shows at this moment.
      watchRace();
      tally_.contact(event);
      tally_.look(race_->at(replayNow()), shownCar());
      // The low 12 bits of SpClose hold the closing speed in tenths of a metre per second, so 37
      // reads as 3.7 m/s; the mask drops the bits above them.
      recordRace(carName(event.plid) + " and " + carName(event.other) +
                 " touch at " + fixedText((con.SpClose & 0x0FFF) / 10.0, 1) +
                 " m/s (IS_CON)" +
                 (Race::isIncident(event) ? "" : ", too lightly to matter"));
      break;
    }
    case RaceEvent::Kind::kRetire: {
      IS_PLL pll = zeroed<IS_PLL>();
      pll.Size = sizeof(IS_PLL);
      pll.Type = ISP_PLL;
      pll.PLID = event.plid;
      sim_->sendRecord(pll);
      recordRace(carName(event.plid) + " retires (IS_PLL)");
      break;
    }
  }
  // A car that leaves the race can no longer be watched: the simulator
  // shows the leader instead.
  if (!carInRace(viewPlid_))
    changeView(race_->at(replayNow()).cars.front().plid, inGameCam_, freeView_,
               ViewCause::kSimulator);
}

std::vector<RaceScriptEvent> StandInWorld::raceScript() const {
  return race_ ? race_->script() : std::vector<RaceScriptEvent>();
}

// 0 stands for no car, since the free camera is not tied to one.
byte StandInWorld::shownCar() const { return freeView_ ? 0 : viewPlid_; }

// Credits the replay time since watchedUntil_ to the present view, so it has to run before the
// view changes or the clock jumps. If the replay is not ahead of the mark, nothing is counted and
// the mark just moves.
void StandInWorld::watchRace() {
  if (!race_ || !greeted_ || move_)
    return;
  std::uint32_t now = replayNow();
  if (now > watchedUntil_)
    watchStretch(&tally_, watchedUntil_, now);
  watchedUntil_ = now;
}

void StandInWorld::watchStretch(ViewingTally* tally, std::uint32_t from,
                                std::uint32_t to) const {
  for (std::uint32_t t = from; t < to;) {
    // The last step is cut short to end exactly at the end of the stretch: from 100 to 112 the
    // race is judged at 105, 110 and 112, for 0.05, 0.05 and 0.02 seconds.
    std::uint32_t next = std::min(to, t + kWatchStep);
    tally->watch(race_->at(next), shownCar(), (next - t) / 100.0);
    t = next;
  }
}

ViewingSummary StandInWorld::viewing() const {
  MutexLock lock(&mu_);
  if (!race_)
    return ViewingSummary();
  // Works on a copy, so the stretch up to now shows in the answer while tally_ still counts it
  // once, at the next watchRace.
  ViewingTally tally = tally_;
  std::uint32_t now = replayNow();
  if (greeted_ && now > watchedUntil_)
    watchStretch(&tally, watchedUntil_, now);
  return tally.summary();
}

void StandInWorld::raceAfterSeek() {
  if (!race_)
    return;
  std::uint32_t now = replayNow();
  if (greeted_) {
    // A jump over the start starts the race, as playing through it does.
    if (raceToldUntil_ < race_->startTime() && now >= race_->startTime())
      sendRaceStart(0);
    // Compares the race as last told with the race where the replay landed, and sends only what
    // differs. A pit lane visit that lies wholly inside the jump leaves both moments alike, so
    // nothing is sent for it.
    RaceMoment told = race_->at(raceToldUntil_), is = race_->at(now);
    byte players = static_cast<byte>(is.cars.size());
    for (const RaceDriver& driver : race_->drivers()) {
      byte plid = driver.plid;
      bool wasIn = told.car(plid) != nullptr, isIn = is.car(plid) != nullptr;
      if (wasIn && !isIn)
        sendRaceEvent({RaceEvent::Kind::kRetire, now, plid, 0, 0});
      if (!wasIn && isIn) {
        sendPlayer(driver, 0, players);
        recordRace(driver.shown + " is in the race again (IS_NPL)");
      }
      if (isIn && told.inPitLane(plid) != is.inPitLane(plid))
        sendRaceEvent({RaceEvent::Kind::kPitLane, now, plid, 0,
                       static_cast<byte>(is.inPitLane(plid) ? 1 : 0)});
    }
  }
  // Set for jumps in both directions. After a jump back, catchUpRace therefore tells the events
  // from there on again as the replay plays over them.
  raceToldUntil_ = now;
  if (greeted_)
    tally_.jumped(watchedUntil_, now);
  watchedUntil_ = now;  // the jump itself was not watched
}
