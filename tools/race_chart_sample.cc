// Made-up races drawn as charts, with their files, for a person to look at
// (tools/render_svg.sh makes PNGs of the charts): the biggest a scan is
// made for, 40 cars for an hour with a gap, a field of 20 for 20 minutes,
// one of 12 for 10 minutes and a short one of 8 cars.
//
// Usage: race_chart_sample FOLDER
#include <cstdio>
#include <fstream>
#include <string>

#include "race_analysis.h"
#include "race_chart.h"
#include "race_generator.h"
#include "race_log_file.h"

namespace {

bool writeFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  struct Sample {
    const char* name;
    GeneratedRaceShape shape;
  } samples[] = {
      {"race-40-cars-1h", {40, 60, true, 7}},
      {"race-20-cars-20min", {20, 20, false, 5}},
      {"race-12-cars-10min", {12, 10, false, 11}},
      {"race-8-cars-5min", {8, 5, false, 3}},
  };
  for (const Sample& s : samples) {
    const RaceLog log = generateRace(s.shape);
    const std::string json = folder + "/" + s.name + ".json";
    const std::string svg = folder + "/" + s.name + ".svg";
    const RaceAnalysis analysis = analyseRace(log);
    if (!writeFile(json, raceLogToJson(analysis.log)) ||
        !writeFile(svg, raceChartSvg(analysis, json))) {
      std::fprintf(stderr, "cannot write %s\n", svg.c_str());
      return 1;
    }
    std::printf("%s\n", scanSummary(analysis, json).c_str());
  }
  return 0;
}
