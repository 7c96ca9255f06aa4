#include "standin_script.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "insim_util.h"
#include "standin_host.h"

namespace {

constexpr double kUnitsPerMetre = 65536.0;
// Positions are 32-bit counts of 1/65536 m.
constexpr double kMaxMetres = 32767.0;
// Replay times are 32-bit counts of hundredths.
constexpr double kMaxSeconds = 42949672.0;
// After its last step a script without "quit" waits this long, so that the
// program's answers to that step reach the timeline.
constexpr int kLastStepGraceMs = 1000;

std::string Trim(const std::string& s) {
  std::size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos)
    return "";
  std::size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

std::vector<std::string> Words(const std::string& s) {
  std::istringstream in(s);
  std::vector<std::string> words;
  std::string w;
  while (in >> w)
    words.push_back(w);
  return words;
}

// A whole word as a finite number.
bool Number(const std::string& word, double* value) {
  if (word.empty())
    return false;
  char* end = nullptr;
  double v = std::strtod(word.c_str(), &end);
  if (*end != '\0' || !std::isfinite(v))
    return false;
  *value = v;
  return true;
}

bool WholeNumber(const std::string& word, int lo, int hi, int* value) {
  double v;
  if (!Number(word, &v) || v != std::floor(v) || v < lo || v > hi)
    return false;
  *value = static_cast<int>(v);
  return true;
}

word AngleUnits(double degrees) {
  long units = std::lround(degrees / 360.0 * 65536.0);
  return static_cast<word>(units & 0xFFFF);
}

double AngleDegrees(word units, bool is_signed) {
  double v = is_signed ? static_cast<std::int16_t>(units) : units;
  return v * 360.0 / 65536.0;
}

std::string Fixed(double v, int decimals) {
  char buf[48];
  std::snprintf(buf, sizeof(buf), "%.*f", decimals, v);
  return buf;
}

std::string Position(const Vec& pos) {
  // Built by appending: g++ 12 at -O3 warns (-Wrestrict) on the inlined
  // insert of "(" + std::string, a known false alarm.
  std::string text = "(";
  text += Fixed(pos.x / kUnitsPerMetre, 1);
  text += ", ";
  text += Fixed(pos.y / kUnitsPerMetre, 1);
  text += ", ";
  text += Fixed(pos.z / kUnitsPerMetre, 1);
  text += ") m";
  return text;
}

}  // namespace

// ---- Commands ----

bool ParseCommand(const std::string& raw, Command* command,
                  std::string* error) {
  *command = Command();
  std::string line = Trim(raw);
  command->typed = line;
  if (line.rfind("/o", 0) == 0) {
    // The chat text is kept as typed after "/o ", trailing blanks too.
    std::string rest = raw.substr(raw.find("/o") + 2);
    while (!rest.empty() && (rest.back() == '\r' || rest.back() == '\n'))
      rest.pop_back();
    if (rest.size() < 2 || rest[0] != ' ') {
      *error = "\"/o\" needs a text after one blank, as in \"/o help\"";
      return false;
    }
    command->kind = Command::Kind::kChat;
    command->text = rest.substr(1);
    return true;
  }
  std::vector<std::string> w = Words(line);
  if (w.empty()) {
    *error = "empty command";
    return false;
  }
  const std::string& verb = w[0];
  std::size_t args = w.size() - 1;
  auto no_args = [&](Command::Kind kind) {
    if (args != 0) {
      *error = "\"" + verb + "\" takes nothing after it";
      return false;
    }
    command->kind = kind;
    return true;
  };
  if (verb == "pause")
    return no_args(Command::Kind::kPause);
  if (verb == "resume")
    return no_args(Command::Kind::kResume);
  if (verb == "status")
    return no_args(Command::Kind::kStatus);
  if (verb == "panel")
    return no_args(Command::Kind::kPanel);
  if (verb == "help")
    return no_args(Command::Kind::kHelp);
  if (verb == "quit")
    return no_args(Command::Kind::kQuit);
  if (verb == "note") {
    command->kind = Command::Kind::kNote;
    command->text = Trim(line.substr(4));
    return true;
  }
  if (verb == "click") {
    command->kind = Command::Kind::kClick;
    if (args < 1 || args > 2 || !WholeNumber(w[1], 0, 255, &command->number)) {
      *error = "usage: click <ClickID 0-255> [left|right|ctrl]";
      return false;
    }
    std::string how = args == 2 ? w[2] : "left";
    if (how == "left")
      command->cflags = kClickLeft;
    else if (how == "right")
      command->cflags = kClickRight;
    else if (how == "ctrl")
      command->cflags = kClickCtrlLeft;
    else {
      *error = "a click is left, right or ctrl, not \"" + how + "\"";
      return false;
    }
    return true;
  }
  if (verb == "seek") {
    command->kind = Command::Kind::kSeek;
    if (args != 1 || !Number(w[1], &command->value) || command->value < 0 ||
        command->value > kMaxSeconds) {
      *error = "usage: seek <seconds from the replay's start>";
      return false;
    }
    return true;
  }
  if (verb == "speed") {
    command->kind = Command::Kind::kSpeed;
    if (args != 1 || !Number(w[1], &command->value) || command->value < 0.01 ||
        command->value > 64) {
      *error = "usage: speed <factor from 0.01 to 64>";
      return false;
    }
    return true;
  }
  if (verb == "view") {
    command->kind = Command::Kind::kView;
    if (args != 1 || !WholeNumber(w[1], 0, 255, &command->number)) {
      *error = "usage: view <PLID of a car>";
      return false;
    }
    return true;
  }
  if (verb == "cam") {
    command->kind = Command::Kind::kCam;
    const char* usage =
        "usage: cam <x> <y> <z> [<heading> [<pitch> [<fov>]]] (metres, "
        "degrees)";
    if (args < 3 || args > 6) {
      *error = usage;
      return false;
    }
    for (std::size_t i = 0; i < args; ++i) {
      if (!Number(w[i + 1], &command->cam[i])) {
        *error = usage;
        return false;
      }
    }
    for (int i = 0; i < 3; ++i) {
      if (std::fabs(command->cam[i]) > kMaxMetres) {
        *error = "a camera position lies within 32767 m of the origin";
        return false;
      }
    }
    if (args == 6 && !(command->cam[5] >= 1 && command->cam[5] <= 179)) {
      *error = "the field of view goes from 1 to 179 degrees";
      return false;
    }
    command->number = static_cast<int>(args);  // how many values were given
    return true;
  }
  *error = "unknown command \"" + verb + "\"; type help for the commands";
  return false;
}

