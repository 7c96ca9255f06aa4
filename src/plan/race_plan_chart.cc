/*
 * Draws a plan as a layer over the race chart. Building a PlanLayer turns the plan's replay times
 * into film times, with the left-out time removed, and gives each shot an end. raceChartSvg then
 * calls draw() with the chart's frame, and draw() works downwards from the plot: cuts, summary,
 * band, film rows. The band must come before the film, because shotRect() notes there whether a
 * pattern was used, and the film's captions and height depend on it.
 */
#include "race_plan_chart.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "camera_kinds.h"
#include "race_chart.h"
#include "race_planner.h"
#include "svg.h"

using namespace picture;

namespace {

constexpr double kFont = 11;
constexpr double kSummaryFont = 13;
// The band of shots along the chart's time axis.
constexpr double kBandHeight = 16;
// A row of the film: the jumps' replay times above its block, the events
// below it.
constexpr double kRowBlock = 20;
// From the top of a block, the events reach down about 32 and the next row's jump labels start
// near 35, so a smaller pitch makes them collide.
constexpr double kRowPitch = 50;
// The film's rows: at most this many, each a whole number of minutes,
// at least one (unless the film is shorter), so that an hour takes rows of
// five minutes and a reel of five minutes rows of one, where a shot of a
// few seconds has room for its name.
constexpr std::size_t kMostFilmRows = 12;
constexpr ReplayCs kMinuteCs = 6000;
constexpr const char* kNoLineColour = "#868e96";

std::string timeAttrs(ReplayCs from, ReplayCs to) {
  return attr("data-time", std::to_string(from)) +
         attr("data-to", std::to_string(to));
}

// A shot with where it ends and where it falls in the film.
struct Placed {
  // Points into the plan's own list of shots, so the plan must stay alive and unchanged while the
  // layer is used.
  const PlanShot* shot;
  ReplayCs to;  // replay time
  ReplayCs filmFrom;
  ReplayCs filmTo;
};

// Keeps references to the analysis and the plan, which must outlive it. Nothing resets svg_ or
// patterned_, so one layer serves one drawing.
class PlanLayer {
 public:
  PlanLayer(const RaceAnalysis& analysis, const RacePlan& plan,
            const std::string& fileName)
      : a_(analysis),
        plan_(plan),
        fileName_(fileName),
        coverage_(planCoverage(plan, analysis)) {
    // Stretches of 0 to 4000 and 5000 to 9000 give film starts of 0 and 4000 and a length of 8000.
    // filmOf() reads these starts, so they are filled before the shots are placed.
    ReplayCs film = 0;
    for (const TimeSpan& s : plan.stretches) {
      filmStart_.push_back(film);
      film += s.to - s.from;
    }
    filmLength_ = film;
    for (std::size_t i = 0; i < plan.shots.size(); ++i) {
      const PlanShot& shot = plan.shots[i];
      const std::size_t s = stretchOf(shot.time);
      // A shot outside every stretch has no place in the film and is dropped.
      if (s == plan.stretches.size())
        continue;
      // A shot lasts until the next one or the end of its stretch, whichever comes first: with a
      // stretch ending at 4000 and the next shot at 5000, a shot at 2500 ends at 4000. This relies
      // on the shots being in order of time. Of two shots at the same time, the first gets no
      // length.
      ReplayCs to = plan.stretches[s].to;
      if (i + 1 < plan.shots.size() && plan.shots[i + 1].time < to)
        to = plan.shots[i + 1].time;
      // The end is converted with the stretch of the shot's start, not looked up again, since it
      // may lie on the stretch's edge.
      placed_.push_back(Placed{&shot, to, filmOf(s, shot.time), filmOf(s, to)});
    }
  }

  std::string draw(const RaceChartFrame& frame, double* height) {
    // The helpers below read the frame through f_, so it is set before anything is drawn.
    f_ = &frame;
    svg_.raw(patternDefinitions());
    drawCuts();
    double y = frame.below + 8;
    std::string summary = planSummary(plan_, a_, fileName_);
    summary[0] = 'P';  // "plan: ..." opens a line of its own here
    svg_.text("plan-summary", frame.plotLeft, y + kSummaryFont, kSummaryFont,
              Anchor::kStart, summary);
    y += kSummaryFont + 14;
    drawBand(y);
    y += kBandHeight + 22;
    y += drawFilm(y);
    *height = y - frame.below;
    return svg_.body();
  }

