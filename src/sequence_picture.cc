#include "sequence_picture.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "camera_path.h"

namespace {

// ---- Page layout, in SVG pixels ----

constexpr double kPageWidth = 1200;
constexpr double kMargin = 20;
constexpr double kContentWidth = kPageWidth - 2 * kMargin;

// Widths of text are estimated, not measured: this many ems per character
// holds the digits and lower case of the common sans-serif faces, so boxes
// laid out with it do not touch once a browser draws them.
constexpr double kCharEm = 0.66;

constexpr double kLabelFont = 11;  // camera numbers, ticks, captions
constexpr double kBarFont = 9;     // camera numbers inside move bars
constexpr double kLegendFont = 12;
constexpr double kNoteFont = 12;

// The map: markers keep this far from the panel's edge so that a label fits
// beside them; the band at the bottom holds the scale bar.
constexpr double kMapInset = 44;
constexpr double kMapBand = 30;
constexpr double kMapMaxDataHeight = 560;
constexpr double kMapMinHeight = 300;
constexpr double kMinExtentMetres = 20;  // a lone camera is not a full page
constexpr double kMarkerRadius = 5;
constexpr double kWedgeLength = 24;

// The time strip: the plot runs between these x; camera numbers stand in
// lanes above the stamp axis, moves in lanes below it.
constexpr double kStripLeft = 90;
constexpr double kStripRight = 1160;
constexpr double kLaneHeight = 15;
constexpr double kBarHeight = 10;
constexpr std::int64_t kMinSpanMs = 10000;

// Path mode's curve is sampled at least this often in replay time, unless
// the path is so long that this would take more than kMaxCurveSamples
// views; then evenly over that many. Samples closer than kCurveMinPx to the
// last one drawn add nothing to the picture and are left out.
constexpr double kCurveStepMs = 100;
constexpr double kMaxCurveSamples = 100000;
constexpr double kCurveMinPx = 0.5;

// Warnings listed as text, at most, of each kind.
constexpr std::size_t kNotesPerKind = 20;

// Two stamps at most this far apart are too close: the view barely settles
// before the next camera is sent.
constexpr std::uint32_t kCloseHundredths = 50;

constexpr double kPi = 3.14159265358979323846;

// ---- Text ----

// Windows-1252 for 0x80..0x9F; 0 where the code page has no character.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
constexpr char32_t kReplacement = 0xFFFD;

// One character per byte: the simulator's code page, with control bytes
// (which XML 1.0 does not allow) shown as the replacement character.
char32_t charOfByte(unsigned char b) {
  if (b < 0x20 || b == 0x7F)
    return kReplacement;
  if (b < 0x80)
    return b;
  if (b < 0xA0)
    return kCp1252High[b - 0x80] != 0 ? kCp1252High[b - 0x80] : kReplacement;
  return b;
}

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// |bytes| as XML character data or attribute value, UTF-8.
std::string xml(const std::string& bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char ch : bytes) {
    char32_t c = charOfByte(static_cast<unsigned char>(ch));
    switch (c) {
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '&':
        out += "&amp;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        AppendUtf8(out, c);
    }
  }
  return out;
}

// |bytes| cut to at most |chars| characters, "..." marking a cut.
std::string shorten(const std::string& bytes, std::size_t chars) {
  if (bytes.size() <= chars || chars < 4)
    return bytes;
  return bytes.substr(0, chars - 3) + "...";
}

// A coordinate with one decimal, independent of the locale; never NaN.
std::string num(double v) {
  if (!std::isfinite(v))
    v = 0;
  v = std::clamp(v, -1e12, 1e12);
  long long tenths = std::llround(v * 10);
  std::string out = tenths < 0 ? "-" : "";
  unsigned long long a = tenths < 0
                             ? 0ULL - static_cast<unsigned long long>(tenths)
                             : static_cast<unsigned long long>(tenths);
  out += std::to_string(a / 10);
  if (a % 10 != 0) {
    out += '.';
    out += static_cast<char>('0' + a % 10);
  }
  return out;
}

std::string twoDigits(std::uint64_t v) {
  return std::string(1, static_cast<char>('0' + v / 10 % 10)) +
         static_cast<char>('0' + v % 10);
}

// Replay time as m:ss, minutes uncapped.
std::string clock(std::uint64_t ms) {
  std::uint64_t s = ms / 1000;
  return std::to_string(s / 60) + ":" + twoDigits(s % 60);
}

// Replay time as m:ss.hh.
std::string clockHundredths(std::uint64_t ms) {
  return clock(ms) + "." + twoDigits(ms / 10 % 100);
}

// Milliseconds as seconds with two decimals.
std::string seconds(std::int64_t ms) {
  std::uint64_t a = static_cast<std::uint64_t>(ms < 0 ? -ms : ms);
  return std::string(ms < 0 ? "-" : "") + std::to_string(a / 1000) + "." +
         twoDigits(a / 10 % 100) + " s";
}

// ---- Boxes ----

struct Box {
  double x0, y0, x1, y1;
};

