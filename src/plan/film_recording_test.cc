/*
 * Plays scripted films through the recording core and compares the steps it returns, event by
 * event, with the text each script expects. play() turns each event into at most one call on the
 * core, with a made-up clock, replay position and OBS link, and describe() joins the returned
 * steps into one string, so that their order is checked along with their values. The named lists
 * of turns extend one another, each taking the film one state further, and the tests append the
 * events they are about. The core keeps its state from turn to turn, so what a turn expects
 * depends on those before it.
 */
#include "film_recording.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace {

using Clock = FilmRecordingCore::Clock;
using LinkState = RecorderLink::State;
using NewsKind = RecordingNews::Kind;
using StepKind = FilmStep::Kind;

// Two stretches with a jump between them, 12 s and 5 s: shots 0 (the start)
// and 1 in the first, shot 2 (a battle) opening the second. Its chapters
// are "0:00 Start" (shot 0) and "0:12 Battle for P2" (shot 2).
RacePlan twoStretches() {
  RacePlan plan;
  plan.race = "race";
  // Times are in hundredths of a second. The 800 between the stretches is jumped over and counts
  // for no film time, so shot 2, at replay time 3000, falls at 2200 - 1000 = 1200, which is the
  // 0:12 of its chapter wherever OBS measured nothing.
  plan.stretches = {{1000, 2200}, {3000, 3500}};
  const struct {
    ReplayCs time;
    byte plid;
    const char* why;
  } shots[] = {
      {1000, 1, "the start"}, {1500, 2, ""}, {3000, 2, "battle for P2"}};
  // Shots 1 and 2 are on the same car, and the core must still return "show 2" at the jump. Shot 1
  // has an empty reason, and no expected chapter list holds a line for it.
  for (const auto& s : shots) {
    PlanShot shot;
    shot.time = s.time;
    shot.plid = s.plid;
    shot.driver = "driver " + std::to_string(int{s.plid});
    shot.why = s.why;
    plan.shots.push_back(shot);
  }
  return plan;
}

// What the core returned, as text for the tables: "seek 1000", "jump 3000
// paused", "roll 3000", "show 2", "start" (and "pause", "resume", "stop":
// the requests to OBS), "video time 1", "marker TITLE", "ready, recording
// into FOLDER", "ready, off: WHY", "chapters TEXT", "obs records into
// FILE", "obs failed: TEXT", "lost: WHY", "recording stopped", "no player
// list", "waiting for 1000", "refused: LINE", "speed 2x", "done [partly]
// into FILE", "over", "ended: WHY".
std::string describe(const std::vector<FilmStep>& steps) {
  // No steps give an empty string, which is how a script says that the core must do nothing. The
  // chapters text ends with a line break of its own, so an expected string goes on after it with
  // "\n, ".
  std::string text;
  for (const FilmStep& s : steps) {
    if (!text.empty())
      text += ", ";
    // There is no default case: a kind without a case here adds no text, and a step of that kind
    // standing alone would read as no step at all. A new kind of step needs its case here before
    // scripts can see it.
    switch (s.kind) {
      case StepKind::kSeek:
        text += "seek " + std::to_string(s.time);
        break;
      case StepKind::kJump:
        // This flag tells the two sorts of film apart. While OBS records, the jump lands paused
        // and a separate "roll" follows once OBS records again; without OBS it lands playing and
        // no "roll" follows.
        text += "jump " + std::to_string(s.time) +
                (s.paused ? " paused" : " playing");
        break;
      case StepKind::kRoll:
        text += "roll " + std::to_string(s.time);
        break;
      case StepKind::kShow:
        text += "show " + std::to_string(s.shot);
        break;
      case StepKind::kStartRecording:
        text += "start";
        break;
      case StepKind::kPauseRecording:
        text += "pause";
        break;
      case StepKind::kResumeRecording:
        text += "resume";
        break;
      case StepKind::kStopRecording:
        text += "stop";
        break;
      case StepKind::kAskVideoTime:
        text += "video time " + std::to_string(s.tag);
        break;
      case StepKind::kMarkChapter:
        text += "marker " + s.text;
        break;
      case StepKind::kReady:
        // The same field holds a folder or a reason depending on |recording|, so the wording shows
        // which of the two the core meant.
        text += s.recording ? "ready, recording into " + s.text
                            : "ready, off: " + s.text;
        break;
      case StepKind::kWriteChapters:
        text += "chapters " + s.text;
        break;
      case StepKind::kObsRecords:
        text += "obs records" + (s.text.empty() ? "" : " into " + s.text);
        break;
      case StepKind::kObsFailed:
        text += "obs failed: " + s.text;
        break;
      case StepKind::kRecordingLost:
        text += "lost: " + s.text;
        break;
      case StepKind::kRecordingStopped:
        text += "recording stopped";
        break;
      case StepKind::kNoPlayerList:
        text += "no player list";
        break;
      case StepKind::kMoveWaiting:
        text += "waiting for " + std::to_string(s.time);
        break;
      case StepKind::kMoveRefused:
        text += "refused: " + s.text;
        break;
      case StepKind::kReplaySpeed:
        text += "speed " + s.text;
        break;
      case StepKind::kDone:
        text += "done";
        // |partly| shows only beside a file name; without one the text is plain "done", whatever
        // the flag says.
        if (!s.text.empty())
          text += (s.partly ? " partly into " : " into ") + s.text;
        break;
      case StepKind::kOver:
        text += "over";
        break;
      case StepKind::kEnded:
        text += "ended: " + s.text;
        break;
    }
  }
  return text;
}

