#include "film_recording.h"

#include <algorithm>
#include <sstream>
#include <utility>

#include "replay_time.h"

namespace {

FilmStep step(FilmStep::Kind kind) {
  FilmStep s;
  s.kind = kind;
  return s;
}

FilmStep step(FilmStep::Kind kind, std::string text) {
  FilmStep s = step(kind);
  s.text = std::move(text);
  return s;
}

// A replay speed as the simulator's user reads it: "2x", "0.5x", at most
// six significant digits.
std::string speedText(double speed) {
  std::ostringstream text;
  text << speed << 'x';
  return text.str();
}

}  // namespace

FilmRecordingCore::FilmRecordingCore(const RacePlan* plan, bool records,
                                     std::string recorderOff)
    : cursor_(std::in_place, plan),
      recording_(records ? FilmRecording::kWaitLink : FilmRecording::kOff),
      recorderOff_(records ? std::string() : std::move(recorderOff)),
      rollFrom_(plan->stretches.front().from),
      chapters_(chaptersOf(*plan)),
      chapterReached_(chapters_.size(), false),
      chapterVideoCs_(chapters_.size(), -1) {}

std::vector<FilmStep> FilmRecordingCore::begin(Clock::time_point now) {
  std::vector<FilmStep> steps;
  if (!cursor_)
    return steps;
  waitingForPlayers_ = true;
  announced_ = false;
  playersAsked_ = now;
  perform(cursor_->begin(), now, RecorderLink(), &steps);
  return steps;
}

std::vector<FilmStep> FilmRecordingCore::playersAnswered(
    Clock::time_point now, const RecorderLink& link) {
  std::vector<FilmStep> steps;
  if (cursor_ && waitingForPlayers_)
    sendFirstShot(now, link, &steps);
  return steps;
}

std::vector<FilmStep> FilmRecordingCore::moveAnswered(
    int error, Clock::time_point now, const RecorderLink& link) {
  std::vector<FilmStep> steps;
  if (!cursor_ || !cursor_->seeking())
    return steps;
  // 1 is "already there".
  if (error > 1) {
    const std::string why =
        "the simulator could not move the replay "
        "(error " +
        std::to_string(error) + ")";
    steps.push_back(
        step(FilmStep::Kind::kMoveRefused, "film: " + why + "; the film ends"));
    std::vector<FilmStep> ended = end(why);
    steps.insert(steps.end(), ended.begin(), ended.end());
    return steps;
  }
  seekDone(now, link, &steps);
  return steps;
}

std::vector<FilmStep> FilmRecordingCore::tick(Clock::time_point now,
                                              const ReplayAtTick& replay,
                                              const RecorderLink& link) {
  std::vector<FilmStep> steps;
  if (!cursor_)
    return steps;
  switch (recording_) {
    case FilmRecording::kWaitLink:
      announceReadyWhenSo(now, link, &steps);
      break;
    case FilmRecording::kJumping:
      resumeAfterJump(now, &steps);
      break;
    case FilmRecording::kStarting:
    case FilmRecording::kResuming:
    case FilmRecording::kStopping:
      if (now - recorderAsked_ >= kRecorderWait)
        recorderTimedOut(&steps);
      return steps;
    default:
      break;
  }
  if (!cursor_)
    return steps;
  if (waitingForPlayers_) {
    if (now - playersAsked_ < kPlayersWait)
      return steps;
    steps.push_back(step(FilmStep::Kind::kNoPlayerList));
    sendFirstShot(now, link, &steps);
  }
  // No shot and no other move until the simulator answers the move.
  if (cursor_->seeking()) {
    waitForMove(now, &steps);
    return steps;
  }
  if (replay.paused)
    return steps;
  perform(cursor_->advance(replay.time, replay.lead), now, link, &steps);
  return steps;
}

