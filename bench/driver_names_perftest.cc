// What reading the simulator's names costs: 24-byte names (a player's
// name field, full) in a mix of code pages, escapes and colours, decoded
// to UTF-8, and the decoded names encoded back. The code pages' tables are
// made before the timing starts; making them is paid once per run of the
// program.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "driver_names.h"

namespace {

// Names as the simulator sends them, each cut or filled to 24 bytes; a
// cut may fall inside a double-byte character, as a full field's may.
const std::vector<std::string>& mixedNames() {
  static const std::vector<std::string> names = [] {
    const char* samples[] = {
        "^1Fran\xE7ois ^7L\xE9ger",
        "^E\xA3ukasz ^LM\xFCller",
        "^C\xC4\xEC\xE8\xF2\xF0\xE8\xE9 ^7\xCF\xE5\xF2\xF0\xEE\xE2",
        "^J\x8D\xB2\x93\xA1 \x83^\x83\x8D\x83"
        "E",
        "^H\xB3\xAF\xA4j\xA4\xE5 ^2HK",
        "^S\xD5\xC5\xCE\xB0 ^LTeam^vCN",
        "^K\xB1\xE8\xB9\xCE\xC1\xD8 ^4KR",
        "^G\xC3\xE9\xFE\xF1\xE3\xEF\xF2 ^LP.",
        "^T\xDE\xFCkr\xFC Y\xFDld\xFDz",
        "^BJ\xE2nis B\xE7rzi\xF2\xF0",
        "[RT]^vBob^a ^3Smith",
        "Jake Thompson #44",
    };
    std::vector<std::string> all;
    for (int copy = 0; copy < 100; ++copy) {
      for (const char* sample : samples) {
        std::string name = sample;
        name += " " + std::to_string(copy) + "-----------------------";
        name.resize(24);
        all.push_back(name);
      }
    }
    return all;
  }();
  return names;
}

void BM_DecodeNames(benchmark::State& state) {
  const std::vector<std::string>& names = mixedNames();
  for (const std::string& name : names)
    simulatorToUtf8(name);  // every page's table made
  std::size_t bytes = 0;
  for (auto _ : state) {
    for (const std::string& name : names) {
      std::string text = simulatorToUtf8(name);
      benchmark::DoNotOptimize(text.data());
    }
    bytes += names.size() * 24;
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
  state.counters["names"] = static_cast<double>(names.size());
}
BENCHMARK(BM_DecodeNames)->UseRealTime();

void BM_EncodeNames(benchmark::State& state) {
  std::vector<std::string> texts;
  for (const std::string& name : mixedNames())
    texts.push_back(simulatorToUtf8(name));
  for (const std::string& text : texts)
    utf8ToSimulator(text);  // every page's table made
  std::size_t bytes = 0;
  for (auto _ : state) {
    for (const std::string& text : texts) {
      std::string encoded = utf8ToSimulator(text);
      benchmark::DoNotOptimize(encoded.data());
      bytes += text.size();
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_EncodeNames)->UseRealTime();

}  // namespace
