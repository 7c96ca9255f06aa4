/*
 * Runs a program as a child process behind three pipes and plays the replay side of a simulator
 * for it. start() forks and hands the child's stdout and stderr to two threads, which fill lines_
 * and errors_ under mu_; the other calls read those buffers, sleep on cv_ or poll the process.
 * waitForExit joins both threads once the child has ended, so output read after that is complete.
 * ReplayModel answers requests from its own clock and view, guarded by a separate mutex, through
 * the same send functions that tests call directly.
 */
#include "e2e_harness.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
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
  // Quotes have no meaning here, so a word cannot contain a blank; runs of blanks give no empty
  // words.
  while (in >> word)
    words.push_back(word);
  return words;
}

// Stops at the first zero byte or at the packet's end, whichever comes first, so unterminated text
// is never read past the received bytes. With 12 bytes, offset 8 and no zero byte, the result is
// the last 4 characters.
std::string fieldText(const SimPacket& p, std::size_t offset) {
  if (p.bytes.size() <= offset)
    return "";
  const char* begin = reinterpret_cast<const char*>(p.bytes.data()) + offset;
  std::size_t max = p.bytes.size() - offset;
  const void* zero = std::memchr(begin, 0, max);
  return std::string(
      begin, zero == nullptr ? max : static_cast<const char*>(zero) - begin);
}

}  // namespace

TempFolder::TempFolder() {
  std::error_code ec;
  std::string pattern =
      (std::filesystem::temp_directory_path(ec) / "shotwright-e2e-XXXXXX")
          .string();
  // mkdtemp writes the real name over the X's in place. path_ is set only on success, so an empty
  // path_ also tells the destructor that there is nothing to remove.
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

// The order matters: ending the child closes its ends of the pipes, which lets the reader threads
// finish and be joined, and only then is errors_ complete for the sanitizer check. A child already
// reaped is not signalled, because its process id may belong to another process by now.
DirectorProcess::~DirectorProcess() {
  if (pid_ > 0 && !exited_) {
    kill(pid_, SIGKILL);
    int status;
    waitpid(pid_, &status, 0);
  }
  if (stdin_fd_ >= 0)
    close(stdin_fd_);
  if (reader_.joinable())
    reader_.join();
  if (error_reader_.joinable())
    error_reader_.join();
  if (sanitizerReported())
    ADD_FAILURE() << "the program's sanitizer reported:\n" << errorOutput();
}

bool DirectorProcess::start(const std::vector<std::string>& args,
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
  // argv points into the strings of words, so words must not change from here on. It is built
  // before the fork because the child of a process with several threads should not allocate
  // memory.
  std::vector<char*> argv;
  for (std::string& w : words)
    argv.push_back(w.data());
  argv.push_back(nullptr);

  int out[2];
  int in[2];
  int err[2];
  // O_CLOEXEC keeps these descriptors out of other programs the test process starts. The copies
  // dup2 makes in the child do not carry the flag, so 0, 1 and 2 survive the exec.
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
    // _exit skips the exit handlers and buffered output inherited from the test process. A failed
    // chdir or exec therefore shows up as exit status 127, not as a false return from start().
    if (chdir(folder.c_str()) != 0)
      _exit(127);
    if (childSetup != nullptr)
      childSetup();
    execvp(argv[0], argv.data());
    _exit(127);
  }
  // The parent must drop the child's ends: while it held a write end open, the reader threads
  // would never see the end of their pipes.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  stdin_fd_ = in[1];
  stdout_fd_ = out[0];
  reader_ = std::thread(&DirectorProcess::readLoop, this, out[0]);
  error_reader_ = std::thread(&DirectorProcess::readErrors, this, err[0]);
  return true;
}

void DirectorProcess::readErrors(int fd) {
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
    // Only the append is locked. The read above can block for as long as stderr is quiet, and
    // holding mu_ there would stall every other call.
    std::lock_guard<std::mutex> lock(mu_);
    errors_.append(buf, static_cast<std::size_t>(got));
  }
  close(fd);
}

