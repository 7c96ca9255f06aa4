// shotwright-sim: the stand-in simulator as a program. It plays the
// simulator's side of InSim on 127.0.0.1 so that Shotwright can be tried
// without the simulator: interactively, with a person typing what they would
// do in the simulator, or from a session script that ends with a timeline of
// what the program did.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>

#include "standin_host.h"
#include "standin_script.h"
#include "standin_sim.h"
#include "standin_world.h"

namespace {

const char kUsage[] =
    "usage: shotwright-sim [--interactive | --script FILE] [options]\n"
    "\n"
    "Plays the simulator's side of InSim on 127.0.0.1 for one program at a\n"
    "time. Without --script it is interactive when standard input is a\n"
    "terminal; type help there for the commands.\n"
    "\n"
    "options:\n"
    "  --port N             listen on port N (default 29999)\n"
    "  --length SECONDS     length of the replay (default 300)\n"
    "  --keepalive SECONDS  send a keep-alive this often (default 10)\n"
    "  --connect-timeout SECONDS\n"
    "                       scripted: wait this long for the program\n"
    "                       (default 30)\n"
    "  --ready-file PATH    write the port to PATH once listening\n";

struct Args {
  bool help = false;
  bool interactive = false;
  std::string script;
  ScriptOptions options;
};

bool PositiveSeconds(const char* text, double max, double* value) {
  char* end = nullptr;
  double v = std::strtod(text, &end);
  if (*end != '\0' || !(v > 0 && v <= max))
    return false;
  *value = v;
  return true;
}

// Returns false, with |error|, on a command line it cannot follow.
bool ParseArgs(int argc, char** argv, Args* args, std::string* error) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto value = [&]() -> const char* {
      return i + 1 < argc ? argv[++i] : nullptr;
    };
    double seconds = 0;
    if (arg == "--help" || arg == "-h") {
      args->help = true;
    } else if (arg == "--interactive") {
      args->interactive = true;
    } else if (arg == "--script") {
      const char* v = value();
      if (v == nullptr) {
        *error = "--script needs a file";
        return false;
      }
      args->script = v;
    } else if (arg == "--port") {
      const char* v = value();
      if (v == nullptr || !PositiveSeconds(v, 65535, &seconds) ||
          seconds != static_cast<int>(seconds)) {
        *error = "--port needs a port number from 1 to 65535";
        return false;
      }
      args->options.port = static_cast<std::uint16_t>(seconds);
    } else if (arg == "--length") {
      const char* v = value();
      if (v == nullptr || !PositiveSeconds(v, 40000000, &seconds)) {
        *error = "--length needs a number of seconds";
        return false;
      }
      args->options.world.replay_length =
          static_cast<std::uint32_t>(seconds * 100);
    } else if (arg == "--keepalive") {
      const char* v = value();
      if (v == nullptr || !PositiveSeconds(v, 3600, &seconds)) {
        *error = "--keepalive needs a number of seconds";
        return false;
      }
      args->options.world.keepalive_period_ms =
          static_cast<int>(seconds * 1000);
    } else if (arg == "--connect-timeout") {
      const char* v = value();
      if (v == nullptr || !PositiveSeconds(v, 3600, &seconds)) {
        *error = "--connect-timeout needs a number of seconds";
        return false;
      }
      args->options.connect_timeout_ms = static_cast<int>(seconds * 1000);
    } else if (arg == "--ready-file") {
      const char* v = value();
      if (v == nullptr) {
        *error = "--ready-file needs a path";
        return false;
      }
      args->options.ready_file = v;
    } else {
      *error = "unknown argument \"" + arg + "\"";
      return false;
    }
  }
  if (args->interactive && !args->script.empty()) {
    *error = "--interactive and --script exclude each other";
    return false;
  }
  return true;
}

std::string PanelList(const std::vector<ShownButton>& buttons) {
  if (buttons.empty())
    return "   (the program shows no buttons)\n";
  std::string out;
  for (const ShownButton& b : buttons) {
    out += "   ClickID " + std::to_string(b.click_id) + "  at " +
           std::to_string(b.left) + "," + std::to_string(b.top) + "  " +
           std::to_string(b.width) + "x" + std::to_string(b.height) +
           "  style " + std::to_string(b.style) + "  \"" +
           StripColours(b.text) + "\"\n";
  }
  return out;
}