// One event of a film, at |ms| of wall time after it began, and what the
// core must answer; |state|, when given, is where the recording stands
// after it.
struct Turn {
  // Each kind but kLink stands for one call on the core. kLink calls nothing and replaces the link
  // handed to later calls. Of the calls, only playersAnswered(), moveAnswered() and tick() take
  // the link, and obsSaid(), obsLost(), end() and speedReported() take no time either, so for
  // those four |ms| matters only in the failure message.
  enum class Kind {
    kBegin,
    kPlayers,
    kMoved,
    kTick,
    kNews,
    kLost,
    kEnd,
    kLink,
    kSpeed
  };
  Kind kind = Kind::kBegin;
  // Counted from the film's begin, not from the turn before. A wait the core starts at one turn
  // therefore ends at that turn's |ms| plus the wait: a recording paused at 1275 may resume from
  // 1525.
  int ms = 0;
  int error = 0;        // kMoved
  // |lead| stays 0 in every script, so a shot is due just when the replay reaches its time: shot 1
  // at 1500, not earlier.
  ReplayAtTick replay;  // kTick
  RecordingNews news;   // kNews
  RecorderLink link;    // kLink: the link from now on
  double speed = 1;     // kSpeed: the replay's speed reported
  std::string why;      // kLost, kEnd
  // Empty means that no step may come back. Link turns leave it empty, as they make no call.
  std::string expected;
  // Unset means that the state is not checked, which differs from expecting kOff.
  std::optional<FilmRecording> state;
};

// |ms| stays 0 here, which makes the begin the zero that the other turns count from.
Turn begins(const char* expected) {
  Turn t;
  t.expected = expected;
  return t;
}

Turn players(int ms, const char* expected) {
  Turn t;
  t.kind = Turn::Kind::kPlayers;
  t.ms = ms;
  t.expected = expected;
  return t;
}

// The default is a move carried out. Scripts pass 1 for a replay already there, which must have
// the same effect, and 3 for a refusal, which ends the film.
Turn moved(int ms, const char* expected, int error = 0) {
  Turn t;
  t.kind = Turn::Kind::kMoved;
  t.ms = ms;
  t.error = error;
  t.expected = expected;
  return t;
}

// A tick with the replay rolling at |replay|.
Turn tick(int ms, ReplayCs replay, const char* expected) {
  // The scripts let the replay advance by one hundredth of a second per millisecond of wall time,
  // ten times its own pace: 1000 at 75 ms, 1500 at 575 ms, 2200 at 1275 ms. That keeps the wall
  // times small, and no "speed" step comes of it, because the core hears of the speed through
  // speedReported() and not from the ticks.
  Turn t;
  t.kind = Turn::Kind::kTick;
  t.ms = ms;
  t.replay.time = replay;
  t.expected = expected;
  return t;
}

// A tick with the replay standing paused at |replay|.
Turn pausedTick(int ms, ReplayCs replay, const char* expected) {
  // This is the replay standing paused, which is separate from a paused recording: in the scripts
  // of unanswered jumps the recording is paused while some ticks still find the replay rolling.
  Turn t = tick(ms, replay, expected);
  t.replay.paused = true;
  return t;
}

Turn news(int ms, NewsKind kind, const char* text, const char* expected) {
  Turn t;
  t.kind = Turn::Kind::kNews;
  t.ms = ms;
  t.news.kind = kind;
  t.news.text = text;
  t.expected = expected;
  return t;
}

// OBS's answer to the video-time question |tag|: |videoMs| recorded.
Turn videoTime(int ms, int tag, std::int64_t videoMs) {
  // The answer itself must cause no step; it shows only later, in the chapters text. With tag 1
  // and 13500 ms, chapter 1 is written at 0:13 instead of the plan's 0:12, the half second being
  // cut off.
  Turn t = news(ms, NewsKind::kDuration, "", "");
  t.news.tag = tag;
  t.news.ms = videoMs;
  return t;
}

// The reason is fixed, so that scripts can look for it after "lost: ".
Turn lost(int ms, const char* expected) {
  Turn t;
  t.kind = Turn::Kind::kLost;
  t.ms = ms;
  t.why = "OBS closed";
  t.expected = expected;
  return t;
}

