#include "obs_server.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <utility>

#include "sockcompat.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int kStartWaitMs = 30000;
constexpr int kTermWaitMs = 5000;
constexpr const char* kProfile = "Shotwright";

// A TCP port that nothing listens on now, or 0. OBS's server listens on
// every address, not only the loopback, so the port is picked among those
// free on all of them.
std::uint16_t freePort() {
  int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0)
    return 0;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_ANY);
  addr.sin_port = 0;
  socklen_t len = sizeof(addr);
  std::uint16_t port = 0;
  if (bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0 &&
      getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
    port = ntohs(addr.sin_port);
  close(s);
  return port;
}

// Whether something accepts a TCP connection on 127.0.0.1:|port|.
bool accepts(std::uint16_t port) {
  sockcompat::Socket s = sockcompat::openTcp();
  bool connected = sockcompat::connect(s, htonl(INADDR_LOOPBACK), port);
  sockcompat::close(s);
  return connected;
}

// Reads the state and the process group from |file|, a /proc stat file:
// "pid (name) state ppid pgrp ...", where the name may hold anything.
// False when it cannot, as when the process has gone.
bool readStat(const fs::path& file, char* state, long* group) {
  std::ifstream in(file);
  std::string stat;
  std::getline(in, stat);
  std::size_t nameEnd = stat.rfind(')');
  if (nameEnd == std::string::npos)
    return false;
  std::istringstream fields(stat.substr(nameEnd + 1));
  long parent;
  return static_cast<bool>(fields >> *state >> parent >> *group);
}

// Whether a process of |group| is alive. The X server and OBS are children
// of xvfb-run, not of this process, so once xvfb-run has ended nothing here
// can wait for them; /proc shows them. Each thread counts: a process whose
// first thread has ended shows as a zombie while its other threads, which
// still hold its sockets, wind up.
bool groupAlive(pid_t group) {
  std::error_code ec;
  for (fs::directory_iterator it("/proc", ec), end; !ec && it != end;
       it.increment(ec)) {
    std::string name = it->path().filename().string();
    char state;
    long processGroup;
    if (name.find_first_not_of("0123456789") != std::string::npos ||
        !readStat(it->path() / "stat", &state, &processGroup) ||
        processGroup != group)
      continue;
    std::error_code taskError;
    for (fs::directory_iterator task(it->path() / "task", taskError);
         !taskError && task != end; task.increment(taskError)) {
      if (readStat(task->path() / "stat", &state, &processGroup) &&
          state != 'Z' && state != 'X')
        return true;
    }
  }
  return false;
}

bool writeFile(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  return static_cast<bool>(out.flush());
}

// The environment OBS runs in: this one, with the home, the temporary
// folders and the desktop session all replaced by the throwaway home, so
// that OBS reads and writes nothing of the user's and meets no desktop of
// theirs. xvfb-run sets DISPLAY and XAUTHORITY itself.
std::vector<std::string> obsEnvironment(const std::string& home) {
  static const char* const kReplaced[] = {
      "HOME",           "TMPDIR",          "DISPLAY",
      "XAUTHORITY",     "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS",
      "QT_QPA_PLATFORM"};
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry = *e;
    std::string name = entry.substr(0, entry.find('='));
    bool replaced = name.rfind("XDG_", 0) == 0 ||
                    std::find(std::begin(kReplaced), std::end(kReplaced),
                              name) != std::end(kReplaced);
    if (!replaced)
      env.push_back(entry);
  }
  env.push_back("HOME=" + home);
  // xvfb-run's folder for the X server's key goes here, so that it goes
  // with the home even when xvfb-run is killed before it tidies up.
  env.push_back("TMPDIR=" + home + "/tmp");
  env.push_back("XDG_RUNTIME_DIR=" + home + "/run");
  env.push_back("QT_QPA_PLATFORM=xcb");
  return env;
}

std::vector<char*> pointers(std::vector<std::string>& words) {
  std::vector<char*> out;
  for (std::string& w : words)
    out.push_back(w.data());
  out.push_back(nullptr);
  return out;
}

// Runs in the group's first process, the watchdog, once it has started
// xvfb-run as |child|. Ends the group when the test program has gone (the
// pipe's write end, held only there, has closed); ends itself, with
// xvfb-run's status, when xvfb-run ends. Async-signal-safe calls only: the
// test program may have had other threads when it forked.
[[noreturn]] void watch(int watchFd, pid_t child) {
  for (;;) {
    pollfd parentGone = {watchFd, POLLIN, 0};
    if (poll(&parentGone, 1, 200) > 0) {
      kill(0, SIGTERM);
      _exit(1);
    }
    int status;
    if (waitpid(child, &status, WNOHANG) == child)
      _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 1);
  }
}

}  // namespace

