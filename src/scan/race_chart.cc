#include "race_chart.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "driver_names.h"
#include "insim_ids.h"
#include "race_measures.h"
#include "svg.h"

using namespace picture;

namespace {

// Texts built by appending: g++ 12 at -O3 misreads a literal before a
// std::string as an overlapping copy (-Wrestrict).
std::string positionLabel(int position) {
  std::string label = "P";
  label += std::to_string(position);
  return label;
}

// Adds "x,y" to an SVG points list, a blank before it unless it is first.
void appendPoint(std::string* points, double x, double y) {
  if (!points->empty())
    *points += ' ';
  *points += num(x);
  *points += ',';
  *points += num(y);
}

// ---- Page layout, in SVG pixels ----

constexpr double kPageWidth = 1280;
constexpr double kMargin = 20;
constexpr double kTitleFont = 20;
constexpr double kSubtitleFont = 13;
constexpr double kLegendFont = 12;
constexpr double kNameFont = 11;
constexpr double kTickFont = 11;
// Names stand in a column each side of the plot, position numbers between
// the left names and the plot.
constexpr double kNamesWidth = 150;
constexpr double kPositionsWidth = 34;
constexpr double kPlotLeft = kMargin + kNamesWidth + kPositionsWidth;
constexpr double kPlotRight = kPageWidth - kMargin - kNamesWidth - 6;
// A row for each position: as tall as 640 px share out, within these.
constexpr double kPlotHeight = 640;
constexpr double kLeastRow = 16;
constexpr double kMostRow = 30;
// The plot spans at least a minute of replay time.
constexpr std::int64_t kLeastSpanMs = 60000;
// An overtake's triangle reaches this far either side of its time; the
// number of a crowd of them is written in this size.
constexpr double kTriangleHalf = 5;
constexpr double kCountFont = 9;

// "×N", the number of a crowd of marks (the sign in UTF-8, whatever the
// compiler's own character set).
std::string countText(std::size_t n) {
  std::string text = "\xC3\x97";
  text += std::to_string(n);
  return text;
}
// Sets looked back through for a car's position at a moment.
constexpr std::size_t kLookBackSets = 50;
// The result's table: a row each car, in two columns past this many rows;
// each column's right edges of its cells (the name's left), from its left.
constexpr double kResultTitleFont = 14;
constexpr double kResultFont = 12;
constexpr double kResultRow = 18;
constexpr std::size_t kResultColumnRows = 20;
constexpr double kResultColumnWidth = 620;
constexpr double kResultPosition = 28;
constexpr double kResultName = 42;
constexpr double kResultLaps = 290;
constexpr double kResultTime = 390;
constexpr double kResultBest = 480;
constexpr double kResultStops = 540;

// Colours in an order in which each differs plainly from the next; cars
// take them in order of their first position, so that cars next to each
// other at the start differ. Each round of them has a line pattern of its
// own (kPatterns): the first cars solid, the next dashed, the last
// dash-dotted, so that 42 cars, more than a race holds, each have a colour
// and a pattern no other car has.
constexpr const char* kPalette[] = {"#1f77b4", "#d62728", "#2ca02c", "#ff7f0e",
                                    "#9467bd", "#17becf", "#8c564b", "#e377c2",
                                    "#bcbd22", "#393b79", "#637939", "#843c39",
                                    "#00796b", "#7b4173"};
constexpr std::size_t kPaletteSize = std::size(kPalette);
// The stroke-dasharray of each pattern, empty for a solid line; the round
// ends of the line lengthen each dash by its width (2), so that "6 4" draws
// dashes of 8 with gaps of 2, and a dash of 0.1 a dot.
constexpr const char* kPatterns[] = {"", "6 4", "6 4 0.1 4"};
constexpr std::size_t kPatternCount = std::size(kPatterns);

struct Point {
  double x;
  double y;
};

// A run of a car's line without a break, all on the track or all in the
// pit lane (or the garage).
struct Piece {
  bool pit;
  std::vector<Point> points;
};

struct Trace {
  byte plid = 0;
  std::vector<Piece> pieces;
  std::size_t lastSet = static_cast<std::size_t>(-1);
  std::string colour;
  int pattern = 0;  // its line's pattern, an index of kPatterns
};

std::string timeAttr(ReplayCs time) {
  return attr("data-time", std::to_string(time));
}

std::string plidAttr(byte plid) {
  return attr("data-plid", std::to_string(plid));
}

std::string plidsAttr(byte a, byte b) {
  return attr("data-plids", std::to_string(a) + " " + std::to_string(b));
}

std::string title(const std::string& text) {
  return "<title>" + xml(text) + "</title>";
}

std::string counted(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

class Chart {
 public:
  Chart(const RaceAnalysis& analysis, const std::string& fileName,
        const RaceChartLayer* layer)
      : a_(analysis), log_(analysis.log), fileName_(fileName), layer_(layer) {}

  std::string draw() {
    drawTitle();
    double y = 72;
    y += drawLegend(y) + 16;
    if (log_.sets.empty()) {
      svg_.text("no-data", kMargin, y + 14, kSubtitleFont, Anchor::kStart,
                "Nothing recorded: no car reports in this log.");
      return page(y + 30);
    }
    layOut(y + 22);
    drawRows();
    drawGaps();
    drawYellows();
    drawStartAndFinish();
    traceCars();
    drawLines();
    drawMarks();
    drawLabels();
    drawFastestLap();
    drawAxis();
    const double below = plotBottom_ + 44;
    const double layer = drawLayer(below);
    return page(below + layer + drawResult(below + layer));
  }

 private:
  // The replay's name as a person reads it.
  std::string replayShown() const {
    return log_.replay.empty() ? std::string("(no replay name)")
                               : simulatorToUtf8(log_.replay);
  }

  void drawTitle() {
    const std::string shown = replayShown();
    svg_.text("title", kMargin, 34, kTitleFont, Anchor::kStart,
              shorten(shown, 100));
    std::size_t cars = 0;
    for (const CarSummary& s : a_.cars) {
      if (s.announced || s.reported)
        ++cars;
    }
    std::string sub =
        (log_.track.empty() ? std::string("track unknown")
                            : "track " + simulatorToUtf8(log_.track)) +
        ", " + counted(cars, "car", "cars");
    if (log_.laps > 0)
      sub += ", " + counted(static_cast<std::size_t>(log_.laps), "lap", "laps");
    sub +=
        ", " + clockText(a_.raceCs()) +
        (a_.start ? " of race recorded" : " recorded (no start)") + ", " +
        counted(a_.contacts.size(), "contact", "contacts") + ", " +
        counted(a_.overtakes.size(), "overtake", "overtakes") + ", " +
        counted(a_.pitStops.size(), "pit stop", "pit stops") + ", " +
        counted(a_.retirements.size(), "retirement", "retirements") +
        (a_.spins.empty() ? std::string()
                          : ", " + counted(a_.spins.size(), "spin", "spins")) +
        "; file " + shorten(fileName_, 40);
    svg_.text("subtitle", kMargin, 56, kSubtitleFont, Anchor::kStart, sub);
  }

  enum class Symbol {
    kLine,
    kPit,
    kOvertake,
    kContact,
    kIncident,
    kYellow,
    kPitStop,
    kRetirement,
    kStart,
    kGap,
    kSpin,
    kFastestLap
  };

  std::string symbol(Symbol s, double x, double cy) const {
    switch (s) {
      case Symbol::kLine:
        return "<line class=\"legend-line\"" + attr("x1", x) + attr("y1", cy) +
               attr("x2", x + 22) + attr("y2", cy) + "/>";
      case Symbol::kPit:
        return "<line class=\"legend-line legend-pit\"" + attr("x1", x) +
               attr("y1", cy) + attr("x2", x + 22) + attr("y2", cy) + "/>";
      case Symbol::kOvertake:
        return triangle("legend-overtake", x + 11, cy);
      case Symbol::kContact:
        return "<circle class=\"legend-contact\"" + attr("cx", x + 11) +
               attr("cy", cy) + attr("r", 3.5) + "/>";
      case Symbol::kIncident:
        return "<circle class=\"legend-incident\"" + attr("cx", x + 11) +
               attr("cy", cy) + attr("r", 5.5) + "/>";
      case Symbol::kYellow:
        return "<rect class=\"legend-yellow\"" + attr("x", x) +
               attr("y", cy - 5) + attr("width", 22) + attr("height", 10) +
               "/>";
      case Symbol::kPitStop:
        return square("legend-pit-stop", x + 11, cy);
      case Symbol::kRetirement:
        return cross("legend-retirement", x + 11, cy);
      case Symbol::kStart:
        return "<line class=\"legend-start\"" + attr("x1", x + 11) +
               attr("y1", cy - 7) + attr("x2", x + 11) + attr("y2", cy + 7) +
               "/>";
      case Symbol::kGap:
        return "<rect class=\"legend-gap\"" + attr("x", x) + attr("y", cy - 7) +
               attr("width", 22) + attr("height", 14) + "/>";
      case Symbol::kSpin:
        return swirl("legend-spin", x + 11, cy);
      case Symbol::kFastestLap:
        return diamond("legend-fastest-lap", x + 11, cy);
    }
    return "";
  }

  // A spin's mark: a ring open at the top, with an arrowhead at one end.
  static std::string swirl(const std::string& cls, double x, double cy) {
    return "<path class=\"" + cls + "\" d=\"M" + num(x + 2.5) + " " +
           num(cy - 4.3) + "A5 5 0 1 1 " + num(x - 2.5) + " " + num(cy - 4.3) +
           "M" + num(x - 2.5) + " " + num(cy - 4.3) + "l-0.6 -3.2M" +
           num(x - 2.5) + " " + num(cy - 4.3) + "l-3.2 0.9\"/>";
  }

  static std::string diamond(const std::string& cls, double x, double cy) {
    return "<path class=\"" + cls + "\" d=\"M" + num(x) + " " + num(cy - 6) +
           "L" + num(x + 6) + " " + num(cy) + "L" + num(x) + " " + num(cy + 6) +
           "L" + num(x - 6) + " " + num(cy) + "Z\"/>";
  }

  static std::string triangle(const std::string& cls, double x, double cy) {
    return "<path class=\"" + cls + "\" d=\"M" + num(x) + " " + num(cy - 5) +
           "L" + num(x + 5) + " " + num(cy + 4) + "L" + num(x - 5) + " " +
           num(cy + 4) + "Z\"/>";
  }

  static std::string square(const std::string& cls, double x, double cy) {
    return "<rect class=\"" + cls + "\"" + attr("x", x - 3.5) +
           attr("y", cy - 3.5) + attr("width", 7) + attr("height", 7) + "/>";
  }

  static std::string cross(const std::string& cls, double x, double cy) {
    return "<path class=\"" + cls + "\" d=\"M" + num(x - 5) + " " +
           num(cy - 5) + "L" + num(x + 5) + " " + num(cy + 5) + "M" +
           num(x - 5) + " " + num(cy + 5) + "L" + num(x + 5) + " " +
           num(cy - 5) + "\"/>";
  }

  // Draws the legend with its top at |top|; returns its height.
  double drawLegend(double top) {
    struct Entry {
      Symbol symbol;
      const char* text;
    };
    std::vector<Entry> entries = {
        {Symbol::kLine, "a car's position"},
        {Symbol::kPit, "in the pit lane or garage"},
        {Symbol::kOvertake, "overtake"},
        {Symbol::kContact, "contact"},
        {Symbol::kIncident, "contact at 3 m/s or more"},
        {Symbol::kYellow, "yellow flag"},
        {Symbol::kPitStop, "pit lane entered"},
        {Symbol::kRetirement, "retired"},
        {Symbol::kStart, "start, finish"},
        {Symbol::kGap, "not recorded"},
    };
    // Only where the race has them, so that a chart without them is drawn
    // as it always was.
    if (!a_.spins.empty()) {
      entries.push_back({Symbol::kSpin, "spin"});
      extraStyle_ += kSpinStyle;
    }
    if (a_.fastestLap) {
      entries.push_back({Symbol::kFastestLap, "fastest lap"});
      extraStyle_ += kFastestLapStyle;
    }
    const double rowHeight = 20;
    svg_.raw("<g class=\"legend\">\n");
    double x = kMargin;
    double y = top;
    for (const Entry& e : entries) {
      const std::string text = e.text;
      const double w = 28 + textWidth(text, kLegendFont) + 18;
      if (x + w > kPageWidth - kMargin) {
        x = kMargin;
        y += rowHeight;
      }
      const double cy = y + rowHeight / 2;
      svg_.raw(symbol(e.symbol, x, cy) + "\n");
      svg_.text("legend-text", x + 28, baseline(cy, kLegendFont), kLegendFont,
                Anchor::kStart, text);
      x += w;
    }
    svg_.raw("</g>\n");
    return y + rowHeight - top;
  }

  void layOut(double top) {
    rows_ = 1;
    for (const CompCar& car : log_.cars)
      rows_ = std::max<int>(rows_, car.Position);
    row_ = std::clamp(kPlotHeight / rows_, kLeastRow, kMostRow);
    plotTop_ = top;
    plotBottom_ = plotTop_ + row_ * rows_;

    ReplayCs lo = log_.sets.front().time;
    ReplayCs hi = log_.sets.back().time;
    if (!log_.covered.empty()) {
      lo = std::min(lo, log_.covered.front().from);
      hi = std::max(hi, log_.covered.back().last());
    }
    axis_.emplace(lo * 10, hi * 10, kPlotLeft, kPlotRight, kLeastSpanMs,
                  kTickFont);
  }

  double X(ReplayCs time) const { return axis_->X(time * 10); }
  double rowY(int position) const { return plotTop_ + (position - 0.5) * row_; }

  void drawRows() {
    for (int p = 1; p <= rows_; ++p) {
      if (p % 2 == 0) {
        svg_.rect("row-band", kPlotLeft, plotTop_ + (p - 1) * row_,
                  kPlotRight - kPlotLeft, row_);
      }
      svg_.text("position-label", kPlotLeft - 6, baseline(rowY(p), kNameFont),
                kNameFont, Anchor::kEnd, positionLabel(p));
    }
    svg_.rect("plot-frame", kPlotLeft, plotTop_, kPlotRight - kPlotLeft,
              plotBottom_ - plotTop_);
  }

  void drawGaps() {
    for (std::size_t i = 1; i < log_.covered.size(); ++i) {
      const ReplayCs from = log_.covered[i - 1].last();
      const ReplayCs to = log_.covered[i].from;
      const double x0 = X(from);
      const double x1 = std::max(X(to), x0 + 2);
      svg_.rect("gap", x0, plotTop_, x1 - x0, plotBottom_ - plotTop_,
                timeAttr(from) + attr("data-to", std::to_string(to)),
                "not recorded: " + clockText(from) + " to " + clockText(to));
      const std::string label = "not recorded";
      if (x1 - x0 > textWidth(label, kTickFont) + 8) {
        svg_.text("gap-label", (x0 + x1) / 2, plotTop_ - 6, kTickFont,
                  Anchor::kMiddle, label);
      }
    }
  }

  // The position of |plid| in the latest set at |time| that has it, looking
  // back a few sets; 0 when none has it.
  int positionAt(byte plid, ReplayCs time) const {
    auto after = std::upper_bound(
        log_.sets.begin(), log_.sets.end(), time,
        [](ReplayCs t, const CarSet& s) { return t < s.time; });
    for (std::size_t back = 0;
         back < kLookBackSets && after != log_.sets.begin(); ++back) {
      --after;
      for (const CompCar& car : log_.carsOf(*after)) {
        if (car.PLID == plid && car.Position >= 1)
          return car.Position;
      }
    }
    return 0;
  }

  void drawYellows() {
    for (const YellowFlag& y : a_.yellows) {
      const int position = positionAt(y.plid, y.from);
      if (position == 0)
        continue;
      const double x0 = X(y.from);
      const double x1 = std::max(X(y.to), x0 + 4);
      svg_.rect("yellow", x0 - 2, rowY(position) - row_ * 0.45, x1 - x0 + 4,
                row_ * 0.9, plidAttr(y.plid) + timeAttr(y.from),
                a_.nameOf(y.plid) + ": yellow flag, " + clockText(y.from) +
                    " to " + clockText(y.to));
    }
  }

  void drawStartAndFinish() {
    if (a_.start) {
      const double x = X(*a_.start);
      svg_.line("start", x, plotTop_ - 14, x, plotBottom_, timeAttr(*a_.start));
      svg_.text("start-label", x + 3, plotTop_ - 16, kTickFont, Anchor::kStart,
                "start " + clockText(*a_.start));
    }
    if (a_.finish) {
      const double x = X(*a_.finish);
      svg_.line("finish", x, plotTop_ - 14, x, plotBottom_,
                timeAttr(*a_.finish));
      svg_.text("finish-label", x - 3, plotTop_ - 16, kTickFont, Anchor::kEnd,
                "finish " + clockText(*a_.finish) + ", " +
                    shorten(a_.nameOf(a_.winner), 20));
    }
  }

  // Each car's line, in pieces, from the sets: a point where its position
  // changes, a break where the log does, a new piece where it enters or
  // leaves the pit lane.
  void traceCars() {
    std::array<int, 256> traceOf;
    traceOf.fill(-1);
    std::vector<const CarSummary*> order;
    for (const CarSummary& s : a_.cars) {
      if (s.reported && s.firstPosition != 0)
        order.push_back(&s);
    }
    std::stable_sort(order.begin(), order.end(),
                     [](const CarSummary* a, const CarSummary* b) {
                       return a->firstPosition < b->firstPosition;
                     });
    for (std::size_t i = 0; i < order.size(); ++i) {
      Trace t;
      t.plid = order[i]->plid;
      t.colour = kPalette[i % kPaletteSize];
      t.pattern = static_cast<int>((i / kPaletteSize) % kPatternCount);
      traceOf[t.plid] = static_cast<int>(traces_.size());
      traces_.push_back(std::move(t));
    }

    const TimeSpan* previousStretch = nullptr;
    for (std::size_t i = 0; i < log_.sets.size(); ++i) {
      const CarSet& set = log_.sets[i];
      const TimeSpan* stretch = log_.covered.at(set.time);
      const bool contiguous =
          i > 0 && stretch != nullptr && stretch == previousStretch;
      previousStretch = stretch;
      std::array<bool, 256> seen{};
      for (const CompCar& car : log_.carsOf(set)) {
        if (seen[car.PLID] || car.Position == 0 || traceOf[car.PLID] < 0)
          continue;
        seen[car.PLID] = true;
        Trace& t = traces_[static_cast<std::size_t>(traceOf[car.PLID])];
        const bool pit =
            a_.statusAt(car.PLID, set.time) & (kStatusPitLane | kStatusGarage);
        const Point p{X(set.time), rowY(car.Position)};
        if (contiguous && t.lastSet + 1 == i) {
          Piece& piece = t.pieces.back();
          if (piece.pit != pit) {
            const Point last = piece.points.back();
            t.pieces.push_back(Piece{pit, {last, p}});
          } else {
            extend(&piece, p);
          }
        } else {
          t.pieces.push_back(Piece{pit, {p}});
        }
        t.lastSet = i;
      }
    }
  }

  // Adds |p| to |piece|, moving the last point instead where it only
  // lengthens a level run.
  static void extend(Piece* piece, Point p) {
    auto& points = piece->points;
    const std::size_t n = points.size();
    if (n >= 2 && points[n - 1].y == p.y && points[n - 2].y == p.y)
      points[n - 1].x = p.x;
    else
      points.push_back(p);
  }

  void drawLines() {
    // The pit lane's grey over the colours, wider than a line, so that a
    // stop of a few pixels still shows, even where other cars' lines run.
    for (int pass = 0; pass < 2; ++pass) {
      const bool pit = pass == 1;
      for (const Trace& t : traces_) {
        const std::string name = a_.nameOf(t.plid);
        for (const Piece& piece : t.pieces) {
          if (piece.pit != pit)
            continue;
          std::string points;
          for (const Point& p : piece.points)
            appendPoint(&points, p.x, p.y);
          if (piece.points.size() == 1) {
            appendPoint(&points, piece.points[0].x + 1.5, piece.points[0].y);
          }
          std::string style;
          if (!pit) {
            style = attr("stroke", t.colour);
            if (t.pattern != 0) {
              style += attr("stroke-dasharray",
                            kPatterns[static_cast<std::size_t>(t.pattern)]);
            }
          }
          svg_.raw("<polyline class=\"car-line" +
                   std::string(pit ? " car-pit" : "") + "\"" +
                   plidAttr(t.plid) + attr("points", points) + style + ">" +
                   title(name) + "</polyline>\n");
        }
      }
    }
  }

  void drawMarks() {
    for (const PitStop& stop : a_.pitStops) {
      const ReplayCs at = stop.in.value_or(stop.until);
      const int position = positionAt(stop.plid, at);
      if (position == 0)
        continue;
      svg_.raw(
          "<g class=\"pit-stop\"" + plidAttr(stop.plid) + timeAttr(at) + ">" +
          square("", X(at), rowY(position)) +
          title(a_.nameOf(stop.plid) + ": pit lane " + clockText(at) +
                (stop.out ? " to " + clockText(*stop.out) : std::string())) +
          "</g>\n");
    }
    drawOvertakes();
    for (const Contact& c : a_.contacts) {
      const int pa = positionAt(c.a, c.time);
      const int pb = positionAt(c.b, c.time);
      if (pa == 0 && pb == 0)
        continue;
      const double y = pa == 0   ? rowY(pb)
                       : pb == 0 ? rowY(pa)
                                 : (rowY(pa) + rowY(pb)) / 2;
      const std::string speed = std::to_string(c.closing / 10) + "." +
                                std::to_string(c.closing % 10) + " m/s";
      svg_.raw("<circle class=\"contact" +
               std::string(c.incident ? " incident" : "") + "\"" +
               plidsAttr(c.a, c.b) + timeAttr(c.time) + attr("cx", X(c.time)) +
               attr("cy", y) + attr("r", c.incident ? 5.5 : 3.5) + ">" +
               title(clockHundredthsText(c.time) + " contact " +
                     a_.nameOf(c.a) + " and " + a_.nameOf(c.b) + ", " + speed) +
               "</circle>\n");
    }
    for (const Spin& spin : a_.spins) {
      const int position = positionAt(spin.plid, spin.time);
      if (position == 0)
        continue;
      const long degrees = std::lround(spin.angle * 360.0 / 65536);
      svg_.raw("<g class=\"spin\"" + plidAttr(spin.plid) + timeAttr(spin.time) +
               ">" + swirl("", X(spin.time), rowY(position)) +
               title(clockHundredthsText(spin.time) + " " +
                     a_.nameOf(spin.plid) + " spins (" +
                     std::to_string(degrees) + " degrees off its line)") +
               "</g>\n");
    }
    for (const Retirement& r : a_.retirements) {
      const int position = positionAt(r.plid, r.time);
      if (position == 0)
        continue;
      svg_.raw("<g class=\"retirement\"" + plidAttr(r.plid) + timeAttr(r.time) +
               ">" + cross("", X(r.time), rowY(position)) +
               title(a_.nameOf(r.plid) + " retired at " + clockText(r.time) +
                     (r.toGarage ? " (to the garage)" : "")) +
               "</g>\n");
    }
  }

  // The overtakes, a triangle each on the row of the place won; where the
  // triangles of a row would touch (the start, a fight of many passes), one
  // triangle for them all, with their number beside it and each of them in
  // its title.
  void drawOvertakes() {
    struct Crowd {
      std::vector<const Overtake*> passes;
      double x;      // the first pass's
      double right;  // the right edge of its triangle or its number
    };
    std::vector<std::vector<Crowd>> rows(static_cast<std::size_t>(rows_) + 1);
    auto countWidth = [](std::size_t n) {
      return 1 + textWidth(countText(n), kCountFont);
    };
    std::vector<const Overtake*> byTime;
    for (const Overtake& o : a_.overtakes)
      byTime.push_back(&o);
    std::stable_sort(
        byTime.begin(), byTime.end(),
        [](const Overtake* a, const Overtake* b) { return a->time < b->time; });
    for (const Overtake* pass : byTime) {
      const Overtake& o = *pass;
      if (o.position < 1 || o.position > rows_)
        continue;
      auto& row = rows[static_cast<std::size_t>(o.position)];
      const double x = X(o.time);
      if (!row.empty() && x - kTriangleHalf < row.back().right + 1) {
        Crowd& c = row.back();
        c.passes.push_back(&o);
        c.right = std::max(x + kTriangleHalf,
                           c.x + kTriangleHalf + countWidth(c.passes.size()));
        continue;
      }
      row.push_back(Crowd{{&o}, x, x + kTriangleHalf});
    }
    for (int position = 1; position <= rows_; ++position) {
      for (const Crowd& c : rows[static_cast<std::size_t>(position)]) {
        const Overtake& first = *c.passes.front();
        // A line for each pass (made XML one by one: a line break is not a
        // character a name may hold).
        std::string tip;
        for (const Overtake* o : c.passes) {
          if (!tip.empty())
            tip += '\n';
          tip +=
              xml(clockHundredthsText(o->time) + " " + a_.nameOf(o->attacker) +
                  " passes " + a_.nameOf(o->defender) + " for P" +
                  std::to_string(o->position));
        }
        const double y = rowY(position);
        std::string count;
        if (c.passes.size() > 1) {
          count = "<text class=\"overtake-count\"" +
                  attr("x", c.x + kTriangleHalf + 1) +
                  attr("y", baseline(y, kCountFont)) +
                  attr("font-size", kCountFont) + ">" +
                  countText(c.passes.size()) + "</text>";
        }
        svg_.raw("<g class=\"overtake\"" +
                 plidsAttr(first.attacker, first.defender) +
                 timeAttr(first.time) +
                 (c.passes.size() > 1
                      ? attr("data-count", std::to_string(c.passes.size()))
                      : std::string()) +
                 ">" + triangle("", c.x, y) + count + "<title>" + tip +
                 "</title></g>\n");
      }
    }
  }

  // A text's place in the plot: its box's left and its middle's y.
  struct Spot {
    double left;
    double centre;
  };

  // The box of a text of |font| and |width| at |spot|, as tall as its
  // letters reach above the baseline and below it.
  static Box textBox(Spot spot, double width, double font) {
    const double base = baseline(spot.centre, font);
    return Box{spot.left, base - 0.8 * font, spot.left + width,
               base + 0.2 * font};
  }

  // Whether the segment from |a| to |b| passes through |box| (clipped as
  // Liang and Barsky clip a line).
  static bool crosses(Point a, Point b, const Box& box) {
    double t0 = 0;
    double t1 = 1;
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const double p[] = {-dx, dx, -dy, dy};
    const double q[] = {a.x - box.x0, box.x1 - a.x, a.y - box.y0, box.y1 - a.y};
    for (int i = 0; i < 4; ++i) {
      if (p[i] == 0) {
        if (q[i] < 0)
          return false;
        continue;
      }
      const double t = q[i] / p[i];
      if (p[i] < 0)
        t0 = std::max(t0, t);
      else
        t1 = std::min(t1, t);
      if (t0 > t1)
        return false;
    }
    return true;
  }

  // A straight piece of a car's line, widened by half its width and a
  // little more.
  struct Stroke {
    Point a, b;
    double pad;
  };

  // The pieces of the cars' lines that may reach into |area|.
  std::vector<Stroke> strokesNear(const Box& area) const {
    std::vector<Stroke> out;
    for (const Trace& t : traces_) {
      for (const Piece& piece : t.pieces) {
        const double pad = piece.pit ? 2.5 : 1.25;
        for (std::size_t i = 0; i < piece.points.size(); ++i) {
          const Point a = piece.points[i];
          const Point b = i + 1 < piece.points.size() ? piece.points[i + 1] : a;
          if (std::max(a.x, b.x) + pad < area.x0 ||
              std::min(a.x, b.x) - pad > area.x1 ||
              std::max(a.y, b.y) + pad < area.y0 ||
              std::min(a.y, b.y) - pad > area.y1)
            continue;
          out.push_back(Stroke{a, b, pad});
        }
      }
    }
    return out;
  }

  // Whether |box| is clear of |strokes| and of the texts placed in the plot
  // so far.
  bool clearOf(const std::vector<Stroke>& strokes, const Box& box) const {
    for (const Box& placed : placedTexts_) {
      if (overlaps(box, placed))
        return false;
    }
    for (const Stroke& s : strokes) {
      const Box wide{box.x0 - s.pad, box.y0 - s.pad, box.x1 + s.pad,
                     box.y1 + s.pad};
      if (crosses(s.a, s.b, wide))
        return false;
    }
    return true;
  }

  // A place in the plot for a text of |width| and |font| beside the point
  // |at| of a line, where no line strikes it through: after the point on
  // its row, else half a row above or below, else before the point, then
  // further along the row either way. Where none is clear, the text stands
  // after the point on a white ground. The place is taken: a later text is
  // kept clear of it.
  Spot clearSpot(Point at, double width, double font) {
    const double gap = 9;
    const double step = std::max(width / 2, row_);
    // On the row, or the text's box centred between two rows.
    const double middle = (textBox(Spot{0, 0}, width, font).y0 +
                           textBox(Spot{0, 0}, width, font).y1) /
                          2;
    const double rises[] = {0, -row_ / 2 - middle, row_ / 2 - middle};
    const Box plot{kPlotLeft, plotTop_, kPlotRight, plotBottom_};
    const Spot first{at.x + gap, at.y};
    constexpr int kSteps = 12;
    const double reach = gap + width + kSteps * step;
    const std::vector<Stroke> near = strokesNear(Box{
        at.x - reach, at.y - row_ - font, at.x + reach, at.y + row_ + font});
    for (int k = 0; k <= kSteps; ++k) {
      const double along = k * step;
      for (const double left :
           {at.x + gap + along, at.x - gap - width - along}) {
        for (const double rise : rises) {
          const Spot spot{left, at.y + rise};
          const Box box = textBox(spot, width, font);
          if (inside(box, plot) && clearOf(near, box)) {
            placedTexts_.push_back(box);
            return spot;
          }
        }
      }
    }
    const Box box = textBox(first, width, font);
    svg_.rect("text-ground", box.x0 - 2, box.y0 - 1, box.x1 - box.x0 + 4,
              box.y1 - box.y0 + 2);
    placedTexts_.push_back(box);
    return first;
  }

  // A car's name at each end of its line, in the columns beside the plot;
  // names that would touch are moved down, as little as they can be. A
  // line that ends before the last set (the car retired, or left) has its
  // name where it ends, not beside the places of the cars still racing,
  // where no line strikes it through (clearSpot).
  void drawLabels() {
    struct Label {
      double y;
      const Trace* trace;
    };
    std::vector<Label> starts;
    std::vector<Label> ends;
    const auto maxChars =
        static_cast<std::size_t>(kNamesWidth / (kCharEm * kNameFont));
    for (const Trace& t : traces_) {
      if (t.pieces.empty())
        continue;
      starts.push_back(Label{t.pieces.front().points.front().y, &t});
      const Point end = t.pieces.back().points.back();
      if (t.lastSet + 1 == log_.sets.size()) {
        ends.push_back(Label{end.y, &t});
        continue;
      }
      const std::string name = shorten(a_.nameOf(t.plid), maxChars);
      const Spot spot = clearSpot(end, textWidth(name, kNameFont), kNameFont);
      svg_.text("car-label car-label-end car-label-inside", spot.left,
                baseline(spot.centre, kNameFont), kNameFont, Anchor::kStart,
                name, plidAttr(t.plid) + attr("style", "fill:" + t.colour));
    }
    auto place = [&](std::vector<Label>& labels, const char* cls, double x,
                     Anchor anchor) {
      std::stable_sort(
          labels.begin(), labels.end(),
          [](const Label& a, const Label& b) { return a.y < b.y; });
      double below = -1e9;
      for (Label& l : labels) {
        l.y = std::max(l.y, below + kNameFont + 2);
        below = l.y;
        svg_.text(
            cls, x, baseline(l.y, kNameFont), kNameFont, anchor,
            shorten(a_.nameOf(l.trace->plid), maxChars),
            plidAttr(l.trace->plid) + attr("style", "fill:" + l.trace->colour));
      }
    };
    place(starts, "car-label car-label-start", kMargin + kNamesWidth,
          Anchor::kEnd);
    place(ends, "car-label car-label-end", kPlotRight + 6, Anchor::kStart);
  }

  // The fastest lap, on its car's line where the lap ended, with its time
  // beside it (before it near the plot's right edge).
  void drawFastestLap() {
    if (!a_.fastestLap)
      return;
    const Lap& lap = *a_.fastestLap;
    const int position = positionAt(lap.plid, lap.time);
    if (position == 0)
      return;
    const double x = X(lap.time);
    const double y = rowY(position);
    const std::string time = clockHundredthsText(lap.lapMs / 10);
    const std::string label = "fastest lap " + time;
    svg_.raw("<g class=\"fastest-lap\"" + plidAttr(lap.plid) +
             timeAttr(lap.time) + ">" + diamond("", x, y) +
             title(a_.nameOf(lap.plid) + ": fastest lap, lap " +
                   std::to_string(lap.lap) + ", " + time) +
             "</g>\n");
    const double width = textWidth(label, kTickFont);
    const Spot spot = clearSpot(Point{x, y}, width, kTickFont);
    svg_.text("fastest-lap-label", spot.left, baseline(spot.centre, kTickFont),
              kTickFont, Anchor::kStart, label, plidAttr(lap.plid));
  }

  // The classification as a table below |top|, in two columns of rows for
  // a long one; returns the height it takes, 0 for a race without one.
  double drawResult(double top) {
    const auto& table = a_.classification;
    if (table.empty())
      return 0;
    extraStyle_ += kResultStyle;
    const double y0 = top + 18;
    svg_.text("result-title", kMargin, y0, kResultTitleFont, Anchor::kStart,
              table.front().confirmed ? "Result"
                                      : "Result as the cars finished "
                                        "(not yet confirmed)");
    const std::size_t perColumn = table.size() > kResultColumnRows
                                      ? (table.size() + 1) / 2
                                      : table.size();
    const Classified& winner = table.front();
    svg_.raw("<g class=\"result-table\">\n");
    for (std::size_t column = 0; column * perColumn < table.size(); ++column) {
      const double left = kMargin + column * kResultColumnWidth;
      double y = y0 + 12 + kResultRow;
      resultRow("result-head", left, y, "Pos", "Driver", "Laps", "Time",
                "Best lap", "Stops", "");
      for (std::size_t i = column * perColumn;
           i < table.size() && i < (column + 1) * perColumn; ++i) {
        const Classified& c = table[i];
        y += kResultRow;
        const CarSummary* car = a_.car(c.plid);
        const std::string best = c.bestMs > 0
                                     ? clockHundredthsText(c.bestMs / 10)
                                     : std::string("-");
        const bool fastest = a_.fastestLap && a_.fastestLap->plid == c.plid &&
                             c.bestMs == a_.fastestLap->lapMs;
        resultRow("result-row", left, y, std::to_string(c.position),
                  a_.nameOf(c.plid), std::to_string(c.laps), behind(c, winner),
                  best, std::to_string(car != nullptr ? car->stops : 0),
                  plidAttr(c.plid) +
                      (fastest ? attr("data-fastest", "1") : std::string()));
      }
    }
    svg_.raw("</g>\n");
    return 12 + kResultRow * (static_cast<double>(perColumn) + 2) + 8;
  }

  // Race time for the winner, m:ss.hh; the others' time behind it,
  // "+s.hh", or the laps they lack, "+N laps".
  static std::string behind(const Classified& c, const Classified& winner) {
    if (c.confirm & kConfirmDisqualified)
      return "disqualified";
    if (&c == &winner)
      return clockHundredthsText(c.totalMs / 10);
    if (c.laps < winner.laps) {
      const int lacking = winner.laps - c.laps;
      return "+" + counted(static_cast<std::size_t>(lacking), "lap", "laps");
    }
    const std::uint32_t gap =
        c.totalMs > winner.totalMs ? c.totalMs - winner.totalMs : 0;
    return "+" + std::to_string(gap / 1000) + "." + twoDigits(gap / 10 % 100);
  }

  void resultRow(const std::string& cls, double left, double y,
                 const std::string& position, const std::string& name,
                 const std::string& laps, const std::string& time,
                 const std::string& best, const std::string& stops,
                 const std::string& extra) {
    const auto nameChars = static_cast<std::size_t>(
        (kResultLaps - kResultName - 40) / (kCharEm * kResultFont));
    const double base = baseline(y, kResultFont);
    svg_.raw("<g class=\"" + cls + "\"" + extra + ">");
    svg_.text("result-position", left + kResultPosition, base, kResultFont,
              Anchor::kEnd, position);
    svg_.text("result-name", left + kResultName, base, kResultFont,
              Anchor::kStart, shorten(name, nameChars));
    svg_.text("result-laps", left + kResultLaps, base, kResultFont,
              Anchor::kEnd, laps);
    svg_.text("result-time", left + kResultTime, base, kResultFont,
              Anchor::kEnd, time);
    svg_.text("result-best", left + kResultBest, base, kResultFont,
              Anchor::kEnd, best);
    svg_.text("result-stops", left + kResultStops, base, kResultFont,
              Anchor::kEnd, stops);
    svg_.raw("</g>\n");
  }

  void drawAxis() {
    for (std::int64_t ms : axis_->ticks()) {
      const double x = axis_->X(ms);
      if (x < kPlotLeft - 0.5 || x > kPlotRight + 0.5)
        continue;
      svg_.line("grid", x, plotTop_, x, plotBottom_);
      svg_.text("tick-label", x, plotBottom_ + 16, kTickFont, Anchor::kMiddle,
                clock(static_cast<std::uint64_t>(ms)));
    }
    svg_.text("axis-caption", (kPlotLeft + kPlotRight) / 2, plotBottom_ + 34,
              kTickFont, Anchor::kMiddle, "replay time (m:ss)");
  }

  // Draws the layer, if any, below |below|; returns the height it takes.
  double drawLayer(double below) {
    if (layer_ == nullptr || !layer_->draw)
      return 0;
    RaceChartFrame frame{};
    frame.plotLeft = kPlotLeft;
    frame.plotRight = kPlotRight;
    frame.plotTop = plotTop_;
    frame.plotBottom = plotBottom_;
    frame.below = below;
    frame.x = [this](ReplayCs t) { return X(t); };
    frame.colour = [this](byte plid) {
      for (const Trace& t : traces_) {
        if (t.plid == plid)
          return t.colour;
      }
      return std::string();
    };
    frame.pattern = [this](byte plid) {
      for (const Trace& t : traces_) {
        if (t.plid == plid)
          return t.pattern;
      }
      return 0;
    };
    double height = 0;
    svg_.raw(layer_->draw(frame, &height));
    return height;
  }

  std::string page(double bottom) const {
    const double height = std::ceil(bottom + kMargin);
    std::string out;
    out.reserve(svg_.body().size() + 4096);
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    out += "<svg xmlns=\"http://www.w3.org/2000/svg\"" +
           attr("width", kPageWidth) + attr("height", height) +
           attr("viewBox", "0 0 " + num(kPageWidth) + " " + num(height)) +
           attr("font-family", "DejaVu Sans, Arial, Helvetica, sans-serif") +
           ">\n";
    out += title("Race of " + replayShown() + " (" + fileName_ + ")") + "\n";
    out += "<style>" + (kStyle + extraStyle_) +
           (layer_ != nullptr ? layer_->style : std::string()) + "</style>\n";
    out += "<rect" + attr("width", kPageWidth) + attr("height", height) +
           attr("fill", "#fff") + "/>\n";
    out += svg_.body();
    out += "</svg>\n";
    return out;
  }

  static constexpr const char* kStyle =
      "text{fill:#222}"
      ".title{font-weight:bold}"
      ".subtitle,.tick-label,.axis-caption,.gap-label,.no-data{fill:#555}"
      ".position-label{fill:#777}"
      ".row-band{fill:#f4f5f2}"
      ".plot-frame{fill:none;stroke:#c8cbc2}"
      ".grid{stroke:#e0e2dc;stroke-width:1}"
      ".gap,.legend-gap{fill:#d9d9d9;fill-opacity:.65}"
      ".car-line{fill:none;stroke-width:2;stroke-linejoin:round;"
      "stroke-linecap:round}"
      ".legend-line{stroke:#1f77b4;stroke-width:2}"
      ".car-pit,.legend-pit{stroke:#adb5bd;stroke-width:4}"
      ".yellow,.legend-yellow{fill:#ffd400;fill-opacity:.55}"
      ".overtake path,.legend-overtake{fill:#2b8a3e;stroke:#fff;"
      "stroke-width:.8}"
      ".overtake-count{fill:#2b8a3e;font-weight:bold;paint-order:stroke;"
      "stroke:#fff;stroke-width:2.5px;stroke-linejoin:round}"
      ".contact,.legend-contact{fill:#fff;stroke:#e67700;stroke-width:1.6}"
      ".incident,.legend-incident{fill:#c92a2a;stroke:#fff;stroke-width:1.2}"
      ".pit-stop rect,.legend-pit-stop{fill:#868e96;stroke:#fff;"
      "stroke-width:.8}"
      ".retirement path,.legend-retirement{fill:none;stroke:#000;"
      "stroke-width:2.2}"
      ".start,.finish,.legend-start{stroke:#222;stroke-width:1.5;"
      "stroke-dasharray:4 3}"
      ".start-label,.finish-label{font-weight:bold}"
      ".car-label{paint-order:stroke;stroke:#fff;stroke-width:3px;"
      "stroke-linejoin:round}"
      ".text-ground{fill:#fff;fill-opacity:.92}";
  // The styles of what a chart draws only where the race has it, added to
  // the sheet only then.
  static constexpr const char* kSpinStyle =
      ".spin path,.legend-spin{fill:none;stroke:#7048e8;stroke-width:2}";
  static constexpr const char* kFastestLapStyle =
      ".fastest-lap path,.legend-fastest-lap{fill:#ae3ec9;stroke:#fff;"
      "stroke-width:1}"
      ".fastest-lap-label{fill:#ae3ec9;font-weight:bold;paint-order:stroke;"
      "stroke:#fff;stroke-width:3px;stroke-linejoin:round}";
  static constexpr const char* kResultStyle =
      ".result-title{font-weight:bold}"
      ".result-head text{fill:#555;font-weight:bold}"
      ".result-row[data-fastest] .result-best{fill:#ae3ec9;font-weight:bold}";

  const RaceAnalysis& a_;
  const RaceLog& log_;
  std::string fileName_;
  Svg svg_;
  int rows_ = 1;
  double row_ = kMostRow;
  double plotTop_ = 0;
  double plotBottom_ = 0;
  std::optional<TimeAxis> axis_;
  std::vector<Trace> traces_;
  std::vector<Box> placedTexts_;  // the texts placed in the plot so far
  const RaceChartLayer* layer_;   // null: none
  std::string extraStyle_;        // the styles of what only some charts draw
};

}  // namespace

std::string raceChartSvg(const RaceAnalysis& analysis,
                         const std::string& fileName) {
  return Chart(analysis, fileName, nullptr).draw();
}

std::string raceChartSvg(const RaceAnalysis& analysis,
                         const std::string& fileName,
                         const RaceChartLayer& layer) {
  return Chart(analysis, fileName, &layer).draw();
}