// |ms| is left at 0 even when the turn stands late in a script. end() takes no time, so a failure
// message for this turn says "at 0 ms" and the turn number is what locates it.
Turn ends(const char* expected) {
  Turn t;
  t.kind = Turn::Kind::kEnd;
  t.why = "ended with the connection";
  t.expected = expected;
  return t;
}

// |text| is the reason for a link that is down and the folder otherwise. For a connecting link
// neither has a meaning, and the scripts pass an empty text.
Turn link(LinkState state, const char* text, bool chapters = true) {
  Turn t;
  t.kind = Turn::Kind::kLink;
  t.link.state = state;
  if (state == LinkState::kDown)
    t.link.why = text;
  else
    t.link.folder = text;
  t.link.chapters = chapters;
  return t;
}

// The simulator reports that the replay plays at |speed|.
Turn speed(int ms, double speed, const char* expected) {
  Turn t;
  t.kind = Turn::Kind::kSpeed;
  t.ms = ms;
  t.speed = speed;
  t.expected = expected;
  return t;
}

// Works on its own copy of the turn and hands it back, so it can wrap any of the builders above
// inside a list.
Turn with(Turn t, FilmRecording state) {
  t.state = state;
  return t;
}

// The left list is taken by value, so extending a shared list such as kRecording leaves it as it
// was for the other scripts. The right operand has to be spelled out as a vector, because a bare
// braced list cannot stand after an operator. The shared lists below are built at program start in
// the order they are written, so each must stand after the one it extends.
std::vector<Turn> operator+(std::vector<Turn> turns,
                            const std::vector<Turn>& more) {
  turns.insert(turns.end(), more.begin(), more.end());
  return turns;
}

// The film with OBS (ready, recording into /v, making chapter markers)
// from its command until OBS is asked to record: the replay stands at the
// start, answered, with the first shot set.
const std::vector<Turn> kStarting = {
    begins("seek 1000"),
    players(10, "show 0"),
    with(moved(20, "start, ready, recording into /v"),
         FilmRecording::kStarting),
};
// On until OBS records and the replay rolls, and shows shot 1.
const std::vector<Turn> kRecording =
    kStarting + std::vector<Turn>{
                    with(news(50, NewsKind::kStarted, "/v/a.mkv",
                              "obs records into /v/a.mkv, roll 1000"),
                         FilmRecording::kRecording),
                    tick(75, 1000, ""),
                    tick(575, 1500, "show 1"),
                };
// On until the first stretch ends at 1275 ms: the recording pauses, the
// second stretch's shot is set (it begins chapter 1) and the replay moves
// there, paused; the move is not answered yet.
const std::vector<Turn> kJumping =
    kRecording + std::vector<Turn>{with(
                     tick(1275, 2200,
                          "pause, show 2, video time 1, marker Battle for P2, "
                          "jump 3000 paused"),
                     FilmRecording::kJumping)};
// On until the move is answered.
const std::vector<Turn> kJumped = kJumping + std::vector<Turn>{moved(1300, "")};
// On until the pause has lasted 250 ms: OBS is asked to record again.
const std::vector<Turn> kResuming =
    kJumped +
    std::vector<Turn>{
        pausedTick(1500, 3000, ""),
        with(pausedTick(1525, 3000, "resume"), FilmRecording::kResuming),
    };
// On until OBS records again and the replay rolls; OBS says chapter 1 is
// 13.5 s into the video.
const std::vector<Turn> kRecordingAgain =
    kResuming + std::vector<Turn>{
                    with(news(1550, NewsKind::kResumed, "", "roll 3000"),
                         FilmRecording::kRecording),
                    videoTime(1560, 1, 13500),
                };
// On until the second stretch ends at 2050 ms: OBS is asked to stop, and
// the replay stands at the film's end.
const std::vector<Turn> kStopping =
    kRecordingAgain +
    std::vector<Turn>{
        with(tick(2050, 3500, "stop, seek 3500"), FilmRecording::kStopping)};

// The film without OBS, until it is ready and the user rolls the replay.
const std::vector<Turn> kUnrecorded = {
    begins("seek 1000"),
    players(10, "show 0"),
    with(moved(20,
               "chapters 0:00 Start\n0:12 Battle for P2\n, "
               "ready, off: /o recorder off"),
         FilmRecording::kOff),
};

// |name| is printed when a turn fails and is the only way to tell which script of a test it was.
// |records| goes to the core's constructor; it does not set the link, which starts as ready for
// every script, so a script about connecting has to open with a link turn.
struct Script {
  const char* name;
  bool records;  // the recorder is wanted and connected or connecting
  std::vector<Turn> turns;
};

