// The chapters of a film of a plan, as video sites read them from a
// video's description: one line each, "0:00 Start", "0:42 Incident: Ann Lee
// and Ben Cole", "1:10 Overtake for P3", the first at 0:00, in time order.
// Pure: the film's core (film_recording.h) finds the chapters of its plan
// here, times each in the video as OBS reports it, and has the text
// written.
//
// A chapter begins with the film, with each stretch after the first (the
// film jumps there), and with each shot that shows an event other than the
// chapter's own: an incident, a yellow flag, a spin, an overtake, the
// start, the finish, as the planner names them in a shot's |why|. Video sites
// want chapters at least 10 s apart: a chapter that would begin sooner after
// the one before is left out, but for an event after a chapter that has
// none, which gives that chapter its title instead.
#ifndef SHOTWRIGHT_FILM_CHAPTERS_H_
#define SHOTWRIGHT_FILM_CHAPTERS_H_

#include <cstddef>
#include <string>
#include <vector>

#include "race_plan.h"

// The shortest chapter video sites take.
constexpr ReplayCs kShortestChapterCs = 1000;

struct FilmChapter {
  std::size_t shot = 0;  // the plan's shot it begins with
  ReplayCs time = 0;     // in the film (filmTimeOf), hundredths
  std::string title;     // UTF-8, one line
};

// The chapters of |plan|, in time order; the first at 0.
std::vector<FilmChapter> chaptersOf(const RacePlan& plan);

// The chapters file: one line per chapter, "m:ss Title" (or "h:mm:ss" from
// an hour on), each time in whole seconds, rounded down, at least the one
// before.
std::string chaptersText(const std::vector<FilmChapter>& chapters);

#endif  // SHOTWRIGHT_FILM_CHAPTERS_H_
