// The chart of a scanned race (races/NAME.svg): the race at a glance, in any
// browser, 1280 px wide, readable for up to 40 cars and an hour.
//
// A line for each car: its race position (1 at the top) along the replay
// time (m:ss), labelled with its name at both ends, in colours that tell
// cars next to each other at the start apart and a colour and a pattern
// (solid, dashed, dash-dotted) that no other car has, greyed while the car
// is in the pit lane, ending in a mark where the car retired, its name
// beside it where no line strikes it through. Marks for contacts
// (incidents stronger), yellow flags, spins, overtakes and pit stops, and
// the fastest lap with its time; the stretches the log does not cover shown
// as gaps; the start and the finish marked; a legend and a title (replay,
// track, cars, length); below, the result as a table. What a race does not
// have (spins, a fastest lap, a result) takes no room, not even in the
// legend.
//
// Elements a reader (or a test) can find by class, with data-plid (a car's
// PLID), data-plids (two PLIDs: the attacker or car A first) and data-time
// (replay hundredths) where they belong to a car or a moment:
//   title, subtitle                  the replay; the track, cars, length
//   car-line                         a piece of a car's line (a polyline),
//                                    data-plid, its stroke and, unless
//                                    solid, stroke-dasharray; also car-pit
//                                    while in the pit lane or the garage,
//                                    drawn over the others
//   car-label car-label-start|end    a car's name at its line's ends; also
//                                    car-label-inside in the plot, where a
//                                    line ends early
//   text-ground                      a white ground under a text in the
//                                    plot that no clear place was found for
//   position-label                   P1, P2 ... beside the rows
//   tick-label                       a time on the axis
//   overtake                         data-plids, data-time; where the
//                                    marks of a row would touch, one for
//                                    them all: the first pass's, with
//                                    data-count and an overtake-count
//   contact                          data-plids, data-time; also incident
//                                    at kIncidentClosingSpeed or more
//   yellow                           data-plid, data-time (its start)
//   pit-stop                         data-plid, data-time (in the lane)
//   retirement                       data-plid, data-time
//   spin                             data-plid, data-time
//   fastest-lap                      data-plid, data-time (the lap's end);
//   fastest-lap-label                its text, data-plid
//   result-title                     the table's caption
//   result-head, result-row          a row (a group), data-plid and, on
//                                    the fastest lap's car, data-fastest;
//                                    its cells result-position,
//                                    result-name, result-laps, result-time
//                                    (m:ss.hh, +s.hh, +N laps),
//                                    result-best (m:ss.hh), result-stops
//   gap                              a stretch not covered, data-time and
//                                    data-to
//   start, finish                    lines, data-time
//   legend                           the legend's group
//   no-data                          the caption of a log without sets
//
// Pure: no I/O.
#ifndef SHOTWRIGHT_RACE_CHART_H_
#define SHOTWRIGHT_RACE_CHART_H_

#include <functional>
#include <string>

#include "insim.h"
#include "race_analysis.h"

// A standalone SVG document (UTF-8) of |analysis|, for the file
// |fileName|. The names of the drivers, the replay and the track, which
// the log holds as the simulator's bytes, are shown as a person reads them
// (simulatorToUtf8); any bytes give well-formed XML.
std::string raceChartSvg(const RaceAnalysis& analysis,
                         const std::string& fileName);

// Where the chart puts things, for a layer drawn over it.
struct RaceChartFrame {
  double plotLeft, plotRight;  // the plot, whose x is the replay time
  double plotTop, plotBottom;
  double below;  // the first y below everything the chart draws
  std::function<double(ReplayCs)> x;        // a replay time's x
  std::function<std::string(byte)> colour;  // a car's line colour; empty
                                            // for a car without a line
  // A car's line pattern: 0 solid (and a car without a line), 1 dashed, 2
  // dash-dotted. No two cars of a colour share a pattern.
  std::function<int(byte)> pattern;
};

// A layer over the chart: |draw| returns its elements, drawn over the
// chart's, and sets the height it takes below |frame.below|; |style| is
// added to the chart's style sheet.
struct RaceChartLayer {
  std::string style;
  std::function<std::string(const RaceChartFrame& frame, double* height)> draw;
};

// The chart with |layer| over it. A log without sets has no plot: the
// layer is not drawn.
std::string raceChartSvg(const RaceAnalysis& analysis,
                         const std::string& fileName,
                         const RaceChartLayer& layer);

#endif  // SHOTWRIGHT_RACE_CHART_H_