// Plays |script| on a fresh film of twoStretches() and checks every turn.
void play(const Script& script) {
  // The core keeps a pointer to the plan, so the plan is declared first and is destroyed after the
  // film.
  const RacePlan plan = twoStretches();
  // The reason is given only when nothing is to be recorded, and must come back word for word in
  // the "ready, off" step. When |records| is true and OBS fails to connect, the reason expected
  // there is the link's own.
  FilmRecordingCore film(&plan, script.records,
                         script.records ? "" : "/o recorder off");
  RecorderLink obs;
  obs.state = LinkState::kReady;
  obs.folder = "/v";
  obs.chapters = true;
  // The clock starts an hour after the clock's zero point, where a time the core never set would
  // stand. Every wait of the core is far shorter than an hour, so a wait measured from an unset
  // time would run out at once and fail the script.
  const Clock::time_point start = Clock::time_point() + std::chrono::hours(1);
  for (std::size_t i = 0; i < script.turns.size(); ++i) {
    const Turn& turn = script.turns[i];
    const Clock::time_point now = start + std::chrono::milliseconds(turn.ms);
    // Made anew for each turn, so a link turn is compared as having returned nothing.
    std::vector<FilmStep> steps;
    switch (turn.kind) {
      case Turn::Kind::kBegin:
        steps = film.begin(now);
        break;
      case Turn::Kind::kPlayers:
        steps = film.playersAnswered(now, obs);
        break;
      case Turn::Kind::kMoved:
        steps = film.moveAnswered(turn.error, now, obs);
        break;
      case Turn::Kind::kTick:
        steps = film.tick(now, turn.replay, obs);
        break;
      case Turn::Kind::kNews:
        steps = film.obsSaid(turn.news);
        break;
      case Turn::Kind::kLost:
        steps = film.obsLost(turn.why);
        break;
      case Turn::Kind::kEnd:
        steps = film.end(turn.why);
        break;
      case Turn::Kind::kLink:
        // The core does not hear of this by itself. It sees the new link at the next call that
        // takes one, which is why "start" is expected from the tick after the link turn.
        obs = turn.link;
        break;
      case Turn::Kind::kSpeed:
        steps = film.speedReported(turn.speed);
        break;
    }
    // A mismatch does not stop the script. Later turns run on the state the core is then in, so
    // their failures may only follow from the first one.
    EXPECT_EQ(turn.expected, describe(steps))
        << script.name << ", turn " << i << " at " << turn.ms << " ms";
    if (turn.state) {
      EXPECT_EQ(*turn.state, film.recording())
          << script.name << ", turn " << i << " at " << turn.ms << " ms";
    }
  }
}

// Being ready takes three things, in whatever order they come: the player list or the end of its 1
// s wait, the answer to the move to the start, and a link that is no longer connecting. The one
// that comes last brings the steps. The scripts let each be last in turn: the move at 20 ms, the
// list at 20 ms, and the link, which takes effect at the next tick.
TEST(FilmRecordingTest, TheFilmBegins) {
  // Waits are tried on both sides of their edge. The list is asked for at 0, so the tick at 999 ms
  // does nothing and the one at 1000 ms gives up. OBS is asked to record at 20 ms, so 5019 does
  // nothing and 5020 gives up. The late "started" at 5100 must cause no step: OBS has been told to
  // stop by then, and the replay already rolls without it.
  const Script scripts[] = {
      {"the film waits for OBS to connect, then asks it to record and rolls "
       "once it does",
       true,
       {link(LinkState::kConnecting, ""),
        with(begins("seek 1000"), FilmRecording::kWaitLink),
        players(10, "show 0"), moved(20, ""), pausedTick(45, 1000, ""),
        link(LinkState::kReady, "/v"),
        with(pausedTick(70, 1000, "start, ready, recording into /v"),
             FilmRecording::kStarting),
        news(100, NewsKind::kStarted, "/v/a.mkv",
             "obs records into /v/a.mkv, roll 1000"),
        tick(125, 1000, ""), tick(625, 1500, "show 1")}},
      {"OBS ready already: the film asks it to record once the replay stands "
       "at the start with the first shot",
       true, kStarting},
      {"the move to the start answered before the player list: the film is "
       "ready with the first shot",
       true,
       {begins("seek 1000"), moved(10, ""),
        players(20, "show 0, start, ready, recording into /v")}},
      {"without OBS the chapters come from the plan at once, and the film "
       "follows the replay the user rolls",
       false,
       kUnrecorded +
           std::vector<Turn>{pausedTick(45, 1000, ""), tick(70, 1000, ""),
                             tick(570, 1500, "show 1"),
                             tick(1270, 2200, "show 2, jump 3000 playing"),
                             moved(1300, ""), tick(1320, 3000, ""),
                             tick(1820, 3500, "seek 3500, done, over")}},
      {"OBS fails to connect while the film waits: the film is ready without "
       "it, and says why",
       true,
       {link(LinkState::kConnecting, ""), begins("seek 1000"),
        players(10, "show 0"), moved(20, ""),
        link(LinkState::kDown, "no OBS at 127.0.0.1:4455"),
        with(pausedTick(45, 1000,
                        "chapters 0:00 Start\n0:12 Battle for P2\n, "
                        "ready, off: no OBS at 127.0.0.1:4455"),
             FilmRecording::kOff)}},
      {"no player list within 1 s: the first shot goes by the plan",
       false,
       {begins("seek 1000"), moved(10, ""), pausedTick(999, 1000, ""),
        pausedTick(1000, 1000,
                   "no player list, show 0, chapters 0:00 Start\n0:12 Battle "
                   "for P2\n, ready, off: /o recorder off")}},
      {"the simulator already there counts as an answer",
       false,
       {begins("seek 1000"), players(10, "show 0"),
        moved(20,
              "chapters 0:00 Start\n0:12 Battle for P2\n, ready, off: /o "
              "recorder off",
              1)}},
      {"the simulator refuses the move: the film ends",
       true,
       {begins("seek 1000"), players(10, "show 0"),
        moved(20,
              "refused: film: the simulator could not move the replay (error "
              "3); the film ends, over, ended: the simulator could not move "
              "the replay (error 3)",
              3),
        pausedTick(45, 1000, "")}},
      {"a start that never comes: OBS is told to stop, and the film rolls "
       "without it",
       true,
       kStarting +
           std::vector<Turn>{pausedTick(5019, 1000, ""),
                             with(pausedTick(5020, 1000,
                                             "stop, lost: OBS did not start "
                                             "recording within 5 s, roll 1000"),
                                  FilmRecording::kOff),
                             news(5100, NewsKind::kStarted, "/v/late.mkv", ""),
                             tick(5600, 1500, "show 1")}},
      {"OBS refuses to start: the film rolls without it", true,
       kStarting + std::vector<Turn>{news(
                       50, NewsKind::kFailed, "StartRecord failed: no output",
                       "obs failed: StartRecord failed: no output, lost: "
                       "StartRecord failed: no output, roll 1000")}},
  };
  for (const Script& script : scripts)
    play(script);
}

