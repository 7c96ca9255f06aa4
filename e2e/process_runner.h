// Runs the real shotwright executable as a child process for the
// end-to-end tests and the benchmark driver: its console line by line, its
// standard input, its exit status, and what a sanitizer reported in it. It
// reports nothing itself; the caller decides what a report means.
//
// POSIX only (fork, exec, pipes).
#ifndef SHOTWRIGHT_PROCESS_RUNNER_H_
#define SHOTWRIGHT_PROCESS_RUNNER_H_

#include <sys/types.h>

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// The full path of |program| on the PATH, or empty when it is on none.
std::string findOnPath(const std::string& program);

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
// by line and its standard input is a pipe the caller can write to. Its
// standard error is passed on to the caller's as it comes and kept, so that
// a sanitizer's report can be asked for. The process is killed, if still
// running, by stop() or when the object goes.
//
// The program runs in a working directory of its own, a fresh temporary
// folder removed with the object, so that what it writes there lands
// neither in the build tree nor beside another run's files; a caller that
// runs programs one after another in the same folder names it with
// setWorkingDirectory.
class ProcessRunner {
 public:
  ProcessRunner() = default;
  ~ProcessRunner();

  ProcessRunner(const ProcessRunner&) = delete;
  ProcessRunner& operator=(const ProcessRunner&) = delete;

  // Starts the executable with |args|, prefixed by the words of the
  // SHOTWRIGHT_COMMAND_PREFIX environment variable when it is set. The
  // SHOTWRIGHT_EXE environment variable, when set, names the executable in
  // place of the build's own.
  // |childSetup|, when given, runs in the child just before exec and may use
  // only async-signal-safe calls. Returns false when it cannot start.
  bool start(const std::vector<std::string>& args = {},
             void (*childSetup)() = nullptr);

  // Before start(): the program runs in |path|, which the caller owns.
  void setWorkingDirectory(const std::string& path) {
    workingDirectory_ = path;
  }
  // The folder the program runs in, once started.
  const std::string& workingDirectory() const { return workingDirectory_; }

  // Console lines so far, without their newlines.
  std::vector<std::string> lines() const;
  std::size_t lineCount() const;

  // Waits until a line at index |from| or later satisfies |pred| (or equals
  // |text|). Returns its index, or -1 after |timeoutMs|.
  long waitForLine(const std::function<bool(const std::string&)>& pred,
                   int timeoutMs, std::size_t from = 0) const;
  long waitForLine(const std::string& text, int timeoutMs,
                   std::size_t from = 0) const;
  // Waits until every byte the program has written to its console so far
  // is in lines(). A line written before the program answered a packet is
  // therefore there once the answer has been seen.
  void drainConsole();
  // Index of the first line at |from| or later equal to |text|, or -1.
  long findLine(const std::string& text, std::size_t from = 0) const;

  // Waits for the process to end; its exit status (0 to 255) goes to
  // |status|. Returns false when it is still running after |timeoutMs| or
  // ended by a signal.
  bool waitForExit(int timeoutMs, int* status);
  bool running();
  // The process id, -1 before start().
  pid_t pid() const { return pid_; }

  void writeStdin(const std::string& text);

  // Stops reading the program's console until releaseConsole(), so that the
  // program, once it has written the returned number of bytes more at most,
  // blocks in its next console line, holding whatever lock it holds. The
  // console is released when the program ends or is stopped.
  std::size_t holdConsole();
  void releaseConsole();

  // Kills the program if it still runs and waits until its pipes have
  // closed, so that its console and its standard error are complete.
  void stop();

  // Everything the program wrote to its standard error so far.
  std::string errorOutput() const;
  // The standard error when it holds a sanitizer's report, else empty.
  std::string sanitizerReport() const;

 private:
  void readLoop(int fd);
  void readErrors(int fd);

  pid_t pid_ = -1;
  std::string workingDirectory_;           // the program's, absolute
  std::unique_ptr<TempFolder> ownFolder_;  // made by start() when none given
  int stdinFd_ = -1;
  int stdoutFd_ = -1;  // read end of the console pipe, owned by readLoop
  bool exited_ = false;
  int exitStatus_ = -1;

  mutable std::mutex mu_;
  mutable std::condition_variable cv_;
  std::vector<std::string> lines_;  // whole lines read so far
  std::string partial_;             // bytes after the last newline
  bool eof_ = false;                // the child's stdout has closed
  bool held_ = false;               // holdConsole(): the reader waits
  std::string errors_;              // the child's stderr
  std::thread reader_;
  std::thread errorReader_;
};

#endif  // SHOTWRIGHT_PROCESS_RUNNER_H_
