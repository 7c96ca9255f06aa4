// The stand-in program's serving loop and its console.
//
// StandInHost runs on its own thread: it accepts a program on the
// StandInSim's listening socket, pumps the world every few milliseconds,
// refuses any second program while one is connected, and ends the link when
// the world says it must (the program went away, sent garbage, or stopped
// answering keep-alives). Every such event is said on the console in one
// clear line.
#ifndef SHOTWRIGHT_STANDIN_HOST_H_
#define SHOTWRIGHT_STANDIN_HOST_H_

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "standin_sim.h"
#include "standin_world.h"

// Lines to one output stream from several threads, never mixed.
class Console {
 public:
  explicit Console(std::ostream* out) : out_(out) {}
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // Writes |text| and a newline, and flushes.
  void line(const std::string& text);
  // Writes |text| as it is (for multi-line blocks and prompts), and flushes.
  void write(const std::string& text);

 private:
  std::mutex mu_;  // one writer at a time
  std::ostream* out_;
};

class StandInHost {
 public:
  // Told of the end of a greeted link, once the world has recorded it and
  // the console has said so, with the buttons the program had on the
  // screen.
  typedef std::function<void(const std::vector<ShownButton>& buttons)>
      LinkEndHandler;

  // |serveAgain|: after a program leaves, wait for the next one (the
  // interactive stand-in) or stop serving (a scripted session).
  StandInHost(StandInSim* sim, StandInWorld* world, Console* console,
              bool serveAgain);
  ~StandInHost();

  StandInHost(const StandInHost&) = delete;
  StandInHost& operator=(const StandInHost&) = delete;

  // Set before start(); it runs on the serving thread, or in stop() for
  // the link that stop() cuts off.
  void setLinkEndHandler(LinkEndHandler handler);

  void start();
  // Stops serving; a connected program is cut off with |why| recorded.
  void stop(const std::string& why);

  // Waits until a program has sent its handshake, at most |timeoutMs|.
  bool waitGreeted(int timeoutMs);
  // True once a link that was greeted has ended.
  bool linkEnded() const;
  // Why the last link ended.
  std::string endReason() const;

 private:
  void loop();
  void endLink(const std::string& why);

  StandInSim* const sim_;
  StandInWorld* const world_;
  Console* const console_;
  const bool serveAgain_;
  LinkEndHandler onLinkEnd_;  // set before the thread starts

  std::atomic<bool> stopping_{false};
  std::thread thread_;

  mutable std::mutex mu_;       // guards the two below
  std::condition_variable cv_;  // signalled when a link ends
  bool linkEnded_ = false;      // a greeted link has ended
  std::string endReason_;       // why it ended
  bool served_ = false;         // a program was accepted
};

#endif  // SHOTWRIGHT_STANDIN_HOST_H_