// Two things must both hold before OBS is asked to record again: the move is answered, and the
// pause has lasted 250 ms. With the pause at 1275 and the answer at 1300, the tick at 1525
// resumes. With the answer only at 2000, the tick at 1525 does nothing and the one at 2025
// resumes. The request comes from a tick, not from the answer itself, and the replay rolls only on
// OBS's news that it records. If the pause failed, the recording never stood still, so the replay
// waits for the move's answer alone.
TEST(FilmRecordingTest, AJumpPausesTheRecording) {
  // The chapter times tell where they came from: 0:13 is OBS's 13500 ms, which arrives in
  // kRecordingAgain, and 0:12 is the plan's time in scripts that leave that list out. Answers
  // tagged 0 and 2, sent when no question was out, must leave 0:00 and 0:12 alone. A resume asked
  // for at 1525 is given up at 6525, and a stop asked for at 2050 at 7050. A stop that fails or
  // stays unanswered still gives "done into", while a recording lost on the way gives "done partly
  // into".
  const Script scripts[] = {
      {"the recording pauses over the jump and runs again 250 ms later; the "
       "replay rolls once it does, and stops at the end",
       true,
       kStopping +
           std::vector<Turn>{with(news(2100, NewsKind::kStopped, "/v/a.mkv",
                                       "done into /v/a.mkv, chapters 0:00 "
                                       "Start\n0:13 Battle for P2\n, over"),
                                  FilmRecording::kOff),
                             tick(2125, 3500, "")}},
      {"a move answered after the shortest pause: the recording runs again "
       "at the next tick",
       true,
       kJumping +
           std::vector<Turn>{pausedTick(1525, 2200, ""),
                             pausedTick(1999, 2200, ""), moved(2000, ""),
                             pausedTick(2025, 3000, "resume"),
                             news(2050, NewsKind::kResumed, "", "roll 3000")}},
      {"a resume that never comes: OBS is told to stop, and the film rolls "
       "without it",
       true,
       kResuming +
           std::vector<Turn>{
               pausedTick(6524, 3000, ""),
               with(pausedTick(6525, 3000,
                               "stop, lost: OBS did not record again "
                               "within 5 s, roll 3000"),
                    FilmRecording::kOff),
               tick(6600, 3500,
                    "seek 3500, done partly into /v/a.mkv, chapters "
                    "0:00 Start\n0:12 Battle for P2\n, over")}},
      {"a pause that fails before the move's answer: the recording runs on, "
       "and the replay rolls once answered",
       true,
       kJumping +
           std::vector<Turn>{
               with(news(1290, NewsKind::kFailed, "PauseRecord failed: busy",
                         "obs failed: PauseRecord failed: busy"),
                    FilmRecording::kRecording),
               moved(1300, "roll 3000"), tick(1325, 3000, "")}},
      {"a pause that fails after the move's answer: the replay rolls at once",
       true,
       kJumped + std::vector<Turn>{news(
                     1310, NewsKind::kFailed, "PauseRecord failed: busy",
                     "obs failed: PauseRecord failed: busy, roll 3000")}},
      {"no chapter markers where OBS makes none", true,
       std::vector<Turn>{link(LinkState::kReady, "/v", false)} + kRecording +
           std::vector<Turn>{tick(
               1275, 2200, "pause, show 2, video time 1, jump 3000 paused")}},
      {"a stop that never comes: the film is done without the file's name "
       "from the stop",
       true,
       kStopping +
           std::vector<Turn>{pausedTick(7049, 3500, ""),
                             pausedTick(7050, 3500,
                                        "done into /v/a.mkv, chapters 0:00 "
                                        "Start\n0:13 Battle for P2\n, over")}},
      {"a stop that fails: the film is done", true,
       kStopping + std::vector<Turn>{news(
                       2100, NewsKind::kFailed, "StopRecord failed: x",
                       "obs failed: StopRecord failed: x, done into /v/a.mkv, "
                       "chapters 0:00 Start\n0:13 Battle for P2\n, over")}},
      {"answers no one waits for change nothing", true,
       kRecording +
           std::vector<Turn>{
               moved(600, ""), players(610, ""),
               news(620, NewsKind::kStarted, "/v/b.mkv", ""),
               news(630, NewsKind::kResumed, "", ""), videoTime(640, 0, 9000),
               videoTime(650, 2, 9000),
               tick(1275, 2200,
                    "pause, show 2, video time 1, marker Battle for "
                    "P2, jump 3000 paused"),
               ends("stop, recording stopped, chapters 0:00 "
                    "Start\n0:12 Battle for P2\n, over, ended: "
                    "ended with the connection")}},
  };
  for (const Script& script : scripts)
    play(script);
}

