/*
 * Turns typed lines into Command values and carries them out on a StandInWorld, at the times a
 * script gives or as they arrive from an input stream. parseCommand checks syntax and ranges, and
 * applyCommand converts units relying on those checks, so a Command should reach it only after
 * parsing succeeded. Both kinds of session open a Session, start its host, work through their
 * commands, stop the host and then print what remains of the timeline. In an interactive session
 * the panel thread and the serving thread also write to the console while commands are read, so
 * their shared state is atomic or under a mutex.
 */
#include "standin_script.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "insim_util.h"
#include "number_text.h"
#include "standin_host.h"
#include "thread_annotations.h"
#include "timeline.h"

namespace {

// Positions are 32-bit counts of 1/65536 m.
constexpr double kMaxMetres = 32767.0;
// Replay times are 32-bit counts of hundredths.
constexpr double kMaxSeconds = 42949672.0;
// After its last step a script without "quit" waits this long, so that the
// program's answers to that step reach the timeline.
constexpr int kLastStepGraceMs = 1000;

std::string trim(const std::string& s) {
  std::size_t b = s.find_first_not_of(" \t\r\n");
  // Without this test a blank string would call substr with npos as its start, which throws
  // std::out_of_range.
  if (b == std::string::npos)
    return "";
  std::size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

std::vector<std::string> splitWords(const std::string& s) {
  std::istringstream in(s);
  std::vector<std::string> words;
  std::string w;
  // Extraction skips runs of white space, so no word is empty and a blank line gives an empty
  // list.
  while (in >> w)
    words.push_back(w);
  return words;
}

// A whole word as a finite number.
bool parseNumber(const std::string& word, double* value) {
  // strtod would read an empty string as 0 with end already at the terminator, so it has to be
  // refused here.
  if (word.empty())
    return false;
  char* end = nullptr;
  // strtod stops at the first character it cannot use: "12x" leaves end at the x and is refused.
  // "inf", "nan" and an overflowing "1e999" are read to their end, and it is isfinite that refuses
  // them.
  double v = std::strtod(word.c_str(), &end);
  if (*end != '\0' || !std::isfinite(v))
    return false;
  *value = v;
  return true;
}

// The value is judged as a double before the cast, so the cast cannot overflow. Since the number
// and not its spelling counts, "3.0" and "1e2" pass as 3 and 100. On failure *value keeps what it
// had.
bool parseWholeNumber(const std::string& word, int lo, int hi, int* value) {
  double v;
  if (!parseNumber(word, &v) || v != std::floor(v) || v < lo || v > hi)
    return false;
  *value = static_cast<int>(v);
  return true;
}

// A full turn is 65536 units, and the mask wraps the result into one turn: 90 degrees gives 16384,
// -90 gives -16384 and so 49152, and 360 gives 65536 and so 0.
word angleUnits(double degrees) {
  long units = std::lround(degrees / 360.0 * 65536.0);
  return static_cast<word>(units & 0xFFFF);
}

}  // namespace

// ---- Commands ----

bool parseCommand(const std::string& raw, Command* command,
                  std::string* error) {
  *command = Command();
  // The verbs are parsed from the trimmed line, but chat goes back to |raw|, because trimming
  // would lose its trailing blanks.
  std::string line = trim(raw);
  command->typed = line;
  // rfind with position 0 is a test for a prefix. It also catches words such as "/other", which
  // then fail below for want of a blank after "/o".
  if (line.rfind("/o", 0) == 0) {
    // The chat text is kept as typed after "/o ", trailing blanks too.
    std::string rest = raw.substr(raw.find("/o") + 2);
    // std::getline leaves the '\r' of a CRLF line in place, and it must not become part of the
    // chat text.
    while (!rest.empty() && (rest.back() == '\r' || rest.back() == '\n'))
      rest.pop_back();
    // The size test comes first, so rest[0] is read only when it exists. "/o " leaves a single
    // blank and is refused as having no text.
    if (rest.size() < 2 || rest[0] != ' ') {
      *error = "\"/o\" needs a text after one blank, as in \"/o help\"";
      return false;
    }
    command->kind = Command::Kind::kChat;
    // Exactly one blank is dropped: "/o  hi" with two blanks gives the text " hi".
    command->text = rest.substr(1);
    return true;
  }
  std::vector<std::string> w = splitWords(line);
  if (w.empty()) {
    *error = "empty command";
    return false;
  }
  const std::string& verb = w[0];
  std::size_t args = w.size() - 1;
  // Shared by the verbs that stand alone. The kind is set only on success, so after "pause now"
  // the command still has its default kind, and callers must go by the return value.
  auto noArgs = [&](Command::Kind kind) {
    if (args != 0) {
      *error = "\"" + verb + "\" takes nothing after it";
      return false;
    }
    command->kind = kind;
    return true;
  };
  if (verb == "pause")
    return noArgs(Command::Kind::kPause);
  if (verb == "resume")
    return noArgs(Command::Kind::kResume);
  if (verb == "status")
    return noArgs(Command::Kind::kStatus);
  if (verb == "panel")
    return noArgs(Command::Kind::kPanel);
  if (verb == "help")
    return noArgs(Command::Kind::kHelp);
  if (verb == "quit")
    return noArgs(Command::Kind::kQuit);
  if (verb == "note") {
    command->kind = Command::Kind::kNote;
    // Cut from the line instead of joined from the words, so blanks inside the note survive; 4 is
    // the length of "note". A bare "note" is accepted with an empty text.
    command->text = trim(line.substr(4));
    return true;
  }
  if (verb == "click") {
    command->kind = Command::Kind::kClick;
    // The count is tested first, so w[1] is read only when there is a word after the verb. The
    // same order protects the reads for seek, speed and view.
    if (args < 1 || args > 2 ||
        !parseWholeNumber(w[1], 0, 255, &command->number)) {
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
    // parseNumber stores the value before the range is tested, so a refused command can hold a
    // value out of range.
    if (args != 1 || !parseNumber(w[1], &command->value) ||
        command->value < 0 || command->value > kMaxSeconds) {
      *error = "usage: seek <seconds from the replay's start>";
      return false;
    }
    return true;
  }
  if (verb == "speed") {
    command->kind = Command::Kind::kSpeed;
    if (args != 1 || !parseNumber(w[1], &command->value) ||
        command->value < 0.01 || command->value > 64) {
      *error = "usage: speed <factor from 0.01 to 64>";
      return false;
    }
    return true;
  }
  if (verb == "view") {
    command->kind = Command::Kind::kView;
    if (args != 1 || !parseWholeNumber(w[1], 0, 255, &command->number)) {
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
    // The limit of six arguments above keeps i within cam. Values not given stay 0 here, which is
    // not their meaning: applyCommand fills them from the present camera.
    for (std::size_t i = 0; i < args; ++i) {
      if (!parseNumber(w[i + 1], &command->cam[i])) {
        *error = usage;
        return false;
      }
    }
    for (int i = 0; i < 3; ++i) {
      // Keeps the later conversion within 32 bits: 32767 * 65536 is 2147418112, just under the
      // largest int32, 2147483647. Only the three position values are tested, not the angles.
      if (std::fabs(command->cam[i]) > kMaxMetres) {
        *error = "a camera position lies within 32767 m of the origin";
        return false;
      }
    }
    if (args == 6 && !(command->cam[5] >= 1 && command->cam[5] <= 179)) {
      *error = "the field of view goes from 1 to 179 degrees";
      return false;
    }
    // applyCommand needs this count to tell a heading given as 0 from one left out. "cam 1 2 3 90"
    // stores 4.
    command->number = static_cast<int>(args);  // how many values were given
    return true;
  }
  *error = "unknown command \"" + verb + "\"; type help for the commands";
  return false;
}

std::string commandHelp() {
  return "What you can do, as the simulator's user:\n"
         "  /o <text>                      chat, e.g. /o newcam, /o play, "
         "/o help\n"
         "  click <id> [left|right|ctrl]   click a button by its ClickID\n"
         "  pause | resume                 stop or restart the replay\n"
         "  seek <seconds>                 move the replay\n"
         "  speed <x>                      replay speed (0.01 to 64)\n"
         "  view <plid>                    show another car\n"
         "  cam <x> <y> <z> [<heading> [<pitch> [<fov>]]]\n"
         "                                 switch the free camera on and put "
         "it there (m, deg)\n"
         "  status                         replay time, car and camera\n"
         "  panel                          the program's buttons, listed\n"
         "  note <text>                    a line in the timeline\n"
         "  help | quit\n"
         "An empty line shows the status.\n";
}

bool applyCommand(StandInWorld* world, const Command& command,
                  std::string* error) {
  // Each action records itself as typed, in the timeline, as it is done.
  const std::string& typed = command.typed;
  // Chat, click, speed and view can be refused by the world, and its answer and |error| are passed
  // on. The other actions have no way to fail here and return true.
  switch (command.kind) {
    case Command::Kind::kChat:
      return world->chat(command.text, error, typed);
    case Command::Kind::kClick:
      return world->click(command.number, command.cflags, error, typed);
    case Command::Kind::kPause:
      world->pause(typed);
      return true;
    case Command::Kind::kResume:
      world->resume(typed);
      return true;
    case Command::Kind::kSeek:
      // Seconds become hundredths, so 12.34 becomes 1234. The largest value parseCommand lets
      // through gives 4294967200, which still fits in 32 unsigned bits.
      world->seek(static_cast<std::uint32_t>(std::llround(command.value * 100)),
                  typed);
      return true;
    case Command::Kind::kSpeed:
      return world->setSpeed(command.value, error, typed);
    case Command::Kind::kView:
      return world->setView(command.number, error, typed);
    case Command::Kind::kCam: {
      // Read before the camera is placed, because the heading, pitch and field of view left out of
      // the command are taken from it.
      IS_CPP now = world->status().camera;
      Vec pos;
      // Metres become 1/65536 m, so 1.5 becomes 98304. Rounding keeps a decimal such as 0.1 at the
      // nearest unit instead of cutting it off.
      pos.x = static_cast<std::int32_t>(std::lround(command.cam[0] * 65536));
      pos.y = static_cast<std::int32_t>(std::lround(command.cam[1] * 65536));
      pos.z = static_cast<std::int32_t>(std::lround(command.cam[2] * 65536));
      int given = command.number;
      // The count includes the three position values, so more than 3 means a heading was given,
      // more than 4 a pitch and more than 5 a field of view.
      word heading = given > 3 ? angleUnits(command.cam[3]) : now.H;
      word pitch = given > 4 ? angleUnits(command.cam[4]) : now.P;
      float fov = given > 5 ? static_cast<float>(command.cam[5]) : now.FOV;
      world->placeCamera(pos, heading, pitch, fov, typed);
      return true;
    }
    case Command::Kind::kNote:
      world->note(command.text);
      return true;
    // Nothing is done for these, yet true is returned, so a caller that means to serve them must
    // do so before calling.
    case Command::Kind::kStatus:
    case Command::Kind::kPanel:
    case Command::Kind::kHelp:
    case Command::Kind::kQuit:
      return true;
  }
  return true;
}

// ---- Scripts ----

bool parseScript(std::istream& in, std::vector<ScriptStep>* steps,
                 std::string* error) {
  // Steps are added as they are parsed, so after a failure the list holds those before the bad
  // line.
  steps->clear();
  std::string raw;
  int number = 0;
  double last = 0;
  while (std::getline(in, raw)) {
    // Counted before blank lines and comments are skipped, so the number in a message is the
    // line's place in the file.
    ++number;
    std::string line = trim(raw);
    // Only a "#" that starts the line makes a comment; one further along belongs to the command.
    if (line.empty() || line[0] == '#')
      continue;
    std::string where = "line " + std::to_string(number) + ": ";
    std::istringstream words(line);
    std::string at, when;
    // When the line has fewer than two words, |when| stays empty and parseNumber refuses it below.
    words >> at >> when;
    ScriptStep step;
    step.line = number;
    if (at != "at" || !parseNumber(when, &step.at) || step.at < 0) {
      *error = where + "expected \"at <seconds> <command>\"";
      return false;
    }
    // Equal times pass, and such steps are carried out one after another in the order of the
    // script.
    if (step.at < last) {
      *error =
          where + "time " + when + " comes before the time of the line above";
      return false;
    }
    last = step.at;
    // The command is cut from |raw|, not from the trimmed line, so that trailing blanks of a chat
    // text reach parseCommand. In "at 5 seek 5" the search starts at "at" and finds the first 5,
    // which leaves " seek 5".
    std::size_t rest = raw.find(when, raw.find("at")) + when.size();
    std::string commandText = raw.substr(rest);
    std::size_t b = commandText.find_first_not_of(" \t");
    // With nothing after the time this is empty, and parseCommand reports an empty command.
    commandText = b == std::string::npos ? "" : commandText.substr(b);
    std::string why;
    if (!parseCommand(commandText, &step.command, &why)) {
      *error = where + why;
      return false;
    }
    Command::Kind kind = step.command.kind;
    // applyCommand would accept these and do nothing, so a script using them would seem to work.
    // Refusing them here makes the mistake visible before the session starts.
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

std::string formatStatus(const StandInWorld::Status& s) {
  std::string out = "replay " + replayTimeText(s.replay) + " of " +
                    replayTimeText(s.length) + ", ";
  if (!s.started)
    out += "starts when a program connects";
  else
    out += std::string(s.paused ? "paused" : "playing") + " at x" +
           fixedText(s.speed, s.speed == std::floor(s.speed) ? 0 : 2);
  out += "; viewing car " + std::to_string(s.viewPlid) + " through the " +
         cameraKindText(s.inGameCam);
  // The std::string around the choice is needed because two plain character pointers cannot be
  // added with +.
  out += std::string(s.freeView ? "; free camera on at " : "; free camera ") +
         positionText(s.camera.Pos) + ", heading " +
         fixedText(angleDegrees(s.camera.H, false), 0) + ", pitch " +
         fixedText(angleDegrees(s.camera.P, true), 0) + ", fov " +
         fixedText(s.camera.FOV, 0) + " deg";
  if (s.cameraMoving)
    out += " (moving)";
  if (s.connected)
    out += "; program \"" + s.program + "\", keep-alives answered " +
           std::to_string(s.keepalivesAnswered) + " of " +
           std::to_string(s.keepalivesSent);
  else
    out += "; no program connected";
  return out;
}

// ---- What every session sets up ----

namespace {

// What a session, scripted or interactive, sets up before it serves: the
// console, the stand-in listening, the world with its notices on the
// console, the ready file, the listening callback, and the serving loop,
// which the session starts when it is ready for it.
class Session {
 public:
  // |serveAgain|: whether the serving loop waits for the next program once
  // one has left (see StandInHost).
  Session(const ScriptOptions& options, std::ostream* out, bool serveAgain)
      : options_(options), serveAgain_(serveAgain), console_(out) {}

  // Listens, then sets up the world and the serving loop. Returns false,
  // said on the console, when the port cannot be had.
  bool open() {
    sim_.setRecording(false);
    // The world and the host are made only after this succeeds, so after a failure both pointers
    // are null and world() and host() must not be called.
    if (!sim_.listen(options_.port)) {
      console_.line(
          "== cannot listen on 127.0.0.1:" + std::to_string(options_.port) +
          ": is the simulator or another stand-in running?");
      return false;
    }
    world_ = std::make_unique<StandInWorld>(&sim_, options_.world);
    // The sink holds |this|, so a Session must stay where it is once opened; both sessions keep it
    // as a local variable.
    world_->setNoticeSink(
        [this](const std::string& line) { console_.line("   " + line); });
    if (!options_.world.moves.isInstant())
      console_.line("== the program's moves of the replay are answered: " +
                    options_.world.moves.text());
    // The port is asked of sim_, since options_.port may be 0 for any free one. The inner scope
    // closes the file, and so flushes it, before the callback below runs.
    if (!options_.readyFile.empty()) {
      std::ofstream ready(options_.readyFile);
      ready << sim_.port() << "\n";
    }
    // Runs on the caller's thread before the host exists, so a callback that waited here for the
    // program to be served would keep open() from returning.
    if (options_.onListening)
      options_.onListening(sim_.port());
    host_ = std::make_unique<StandInHost>(&sim_, world_.get(), &console_,
                                          serveAgain_);
    return true;
  }

  // The address listened on, "127.0.0.1:<port>". REQUIRES: open().
  std::string address() const {
    return "127.0.0.1:" + std::to_string(sim_.port());
  }
  Console& console() { return console_; }
  // REQUIRES: open() succeeded.
  StandInWorld& world() { return *world_; }
  StandInHost& host() { return *host_; }

 private:
  // Held by reference, so the caller's options must outlive the session.
  const ScriptOptions& options_;
  const bool serveAgain_;
  // The order of these members matters. They are destroyed in reverse, so host_ goes before
  // world_, sim_ and console_, whose addresses it was given.
  Console console_;
  StandInSim sim_;
  std::unique_ptr<StandInWorld> world_;  // once listening
  std::unique_ptr<StandInHost> host_;    // once listening; ends first
};

// Waits until |deadline| or the end of the program's link, whichever comes
// first. Returns false when the link has ended.
bool waitUntil(const StandInHost& host,
               std::chrono::steady_clock::time_point deadline) {
  // The link is polled every 5 ms, so its end is noticed soon even when the deadline is far off. A
  // deadline already past returns at once, so late steps follow each other without a pause.
  while (std::chrono::steady_clock::now() < deadline && !host.linkEnded())
    sockcompat::sleepMillis(5);
  return !host.linkEnded();
}

}  // namespace

// ---- A scripted session ----

int runScript(const std::vector<ScriptStep>& steps,
              const ScriptOptions& options, std::ostream& out) {
  Session session(options, &out, false);
  if (!session.open())
    return 2;
  Console& console = session.console();
  StandInWorld& world = session.world();
  StandInHost& host = session.host();
  console.line("== listening on " + session.address() + "; waiting up to " +
               std::to_string(options.connectTimeoutMs / 1000) +
               " s for the program");

  // The host has to be running before the wait below, since it is what serves the program's
  // greeting.
  host.start();
  if (!host.waitGreeted(options.connectTimeoutMs)) {
    host.stop("no handshake");
    console.line("== no program connected and greeted within " +
                 std::to_string(options.connectTimeoutMs / 1000) + " s");
    return 3;
  }
  // Step times count from the handshake, as the timeline's do.
  auto start = std::chrono::steady_clock::now() -
               std::chrono::milliseconds(world.status().linkMs);
  bool quit = false;
  for (const ScriptStep& step : steps) {
    // Each time is reckoned from |start|, not from the step before, so delays do not add up. If
    // the link was 300 ms old when |start| was taken, a step at 2.5 s falls due 2200 ms after that
    // moment.
    auto due = start + std::chrono::milliseconds(
                           static_cast<std::int64_t>(step.at * 1000));
    // Once the link has ended the remaining steps are dropped, but the timeline is still printed
    // below.
    if (!waitUntil(host, due))
      break;
    if (options.beforeStep)
      options.beforeStep(step);
    console.line("-- " + fixedText(step.at, 2) + " s: " + step.command.typed);
    // Steps after a quit are not carried out, and the wait for late answers is skipped as well.
    if (step.command.kind == Command::Kind::kQuit) {
      quit = true;
      break;
    }
    std::string error;
    // A step the world refuses is reported and the script goes on; it does not change the return
    // value.
    if (!applyCommand(&world, step.command, &error))
      console.line("== line " + std::to_string(step.line) + ": \"" +
                   step.command.typed + "\" could not be done: " + error);
  }
  if (!quit && !host.linkEnded())
    waitUntil(host, std::chrono::steady_clock::now() +
                        std::chrono::milliseconds(kLastStepGraceMs));
  // Has to be read before host.stop(), which cuts the program off itself; read afterwards it could
  // not tell an early end from the normal one.
  bool endedEarly = host.linkEnded();
  // The buttons and the viewing summary are taken while the program may still be connected. The
  // timeline is read after the stop, so it includes what was recorded up to then.
  std::vector<ShownButton> buttons = world.buttons();
  ViewingSummary viewing = world.viewing();
  host.stop("the script ended");
  console.write(formatSessionEnd(world.timeline(), buttons,
                                 world.race() ? &viewing : nullptr,
                                 world.race()));
  if (endedEarly) {
    console.line("== the program's link ended before the script did: " +
                 host.endReason());
    return 1;
  }
  return 0;
}

// ---- An interactive session ----

namespace {

// Prints the program's button panel whenever it has changed and then stayed
// the same for a moment, so that a redraw (a clear and every button again)
// shows once, when it is complete.
class PanelWatcher {
 public:
  PanelWatcher(StandInWorld* world, Console* console)
      : world_(world), console_(console) {}
  // Destroying a std::thread that is still joinable ends the process, so the thread is joined here
  // if nobody has called stop(). A second stop() does no harm, because joinable() is false after
  // the join.
  ~PanelWatcher() { stop(); }

  void start() { thread_ = std::thread(&PanelWatcher::loop, this); }
  void stop() {
    stopping_ = true;
    if (thread_.joinable())
      thread_.join();
  }

 private:
  void loop() {
    // Starting from the rendering of an empty panel means that having no buttons at the start is
    // not announced.
    std::string printed = renderPanel({}), seen = printed;
    auto seenAt = std::chrono::steady_clock::now();
    // The flag is looked at once a turn, so stop() can wait about 100 ms, and a change that has
    // not yet settled is not printed.
    while (!stopping_) {
      sockcompat::sleepMillis(100);
      std::string now = renderPanel(world_->buttons());
      auto t = std::chrono::steady_clock::now();
      // Each difference restarts the wait. A change first seen at 300 ms and unchanged since is
      // printed at about 500 ms. A panel that returns to what was last printed within that time
      // prints nothing.
      if (now != seen) {
        seen = now;
        seenAt = t;
      } else if (now != printed &&
                 t - seenAt >= std::chrono::milliseconds(200)) {
        printed = now;
        console_->write(now.empty()
                            ? "   panel: (no buttons)\n"
                            : "   panel (row | [ClickID text]):\n" + now);
      }
    }
  }

  StandInWorld* world_;
  Console* console_;
  // Atomic because the thread calling stop() sets it while loop() reads it.
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

// Prints the timeline in parts, each part once: what was recorded since the
// part before. Parts are printed from the serving thread (a link ended) and
// from the session's (the session ended).
class TimelinePrinter {
 public:
  TimelinePrinter(const StandInWorld* world, Console* console)
      : world_(world), console_(console) {}

  // Prints what the timeline gained since the last part, with |buttons|
  // and, for a link in the race, |viewing| and the race's script. Unless
  // |always|, prints nothing when it gained nothing.
  void printNew(const std::vector<ShownButton>& buttons, bool always,
                const ViewingSummary* viewing = nullptr) {
    // Held until the part is written, so two threads cannot pick the same entries or print their
    // parts out of order.
    MutexLock lock(&mu_);
    std::vector<TimelineEntry> part;
    for (const TimelineEntry& e : world_->timeline()) {
      // Relies on entries being numbered from 1 upward in the order of the timeline. With
      // printedSeq_ at 12 and entries up to 15, the part is 13 to 15 and printedSeq_ becomes 15.
      if (e.seq > printedSeq_)
        part.push_back(e);
    }
    if (part.empty() && !always)
      return;
    if (!part.empty())
      printedSeq_ = part.back().seq;
    // Set even for a part without entries, since a printing forced by |always| counts too.
    printedAny_ = true;
    console_->write(formatSessionEnd(
        part, buttons, viewing, viewing != nullptr ? world_->race() : nullptr));
  }

  // Lets the session force a printing at its end when no link has caused one, so a session that no
  // program joined still shows its timeline.
  bool printedAny() const {
    MutexLock lock(&mu_);
    return printedAny_;
  }

 private:
  const StandInWorld* const world_;
  Console* const console_;
  mutable Mutex mu_;
  std::uint64_t printedSeq_ GUARDED_BY(mu_) = 0;  // the last entry printed
  bool printedAny_ GUARDED_BY(mu_) = false;
};

}  // namespace

int runInteractive(std::istream& in, const ScriptOptions& options,
                   std::ostream& out) {
  Session session(options, &out, true);
  if (!session.open())
    return 2;
  Console& console = session.console();
  StandInWorld& world = session.world();
  StandInHost& host = session.host();
  console.line("Shotwright stand-in simulator, listening on " +
               session.address() +
               ". Start shotwright now; type help for what you can do.");
  console.line(formatStatus(world.status()));

  TimelinePrinter timeline(&world, &console);
  // Set before start(), so that even a link that ends at once is printed. The handler refers to
  // local variables here, so the host must be stopped before this function returns.
  host.setLinkEndHandler(
      [&timeline, &world](const std::vector<ShownButton>& buttons) {
        ViewingSummary viewing = world.viewing();
        timeline.printNew(buttons, true, world.race() ? &viewing : nullptr);
      });
  host.start();
  PanelWatcher panel(&world, &console);
  panel.start();

  std::string raw;
  while (std::getline(in, raw)) {
    Command command;
    std::string error;
    // Tested before parsing, because parseCommand treats an empty line as an error while here it
    // asks for the status.
    if (raw.find_first_not_of(" \t\r") == std::string::npos) {
      console.line(formatStatus(world.status()));
      continue;
    }
    if (!parseCommand(raw, &command, &error)) {
      console.line("?? " + error);
      continue;
    }
    // Inside this switch, "continue" reads the next line, while "break" leaves only the switch and
    // reaches the break after it, which ends the loop. A new case must therefore end in
    // "continue", or it would quit the session.
    switch (command.kind) {
      case Command::Kind::kQuit:
        break;
      case Command::Kind::kHelp:
        console.write(commandHelp());
        continue;
      case Command::Kind::kStatus:
        console.line(formatStatus(world.status()));
        continue;
      case Command::Kind::kPanel:
        console.write(panelList(world.buttons()));
        continue;
      default:
        if (!applyCommand(&world, command, &error)) {
          console.line("?? " + error);
        } else if (command.kind != Command::Kind::kChat &&
                   command.kind != Command::Kind::kClick &&
                   command.kind != Command::Kind::kNote) {
          console.line(formatStatus(world.status()));
        }
        continue;
    }
    break;
  }
  // The watcher is stopped first so that no panel is printed in the middle of the closing output.
  // Both quit and the end of the input come through here.
  panel.stop();
  // A program still connected is cut off, which prints its link's part.
  host.stop("the stand-in was told to quit");
  // What came after the last link (or a session no program joined).
  timeline.printNew(world.buttons(), !timeline.printedAny());
  console.line("== stand-in stopped");
  return 0;
}
