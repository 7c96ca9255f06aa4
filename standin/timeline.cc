/*
 * Turns a finished session into the plain text report printed at its end: what the program did,
 * what the viewer saw and what the race held. formatSessionEnd joins the sections, and
 * formatRaceScript brings in the race result itself. The timeline section walks the recorded
 * entries once in their given order, folding runs of similar camera packets into single lines that
 * are rewritten as the run grows, and gathers its closing summary on the way. The viewing and race
 * sections print figures worked out elsewhere. Nothing is kept between calls, so the same input
 * gives the same text.
 */
#include "timeline.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "insim_ids.h"
#include "insim_util.h"
#include "number_text.h"
#include "replay_move.h"

namespace {

// The timeline is built as lines that groups of entries may still extend.
struct TimelineLine {
  // Milliseconds, printed as seconds with two decimals.
  std::int64_t wallMs;
  // In the unit replayTimeText takes, hundredths of a second: the race script divides its
  // milliseconds by 10 before the same call.
  std::uint32_t replay;
  std::string text;
};

// A run of equal camera sends shown as one line. It holds an index and not a pointer, because the
// vector of lines may move its elements when it grows.
struct CameraGroup {
  std::size_t line = 0;  // index of its line
  IS_CPP view;           // the camera sent
  // Kept apart from the line's text so that each repeat rebuilds the line from it, and the new
  // count replaces the old one instead of following it.
  std::string label;     // what it is, without the repeat count
  int sends = 0;         // how many times
  std::uint32_t lastReplay = 0;
};

// A run of tracking moves shown as one line. minTime starts at the highest word and maxTime at 0,
// so the first packet sets both; a Time of 0 counts here, unlike in a path.
struct TrackingGroup {
  std::size_t line = 0;
  int moves = 0;
  IS_CPP first, last;
  word minTime = 0xFFFF, maxTime = 0;
  std::uint32_t lastReplay = 0;
};

// A run of path views shown as one line. minTime and maxTime mean something only once packets
// exceeds jumps; until then they hold their starting values.
struct PathGroup {
  std::size_t line = 0;
  int packets = 0;
  int jumps = 0;                       // sent with Time 0
  word minTime = 0xFFFF, maxTime = 0;  // of the others
  std::uint32_t lastReplay = 0;
};

// Writes the whole line anew from the group's counts, so it can be called after every packet. With
// 5 packets, 2 of them jumps, and times from 100 to 300 it gives "5 views", "2 jumps (Time 0)" and
// "3 moves of 100 to 300 ms".
std::string pathText(const PathGroup& g) {
  std::string text = "path: " + std::to_string(g.packets) +
                     (g.packets == 1 ? " view" : " views") + " (IS_CPP ReqI " +
                     std::to_string(kPathViewReqI) + ") until " +
                     replayTimeText(g.lastReplay) + ", " +
                     std::to_string(g.jumps) +
                     (g.jumps == 1 ? " jump" : " jumps") + " (Time 0)";
  // A run of nothing but jumps has no transition time to report, and printing the range would show
  // the starting values 65535 and 0.
  int moves = g.packets - g.jumps;
  if (moves > 0) {
    text += ", " + std::to_string(moves) + (moves == 1 ? " move" : " moves") +
            " of ";
    text += g.minTime == g.maxTime ? std::to_string(g.minTime) + " ms"
                                   : std::to_string(g.minTime) + " to " +
                                         std::to_string(g.maxTime) + " ms";
  }
  return text;
}

// Straight-line distance in metres between two positions held in 1/65536 m: a difference of 98304
// on one axis alone gives 1.5. The first operand becomes a double before the subtraction, so the
// difference of far apart coordinates cannot overflow an integer.
double metresApart(const Vec& a, const Vec& b) {
  double dx = (static_cast<double>(a.x) - b.x) / 65536;
  double dy = (static_cast<double>(a.y) - b.y) / 65536;
  double dz = (static_cast<double>(a.z) - b.z) / 65536;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// A camera sent this recently before a stamp is what showed it.
constexpr std::int64_t kShownByMs = 1000;

// The position is that of the run's first packet, while heading and field of view are given from
// first to last. Like pathText it rebuilds the line, so it needs first, last and the time range
// set beforehand.
std::string trackingText(const TrackingGroup& g) {
  std::string text = "tracking: " + std::to_string(g.moves) +
                     " moves (IS_CPP ReqI " +
                     std::to_string(kTrackingMoveReqI) + ") until " +
                     replayTimeText(g.lastReplay) + ", camera at " +
                     positionText(g.first.Pos) + ", heading " +
                     fixedText(angleDegrees(g.first.H, false), 0) + " to " +
                     fixedText(angleDegrees(g.last.H, false), 0) +
                     " deg, fov " + fixedText(g.first.FOV, 1) + " to " +
                     fixedText(g.last.FOV, 1) + ", transition ";
  text += g.minTime == g.maxTime ? std::to_string(g.minTime) + " ms"
                                 : std::to_string(g.minTime) + " to " +
                                       std::to_string(g.maxTime) + " ms";
  return text;
}

// Falls back to the car's name without its colour codes when there is no separate text to show.
std::string shownName(const ViewingSummary::Car& car) {
  return car.shown.empty() ? stripColours(car.name) : car.shown;
}

// A window of the race's script as a line of the race summary: "incident
// at 0:36.60, contact of cars 1 and 9: shown 7.00 s of its window 0:33.60
// to 0:40.60".
std::string windowText(const ViewingSummary::Window& w) {
  using Kind = ViewingSummary::Window::Kind;
  std::string out;
  // The first half of the line depends on the kind: contacts and overtakes name both cars, yellow
  // flags and spins just car a. The window and the seconds are added the same way for all four.
  switch (w.kind) {
    case Kind::kContact:
      out = "incident at " + replayTimeText(w.time) + ", contact of cars " +
            std::to_string(w.a) + " and " + std::to_string(w.b);
      break;
    case Kind::kYellow:
      out = "incident at " + replayTimeText(w.time) + ", yellow flag of car " +
            std::to_string(w.a);
      break;
    case Kind::kSpin:
      out = "incident at " + replayTimeText(w.time) + ", spin of car " +
            std::to_string(w.a);
      break;
    case Kind::kOvertake:
      out = "overtake at " + replayTimeText(w.time) + ", car " +
            std::to_string(w.a) + " passes car " + std::to_string(w.b) +
            (w.position == 1 ? " for the lead"
                             : " for P" + std::to_string(w.position));
      break;
  }
  std::string window =
      "its window " + replayTimeText(w.from) + " to " + replayTimeText(w.to);
  // A skipped window with nothing played returns here, since the closing remark on played seconds
  // would only repeat it. A skipped window that was played in part goes on below and gets its
  // shown seconds, even if they are 0.00.
  if (w.skipped && w.playedSeconds == 0)
    return out + ": skipped, the replay did not play through it; nothing of " +
           window + " played";
  if (w.skipped)
    out += ": skipped, the replay did not play through it; shown " +
           fixedText(w.shownSeconds, 2) + " s of " + window;
  else if (w.shownSeconds > 0)
    out += ": shown " + fixedText(w.shownSeconds, 2) + " s of " + window;
  else
    out += ": not shown in " + window;
  // Says how much of the window the replay ran through, so that a low shown time can be told from
  // a short playback. With a window of 7 s and 5.2 s played it adds ", 5.20 s of it played"; a
  // window played in full adds nothing.
  if (w.playedSeconds < w.windowSeconds())
    out += ", " + fixedText(w.playedSeconds, 2) + " s of it played";
  return out;
}

}  // namespace

// The request id alone is not enough: a packet that also names a car or an in-game camera counts
// as an ordinary camera send, because a path view leaves both unchanged.
bool isPathView(const IS_CPP& cpp) {
  return cpp.ReqI == kPathViewReqI && cpp.ViewPLID == kViewUnchanged &&
         cpp.InGameCam == kViewUnchanged;
}

// An unlisted value is printed as its number, so a new camera kind still gives a readable line.
std::string cameraKindText(byte inGameCam) {
  switch (inGameCam) {
    case kViewFollow:
      return "follow camera";
    case kViewHeli:
      return "helicopter camera";
    case kViewTv:
      return "TV camera";
    case kViewDriver:
      return "driver camera";
    case kViewCustom:
      return "custom camera";
    default:
      return "camera kind " + std::to_string(inGameCam);
  }
}

// A number of 0 or less leaves the place out. With number 3, the TV camera and the free view on,
// the text is "view: free camera (in-game view: NAME P3, TV camera)", NAME being the entry's text
// without colours.
std::string viewText(const TimelineEntry& view) {
  std::string shown = stripColours(view.text);
  if (view.number > 0)
    shown += " P" + std::to_string(view.number);
  shown += ", " + cameraKindText(view.camera);
  return view.freeView ? "view: free camera (in-game view: " + shown + ")"
                       : "view: " + shown;
}

// Entries must come in the order they happened: grouping looks at neighbours, captures must
// precede the sends that use them, and a stamp is judged by the last send before it. A group puts
// its line in the list at its first packet and later packets rewrite that line in place, so it
// keeps the wall and replay time of the first.
std::string formatTimeline(const std::vector<TimelineEntry>& timeline) {
  std::vector<TimelineLine> lines;
  // captures, captureNumbers and capturedAt share one index, so a capture must be added to all
  // three at once.
  std::vector<IS_CPP> captures;     // in order
  std::vector<int> captureNumbers;  // beside captures
  std::vector<std::uint32_t> capturedAt;
  std::vector<std::string> played;  // labels of cameras sent, in order
  // Whether the group of that kind may still be extended. The group variables keep old contents
  // after their run ends, so they count only while their flag is set.
  bool cameraOpen = false, trackingOpen = false, pathOpen = false;
  CameraGroup camera;
  TrackingGroup tracking;
  PathGroup path;
  int cameraSends = 0, trackingMoves = 0, seeks = 0, jumps = 0, messages = 0;
  int pathViews = 0, pathJumps = 0;
  // The last camera sent back or along the path, and what it was.
  std::int64_t lastSendMs = -1;
  bool lastSendOnPath = false;
  // "#n d m" at each stamp the replay passed, while saved cameras were sent
  // back and while the camera went along the path.
  std::vector<std::string> atStampsPlayed, atStampsOnPath;

  for (const TimelineEntry& e : timeline) {
    using Kind = TimelineEntry::Kind;
    // Tracking is tested first and excludes the path, so a camera packet is exactly one of three
    // things: tracking move, path view or plain camera send.
    bool isTracking = e.kind == Kind::kCamera && e.reqi == kTrackingMoveReqI;
    bool isPath = e.kind == Kind::kCamera && !isTracking && isPathView(e.view);
    // A tracking run ends at the first entry of another kind, plain camera sends and path views
    // included.
    if (!isTracking)
      trackingOpen = false;
    if (!isPath)
      pathOpen = false;
    // Tracking moves do not end a camera run. If a view is sent, the camera then tracks, and the
    // same view is sent again, the second send extends the first line with "sent 2 times". Any
    // other entry, a path view too, closes the run.
    if (e.kind != Kind::kCamera || isTracking || isPath) {
      if (!isTracking)
        cameraOpen = false;
    }
    // The text is filled in by the switch. Cases that leave it by continue have dealt with their
    // line themselves.
    TimelineLine line{e.wallMs, e.replay, ""};
    switch (e.kind) {
      case Kind::kConnect:
        line.text = "connected: program \"" + e.text + "\"";
        break;
      case Kind::kUser:
        line.text = "you: " + e.text;
        break;
      case Kind::kNote:
        line.text = "-- " + e.text;
        break;
      case Kind::kCapture:
        // The place-camera request places the tracking camera; it saves no
        // camera.
        if (e.reqi == kPlaceCameraReqI) {
          line.text =
              "place tracking camera: the program asked for the "
              "camera view (TINY_SCP ReqI " +
              std::to_string(kPlaceCameraReqI) + "); it got " +
              positionText(e.view.Pos);
          break;
        }
        captures.push_back(e.view);
        // A capture without a number of its own takes its place in the list. The view has been
        // added by now, so the third capture gets 3 and not 2.
        captureNumbers.push_back(
            e.number > 0 ? e.number : static_cast<int>(captures.size()));
        capturedAt.push_back(e.replay);
        line.text = "capture #" + std::to_string(captureNumbers.back()) +
                    ": the program asked for the camera view (TINY_SCP ReqI " +
                    std::to_string(e.reqi) + "); it got " +
                    positionText(e.view.Pos) + ", heading " +
                    fixedText(angleDegrees(e.view.H, false), 0) + " deg";
        break;
      case Kind::kMoveAsked:
        // A negative moveMs marks a move that does not arrive, so neither a starting point nor a
        // duration is printed for it.
        line.text = "move: the program asked for " + replayTimeText(e.seekTo) +
                    (e.seekPause ? ", paused" : ", playing on") +
                    " (IS_RIP ReqI " + std::to_string(e.reqi) + "); " +
                    (e.moveMs < 0 ? std::string("the replay never gets there")
                                  : "the replay runs there from " +
                                        replayTimeText(MoveTiming::origin(
                                            e.seekFrom, e.seekTo)) +
                                        " and gets there in " +
                                        fixedText(e.moveMs / 1000.0, 2) + " s");
        break;
      case Kind::kSeek:
        // A move that was given up counts neither as a seek nor as a jump, as the replay did not
        // reach its target. It must be tested before seekPause, which says only how the move was
        // meant to end.
        if (e.moveError != 0) {
          line.text = "move stopped: the program's move to " +
                      replayTimeText(e.seekTo) + " (IS_RIP ReqI " +
                      std::to_string(e.reqi) + ") gave way to a new one " +
                      fixedText(e.moveMs / 1000.0, 2) +
                      " s after it was asked (answered with Error " +
                      std::to_string(e.moveError) + ")";
        } else if (e.seekPause) {
          ++seeks;
          line.text = "seek: the program moved the replay to " +
                      replayTimeText(e.seekTo) + " (IS_RIP ReqI " +
                      std::to_string(e.reqi) + ", paused)";
        } else {
          // A cut from one stretch of the replay to another.
          ++jumps;
          line.text = "jump: the program moved the replay from " +
                      replayTimeText(e.seekFrom) + " to " +
                      replayTimeText(e.seekTo) + ", playing on (IS_RIP ReqI " +
                      std::to_string(e.reqi) + ")";
        }
        // A stopped move has its time in its text already, and a move answered at once has no
        // delay worth a remark.
        if (e.moveError == 0 && e.moveMs > 0)
          line.text += ", answered " + fixedText(e.moveMs / 1000.0, 2) +
                       " s after it was asked";
        break;
      case Kind::kMessage:
        ++messages;
        line.text = "screen: " + stripColours(e.text);
        break;
      case Kind::kDisconnect:
        line.text = "link ended: " + e.text;
        break;
      case Kind::kView:
        line.text = viewText(e);
        break;
      case Kind::kRace:
        line.text = "race: " + stripColours(e.text);
        break;
      case Kind::kReports:
        line.text = e.number == 0 ? "car reports stopped"
                                  : "car reports every " +
                                        std::to_string(e.number) + " ms";
        break;
      case Kind::kAtStamp: {
        std::string apart =
            fixedText(metresApart(e.view.Pos, e.target.Pos), 2) + " m";
        line.text = "at the stamp of capture #" + std::to_string(e.number) +
                    " (" + replayTimeText(e.stamp) + ") the camera was " +
                    apart + " from its view";
        // Ties the distance to what was steering the camera. With the last send at 5000 ms, a
        // stamp at 5800 is tagged, while one at 6001 is past the limit and stays out of the
        // summary lists. The -1 means nothing has been sent yet; tracking moves do not update it,
        // so they never claim a stamp.
        if (lastSendMs >= 0 && e.wallMs - lastSendMs <= kShownByMs) {
          std::string item = "#" + std::to_string(e.number) + " " + apart;
          if (lastSendOnPath) {
            atStampsOnPath.push_back(item);
            line.text += " (on the path)";
          } else {
            atStampsPlayed.push_back(item);
            line.text += " (playing saved cameras)";
          }
        }
        break;
      }
      case Kind::kCamera:
        // Path views count as a recent send for the stamps, but not among the camera sends or in
        // the order of views played.
        if (isPath) {
          ++pathViews;
          lastSendMs = e.wallMs;
          lastSendOnPath = true;
          // The index is taken before the push, when the size of the list is the position the new
          // line will get. Its text is still empty then and is written below, once the packet has
          // been counted.
          if (!pathOpen) {
            path = PathGroup();
            path.line = lines.size();
            pathOpen = true;
            lines.push_back(line);
          }
          ++path.packets;
          // A jump has no transition, so it stays out of the time range, where its 0 would always
          // become the minimum.
          if (e.view.Time == 0) {
            ++path.jumps;
            ++pathJumps;
          } else {
            path.minTime = std::min(path.minTime, e.view.Time);
            path.maxTime = std::max(path.maxTime, e.view.Time);
          }
          path.lastReplay = e.replay;
          lines[path.line].text = pathText(path);
          // Skips the push after the switch, which would list the packet a second time.
          continue;
        }
        if (isTracking) {
          ++trackingMoves;
          if (!trackingOpen) {
            tracking = TrackingGroup();
            // Set once when the run opens, while last follows every packet; trackingText needs
            // both ends of the movement.
            tracking.first = e.view;
            tracking.line = lines.size();
            trackingOpen = true;
            lines.push_back(line);
          }
          ++tracking.moves;
          tracking.last = e.view;
          tracking.lastReplay = e.replay;
          tracking.minTime = std::min(tracking.minTime, e.view.Time);
          tracking.maxTime = std::max(tracking.maxTime, e.view.Time);
          lines[tracking.line].text = trackingText(tracking);
          continue;
        }
        // Repeats are counted here too, so the total can exceed the number of camera lines. Three
        // equal sends give one line and add 3.
        ++cameraSends;
        lastSendMs = e.wallMs;
        lastSendOnPath = false;
        // Time and ReqI must match as well as the view, because both are printed in the label that
        // the repeats share.
        if (cameraOpen && sameView(camera.view, e.view) &&
            camera.view.Time == e.view.Time && camera.view.ReqI == e.reqi) {
          ++camera.sends;
          camera.lastReplay = e.replay;
          lines[camera.line].text =
              camera.label + ", sent " + std::to_string(camera.sends) +
              " times until " + replayTimeText(camera.lastReplay);
          continue;
        }
        // A different view, or the first after a closed run, starts a new group. The index is
        // again the position its line gets at the push after the switch.
        camera = CameraGroup();
        camera.view = e.view;
        camera.sends = 1;
        camera.lastReplay = e.replay;
        camera.line = lines.size();
        cameraOpen = true;
        {
          std::string what, name = "another view";
          // Searches from the newest capture back, so if captures #1 and #3 hold the same view,
          // the send is credited to #3. Testing before the decrement lets the unsigned index stop
          // at 0 and copes with an empty list.
          for (std::size_t i = captures.size(); i-- > 0;) {
            if (sameView(captures[i], e.view)) {
              name = "#" + std::to_string(captureNumbers[i]);
              what = "capture " + name + " (taken at " +
                     replayTimeText(capturedAt[i]) + ")";
              break;
            }
          }
          if (what.empty())
            what = "a view not captured here, " + positionText(e.view.Pos);
          // Notes a view only when its name differs from the one before: sends of #1, #1, #2, #1
          // are listed as "#1, #2, #1". Different views that match no capture share one name, so a
          // row of them is listed once.
          if (played.empty() || played.back() != name)
            played.push_back(name);
          camera.label = "camera: " + what + " (IS_CPP ReqI " +
                         std::to_string(e.reqi) + "), transition " +
                         std::to_string(e.view.Time) + " ms";
        }
        line.text = camera.label;
        break;
    }
    // Reached by every entry except path views, tracking moves and repeated camera sends, whose
    // lines are in the list already.
    lines.push_back(line);
  }

  std::string out =
      "Timeline of what the program did\n"
      "  (seconds since its handshake, replay time, event)\n";
  for (const TimelineLine& l : lines) {
    // The widths are minimums that keep the columns aligned: 12340 ms prints as "12.34" padded to
    // 8 characters. snprintf cuts off what would not fit the buffer.
    char head[48];
    std::snprintf(head, sizeof(head), "%8.2f  %9s  ", l.wallMs / 1000.0,
                  replayTimeText(l.replay).c_str());
    out += head + l.text + "\n";
  }
  out += "Summary: " + std::to_string(captures.size()) + " capture" +
         (captures.size() == 1 ? "" : "s") + ", " +
         std::to_string(cameraSends) + " camera sends";
  // Left out when no plain camera was sent, as the list would be empty.
  if (!played.empty()) {
    out += " (in order:";
    for (std::size_t i = 0; i < played.size(); ++i)
      out += (i ? ", " : " ") + played[i];
    out += ")";
  }
  if (pathViews > 0) {
    out += ", " + std::to_string(pathViews) + " path packets (" +
           std::to_string(pathJumps) + (pathJumps == 1 ? " jump" : " jumps") +
           ")";
  }
  out += ", " + std::to_string(trackingMoves) + " tracking moves, " +
         std::to_string(seeks) + " seek" + (seeks == 1 ? "" : "s") + ", ";
  if (jumps > 0)
    out += std::to_string(jumps) +
           (jumps == 1 ? " replay jump, " : " replay jumps, ");
  out += std::to_string(messages) + " screen message" +
         (messages == 1 ? "" : "s") + "\n";
  // Holds just the stamps that had a recent send. The others show their distance in their own
  // timeline line alone.
  if (!atStampsPlayed.empty() || !atStampsOnPath.empty()) {
    // Puts a space before the first item too, so the text it is appended to must not end in one.
    auto list = [](const std::vector<std::string>& items) {
      std::string text;
      for (std::size_t i = 0; i < items.size(); ++i)
        text += (i ? ", " : " ") + items[i];
      return text;
    };
    out += "At the captures' stamps, the camera's distance from their views:";
    if (!atStampsPlayed.empty())
      out += " playing saved cameras" + list(atStampsPlayed);
    if (!atStampsPlayed.empty() && !atStampsOnPath.empty())
      out += ";";
    if (!atStampsOnPath.empty())
      out += " on the path" + list(atStampsOnPath);
    out += "\n";
  }
  return out;
}

// Writes the figures as they stand in the summary, without judging them again. Sections with
// nothing to tell are either left out, like the free camera and the moves, or say so in words,
// like the cars and the pit lane.
std::string formatViewing(const ViewingSummary& v) {
  std::string out = "Race summary: " + fixedText(v.seconds, 2) +
                    " s of the race watched (replay time, judged every 0.05 "
                    "s or more often)\n";
  out += "  screen time:";
  if (v.cars.empty())
    out += " no car";
  for (std::size_t i = 0; i < v.cars.size(); ++i)
    out += (i ? ", " : " ") + shownName(v.cars[i]) + " " +
           fixedText(v.cars[i].seconds, 2) + " s";
  if (v.freeViewSeconds > 0)
    out += "; the free camera " + fixedText(v.freeViewSeconds, 2) + " s";
  out += "\n  switches by the program: " + std::to_string(v.switches) + "\n";
  if (v.jumps > 0)
    out += "  moves of the replay: " + std::to_string(v.jumps) +
           " (seeks, the program's or the user's), skipping " +
           fixedText(v.jumpedSeconds, 2) + " s of replay time forward\n";
  // actionShare() is a fraction, so 0.8 prints as 80%. The percentage is printed only if there was
  // some action to take a share of.
  if (v.actionSeconds > 0)
    out += "  a battle or an incident on the screen " +
           fixedText(100 * v.actionShare(), 0) + "% of the " +
           fixedText(v.actionSeconds, 2) + " s that one existed (" +
           fixedText(v.actionShownSeconds, 2) + " s)\n";
  else
    out += "  no battle and no incident\n";
  if (v.pitLaneCarsShown.empty()) {
    out += "  pit lane: no car in the pit lane was shown\n";
  } else {
    out += "  pit lane: a car in the pit lane was shown for " +
           fixedText(v.pitLaneShownSeconds, 2) + " s (";
    for (std::size_t i = 0; i < v.pitLaneCarsShown.size(); ++i) {
      byte plid = v.pitLaneCarsShown[i];
      // The number stands in for a car that is missing from the list of screen times.
      std::string name = "car " + std::to_string(plid);
      for (const ViewingSummary::Car& car : v.cars)
        if (car.plid == plid)
          name = shownName(car);
      out += (i ? ", " : "") + name;
    }
    out += ")\n";
  }
  // A negative shownAfter means the contact was not seen in time; 0 is a valid delay and prints as
  // "0.00 s".
  for (const ViewingSummary::Incident& incident : v.incidents) {
    out += "  contact at " + replayTimeText(incident.time) + " of cars " +
           std::to_string(incident.a) + " and " + std::to_string(incident.b) +
           ": ";
    out += incident.shownAfter < 0
               ? "not on the screen within its 5 s\n"
               : "on the screen " + fixedText(incident.shownAfter, 2) +
                     " s after its IS_CON\n";
  }
  // One heading serves both lists, so it appears if either has an entry. The incidents come first
  // and then the overtakes, so the lines are not in order of time across the two.
  if (!v.incidentWindows.empty() || !v.overtakeWindows.empty())
    out +=
        "  the script's incidents and overtakes, and how long one of "
        "their cars was on the screen in their windows:\n";
  for (const ViewingSummary::Window& w : v.incidentWindows)
    out += "    " + windowText(w) + "\n";
  for (const ViewingSummary::Window& w : v.overtakeWindows)
    out += "    " + windowText(w) + "\n";
  return out;
}

// Prints the script's events in the order race.script() holds them and counts them by kind on the
// way, then adds the end of the replay, the result and the totals.
std::string formatRaceScript(const Race& race) {
  using Kind = RaceScriptEvent::Kind;
  // race.driver() may return null for an id, which then prints as its car number.
  auto name = [&](byte plid) {
    const RaceDriver* driver = race.driver(plid);
    return driver != nullptr ? driver->shown : "car " + std::to_string(plid);
  };
  // Script times are in milliseconds and replayTimeText takes hundredths: 36600 ms becomes 3660
  // and prints as 0:36.60.
  auto at = [](std::uint32_t ms) { return replayTimeText(ms / 10); };
  std::string out = "Race script: what the replay holds (replay time, event)\n";
  auto line = [&out](const std::string& time, const std::string& text) {
    // Right-aligns the time in 10 columns: "0:36.60" has 7 characters and gets 3 spaces. Limiting
    // the length to 8 leaves at least 2 spaces and keeps the unsigned subtraction from wrapping
    // round for a long time.
    out += std::string(10 - std::min<std::size_t>(8, time.size()), ' ') + time +
           "  " + text + "\n";
  };
  int overtakes = 0, forLead = 0, contacts = 0, incidents = 0, pitStops = 0,
      retirements = 0, yellows = 0, spins = 0;
  for (const RaceScriptEvent& e : race.script()) {
    std::string text;
    switch (e.kind) {
      case Kind::kStart:
        text = "start: " + std::to_string(race.drivers().size()) +
               " cars leave the grid for " + std::to_string(Race::kLaps) +
               " laps (IS_RST)";
        break;
      case Kind::kOvertake:
        ++overtakes;
        // Adds 1 when the comparison holds, so forLead is a part of overtakes and not a separate
        // count.
        forLead += e.position == 1;
        text = "overtake: " + name(e.plid) + " passes " + name(e.other) +
               (e.position == 1 ? " for the lead"
                                : " for P" + std::to_string(e.position));
        break;
      case Kind::kContact:
        ++contacts;
        // Counts the serious contacts within contacts; 5 contacts of which 2 are incidents print
        // as "5 contacts (2 incidents)".
        incidents += e.incident;
        text = "contact: " + name(e.plid) + " and " + name(e.other) +
               " touch at " + fixedText(e.closingSpeed, 1) + " m/s, " +
               (e.incident ? "an incident" : "too lightly to matter") +
               " (IS_CON)";
        break;
      case Kind::kYellow:
        ++yellows;
        text =
            "yellow flag: " + name(e.plid) +
            (e.stopped ? ", stopped on the track," : ", slow on the track,") +
            " until " + at(e.endMs) + " (CCI_YELLOW)";
        break;
      case Kind::kPitStop:
        ++pitStops;
        text = "pit stop: " + name(e.plid) + " in the pit lane until " +
               at(e.endMs) + " (IS_PLA)";
        break;
      case Kind::kRetire:
        ++retirements;
        text = "retirement: " + name(e.plid) + " (IS_PLL)";
        break;
      case Kind::kFinish:
        text = e.position == 1 ? "finish: " + name(e.plid) + " wins"
                               : "finish: " + name(e.plid) + " P" +
                                     std::to_string(e.position);
        break;
      case Kind::kSpin:
        ++spins;
        text = "spin: " + name(e.plid) + ", the car's heading more than " +
               fixedText(Race::kSpinAngle, 0) +
               " deg off its direction of motion until " + at(e.endMs) +
               " (IS_MCI)";
        break;
    }
    line(at(e.timeMs), text);
  }
  // replayLength() is already in hundredths, so it must not go through at(), which would divide it
  // by 10 again.
  line(replayTimeText(race.replayLength()), "the replay ends (IS_RIP TTime)");
  out += formatRaceResult(race);
  out += "Script: " + std::to_string(overtakes) + " overtakes (" +
         std::to_string(forLead) + " for the lead), " +
         std::to_string(contacts) + " contacts (" + std::to_string(incidents) +
         " incidents), " + std::to_string(pitStops) + " pit stops, " +
         std::to_string(retirements) + " retirement, " +
         std::to_string(yellows) + " yellow flags, " + std::to_string(spins) +
         (spins == 1 ? " spin\n" : " spins\n");
  return out;
}

// Asks for the results as they stand at the end of the replay. The first entry serves as the
// winner that laps and gaps are measured against, so the list has to come sorted by place.
std::string formatRaceResult(const Race& race) {
  std::vector<RaceTiming> results = race.resultsBy(race.replayLength());
  std::string out =
      "Result, as IS_RES confirms it (place, driver, laps, race time or gap, "
      "best lap, pit stops):\n";
  if (results.empty())
    out += "  none confirmed\n";
  auto shown = [&](byte plid) {
    const RaceDriver* driver = race.driver(plid);
    return driver != nullptr ? driver->shown : "car " + std::to_string(plid);
  };
  for (const RaceTiming& r : results) {
    // Taken inside the loop, where the list is known to have a first entry.
    const RaceTiming& winner = results.front();
    std::string time;
    // The order of the tests matters: the winner gets a full race time, a car with fewer laps gets
    // the laps it is down, and only cars on the winner's lap get a time gap, since times over
    // different distances do not compare.
    if (r.place == 1) {
      time = lapTimeText(r.elapsedMs);
    } else if (r.lapsDone < winner.lapsDone) {
      int down = winner.lapsDone - r.lapsDone;
      time = "+" + std::to_string(down) + (down == 1 ? " lap" : " laps");
    } else {
      // The gap in hundredths, cut and not rounded: 3457 ms becomes 345 and prints as "+3.45".
      // Minutes are not split off, so 75 s prints as "+75.00".
      std::uint32_t gap = (r.elapsedMs - winner.elapsedMs) / 10;
      char buf[32];
      std::snprintf(buf, sizeof(buf), "+%u.%02u", gap / 100, gap % 100);
      time = buf;
    }
    out += "  P" + std::to_string(r.place) + " " + shown(r.plid) + ", " +
           std::to_string(r.lapsDone) + " laps, " + time + ", best " +
           lapTimeText(r.bestMs) + ", " +
           (r.stops == 0 ? std::string("no pit stop")
                         : std::to_string(r.stops) +
                               (r.stops == 1 ? " pit stop" : " pit stops")) +
           "\n";
  }
  // Without a fastest lap the pointer is null and the line is left out. lapsDone of that record
  // serves as the number of the lap.
  if (const RaceTiming* fastest = race.fastestLap())
    out += "Fastest lap: " + shown(fastest->plid) + ", lap " +
           std::to_string(fastest->lapsDone) + " in " +
           lapTimeText(fastest->lapMs) + ", done at " +
           replayTimeText(fastest->time) + " (IS_LAP)\n";
  return out;
}

// Joins the sections in a fixed order. viewing and race may each be null, which leaves that
// section out; the timeline and the buttons are always printed, even when empty.
std::string formatSessionEnd(const std::vector<TimelineEntry>& timeline,
                             const std::vector<ShownButton>& buttons,
                             const ViewingSummary* viewing, const Race* race) {
  std::string panel = renderPanel(buttons);
  // Built by appending: g++ 12 at -O3 warns (-Wrestrict) on the inlined
  // insert of "\n" + std::string, a known false alarm.
  std::string out = "\n";
  out += formatTimeline(timeline);
  if (viewing != nullptr)
    out += formatViewing(*viewing);
  if (race != nullptr)
    out += formatRaceScript(*race);
  out += "Buttons on the screen at the end:\n";
  // An empty panel is replaced by a remark, so the heading above it never stands alone.
  out += panel.empty() ? "  (none)\n" : panel;
  return out;
}
