// shotwright-sim: the stand-in simulator as a program. It plays the
// simulator's side of InSim on 127.0.0.1 so that Shotwright can be tried
// without the simulator: interactively, with a person typing what they would
// do in the simulator, or from a session script. Either way the session ends
// with a timeline of what the program did.
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#include "sockcompat.h"
#include "standin_script.h"

namespace {

// Plain text, with nothing filled in from the code: the 0.5 and 60 for multiplayer repeat the
// numbers in MoveTiming::multiplayer(), so a changed default has to be changed here too.
const char kUsage[] =
    "usage: shotwright-sim [--interactive | --script FILE] [options]\n"
    "\n"
    "Plays the simulator's side of InSim on 127.0.0.1 for one program at a\n"
    "time. Without --script it is interactive when standard input is a\n"
    "terminal; type help there for the commands.\n"
    "\n"
    "options:\n"
    "  --race               run the scripted race instead of four cars\n"
    "                       lapping an oval: twelve named cars from the\n"
    "                       grid to the flag, seven laps, pit stops,\n"
    "                       contacts and a retirement, in a replay of its\n"
    "                       own length\n"
    "  --port N             listen on port N (default 29999)\n"
    "  --length SECONDS     length of the replay (default 300; not with\n"
    "                       --race)\n"
    "  --keepalive SECONDS  send a keep-alive this often (default 10)\n"
    "  --moves KIND         how long the program's moves of the replay\n"
    "                       (IS_RIP) take until they are answered: instant\n"
    "                       (the default: at once, as in a single-player\n"
    "                       replay), multiplayer (as in a multiplayer\n"
    "                       replay: 0.5 s, then 1 s for each minute of\n"
    "                       replay run through, a move back running from\n"
    "                       the start) or never (never answered)\n"
    "  --move-wait SECONDS  the wait before the replay runs (after --moves;\n"
    "                       default 0.5 for multiplayer)\n"
    "  --move-rate X        replay seconds run through in a second (after\n"
    "                       --moves; default 60 for multiplayer)\n"
    "  --connect-timeout SECONDS\n"
    "                       scripted: wait this long for the program\n"
    "                       (default 30)\n"
    "  --ready-file PATH    write the port to PATH once listening\n";

// An empty script means that none was given. The interactive flag does not choose the mode, since
// a run without a script is interactive anyway; it lets main() accept a standard input that is not
// a terminal.
struct Args {
  bool help = false;
  bool interactive = false;
  std::string script;
  ScriptOptions options;
};

// Reads a number above 0 and up to max, and leaves the value alone on failure. The whole text must
// be the number, so "10s" is refused. An empty text reads as 0 and fails the range, and the range
// is written as a negated test so that a NaN fails too.
bool positiveSeconds(const char* text, double max, double* value) {
  char* end = nullptr;
  double v = std::strtod(text, &end);
  if (*end != '\0' || !(v > 0 && v <= max))
    return false;
  *value = v;
  return true;
}

// Returns false, with |error|, on a command line it cannot follow.
bool parseArgs(int argc, char** argv, Args* args, std::string* error) {
  // The options hold a replay length whether or not one was given, so the clash with --race needs
  // its own flag. It is checked after the loop, which makes the order of the two arguments
  // irrelevant.
  bool lengthGiven = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // Takes the next argument and steps past it, so the loop does not read it as an option; null
    // at the end of the command line. Call it once for each option.
    auto value = [&]() -> const char* {
      return i + 1 < argc ? argv[++i] : nullptr;
    };
    double seconds = 0;
    if (arg == "--help" || arg == "-h") {
      args->help = true;
    } else if (arg == "--interactive") {
      args->interactive = true;
    } else if (arg == "--race") {
      args->options.world.race = true;
    } else if (arg == "--script") {
      const char* v = value();
      if (v == nullptr) {
        *error = "--script needs a file";
        return false;
      }
      args->script = v;
    } else if (arg == "--port") {
      const char* v = value();
      // The parser accepts fractions, so the comparison with the truncated value refuses 80.5, and
      // also 0.5, which would become port 0.
      if (v == nullptr || !positiveSeconds(v, 65535, &seconds) ||
          seconds != static_cast<int>(seconds)) {
        *error = "--port needs a port number from 1 to 65535";
        return false;
      }
      args->options.port = static_cast<std::uint16_t>(seconds);
    } else if (arg == "--length") {
      const char* v = value();
      // The limit keeps the length within 32 bits once it is in hundredths: 40000000 s become
      // 4000000000, below 4294967295.
      if (v == nullptr || !positiveSeconds(v, 40000000, &seconds)) {
        *error = "--length needs a number of seconds";
        return false;
      }
      args->options.world.replayLength =
          static_cast<std::uint32_t>(seconds * 100);
      lengthGiven = true;
    } else if (arg == "--keepalive") {
      const char* v = value();
      if (v == nullptr || !positiveSeconds(v, 3600, &seconds)) {
        *error = "--keepalive needs a number of seconds";
        return false;
      }
      args->options.world.keepalivePeriodMs = static_cast<int>(seconds * 1000);
    } else if (arg == "--moves") {
      const char* v = value();
      std::string kind = v != nullptr ? v : "";
      if (kind == "instant") {
        // Each kind replaces the whole timing, including a wait or rate set earlier, which is why
        // --move-wait and --move-rate have to come after --moves.
        args->options.world.moves = MoveTiming::instant();
      } else if (kind == "multiplayer") {
        args->options.world.moves = MoveTiming::multiplayer();
      } else if (kind == "never") {
        args->options.world.moves = MoveTiming::stuck();
      } else {
        *error = "--moves needs instant, multiplayer or never";
        return false;
      }
    } else if (arg == "--move-wait") {
      const char* v = value();
      // A wait of zero is meaningful, but positiveSeconds() refuses it, so the exact text "0" is
      // let through here; seconds then still has its initial 0. Other spellings such as "0.0" are
      // refused.
      if (v == nullptr ||
          !(positiveSeconds(v, 3600, &seconds) || std::string(v) == "0")) {
        *error = "--move-wait needs a number of seconds";
        return false;
      }
      // Giving a wait or a rate means the move is to arrive, so either one undoes an earlier
      // "--moves never", which would otherwise override both.
      args->options.world.moves.never = false;
      args->options.world.moves.waitMs =
          static_cast<std::int64_t>(std::llround(seconds * 1000));
    } else if (arg == "--move-rate") {
      const char* v = value();
      if (v == nullptr || !positiveSeconds(v, 100000, &seconds)) {
        *error = "--move-rate needs the replay seconds run through a second";
        return false;
      }
      args->options.world.moves.never = false;
      args->options.world.moves.replaySecondsPerSecond = seconds;
    } else if (arg == "--connect-timeout") {
      const char* v = value();
      if (v == nullptr || !positiveSeconds(v, 3600, &seconds)) {
        *error = "--connect-timeout needs a number of seconds";
        return false;
      }
      args->options.connectTimeoutMs = static_cast<int>(seconds * 1000);
    } else if (arg == "--ready-file") {
      const char* v = value();
      if (v == nullptr) {
        *error = "--ready-file needs a path";
        return false;
      }
      args->options.readyFile = v;
    } else {
      *error = "unknown argument \"" + arg + "\"";
      return false;
    }
  }
  if (args->interactive && !args->script.empty()) {
    *error = "--interactive and --script exclude each other";
    return false;
  }
  if (args->options.world.race && lengthGiven) {
    *error =
        "--length does not go with --race: the race's replay is as long "
        "as the race";
    return false;
  }
  return true;
}

