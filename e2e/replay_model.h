// The replay side of the simulator for the end-to-end tests and the
// benchmark driver: the stand-in's replay clock on the steady clock, and a
// model that answers the program's replay and camera requests from it.
#ifndef SHOTWRIGHT_REPLAY_MODEL_H_
#define SHOTWRIGHT_REPLAY_MODEL_H_

#include <chrono>
#include <cstdint>
#include <mutex>

#include "insim.h"
#include "replay_clock.h"
#include "standin_sim.h"

// The stand-in's ReplayClock running on the steady clock, for a replay that
// the stand-in's reader thread reads while another thread moves it. It
// starts standing at 0 and has no end; it counts whole milliseconds since
// it was made.
//
// Thread safety: every method may be called from any thread.
class SteadyReplayClock {
 public:
  SteadyReplayClock();

  SteadyReplayClock(const SteadyReplayClock&) = delete;
  SteadyReplayClock& operator=(const SteadyReplayClock&) = delete;

  // The replay time now, hundredths.
  std::uint32_t now() const;
  // Moves to |hundredths|; the play state stays.
  void seek(std::uint32_t hundredths);
  void setPlaying(bool playing);
  // Stands at |hundredths|, or plays on from it, from now on.
  void standAt(std::uint32_t hundredths);
  void playFrom(std::uint32_t hundredths);
  // Plays at |speed| replay seconds per wall second from now on.
  void setSpeed(float speed);
  // Stands still for |length| from now, then plays on from where it stood.
  void holdBack(std::chrono::steady_clock::duration length);
  // The moment the playing replay reaches |hundredths|, while nothing
  // changes; time_point::max() when it never does.
  std::chrono::steady_clock::time_point reaches(std::uint32_t hundredths) const;

 private:
  // Whole milliseconds since origin_.
  std::int64_t msNow() const;

  const std::chrono::steady_clock::time_point origin_;
  mutable std::mutex mu_;
  ReplayClock clock_;  // guarded by mu_
};

// The replay side of the simulator, answering on the stand-in's reader
// thread: TINY_RIP gets an IS_RIP at the model's replay time, TINY_SCP an
// IS_CPP of the model's view with the request's ReqI, and a seek (IS_RIP with
// kSeekReqI) moves the replay time, stands the replay and is answered like
// the simulator does. The replay stands unless setRunning(true) is called,
// and then advances with wall time (one hundredth per 10 ms at speed 1).
class ReplayModel {
 public:
  explicit ReplayModel(StandInSim* sim);

  void setReplayTime(std::uint32_t hundredths);
  std::uint32_t replayTime() const;
  void setRunning(bool running);
  void setSpeed(float speed);
  // The moment the running replay reaches |hundredths|, while nothing
  // changes.
  std::chrono::steady_clock::time_point reaches(std::uint32_t hundredths) const;
  void setView(const IS_CPP& view);
  // While silent, requests get no answer, as from a simulator that stalls.
  void setSilent(bool silent);

 private:
  void respond(StandInSim& sim, const SimPacket& packet);

  SteadyReplayClock clock_;
  mutable std::mutex mu_;  // guards the two below
  bool silent_ = false;
  IS_CPP view_;  // ReqI is replaced by each request's
};

#endif  // SHOTWRIGHT_REPLAY_MODEL_H_