std::string CommandHelp() {
  return "What you can do, as the simulator's user:\n"
         "  /o <text>                      chat, e.g. /o newcam, /o play, "
         "/o help\n"
         "  click <id> [left|right|ctrl]   click a button by its ClickID\n"
         "  pause | resume                 stop or restart the replay\n"
         "  seek <seconds>                 move the replay\n"
         "  speed <x>                      replay speed (0.01 to 64)\n"
         "  view <plid>                    show another car\n"
         "  cam <x> <y> <z> [<heading> [<pitch> [<fov>]]]\n"
         "                                 put the free camera there (m, "
         "deg)\n"
         "  status                         replay time, car and camera\n"
         "  panel                          the program's buttons, listed\n"
         "  note <text>                    a line in the timeline\n"
         "  help | quit\n"
         "An empty line shows the status.\n";
}

bool ApplyCommand(StandInWorld* world, const Command& command,
                  std::string* error) {
  bool ok = true;
  switch (command.kind) {
    case Command::Kind::kChat:
      ok = world->chat(command.text, error);
      break;
    case Command::Kind::kClick:
      ok = world->click(command.number, command.cflags, error);
      break;
    case Command::Kind::kPause:
      world->pause();
      break;
    case Command::Kind::kResume:
      world->resume();
      break;
    case Command::Kind::kSeek:
      world->seek(
          static_cast<std::uint32_t>(std::llround(command.value * 100)));
      break;
    case Command::Kind::kSpeed:
      ok = world->setSpeed(command.value, error);
      break;
    case Command::Kind::kView:
      ok = world->setView(command.number, error);
      break;
    case Command::Kind::kCam: {
      IS_CPP now = world->status().camera;
      Vec pos;
      pos.x = static_cast<std::int32_t>(std::lround(command.cam[0] * 65536));
      pos.y = static_cast<std::int32_t>(std::lround(command.cam[1] * 65536));
      pos.z = static_cast<std::int32_t>(std::lround(command.cam[2] * 65536));
      int given = command.number;
      word heading = given > 3 ? AngleUnits(command.cam[3]) : now.H;
      word pitch = given > 4 ? AngleUnits(command.cam[4]) : now.P;
      float fov = given > 5 ? static_cast<float>(command.cam[5]) : now.FOV;
      world->placeCamera(pos, heading, pitch, fov);
      break;
    }
    case Command::Kind::kNote:
      world->note(command.text);
      return true;
    case Command::Kind::kStatus:
    case Command::Kind::kPanel:
    case Command::Kind::kHelp:
    case Command::Kind::kQuit:
      return true;
  }
  if (ok)
    world->recordUser(command.typed);
  return ok;
}

// ---- Scripts ----

