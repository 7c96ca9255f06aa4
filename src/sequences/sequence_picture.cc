/*
 * Builds a complete SVG document, as one string, that pictures a list of cameras: title, legend,
 * map, time strip and written warnings. The play steps are worked out first, the warnings from
 * them, and the drawing functions then share these results with the camera path. The parts are
 * stacked from top to bottom: each drawing function gets the y where it starts, appends to one
 * shared Svg and returns the height it used, which moves y on for the next. The page height is
 * known only after the last part, so the body is collected first and the header, styles and
 * definitions are put before it at the end. Shapes carry only class names and ids; their look
 * comes from the style sheet and definitions held here, so the two must agree.
 */
#include "sequence_picture.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "driver_names.h"
#include "sequence_picture_parts.h"

using namespace sequence_picture;

namespace {

// ---- Legend ----

enum class Symbol {
  kDot,
  kCutDot,
  kWedge,
  kPath,
  kJump,
  kStamp,
  kMove,
  kCut,
  kCurve,
  kCurveJump,
  kSegment,
  kOverlap,
  kClose,
  kOrder
};

// The symbol, 20 px wide, centred on |cy|.
std::string symbolSvg(Symbol s, double x, double cy) {
  auto p = [](double v) { return num(v); };
  switch (s) {
    // In all the symbols x is the left edge, so x + 10 is the middle of the 20 px width.
    case Symbol::kDot:
      return "<circle class=\"dot\"" + attr("cx", x + 10) + attr("cy", cy) +
             attr("r", kMarkerRadius) + "/>";
    case Symbol::kCutDot:
      return "<rect class=\"dot dot-cut\"" + attr("x", x + 5) +
             attr("y", cy - 5) + attr("width", 10) + attr("height", 10) + "/>";
    case Symbol::kWedge:
      return "<path class=\"wedge\" d=\"M" + p(x + 2) + " " + p(cy) + "L" +
             p(x + 20) + " " + p(cy - 7) + "L" + p(x + 20) + " " + p(cy + 7) +
             "Z\"/>";
    // The line is split at x + 10 because marker-mid draws its arrow only on inner vertices; a
    // plain two-point line would show none.
    case Symbol::kPath:
      return "<path class=\"map-path\" d=\"M" + p(x) + " " + p(cy) + "L" +
             p(x + 10) + " " + p(cy) + "L" + p(x + 20) + " " + p(cy) +
             "\" marker-mid=\"url(#arrow)\"/>";
    case Symbol::kJump:
      return "<path class=\"map-path map-jump\" d=\"M" + p(x) + " " + p(cy) +
             "L" + p(x + 10) + " " + p(cy) + "L" + p(x + 20) + " " + p(cy) +
             "\" marker-mid=\"url(#arrow)\"/>";
    case Symbol::kStamp:
      return "<path class=\"stamp\" d=\"M" + p(x + 6) + " " + p(cy - 4) + "H" +
             p(x + 14) + "L" + p(x + 10) + " " + p(cy + 3) + "Z\"/>";
    case Symbol::kMove:
      return "<rect class=\"move\"" + attr("x", x) + attr("y", cy - 5) +
             attr("width", 20) + attr("height", kBarHeight) + attr("rx", 2) +
             "/>";
    case Symbol::kCut:
      return "<g class=\"cut\"><path d=\"M" + p(x + 5) + " " + p(cy + 5) + "L" +
             p(x + 9) + " " + p(cy - 5) + "M" + p(x + 11) + " " + p(cy + 5) +
             "L" + p(x + 15) + " " + p(cy - 5) + "\"/></g>";
    case Symbol::kCurve:
      return "<path class=\"map-curve\" d=\"M" + p(x) + " " + p(cy + 5) + "C" +
             p(x + 8) + " " + p(cy - 10) + " " + p(x + 12) + " " + p(cy + 10) +
             " " + p(x + 20) + " " + p(cy - 5) + "\"/>";
    case Symbol::kCurveJump:
      return "<line class=\"map-curve-jump\"" + attr("x1", x + 1) +
             attr("y1", cy) + attr("x2", x + 19) + attr("y2", cy) + "/>";
    case Symbol::kSegment:
      return "<rect class=\"path-segment\"" + attr("x", x) + attr("y", cy - 3) +
             attr("width", 20) + attr("height", 6) + "/>";
    // The second box lies over the right half of the first, so it has to come after it: later SVG
    // elements paint over earlier ones.
    case Symbol::kOverlap:
      return "<rect class=\"move\"" + attr("x", x) + attr("y", cy - 5) +
             attr("width", 20) + attr("height", kBarHeight) + "/>" +
             "<rect class=\"legend-overlap\"" + attr("x", x + 10) +
             attr("y", cy - 5) + attr("width", 10) +
             attr("height", kBarHeight) + "/>";
    case Symbol::kClose:
      return "<rect class=\"legend-close\"" + attr("x", x) + attr("y", cy - 3) +
             attr("width", 20) + attr("height", 6) + "/>";
    case Symbol::kOrder:
      return "<path class=\"legend-order\" d=\"M" + p(x + 18) + " " +
             p(cy - 4) + "V" + p(cy) + "H" + p(x + 4) +
             "\" marker-end=\"url(#arrow-order)\"/>";
  }
  // Reached only by a value outside the enumerators, as each case returns. A new symbol needs its
  // own case, or its legend entry shows text with no picture.
  return "";
}

// Draws the legend with its top at |top|; returns its height.
double drawLegend(Svg& svg, double top) {
  struct Entry {
    Symbol symbol;
    const char* text;
  };
  struct Group {
    const char* title;
    std::vector<Entry> entries;
  };
  const Group groups[] = {
      {"Map:",
       {{Symbol::kDot, "camera"},
        {Symbol::kCutDot, "marked as a cut"},
        {Symbol::kWedge, "where it looks"},
        {Symbol::kPath, "play mode: to the next camera in the list"},
        {Symbol::kJump, "play mode: to a cut"},
        {Symbol::kCurve, "path mode: the camera's flight"},
        {Symbol::kCurveJump, "path mode: a jump to the next segment"}}},
      {"Time:",
       {{Symbol::kStamp, "camera's time stamp"},
        {Symbol::kMove,
         "play mode's move: sent 0.99 s before the stamp, twice the gap long"},
        {Symbol::kCut, "play mode's cut: sent with no move"},
        {Symbol::kSegment,
         "path mode: glides from a segment's first stamp to its last"}}},
      {"Warnings:",
       {{Symbol::kOrder, "earlier than the camera before it"},
        {Symbol::kClose, "within 0.5 s of another camera"},
        {Symbol::kOverlap, "move still running when the next is sent"}}},
  };
  // Entries stand in columns, a long one spanning several.
  const double rowHeight = 20;
  // Leaves 80 px at the left for the group titles, which are drawn at kMargin.
  const double entriesLeft = kMargin + 80;
  const double columnWidth = 120;
  // kMargin cancels out, leaving (kContentWidth - 80) / 120 rounded down; a part column at the
  // right is not used.
  const int columns =
      static_cast<int>((kMargin + kContentWidth - entriesLeft) / columnWidth);
  double y = top;
  for (const Group& g : groups) {
    svg.text("legend-title", kMargin, baseline(y + rowHeight / 2, kLegendFont),
             kLegendFont, Anchor::kStart, g.title);
    int column = 0;
    for (const Entry& e : g.entries) {
      std::string text = e.text;
      // 20 px of symbol and a 6 px gap, then the text, then 12 px of space before the next entry.
      // A text 100 px wide gives 138, which spans 2 columns of 120.
      double w = 26 + textWidth(text.size(), kLegendFont) + 12;
      int span = std::max(1, static_cast<int>(std::ceil(w / columnWidth)));
      // Wraps an entry that would run past the last column: with 7 columns, a span of 3 starting
      // at column 5 gives 8 and moves to a new row. The test for column > 0 keeps an entry wider
      // than the whole row from leaving an empty row before it.
      if (column > 0 && column + span > columns) {
        y += rowHeight;
        column = 0;
      }
      double x = entriesLeft + column * columnWidth;
      double cy = y + rowHeight / 2;
      svg.raw(symbolSvg(e.symbol, x, cy) + "\n");
      svg.text("legend-text", x + 26, baseline(cy, kLegendFont), kLegendFont,
               Anchor::kStart, text);
      column += span;
    }
    // Closes the group's last row, which the wrapping above never counts, so the next title starts
    // on a fresh row.
    y += rowHeight;
  }
  return y - top;
}

// Draws the warnings as text with their top at |top|; returns their height.
double drawNotes(Svg& svg, const std::vector<Warning>& warnings, double top) {
  const double lineHeight = 17;
  // y is a text baseline here, not a top edge, so the first line sits one line height below top.
  double y = top + lineHeight;
  if (warnings.empty()) {
    svg.text("no-warnings", kMargin, y, kNoteFont, Anchor::kStart,
             "No warnings: the cameras are in time order, none within 0.5 s "
             "of another, and every move is done before the next camera is "
             "sent.");
    return lineHeight + 8;
  }
  svg.text("notes-title", kMargin, y, 13, Anchor::kStart,
           "Warnings (" + std::to_string(warnings.size()) + ")");
  // Grouped by kind, in list order within each; a long group is cut short.
  struct Kind {
    Fault fault;
    const char* heading;
  };
  // The order here is the order of the groups on the page. A fault without a row would be counted
  // in the title but never listed.
  const Kind kinds[] = {
      {Fault::kOrder, "Out of time order"},
      {Fault::kClose, "Within 0.5 s of each other"},
      {Fault::kOverlap, "Move still running when the next camera is sent"}};
  for (const Kind& k : kinds) {
    // Counted before anything is written, since the heading shows the full number and a kind with
    // no warnings gets no heading.
    std::size_t count = static_cast<std::size_t>(
        std::count_if(warnings.begin(), warnings.end(),
                      [&](const Warning& w) { return w.fault == k.fault; }));
    if (count == 0)
      continue;
    y += lineHeight + 4;
    svg.text("notes-kind", kMargin + 10, y, kNoteFont, Anchor::kStart,
             std::string(k.heading) + " (" + std::to_string(count) + ")");
    std::size_t shown = 0;
    for (const Warning& w : warnings) {
      // Once kNotesPerKind lines are written, the rest of this kind are passed over; shown then
      // stays put and gives the remainder below.
      if (w.fault != k.fault || shown == kNotesPerKind)
        continue;
      y += lineHeight;
      ++shown;
      svg.text(std::string("warning-note ") + faultClass(k.fault), kMargin + 24,
               y, kNoteFont, Anchor::kStart, w.text, cameraAttr(w.first));
    }
    // With 12 warnings of a kind and 8 shown, the line reads "and 4 more".
    if (shown < count) {
      y += lineHeight;
      svg.text("notes-more", kMargin + 24, y, kNoteFont, Anchor::kStart,
               "and " + std::to_string(count - shown) + " more");
    }
  }
  // y is the baseline of the last line, so 8 px are added for the parts of letters below it and a
  // little space.
  return y - top + 8;
}

// Order matters between rules of equal weight: .dot-cut comes after .dot so that a shape with both
// classes takes the cut colour. Rules that start with an element name, such as rect.warning-close,
// apply to that element only, so a text or group sharing the class is not filled by them.
// url(#hatch) refers to the pattern in kDefs. paint-order:stroke puts the white outline behind the
// letters, keeping labels readable over lines.
const char kStyle[] =
    "text{fill:#222}"
    ".title{font-weight:bold}"
    ".subtitle,.caption,.scale-label,.tick-label{fill:#555}"
    ".legend-title,.notes-title,.notes-kind{font-weight:bold}"
    ".map-label,.strip-label{paint-order:stroke;stroke:#fff;stroke-width:3px;"
    "stroke-linejoin:round}"
    ".panel{fill:#f7f8f5;stroke:#c8cbc2}"
    ".grid{stroke:#e3e5df;stroke-width:1}"
    ".axis{stroke:#666;stroke-width:1}"
    ".map-path{fill:none;stroke:#8a8a8a;stroke-width:1.5}"
    ".map-jump{stroke-dasharray:5 4}"
    ".map-curve{fill:none;stroke:#11966f;stroke-width:2;stroke-linejoin:round;"
    "stroke-opacity:.85}"
    ".map-curve-jump{stroke:#11966f;stroke-width:2;stroke-dasharray:1 4;"
    "stroke-linecap:round}"
    ".path-segment{fill:#11966f;fill-opacity:.7}"
    ".path-jump{stroke:#11966f;stroke-width:2}"
    ".wedge{fill:#1f6fb2;fill-opacity:.25;stroke:#1f6fb2;stroke-opacity:.5}"
    ".dot{fill:#1f6fb2;stroke:#fff;stroke-width:1.5}"
    ".dot-cut{fill:#7b3fb0}"
    ".leader{stroke:#a0a0a0;stroke-width:.8}"
    ".scale-bar{fill:none;stroke:#333;stroke-width:2}"
    ".stamp{fill:#1f6fb2}"
    ".move{fill:#7eb0dd}"
    ".move-label{fill:#0d2c47}"
    ".cut path{fill:none;stroke:#7b3fb0;stroke-width:2}"
    "rect.warning-overlap,.legend-overlap{fill:url(#hatch)}"
    "rect.warning-close,.legend-close{fill:#f39c12}"
    "g.warning-order path,.legend-order{fill:none;stroke:#d62728;"
    "stroke-width:1.5}"
    "g.warning-order rect{fill:none;stroke:#d62728;stroke-width:1.5}"
    "text.warning-note{fill:#9b1c1c}"
    "text.no-warnings{fill:#2b6e2b}";

// The ids are referred to by the style sheet and the shapes, so renaming one means changing both.
// arrow has its reference point at 5, the middle of its 10 unit box, and so sits centred on a
// line's middle vertex; arrow-order has it at 9, so its tip falls about at the line's end.
const char kDefs[] =
    "<defs>"
    "<marker id=\"arrow\" viewBox=\"0 0 10 10\" refX=\"5\" refY=\"5\" "
    "markerWidth=\"7\" markerHeight=\"7\" orient=\"auto\">"
    "<path d=\"M0 0L10 5L0 10Z\" fill=\"#8a8a8a\"/></marker>"
    "<marker id=\"arrow-order\" viewBox=\"0 0 10 10\" refX=\"9\" refY=\"5\" "
    "markerWidth=\"6\" markerHeight=\"6\" orient=\"auto\">"
    "<path d=\"M0 0L10 5L0 10Z\" fill=\"#d62728\"/></marker>"
    "<pattern id=\"hatch\" patternUnits=\"userSpaceOnUse\" width=\"6\" "
    "height=\"6\" patternTransform=\"rotate(45)\">"
    "<rect width=\"6\" height=\"6\" fill=\"#f6c6c6\"/>"
    "<rect width=\"3\" height=\"6\" fill=\"#d62728\"/></pattern>"
    "</defs>\n";

}  // namespace

