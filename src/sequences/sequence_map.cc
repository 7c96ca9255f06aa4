#include <algorithm>
#include <cmath>

#include "sequence_picture_parts.h"

namespace sequence_picture {

namespace {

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

}  // namespace

// Draws the map with its top at |top|; returns its height.
double drawMap(Svg& svg, const std::vector<savedCamera>& cameras,
               const std::vector<PlayStep>& steps, const CameraPath& path,
               double top) {
  double minX = 0, maxX = 0, minY = 0, maxY = 0;
  for (std::size_t i = 0; i < cameras.size(); ++i) {
    double x = cameras[i].CPP.Pos.x / kUnitsPerMetre;
    double y = cameras[i].CPP.Pos.y / kUnitsPerMetre;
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
    return Point{centreX + (c.CPP.Pos.x / kUnitsPerMetre - midX) * scale,
                 centreY - (c.CPP.Pos.y / kUnitsPerMetre - midY) * scale};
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
    return Point{centreX + (v.x / kUnitsPerMetre - midX) * scale,
                 centreY - (v.y / kUnitsPerMetre - midY) * scale};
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
                      ": x " + num(c.CPP.Pos.x / kUnitsPerMetre) + " m, y " +
                      num(c.CPP.Pos.y / kUnitsPerMetre) + " m, z " +
                      num(c.CPP.Pos.z / kUnitsPerMetre) + " m, heading " +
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

}  // namespace sequence_picture
