/*
 * Runs Chromium as a child process and exchanges NUL-ended JSON messages with it over two pipes.
 * start() makes the profile folder, forks the browser and opens a page, whose session id later
 * page commands carry; navigate(), evaluate() and screenshot() therefore need a successful start()
 * first. Each of them goes through command(), which writes a numbered request and reads with
 * nextMessage() until the answer with that number turns up. Bytes read past the end of one message
 * stay in pending_ for the next call. kill() closes the pipes and ends the process group, and the
 * destructor then deletes the profile.
 */
#include "headless_browser.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>
#include <websocketpp/base64/base64.hpp>

#include "process_runner.h"

using Json = nlohmann::json;

namespace {

// Limits one wait as a whole, not each message in it. navigate() uses it twice in turn, for the
// command's answer and then for the load event, so it can take up to 20 s.
constexpr int kAnswerWaitMs = 10000;

// The file descriptors the browser reads its commands from and writes its
// answers to, as --remote-debugging-pipe has them.
constexpr int kBrowserReads = 3;
constexpr int kBrowserWrites = 4;

}  // namespace

HeadlessBrowser::HeadlessBrowser() = default;

HeadlessBrowser::~HeadlessBrowser() {
  // The browser has to be gone before its profile is deleted, or it could still be writing files
  // there.
  kill();
  if (!profile_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(profile_, ignored);
  }
}

// Gives the bare name, not a path: execvp() in start() looks it up on the PATH again. With both
// installed, "chromium" wins.
std::string HeadlessBrowser::program() {
  for (const char* name : {"chromium", "chromium-browser"})
    if (!findOnPath(name).empty())
      return name;
  return "";
}

bool HeadlessBrowser::start(int width, int height, std::string* error) {
  const std::string browser = program();
  if (browser.empty()) {
    *error = "no chromium on the PATH";
    return false;
  }
  char folder[] = "/tmp/shotwright-browser-XXXXXX";
  if (mkdtemp(folder) == nullptr) {
    *error = "no folder for the browser's profile";
    return false;
  }
  // Set only once the folder exists, so the destructor never deletes a folder that was not made
  // here.
  profile_ = folder;
  const std::string logPath = (profile_ / "browser.log").string();
  std::vector<std::string> words = {
      browser,
      "--headless",
      "--no-sandbox",
      "--disable-gpu",
      "--remote-debugging-pipe",
      "--user-data-dir=" + (profile_ / "profile").string(),
      "--no-first-run",
      "--no-default-browser-check",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
      "--disable-extensions",
      "--hide-scrollbars",
      "--mute-audio",
      "--window-size=" + std::to_string(width) + "," + std::to_string(height),
      "about:blank"};
  // These pointers lead into the strings of |words|, which must stay unchanged until the child has
  // called execvp(). The list is built before the fork, so the child has no memory to allocate for
  // it.
  std::vector<char*> argv;
  for (std::string& w : words)
    argv.push_back(w.data());
  argv.push_back(nullptr);

  int commands[2];
  int answers[2];
  if (pipe2(commands, O_CLOEXEC) != 0)
    return false;
  if (pipe2(answers, O_CLOEXEC) != 0) {
    close(commands[0]);
    close(commands[1]);
    return false;
  }
  const pid_t parent = getpid();
  pid_ = fork();
  if (pid_ < 0) {
    *error = "fork failed";
    return false;
  }
  if (pid_ == 0) {
    // Parent and child both set the group, since either may run first: the group must exist before
    // kill() signals it.
    setpgid(0, 0);
    // The browser goes when the test program does.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The death signal is sent only for a parent that dies after prctl(). Had it died earlier, the
    // child would already have another parent and would never be told.
    if (getppid() != parent)
      _exit(127);
    const int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int null = open("/dev/null", O_RDONLY);
    // The pipes move to fds above 4 first, so that dup2 cannot overwrite
    // one with the other.
    const int reads = fcntl(commands[0], F_DUPFD, 10);
    const int writes = fcntl(answers[1], F_DUPFD, 10);
    dup2(null, 0);
    dup2(log, 1);
    dup2(log, 2);
    // dup2() leaves the new descriptor without close-on-exec, so 3 and 4 survive execvp() although
    // the pipes were made with O_CLOEXEC.
    dup2(reads, kBrowserReads);
    dup2(writes, kBrowserWrites);
    for (int fd = kBrowserWrites + 1; fd < 1024; ++fd)
      close(fd);
    // Returns only on failure. The child's exit then closes its pipe ends, and the parent's first
    // command fails rather than waiting out its time.
    execvp(argv[0], argv.data());
    _exit(127);
  }
  setpgid(pid_, pid_);
  // The parent drops the child's ends: while it held a write end of the answers itself, read()
  // would never report that the browser had ended.
  close(commands[0]);
  close(answers[1]);
  toBrowser_ = commands[1];
  fromBrowser_ = answers[0];

  // These two commands go to the browser itself, as there is no page session yet: the first gives
  // the page's target id, the second trades it for the session id.
  Json result;
  if (!command("Target.createTarget", {{"url", "about:blank"}}, &result, error,
               true))
    return false;
  const std::string target = result.value("targetId", "");
  if (!command("Target.attachToTarget",
               {{"targetId", target}, {"flatten", true}}, &result, error, true))
    return false;
  sessionId_ = result.value("sessionId", "");
  // Page.enable turns on the page's events, among them the load event navigate() waits for. A
  // scale factor of 1 makes one page pixel one image pixel, so a 1920 x 1080 page gives a 1920 x
  // 1080 screenshot.
  return command("Page.enable", Json::object(), &result, error) &&
         command("Emulation.setDeviceMetricsOverride",
                 {{"width", width},
                  {"height", height},
                  {"deviceScaleFactor", 1},
                  {"mobile", false}},
                 &result, error) &&
         command("Emulation.setDefaultBackgroundColorOverride",
                 {{"color", {{"r", 0}, {"g", 0}, {"b", 0}, {"a", 0}}}}, &result,
                 error);
}