// Returns the whole document, also for an empty camera list, which gives the title, the legend and
// a single line saying so.
std::string sequencePictureSvg(const std::vector<savedCamera>& cameras,
                               const std::string& replayName,
                               const std::string& fileName) {
  // One step per camera is needed, in the same order: drawMap reads steps[i] for camera i without
  // checking the size.
  const std::vector<PlayStep> steps = playSteps(cameras);
  const std::vector<Warning> warnings = findWarnings(cameras, steps);
  const CameraPath path(cameras);

  Svg svg;
  // The replay's name as the simulator shows it; the file's, which is the
  // program's own, as its bytes.
  const std::string shownName = replayName.empty()
                                    ? std::string("(no replay name)")
                                    : simulatorToUtf8(replayName);
  const std::string shownFile = windows1252ToUtf8(fileName);
  // The limit is the content width divided by an estimated character width at font size 20, with a
  // tenth added to that width as reserve. If kCharEm were 0.6, a character would count as 13.2 px
  // and 1000 px would hold 75.
  svg.text("title", kMargin, 34, 20, Anchor::kStart,
           shorten(shownName, static_cast<std::size_t>(kContentWidth /
                                                       (kCharEm * 20 * 1.1))));
  std::string subtitle =
      std::to_string(cameras.size()) +
      (cameras.size() == 1 ? " camera" : " cameras") + ", file " +
      shorten(shownFile, 60) + ", " +
      (warnings.empty()
           ? std::string("no warnings")
           : std::to_string(warnings.size()) +
                 (warnings.size() == 1 ? " warning" : " warnings"));
  svg.text("subtitle", kMargin, 56, 13, Anchor::kStart, subtitle);

  // The running top edge of the next part; the constants added after each call are the gaps
  // between parts.
  double y = 72;
  y += drawLegend(svg, y) + 12;
  // Without cameras the notes are left out too, as they would otherwise claim that the cameras are
  // in time order.
  if (cameras.empty()) {
    svg.text("caption", kMargin, y + 14, 13, Anchor::kStart,
             "No cameras in this sequence.");
    y += 30;
  } else {
    y += drawMap(svg, cameras, steps, path, y) + 16;
    y += drawStrip(svg, cameras, steps, warnings, path, y) + 8;
    y += drawNotes(svg, warnings, y);
  }
  // Rounded up to a whole pixel, so nothing is cut off at the bottom; the size, the viewBox and
  // the background all use this one value.
  const double height = std::ceil(y + kMargin);

  std::string out;
  // Room for the body plus an allowance for the text around it. It only saves reallocations; the
  // string still grows if more is needed.
  out.reserve(svg.body().size() + 4096);
  out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  // The viewBox has the same size as the page, so one drawing unit is one pixel at natural size.
  out += "<svg xmlns=\"http://www.w3.org/2000/svg\"" +
         attr("width", kPageWidth) + attr("height", height) +
         attr("viewBox", "0 0 " + num(kPageWidth) + " " + num(height)) +
         attr("font-family", "DejaVu Sans, Arial, Helvetica, sans-serif") +
         ">\n";
  // Holds the full names, while the visible title and subtitle may be shortened. xml() is applied
  // here because this text does not go through Svg.
  out += "<title>" + xml("Cameras of " + shownName + " (" + shownFile + ")") +
         "</title>\n";
  // Written without escaping, so kStyle must not contain a bare < or &, which would break the XML.
  out += std::string("<style>") + kStyle + "</style>\n";
  out += kDefs;
  // The white background has to come before the body, or it would cover the drawing.
  out += "<rect" + attr("width", kPageWidth) + attr("height", height) +
         attr("fill", "#fff") + "/>\n";
  out += svg.body();
  out += "</svg>\n";
  return out;
}
