/*
 * Lays out a camera sequence along a time axis and writes it as SVG. All placing comes before any
 * drawing: the numbers above the axis and the bars below it are given lanes first, and the lane
 * counts then fix the height of every row. The shapes are written from back to front, since SVG
 * paints later elements over earlier ones. One index runs through cameras, steps, placed numbers
 * and bars; it is also the number shown, and the warnings use it to name their cameras.
 */
#include <algorithm>
#include <cmath>

#include "sequence_picture_parts.h"

namespace sequence_picture {

// Draws the time strip with its top at |top|; returns its height.
double drawStrip(Svg& svg, const std::vector<savedCamera>& cameras,
                 const std::vector<PlayStep>& steps,
                 const std::vector<Warning>& warnings, const CameraPath& path,
                 double top) {
  // Steps must hold an entry for each camera, in the same order, and at least one, as the first
  // step seeds the range below.
  const std::size_t n = cameras.size();
  std::int64_t lo = steps[0].sendMs;
  std::int64_t hi = steps[0].stampMs;
  // The range takes in send times as well as stamps, because a move can be sent before the first
  // stamp and end after the last.
  for (const PlayStep& s : steps) {
    lo = std::min(lo, s.sendMs);
    hi = std::max({hi, s.stampMs, s.endMs});
  }
  TimeAxis axis(lo, hi, kStripLeft, kStripRight, kMinSpanMs, kLabelFont);

  // Camera numbers in lanes above the axis, in time order. A number avoids
  // standing across the leader of another where a lane allows it.
  std::vector<std::size_t> byTime(n);
  for (std::size_t i = 0; i < n; ++i)
    byTime[i] = i;
  // A stable sort keeps cameras with equal stamps in list order, so the lower number is placed
  // first and gets first choice of lane.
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
    // The box is 2 wider than the text on each side, so the numbers keep a little air.
    double w = textWidth(std::to_string(i).size(), kLabelFont) + 4;
    double x0 = x - w / 2;
    double x1 = x + w / 2;
    // Tests the current number against those already placed. Lane 0 lies nearest the axis, and
    // each number has a leader running down to the axis through the lanes below it.
    auto fits = [&](std::size_t lane, bool mindLeaders) {
      for (std::size_t k = 0; k < n; ++k) {
        // An entry not yet placed still holds zeros and would pass for a number in lane 0 at x 0.
        if (!done[k])
          continue;
        const Placed& p = placed[k];
        // Boxes in one lane need a gap of at least 2: after a box ending at 20, one starting at 21
        // is refused and one starting at 22 fits.
        if (p.lane == lane && x0 < p.x1 + 2 && p.x0 < x1 + 2)
          return false;
        // The other number stands higher, so its leader would come down through this box.
        if (mindLeaders && p.lane > lane && p.x >= x0 - 1 && p.x <= x1 + 1)
          return false;
        // This number would stand higher, and its own leader would cut through the other box.
        if (mindLeaders && p.lane < lane && x >= p.x0 - 1 && x <= p.x1 + 1)
          return false;
      }
      return true;
    };
    std::size_t lane = labelLanes;
    bool found = false;
    // The search goes one past the lanes in use. Even that empty lane can fail here, because a
    // leader from it may cross a number lower down.
    for (std::size_t l = 0; l <= labelLanes && !found; ++l) {
      if (fits(l, true)) {
        lane = l;
        found = true;
      }
    }
    // Leaders may be crossed now. This pass cannot fail, since the lane at labelLanes is still
    // empty and only overlap within a lane counts.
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
    // A step without a move gets a fixed width of 10 centred on its send time, enough for the cut
    // mark drawn later.
    if (steps[i].moveMs == 0) {
      it.x0 = xs - 5;
      it.x1 = xs + 5;
    } else {
      it.x0 = xs;
      // Keeps a very short move at least 2 wide, so it stays visible on a long axis.
      it.x1 = std::max(axis.X(steps[i].endMs), xs + 2);
    }
    it.lane = moveLanes.add(it.x0, it.x1);
    items[i] = it;
  }