bool HeadlessBrowser::navigate(const std::string& url, std::string* error) {
  Json result;
  if (!command("Page.navigate", {{"url", url}}, &result, error))
    return false;
  if (result.contains("errorText")) {
    *error = url + ": " + result["errorText"].get<std::string>();
    return false;
  }
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::milliseconds(kAnswerWaitMs);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    Json message;
    if (left.count() <= 0 ||
        !nextMessage(&message, static_cast<int>(left.count()), error)) {
      *error = url + " did not load: " + *error;
      return false;
    }
    if (message.value("method", "") == "Page.loadEventFired")
      return true;
  }
}

bool HeadlessBrowser::evaluate(const std::string& expression, Json* value,
                               std::string* error) {
  // A script that throws still gets a normal answer, with the exception inside it, hence the
  // second check below. An expression without a JSON value, such as undefined, yields null.
  Json result;
  if (!command("Runtime.evaluate",
               {{"expression", expression},
                {"returnByValue", true},
                {"awaitPromise", true}},
               &result, error))
    return false;
  if (result.contains("exceptionDetails")) {
    *error = "the page threw: " + result["exceptionDetails"].dump();
    return false;
  }
  *value = result["result"].value("value", Json());
  return true;
}

bool HeadlessBrowser::screenshot(std::string* png, std::string* error) {
  Json result;
  if (!command("Page.captureScreenshot", {{"format", "png"}}, &result, error))
    return false;
  *png = websocketpp::base64_decode(result.value("data", ""));
  return true;
}

bool HeadlessBrowser::command(const std::string& method, const Json& params,
                              Json* result, std::string* error,
                              bool toBrowser) {
  if (toBrowser_ < 0) {
    *error = "the browser is not running";
    return false;
  }
  // Numbers are not reused, so a late answer to a command that timed out cannot pass for this
  // one's.
  const int id = ++lastId_;
  Json message = {{"id", id}, {"method", method}, {"params", params}};
  if (!toBrowser)
    message["sessionId"] = sessionId_;
  std::string bytes = message.dump();
  // JSON text escapes control characters, so a raw NUL can only be the end of a message.
  bytes.push_back('\0');
  std::size_t sent = 0;
  // write() may take only part of a long message, such as a script carrying a whole screenshot;
  // the loop sends the rest.
  while (sent < bytes.size()) {
    const ssize_t n =
        write(toBrowser_, bytes.data() + sent, bytes.size() - sent);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0) {
      *error = method + ": the browser's pipe closed";
      return false;
    }
    sent += static_cast<std::size_t>(n);
  }
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::milliseconds(kAnswerWaitMs);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    Json answer;
    if (left.count() <= 0) {
      *error = method + ": no answer from the browser";
      return false;
    }
    if (!nextMessage(&answer, static_cast<int>(left.count()), error)) {
      *error = method + ": " + *error;
      return false;
    }
    if (!answer.contains("id") || answer["id"] != id)
      continue;  // an event, or an answer to a command given up on
    if (answer.contains("error")) {
      *error = method + ": " + answer["error"].dump();
      return false;
    }
    *result = answer.value("result", Json::object());
    return true;
  }
}

bool HeadlessBrowser::nextMessage(Json* message, int timeoutMs,
                                  std::string* error) {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    // Looks in the buffer before the clock and the pipe, as one read may bring several messages.
    // If {"id":1}, a NUL and {"id" arrive together, the first is returned and the last five bytes
    // wait for their remainder.
    const std::size_t end = pending_.find('\0');
    if (end != std::string::npos) {
      *message = Json::parse(pending_.substr(0, end), nullptr, false);
      pending_.erase(0, end + 1);
      return true;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      *error = "no answer within " + std::to_string(timeoutMs) + " ms";
      return false;
    }
    pollfd readable = {fromBrowser_, POLLIN, 0};
    const int ready = poll(&readable, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR)
      continue;
    // On a timeout the next round finds no time left and reports it there.
    if (ready <= 0)
      continue;
    char buffer[65536];
    const ssize_t got = read(fromBrowser_, buffer, sizeof(buffer));
    if (got < 0 && errno == EINTR)
      continue;
    if (got <= 0) {
      *error = "the browser ended";
      return false;
    }
    pending_.append(buffer, static_cast<std::size_t>(got));
  }
}

void HeadlessBrowser::kill() {
  if (toBrowser_ >= 0)
    close(toBrowser_);
  if (fromBrowser_ >= 0)
    close(fromBrowser_);
  toBrowser_ = fromBrowser_ = -1;
  // Makes a second call harmless, as when the destructor follows an explicit kill(). It also
  // guards the negated id below: -1 would become process 1, and 0 would mean the caller's own
  // group.
  if (pid_ <= 0)
    return;
  ::kill(-pid_, SIGTERM);
  // The browser ends on SIGTERM within a moment; whatever is left after
  // 5 s is killed.
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < deadline) {
    if (waitpid(pid_, nullptr, WNOHANG) == pid_)
      break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ::kill(-pid_, SIGKILL);
  // Collects the leader if it had to be killed; if the loop already did so, this returns at once
  // with an error that doesn't matter.
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

// Still works after kill(), since the log stays in the profile folder until the destructor runs. A
// log that cannot be opened reads as empty.
std::string HeadlessBrowser::log() const {
  std::ifstream in(profile_ / "browser.log");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}