 private:
  // Gives the number of stretches when the time is in none; callers must check for that before
  // using it as an index.
  std::size_t stretchOf(ReplayCs time) const {
    const TimeSpan* s = planStretchAt(plan_, time);
    return s == nullptr ? plan_.stretches.size()
                        : static_cast<std::size_t>(s - plan_.stretches.data());
  }

  // With the second stretch from 5000 and its film start at 4000, replay time 6000 falls at 4000 +
  // 6000 - 5000 = 5000 in the film. The stretch must be a real index, as it is not checked here.
  ReplayCs filmOf(std::size_t stretch, ReplayCs time) const {
    return filmStart_[stretch] + time - plan_.stretches[stretch].from;
  }

  double clampX(double x) const {
    return std::clamp(x, f_->plotLeft, f_->plotRight);
  }

  std::string colourOf(const PlanShot& shot) const {
    if (shot.free)
      return kNoLineColour;
    const std::string c = f_->colour(shot.plid);
    return c.empty() ? kNoLineColour : c;
  }

  std::string nameOf(const PlanShot& shot) const {
    return shot.free ? shot.why : shot.driver;
  }

  std::string tipOf(const Placed& p) const {
    const PlanShot& s = *p.shot;
    std::string tip =
        clockHundredthsText(s.time) + " to " + clockHundredthsText(p.to) + " ";
    tip += s.free ? std::string("free view")
                  : s.driver + ", " + cameraKindName(s.camera);
    if (!s.why.empty())
      tip += ": " + s.why;
    return tip;
  }

  std::string shotClass(const char* base, const PlanShot& s) const {
    return std::string(base) + (s.free ? " plan-view" : "");
  }

  // The pattern over a shot of a car whose line is not solid, so that two
  // cars of a colour are told apart here as on the chart; empty for none.
  std::string patternOf(const PlanShot& shot) const {
    // A frame may come without a pattern function; then no shot has a pattern.
    if (shot.free || !f_->pattern)
      return "";
    const int pattern = f_->pattern(shot.plid);
    if (pattern == 1)
      return "stripes";
    if (pattern == 2)
      return "dots";
    return "";
  }

  // A shot's rectangle in its car's colour, with its pattern over it.
  void shotRect(const std::string& cls, const Placed& p, double x, double y,
                double w, double h) {
    // In a film row the rectangle may be only a piece of the shot, but its times and its tip are
    // those of the whole shot.
    const PlanShot& s = *p.shot;
    const std::string pattern = patternOf(s);
    svg_.rect(
        cls, x, y, w, h,
        attr("data-plid", std::to_string(s.plid)) + timeAttrs(s.time, p.to) +
            attr("fill", colourOf(s)) +
            (pattern.empty() ? std::string() : attr("data-pattern", pattern)),
        tipOf(p));
    if (!pattern.empty()) {
      // The overlay ignores the pointer, so that the tip of the rectangle beneath still shows.
      svg_.rect("shot-pattern", x, y, w, h,
                attr("fill", "url(#plan-" + pattern + ")") +
                    attr("pointer-events", "none"));
      patterned_ = true;
    }
  }

  // The patterns, defined once for the whole picture.
  static std::string patternDefinitions() {
    // The ids must match the "url(#plan-" reference that shotRect() builds. The white is
    // translucent, so the car's colour shows through.
    return "<defs><pattern id=\"plan-stripes\" width=\"6\" height=\"6\" "
           "patternUnits=\"userSpaceOnUse\" "
           "patternTransform=\"rotate(45)\"><rect width=\"2.5\" "
           "height=\"6\" fill=\"#fff\" fill-opacity=\".55\"/></pattern>"
           "<pattern id=\"plan-dots\" width=\"5\" height=\"5\" "
           "patternUnits=\"userSpaceOnUse\"><circle cx=\"2.5\" cy=\"2.5\" "
           "r=\"1.3\" fill=\"#fff\" fill-opacity=\".75\"/></pattern></defs>\n";
  }

