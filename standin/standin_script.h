// What a person (or a session script) does in the stand-in simulator: the
// commands, their parsing, carrying them out on a StandInWorld, the session
// script format, and the two kinds of session (scripted and interactive),
// each of which ends by printing the timeline (timeline.h).
//
// Commands, one per line:
//   /o <text>                    chat, as typed after "/o " in the simulator
//   click <id> [left|right|ctrl] click a button by its ClickID (left if not
//                                said; ctrl is a left click with CTRL held)
//   pause | resume               stop or restart the replay
//   seek <seconds>               move the replay (the play state stays)
//   speed <x>                    replay speed, 0.01 to 64
//   view <plid>                  show another car
//   cam <x> <y> <z> [<heading> [<pitch> [<fov>]]]
//                                switch the free camera on and put it there
//                                at once (metres, degrees; heading 0 looks
//                                along +Y)
//   note <text>                  a line in the timeline
//   status | panel | help        show things (interactive only)
//   quit                         end the session
//
// Script lines are "at <seconds> <command>", seconds counted from the
// program's handshake and never decreasing from one line to the next;
// blank lines and lines starting with "#" are ignored.
#ifndef SHOTWRIGHT_STANDIN_SCRIPT_H_
#define SHOTWRIGHT_STANDIN_SCRIPT_H_

#include <cstdint>
#include <functional>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "standin_world.h"

struct Command {
  enum class Kind {
    kChat,
    kClick,
    kPause,
    kResume,
    kSeek,
    kSpeed,
    kView,
    kCam,
    kNote,
    kStatus,
    kPanel,
    kHelp,
    kQuit,
  };
  Kind kind = Kind::kHelp;
  std::string text;  // kChat: the text after "/o "; kNote: the note
  int number = 0;    // kClick: ClickID; kView: PLID
  byte cflags = 0;   // kClick: the click bits
  double value = 0;  // kSeek: seconds; kSpeed: factor
  double cam[6] = {0, 0, 0, 0, 0, 0};  // kCam: x, y, z, heading, pitch, fov
  std::string typed;                   // the line as typed, trimmed
};

// Parses one command line. Returns false, with a one-line |error|, when the
// line is not a command.
bool parseCommand(const std::string& line, Command* command,
                  std::string* error);

// The help text of the interactive stand-in.
std::string commandHelp();

// Carries out |command| on |world|: chat, clicks and what the user does to
// the replay and the camera (kStatus, kPanel, kHelp and kQuit are the
// caller's). Returns false, with |error|, when the world refuses it.
bool applyCommand(StandInWorld* world, const Command& command,
                  std::string* error);

struct ScriptStep {
  double at = 0;    // seconds after the handshake
  int line = 0;     // line number in the script
  Command command;  // what to do
};

// Parses a session script. Returns false, with "line N: ..." in |error|, at
// the first line that is not a step.
bool parseScript(std::istream& in, std::vector<ScriptStep>* steps,
                 std::string* error);

// One line about the world now: replay time, play state, viewed car, camera.
std::string formatStatus(const StandInWorld::Status& status);

// The settings of a session, scripted or interactive.
struct ScriptOptions {
  std::uint16_t port = 29999;    // 0: any free port (tests)
  int connectTimeoutMs = 30000;  // scripted: how long to wait for it
  std::string readyFile;         // written once listening, if not empty
  WorldOptions world;            // the simulator's settings
  // Called once listening, with the port in use (tests connect there).
  std::function<void(std::uint16_t port)> onListening;
  // Scripted: called before each step is carried out, once it is due
  // (tests wait there until the program has answered the steps before).
  std::function<void(const ScriptStep& step)> beforeStep;
};

// Runs a scripted session: listens, waits for the program, carries out the
// steps at their times, then cuts the program off and prints the timeline
// to |out|. Returns 0 when the session ran to its end with the program
// connected, 1 when the program went away before, 2 when the stand-in
// could not listen, 3 when no program connected.
int runScript(const std::vector<ScriptStep>& steps,
              const ScriptOptions& options, std::ostream& out);

// Runs an interactive session: listens, serves one program after another,
// and carries out the commands read from |in|, one a line, until "quit" or
// the end of |in|, talking to the user on |out|. When a program's link ends
// (it went away, or the session ended) the timeline of that link is printed;
// at the end of the session, whatever the timeline gained since is printed
// too, so that every session ends with a timeline. Returns 0, or 2 when the
// stand-in could not listen.
int runInteractive(std::istream& in, const ScriptOptions& options,
                   std::ostream& out);

#endif  // SHOTWRIGHT_STANDIN_SCRIPT_H_
