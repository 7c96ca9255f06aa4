/*
 * Keeps a replay time that runs on the wall clock and answers a simulated simulator's replay and
 * camera requests from it. Each change to the clock is stamped with the milliseconds since its
 * creation, and a read works out the position from that stamp, so nothing ticks in between.
 * Requests arrive through the responder set in the model's constructor, while a test may move the
 * same clock from its own thread. The clock and the model's view and silence have separate
 * mutexes.
 */
#include "replay_model.h"

#include <limits>

#include "insim_ids.h"
#include "packet_builders.h"

namespace {

// The replay has no end here; the clock clamps at the largest time.
constexpr std::uint32_t kEndless = std::numeric_limits<std::uint32_t>::max();

}  // namespace

SteadyReplayClock::SteadyReplayClock()
    : origin_(std::chrono::steady_clock::now()), clock_(kEndless) {
  clock_.pause(0);
}

std::int64_t SteadyReplayClock::msNow() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now() - origin_)
      .count();
}

std::uint32_t SteadyReplayClock::now() const {
  std::lock_guard<std::mutex> lock(mu_);
  // The time is taken under the lock, so it can't be older than that of a change already made.
  return clock_.at(msNow());
}

void SteadyReplayClock::seek(std::uint32_t hundredths) {
  std::lock_guard<std::mutex> lock(mu_);
  clock_.seek(msNow(), hundredths);
}

void SteadyReplayClock::setPlaying(bool playing) {
  std::lock_guard<std::mutex> lock(mu_);
  if (playing)
    clock_.resume(msNow());
  else
    clock_.pause(msNow());
}

void SteadyReplayClock::standAt(std::uint32_t hundredths) {
  std::lock_guard<std::mutex> lock(mu_);
  // One reading serves both steps: at speed 8, a millisecond between them would move a playing
  // replay 0.8 hundredths past the target.
  std::int64_t now = msNow();
  clock_.seek(now, hundredths);
  clock_.pause(now);
}

void SteadyReplayClock::playFrom(std::uint32_t hundredths) {
  std::lock_guard<std::mutex> lock(mu_);
  std::int64_t now = msNow();
  clock_.seek(now, hundredths);
  clock_.resume(now);
}

void SteadyReplayClock::setSpeed(float speed) {
  std::lock_guard<std::mutex> lock(mu_);
  clock_.setSpeed(msNow(), speed);
}

void SteadyReplayClock::holdBack(std::chrono::steady_clock::duration length) {
  std::lock_guard<std::mutex> lock(mu_);
  std::int64_t now = msNow();
  clock_.pause(now);
  clock_.resume(
      now +
      std::chrono::duration_cast<std::chrono::milliseconds>(length).count());
}

std::chrono::steady_clock::time_point SteadyReplayClock::reaches(
    std::uint32_t hundredths) const {
  std::lock_guard<std::mutex> lock(mu_);
  std::int64_t at = clock_.reaches(hundredths);
  // Tested before the sum below, which would overflow with the largest value.
  if (at == std::numeric_limits<std::int64_t>::max())
    return std::chrono::steady_clock::time_point::max();
  return origin_ + std::chrono::milliseconds(at);
}

ReplayModel::ReplayModel(StandInSim* sim) : view_(makeView(0)) {
  sim->setResponder(
      [this](StandInSim& s, const SimPacket& p) { respond(s, p); });
}

void ReplayModel::setReplayTime(std::uint32_t hundredths) {
  clock_.seek(hundredths);
}

std::uint32_t ReplayModel::replayTime() const { return clock_.now(); }

void ReplayModel::setRunning(bool running) { clock_.setPlaying(running); }

void ReplayModel::setSpeed(float speed) { clock_.setSpeed(speed); }

std::chrono::steady_clock::time_point ReplayModel::reaches(
    std::uint32_t hundredths) const {
  return clock_.reaches(hundredths);
}

void ReplayModel::setView(const IS_CPP& view) {
  std::lock_guard<std::mutex> lock(mu_);
  view_ = view;
}

void ReplayModel::setSilent(bool silent) {
  std::lock_guard<std::mutex> lock(mu_);
  silent_ = silent;
}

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
      // Copied out so that mu_ isn't held while sending.
      std::lock_guard<std::mutex> lock(mu_);
      view = view_;
    }
    sendCpp(sim, packet.reqi(), view);
  } else if (packet.type() == ISP_RIP && packet.reqi() == kSeekReqI) {
    IS_RIP seek = packet.as<IS_RIP>();
    // The clock moves before the answer goes out, so whoever has seen the answer finds the replay
    // already there.
    clock_.standAt(seek.CTime);
    sendRip(sim, kSeekReqI, seek.CTime);
  }
}
