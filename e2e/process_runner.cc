#include "process_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "sockcompat.h"

namespace {

// Splits the prefix command on blanks.
std::vector<std::string> commandPrefix() {
  std::vector<std::string> words;
  const char* prefix = std::getenv("SHOTWRIGHT_COMMAND_PREFIX");
  if (prefix == nullptr)
    return words;
  std::istringstream in(prefix);
  std::string word;
  while (in >> word)
    words.push_back(word);
  return words;
}

}  // namespace

std::string findOnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::istringstream folders(path != nullptr ? path : "");
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    std::string candidate = (folder.empty() ? "." : folder) + "/" + program;
    if (access(candidate.c_str(), X_OK) == 0)
      return candidate;
  }
  return std::string();
}

TempFolder::TempFolder() {
  std::error_code ec;
  std::string pattern =
      (std::filesystem::temp_directory_path(ec) / "shotwright-e2e-XXXXXX")
          .string();
  if (ec || mkdtemp(pattern.data()) == nullptr)
    return;
  path_ = pattern;
}

TempFolder::~TempFolder() {
  if (path_.empty())
    return;
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

ProcessRunner::~ProcessRunner() { stop(); }

void ProcessRunner::stop() {
  releaseConsole();
  if (pid_ > 0 && !exited_) {
    kill(pid_, SIGKILL);
    int status;
    waitpid(pid_, &status, 0);
    exited_ = true;
  }
  if (stdinFd_ >= 0) {
    close(stdinFd_);
    stdinFd_ = -1;
  }
  if (reader_.joinable())
    reader_.join();
  if (errorReader_.joinable())
    errorReader_.join();
}

bool ProcessRunner::start(const std::vector<std::string>& args,
                          void (*childSetup)()) {
  // A write to the stdin pipe of a child that has ended must fail, not end
  // the test binary.
  signal(SIGPIPE, SIG_IGN);

  // SHOTWRIGHT_EXE in the environment names another build of the program,
  // such as the Windows one that runs under the prefix command.
  // The program runs in another folder, so a path to it must not be
  // relative to this one.
  std::vector<std::string> words = commandPrefix();
  const char* exe = std::getenv("SHOTWRIGHT_EXE");
  std::filesystem::path program =
      exe != nullptr && *exe != '\0' ? exe : SHOTWRIGHT_EXE;
  std::error_code ec;
  // A bare name is looked up on the PATH, as before.
  words.push_back(program.has_parent_path()
                      ? std::filesystem::absolute(program, ec).string()
                      : program.string());
  words.insert(words.end(), args.begin(), args.end());
  if (workingDirectory_.empty()) {
    ownFolder_ = std::make_unique<TempFolder>();
    workingDirectory_ = ownFolder_->path();
    if (workingDirectory_.empty())
      return false;
  }
  std::string folder =
      std::filesystem::absolute(workingDirectory_, ec).string();
  std::vector<char*> argv;
  for (std::string& w : words)
    argv.push_back(w.data());
  argv.push_back(nullptr);

  int out[2];
  int in[2];
  int err[2];
  if (pipe2(out, O_CLOEXEC) != 0)
    return false;
  if (pipe2(in, O_CLOEXEC) != 0) {
    close(out[0]);
    close(out[1]);
    return false;
  }
  if (pipe2(err, O_CLOEXEC) != 0) {
    close(out[0]);
    close(out[1]);
    close(in[0]);
    close(in[1]);
    return false;
  }

  pid_ = fork();
  if (pid_ < 0)
    return false;
  if (pid_ == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    // Nothing of the test process but the console reaches the program.
    for (int fd = 3; fd < 1024; ++fd)
      close(fd);
    if (chdir(folder.c_str()) != 0)
      _exit(127);
    if (childSetup != nullptr)
      childSetup();
    execvp(argv[0], argv.data());
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  close(err[1]);
  stdinFd_ = in[1];
  stdoutFd_ = out[0];
  reader_ = std::thread(&ProcessRunner::readLoop, this, out[0]);
  errorReader_ = std::thread(&ProcessRunner::readErrors, this, err[0]);
  return true;
}

void ProcessRunner::readErrors(int fd) {
  char buf[4096];
  for (;;) {
    ssize_t got = read(fd, buf, sizeof(buf));
    if (got < 0 && errno == EINTR)
      continue;
    if (got <= 0)
      break;
    // Passed on as it comes, so that a report shows in the test's log even
    // when the test hangs afterwards.
    ssize_t ignored = write(2, buf, static_cast<std::size_t>(got));
    (void)ignored;
    std::lock_guard<std::mutex> lock(mu_);
    errors_.append(buf, static_cast<std::size_t>(got));
  }
  close(fd);
}

std::string ProcessRunner::errorOutput() const {
  std::lock_guard<std::mutex> lock(mu_);
  return errors_;
}

std::string ProcessRunner::sanitizerReport() const {
  std::lock_guard<std::mutex> lock(mu_);
  // ASan, LeakSanitizer and TSan name themselves; UBSan writes
  // "file:line:col: runtime error: ...".
  bool reported = errors_.find("Sanitizer") != std::string::npos ||
                  errors_.find("runtime error:") != std::string::npos;
  return reported ? errors_ : std::string();
}

void ProcessRunner::readLoop(int fd) {
  char buf[4096];
  for (;;) {
    // Wait outside the lock, then read and split under it, so that bytes
    // are never out of the pipe without being in lines_ (drainConsole).
    pollfd ready = {fd, POLLIN, 0};
    if (poll(&ready, 1, -1) < 0) {
      if (errno == EINTR)
        continue;
    }
    std::unique_lock<std::mutex> lock(mu_);
    cv_.wait(lock, [this] { return !held_; });
    ssize_t got = read(fd, buf, sizeof(buf));
    if (got < 0 && errno == EINTR)
      continue;
    if (got <= 0) {
      eof_ = true;
      cv_.notify_all();
      break;
    }
    partial_.append(buf, static_cast<std::size_t>(got));
    std::size_t at = 0;
    for (std::size_t nl; (nl = partial_.find('\n', at)) != std::string::npos;
         at = nl + 1) {
      lines_.push_back(partial_.substr(at, nl - at));
    }
    partial_.erase(0, at);
    cv_.notify_all();
  }
  close(fd);
}

std::size_t ProcessRunner::holdConsole() {
  std::lock_guard<std::mutex> lock(mu_);
  held_ = true;
  // The pipe at its smallest, one page, so that the program blocks soon;
  // the kernel refuses while the pipe holds more than that, and then it
  // keeps its size.
  if (stdoutFd_ < 0 || eof_)
    return 0;
  fcntl(stdoutFd_, F_SETPIPE_SZ, 4096);
  // The reader reads under the lock, so no read is under way: what the
  // program may still write is what the pipe holds at most.
  int size = fcntl(stdoutFd_, F_GETPIPE_SZ);
  return static_cast<std::size_t>(size > 0 ? size : 0);
}

void ProcessRunner::releaseConsole() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    held_ = false;
  }
  cv_.notify_all();
}