std::vector<FilmStep> FilmRecordingCore::obsSaid(const RecordingNews& news) {
  std::vector<FilmStep> steps;
  if (!cursor_)
    return steps;
  switch (news.kind) {
    case RecordingNews::Kind::kStarted:
      if (recording_ != FilmRecording::kStarting)
        break;
      videoFile_ = news.text;
      recording_ = FilmRecording::kRecording;
      steps.push_back(step(FilmStep::Kind::kObsRecords, news.text));
      roll(&steps);
      break;
    case RecordingNews::Kind::kResumed:
      if (recording_ != FilmRecording::kResuming)
        break;
      recording_ = FilmRecording::kRecording;
      roll(&steps);
      break;
    case RecordingNews::Kind::kDuration:
      if (news.tag > 0 && static_cast<std::size_t>(news.tag) < chapters_.size())
        chapterVideoCs_[static_cast<std::size_t>(news.tag)] =
            static_cast<ReplayCs>(news.ms / 10);
      break;
    case RecordingNews::Kind::kStopped:
      if (recording_ == FilmRecording::kStopping) {
        if (!news.text.empty())
          videoFile_ = news.text;
        finish(&steps);
      } else if (recordingOn()) {
        loseRecording("OBS stopped it", &steps);
      }
      break;
    case RecordingNews::Kind::kFailed:
      steps.push_back(step(FilmStep::Kind::kObsFailed, news.text));
      if (recording_ == FilmRecording::kJumping) {
        // The pause failed: the recording runs on through the jump.
        recording_ = FilmRecording::kRecording;
        if (rollAfterSeek_ && !cursor_->seeking()) {
          rollAfterSeek_ = false;
          roll(&steps);
        }
      } else if (recording_ == FilmRecording::kStarting ||
                 recording_ == FilmRecording::kResuming) {
        loseRecording(news.text, &steps);
      } else if (recording_ == FilmRecording::kStopping) {
        finish(&steps);
      }
      break;
  }
  return steps;
}

std::vector<FilmStep> FilmRecordingCore::obsLost(const std::string& why) {
  std::vector<FilmStep> steps;
  if (cursor_ && recordingOn())
    loseRecording(why, &steps);
  return steps;
}

std::vector<FilmStep> FilmRecordingCore::speedReported(double speed) {
  std::vector<FilmStep> steps;
  if (!cursor_ || speed == speed_)
    return steps;
  speed_ = speed;
  // Before the recording starts, the start says it; once the film is done
  // recording, the video has its end.
  if (recordingOn() && recording_ != FilmRecording::kStopping)
    sayWrongSpeed(&steps);
  return steps;
}

void FilmRecordingCore::sayWrongSpeed(std::vector<FilmStep>* steps) const {
  if (speed_ != 1)
    steps->push_back(step(FilmStep::Kind::kReplaySpeed, speedText(speed_)));
}

std::vector<FilmStep> FilmRecordingCore::end(const std::string& why) {
  std::vector<FilmStep> steps;
  if (!cursor_)
    return steps;
  if (recordingOn()) {
    steps.push_back(step(FilmStep::Kind::kStopRecording));
    steps.push_back(step(FilmStep::Kind::kRecordingStopped));
    steps.push_back(step(FilmStep::Kind::kWriteChapters, chaptersSoFar()));
  }
  recording_ = FilmRecording::kOff;
  cursor_.reset();
  waitingForPlayers_ = false;
  steps.push_back(step(FilmStep::Kind::kOver));
  steps.push_back(step(FilmStep::Kind::kEnded, why));
  return steps;
}

bool FilmRecordingCore::recordingOn() const {
  return recording_ != FilmRecording::kOff &&
         recording_ != FilmRecording::kWaitLink;
}

void FilmRecordingCore::perform(const std::vector<FilmAction>& actions,
                                Clock::time_point now, const RecorderLink& link,
                                std::vector<FilmStep>* steps) {
  // A jump or the end: the recording pauses (or stops) before the next
  // shot is set and the replay moves.
  const bool moves = std::any_of(
      actions.begin(), actions.end(),
      [](const FilmAction& a) { return a.kind != FilmAction::Kind::kShow; });
  if (moves && recording_ == FilmRecording::kRecording) {
    if (cursor_->done()) {
      steps->push_back(step(FilmStep::Kind::kStopRecording));
      recording_ = FilmRecording::kStopping;
    } else {
      steps->push_back(step(FilmStep::Kind::kPauseRecording));
      recording_ = FilmRecording::kJumping;
    }
    recorderAsked_ = now;
  }
  for (const FilmAction& action : actions) {
    switch (action.kind) {
      case FilmAction::Kind::kShow: {
        FilmStep show = step(FilmStep::Kind::kShow);
        show.shot = action.shot;
        steps->push_back(show);
        reachShot(action.shot, link, steps);
        break;
      }
      case FilmAction::Kind::kSeekPlaying: {
        // While OBS records, the replay waits at the next stretch, paused,
        // until OBS records again.
        rollFrom_ = action.time;
        rollAfterSeek_ = recording_ == FilmRecording::kJumping;
        FilmStep jump = step(FilmStep::Kind::kJump);
        jump.time = action.time;
        jump.paused = rollAfterSeek_;
        steps->push_back(jump);
        moveSent(action.time, now);
        break;
      }
      case FilmAction::Kind::kSeekPaused:
        seek(action.time, now, steps);
        break;
    }
  }
  if (cursor_ && cursor_->done() && recording_ != FilmRecording::kStopping)
    finish(steps);
}

