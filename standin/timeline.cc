#include "timeline.h"

#include <algorithm>
#include <cstdio>

#include "insim_ids.h"
#include "insim_util.h"
#include "number_text.h"

namespace {

// The timeline is built as lines that groups of entries may still extend.
struct TimelineLine {
  std::int64_t wall_ms;
  std::uint32_t replay;
  std::string text;
};

struct CameraGroup {
  std::size_t line = 0;  // index of its line
  IS_CPP view;           // the camera sent
  std::string label;     // what it is, without the repeat count
  int sends = 0;         // how many times
  std::uint32_t last_replay = 0;
};

struct TrackingGroup {
  std::size_t line = 0;
  int moves = 0;
  IS_CPP first, last;
  word min_time = 0xFFFF, max_time = 0;
  std::uint32_t last_replay = 0;
};

std::string TrackingText(const TrackingGroup& g) {
  std::string text =
      "tracking: " + std::to_string(g.moves) + " moves (IS_CPP ReqI " +
      std::to_string(kTrackingMoveReqI) + ") until " +
      ReplayTimeText(g.last_replay) + ", camera at " + Position(g.first.Pos) +
      ", heading " + Fixed(AngleDegrees(g.first.H, false), 0) + " to " +
      Fixed(AngleDegrees(g.last.H, false), 0) + " deg, fov " +
      Fixed(g.first.FOV, 1) + " to " + Fixed(g.last.FOV, 1) + ", transition ";
  text += g.min_time == g.max_time ? std::to_string(g.min_time) + " ms"
                                   : std::to_string(g.min_time) + " to " +
                                         std::to_string(g.max_time) + " ms";
  return text;
}

}  // namespace

std::string FormatTimeline(const std::vector<TimelineEntry>& timeline) {
  std::vector<TimelineLine> lines;
  std::vector<IS_CPP> captures;  // in order; #1 is captures[0]
  std::vector<std::uint32_t> captured_at;
  std::vector<std::string> played;  // labels of cameras sent, in order
  bool camera_open = false, tracking_open = false;
  CameraGroup camera;
  TrackingGroup tracking;
  int camera_sends = 0, tracking_moves = 0, seeks = 0, messages = 0;

  for (const TimelineEntry& e : timeline) {
    using Kind = TimelineEntry::Kind;
    bool is_tracking = e.kind == Kind::kCamera && e.reqi == kTrackingMoveReqI;
    if (!is_tracking)
      tracking_open = false;
    if (e.kind != Kind::kCamera || is_tracking) {
      if (!is_tracking)
        camera_open = false;
    }
    TimelineLine line{e.wall_ms, e.replay, ""};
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
              Position(e.view.Pos);
          break;
        }
        captures.push_back(e.view);
        captured_at.push_back(e.replay);
        line.text = "capture #" + std::to_string(captures.size()) +
                    ": the program asked for the camera view (TINY_SCP ReqI " +
                    std::to_string(e.reqi) + "); it got " +
                    Position(e.view.Pos) + ", heading " +
                    Fixed(AngleDegrees(e.view.H, false), 0) + " deg";
        break;
      case Kind::kSeek:
        ++seeks;
        line.text = "seek: the program moved the replay to " +
                    ReplayTimeText(e.seek_to) + " (IS_RIP ReqI " +
                    std::to_string(e.reqi) + (e.seek_pause ? ", paused)" : ")");
        break;
      case Kind::kMessage:
        ++messages;
        line.text = "screen: " + StripColours(e.text);
        break;
      case Kind::kDisconnect:
        line.text = "link ended: " + e.text;
        break;
      case Kind::kCamera:
        if (is_tracking) {
          ++tracking_moves;
          if (!tracking_open) {
            tracking = TrackingGroup();
            tracking.first = e.view;
            tracking.line = lines.size();
            tracking_open = true;
            lines.push_back(line);
          }
          ++tracking.moves;
          tracking.last = e.view;
          tracking.last_replay = e.replay;
          tracking.min_time = std::min(tracking.min_time, e.view.Time);
          tracking.max_time = std::max(tracking.max_time, e.view.Time);
          lines[tracking.line].text = TrackingText(tracking);
          continue;
        }
        ++camera_sends;
        if (camera_open && sameView(camera.view, e.view) &&
            camera.view.Time == e.view.Time && camera.view.ReqI == e.reqi) {
          ++camera.sends;
          camera.last_replay = e.replay;
          lines[camera.line].text =
              camera.label + ", sent " + std::to_string(camera.sends) +
              " times until " + ReplayTimeText(camera.last_replay);
          continue;
        }
        camera = CameraGroup();
        camera.view = e.view;
        camera.sends = 1;
        camera.last_replay = e.replay;
        camera.line = lines.size();
        camera_open = true;
        {
          std::string what, name = "another view";
          for (std::size_t i = captures.size(); i-- > 0;) {
            if (sameView(captures[i], e.view)) {
              name = "#" + std::to_string(i + 1);
              what = "capture " + name + " (taken at " +
                     ReplayTimeText(captured_at[i]) + ")";
              break;
            }
          }
          if (what.empty())
            what = "a view not captured here, " + Position(e.view.Pos);
          if (played.empty() || played.back() != name)
            played.push_back(name);
          camera.label = "camera: " + what + " (IS_CPP ReqI " +
                         std::to_string(e.reqi) + "), transition " +
                         std::to_string(e.view.Time) + " ms";
        }
        line.text = camera.label;
        break;
    }
    lines.push_back(line);
  }

  std::string out =
      "Timeline of what the program did\n"
      "  (seconds since its handshake, replay time, event)\n";
  for (const TimelineLine& l : lines) {
    char head[48];
    std::snprintf(head, sizeof(head), "%8.2f  %9s  ", l.wall_ms / 1000.0,
                  ReplayTimeText(l.replay).c_str());
    out += head + l.text + "\n";
  }
  out += "Summary: " + std::to_string(captures.size()) + " capture" +
         (captures.size() == 1 ? "" : "s") + ", " +
         std::to_string(camera_sends) + " camera sends";
  if (!played.empty()) {
    out += " (in order:";
    for (std::size_t i = 0; i < played.size(); ++i)
      out += (i ? ", " : " ") + played[i];
    out += ")";
  }
  out += ", " + std::to_string(tracking_moves) + " tracking moves, " +
         std::to_string(seeks) + " seek" + (seeks == 1 ? "" : "s") + ", " +
         std::to_string(messages) + " screen message" +
         (messages == 1 ? "" : "s") + "\n";
  return out;
}

std::string FormatSessionEnd(const std::vector<TimelineEntry>& timeline,
                             const std::vector<ShownButton>& buttons) {
  std::string panel = RenderPanel(buttons);
  return "\n" + FormatTimeline(timeline) +
         "Buttons on the screen at the end:\n" +
         (panel.empty() ? "  (none)\n" : panel);
}