bool overlaps(const Box& a, const Box& b) {
  return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

bool inside(const Box& inner, const Box& outer) {
  return inner.x0 >= outer.x0 && inner.x1 <= outer.x1 && inner.y0 >= outer.y0 &&
         inner.y1 <= outer.y1;
}

double textWidth(std::size_t chars, double font) {
  return static_cast<double>(chars) * kCharEm * font;
}

enum class Anchor { kStart, kMiddle, kEnd };

// The baseline that centres text of |font| on |centreY|.
double baseline(double centreY, double font) { return centreY + 0.35 * font; }

// ---- Writing SVG ----

std::string attr(const char* name, const std::string& value) {
  return std::string(" ") + name + "=\"" + value + "\"";
}

std::string attr(const char* name, double value) {
  return attr(name, num(value));
}

std::string cameraAttr(std::size_t index) {
  return attr("data-camera", std::to_string(index));
}

class Svg {
 public:
  void raw(const std::string& s) { body_ += s; }

  // One line of text; |bytes| in the simulator's code page. Every text
  // carries its own position and size, so its box can be worked out from
  // its attributes alone.
  void text(const std::string& cls, double x, double y, double font,
            Anchor anchor, const std::string& bytes,
            const std::string& extra = "") {
    body_ += "<text";
    if (!cls.empty())
      body_ += attr("class", cls);
    body_ += attr("x", x) + attr("y", y) + attr("font-size", font);
    if (anchor == Anchor::kMiddle)
      body_ += attr("text-anchor", "middle");
    else if (anchor == Anchor::kEnd)
      body_ += attr("text-anchor", "end");
    body_ += extra + ">" + xml(bytes) + "</text>\n";
  }

  void line(const std::string& cls, double x1, double y1, double x2, double y2,
            const std::string& extra = "") {
    body_ += "<line" + attr("class", cls) + attr("x1", x1) + attr("y1", y1) +
             attr("x2", x2) + attr("y2", y2) + extra + "/>\n";
  }

  // A rectangle; |tip|, when given, is shown when the pointer rests on it.
  void rect(const std::string& cls, double x, double y, double w, double h,
            const std::string& extra = "", const std::string& tip = "") {
    body_ += "<rect" + attr("class", cls) + attr("x", x) + attr("y", y) +
             attr("width", std::max(w, 0.0)) +
             attr("height", std::max(h, 0.0)) + extra;
    if (tip.empty())
      body_ += "/>\n";
    else
      body_ += "><title>" + xml(tip) + "</title></rect>\n";
  }

  const std::string& body() const { return body_; }

 private:
  std::string body_;
};

// ---- Play mode's timing ----

// How play mode reaches one camera, in milliseconds of replay time. The
// camera is sent when the replay stands kLookAhead before its stamp (or at
// the replay's start), and the simulator then moves to it for moveMs: the
// look-ahead transition from the camera before. moveMs 0 is a cut: camera 0,
// a camera marked as a cut, and one whose stamp is not after the one before.
struct Step {
  std::int64_t stampMs;
  std::int64_t sendMs;
  std::int64_t moveMs;
  std::int64_t endMs;  // the move is done
};

std::vector<Step> playSteps(const std::vector<savedCamera>& cameras) {
  std::vector<Step> steps;
  steps.reserve(cameras.size());
  for (std::size_t i = 0; i < cameras.size(); ++i) {
    Step s;
    s.stampMs = static_cast<std::int64_t>(cameras[i].timeStamp) * 10;
    s.sendMs = std::max<std::int64_t>(0, s.stampMs - kLookAhead * 10);
    s.moveMs = 0;
    if (i > 0 && !cameras[i].cut) {
      s.moveMs = transitionTime(cameras[i - 1].timeStamp, cameras[i].timeStamp,
                                kLookAheadSpeedMulti);
    }
    s.endMs = s.sendMs + s.moveMs;
    steps.push_back(s);
  }
  return steps;
}

// ---- Warnings ----

enum class Fault { kOrder, kClose, kOverlap };

const char* faultClass(Fault f) {
  switch (f) {
    case Fault::kOrder:
      return "warning-order";
    case Fault::kClose:
      return "warning-close";
    case Fault::kOverlap:
      return "warning-overlap";
  }
  return "";
}

struct Warning {
  Fault fault;
  std::size_t first;   // the camera the warning is about
  std::size_t second;  // the other camera: before it, or the close one
  std::string text;
};

std::string cam(std::size_t i) { return "cam " + std::to_string(i); }

// What in the list needs a look:
// - order: a camera whose stamp is earlier than that of the camera before
//   it in the list (play mode sends the list in its order);
// - close: two cameras, neighbours in time, whose stamps are at most 0.5 s
//   apart;
// - overlap: the move to camera i still runs when camera i + 1 is sent,
//   that is endMs of i is after sendMs of i + 1; not looked for where
//   i + 1 is out of order, which is its own warning.
std::vector<Warning> findWarnings(const std::vector<savedCamera>& cameras,
                                  const std::vector<Step>& steps) {
  std::vector<Warning> warnings;
  for (std::size_t i = 1; i < cameras.size(); ++i) {
    if (cameras[i].timeStamp < cameras[i - 1].timeStamp) {
      warnings.push_back({Fault::kOrder, i, i - 1,
                          cam(i) + " at " + clockHundredths(steps[i].stampMs) +
                              " is earlier than " + cam(i - 1) + " at " +
                              clockHundredths(steps[i - 1].stampMs) +
                              " before it in the list"});
    }
  }

  std::vector<std::size_t> byTime(cameras.size());
  for (std::size_t i = 0; i < byTime.size(); ++i)
    byTime[i] = i;
  std::stable_sort(byTime.begin(), byTime.end(),
                   [&](std::size_t a, std::size_t b) {
                     return cameras[a].timeStamp < cameras[b].timeStamp;
                   });
  for (std::size_t k = 1; k < byTime.size(); ++k) {
    std::size_t a = byTime[k - 1];
    std::size_t b = byTime[k];
    if (cameras[b].timeStamp - cameras[a].timeStamp <= kCloseHundredths) {
      warnings.push_back({Fault::kClose, a, b,
                          cam(a) + " and " + cam(b) + " are " +
                              seconds(steps[b].stampMs - steps[a].stampMs) +
                              " apart, at " +
                              clockHundredths(steps[a].stampMs)});
    }
  }

  for (std::size_t i = 0; i + 1 < cameras.size(); ++i) {
    if (cameras[i + 1].timeStamp < cameras[i].timeStamp)
      continue;
    if (steps[i].moveMs > 0 && steps[i].endMs > steps[i + 1].sendMs) {
      warnings.push_back({Fault::kOverlap, i, i + 1,
                          "the move to " + cam(i) + " (" +
                              seconds(steps[i].moveMs) + ") still runs " +
                              seconds(steps[i].endMs - steps[i + 1].sendMs) +
                              " after " + cam(i + 1) + " is sent"});
    }
  }
  return warnings;
}

// ---- Map ----

struct Point {
  double x, y;
};

// A step of 1, 2 or 5 times a power of ten, at most |limit| (limit > 0).
double niceStep(double limit) {
  double p = std::pow(10.0, std::floor(std::log10(limit)));
  for (double f : {5.0, 2.0, 1.0}) {
    if (f * p <= limit)
      return f * p;
  }
  return p;
}

std::string metres(double m) {
  return m >= 1000 ? num(m / 1000) + " km" : num(m) + " m";
}

// Looks for a place for each label near its marker, on no other label, no
// marker and inside the panel; wedges are avoided where that is close by.
class LabelPlacer {
 public:
  LabelPlacer(Box area, std::vector<Box> markers, std::vector<Box> wedges)
      : area_(area), markers_(std::move(markers)), wedges_(std::move(wedges)) {}

  // The centre of a free |w| x |h| box near |at|, first looking away from
  // |awayAngle| (radians, screen coordinates). Reserves it.
  Point place(Point at, double w, double h, double awayAngle) {
    // Close to the marker, clear of wedges too.
    for (double r : {2.0, 8.0, 16.0}) {
      if (tryRing(at, w, h, awayAngle, r, 12, true))
        return found_;
    }
    // Further out, over wedges if need be: rings with a candidate every
    // 10 px, until the panel is covered.
    double reach = std::hypot(area_.x1 - area_.x0, area_.y1 - area_.y0);
    for (double r = 2.0; r < reach; r += 8.0) {
      int count = std::max(12, static_cast<int>(2 * kPi * r / 10));
      if (tryRing(at, w, h, awayAngle, r, count, false))
        return found_;
    }
    // Anywhere in the panel.
    for (double y = area_.y0 + h / 2; y + h / 2 <= area_.y1; y += 4) {
      for (double x = area_.x0 + w / 2; x + w / 2 <= area_.x1; x += 4) {
        if (tryAt({x, y}, w, h, false))
          return found_;
      }
    }
    // The panel is many times the area of all labels together, so this is
    // not reached; the label then stands on its marker.
    taken_.push_back({at.x - w / 2, at.y - h / 2, at.x + w / 2, at.y + h / 2});
    return at;
  }

 private:
  bool tryRing(Point at, double w, double h, double awayAngle, double r,
               int count, bool avoidWedges) {
    for (int k = 0; k < count; ++k) {
      // Alternating either side of the preferred direction.
      int side = (k + 1) / 2;
      double angle = awayAngle + (k % 2 == 0 ? 1 : -1) * side * 2 * kPi / count;
      double ux = std::cos(angle);
      double uy = std::sin(angle);
      // Pushed out by the box's own half extent along the direction.
      double d =
          kMarkerRadius + r + std::abs(ux) * w / 2 + std::abs(uy) * h / 2;
      if (tryAt({at.x + ux * d, at.y + uy * d}, w, h, avoidWedges))
        return true;
    }
    return false;
  }

  bool tryAt(Point c, double w, double h, bool avoidWedges) {
    Box b{c.x - w / 2, c.y - h / 2, c.x + w / 2, c.y + h / 2};
    if (!inside(b, area_))
      return false;
    for (const Box& t : taken_) {
      if (overlaps(b, t))
        return false;
    }
    for (const Box& m : markers_) {
      if (overlaps(b, m))
        return false;
    }
    if (avoidWedges) {
      for (const Box& wb : wedges_) {
        if (overlaps(b, wb))
          return false;
      }
    }
    taken_.push_back(b);
    found_ = c;
    return true;
  }

  Box area_;
  std::vector<Box> markers_;
  std::vector<Box> wedges_;
  std::vector<Box> taken_;
  Point found_{0, 0};
};

// Screen direction of heading |h|. Heading 0 looks along -Y and a quarter
// turn looks along +X, as the tracking camera aims; the map has +Y up, so
// on screen (y down) the direction is (sin a, cos a).
double headingScreenAngle(word h) {
  double a = static_cast<double>(h) * 2 * kPi / 65536.0;
  return std::atan2(std::cos(a), std::sin(a));
}

double halfFovRadians(float fov) {
  double deg = std::isfinite(fov) ? static_cast<double>(fov) : 60.0;
  return std::clamp(deg, 10.0, 120.0) / 2 * kPi / 180;
}

// The step, in ms of replay time, at which path mode's curve is sampled.
double curveStepMs(const CameraPath& path) {
  double total = 0;
  for (std::size_t s = 0; s < path.segmentCount(); ++s)
    total += path.segmentEndMs(s) - path.segmentStartMs(s);
  return std::max(kCurveStepMs, total / kMaxCurveSamples);
}

// Draws path mode's flight on the map: each segment a curve through its
// cameras, clipped to the map, and a dotted jump from the end of each
// segment to the start of the next. |toScreen| places a view.
template <typename ToScreen>
void drawCurves(Svg& svg, const CameraPath& path, const ToScreen& toScreen) {
  const double step = curveStepMs(path);
  for (std::size_t s = 0; s < path.segmentCount(); ++s) {
    const std::string segment = attr("data-segment", std::to_string(s));
    if (s > 0) {
      Point a = toScreen(path.viewIn(s - 1, path.segmentEndMs(s - 1)));
      Point b = toScreen(path.viewIn(s, path.segmentStartMs(s)));
      svg.line("map-curve-jump", a.x, a.y, b.x, b.y,
               segment + attr("clip-path", "url(#map-clip)"));
    }
    const std::vector<double> stamps = path.segmentStampsMs(s);
    if (stamps.size() < 2)
      continue;
    std::string d;
    Point last{0, 0};
    auto add = [&](Point p, bool always) {
      if (!d.empty() && !always &&
          std::hypot(p.x - last.x, p.y - last.y) < kCurveMinPx)
        return;
      // Appended piece by piece: g++ 12 at -O3 misreads a literal before a
      // std::string as an overlapping copy (-Wrestrict).
      d += d.empty() ? 'M' : 'L';
      d += num(p.x);
      d += ' ';
      d += num(p.y);
      last = p;
    };
    // Every keyframe is a point of the curve, and so is every sample
    // between two of them, evenly spread at most a step apart.
    for (std::size_t k = 0; k + 1 < stamps.size(); ++k) {
      const double span = stamps[k + 1] - stamps[k];
      const double n = std::max(1.0, std::ceil(span / step));
      for (double i = 0; i < n; ++i)
        add(toScreen(path.viewIn(s, stamps[k] + span * i / n)), i == 0);
    }
    add(toScreen(path.viewIn(s, stamps.back())), true);
    svg.raw("<path" + attr("class", "map-curve") + segment + attr("d", d) +
            attr("clip-path", "url(#map-clip)") + "/>\n");
  }
}

// Draws the map with its top at |top|; returns its height.
double drawMap(Svg& svg, const std::vector<savedCamera>& cameras,
               const std::vector<Step>& steps, const CameraPath& path,
               double top) {
  double minX = 0, maxX = 0, minY = 0, maxY = 0;
  for (std::size_t i = 0; i < cameras.size(); ++i) {
    double x = cameras[i].CPP.Pos.x / 65536.0;
    double y = cameras[i].CPP.Pos.y / 65536.0;
    if (i == 0 || x < minX)
      minX = x;
    if (i == 0 || x > maxX)
      maxX = x;
    if (i == 0 || y < minY)
      minY = y;
    if (i == 0 || y > maxY)
      maxY = y;
  }
  const double dataWidth = kContentWidth - 2 * kMapInset;
  const double scale =
      std::min(dataWidth / std::max(maxX - minX, kMinExtentMetres),
               kMapMaxDataHeight / std::max(maxY - minY, kMinExtentMetres));
  const double dataHeight = (maxY - minY) * scale;
  const double plotHeight = std::max(dataHeight + 2 * kMapInset, kMapMinHeight);
  const double height = plotHeight + kMapBand;
  const double left = kMargin;
  const double centreX = left + kContentWidth / 2;
  const double centreY = top + plotHeight / 2;
  const double midX = (minX + maxX) / 2;
  const double midY = (minY + maxY) / 2;

  auto toScreen = [&](const savedCamera& c) {
    return Point{centreX + (c.CPP.Pos.x / 65536.0 - midX) * scale,
                 centreY - (c.CPP.Pos.y / 65536.0 - midY) * scale};
  };

  svg.rect("panel", left, top, kContentWidth, height);
  // A curve that overshoots the cameras stays on the map.
  svg.raw("<clipPath id=\"map-clip\">" + std::string("<rect") +
          attr("x", left) + attr("y", top) + attr("width", kContentWidth) +
          attr("height", plotHeight) + "/></clipPath>\n");

  // A faint grid at the scale bar's step, through the world's origin grid.
  const double step = niceStep(160 / scale);
  const double stepPx = step * scale;
  {
    // Counted in whole steps, so that a step far smaller than the
    // coordinates cannot stall the walk.
    const double firstX =
        std::ceil((midX - (centreX - left) / scale) / step) * step;
    for (int k = 0; k < 100; ++k) {
      double x = centreX + (firstX + k * step - midX) * scale;
      if (x > left + kContentWidth)
        break;
      svg.line("grid", x, top, x, top + plotHeight);
    }
    const double firstY =
        std::floor((midY + (centreY - top) / scale) / step) * step;
    for (int k = 0; k < 100; ++k) {
      double y = centreY - (firstY - k * step - midY) * scale;
      if (y > top + plotHeight)
        break;
      svg.line("grid", left, y, left + kContentWidth, y);
    }
  }

  std::vector<Point> at;
  at.reserve(cameras.size());
  for (const savedCamera& c : cameras)
    at.push_back(toScreen(c));

  drawCurves(svg, path, [&](const PathView& v) {
    return Point{centreX + (v.x / 65536.0 - midX) * scale,
                 centreY - (v.y / 65536.0 - midY) * scale};
  });

  // Play mode's moves, in list order; a line to a camera marked as a cut is
  // dashed.
  for (std::size_t i = 1; i < cameras.size(); ++i) {
    Point a = at[i - 1];
    Point b = at[i];
    if (std::hypot(b.x - a.x, b.y - a.y) < 1)
      continue;
    svg.raw("<path" +
            attr("class", cameras[i].cut ? "map-path map-jump" : "map-path") +
            cameraAttr(i) +
            attr("d", "M" + num(a.x) + " " + num(a.y) + "L" +
                          num((a.x + b.x) / 2) + " " + num((a.y + b.y) / 2) +
                          "L" + num(b.x) + " " + num(b.y)) +
            attr("marker-mid", "url(#arrow)") + "/>\n");
  }

  std::vector<Box> markerBoxes;
  std::vector<Box> wedgeBoxes;
  std::vector<double> lookAngles;
  for (std::size_t i = 0; i < cameras.size(); ++i) {
    const savedCamera& c = cameras[i];
    Point p = at[i];
    double look = headingScreenAngle(c.CPP.H);
    double half = halfFovRadians(c.CPP.FOV);
    Point l{p.x + kWedgeLength * std::cos(look - half),
            p.y + kWedgeLength * std::sin(look - half)};
    Point r{p.x + kWedgeLength * std::cos(look + half),
            p.y + kWedgeLength * std::sin(look + half)};
    lookAngles.push_back(look);
    markerBoxes.push_back({p.x - kMarkerRadius - 1, p.y - kMarkerRadius - 1,
                           p.x + kMarkerRadius + 1, p.y + kMarkerRadius + 1});
    wedgeBoxes.push_back({std::min({p.x, l.x, r.x}), std::min({p.y, l.y, r.y}),
                          std::max({p.x, l.x, r.x}),
                          std::max({p.y, l.y, r.y})});

    double headingDeg = static_cast<double>(c.CPP.H) * 360 / 65536;
    std::string tip = cam(i) + " at " + clockHundredths(steps[i].stampMs) +
                      ": x " + num(c.CPP.Pos.x / 65536.0) + " m, y " +
                      num(c.CPP.Pos.y / 65536.0) + " m, z " +
                      num(c.CPP.Pos.z / 65536.0) + " m, heading " +
                      num(headingDeg) + " deg" + (c.cut ? ", cut" : "");
    svg.raw("<g" + attr("class", "map-marker") + cameraAttr(i) + "><title>" +
            xml(tip) + "</title>");
    // Built by appending: g++ 12 at -O3 warns (-Wrestrict) on the inlined
    // insert of "M" + std::string, a known false alarm.
    std::string wedge = "M";
    wedge += num(p.x) + " " + num(p.y) + "L" + num(l.x) + " " + num(l.y) + "L" +
             num(r.x) + " " + num(r.y) + "Z";
    svg.raw("<path" + attr("class", "wedge") + attr("d", wedge) + "/>");
    if (c.cut) {
      svg.rect("dot dot-cut", p.x - kMarkerRadius, p.y - kMarkerRadius,
               2 * kMarkerRadius, 2 * kMarkerRadius);
    } else {
      svg.raw("<circle" + attr("class", "dot") + attr("cx", p.x) +
              attr("cy", p.y) + attr("r", kMarkerRadius) + "/>");
    }
    svg.raw("</g>\n");
  }

  // Numbers beside their markers, with a leader where one had to move away.
  Box labelArea{left + 2, top + 2, left + kContentWidth - 2, top + plotHeight};
  LabelPlacer placer(labelArea, markerBoxes, wedgeBoxes);
  Svg labelSvg;
  for (std::size_t i = 0; i < cameras.size(); ++i) {
    std::string number = std::to_string(i);
    double w = textWidth(number.size(), kLabelFont) + 4;
    double h = kLabelFont + 3;
    Point c = placer.place(at[i], w, h, lookAngles[i] + kPi);
    Point p = at[i];
    // The box's nearest point to the marker.
    double nx = std::clamp(p.x, c.x - w / 2, c.x + w / 2);
    double ny = std::clamp(p.y, c.y - h / 2, c.y + h / 2);
    if (std::hypot(nx - p.x, ny - p.y) > kMarkerRadius + 6)
      svg.line("leader", p.x, p.y, nx, ny, cameraAttr(i));
    labelSvg.text("map-label", c.x, baseline(c.y, kLabelFont), kLabelFont,
                  Anchor::kMiddle, number, cameraAttr(i));
  }
  svg.raw(labelSvg.body());

  // The scale bar in the band under the plot.
  double barY = top + plotHeight + kMapBand / 2;
  double barX = left + 16;
  svg.raw("<path" + attr("class", "scale-bar") +
          attr("d", "M" + num(barX) + " " + num(barY - 4) + "V" + num(barY) +
                        "H" + num(barX + stepPx) + "V" + num(barY - 4)) +
          "/>\n");
  svg.text("scale-label", barX + stepPx + 8, baseline(barY - 2, kLabelFont),
           kLabelFont, Anchor::kStart, metres(step));
  svg.text("caption", left + kContentWidth - 10, baseline(barY - 2, kLabelFont),
           kLabelFont, Anchor::kEnd,
           "seen from above: x to the right, y up; numbers are places in the "
           "list");
  return height;
}

// ---- Time strip ----

// Lanes for items that must not overlap along x: each item goes to the
// lowest lane whose items it clears by |gap|.
class Lanes {
 public:
  explicit Lanes(double gap) : gap_(gap) {}

  std::size_t add(double x0, double x1) {
    for (std::size_t lane = 0; lane < ends_.size(); ++lane) {
      bool clear = true;
      for (const auto& span : ends_[lane]) {
        if (x0 < span.second + gap_ && span.first < x1 + gap_) {
          clear = false;
          break;
        }
      }
      if (clear) {
        ends_[lane].push_back({x0, x1});
        return lane;
      }
    }
    ends_.push_back({{x0, x1}});
    return ends_.size() - 1;
  }

  std::size_t count() const { return ends_.size(); }

 private:
  double gap_;
  std::vector<std::vector<std::pair<double, double>>> ends_;
};

// A time axis: the span shown and where a time falls.
class TimeAxis {
 public:
  TimeAxis(std::int64_t lo, std::int64_t hi) {
    if (hi - lo < kMinSpanMs) {
      std::int64_t mid = lo + (hi - lo) / 2;
      lo = std::max<std::int64_t>(0, mid - kMinSpanMs / 2);
      hi = lo + kMinSpanMs;
    }
    double pad = static_cast<double>(hi - lo) * 0.03;
    from_ = std::max(0.0, static_cast<double>(lo) - pad);
    to_ = static_cast<double>(hi) + pad;
  }

  double X(std::int64_t ms) const {
    return kStripLeft + (static_cast<double>(ms) - from_) / (to_ - from_) *
                            (kStripRight - kStripLeft);
  }

  // Tick times, at a step wide enough for its labels.
  std::vector<std::int64_t> ticks() const {
    double labelWidth =
        textWidth(clock(static_cast<std::uint64_t>(to_)).size(), kLabelFont);
    double pxPerMs = (kStripRight - kStripLeft) / (to_ - from_);
    static const double kSteps[] = {1,   2,   5,   10,  15,   30,  60,
                                    120, 300, 600, 900, 1800, 3600};
    double stepMs = 0;
    for (double s : kSteps) {
      if (s * 1000 * pxPerMs >= labelWidth + 24) {
        stepMs = s * 1000;
        break;
      }
    }
    if (stepMs == 0) {
      stepMs = 7200 * 1000;
      while (stepMs * pxPerMs < labelWidth + 24)
        stepMs *= 2;
    }
    std::vector<std::int64_t> ticks;
    for (double t = std::ceil(from_ / stepMs) * stepMs; t <= to_; t += stepMs)
      ticks.push_back(static_cast<std::int64_t>(t));
    return ticks;
  }

 private:
  double from_;
  double to_;
};

// Draws the time strip with its top at |top|; returns its height.
double drawStrip(Svg& svg, const std::vector<savedCamera>& cameras,
                 const std::vector<Step>& steps,
                 const std::vector<Warning>& warnings, const CameraPath& path,
                 double top) {
  const std::size_t n = cameras.size();
  std::int64_t lo = steps[0].sendMs;
  std::int64_t hi = steps[0].stampMs;
  for (const Step& s : steps) {
    lo = std::min(lo, s.sendMs);
    hi = std::max({hi, s.stampMs, s.endMs});
  }
  TimeAxis axis(lo, hi);

  // Camera numbers in lanes above the axis, in time order. A number avoids
  // standing across the leader of another where a lane allows it.
  std::vector<std::size_t> byTime(n);
  for (std::size_t i = 0; i < n; ++i)
    byTime[i] = i;
  std::stable_sort(byTime.begin(), byTime.end(),
                   [&](std::size_t a, std::size_t b) {
                     return cameras[a].timeStamp < cameras[b].timeStamp;
                   });
  struct Placed {
    double x, x0, x1;
    std::size_t lane;
  };
  std::vector<Placed> placed(n);
  std::vector<bool> done(n, false);
  std::size_t labelLanes = 0;
  for (std::size_t i : byTime) {
    double x = axis.X(steps[i].stampMs);
    double w = textWidth(std::to_string(i).size(), kLabelFont) + 4;
    double x0 = x - w / 2;
    double x1 = x + w / 2;
    auto fits = [&](std::size_t lane, bool mindLeaders) {
      for (std::size_t k = 0; k < n; ++k) {
        if (!done[k])
          continue;
        const Placed& p = placed[k];
        if (p.lane == lane && x0 < p.x1 + 2 && p.x0 < x1 + 2)
          return false;
        if (mindLeaders && p.lane > lane && p.x >= x0 - 1 && p.x <= x1 + 1)
          return false;
        if (mindLeaders && p.lane < lane && x >= p.x0 - 1 && x <= p.x1 + 1)
          return false;
      }
      return true;
    };
    std::size_t lane = labelLanes;
    bool found = false;
    for (std::size_t l = 0; l <= labelLanes && !found; ++l) {
      if (fits(l, true)) {
        lane = l;
        found = true;
      }
    }
    for (std::size_t l = 0; l <= labelLanes && !found; ++l) {
      if (fits(l, false)) {
        lane = l;
        found = true;
      }
    }
    placed[i] = {x, x0, x1, lane};
    done[i] = true;
    labelLanes = std::max(labelLanes, lane + 1);
  }

  // Moves and cuts in lanes below the axis, in order of sending.
  std::vector<std::size_t> bySend(n);
  for (std::size_t i = 0; i < n; ++i)
    bySend[i] = i;
  std::stable_sort(bySend.begin(), bySend.end(),
                   [&](std::size_t a, std::size_t b) {
                     return steps[a].sendMs < steps[b].sendMs;
                   });
  struct Item {
    double x0, x1;
    std::size_t lane;
  };
  std::vector<Item> items(n);
  Lanes moveLanes(3);
  for (std::size_t i : bySend) {
    double xs = axis.X(steps[i].sendMs);
    Item it;
    if (steps[i].moveMs == 0) {
      it.x0 = xs - 5;
      it.x1 = xs + 5;
    } else {
      it.x0 = xs;
      it.x1 = std::max(axis.X(steps[i].endMs), xs + 2);
    }
    it.lane = moveLanes.add(it.x0, it.x1);
    items[i] = it;
  }

  // Rows from the top: labels, order warnings, close warnings, the axis,
  // moves, path mode's segments, ticks.
  const double labelsTop = top;
  const double orderRow = labelsTop + labelLanes * kLaneHeight + 8;
  const double closeRow = orderRow + 10;
  const double axisY = closeRow + 15;
  const double movesTop = axisY + 8;
  const double pathRow = movesTop + moveLanes.count() * kLaneHeight + 4;
  const double ticksY = pathRow + kLaneHeight + 4;
  const double height = ticksY + 24 - top;
  auto labelCentreY = [&](std::size_t lane) {
    return labelsTop + (labelLanes - 1 - lane) * kLaneHeight + kLaneHeight / 2;
  };
  auto moveRowY = [&](std::size_t lane) {
    return movesTop + lane * kLaneHeight;
  };

  for (std::int64_t t : axis.ticks()) {
    double x = axis.X(t);
    svg.line("grid", x, labelsTop, x, ticksY);
    svg.line("axis", x, ticksY, x, ticksY + 4);
    svg.text("tick-label", x, ticksY + 16, kLabelFont, Anchor::kMiddle,
             clock(static_cast<std::uint64_t>(t)));
  }
  svg.line("axis", kStripLeft, axisY, kStripRight, axisY);
  svg.line("axis", kStripLeft, ticksY, kStripRight, ticksY);
  svg.text("caption", kMargin, baseline(labelCentreY(0), kLabelFont),
           kLabelFont, Anchor::kStart, "cameras");
  svg.text("caption", kMargin,
           baseline(moveRowY(0) + kBarHeight / 2, kLabelFont), kLabelFont,
           Anchor::kStart, "moves");
  svg.text("caption", kMargin, baseline(pathRow + kBarHeight / 2, kLabelFont),
           kLabelFont, Anchor::kStart, "path");

  // Path mode: each segment glides from its first stamp to its last, then
  // holds; a jump starts every segment but the first.
  for (std::size_t s = 0; s < path.segmentCount(); ++s) {
    const std::int64_t from = static_cast<std::int64_t>(path.segmentStartMs(s));
    const std::int64_t to = static_cast<std::int64_t>(path.segmentEndMs(s));
    const double x0 = axis.X(from);
    const std::string segment = attr("data-segment", std::to_string(s));
    svg.rect("path-segment", x0, pathRow + 2, std::max(axis.X(to) - x0, 2.0),
             kBarHeight - 4, segment,
             "path segment " + std::to_string(s) + ": glides from " +
                 clockHundredths(static_cast<std::uint64_t>(from)) + " to " +
                 clockHundredths(static_cast<std::uint64_t>(to)));
    if (s > 0)
      svg.line("path-jump", x0, pathRow - 1, x0, pathRow + kBarHeight + 1,
               segment);
  }

  // Warnings under the markers.
  for (const Warning& w : warnings) {
    std::string cls = std::string("warning ") + faultClass(w.fault);
    if (w.fault == Fault::kClose) {
      double xa = axis.X(steps[w.first].stampMs);
      double xb = axis.X(steps[w.second].stampMs);
      svg.rect(cls, std::min(xa, xb) - 3, closeRow, std::abs(xb - xa) + 6, 6,
               attr("data-cameras",
                    std::to_string(w.first) + " " + std::to_string(w.second)),
               w.text);
    } else if (w.fault == Fault::kOrder) {
      const Placed& p = placed[w.first];
      double xa = axis.X(steps[w.second].stampMs);
      double xb = p.x;
      double y = orderRow + 4;
      svg.raw("<g" + attr("class", cls) + cameraAttr(w.first) + "><title>" +
              xml(w.text) + "</title>");
      svg.raw("<path" +
              attr("d", "M" + num(xa) + " " + num(y - 4) + "V" + num(y) + "H" +
                            num(xb)) +
              attr("marker-end", "url(#arrow-order)") + "/>");
      double cy = labelCentreY(p.lane);
      svg.raw("<rect" + attr("x", p.x0 - 1) + attr("y", cy - 7.5) +
              attr("width", p.x1 - p.x0 + 2) + attr("height", 15) +
              attr("rx", 3) + "/>");
      svg.raw("</g>\n");
    }
  }

  // Moves and cuts.
  Svg moveLabels;
  for (std::size_t i = 0; i < n; ++i) {
    const Item& it = items[i];
    double y = moveRowY(it.lane);
    std::string tip = cam(i) + " is sent at " +
                      clockHundredths(steps[i].sendMs) + ", stamped " +
                      clockHundredths(steps[i].stampMs);
    if (steps[i].moveMs == 0) {
      tip += ", with no move";
      double x = (it.x0 + it.x1) / 2;
      svg.raw("<g" + attr("class", cameras[i].cut ? "cut cut-marked" : "cut") +
              cameraAttr(i) + "><title>" + xml(tip) + "</title>");
      svg.raw("<path" +
              attr("d", "M" + num(x - 5) + " " + num(y + kBarHeight) + "L" +
                            num(x - 1) + " " + num(y) + "M" + num(x + 1) + " " +
                            num(y + kBarHeight) + "L" + num(x + 5) + " " +
                            num(y)) +
              "/></g>\n");
      continue;
    }
    tip += ", moving for " + seconds(steps[i].moveMs);
    svg.rect("move", it.x0, y, it.x1 - it.x0, kBarHeight,
             cameraAttr(i) + attr("rx", 2), tip);
    std::string number = std::to_string(i);
    if (it.x1 - it.x0 >= textWidth(number.size(), kBarFont) + 6) {
      moveLabels.text("move-label", it.x0 + 3,
                      baseline(y + kBarHeight / 2, kBarFont), kBarFont,
                      Anchor::kStart, number, cameraAttr(i));
    }
  }
  for (const Warning& w : warnings) {
    if (w.fault != Fault::kOverlap)
      continue;
    const Item& it = items[w.first];
    double x0 = std::max(axis.X(steps[w.second].sendMs), it.x0);
    svg.rect(std::string("warning ") + faultClass(w.fault), x0,
             moveRowY(it.lane), std::max(it.x1 - x0, 2.0), kBarHeight,
             cameraAttr(w.first), w.text);
  }
  svg.raw(moveLabels.body());

  // Stamp markers, leaders and numbers last, over everything else.
  for (std::size_t i = 0; i < n; ++i) {
    const Placed& p = placed[i];
    double cy = labelCentreY(p.lane);
    svg.raw("<g" + attr("class", "strip-marker") + cameraAttr(i) + "><title>" +
            xml(cam(i) + " stamped " + clockHundredths(steps[i].stampMs)) +
            "</title>");
    svg.raw("<line" + attr("class", "leader") + attr("x1", p.x) +
            attr("y1", cy + 7) + attr("x2", p.x) + attr("y2", axisY - 6) +
            "/>");
    svg.raw("<path" + attr("class", "stamp") +
            attr("d", "M" + num(p.x - 4) + " " + num(axisY - 7) + "H" +
                          num(p.x + 4) + "L" + num(p.x) + " " + num(axisY) +
                          "Z") +
            "/></g>\n");
  }
  for (std::size_t i = 0; i < n; ++i) {
    const Placed& p = placed[i];
    svg.text("strip-label", p.x, baseline(labelCentreY(p.lane), kLabelFont),
             kLabelFont, Anchor::kMiddle, std::to_string(i), cameraAttr(i));
  }
  return height;
}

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
  const double entriesLeft = kMargin + 80;
  const double columnWidth = 120;
  const int columns =
      static_cast<int>((kMargin + kContentWidth - entriesLeft) / columnWidth);
  double y = top;
  for (const Group& g : groups) {
    svg.text("legend-title", kMargin, baseline(y + rowHeight / 2, kLegendFont),
             kLegendFont, Anchor::kStart, g.title);
    int column = 0;
    for (const Entry& e : g.entries) {
      std::string text = e.text;
      double w = 26 + textWidth(text.size(), kLegendFont) + 12;
      int span = std::max(1, static_cast<int>(std::ceil(w / columnWidth)));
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
    y += rowHeight;
  }
  return y - top;
}

// Draws the warnings as text with their top at |top|; returns their height.
double drawNotes(Svg& svg, const std::vector<Warning>& warnings, double top) {
  const double lineHeight = 17;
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
  const Kind kinds[] = {
      {Fault::kOrder, "Out of time order"},
      {Fault::kClose, "Within 0.5 s of each other"},
      {Fault::kOverlap, "Move still running when the next camera is sent"}};
  for (const Kind& k : kinds) {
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
      if (w.fault != k.fault || shown == kNotesPerKind)
        continue;
      y += lineHeight;
      ++shown;
      svg.text(std::string("warning-note ") + faultClass(k.fault), kMargin + 24,
               y, kNoteFont, Anchor::kStart, w.text, cameraAttr(w.first));
    }
    if (shown < count) {
      y += lineHeight;
      svg.text("notes-more", kMargin + 24, y, kNoteFont, Anchor::kStart,
               "and " + std::to_string(count - shown) + " more");
    }
  }
  return y - top + 8;
}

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

