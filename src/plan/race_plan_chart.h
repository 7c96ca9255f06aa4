// The picture of a plan (plans/NAME.svg): the race chart of the scan
// (race_chart.h) with the plan over it, readable at 1280 px for a plan of
// an hour.
//
// Over the chart, the replay time the plan leaves out is greyed. Below it:
// a summary line (length, stretches, shots, and the incidents and
// overtakes shown of all the race's); a band along the chart's time axis
// with each shot in its car's colour, striped or dotted as its car's line
// is dashed or dash-dotted, and each stretch framed; then the
// film itself, its stretches back to back in rows of whole minutes (of
// five for an hour, of one for five minutes), each shot named with its
// driver and camera kind where they fit, a mark
// for a framed view, the jumps between stretches with the replay time they
// go to, and the incidents and overtakes, filled where the plan shows them.
//
// Elements a reader (or a test) can find by class, with data-plid,
// data-time and data-to (replay hundredths) where they belong:
//   plan-summary                   the summary line
//   plan-cut                       a stretch of replay time left out (over
//                                  the chart), data-time, data-to
//   plan-stretch                   a stretch kept, on the band, data-time,
//                                  data-to
//   plan-shot                      a shot on the band, data-plid (0 for a
//                                  free view), data-time, data-to, fill
//                                  (its car's colour) and, for a car whose
//                                  line is dashed or dash-dotted,
//                                  data-pattern (stripes, dots); also
//                                  plan-view for a framed view
//   shot-pattern                   the pattern over such a shot, as large
//   film-shot                      a piece of a shot in a film row, as
//                                  plan-shot; also plan-view
//   film-label                     a shot's name and camera kind in a row
//   film-view-mark                 a framed view's mark in a row
//   film-jump                      a jump between stretches, data-time (the
//                                  replay time it goes to)
//   film-incident, film-overtake   an event in the film, data-time; also
//                                  shown or missed
//   film-row                       a row's frame
//
// Pure: no I/O.
#ifndef SHOTWRIGHT_RACE_PLAN_CHART_H_
#define SHOTWRIGHT_RACE_PLAN_CHART_H_

#include <string>

#include "race_analysis.h"
#include "race_plan.h"

// A standalone SVG document (UTF-8) of |plan| over the chart of
// |analysis|, for the file |fileName|. The shots' drivers are shown as the
// plan holds them, as a person reads them. Any plan that parsePlan reads
// and any bytes in its names give well-formed XML.
std::string planChartSvg(const RaceAnalysis& analysis, const RacePlan& plan,
                         const std::string& fileName);

#endif  // SHOTWRIGHT_RACE_PLAN_CHART_H_