  // Rows from the top: labels, order warnings, close warnings, the axis,
  // moves, path mode's segments, ticks.
  const double labelsTop = top;
  // The row heights depend on both lane counts, so they can be worked out only after the two
  // placing loops.
  const double orderRow = labelsTop + labelLanes * kLaneHeight + 8;
  const double closeRow = orderRow + 10;
  const double axisY = closeRow + 15;
  const double movesTop = axisY + 8;
  const double pathRow = movesTop + moveLanes.count() * kLaneHeight + 4;
  const double ticksY = pathRow + kLaneHeight + 4;
  const double height = ticksY + 24 - top;
  // Turns lanes upside down: with three lanes, lane 0 is centred 2.5 lane heights below the top
  // and lane 2 half a lane height. The lane must be below labelLanes, or the unsigned subtraction
  // wraps.
  auto labelCentreY = [&](std::size_t lane) {
    return labelsTop + (labelLanes - 1 - lane) * kLaneHeight + kLaneHeight / 2;
  };
  auto moveRowY = [&](std::size_t lane) {
    return movesTop + lane * kLaneHeight;
  };

  // The grid goes in first so that everything else lies over it.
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
    // A segment whose two stamps fall together still gets a bar 2 wide.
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
      // The bar reaches 3 beyond each stamp, so two cameras with the same stamp still show a bar 6
      // wide. Taking the minimum and the absolute difference makes the order of the pair
      // irrelevant.
      svg.rect(cls, std::min(xa, xb) - 3, closeRow, std::abs(xb - xa) + 6, 6,
               attr("data-cameras",
                    std::to_string(w.first) + " " + std::to_string(w.second)),
               w.text);
    } else if (w.fault == Fault::kOrder) {
      // The first camera is the one stamped too early, the second the one before it in the list.
      // The arrow drops 4 from the second's stamp and runs along the row to the first's, and a box
      // is drawn round the first's number.
      const Placed& p = placed[w.first];
      double xa = axis.X(steps[w.second].stampMs);
      double xb = p.x;
      double y = orderRow + 4;
      // Arrow and box share one group, so the title and the data attribute cover both.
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
      // The middle of the box is the send time again. Two slanted strokes, from x - 5 to x - 1 and
      // from x + 1 to x + 5, fill its width exactly.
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
    // The number is left out when the bar lacks room for it with 3 to spare on each side; the tip
    // still names the camera.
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
    // Marks the part of the first move that runs on after the second camera is sent: for a move
    // from 1000 to 3000 ms with the next sent at 2500, the last 500 ms. The maximum keeps the mark
    // from starting left of its bar.
    double x0 = std::max(axis.X(steps[w.second].sendMs), it.x0);
    svg.rect(std::string("warning ") + faultClass(w.fault), x0,
             moveRowY(it.lane), std::max(it.x1 - x0, 2.0), kBarHeight,
             cameraAttr(w.first), w.text);
  }
  // The move numbers were gathered apart so that they can go in after the overlap marks, which
  // would otherwise cover them.
  svg.raw(moveLabels.body());

  // Stamp markers, leaders and numbers last, over everything else.
  for (std::size_t i = 0; i < n; ++i) {
    const Placed& p = placed[i];
    double cy = labelCentreY(p.lane);
    svg.raw("<g" + attr("class", "strip-marker") + cameraAttr(i) + "><title>" +
            xml(cam(i) + " stamped " + clockHundredths(steps[i].stampMs)) +
            "</title>");
    // The leader ends at axisY - 6, just inside the triangle that starts at axisY - 7 and points
    // to the axis, so no gap shows between them.
    svg.raw("<line" + attr("class", "leader") + attr("x1", p.x) +
            attr("y1", cy + 7) + attr("x2", p.x) + attr("y2", axisY - 6) +
            "/>");
    svg.raw("<path" + attr("class", "stamp") +
            attr("d", "M" + num(p.x - 4) + " " + num(axisY - 7) + "H" +
                          num(p.x + 4) + "L" + num(p.x) + " " + num(axisY) +
                          "Z") +
            "/></g>\n");
  }
  // A second loop writes the numbers, so that no leader or marker from a later camera is painted
  // over an earlier number.
  for (std::size_t i = 0; i < n; ++i) {
    const Placed& p = placed[i];
    svg.text("strip-label", p.x, baseline(labelCentreY(p.lane), kLabelFont),
             kLabelFont, Anchor::kMiddle, std::to_string(i), cameraAttr(i));
  }
  return height;
}

}  // namespace sequence_picture
