// What saved sequences cost: a save and a load of 1000 cameras through the
// store (the file written whole, flushed to the disk and renamed; read and
// checked whole), the same without the disk (the text alone), and what a
// change to the list costs the thread that makes it: the post of a snapshot
// to a running autosave writer.
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "filecompat.h"
#include "sequence_file.h"
#include "sequence_store.h"

namespace {

namespace fs = std::filesystem;

// |count| cameras with every field in use, a second apart.
std::vector<savedCamera> camerasOf(std::size_t count) {
  std::vector<savedCamera> cameras;
  for (std::size_t i = 0; i < count; ++i) {
    savedCamera camera{};
    camera.timeStamp = static_cast<std::uint32_t>(1000 + 100 * i);
    IS_CPP& cpp = camera.CPP;
    cpp.Size = sizeof(IS_CPP);
    cpp.Type = ISP_CPP;
    cpp.Pos = {static_cast<std::int32_t>(i * 65536 * 3 - 40000000),
               static_cast<std::int32_t>(20000000 - i * 65536),
               static_cast<std::int32_t>(393216 + i)};
    cpp.H = static_cast<word>(i * 97);
    cpp.P = static_cast<word>(65000 - i);
    cpp.R = 0;
    cpp.ViewPLID = static_cast<byte>(i % 40);
    cpp.InGameCam = 255;
    cpp.FOV = 40.0f + static_cast<float>(i % 50) * 0.7f;
    cpp.Flags = 8192;
    cameras.push_back(camera);
  }
  return cameras;
}

// A folder of the benchmark's own under the system's temporary folder,
// removed when the program ends.
class BenchFolder {
 public:
  BenchFolder()
      : path_(fs::temp_directory_path() /
              ("shotwright-bench-" + std::to_string(filecompat::processId()))) {
    std::error_code ec;
    fs::remove_all(path_, ec);
    fs::create_directories(path_, ec);
  }
  ~BenchFolder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  std::string cameras() const { return (path_ / "cameras").generic_string(); }

 private:
  fs::path path_;
};

const BenchFolder& benchFolder() {
  static BenchFolder folder;
  return folder;
}

void BM_SaveSequence(benchmark::State& state) {
  SequenceStore store(benchFolder().cameras());
  std::vector<savedCamera> cameras =
      camerasOf(static_cast<std::size_t>(state.range(0)));
  std::string error;
  for (auto _ : state) {
    if (!store.saveSequence("bench", cameras, "Final race", &error)) {
      state.SkipWithError(error.c_str());
      break;
    }
  }
  state.counters["file_bytes"] =
      static_cast<double>(sequenceToJson(cameras, "Final race").size());
}
BENCHMARK(BM_SaveSequence)->Arg(1000)->UseRealTime();

void BM_LoadSequence(benchmark::State& state) {
  SequenceStore store(benchFolder().cameras());
  std::vector<savedCamera> cameras =
      camerasOf(static_cast<std::size_t>(state.range(0)));
  std::string error;
  if (!store.saveSequence("bench", cameras, "Final race", &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  for (auto _ : state) {
    SequenceData data;
    if (!store.loadSequence("bench", &data, &error)) {
      state.SkipWithError(error.c_str());
      break;
    }
    benchmark::DoNotOptimize(data.cameras.data());
  }
  state.counters["file_bytes"] =
      static_cast<double>(sequenceToJson(cameras, "Final race").size());
}
BENCHMARK(BM_LoadSequence)->Arg(1000)->UseRealTime();

// The text alone, without the disk.
void BM_SequenceToJson(benchmark::State& state) {
  std::vector<savedCamera> cameras =
      camerasOf(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    std::string text = sequenceToJson(cameras, "Final race");
    benchmark::DoNotOptimize(text.data());
  }
}
BENCHMARK(BM_SequenceToJson)->Arg(1000)->UseRealTime();

void BM_ParseSequence(benchmark::State& state) {
  std::string text = sequenceToJson(
      camerasOf(static_cast<std::size_t>(state.range(0))), "Final race");
  std::string error;
  for (auto _ : state) {
    SequenceData data;
    if (!parseSequence(text, "bench.json", &data, &error)) {
      state.SkipWithError(error.c_str());
      break;
    }
    benchmark::DoNotOptimize(data.cameras.data());
  }
}
BENCHMARK(BM_ParseSequence)->Arg(1000)->UseRealTime();

// What a change costs the thread that makes it: the copy of the list and
// its hand-over, while the writer writes all the while.
void BM_AutosavePost(benchmark::State& state) {
  SequenceStore store(benchFolder().cameras());
  AutosaveWriter writer(&store, "20260101-000000-1", nullptr);
  if (!writer.start()) {
    state.SkipWithError("no writer thread");
    return;
  }
  std::vector<savedCamera> cameras =
      camerasOf(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state)
    writer.post(cameras, "Final race");
  writer.stop();
}
BENCHMARK(BM_AutosavePost)->Arg(1000)->UseRealTime();

}  // namespace
