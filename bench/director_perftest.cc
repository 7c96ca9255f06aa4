// How the director's cost grows: a redraw of the button panel with 0, 10
// and 100 saved cameras (time, and bytes sent), the handling of one report
// round of 8, 40 and 80 cars with the tracking camera on, from the packets'
// arrival on the connection to the camera move sent, and a tick's work in
// path mode with 1000 saved cameras, the view sent.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "director.h"
#include "perf_feed.h"
#include "standin_cars.h"

namespace {

void fillCameras(std::size_t count) REQUIRES(directorLock) {
  myCameras.clear();
  for (std::size_t i = 0; i < count; ++i) {
    savedCamera cam{};
    cam.timeStamp = static_cast<std::uint32_t>(1000 + 100 * i);
    cam.CPP.Size = sizeof(IS_CPP);
    cam.CPP.Type = ISP_CPP;
    myCameras.push_back(cam);
  }
}

void BM_Redraw(benchmark::State& state) {
  PerfFeed* feed = programFeed();
  if (feed == nullptr) {
    state.SkipWithError("no loopback connection");
    return;
  }
  MutexLock lock(&directorLock);
  resetDirectorState();
  fillCameras(static_cast<std::size_t>(state.range(0)));
  currentCamera = 3;
  std::uint64_t before = feed->settledDrained();
  for (auto _ : state)
    makeButtons();
  std::uint64_t sent = feed->settledDrained() - before;
  state.counters["bytes_per_redraw"] =
      static_cast<double>(sent) / static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<std::int64_t>(sent));
  resetDirectorState();
}
BENCHMARK(BM_Redraw)->Arg(0)->Arg(10)->Arg(100)->UseRealTime();

void BM_ReportRound(benchmark::State& state) {
  PerfFeed* feed = programFeed();
  if (feed == nullptr) {
    state.SkipWithError("no loopback connection");
    return;
  }
  const int carCount = static_cast<int>(state.range(0));
  CarPath cars(carCount);
  // The stream of one round, as the simulator writes it.
  std::vector<std::uint8_t> round;
  std::vector<IS_MCI> packets = cars.reportRound(500);
  for (const IS_MCI& mci : packets) {
    const std::uint8_t* p = reinterpret_cast<const std::uint8_t*>(&mci);
    round.insert(round.end(), p, p + mci.Size);
  }
  {
    MutexLock lock(&directorLock);
    resetDirectorState();
    isTracking = true;
    // The viewed car is the last one reported, so that every packet of the
    // round is searched.
    lookAt = carCount;
    camX = camY = 0;
    camH = 10 * 65536;
  }
  std::uint64_t before = feed->settledDrained();
  for (auto _ : state) {
    if (!feed->send(round.data(), round.size())) {
      state.SkipWithError("write failed");
      break;
    }
    for (std::size_t i = 0; i < packets.size(); ++i) {
      int rc = insim.next_packet();
      MutexLock lock(&directorLock);
      if (rc != 0) {
        state.SkipWithError("next_packet failed");
        break;
      }
      dispatchPacket();
    }
  }
  std::uint64_t sent = feed->settledDrained() - before;
  state.counters["moves_bytes_per_round"] =
      static_cast<double>(sent) / static_cast<double>(state.iterations());
  MutexLock lock(&directorLock);
  resetDirectorState();
}
BENCHMARK(BM_ReportRound)->Arg(8)->Arg(40)->Arg(80)->UseRealTime();

// The list stays as it is from tick to tick, as it does while the replay
// plays: each tick checks it, looks up the view and sends it.
void BM_PathTick(benchmark::State& state) {
  PerfFeed* feed = programFeed();
  if (feed == nullptr) {
    state.SkipWithError("no loopback connection");
    return;
  }
  MutexLock lock(&directorLock);
  resetDirectorState();
  fillCameras(static_cast<std::size_t>(state.range(0)));
  for (std::size_t i = 0; i < myCameras.size(); ++i)
    myCameras[i].CPP.Pos.x = static_cast<std::int32_t>(i % 9) * 65536 * 20;
  mode = kPathMode;
  // Half way along, with the replay playing on from there.
  replayEstimate.report(myCameras[myCameras.size() / 2].timeStamp,
                        std::chrono::steady_clock::now());
  pathModeTick();  // the first tick makes the path
  std::uint64_t before = feed->settledDrained();
  for (auto _ : state)
    pathModeTick();
  std::uint64_t sent = feed->settledDrained() - before;
  state.counters["bytes_per_tick"] =
      static_cast<double>(sent) / static_cast<double>(state.iterations());
  resetDirectorState();
}
BENCHMARK(BM_PathTick)->Arg(1000)->UseRealTime();

}  // namespace
