// The best run of shots over one stretch of replay time, found exactly by
// dynamic programming: the planner (race_planner.h) cuts the stretch into
// steps and says what showing each car during each step is worth; this
// chooses the shots (a car through the camera kind its turn in the cycle
// gives, or a framed view at its fixed moment) that cover the stretch and
// are worth the most, less a cost for each cut. Pure: arrays in, shots out.
//
// A shot begins and ends on the steps' bounds. The rules of a valid run:
//   - the shots follow each other from the first bound to the last;
//   - a framed view's shot begins at its bound, and no shot spans that
//     bound; a car shot never begins there;
//   - a car shot shows its car only during steps it is allowed in;
//   - a shot lasts from leastShotCs to longestShotCs, but a view's shot
//     cut short by the next view or the stretch's end may be shorter, and
//     so may the last car shot of the stretch where lastMayBeShort;
//   - the n-th car shot (from 0) takes the kind kinds[(firstKind + n) mod
//     kinds.size()], views taking no turn;
//   - two shots in a row differ in car or in camera kind.
// Its worth: the gains of the car shots' cars over their steps (a view's
// shot gains nothing), less cutCost for each shot but the first.
#ifndef SHOTWRIGHT_SHOT_OPTIMISER_H_
#define SHOTWRIGHT_SHOT_OPTIMISER_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "insim.h"
#include "race_log.h"

struct ShotProblem {
  std::vector<ReplayCs> bounds;  // step i runs from bounds[i] to bounds[i+1];
                                 // at least two, increasing
  std::size_t cars = 0;
  std::vector<double> gain;  // cars x steps, by car: gain[c * steps + i]
                             // is car c's worth during step i
  std::vector<std::uint8_t> allowed;  // the same layout: car c may be shown
                                      // during step i
  std::vector<byte> kinds;            // the camera kind cycle, not empty
  std::size_t firstKind = 0;          // the cycle's turn of the first car shot
  std::vector<std::size_t> views;     // bounds at which a framed view begins:
                                      // increasing, each before the last bound
  ReplayCs leastShotCs = 0;
  ReplayCs longestShotCs = 0;
  bool lastMayBeShort = true;  // the last shot of the stretch may last less
                               // than leastShotCs
  double cutCost = 0;

  std::size_t steps() const { return bounds.size() - 1; }
};

struct PlannedShot {
  std::size_t from;  // bounds
  std::size_t to;
  int car;           // the problem's car; -1 for a framed view
  std::size_t turn;  // a car shot's turn in the kind cycle; a view's index
                     // in |views|
};

struct ShotSolution {
  bool found = false;  // no valid run exists
  double value = 0;
  std::vector<PlannedShot> shots;
  std::size_t nextKind = 0;  // the turn of the next car shot after these
};

// The valid run of shots worth the most (of several, the one with longer
// shots first). Time: steps x cars x (the kinds the rules tell apart), with
// the shots' longest span of steps as a factor only for the last bound.
ShotSolution optimiseShots(const ShotProblem& problem);

// The worth of |shots| in |problem| into |value|, or false with |why| set
// when they break a rule. For checking a run found otherwise.
bool shotsValue(const ShotProblem& problem,
                const std::vector<PlannedShot>& shots, double* value,
                std::string* why);

#endif  // SHOTWRIGHT_SHOT_OPTIMISER_H_