void FilmRecordingCore::seek(ReplayCs time, Clock::time_point now,
                             std::vector<FilmStep>* steps) {
  FilmStep s = step(FilmStep::Kind::kSeek);
  s.time = time;
  steps->push_back(s);
  moveSent(time, now);
}

void FilmRecordingCore::moveSent(ReplayCs time, Clock::time_point now) {
  seekSent_ = now;
  seekTarget_ = time;
  seekWaitSaid_ = false;
}

// The replay rolls from where it stands paused.
void FilmRecordingCore::roll(std::vector<FilmStep>* steps) {
  FilmStep s = step(FilmStep::Kind::kRoll);
  s.time = rollFrom_;
  steps->push_back(s);
}

void FilmRecordingCore::sendFirstShot(Clock::time_point now,
                                      const RecorderLink& link,
                                      std::vector<FilmStep>* steps) {
  waitingForPlayers_ = false;
  perform(cursor_->showFirstShot(), now, link, steps);
  announceReadyWhenSo(now, link, steps);
}

// The film reached the shot |shot|: the chapter it begins, if any, is
// timed in the video and marked in OBS.
void FilmRecordingCore::reachShot(std::size_t shot, const RecorderLink& link,
                                  std::vector<FilmStep>* steps) {
  for (std::size_t i = 0; i < chapters_.size(); ++i) {
    if (chapters_[i].shot != shot || chapterReached_[i])
      continue;
    chapterReached_[i] = true;
    if (i == 0) {
      chapterVideoCs_[i] = 0;
    } else if (recordingOn()) {
      FilmStep ask = step(FilmStep::Kind::kAskVideoTime);
      ask.tag = static_cast<int>(i);
      steps->push_back(ask);
      if (link.chapters)
        steps->push_back(
            step(FilmStep::Kind::kMarkChapter, chapters_[i].title));
    }
  }
}

// The film is ready once the replay stands at its start, answered, with
// the first shot set, and the recorder has answered. With OBS it starts
// recording; without, the user rolls the replay.
void FilmRecordingCore::announceReadyWhenSo(Clock::time_point now,
                                            const RecorderLink& link,
                                            std::vector<FilmStep>* steps) {
  if (announced_ || waitingForPlayers_ || cursor_->seeking())
    return;
  if (recording_ == FilmRecording::kWaitLink) {
    if (link.state == RecorderLink::State::kConnecting)
      return;
    if (link.state != RecorderLink::State::kReady) {
      recording_ = FilmRecording::kOff;
      recorderOff_ = link.why;
    }
  }
  announced_ = true;
  FilmStep ready = step(FilmStep::Kind::kReady);
  if (recording_ == FilmRecording::kWaitLink) {
    steps->push_back(step(FilmStep::Kind::kStartRecording));
    recording_ = FilmRecording::kStarting;
    recorderAsked_ = now;
    ready.recording = true;
    ready.text = link.folder;
  } else {
    steps->push_back(
        step(FilmStep::Kind::kWriteChapters, chaptersText(chapters_)));
    ready.text = recorderOff_;
  }
  steps->push_back(ready);
  // The video runs at the speed the replay plays at as it starts.
  if (ready.recording)
    sayWrongSpeed(steps);
}

// The simulator answered the film's move of the replay: a jump made while
// recording waits for OBS to record again.
void FilmRecordingCore::seekDone(Clock::time_point now,
                                 const RecorderLink& link,
                                 std::vector<FilmStep>* steps) {
  cursor_->seekAnswered();
  // A jump made while recording rolls once the recording runs again
  // (resumeAfterJump); otherwise now.
  if (rollAfterSeek_ && recording_ != FilmRecording::kJumping) {
    rollAfterSeek_ = false;
    roll(steps);
  }
  announceReadyWhenSo(now, link, steps);
}