void ProcessRunner::drainConsole() {
  for (int i = 0; i < 5000; ++i) {
    {
      std::lock_guard<std::mutex> lock(mu_);
      int pending = 0;
      if (eof_ || stdoutFd_ < 0 || ioctl(stdoutFd_, FIONREAD, &pending) != 0 ||
          pending == 0)
        return;
    }
    sockcompat::sleepMillis(1);
  }
}

std::vector<std::string> ProcessRunner::lines() const {
  std::lock_guard<std::mutex> lock(mu_);
  return lines_;
}

std::size_t ProcessRunner::lineCount() const {
  std::lock_guard<std::mutex> lock(mu_);
  return lines_.size();
}

long ProcessRunner::waitForLine(
    const std::function<bool(const std::string&)>& pred, int timeoutMs,
    std::size_t from) const {
  std::unique_lock<std::mutex> lock(mu_);
  long found = -1;
  std::size_t next = from;
  cv_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
    for (; next < lines_.size(); ++next) {
      if (pred(lines_[next])) {
        found = static_cast<long>(next);
        return true;
      }
    }
    return eof_;
  });
  return found;
}

long ProcessRunner::waitForLine(const std::string& text, int timeoutMs,
                                std::size_t from) const {
  return waitForLine([&](const std::string& l) { return l == text; }, timeoutMs,
                     from);
}

long ProcessRunner::findLine(const std::string& text, std::size_t from) const {
  std::lock_guard<std::mutex> lock(mu_);
  for (std::size_t i = from; i < lines_.size(); ++i) {
    if (lines_[i] == text)
      return static_cast<long>(i);
  }
  return -1;
}

bool ProcessRunner::waitForExit(int timeoutMs, int* status) {
  if (!exited_) {
    auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      int raw;
      pid_t done = waitpid(pid_, &raw, WNOHANG);
      if (done == pid_) {
        exited_ = true;
        exitStatus_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        break;
      }
      if (std::chrono::steady_clock::now() >= deadline)
        return false;
      sockcompat::sleepMillis(5);
    }
    // The console is complete once the pipes have closed.
    releaseConsole();
    if (reader_.joinable())
      reader_.join();
    if (errorReader_.joinable())
      errorReader_.join();
  }
  *status = exitStatus_;
  return exitStatus_ >= 0;
}

bool ProcessRunner::running() {
  int status;
  return !waitForExit(0, &status) && !exited_;
}

void ProcessRunner::writeStdin(const std::string& text) {
  if (stdinFd_ >= 0) {
    ssize_t ignored = write(stdinFd_, text.data(), text.size());
    (void)ignored;
  }
}