TEST(FilmRecordingTest, AMoveIsDoneWhenTheSimulatorAnswersIt) {
  // The target 3000 is worded as a time, 3000 / 100 = 30 s, so 0:30. Chapter 1 is listed although
  // the replay never got there, because its shot was set before the move went out; it has the
  // plan's time, as OBS measured none. The turn copies the text it is handed, so passing c_str()
  // below is enough.
  const std::string endedAt3000 =
      "stop, recording stopped, chapters 0:00 Start\n0:12 Battle for P2\n, "
      "over, ended: the simulator did not reach 0:30 within 60 s";
  // The waits run from when the move went out, not from the film's begin: the jump sent at 1275 is
  // said to be waiting at 4275 and given up at 61275. The wait is said once, so the ticks at 3025
  // and 3050 return nothing. Replay times such as 2230 or 2510 lie past the first stretch's end at
  // 2200, and while a move is unanswered they must trigger no shot and no second jump. An answer
  // that comes after the film has ended is ignored.
  const Script scripts[] = {
      {"the move to the start answered at 2.9 s: the film is ready, and no "
       "wait is said",
       true,
       {begins("seek 1000"), players(10, "show 0"), pausedTick(2899, 1000, ""),
        moved(2900, "start, ready, recording into /v")}},
      {"the move to the start answered at 3.1 s: the wait is said once at "
       "3 s, and the film is ready once answered",
       true,
       {begins("seek 1000"), players(10, "show 0"), pausedTick(2999, 1000, ""),
        with(pausedTick(3000, 1000, "waiting for 1000"),
             FilmRecording::kWaitLink),
        pausedTick(3025, 1000, ""), pausedTick(3050, 1000, ""),
        moved(3100, "start, ready, recording into /v")}},
      {"the move to the start never answered: the film ends after 60 s, "
       "ready never said",
       false,
       {begins("seek 1000"), players(10, "show 0"),
        pausedTick(3000, 1000, "waiting for 1000"), pausedTick(59999, 1000, ""),
        pausedTick(60000, 1000,
                   "over, ended: the simulator did not reach 0:10 within 60 "
                   "s"),
        moved(60100, ""), tick(60125, 1500, "")}},
      {"a jump answered after 4 s: the recording stays paused, no shot or "
       "move goes out while the replay seems to roll, and it runs again once "
       "answered",
       true,
       kJumping +
           std::vector<Turn>{tick(1300, 2230, ""), tick(2500, 2350, ""),
                             tick(4274, 2500, ""),
                             with(tick(4275, 2500, "waiting for 3000"),
                                  FilmRecording::kJumping),
                             tick(4300, 2510, ""), moved(5275, ""),
                             pausedTick(5300, 3000, "resume"),
                             news(5325, NewsKind::kResumed, "", "roll 3000")}},
      {"a jump never answered: after 60 s the recording stops, with the "
       "chapters filmed so far, and the film ends",
       true,
       kJumping +
           std::vector<Turn>{pausedTick(4275, 2200, "waiting for 3000"),
                             pausedTick(30000, 2200, ""),
                             pausedTick(61274, 2200, ""),
                             with(pausedTick(61275, 2200, endedAt3000.c_str()),
                                  FilmRecording::kOff),
                             moved(61300, ""), tick(61325, 3500, "")}},
      {"without OBS, a jump unanswered while the user rolls the replay: no "
       "shot until it is answered",
       false,
       kUnrecorded +
           std::vector<Turn>{
               tick(570, 1500, "show 1"),
               tick(1270, 2200, "show 2, jump 3000 playing"),
               tick(2000, 2270, ""), tick(4270, 2500, "waiting for 3000"),
               moved(4300, ""), tick(4800, 3500, "seek 3500, done, over")}},
  };
  for (const Script& script : scripts)
    play(script);
}