void FilmRecordingCore::waitForMove(Clock::time_point now,
                                    std::vector<FilmStep>* steps) {
  const Clock::duration waited = now - seekSent_;
  if (waited >= kMoveGiveUpWait) {
    std::vector<FilmStep> ended =
        end("the simulator did not reach " + clockText(seekTarget_) +
            " within " + std::to_string(kMoveGiveUpWait.count()) + " s");
    steps->insert(steps->end(), ended.begin(), ended.end());
    return;
  }
  if (waited >= kMoveNoticeWait && !seekWaitSaid_) {
    seekWaitSaid_ = true;
    FilmStep waiting = step(FilmStep::Kind::kMoveWaiting);
    waiting.time = seekTarget_;
    steps->push_back(waiting);
  }
}

// Paused for a jump: once the simulator has answered the move and the
// pause has lasted long enough, the recording runs again.
void FilmRecordingCore::resumeAfterJump(Clock::time_point now,
                                        std::vector<FilmStep>* steps) {
  if (!rollAfterSeek_ || cursor_->seeking() ||
      now - recorderAsked_ < kShortestPause)
    return;
  rollAfterSeek_ = false;
  steps->push_back(step(FilmStep::Kind::kResumeRecording));
  recording_ = FilmRecording::kResuming;
  recorderAsked_ = now;
}

// OBS took too long to do what the film waits for: the film goes on
// without it.
void FilmRecordingCore::recorderTimedOut(std::vector<FilmStep>* steps) {
  switch (recording_) {
    case FilmRecording::kStarting:
      // A recording that starts later is stopped.
      steps->push_back(step(FilmStep::Kind::kStopRecording));
      loseRecording("OBS did not start recording within 5 s", steps);
      break;
    case FilmRecording::kResuming:
      steps->push_back(step(FilmStep::Kind::kStopRecording));
      loseRecording("OBS did not record again within 5 s", steps);
      break;
    case FilmRecording::kStopping:
      finish(steps);
      break;
    default:
      break;
  }
}

// The recording stopped while the film ran: said once; the film goes on,
// rolling the replay itself where it waited on OBS.
void FilmRecordingCore::loseRecording(const std::string& why,
                                      std::vector<FilmStep>* steps) {
  const FilmRecording was = recording_;
  recording_ = FilmRecording::kOff;
  if (!recordingLost_) {
    recordingLost_ = true;
    steps->push_back(step(FilmStep::Kind::kRecordingLost, why));
  }
  if (was == FilmRecording::kStarting || was == FilmRecording::kResuming) {
    roll(steps);
  } else if (was == FilmRecording::kJumping && rollAfterSeek_ &&
             !cursor_->seeking()) {
    rollAfterSeek_ = false;
    roll(steps);
  } else if (was == FilmRecording::kStopping) {
    finish(steps);
  }
}

// The film is done: says so, and where the video is.
void FilmRecordingCore::finish(std::vector<FilmStep>* steps) {
  FilmStep done = step(FilmStep::Kind::kDone, videoFile_);
  done.partly = recordingLost_;
  steps->push_back(done);
  if (recording_ != FilmRecording::kOff || recordingLost_)
    steps->push_back(step(FilmStep::Kind::kWriteChapters, chaptersSoFar()));
  recording_ = FilmRecording::kOff;
  cursor_.reset();
  steps->push_back(step(FilmStep::Kind::kOver));
}

// Those the recorder measured as measured, the others by the plan from the
// last one measured before them.
std::string FilmRecordingCore::chaptersSoFar() const {
  std::vector<FilmChapter> reached;
  ReplayCs shift = 0;  // video time less plan time, at the last measured
  for (std::size_t i = 0; i < chapters_.size(); ++i) {
    if (!chapterReached_[i])
      break;
    FilmChapter chapter = chapters_[i];
    if (chapterVideoCs_[i] >= 0)
      shift = chapterVideoCs_[i] - chapter.time;
    chapter.time += shift;
    reached.push_back(chapter);
  }
  return chaptersText(reached);
}