  // The replay time left out, greyed over the chart's plot.
  void drawCuts() {
    // The log ends at the later of its last covered time and its last set, and starts at its first
    // covered time or, without any, at its first set.
    ReplayCs end = 0;
    for (const TimeSpan& s : a_.log.covered)
      end = std::max(end, s.last());
    if (!a_.log.sets.empty())
      end = std::max(end, a_.log.sets.back().time);
    ReplayCs from = 0;
    if (!a_.log.covered.empty())
      from = a_.log.covered.front().from;
    else if (!a_.log.sets.empty())
      from = a_.log.sets.front().time;
    // Reads |from| by reference, and the loop below moves it to the end of each stretch. In a log
    // from 0 with stretches 0 to 4000 and 5000 to 9000, the first call has nothing between 0 and 0
    // and draws nothing; the second greys 4000 to 5000. Slivers under half a pixel are skipped.
    auto cut = [&](ReplayCs to, double x0, double x1) {
      if (to > from && x1 - x0 >= 0.5) {
        svg_.rect("plan-cut", x0, f_->plotTop, x1 - x0,
                  f_->plotBottom - f_->plotTop, timeAttrs(from, to),
                  "left out: " + clockText(from) + " to " + clockText(to));
      }
    };
    double x = clampX(f_->x(from));
    for (const TimeSpan& s : plan_.stretches) {
      cut(s.from, x, clampX(f_->x(s.from)));
      from = s.to;
      x = clampX(f_->x(s.to));
    }
    // What is left after the last stretch, or the whole log if the plan has no stretches.
    cut(end, x, clampX(f_->x(end)));
  }

  // The shots along the chart's time axis, each stretch framed.
  void drawBand(double top) {
    svg_.text("band-caption", f_->plotLeft - 6,
              baseline(top + kBandHeight / 2, kFont), kFont, Anchor::kEnd,
              "shots");
    for (const TimeSpan& s : plan_.stretches) {
      const double x0 = clampX(f_->x(s.from));
      // On a long race a short stretch can be narrower than a pixel; the minimum width here, and
      // the one for shots below, keeps it visible.
      const double x1 = std::max(clampX(f_->x(s.to)), x0 + 1);
      svg_.rect("plan-stretch", x0 - 0.5, top - 2, x1 - x0 + 1, kBandHeight + 4,
                timeAttrs(s.from, s.to),
                "kept: " + clockText(s.from) + " to " + clockText(s.to));
    }
    for (const Placed& p : placed_) {
      const double x0 = clampX(f_->x(p.shot->time));
      const double x1 = std::max(clampX(f_->x(p.to)), x0 + 0.5);
      shotRect(shotClass("plan-shot", *p.shot), p, x0, top, x1 - x0,
               kBandHeight);
    }
  }

  // The film, stretches back to back, in rows; returns its height.
  double drawFilm(double top) {
    // Also keeps the scale below from dividing by zero.
    if (filmLength_ <= 0)
      return 0;
    // Both divisions round up. An hour is 360000, a twelfth of it 30000, so rows of five minutes.
    // Thirteen minutes are 78000, a twelfth 6500, rounded up to 12000: seven rows of two minutes.
    // A film of a minute or less fills one row across the plot.
    const ReplayCs perRow =
        (filmLength_ + static_cast<ReplayCs>(kMostFilmRows) - 1) /
        static_cast<ReplayCs>(kMostFilmRows);
    const ReplayCs span = filmLength_ <= kMinuteCs ? filmLength_
                                                   : (perRow + kMinuteCs - 1) /
                                                         kMinuteCs * kMinuteCs;
    // All rows share one scale, so the last may be shorter: 80 s of film leave 20 s for the second
    // row, a third of the width.
    const double perCs =
        (f_->plotRight - f_->plotLeft) / static_cast<double>(span);
    const auto rows = static_cast<std::size_t>((filmLength_ + span - 1) / span);
    svg_.text("film-caption", f_->plotLeft, top + kFont, kFont, Anchor::kStart,
              "The film: its stretches back to back, a bar a jump to the "
              "replay time above it; incidents and overtakes below, filled "
              "where shown whole");
    top += kFont + 8;
    if (patterned_) {
      svg_.text("film-caption", f_->plotLeft, top + kFont, kFont,
                Anchor::kStart,
                "A shot in its car's colour, striped where the car's line is "
                "dashed, dotted where it is dash-dotted");
      top += kFont + 8;
    }
    for (std::size_t r = 0; r < rows; ++r) {
      const ReplayCs rowFrom = static_cast<ReplayCs>(r) * span;
      const ReplayCs rowTo = std::min(rowFrom + span, filmLength_);
      // The 14 above the block is room for the jumps' labels.
      const double y = top + static_cast<double>(r) * kRowPitch + 14;
      auto X = [&](ReplayCs film) {
        return f_->plotLeft + static_cast<double>(film - rowFrom) * perCs;
      };
      svg_.rect("film-row", f_->plotLeft, y, X(rowTo) - f_->plotLeft,
                kRowBlock);
      svg_.text("tick-label", f_->plotLeft - 6,
                baseline(y + kRowBlock / 2, kFont), kFont, Anchor::kEnd,
                clockText(rowFrom));
      svg_.text("tick-label", X(rowTo) + 6, baseline(y + kRowBlock / 2, kFont),
                kFont, Anchor::kStart, clockText(rowTo));
      // Later elements paint over earlier ones, so the jump bars stay visible on top of the shots.
      drawRowShots(rowFrom, rowTo, y, X);
      drawRowJumps(rowFrom, rowTo, y, X);
      drawRowEvents(rowFrom, rowTo, y, X);
    }
    // Must match what was added to |top| above: one caption line or two, then the rows.
    return (patterned_ ? 2 : 1) * (kFont + 8) +
           static_cast<double>(rows) * kRowPitch;
  }