// Reads and parses the whole script before anything runs, so a mistake in its last line is
// reported before the session starts. An unreadable or malformed script returns 2, the same status
// main() gives for a bad command line; otherwise the result is that of runScript().
int runScripted(const std::string& path, const ScriptOptions& options) {
  std::ifstream in(path);
  if (!in) {
    std::cerr << "shotwright-sim: cannot read the script " << path << "\n";
    return 2;
  }
  std::vector<ScriptStep> steps;
  std::string error;
  if (!parseScript(in, &steps, &error)) {
    std::cerr << "shotwright-sim: " << path << ": " << error << "\n";
    return 2;
  }
  return runScript(steps, options, std::cout);
}

}  // namespace

// Settles the mode in order: a command line error, then help, then a script, then the interactive
// session. Because parsing finishes first, --help together with an unknown argument reports the
// error and returns 2.
int main(int argc, char** argv) {
  Args args;
  std::string error;
  if (!parseArgs(argc, argv, &args, &error)) {
    std::cerr << "shotwright-sim: " << error << "\n\n" << kUsage;
    return 2;
  }
  if (args.help) {
    std::cout << kUsage;
    return 0;
  }
  if (!args.script.empty())
    return runScripted(args.script, args.options);
  // Without this, a run with redirected input and no script would take whatever is piped in as
  // commands; --interactive says that this is wanted.
  if (!args.interactive && !sockcompat::stdinIsTerminal()) {
    std::cerr << "shotwright-sim: standard input is not a terminal; give "
                 "--script FILE, or --interactive to read commands from it\n\n"
              << kUsage;
    return 2;
  }
  return runInteractive(std::cin, args.options, std::cout);
}
