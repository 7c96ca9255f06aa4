// Where a film of a plan (race_plan.h) stands, and what it must send to
// play the plan, from the replay time alone. Pure: the film's core
// (film_recording.h) feeds it the replay time on each tick while the replay
// runs, has what it returns sent, and tells it when the simulator answers a
// move of the replay.
//
// The shot of a moment is the last shot of its stretch at or before it.
// The film shows each shot once, when the replay reaches its time (less a
// lead, so that a shot due between two ticks is not a tick late). When the
// replay reaches the end of a stretch, or stands where no stretch is (moved
// there by hand), the film shows the next stretch's first shot and moves
// the replay to that stretch's start, playing; after the last stretch it
// moves the replay back to that stretch's end, paused, and is done. While
// a move is unanswered the film holds: the replay time it is fed then is
// the one before the move.
#ifndef SHOTWRIGHT_FILM_CURSOR_H_
#define SHOTWRIGHT_FILM_CURSOR_H_

#include <cstddef>
#include <optional>
#include <vector>

#include "race_plan.h"

struct FilmAction {
  enum class Kind {
    kShow,        // show plan.shots[shot]
    kSeekPaused,  // move the replay to |time| and stand paused there
    kSeekPlaying  // move the replay to |time| and play on from there
  };
  Kind kind;
  std::size_t shot = 0;  // kShow
  ReplayCs time = 0;     // the seeks
};

class FilmCursor {
 public:
  // |plan| as parsePlan reads it (at least one stretch, each beginning with
  // a shot); it must outlive the cursor.
  explicit FilmCursor(const RacePlan* plan) : plan_(plan) {}

  // The film begins: the replay goes to the first stretch's start, paused.
  // The first shot follows with showFirstShot once the cars are known.
  std::vector<FilmAction> begin();
  std::vector<FilmAction> showFirstShot();

  // The replay runs and stands at |now|; shots due within |lead| after it
  // are shown now. Nothing while a move is unanswered or once done.
  std::vector<FilmAction> advance(ReplayCs now, ReplayCs lead);

  // The simulator answered the move of the replay.
  void seekAnswered() { seeking_ = false; }

  bool seeking() const { return seeking_; }
  bool done() const { return done_; }
  // The shot shown last, if any.
  std::optional<std::size_t> shown() const { return shown_; }

 private:
  // The index of the last shot at or before |time| within |stretch|.
  std::size_t shotAt(const TimeSpan& stretch, ReplayCs time) const;
  // The index of the first shot of |stretch|.
  std::size_t firstShotOf(const TimeSpan& stretch) const;
  // Shows |shot| unless it is the one on the screen.
  void show(std::size_t shot, std::vector<FilmAction>* actions);
  // Goes to the first stretch that starts after |time|, or ends the film.
  void jumpPast(ReplayCs time, std::vector<FilmAction>* actions);

  const RacePlan* plan_;
  std::optional<std::size_t> shown_;
  bool seeking_ = false;
  bool done_ = false;
};

// |time|, a replay time within a stretch of |plan|, as a time of the film:
// the stretches before it added up, and its place in its own. A time
// outside every stretch counts as the start of the next (or the film's
// end).
ReplayCs filmTimeOf(const RacePlan& plan, ReplayCs time);

#endif  // SHOTWRIGHT_FILM_CURSOR_H_