  // Clips each shot to the row. A shot from 5500 to 8000 in the film, with rows of 6000, is drawn
  // as 5500 to 6000 in the first row and 6000 to 8000 in the second, and is labelled in each where
  // there is room.
  template <typename ToX>
  void drawRowShots(ReplayCs rowFrom, ReplayCs rowTo, double y, ToX X) {
    for (const Placed& p : placed_) {
      const ReplayCs from = std::max(p.filmFrom, rowFrom);
      const ReplayCs to = std::min(p.filmTo, rowTo);
      if (from >= to)
        continue;
      const double x0 = X(from);
      const double x1 = X(to);
      const PlanShot& s = *p.shot;
      shotRect(shotClass("film-shot", s), p, x0, y, x1 - x0, kRowBlock);
      double textX = x0 + 3;
      // The mark goes only on the piece where the view begins, so that its continuation in the
      // next row does not look like a new view. The label then moves right to clear the mark.
      if (s.free && from == p.filmFrom && x1 - x0 >= 9) {
        // A framed view: a small camera at its beginning.
        svg_.raw("<path class=\"film-view-mark\" d=\"M" + num(x0 + 2) + " " +
                 num(y + 6) + "h6v8h-6zM" + num(x0 + 8) + " " + num(y + 10) +
                 "l3 -3v6z\"/>\n");
        textX = x0 + 14;
      }
      const double room = x1 - textX - 2;
      std::string label = nameOf(s);
      if (!s.free)
        label += ", " + std::string(cameraKindName(s.camera));
      // The name and the kind, or the name alone, or nothing: a name cut
      // short reads as noise where there are hundreds.
      if (textWidth(label, kFont) > room)
        label = nameOf(s);
      if (textWidth(label, kFont) > room)
        label.clear();
      if (!label.empty()) {
        svg_.text("film-label", textX, baseline(y + kRowBlock / 2, kFont),
                  kFont, Anchor::kStart, label,
                  attr("data-plid", std::to_string(s.plid)));
      }
    }
  }

  // A row includes its start but not its end, so a stretch that begins exactly on a boundary
  // appears only in the later row.
  template <typename ToX>
  void drawRowJumps(ReplayCs rowFrom, ReplayCs rowTo, double y, ToX X) {
    double lastEnd = -1e9;
    for (std::size_t i = 0; i < plan_.stretches.size(); ++i) {
      const ReplayCs at = filmStart_[i];
      if (at < rowFrom || at >= rowTo)
        continue;
      const double x = X(at);
      // The film's first stretch gets its time as a label but no bar, since nothing is jumped
      // over.
      if (i > 0) {
        svg_.line("film-jump", x, y - 3, x, y + kRowBlock + 3,
                  attr("data-time", std::to_string(plan_.stretches[i].from)));
      }
      const std::string label = clockText(plan_.stretches[i].from);
      const double w = textWidth(label, kFont);
      // A label that would touch the last one drawn is left out, though its bar stays. Only drawn
      // labels move |lastEnd|.
      if (x >= lastEnd + 4) {
        svg_.text("film-jump-label", x, y - 4, kFont, Anchor::kStart, label);
        lastEnd = x + w;
      }
    }
  }