std::string DirectorProcess::errorOutput() const {
  std::lock_guard<std::mutex> lock(mu_);
  return errors_;
}

bool DirectorProcess::sanitizerReported() const {
  std::lock_guard<std::mutex> lock(mu_);
  // ASan, LeakSanitizer and TSan name themselves; UBSan writes
  // "file:line:col: runtime error: ...".
  return errors_.find("Sanitizer") != std::string::npos ||
         errors_.find("runtime error:") != std::string::npos;
}

void DirectorProcess::readLoop(int fd) {
  char buf[4096];
  for (;;) {
    // Wait outside the lock, then read and split under it, so that bytes
    // are never out of the pipe without being in lines_ (drainConsole).
    pollfd ready = {fd, POLLIN, 0};
    if (poll(&ready, 1, -1) < 0) {
      if (errno == EINTR)
        continue;
    }
    std::lock_guard<std::mutex> lock(mu_);
    // poll has reported data or a hangup, so this read does not keep mu_ waiting for the program
    // to write.
    ssize_t got = read(fd, buf, sizeof(buf));
    if (got < 0 && errno == EINTR)
      continue;
    if (got <= 0) {
      // Waiters are woken here too, so that they give up at once instead of sitting out their
      // timeout.
      eof_ = true;
      cv_.notify_all();
      break;
    }
    // A line may arrive in pieces. Reading "ab\ncd" stores "ab" and keeps "cd"; reading "e\n" next
    // stores "cde". Text after the last newline stays in partial_ and does not reach lines_, even
    // at the end of the stream.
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

void DirectorProcess::drainConsole() {
  for (int i = 0; i < 5000; ++i) {
    {
      std::lock_guard<std::mutex> lock(mu_);
      int pending = 0;
      // An empty pipe seen under mu_ means readLoop has already split what it took. eof_ is tested
      // first because readLoop closes the descriptor after setting it. After about five seconds of
      // pending bytes the function returns anyway.
      if (eof_ || stdout_fd_ < 0 ||
          ioctl(stdout_fd_, FIONREAD, &pending) != 0 || pending == 0)
        return;
    }
    sock::SleepMillis(1);
  }
}

std::vector<std::string> DirectorProcess::lines() const {
  std::lock_guard<std::mutex> lock(mu_);
  return lines_;
}

std::size_t DirectorProcess::lineCount() const {
  std::lock_guard<std::mutex> lock(mu_);
  return lines_.size();
}

// The predicate runs with mu_ held, so it must not call back into this object's locking methods.
// next lives outside the wait's lambda, so each wake-up goes on where the last one stopped and
// tests no line twice.
long DirectorProcess::waitForLine(
    const std::function<bool(const std::string&)>& pred, int timeout_ms,
    std::size_t from) const {
  std::unique_lock<std::mutex> lock(mu_);
  long found = -1;
  std::size_t next = from;
  cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] {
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

long DirectorProcess::waitForLine(const std::string& text, int timeout_ms,
                                  std::size_t from) const {
  return waitForLine([&](const std::string& l) { return l == text; },
                     timeout_ms, from);
}

long DirectorProcess::findLine(const std::string& text,
                               std::size_t from) const {
  std::lock_guard<std::mutex> lock(mu_);
  for (std::size_t i = from; i < lines_.size(); ++i) {
    if (lines_[i] == text)
      return static_cast<long>(i);
  }
  return -1;
}

bool DirectorProcess::waitForExit(int timeout_ms, int* status) {
  if (!exited_) {
    auto deadline = std::chrono::steady_clock::now() +
                    std::chrono::milliseconds(timeout_ms);
    for (;;) {
      int raw;
      // The child is checked before the deadline, so a timeout of 0 still makes one check. A
      // successful waitpid reaps the child and can happen only once, which is why the status is
      // kept for later calls.
      pid_t done = waitpid(pid_, &raw, WNOHANG);
      if (done == pid_) {
        exited_ = true;
        exit_status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        break;
      }
      if (std::chrono::steady_clock::now() >= deadline)
        return false;
      sock::SleepMillis(5);
    }
    // The console is complete once the pipes have closed.
    if (reader_.joinable())
      reader_.join();
    if (error_reader_.joinable())
      error_reader_.join();
  }
  *status = exit_status_;
  return exit_status_ >= 0;
}

// waitForExit returns false both on a timeout and after a death by signal; exited_ tells the two
// apart. When the child has ended, this call also reaps it and joins the reader threads.
bool DirectorProcess::running() {
  int status;
  return !waitForExit(0, &status) && !exited_;
}

void DirectorProcess::writeStdin(const std::string& text) {
  if (stdin_fd_ >= 0) {
    ssize_t ignored = write(stdin_fd_, text.data(), text.size());
    (void)ignored;
  }
}

ReplayModel::ReplayModel(StandInSim* sim)
    : base_clock_(std::chrono::steady_clock::now()), view_(makeView(0)) {
  // The callback keeps a bare pointer to this model, which must live as long as sim may call it.
  // It is registered last, when every member is ready for a call from another thread.
  sim->setResponder(
      [this](StandInSim& s, const SimPacket& p) { respond(s, p); });
}

void ReplayModel::setReplayTime(std::uint32_t hundredths) {
  std::lock_guard<std::mutex> lock(mu_);
  base_time_ = hundredths;
  base_clock_ = std::chrono::steady_clock::now();
}

std::uint32_t ReplayModel::replayTime() const {
  std::lock_guard<std::mutex> lock(mu_);
  if (!running_)
    return base_time_;
  auto elapsed = std::chrono::steady_clock::now() - base_clock_;
  // With base_time_ 1000 and 250 ms elapsed the result is 1025; a remainder below 10 ms is
  // dropped.
  return base_time_ +
         static_cast<std::uint32_t>(
             std::chrono::duration_cast<std::chrono::milliseconds>(elapsed)
                 .count() /
             10);
}

void ReplayModel::setRunning(bool running) {
  // Read before locking, since replayTime() takes mu_ itself. Making the current time the new base
  // keeps the clock from jumping: stopped 250 ms after 1000, it stays at 1025.
  std::uint32_t now = replayTime();
  std::lock_guard<std::mutex> lock(mu_);
  base_time_ = now;
  base_clock_ = std::chrono::steady_clock::now();
  running_ = running;
}

void ReplayModel::setView(const IS_CPP& view) {
  std::lock_guard<std::mutex> lock(mu_);
  view_ = view;
}

void ReplayModel::setSilent(bool silent) {
  std::lock_guard<std::mutex> lock(mu_);
  silent_ = silent;
}

// mu_ is held only in short scopes, because the clock methods called below lock it themselves.
void ReplayModel::respond(StandInSim& sim, const SimPacket& packet) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (silent_)
      return;
  }
  if (packet.isTiny(TINY_RIP)) {
    sendRip(sim, packet.reqi(), replayTime());
  } else if (packet.isTiny(TINY_SCP)) {
    IS_CPP view;
    {
      std::lock_guard<std::mutex> lock(mu_);
      view = view_;
    }
    sendCpp(sim, packet.reqi(), view);
  } else if (packet.type() == ISP_RIP && packet.reqi() == 123) {
    IS_RIP seek = packet.as<IS_RIP>();
    // A seek leaves the clock stopped even if it was running, and the reply carries exactly the
    // requested time.
    setReplayTime(seek.CTime);
    setRunning(false);
    sendRip(sim, 123, seek.CTime);
  }
}

IS_CPP makeView(std::uint32_t seed) {
  IS_CPP view;
  std::memset(&view, 0, sizeof(view));
  view.Size = sizeof(IS_CPP);
  view.Type = ISP_CPP;
  // The low part tells the axes apart and the high part the seeds: seed 11 gives 720897, 720898
  // and 720899.
  view.Pos = {static_cast<std::int32_t>(seed * 65536 + 1),
              static_cast<std::int32_t>(seed * 65536 + 2),
              static_cast<std::int32_t>(seed * 65536 + 3)};
  view.H = static_cast<word>(seed + 100);
  view.P = static_cast<word>(seed + 200);
  view.R = static_cast<word>(seed + 300);
  view.ViewPLID = static_cast<byte>(seed);
  view.InGameCam = 4;
  // Ranges from 40 to 89 and repeats every 50 seeds, so seeds 11 and 61 both give 51.
  view.FOV = 40.0f + static_cast<float>(seed % 50);
  view.Time = 1234;  // a reply's own Time; a camera sent back replaces it
  view.Flags = 0x2000;
  return view;
}

bool sendSta(StandInSim& sim, word flags, byte viewPlid, float replaySpeed) {
  IS_STA sta;
  std::memset(&sta, 0, sizeof(sta));
  sta.Size = sizeof(IS_STA);
  sta.Type = ISP_STA;
  sta.ReplaySpeed = replaySpeed;
  sta.Flags = flags;
  sta.ViewPLID = viewPlid;
  return sim.sendRecord(sta);
}

bool sendMso(StandInSim& sim, const std::string& text, byte userType) {
  IS_MSO mso;
  std::memset(&mso, 0, sizeof(mso));
  // Longer text is cut so that at least one zero byte stays behind it.
  std::size_t len =
      text.size() < sizeof(mso.Msg) - 1 ? text.size() : sizeof(mso.Msg) - 1;
  // Rounds the text plus its zero byte up to a multiple of 4: 3 characters give 12, while 4 or 5
  // give 16.
  mso.Size = static_cast<byte>(8 + (len + 4) / 4 * 4);
  mso.Type = ISP_MSO;
  mso.UserType = userType;
  std::memcpy(mso.Msg, text.data(), len);
  return sim.sendRecord(mso);
}

bool sendBtc(StandInSim& sim, byte clickId, byte cFlags) {
  IS_BTC btc;
  std::memset(&btc, 0, sizeof(btc));
  btc.Size = sizeof(IS_BTC);
  btc.Type = ISP_BTC;
  btc.ClickID = clickId;
  btc.CFlags = cFlags;
  return sim.sendRecord(btc);
}

bool sendCpp(StandInSim& sim, byte reqi, const IS_CPP& view) {
  // Works on a copy, so the caller's view keeps its own ReqI.
  IS_CPP cpp = view;
  cpp.Size = sizeof(IS_CPP);
  cpp.Type = ISP_CPP;
  cpp.ReqI = reqi;
  return sim.sendRecord(cpp);
}

bool sendRip(StandInSim& sim, byte reqi, std::uint32_t cTime) {
  IS_RIP rip;
  std::memset(&rip, 0, sizeof(rip));
  rip.Size = sizeof(IS_RIP);
  rip.Type = ISP_RIP;
  rip.ReqI = reqi;
  rip.Paused = 0;
  rip.CTime = cTime;
  rip.TTime = 360000;
  return sim.sendRecord(rip);
}

bool isButton(const SimPacket& p) { return p.type() == ISP_BTN; }

bool isClear(const SimPacket& p) {
  return p.type() == ISP_BFN && p.byte3() == BFN_CLEAR;
}

bool isCameraSend(const SimPacket& p) {
  return p.type() == ISP_CPP && p.reqi() == 0;
}

std::string buttonText(const SimPacket& p) {
  return fieldText(p, offsetof(IS_BTN, Text));
}

std::string messageText(const SimPacket& p) {
  return fieldText(p, offsetof(IS_MSL, Msg));
}