// What a loss must do depends on who holds the replay. While OBS was asked to start or to record
// again, or is paused for an answered jump, the replay stands waiting for it, so the loss itself
// must return "roll" or the film would stand still. While OBS records, the replay rolls already
// and only the loss is said. With the jump still unanswered, the roll is held back until the
// answer at 1300.
TEST(FilmRecordingTest, OBSLostInEachStateLeavesTheFilmGoingOn) {
  // After a loss the rest of the film runs as one without OBS: the next jump lands playing, with
  // no pause or resume, and a second loss or a late "stopped" returns nothing. The file named at
  // the start is kept for the last line, also when OBS's "stopped" names none. The same "stopped"
  // news is a loss while the film records and the normal end once a stop was asked for. While OBS
  // is still connecting, the loss changes nothing, because the link passed to the ticks decides.
  const Script scripts[] = {
      {"without OBS", false, kUnrecorded + std::vector<Turn>{lost(30, "")}},
      {"while OBS connects: the film waits for the link's own news",
       true,
       {link(LinkState::kConnecting, ""), begins("seek 1000"),
        players(10, "show 0"), lost(20, ""),
        with(pausedTick(45, 1000, ""), FilmRecording::kWaitLink)}},
      {"while asked to record: the replay rolls without it", true,
       kStarting +
           std::vector<Turn>{with(lost(30, "lost: OBS closed, roll 1000"),
                                  FilmRecording::kOff),
                             tick(55, 1000, "")}},
      {"while it records: said once, and the film is done without it", true,
       kRecording +
           std::vector<Turn>{
               with(lost(600, "lost: OBS closed"), FilmRecording::kOff),
               lost(610, ""), news(620, NewsKind::kStopped, "/v/a.mkv", ""),
               tick(1275, 2200, "show 2, jump 3000 playing"), moved(1300, ""),
               tick(1800, 3500,
                    "seek 3500, done partly into /v/a.mkv, chapters "
                    "0:00 Start\n0:12 Battle for P2\n, over")}},
      {"when OBS stops the recording itself", true,
       kRecording +
           std::vector<Turn>{with(news(600, NewsKind::kStopped, "/v/a.mkv",
                                       "lost: OBS stopped it"),
                                  FilmRecording::kOff)}},
      {"while paused for a jump not answered yet: the replay rolls once it "
       "is",
       true,
       kJumping + std::vector<Turn>{lost(1280, "lost: OBS closed"),
                                    moved(1300, "roll 3000"),
                                    pausedTick(1525, 3000, "")}},
      {"while paused for an answered jump: the replay rolls at once", true,
       kJumped + std::vector<Turn>{lost(1310, "lost: OBS closed, roll 3000"),
                                   pausedTick(1525, 3000, "")}},
      {"while asked to record again: the replay rolls at once", true,
       kResuming +
           std::vector<Turn>{lost(1530, "lost: OBS closed, roll 3000")}},
      {"while asked to stop: the film is done", true,
       kStopping + std::vector<Turn>{lost(
                       2100,
                       "lost: OBS closed, done partly into /v/a.mkv, chapters "
                       "0:00 Start\n0:13 Battle for P2\n, over")}},
      {"once the film is done", true,
       kStopping +
           std::vector<Turn>{
               news(2100, NewsKind::kStopped, "",
                    "done into /v/a.mkv, chapters 0:00 Start\n0:13 "
                    "Battle for P2\n, over"),
               lost(2200, "")}},
  };
  for (const Script& script : scripts)
    play(script);
}

// Ending writes chapters only for a film that OBS was recording. Without OBS they went out when
// the film became ready, and before that there is nothing to write.
TEST(FilmRecordingTest, TheEndOfTheConnectionEndsTheFilm) {
  // Only chapters already reached are listed: ended during the first stretch, the list holds "0:00
  // Start" alone; ended during the jump, it holds the second one too, as shot 2 was set before the
  // move. Later ticks and OBS's "stopped" return nothing. In the last script a single tick at 3500
  // finishes the film straight from the first stretch, with no show and no jump on the way.
  const Script scripts[] = {
      {"without OBS", false,
       kUnrecorded +
           std::vector<Turn>{ends("over, ended: ended with the connection")}},
      {"while OBS connects",
       true,
       {link(LinkState::kConnecting, ""), begins("seek 1000"),
        ends("over, ended: ended with the connection"), players(10, ""),
        pausedTick(20, 1000, "")}},
      {"while it records: the recording stops with the chapters so far", true,
       kRecording +
           std::vector<Turn>{
               ends("stop, recording stopped, chapters 0:00 Start\n, "
                    "over, ended: ended with the connection"),
               tick(1275, 2200, ""),
               news(1300, NewsKind::kStopped, "/v/a.mkv", "")}},
      {"while paused for a jump: its chapter counts, timed by the plan", true,
       kJumping + std::vector<Turn>{ends(
                      "stop, recording stopped, chapters 0:00 Start\n0:12 "
                      "Battle for P2\n, over, ended: ended with the "
                      "connection")}},
      {"once the film is done", false,
       kUnrecorded + std::vector<Turn>{tick(45, 3500, "seek 3500, done, over"),
                                       ends("")}},
  };
  for (const Script& script : scripts)
    play(script);
}