// Prints the program's button panel whenever it has changed and then stayed
// the same for a moment, so that a redraw (a clear and every button again)
// shows once, when it is complete.
class PanelWatcher {
 public:
  PanelWatcher(StandInWorld* world, Console* console)
      : world_(world), console_(console) {}
  ~PanelWatcher() { stop(); }

  void start() { thread_ = std::thread(&PanelWatcher::loop, this); }
  void stop() {
    stopping_ = true;
    if (thread_.joinable())
      thread_.join();
  }

 private:
  void loop() {
    std::string printed = RenderPanel({}), seen = printed;
    auto seen_at = std::chrono::steady_clock::now();
    while (!stopping_) {
      sockcompat::sleepMillis(100);
      std::string now = RenderPanel(world_->buttons());
      auto t = std::chrono::steady_clock::now();
      if (now != seen) {
        seen = now;
        seen_at = t;
      } else if (now != printed &&
                 t - seen_at >= std::chrono::milliseconds(200)) {
        printed = now;
        console_->write(now.empty()
                            ? "   panel: (no buttons)\n"
                            : "   panel (row | [ClickID text]):\n" + now);
      }
    }
  }

  StandInWorld* world_;
  Console* console_;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

int RunInteractive(const ScriptOptions& options) {
  Console console(&std::cout);
  StandInSim sim;
  sim.setRecording(false);
  std::string address = "127.0.0.1:" + std::to_string(options.port);
  if (!sim.listen(options.port)) {
    console.line("== cannot listen on " + address +
                 ": is the simulator or another stand-in running?");
    return 2;
  }
  StandInWorld world(&sim, options.world);
  world.setNoticeSink(
      [&console](const std::string& line) { console.line("   " + line); });
  if (!options.ready_file.empty()) {
    std::ofstream ready(options.ready_file);
    ready << sim.port() << "\n";
  }
  console.line("Shotwright stand-in simulator, listening on " + address +
               ". Start shotwright now; type help for what you can do.");
  console.line(FormatStatus(world.status()));

  StandInHost host(&sim, &world, &console, true);
  host.start();
  PanelWatcher panel(&world, &console);
  panel.start();

  std::string raw;
  while (std::getline(std::cin, raw)) {
    Command command;
    std::string error;
    if (raw.find_first_not_of(" \t\r") == std::string::npos) {
      console.line(FormatStatus(world.status()));
      continue;
    }
    if (!ParseCommand(raw, &command, &error)) {
      console.line("?? " + error);
      continue;
    }
    switch (command.kind) {
      case Command::Kind::kQuit:
        break;
      case Command::Kind::kHelp:
        console.write(CommandHelp());
        continue;
      case Command::Kind::kStatus:
        console.line(FormatStatus(world.status()));
        continue;
      case Command::Kind::kPanel:
        console.write(PanelList(world.buttons()));
        continue;
      default:
        if (!ApplyCommand(&world, command, &error)) {
          console.line("?? " + error);
        } else if (command.kind != Command::Kind::kChat &&
                   command.kind != Command::Kind::kClick &&
                   command.kind != Command::Kind::kNote) {
          console.line(FormatStatus(world.status()));
        }
        continue;
    }
    break;
  }
  panel.stop();
  host.stop("the stand-in was told to quit");
  console.line("== stand-in stopped");
  return 0;
}

int RunScripted(const std::string& path, const ScriptOptions& options) {
  std::ifstream in(path);
  if (!in) {
    std::cerr << "shotwright-sim: cannot read the script " << path << "\n";
    return 2;
  }
  std::vector<ScriptStep> steps;
  std::string error;
  if (!ParseScript(in, &steps, &error)) {
    std::cerr << "shotwright-sim: " << path << ": " << error << "\n";
    return 2;
  }
  return RunScript(steps, options, std::cout);
}

}  // namespace

int main(int argc, char** argv) {
  Args args;
  std::string error;
  if (!ParseArgs(argc, argv, &args, &error)) {
    std::cerr << "shotwright-sim: " << error << "\n\n" << kUsage;
    return 2;
  }
  if (args.help) {
    std::cout << kUsage;
    return 0;
  }
  if (!args.script.empty())
    return RunScripted(args.script, args.options);
  if (!args.interactive && !sockcompat::stdinIsTerminal()) {
    std::cerr << "shotwright-sim: standard input is not a terminal; give "
                 "--script FILE, or --interactive to read commands from it\n\n"
              << kUsage;
    return 2;
  }
  return RunInteractive(args.options);
}
