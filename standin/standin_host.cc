/*
 * Serves programs from one thread that alternates between waiting for a connection and pumping the
 * world for the one it has. The link state under mu_ is what other threads read through
 * waitGreeted(), linkEnded() and endReason(). A link ends through endLink(), called by the loop
 * when the world gives it up, or by stop() once the loop has finished.
 */
#include "standin_host.h"

#include <chrono>

namespace {

// How often the world is pumped while a program is connected; waiting for
// a newcomer on the listener doubles as the pause between pumps.
constexpr int kPumpMillis = 10;
// How long one wait for a program lasts before the loop looks again.
constexpr int kAcceptMillis = 100;

}  // namespace

void Console::line(const std::string& text) {
  std::lock_guard<std::mutex> lock(mu_);
  *out_ << text << std::endl;
}

void Console::write(const std::string& text) {
  std::lock_guard<std::mutex> lock(mu_);
  *out_ << text << std::flush;
}

StandInHost::StandInHost(StandInSim* sim, StandInWorld* world, Console* console,
                         bool serve_again)
    : sim_(sim), world_(world), console_(console), serve_again_(serve_again) {}

StandInHost::~StandInHost() { stop("the stand-in stopped"); }

// Call it once: assigning to a thread that is still joinable ends the process, and after stop()
// the loop would return at once.
void StandInHost::start() { thread_ = std::thread(&StandInHost::loop, this); }

// Must not be called on the serving thread, which would then join itself. The join comes before
// endLink(), so the loop is no longer using the world or the connection when the link is cut. A
// second call finds nothing to join.
void StandInHost::stop(const std::string& why) {
  stopping_ = true;
  if (thread_.joinable())
    thread_.join();
  if (sim_->connected())
    endLink(why);
}

bool StandInHost::waitGreeted(int timeout_ms) {
  auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < deadline) {
    if (world_->status().connected)
      return true;
    if (linkEnded())
      return false;
    sockcompat::sleepMillis(10);
  }
  // Catches a handshake that came during the last sleep, and is the only look when the timeout is
  // zero.
  return world_->status().connected;
}

bool StandInHost::linkEnded() const {
  std::lock_guard<std::mutex> lock(mu_);
  return link_ended_;
}

std::string StandInHost::endReason() const {
  std::lock_guard<std::mutex> lock(mu_);
  return end_reason_;
}

void StandInHost::endLink(const std::string& why) {
  // Asked before the world is told of the close, while the status still describes this link.
  bool greeted = world_->status().connected;
  world_->connectionClosed(why);
  sim_->dropConnection();
  console_->line("== disconnected: " + why);
  std::lock_guard<std::mutex> lock(mu_);
  // When serving again, a link that ended before its handshake is not counted, so waitGreeted()
  // goes on waiting for the next program. When serving once no other will come, so any end counts
  // and the wait stops early.
  if (greeted || !serve_again_) {
    link_ended_ = true;
    end_reason_ = why;
  }
  cv_.notify_all();
}

void StandInHost::loop() {
  while (!stopping_) {
    if (!sim_->connected()) {
      world_->pump(nullptr);  // the replay runs on while nobody watches
      bool may_serve;
      {
        std::lock_guard<std::mutex> lock(mu_);
        may_serve = serve_again_ || !served_;
      }
      if (!may_serve) {
        // The one program has been served; the loop only keeps the world running until stop(), and
        // sleeps so as not to spin.
        sockcompat::sleepMillis(kAcceptMillis);
        continue;
      }
      sim_->accept(kAcceptMillis, [this] {
        {
          std::lock_guard<std::mutex> lock(mu_);
          served_ = true;
          link_ended_ = false;
        }
        console_->line("== connected: a program connected to 127.0.0.1:" +
                       std::to_string(sim_->port()));
      });
      continue;
    }
    std::string why;
    if (!world_->pump(&why)) {
      endLink(why);
      continue;
    }
    if (sim_->refuseNewcomer(kPumpMillis))
      console_->line(
          "== refused: a second program tried to connect; the stand-in "
          "serves one program at a time");
  }
}