// OBS records in wall time: a replay at 2x makes a video that runs 2x
// fast. The film records on, and says so.
TEST(FilmRecordingTest, AReplayNotAtItsOwnSpeedIsSaidWhileTheFilmRecords) {
  // The film with OBS from its command until it records, the replay's
  // speed reported as the film begins.
  auto recordingAt = [](double replaySpeed, const char* said) {
    // The speed is reported before the film begins, so the core has to keep it through begin().
    // |said| is what the answer to the move returns, since that is where OBS is asked to record
    // and where another speed than 1 must be said.
    return std::vector<Turn>{
        speed(0, replaySpeed, ""),
        begins("seek 1000"),
        players(10, "show 0"),
        moved(20, said),
        news(50, NewsKind::kStarted, "/v/a.mkv",
             "obs records into /v/a.mkv, roll 1000"),
        tick(75, 1000, ""),
        tick(575, 1500, "show 1"),
    };
  };
  // A report is said when it differs from the last one and is not 1: 2 at 600 ms is said, the same
  // 2 at 610 is not, 1 at 620 is not, and 0.25 at 630 is. It is said at once while OBS is
  // starting, recording or paused for a jump. Before that it is kept and comes last among the
  // steps that start the recording. Once OBS is asked to stop, or when the film does not record,
  // it is not said.
  const Script scripts[] = {
      {"at 1x nothing is said", true,
       recordingAt(1, "start, ready, recording into /v")},
      {"at 2x it is said as OBS is asked to record, and the film records on",
       true, recordingAt(2, "start, ready, recording into /v, speed 2x")},
      {"at 0.5x it is written 0.5x", true,
       recordingAt(0.5, "start, ready, recording into /v, speed 0.5x")},
      {"a speed reported after the film began but before it records is said "
       "as it starts",
       true,
       {begins("seek 1000"), speed(5, 4, ""), players(10, "show 0"),
        moved(20, "start, ready, recording into /v, speed 4x")}},
      {"a speed reported while OBS is asked to record is said at once", true,
       kStarting + std::vector<Turn>{speed(30, 2, "speed 2x")}},
      {"while it records each change to another speed is said once; back to "
       "1x nothing",
       true,
       kRecording + std::vector<Turn>{speed(600, 2, "speed 2x"),
                                      speed(610, 2, ""), speed(620, 1, ""),
                                      speed(630, 0.25, "speed 0.25x")}},
      {"while paused for a jump it is said: the recording runs on after it",
       true, kJumping + std::vector<Turn>{speed(1280, 8, "speed 8x")}},
      {"once OBS is asked to stop nothing is said", true,
       kStopping + std::vector<Turn>{speed(2060, 2, "")}},
      {"after the recording was lost nothing is said", true,
       kRecording +
           std::vector<Turn>{lost(600, "lost: OBS closed"), speed(610, 2, "")}},
      {"without OBS nothing is said", false,
       std::vector<Turn>{speed(0, 2, "")} + kUnrecorded +
           std::vector<Turn>{speed(30, 4, "")}},
      {"OBS that fails to connect: the film does not record, and nothing is "
       "said",
       true,
       {speed(0, 2, ""), link(LinkState::kConnecting, ""), begins("seek 1000"),
        players(10, "show 0"), moved(20, ""),
        link(LinkState::kDown, "no OBS at 127.0.0.1:4455"),
        pausedTick(45, 1000,
                   "chapters 0:00 Start\n0:12 Battle for P2\n, "
                   "ready, off: no OBS at 127.0.0.1:4455")}},
  };
  for (const Script& script : scripts)
    play(script);
}

TEST(FilmRecordingTest, ADefaultCoreIsNoFilm) {
  // This core has no plan, so the test does not begin a film on it.
  FilmRecordingCore none;
  EXPECT_FALSE(none.running());
  EXPECT_EQ(FilmRecording::kOff, none.recording());
  const Clock::time_point now = Clock::time_point() + std::chrono::hours(1);
  // Without a film tick(), end() and speedReported() return no steps, so a caller need not ask
  // running() first. Even end() says nothing, as there is no film whose end could be told, and 2x
  // is not said because nothing records.
  EXPECT_EQ("", describe(none.tick(now, ReplayAtTick(), RecorderLink())));
  EXPECT_EQ("", describe(none.end("film mode ends")));
  EXPECT_EQ("", describe(none.speedReported(2)));
}

}  // namespace
