// A film of a plan from the user's command to its end, recorded with OBS
// where it can be, as a pure core. It holds the film's cursor
// (film_cursor.h), waits for the player list and for the simulator's
// answers to its moves of the replay, drives the recording and times the
// chapters. It is told what happened (the film begins, the simulator
// answered, OBS said something, a tick came with the wall clock and the
// replay's time) and returns what to do, in order: move or roll the
// replay, show a shot, ask OBS to start, pause, resume or stop recording,
// write the chapters, say something. No socket, no lock, no clock: the
// film role (director/film.cc) feeds it, words what it says and carries
// out the rest.
//
// With OBS the film rolls the replay itself once OBS records. At each jump
// the recording pauses before the replay moves, and the replay stands
// paused at the next stretch until OBS records again, so that no frame of
// the jump is in the video. Without it, the user rolls the replay by
// unpausing it. When OBS fails the film goes on without it, rolling the
// replay itself where it waited on OBS.
//
// OBS records in wall time, so a replay that plays at another speed than
// its own makes a video that runs as much faster or slower. The film
// records on, and says so: when it asks OBS to record, and again whenever
// the simulator reports another such speed while the film records.
#ifndef SHOTWRIGHT_FILM_RECORDING_H_
#define SHOTWRIGHT_FILM_RECORDING_H_

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "film_chapters.h"
#include "film_cursor.h"
#include "race_plan.h"

// The first shot waits this long for the player list.
constexpr std::chrono::seconds kPlayersWait{1};
// A move of the replay is done only when the simulator answers it: a
// multiplayer replay gets to a new time by running there, which takes
// seconds. Meanwhile the film waits, its recording paused; unanswered for
// kMoveNoticeWait it says it waits, and for kMoveGiveUpWait it ends.
constexpr std::chrono::seconds kMoveNoticeWait{3};
constexpr std::chrono::seconds kMoveGiveUpWait{60};
// OBS has this long to start or resume recording, and to say where the
// video went; the film goes on without it after.
constexpr std::chrono::seconds kRecorderWait{5};
// A recording paused for a jump stays paused at least this long: the
// simulator shows the new place and shot meanwhile, and OBS 29 cannot
// finish a recording whose pause was shorter than a frame.
constexpr std::chrono::milliseconds kShortestPause{250};

// Where a film's recording stands.
enum class FilmRecording {
  kOff,        // the film records nothing (the ready step says why)
  kWaitLink,   // the recorder is connecting; the film is not ready yet
  kStarting,   // OBS was asked to record; the replay rolls once it does
  kRecording,  // OBS records while the replay rolls
  kJumping,    // paused for a jump; the replay waits at the next stretch
  kResuming,   // OBS was asked to record again; then the replay rolls
  kStopping    // the film is done; OBS was asked to stop
};

// The connection to OBS as the film sees it when something happens.
struct RecorderLink {
  enum class State {
    kConnecting,  // the connection is being made
    kReady,       // OBS let us in
    kDown         // none, or it failed: |why|
  };
  State state = State::kDown;
  std::string why;        // kDown: why, in the user's words
  std::string folder;     // kReady: where OBS records; empty when unknown
  bool chapters = false;  // kReady: OBS makes chapter markers
};

// What OBS said of the recording.
struct RecordingNews {
  enum class Kind {
    kStarted,   // a recording runs: |text| its file, when OBS said
    kResumed,   // a paused recording runs again
    kStopped,   // the recording ended and its file is whole: |text| the
                // file, when OBS said
    kDuration,  // the answer to the video-time question |tag|: |ms|
                // recorded
    kFailed     // a request failed: |text| which and why
  };
  Kind kind = Kind::kFailed;
  std::string text;
  std::int64_t ms = 0;
  int tag = 0;
};

// The replay as a tick finds it.
struct ReplayAtTick {
  bool paused = false;  // the simulator's replay stands paused
  ReplayCs time = 0;    // where it stands now, as estimated
  ReplayCs lead = 0;    // shots due this much after |time| are shown now
};

// One thing to do. The steps that say something carry the values the film
// role words; the reasons in |text| are whole phrases.
struct FilmStep {
  enum class Kind {
    kSeek,              // move the replay to |time|, paused there
    kJump,              // say the jump to |time|, then move the replay
                        // there: paused when |paused| (it waits on OBS),
                        // else playing
    kRoll,              // the replay plays on from |time|, where it stands
    kShow,              // show plan.shots[shot], and say so
    kStartRecording,    // ask OBS to record
    kPauseRecording,    // ask OBS to pause the recording
    kResumeRecording,   // ask OBS to record again
    kStopRecording,     // ask OBS to stop recording
    kAskVideoTime,      // ask OBS how long the video is; the answer
                        // carries |tag|
    kMarkChapter,       // ask OBS for a chapter marker named |text|
    kReady,             // say the film is ready: OBS records into the
                        // folder |text| (empty: its own) when |recording|,
                        // else the user rolls it and |text| says why
                        // nothing records
    kWriteChapters,     // write |text| as the film's chapters file
    kObsRecords,        // say OBS records, into file |text| when not empty
    kObsFailed,         // say the request to OBS failed: |text|
    kRecordingLost,     // say the recording stopped (|text| why) and the
                        // film goes on
    kRecordingStopped,  // say the recording was stopped
    kNoPlayerList,      // say the player list did not come
    kMoveWaiting,       // say the film waits for the simulator to reach
                        // |time|, its move's target
    kMoveRefused,       // say on the screen the line |text|: the simulator
                        // refused a move, and the film ends
    kReplaySpeed,       // say the replay plays at |text| ("2x", "0.5x"),
                        // not its own speed, so the video runs as fast
    kDone,              // say the film is done, into file |text| when not
                        // empty; only a part of it recorded when |partly|
    kOver,              // the film wants no more car reports
    kEnded              // say the film ended: |text| why
  };
  Kind kind = Kind::kSeek;
  ReplayCs time = 0;       // kSeek, kJump, kRoll
  bool paused = false;     // kJump
  std::size_t shot = 0;    // kShow
  int tag = 0;             // kAskVideoTime
  bool recording = false;  // kReady
  bool partly = false;     // kDone
  std::string text;