  template <typename ToX>
  void drawRowEvents(ReplayCs rowFrom, ReplayCs rowTo, double y, ToX X) {
    const double cy = y + kRowBlock + 8;
    auto place = [&](const EventShown& e, bool incident) {
      // An event in the time left out has no place in the film, and filmOf() does not check the
      // index it is given, so this test comes first.
      if (!e.inPlan)
        return;
      const std::size_t s = stretchOf(e.time);
      const ReplayCs film = filmOf(s, e.time);
      if (film < rowFrom || film >= rowTo)
        return;
      const double x = X(film);
      const std::string cls =
          std::string(incident ? "film-incident" : "film-overtake") +
          (e.shown ? " shown" : " missed");
      const std::string tip = clockHundredthsText(e.time) +
                              (incident ? " incident" : " overtake") +
                              (e.shown ? ", shown" : ", not shown whole");
      const std::string at = attr("data-time", std::to_string(e.time));
      if (incident) {
        svg_.raw("<circle" + attr("class", cls) + at + attr("cx", x) +
                 attr("cy", cy) + attr("r", 4) + "><title>" + xml(tip) +
                 "</title></circle>\n");
      } else {
        svg_.raw("<path" + attr("class", cls) + at + " d=\"M" + num(x) + " " +
                 num(cy - 4.5) + "L" + num(x + 4.5) + " " + num(cy + 3.5) +
                 "L" + num(x - 4.5) + " " + num(cy + 3.5) + "Z\"><title>" +
                 xml(tip) + "</title></path>\n");
      }
    };
    // Incidents come second, so they lie on top where both fall at the same place.
    for (const EventShown& e : coverage_.overtakes)
      place(e, false);
    for (const EventShown& e : coverage_.incidents)
      place(e, true);
  }

  const RaceAnalysis& a_;
  const RacePlan& plan_;
  std::string fileName_;
  // Worked out once, as each film row goes through it again.
  PlanCoverage coverage_;
  std::vector<ReplayCs> filmStart_;  // each stretch's start in the film
  ReplayCs filmLength_ = 0;
  std::vector<Placed> placed_;
  const RaceChartFrame* f_ = nullptr;
  bool patterned_ = false;  // a shot has a pattern (the band is drawn first)
  Svg svg_;
};

// A style rule beats a fill attribute, so a framed view appears in the .plan-view grey, not in the
// kNoLineColour that shotRect() writes. The labels' dark outline is painted under their white
// letters, which keeps them readable on light and dark cars alike.
constexpr const char* kPlanStyle =
    ".plan-cut{fill:#e9ecef;fill-opacity:.8}"
    ".plan-summary{font-weight:bold}"
    ".band-caption,.film-caption{fill:#555}"
    ".plan-stretch{fill:none;stroke:#343a40;stroke-width:1}"
    ".plan-shot,.film-shot{stroke:#fff;stroke-width:.5}"
    ".plan-view{fill:#495057}"
    ".film-row{fill:#f8f9fa;stroke:#ced4da}"
    ".film-label{fill:#fff;paint-order:stroke;stroke:#212529;"
    "stroke-width:2.4px;stroke-linejoin:round}"
    ".film-view-mark{fill:#fff}"
    ".film-jump{stroke:#212529;stroke-width:2}"
    ".film-jump-label{fill:#212529}"
    ".film-incident.shown{fill:#c92a2a}"
    ".film-incident.missed{fill:#fff;stroke:#c92a2a;stroke-width:1.4}"
    ".film-overtake.shown{fill:#2b8a3e}"
    ".film-overtake.missed{fill:#fff;stroke:#2b8a3e;stroke-width:1.4}";

}  // namespace

std::string planChartSvg(const RaceAnalysis& analysis, const RacePlan& plan,
                         const std::string& fileName) {
  PlanLayer layer(analysis, plan, fileName);
  RaceChartLayer over;
  over.style = kPlanStyle;
  // Holds the layer by reference, so it may be called only while this function runs.
  over.draw = [&layer](const RaceChartFrame& frame, double* height) {
    return layer.draw(frame, height);
  };
  return raceChartSvg(analysis, fileName, over);
}
