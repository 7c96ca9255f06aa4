// A real web browser for the end-to-end tests of the graphics: Debian's
// Chromium, headless, driven over its DevTools protocol. The protocol goes
// over a pair of pipes (--remote-debugging-pipe: JSON messages, each ended
// by a NUL byte) rather than a WebSocket, so that no port is opened for it
// and nothing else on the machine can reach it.
//
// One page, of a set size, with a transparent background: a screenshot
// shows what OBS's browser source would lay over the video. The browser
// and everything it starts are one process group of their own, which the
// destructor ends; the browser ends too should the test program die.
//
// Linux only (fork, process groups, prctl).
#ifndef SHOTWRIGHT_HEADLESS_BROWSER_H_
#define SHOTWRIGHT_HEADLESS_BROWSER_H_

#include <sys/types.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

class HeadlessBrowser {
 public:
  HeadlessBrowser();
  ~HeadlessBrowser();

  HeadlessBrowser(const HeadlessBrowser&) = delete;
  HeadlessBrowser& operator=(const HeadlessBrowser&) = delete;

  // The browser's program (chromium or chromium-browser on the PATH), or
  // empty when there is none.
  static std::string program();

  // Starts the browser with a throwaway profile and opens one blank page
  // of |width| x |height| pixels with a transparent background. False with
  // |error| set when it cannot; whatever it started has then been ended.
  // Once only.
  bool start(int width, int height, std::string* error);

  // Loads |url| into the page and waits up to 10 s for its load event.
  bool navigate(const std::string& url, std::string* error);

  // The value of the JavaScript |expression| in the page, as JSON; a
  // promise is waited for. False with |error| set when it throws or the
  // browser does not answer within 10 s.
  bool evaluate(const std::string& expression, nlohmann::json* value,
                std::string* error);

  // The page as a PNG image, transparent where nothing is drawn.
  bool screenshot(std::string* png, std::string* error);

  // Ends the browser and everything it started. Returns when none is left.
  void kill();

  // What the browser wrote to its standard output and error.
  std::string log() const;

 private:
  // Sends |method| with |params| (to the page unless |toBrowser|) and
  // waits for its answer's result; events on the way are dropped.
  bool command(const std::string& method, const nlohmann::json& params,
               nlohmann::json* result, std::string* error,
               bool toBrowser = false);
  // The next whole message from the browser, waiting up to |timeoutMs|.
  bool nextMessage(nlohmann::json* message, int timeoutMs, std::string* error);

  std::filesystem::path profile_;  // the throwaway profile, and its log
  pid_t pid_ = -1;                 // the browser, leader of its group
  int toBrowser_ = -1;             // the browser reads commands here
  int fromBrowser_ = -1;           // and writes its answers here
  std::string pending_;            // bytes read, not yet a whole message
  std::string sessionId_;          // the page's session
  int lastId_ = 0;                 // the last command's id
};

#endif  // SHOTWRIGHT_HEADLESS_BROWSER_H_