  bool operator==(const FilmStep&) const = default;
};

class FilmRecordingCore {
 public:
  using Clock = std::chrono::steady_clock;

  // No film.
  FilmRecordingCore() = default;
  // A film of |plan| (as parsePlan reads it; it must outlive the core and
  // its copies) that records with OBS when |records|, and otherwise
  // records nothing for |recorderOff|.
  FilmRecordingCore(const RacePlan* plan, bool records,
                    std::string recorderOff);

  // The film begins at |now|, the player list just asked for: the replay
  // goes to the first stretch's start, paused. The first shot waits for the
  // list.
  std::vector<FilmStep> begin(Clock::time_point now);
  // The player list came.
  std::vector<FilmStep> playersAnswered(Clock::time_point now,
                                        const RecorderLink& link);
  // The simulator answered a move of the replay with |error|: 0 done, 1
  // already there, more refused (the film then ends).
  std::vector<FilmStep> moveAnswered(int error, Clock::time_point now,
                                     const RecorderLink& link);
  // A tick at |now|, paused or not.
  std::vector<FilmStep> tick(Clock::time_point now, const ReplayAtTick& replay,
                             const RecorderLink& link);
  // OBS said |news|.
  std::vector<FilmStep> obsSaid(const RecordingNews& news);
  // The connection to OBS, ready until now, ended for |why|.
  std::vector<FilmStep> obsLost(const std::string& why);
  // The simulator reports that the replay plays at |speed| (1: its own
  // speed). The speed known before the film begins is reported too, as the
  // recording starts at that speed.
  std::vector<FilmStep> speedReported(double speed);
  // The film ends for |why|, a recording under way stopped.
  std::vector<FilmStep> end(const std::string& why);

  // The film runs: it began and is neither done nor ended.
  bool running() const { return cursor_.has_value(); }
  FilmRecording recording() const { return recording_; }

 private:
  // Whether OBS records the film (or is about to, or pauses it for a jump).
  bool recordingOn() const;
  // The replay's speed said, when it is not its own.
  void sayWrongSpeed(std::vector<FilmStep>* steps) const;
  // The cursor's |actions|, the recording paused or stopped first when the
  // replay moves while OBS records.
  void perform(const std::vector<FilmAction>& actions, Clock::time_point now,
               const RecorderLink& link, std::vector<FilmStep>* steps);
  void seek(ReplayCs time, Clock::time_point now, std::vector<FilmStep>* steps);
  void roll(std::vector<FilmStep>* steps);
  void sendFirstShot(Clock::time_point now, const RecorderLink& link,
                     std::vector<FilmStep>* steps);
  void reachShot(std::size_t shot, const RecorderLink& link,
                 std::vector<FilmStep>* steps);
  void announceReadyWhenSo(Clock::time_point now, const RecorderLink& link,
                           std::vector<FilmStep>* steps);
  void seekDone(Clock::time_point now, const RecorderLink& link,
                std::vector<FilmStep>* steps);
  // A move of the replay to |time| went out at |now|.
  void moveSent(ReplayCs time, Clock::time_point now);
  // The move under way is still unanswered at |now|: the wait is said
  // once, and too long a wait ends the film.
  void waitForMove(Clock::time_point now, std::vector<FilmStep>* steps);
  void resumeAfterJump(Clock::time_point now, std::vector<FilmStep>* steps);
  void recorderTimedOut(std::vector<FilmStep>* steps);
  void loseRecording(const std::string& why, std::vector<FilmStep>* steps);
  void finish(std::vector<FilmStep>* steps);
  // The chapters as far as the film reached, timed in the video.
  std::string chaptersSoFar() const;

  std::optional<FilmCursor> cursor_;  // on the plan; set while the film runs
  bool waitingForPlayers_ = false;    // the first shot waits for the list
  bool announced_ = false;            // "ready" was said
  Clock::time_point playersAsked_;
  // The move of the replay under way: when it went out, where to, and
  // whether the wait for it was said.
  Clock::time_point seekSent_;
  ReplayCs seekTarget_ = 0;
  bool seekWaitSaid_ = false;
  // The recording: its state, why there is none, when the request now
  // waited on went out, and where the replay rolls from once it records.
  FilmRecording recording_ = FilmRecording::kOff;
  std::string recorderOff_;
  Clock::time_point recorderAsked_;
  ReplayCs rollFrom_ = 0;
  bool rollAfterSeek_ = false;  // the jump under way rolls once OBS records
  std::string videoFile_;       // as OBS named it, when it did
  bool recordingLost_ = false;  // said once: the recording stopped
  double speed_ = 1;            // the replay's speed as last reported
  // The chapters of the plan, whether the film reached each, and each
  // one's time in the video as OBS measured it (-1: not measured).
  std::vector<FilmChapter> chapters_;
  std::vector<bool> chapterReached_;
  std::vector<ReplayCs> chapterVideoCs_;
};

#endif  // SHOTWRIGHT_FILM_RECORDING_H_