bool ParseScript(std::istream& in, std::vector<ScriptStep>* steps,
                 std::string* error) {
  steps->clear();
  std::string raw;
  int number = 0;
  double last = 0;
  while (std::getline(in, raw)) {
    ++number;
    std::string line = Trim(raw);
    if (line.empty() || line[0] == '#')
      continue;
    std::string where = "line " + std::to_string(number) + ": ";
    std::istringstream words(line);
    std::string at, when;
    words >> at >> when;
    ScriptStep step;
    step.line = number;
    if (at != "at" || !Number(when, &step.at) || step.at < 0) {
      *error = where + "expected \"at <seconds> <command>\"";
      return false;
    }
    if (step.at < last) {
      *error =
          where + "time " + when + " comes before the time of the line above";
      return false;
    }
    last = step.at;
    std::size_t rest = raw.find(when, raw.find("at")) + when.size();
    std::string command_text = raw.substr(rest);
    std::size_t b = command_text.find_first_not_of(" \t");
    command_text = b == std::string::npos ? "" : command_text.substr(b);
    std::string why;
    if (!ParseCommand(command_text, &step.command, &why)) {
      *error = where + why;
      return false;
    }
    Command::Kind kind = step.command.kind;
    if (kind == Command::Kind::kStatus || kind == Command::Kind::kPanel ||
        kind == Command::Kind::kHelp) {
      *error = where + "\"" + step.command.typed +
               "\" is for the keyboard, not for scripts";
      return false;
    }
    steps->push_back(step);
  }
  return true;
}

// ---- Showing the world ----

std::string FormatStatus(const StandInWorld::Status& s) {
  std::string out = "replay " + ReplayTimeText(s.replay) + " of " +
                    ReplayTimeText(s.length) + ", ";
  if (!s.started)
    out += "starts when a program connects";
  else
    out += std::string(s.paused ? "paused" : "playing") + " at x" +
           Fixed(s.speed, s.speed == std::floor(s.speed) ? 0 : 2);
  out += "; viewing car " + std::to_string(s.view_plid);
  out += "; camera " + Position(s.camera.Pos) + ", heading " +
         Fixed(AngleDegrees(s.camera.H, false), 0) + ", pitch " +
         Fixed(AngleDegrees(s.camera.P, true), 0) + ", fov " +
         Fixed(s.camera.FOV, 0) + " deg";
  if (s.camera_moving)
    out += " (moving)";
  if (s.connected)
    out += "; program \"" + s.program + "\", keep-alives answered " +
           std::to_string(s.keepalives_answered) + " of " +
           std::to_string(s.keepalives_sent);
  else
    out += "; no program connected";
  return out;
}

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

// ---- A scripted session ----

int RunScript(const std::vector<ScriptStep>& steps,
              const ScriptOptions& options, std::ostream& out) {
  Console console(&out);
  StandInSim sim;
  sim.setRecording(false);
  std::string address = "127.0.0.1:" + std::to_string(options.port);
  if (!sim.listen(options.port)) {
    console.line("== cannot listen on " + address +
                 ": is the simulator or another stand-in running?");
    return 2;
  }
  address = "127.0.0.1:" + std::to_string(sim.port());
  StandInWorld world(&sim, options.world);
  world.setNoticeSink(
      [&console](const std::string& line) { console.line("   " + line); });
  if (!options.ready_file.empty()) {
    std::ofstream ready(options.ready_file);
    ready << sim.port() << "\n";
  }
  if (options.on_listening)
    options.on_listening(sim.port());
  console.line("== listening on " + address + "; waiting up to " +
               std::to_string(options.connect_timeout_ms / 1000) +
               " s for the program");

  StandInHost host(&sim, &world, &console, false);
  host.start();
  if (!host.waitGreeted(options.connect_timeout_ms)) {
    host.stop("no handshake");
    console.line("== no program connected and greeted within " +
                 std::to_string(options.connect_timeout_ms / 1000) + " s");
    return 3;
  }
  // Step times count from the handshake, as the timeline's do.
  auto start = std::chrono::steady_clock::now() -
               std::chrono::milliseconds(world.status().link_ms);
  bool quit = false;
  for (const ScriptStep& step : steps) {
    auto due = start + std::chrono::milliseconds(
                           static_cast<std::int64_t>(step.at * 1000));
    while (std::chrono::steady_clock::now() < due && !host.linkEnded())
      sockcompat::sleepMillis(5);
    if (host.linkEnded())
      break;
    console.line("-- " + Fixed(step.at, 2) + " s: " + step.command.typed);
    if (step.command.kind == Command::Kind::kQuit) {
      quit = true;
      break;
    }
    std::string error;
    if (!ApplyCommand(&world, step.command, &error))
      console.line("== line " + std::to_string(step.line) + ": \"" +
                   step.command.typed + "\" could not be done: " + error);
  }
  if (!quit && !host.linkEnded()) {
    auto grace = std::chrono::steady_clock::now() +
                 std::chrono::milliseconds(kLastStepGraceMs);
    while (std::chrono::steady_clock::now() < grace && !host.linkEnded())
      sockcompat::sleepMillis(5);
  }
  bool ended_early = host.linkEnded();
  std::vector<ShownButton> buttons = world.buttons();
  host.stop("the script ended");
  std::string panel = RenderPanel(buttons);
  console.write("\n" + FormatTimeline(world.timeline()) +
                "Buttons on the screen at the end:\n" +
                (panel.empty() ? "  (none)\n" : panel));
  if (ended_early) {
    console.line("== the program's link ended before the script did: " +
                 host.endReason());
    return 1;
  }
  return 0;
}
