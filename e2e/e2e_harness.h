// Harness for end-to-end tests: runs the real shotwright executable as a
// child process, reads its console line by line, and models the replay side
// of the simulator on a StandInSim.
//
// POSIX only (fork, exec, pipes); the tests that use it run natively.
#ifndef SHOTWRIGHT_E2E_HARNESS_H_
#define SHOTWRIGHT_E2E_HARNESS_H_

#include <sys/types.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "insim.h"
#include "standin_sim.h"

// A fresh folder under the system's temporary folder, removed with all it
// holds when the object goes.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();

  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // Absolute; empty when no folder could be made.
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// The shotwright executable, running. Its standard output is captured line
// by line and its standard input is a pipe the test can write to. Its
// standard error is passed on to the test's and searched for sanitizer
// reports: when the object goes, a report there fails the running test, so
// that a sanitized build of the program cannot fail quietly in a test that
// does not look at its exit status. The process is killed, if still
// running, when the object goes.
//
// The program runs in a working directory of its own, a fresh temporary
// folder removed with the object, so that what it writes there lands
// neither in the build tree nor beside another test's files; a test that
// runs programs one after another in the same folder names it with
// setWorkingDirectory.
class DirectorProcess {
 public:
  DirectorProcess() = default;
  ~DirectorProcess();

  DirectorProcess(const DirectorProcess&) = delete;
  DirectorProcess& operator=(const DirectorProcess&) = delete;

  // Starts the executable with |args|, prefixed by the words of the
  // SHOTWRIGHT_COMMAND_PREFIX environment variable when it is set. The
  // SHOTWRIGHT_EXE environment variable, when set, names the executable in
  // place of the build's own.
  // |childSetup|, when given, runs in the child just before exec and may use
  // only async-signal-safe calls. Returns false when it cannot start.
  bool start(const std::vector<std::string>& args = {},
             void (*childSetup)() = nullptr);

  // Before start(): the program runs in |path|, which the test owns.
  void setWorkingDirectory(const std::string& path) {
    workingDirectory_ = path;
  }
  // The folder the program runs in, once started.
  const std::string& workingDirectory() const { return workingDirectory_; }

  // Console lines so far, without their newlines.
  std::vector<std::string> lines() const;
  std::size_t lineCount() const;

  // Waits until a line at index |from| or later satisfies |pred| (or equals
  // |text|). Returns its index, or -1 after |timeout_ms|.
  long waitForLine(const std::function<bool(const std::string&)>& pred,
                   int timeout_ms, std::size_t from = 0) const;
  long waitForLine(const std::string& text, int timeout_ms,
                   std::size_t from = 0) const;
  // Waits until every byte the program has written to its console so far
  // is in lines(). A line written before the program answered a packet is
  // therefore there once the answer has been seen.
  void drainConsole();
  // Index of the first line at |from| or later equal to |text|, or -1.
  long findLine(const std::string& text, std::size_t from = 0) const;

  // Waits for the process to end; its exit status (0 to 255) goes to
  // |status|. Returns false when it is still running after |timeout_ms| or
  // ended by a signal.
  bool waitForExit(int timeout_ms, int* status);
  bool running();
  // The process id, -1 before start().
  pid_t pid() const { return pid_; }

  void writeStdin(const std::string& text);

  // Everything the program wrote to its standard error so far.
  std::string errorOutput() const;
  // True when the standard error holds a report of a sanitizer.
  bool sanitizerReported() const;

 private:
  void readLoop(int fd);
  void readErrors(int fd);

  pid_t pid_ = -1;
  std::string workingDirectory_;           // the program's, absolute
  std::unique_ptr<TempFolder> ownFolder_;  // made by start() when none given
  int stdin_fd_ = -1;
  int stdout_fd_ = -1;  // read end of the console pipe, owned by readLoop
  bool exited_ = false;
  int exit_status_ = -1;

  mutable std::mutex mu_;
  mutable std::condition_variable cv_;
  std::vector<std::string> lines_;  // whole lines read so far
  std::string partial_;             // bytes after the last newline
  bool eof_ = false;                // the child's stdout has closed
  std::string errors_;              // the child's stderr
  std::thread reader_;
  std::thread error_reader_;
};

// The replay side of the simulator, answering on the stand-in's reader
// thread: TINY_RIP gets an IS_RIP at the model's replay time, TINY_SCP an
// IS_CPP of the model's view with the request's ReqI, and a seek (IS_RIP with
// ReqI 123) moves the replay time and is answered like the simulator does.
// The clock stands still unless running() is switched on, when it advances
// with wall time (one hundredth per 10 ms).
class ReplayModel {
 public:
  explicit ReplayModel(StandInSim* sim);

  void setReplayTime(std::uint32_t hundredths);
  std::uint32_t replayTime() const;
  void setRunning(bool running);
  void setView(const IS_CPP& view);
  // While silent, requests get no answer, as from a simulator that stalls.
  void setSilent(bool silent);

 private:
  void respond(StandInSim& sim, const SimPacket& packet);

  mutable std::mutex mu_;
  std::uint32_t base_time_ = 0;  // replay time at base_clock_
  std::chrono::steady_clock::time_point base_clock_;
  bool running_ = false;
  bool silent_ = false;
  IS_CPP view_;  // ReqI is replaced by each request's
};

// A camera view whose fields are all set from |seed|, so that a test can tell
// views apart byte by byte.
IS_CPP makeView(std::uint32_t seed);

// Packets the simulator sends.
bool sendSta(StandInSim& sim, word flags, byte viewPlid, float replaySpeed);
bool sendMso(StandInSim& sim, const std::string& text, byte userType = MSO_O);
bool sendBtc(StandInSim& sim, byte clickId, byte cFlags);
bool sendCpp(StandInSim& sim, byte reqi, const IS_CPP& view);
bool sendRip(StandInSim& sim, byte reqi, std::uint32_t cTime);

// Filters over recorded packets.
bool isButton(const SimPacket& p);
bool isClear(const SimPacket& p);
bool isCameraSend(const SimPacket& p);  // IS_CPP with ReqI 0

// The text of a recorded IS_BTN or IS_MSL, up to its zero byte.
std::string buttonText(const SimPacket& p);
std::string messageText(const SimPacket& p);

#endif  // SHOTWRIGHT_E2E_HARNESS_H_