ObsServer::ObsServer(std::string password) : password_(std::move(password)) {
  if (home_.path().empty())
    return;
  std::error_code ec;
  fs::create_directories(recordFolder(), ec);
}

ObsServer::~ObsServer() { kill(); }

bool ObsServer::available() {
  return !findOnPath("obs").empty() && !findOnPath("xvfb-run").empty();
}

std::string ObsServer::recordFolder() const {
  return home_.path().empty() ? std::string() : home_.path() + "/recordings";
}

std::string ObsServer::log() const {
  std::ifstream in(home_.path() + "/obs.log", std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> ObsServer::recordings() const {
  static const char* const kVideo[] = {".mkv", ".mp4", ".mov", ".flv", ".ts"};
  std::vector<std::string> files;
  std::error_code ec;
  for (fs::directory_iterator it(recordFolder(), ec), end; !ec && it != end;
       it.increment(ec)) {
    std::string extension = it->path().extension().string();
    if (it->is_regular_file(ec) &&
        std::find(std::begin(kVideo), std::end(kVideo), extension) !=
            std::end(kVideo))
      files.push_back(it->path().string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

double ObsServer::videoSeconds(const std::string& file) {
  std::vector<std::string> words = {
      "ffprobe",         "-v",  "error",   "-show_entries",
      "format=duration", "-of", "csv=p=0", file};
  std::vector<char*> argv = pointers(words);
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0)
    return -1;
  int devNull = open("/dev/null", O_RDWR | O_CLOEXEC);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(devNull, 0);
    dup2(out[1], 1);
    dup2(devNull, 2);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  close(out[1]);
  if (devNull >= 0)
    close(devNull);
  std::string text;
  char buf[256];
  for (;;) {
    ssize_t got = read(out[0], buf, sizeof(buf));
    if (got < 0 && errno == EINTR)
      continue;
    if (got <= 0)
      break;
    text.append(buf, static_cast<std::size_t>(got));
  }
  close(out[0]);
  if (pid < 0)
    return -1;
  int status;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return -1;
  // "N/A" when the container names no length.
  char* end = nullptr;
  double seconds = std::strtod(text.c_str(), &end);
  return end != text.c_str() ? seconds : -1;
}

// What OBS 29 needs to come up with no dialog and record headless:
// - global.ini, [General] FirstRun=true: OBS has run before. False (or
//   missing) opens the auto-configuration wizard, which blocks recording.
// - [BasicWindow] PreviewEnabled=false: rendering the preview costs more
//   than recording does.
// - the profile's basic.ini, [SimpleOutput] RecQuality other than "Stream":
//   with the streaming encoder shared, OBS cannot pause, and PauseRecord
//   answers success while the recording goes on. RecEncoder=x264_lowcpu
//   encodes with x264's ultrafast preset.
bool ObsServer::writeSettings(std::string* error) const {
  const fs::path home = home_.path();
  const fs::path config = home / ".config/obs-studio";
  const fs::path profile = config / "basic/profiles" / kProfile;
  std::error_code ec;
  fs::create_directories(profile, ec);
  fs::create_directories(home / "tmp", ec);
  // Qt wants the runtime folder to be the user's alone.
  fs::create_directories(home / "run", ec);
  fs::permissions(home / "run", fs::perms::owner_all, ec);

  std::ostringstream global;
  global << "[General]\n"
         << "FirstRun=true\n"
         << "[Basic]\n"
         << "Profile=" << kProfile << "\n"
         << "ProfileDir=" << kProfile << "\n"
         << "[BasicWindow]\n"
         << "SysTrayEnabled=false\n"
         << "PreviewEnabled=false\n"
         << "[OBSWebSocket]\n"
         << "FirstLoad=false\n"
         << "ServerEnabled=true\n"
         << "ServerPort=" << port_ << "\n"
         << "AlertsEnabled=false\n"
         << "AuthRequired=" << (password_.empty() ? "false" : "true") << "\n"
         << "ServerPassword=" << password_ << "\n";

  std::ostringstream basic;
  basic << "[General]\n"
        << "Name=" << kProfile << "\n"
        << "[Output]\n"
        << "Mode=Simple\n"
        << "[SimpleOutput]\n"
        << "FilePath=" << recordFolder() << "\n"
        << "RecFormat=mkv\n"
        << "RecQuality=Small\n"
        << "RecEncoder=x264_lowcpu\n"
        << "[Video]\n"
        << "BaseCX=" << kWidth << "\n"
        << "BaseCY=" << kHeight << "\n"
        << "OutputCX=" << kWidth << "\n"
        << "OutputCY=" << kHeight << "\n"
        << "FPSType=0\n"
        << "FPSCommon=" << kFramesPerSecond << "\n";

  if (ec || !writeFile(config / "global.ini", global.str()) ||
      !writeFile(profile / "basic.ini", basic.str())) {
    *error = "cannot write OBS's settings in " + home.string();
    return false;
  }
  return true;
}

bool ObsServer::launch(std::string* error) {
  std::vector<std::string> words = {
      findOnPath("xvfb-run"), "-a", "-s", "-screen 0 640x360x24", "obs",
      // A killed OBS leaves the mark of an unclean shutdown; another OBS
      // running beside it (another test's) would ask whether to start
      // anyway; a scene's missing file would be asked about.
      "--disable-shutdown-check", "--multi", "--disable-missing-files-check",
      "--minimize-to-tray"};
  std::vector<std::string> env = obsEnvironment(home_.path());
  std::vector<char*> argv = pointers(words);
  std::vector<char*> envp = pointers(env);

  std::string logPath = home_.path() + "/obs.log";
  int logFd =
      open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  int devNull = open("/dev/null", O_RDONLY | O_CLOEXEC);
  int watchPipe[2];
  if (logFd < 0 || devNull < 0 || pipe2(watchPipe, O_CLOEXEC) != 0) {
    if (logFd >= 0)
      close(logFd);
    if (devNull >= 0)
      close(devNull);
    *error = "cannot open " + logPath;
    return false;
  }

  pid_t pid = fork();
  if (pid == 0) {
    setpgid(0, 0);
    dup2(devNull, 0);
    dup2(logFd, 1);
    dup2(logFd, 2);
    // Nothing of the test program reaches OBS, and the watchdog holds only
    // the read end of its pipe, so that it sees the test program go.
    for (int fd = 3; fd < 1024; ++fd) {
      if (fd != watchPipe[0])
        close(fd);
    }
    pid_t child = fork();
    if (child == 0) {
      close(watchPipe[0]);
      execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
    if (child < 0)
      _exit(127);
    watch(watchPipe[0], child);
  }
  close(logFd);
  close(devNull);
  close(watchPipe[0]);
  if (pid < 0) {
    close(watchPipe[1]);
    *error = "cannot fork";
    return false;
  }
  // Also here, so that kill() finds the group even before the child has
  // made it.
  setpgid(pid, pid);
  group_ = pid;
  reaped_ = false;
  watchFd_ = watchPipe[1];
  return true;
}

bool ObsServer::start(std::string* error) {
  if (group_ >= 0 || port_ != 0) {
    *error = "OBS has been started already";
    return false;
  }
  if (home_.path().empty()) {
    *error = "cannot make a home folder for OBS";
    return false;
  }
  port_ = freePort();
  if (port_ == 0) {
    *error = "no free port for OBS";
    return false;
  }
  if (!writeSettings(error) || !launch(error))
    return false;

  const std::string where = "OBS on port " + std::to_string(port_);
  auto deadline = std::chrono::steady_clock::now() +
                  std::chrono::milliseconds(kStartWaitMs);
  while (!accepts(port_)) {
    std::string failure;
    int status;
    if (waitpid(group_, &status, WNOHANG) == group_) {
      reaped_ = true;
      failure = where + " ended before it opened the port";
    } else if (log().find("Listen failed") != std::string::npos) {
      // Another program took the port between its choice and OBS's start.
      failure = where + " could not listen";
    } else if (std::chrono::steady_clock::now() >= deadline) {
      failure = where + " did not open the port within " +
                std::to_string(kStartWaitMs / 1000) + " s";
    }
    if (!failure.empty()) {
      kill();
      *error = failure + "; its log:\n" + log();
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

bool ObsServer::waitForGroupEnd(int timeoutMs) {
  auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    int status;
    if (!reaped_ && waitpid(group_, &status, WNOHANG) == group_)
      reaped_ = true;
    if (!groupAlive(group_))
      return true;
    if (std::chrono::steady_clock::now() >= deadline)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

void ObsServer::kill() {
  if (group_ < 0)
    return;
  // Once the group is empty its id may name another program's group.
  if (groupAlive(group_)) {
    ::kill(-group_, SIGTERM);
    if (!waitForGroupEnd(kTermWaitMs)) {
      ::kill(-group_, SIGKILL);
      waitForGroupEnd(kTermWaitMs);
    }
  }
  if (!reaped_) {
    int status;
    while (waitpid(group_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  close(watchFd_);
  watchFd_ = -1;
  group_ = -1;
}

bool ObsServer::running() const { return group_ >= 0 && groupAlive(group_); }