std::string sequencePictureSvg(const std::vector<savedCamera>& cameras,
                               const std::string& replayName,
                               const std::string& fileName) {
  const std::vector<Step> steps = playSteps(cameras);
  const std::vector<Warning> warnings = findWarnings(cameras, steps);
  const CameraPath path(cameras);

  Svg svg;
  const std::string shownName =
      replayName.empty() ? std::string("(no replay name)") : replayName;
  svg.text("title", kMargin, 34, 20, Anchor::kStart,
           shorten(shownName, static_cast<std::size_t>(kContentWidth /
                                                       (kCharEm * 20 * 1.1))));
  std::string subtitle =
      std::to_string(cameras.size()) +
      (cameras.size() == 1 ? " camera" : " cameras") + ", file " +
      shorten(fileName, 60) + ", " +
      (warnings.empty()
           ? std::string("no warnings")
           : std::to_string(warnings.size()) +
                 (warnings.size() == 1 ? " warning" : " warnings"));
  svg.text("subtitle", kMargin, 56, 13, Anchor::kStart, subtitle);

  double y = 72;
  y += drawLegend(svg, y) + 12;
  if (cameras.empty()) {
    svg.text("caption", kMargin, y + 14, 13, Anchor::kStart,
             "No cameras in this sequence.");
    y += 30;
  } else {
    y += drawMap(svg, cameras, steps, path, y) + 16;
    y += drawStrip(svg, cameras, steps, warnings, path, y) + 8;
    y += drawNotes(svg, warnings, y);
  }
  const double height = std::ceil(y + kMargin);

  std::string out;
  out.reserve(svg.body().size() + 4096);
  out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out += "<svg xmlns=\"http://www.w3.org/2000/svg\"" +
         attr("width", kPageWidth) + attr("height", height) +
         attr("viewBox", "0 0 " + num(kPageWidth) + " " + num(height)) +
         attr("font-family", "DejaVu Sans, Arial, Helvetica, sans-serif") +
         ">\n";
  out += "<title>" + xml("Cameras of " + shownName + " (" + fileName + ")") +
         "</title>\n";
  out += std::string("<style>") + kStyle + "</style>\n";
  out += kDefs;
  out += "<rect" + attr("width", kPageWidth) + attr("height", height) +
         attr("fill", "#fff") + "/>\n";
  out += svg.body();
  out += "</svg>\n";
  return out;
}
