// What path mode's arithmetic costs with 1000 saved cameras: one view on the
// path at a replay time anywhere along it (the span looked up, not scanned),
// and the path made again from the list, which a tick does after the list
// changed.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "camera_path.h"
#include "director.h"

namespace {

// |count| cameras a second or two apart round a loop, a cut every 50, and
// every field in use.
std::vector<savedCamera> loopOf(std::size_t count) {
  std::vector<savedCamera> cameras;
  std::uint32_t stamp = 1000;
  for (std::size_t i = 0; i < count; ++i) {
    savedCamera camera{};
    stamp += 100 + static_cast<std::uint32_t>(i * 37 % 100);
    camera.timeStamp = stamp;
    camera.cut = i % 50 == 49;
    IS_CPP& cpp = camera.CPP;
    cpp.Size = sizeof(IS_CPP);
    cpp.Type = ISP_CPP;
    cpp.Pos = {static_cast<std::int32_t>((i % 40) * 65536 * 7),
               static_cast<std::int32_t>((i % 13) * 65536 * 11),
               static_cast<std::int32_t>(393216 + i)};
    cpp.H = static_cast<word>(i * 4097);
    cpp.P = static_cast<word>(64000 + i);
    cpp.FOV = 30.0f + static_cast<float>(i % 40);
    cpp.Flags = 8;
    cameras.push_back(camera);
  }
  return cameras;
}

void BM_PathView(benchmark::State& state) {
  const std::vector<savedCamera> cameras =
      loopOf(static_cast<std::size_t>(state.range(0)));
  const CameraPath path(cameras);
  // Replay times spread over the whole path, in no order, so that each
  // lookup starts cold rather than next to the last.
  std::mt19937 random(18);
  std::uniform_real_distribution<double> anywhere(
      cameras.front().timeStamp * 10.0, cameras.back().timeStamp * 10.0);
  std::vector<double> times(4096);
  for (double& t : times)
    t = anywhere(random);
  std::size_t i = 0;
  for (auto _ : state) {
    PathView view = path.viewAt(times[i++ & 4095]);
    benchmark::DoNotOptimize(view);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_PathView)->Arg(1000)->UseRealTime();

void BM_PathBuild(benchmark::State& state) {
  const std::vector<savedCamera> cameras =
      loopOf(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    CameraPath path(cameras);
    benchmark::DoNotOptimize(path);
  }
}
BENCHMARK(BM_PathBuild)->Arg(1000)->UseRealTime();

}  // namespace
