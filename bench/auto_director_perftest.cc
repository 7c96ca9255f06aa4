// What the auto director costs: one scoring pass over 40 candidates, one
// whole decision (the candidates picked from the latest reports, scored,
// the rules applied), and how late the timer's ticks end with auto mode on
// against play mode, measured side by side in one run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <iostream>
#include <streambuf>
#include <thread>
#include <vector>

#include "auto_director_core.h"
#include "director.h"
#include "perf_feed.h"
#include "sockcompat.h"

namespace {

constexpr int kRaceCars = 40;

// A race of |count| cars along a line at 40 m/s, P1 ahead: pairs 8 m apart
// (a 0.2 s battle), the pairs 40 m apart (none), so that half the cars are
// in a battle.
std::vector<CompCar> raceCars(int count) {
  std::vector<CompCar> cars;
  double x = 0;
  for (int i = 0; i < count; ++i) {
    CompCar car{};
    car.PLID = static_cast<byte>(i + 1);
    car.Position = static_cast<byte>(i + 1);
    car.X = static_cast<std::int32_t>(x * 65536);
    car.Speed = static_cast<word>(40 * 327.68);
    cars.push_back(car);
    x -= i % 2 == 0 ? 8 : 40;
  }
  cars.front().Info |= kCciFirst;
  cars.back().Info |= kCciLast;
  return cars;
}

void BM_ScoreCandidates(benchmark::State& state) {
  std::vector<ScoreInput> inputs;
  for (const CompCar& car : raceCars(static_cast<int>(state.range(0)))) {
    inputs.push_back(ScoreInput{car.PLID, car.Position, car.X / 65536.0, 0.0,
                                0.0, car.Speed / 327.68, car.PLID == 30,
                                car.PLID % 7 == 0});
  }
  std::vector<CarScore> scores;
  for (auto _ : state) {
    scoreCandidates(inputs, &scores);
    benchmark::DoNotOptimize(scores.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ScoreCandidates)->Arg(kRaceCars)->UseRealTime();

// One decision of a running auto director that keeps its car: every tick
// but the few that switch costs this.
void BM_AutoDecide(benchmark::State& state) {
  RaceState race;
  AutoDirectorCore core;
  std::vector<CompCar> cars = raceCars(static_cast<int>(state.range(0)));
  for (std::size_t at = 0; at < cars.size(); at += 8)
    race.carReports(cars.data() + at,
                    std::min<std::size_t>(8, cars.size() - at));
  core.addPreferred("car 2");
  core.begin();
  core.decide(race, 0);
  ReplayMs now = 0;
  for (auto _ : state) {
    // Time stands still: no rule's time runs out, and each pass does the
    // whole work of a tick that keeps its car.
    std::optional<AutoShot> shot = core.decide(race, now);
    benchmark::DoNotOptimize(shot);
  }
}
BENCHMARK(BM_AutoDecide)->Arg(kRaceCars)->UseRealTime();

// Takes every console line without a cost beyond the call.
class NullBuffer : public std::streambuf {
 protected:
  int overflow(int c) override { return c; }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

// The stream of one replay-time answer: CTime |ctime|.
std::vector<std::uint8_t> replayAnswer(std::uint32_t ctime) {
  IS_RIP rip = zeroed<IS_RIP>();
  rip.Size = sizeof(IS_RIP);
  rip.Type = ISP_RIP;
  rip.ReqI = kReplayTimeReqI;
  rip.CTime = ctime;
  const std::uint8_t* p = reinterpret_cast<const std::uint8_t*>(&rip);
  return std::vector<std::uint8_t>(p, p + sizeof(rip));
}

// The stream of one report round of |cars|.
std::vector<std::uint8_t> reportRound(const std::vector<CompCar>& cars) {
  std::vector<std::uint8_t> stream;
  for (std::size_t at = 0; at < cars.size(); at += 8) {
    IS_MCI mci = zeroed<IS_MCI>();
    const std::size_t count = std::min<std::size_t>(8, cars.size() - at);
    mci.Size =
        static_cast<byte>(offsetof(IS_MCI, Info) + count * sizeof(CompCar));
    mci.Type = ISP_MCI;
    mci.NumC = static_cast<byte>(count);
    std::copy_n(cars.begin() + static_cast<std::ptrdiff_t>(at), count,
                mci.Info);
    const std::uint8_t* p = reinterpret_cast<const std::uint8_t*>(&mci);
    stream.insert(stream.end(), p, p + mci.Size);
  }
  return stream;
}

// Switches to |newMode| as its command would, with what each needs to work
// on every tick: play mode a camera due on every tick (1 s apart, ahead of
// the replay), auto mode the race.
void enterMode(int newMode, std::uint32_t replayTime) REQUIRES(directorLock) {
  if (newMode == kAutoMode) {
    beginAutoMode();
    return;
  }
  endAutoMode();
  myCameras.clear();
  for (std::uint32_t i = 0; i < 200; ++i) {
    savedCamera cam{};
    cam.timeStamp = replayTime + 50 + 100 * i;
    cam.CPP.Size = sizeof(IS_CPP);
    cam.CPP.Type = ISP_CPP;
    myCameras.push_back(cam);
  }
  currentCamera = 0;
  mode = kPlayMode;
  showGUI = false;
}

double percentile(std::vector<double> v, double p) {
  if (v.empty())
    return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(p * v.size()))];
}

// The tick as the timer thread runs it, on the same grid and with the same
// sleep, against a packet loop that handles a replay-time answer every
// 25 ms and a 40-car report round every 50 ms. A tick's lateness is from
// its mark to the end of its work, the lock's wait included. Blocks of
// 40 ticks alternate between play and auto mode, so that both meet the
// machine alike.
void BM_TickLateness(benchmark::State& state) {
  PerfFeed* feed = programFeed();
  if (feed == nullptr) {
    state.SkipWithError("no loopback connection");
    return;
  }
  constexpr int kBlocks = 4;  // per mode
  constexpr int kTicksPerBlock = 40;
  std::vector<double> lateness[2];  // play, auto; microseconds
  // Play mode's ticks write their console lines; they go nowhere here.
  NullBuffer nowhere;
  std::streambuf* console = std::cout.rdbuf(&nowhere);
  {
    MutexLock lock(&directorLock);
    resetDirectorState();
  }
  const std::vector<CompCar> cars = raceCars(kRaceCars);
  const std::vector<std::uint8_t> round = reportRound(cars);

  for (auto _ : state) {
    std::atomic<bool> done{false};
    // The simulator's side: answers and reports on their own clocks.
    std::thread simulator([&] {
      std::uint32_t ctime = 0;
      for (int step = 0; !done.load(); ++step) {
        std::vector<std::uint8_t> bytes = replayAnswer(ctime);
        if (step % 2 == 0)
          bytes.insert(bytes.end(), round.begin(), round.end());
        if (!feed->send(bytes.data(), bytes.size()))
          return;
        ctime += 2;  // 25 ms, rounded down to hundredths as the replay does
        if (step % 2 == 1)
          ctime += 1;
        sockcompat::sleepMillis(25);
      }
    });
    // The packet loop.
    std::thread loop([&] {
      while (!done.load()) {
        if (insim.next_packet() != 0)
          return;
        MutexLock lock(&directorLock);
        dispatchPacket();
      }
    });

    auto mark = std::chrono::steady_clock::now();
    for (int block = 0; block < 2 * kBlocks; ++block) {
      const int which = block % 2;
      {
        MutexLock lock(&directorLock);
        enterMode(which == 0 ? kPlayMode : kAutoMode, currentReplayTime);
      }
      for (int tick = 0; tick < kTicksPerBlock; ++tick) {
        mark =
            nextTickMark(mark, std::chrono::steady_clock::now(), kTickPeriod);
        sockcompat::sleepUntil(mark);
        {
          MutexLock lock(&directorLock);
          playbackTick();
        }
        lateness[which].push_back(std::chrono::duration<double, std::micro>(
                                      std::chrono::steady_clock::now() - mark)
                                      .count());
      }
    }
    done = true;
    simulator.join();
    // The loop waits for a packet: one more answer ends its wait.
    std::vector<std::uint8_t> last = replayAnswer(0);
    feed->send(last.data(), last.size());
    loop.join();
  }
  {
    MutexLock lock(&directorLock);
    endAutoMode();
    resetDirectorState();
  }
  std::cout.rdbuf(console);
  state.counters["play_median_us"] = percentile(lateness[0], 0.5);
  state.counters["play_p99_us"] = percentile(lateness[0], 0.99);
  state.counters["auto_median_us"] = percentile(lateness[1], 0.5);
  state.counters["auto_p99_us"] = percentile(lateness[1], 0.99);
}
BENCHMARK(BM_TickLateness)->Iterations(1)->Repetitions(1)->UseRealTime();

}  // namespace
