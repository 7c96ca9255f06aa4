// Runs the function benchmarks (*_perftest.cc linked beside this file) and
// prints their figures as rows of the performance table. Google Benchmark's
// own report goes to standard error.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <iostream>
#include <map>
#include <string>

#include "perf_table.h"

namespace {

// Keeps every run's figures, by benchmark name, while the console reporter
// writes its usual report.
class CollectingReporter : public benchmark::ConsoleReporter {
 public:
  // The library hands over runs in groups. Plain runs are stored first under their name; a median
  // that follows replaces the stored entry, so the row functions need not know whether repetitions
  // were asked for.
  void ReportRuns(const std::vector<Run>& runs) override {
    // With repetitions, the median stands for the benchmark.
    for (const Run& run : runs) {
      // A run that stopped with an error is not stored, so find() returns null for it and its
      // table row reads "failed". The console report still gets it through the base class call
      // below.
      if (run.error_occurred)
        continue;
      // emplace keeps the first repetition if several share a name. An aggregate's own
      // benchmark_name() ends in "_median", so the median is stored under run_name instead, which
      // is the key the plain runs use and the rows ask for.
      if (run.run_type == Run::RT_Iteration)
        runs_.emplace(run.benchmark_name(), run);
      else if (run.aggregate_name == "median")
        runs_[run.run_name.str()] = run;
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // The name must match in full, with arguments and the "/real_time" that UseRealTime() adds, as
  // in "BM_PathView/1000/real_time". The pointer leads into the map and stays valid as long as the
  // reporter does; null means that the benchmark did not run or failed.
  const Run* find(const std::string& name) const {
    auto it = runs_.find(name);
    return it == runs_.end() ? nullptr : &it->second;
  }

 private:
  // Holds copies of the runs, so the rows can be printed after the library has finished with its
  // own.
  std::map<std::string, Run> runs_;
};

// A counter the benchmark did not set reads as 0, the same as one that measured 0, so the name
// here must be kept in step with the benchmark that sets it.
double counter(const benchmark::BenchmarkReporter::Run& run, const char* name) {
  auto it = run.counters.find(name);
  return it == run.counters.end() ? 0.0 : it->second.value;
}

// Real time of one iteration in microseconds.
double micros(const benchmark::BenchmarkReporter::Run& run) {
  // The adjusted time is in the run's own unit and the multiplier is that unit's count per second,
  // so the division gives seconds whatever the unit: 2500 ns / 1e9 * 1e6 = 2.5 us.
  return run.GetAdjustedRealTime() /
         benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e6;
}

// Judges the packet reader by its share of the plain reads' rate, not by an absolute figure:
// 950000 against 1000000 packets per second gives 0.95, which meets the goal of 0.9.
void framingRow(const CollectingReporter& reporter) {
  const auto* framing = reporter.find("BM_Framing_NextPacket/real_time");
  const auto* baseline = reporter.find("BM_Framing_Baseline/real_time");
  // The ratio needs both runs, so one missing run fails the whole row.
  if (framing == nullptr || baseline == nullptr) {
    printPerfRow("framing throughput", "failed", "failed", 0, "");
    return;
  }
  double measured = counter(*framing, "items_per_second");
  double floor = counter(*baseline, "items_per_second");
  // A baseline of 0 would divide by zero; the ratio is then 0, which counts as missed.
  double ratio = floor > 0 ? measured / floor : 0;
  char m[32];
  char b[32];
  std::snprintf(m, sizeof(m), "%.0f pkt/s", measured);
  std::snprintf(b, sizeof(b), "%.0f pkt/s", floor);
  printPerfRow("framing throughput (next_packet vs reads)", m, b, ratio,
               ratio >= 0.9 ? ">= 0.9: met" : ">= 0.9: MISSED");
}

// Prints how redraw and report costs grow with their input. The sizes listed in both loops must be
// ones the benchmarks are registered with through Arg(), or the lookup finds nothing and the row
// reads "failed".
void growthRows(const CollectingReporter& reporter) {
  for (int cameras : {0, 10, 100}) {
    std::string name = "BM_Redraw/" + std::to_string(cameras) + "/real_time";
    const auto* run = reporter.find(name);
    std::string figure = "redraw, " + std::to_string(cameras) + " cameras";
    // The text stands unless a run is found and overwrites it. Being declared inside the loop, it
    // starts afresh for the next size.
    char m[32] = "failed";
    char b[32] = "";
    if (run != nullptr) {
      std::snprintf(m, sizeof(m), "%.2f us", micros(*run));
      // The baseline column carries the bytes sent per redraw here, as there is nothing to compare
      // the time with.
      std::snprintf(b, sizeof(b), "%.0f B sent",
                    counter(*run, "bytes_per_redraw"));
    }
    printPerfRow(figure.c_str(), m, b, 0, "");
  }
  for (int cars : {8, 40, 80}) {
    std::string name = "BM_ReportRound/" + std::to_string(cars) + "/real_time";
    const auto* run = reporter.find(name);
    std::string figure = "report round, " + std::to_string(cars) + " cars";
    char m[32] = "failed";
    if (run != nullptr)
      std::snprintf(m, sizeof(m), "%.2f us", micros(*run));
    printPerfRow(figure.c_str(), m, "", 0, "");
  }
}

void pathRows(const CollectingReporter& reporter) {
  const auto* view = reporter.find("BM_PathView/1000/real_time");
  char m[32] = "failed";
  std::string goal;
  if (view != nullptr) {
    std::snprintf(m, sizeof(m), "%.3f us", micros(*view));
    // The verdict uses the unrounded time, so a figure at the edge can look at odds with it:
    // 1.9996 us is shown as "2.000 us" and still meets the goal.
    goal = micros(*view) < 2 ? "< 2 us: met" : "< 2 us: MISSED";
  }
  printPerfRow("path view, 1000 cameras", m, "", 0, goal.c_str());
  const auto* build = reporter.find("BM_PathBuild/1000/real_time");
  // The buffer is shared by the three rows. Without this reset a missing run would show the figure
  // of the row before it.
  std::snprintf(m, sizeof(m), "failed");
  if (build != nullptr)
    std::snprintf(m, sizeof(m), "%.2f us", micros(*build));
  printPerfRow("path made from the list, 1000 cameras", m, "", 0, "");
  const auto* tick = reporter.find("BM_PathTick/1000/real_time");
  char b[32] = "";
  std::snprintf(m, sizeof(m), "failed");
  if (tick != nullptr) {
    std::snprintf(m, sizeof(m), "%.2f us", micros(*tick));
    std::snprintf(b, sizeof(b), "%.0f B sent",
                  counter(*tick, "bytes_per_tick"));
  }
  printPerfRow("path tick, 1000 cameras", m, b, 0, "");
}

void sequenceRows(const CollectingReporter& reporter) {
  // To add a row, add an entry with the benchmark's full registered name; the loop below needs no
  // change.
  struct Row {
    const char* name;
    const char* figure;
    bool fileSize;  // the baseline column shows the file's size
  } rows[] = {
      {"BM_SaveSequence/1000/real_time", "save, 1000 cameras (with fsync)",
       true},
      {"BM_LoadSequence/1000/real_time", "load, 1000 cameras", true},
      {"BM_SequenceToJson/1000/real_time", "file text, 1000 cameras", false},
      {"BM_ParseSequence/1000/real_time", "file read and check, 1000 cameras",
       false},
      {"BM_AutosavePost/1000/real_time", "autosave post, 1000 cameras", false},
  };
  for (const Row& row : rows) {
    const auto* run = reporter.find(row.name);
    char m[32] = "failed";
    char b[32] = "";
    if (run != nullptr) {
      std::snprintf(m, sizeof(m), "%.2f us", micros(*run));
      // Rows without a file leave the baseline column empty rather than show a counter that reads
      // as 0.
      if (row.fileSize)
        std::snprintf(b, sizeof(b), "%.0f B file", counter(*run, "file_bytes"));
    }
    printPerfRow(row.figure, m, b, 0, "");
  }
}

void autoDirectorRows(const CollectingReporter& reporter) {
  const auto* scoring = reporter.find("BM_ScoreCandidates/40/real_time");
  char m[32] = "failed";
  bool met = false;
  if (scoring != nullptr) {
    std::snprintf(m, sizeof(m), "%.2f us", micros(*scoring));
    met = micros(*scoring) < 20.0;
  }
  // Three outcomes: without a run the goal stays empty, since "failed" already stands in the
  // figure's column; otherwise the time decides between met and missed.
  printPerfRow("auto scoring pass, 40 cars", m, "", 0,
               scoring == nullptr ? ""
               : met              ? "< 20 us: met"
                                  : "< 20 us: MISSED");
  const auto* decide = reporter.find("BM_AutoDecide/40/real_time");
  std::snprintf(m, sizeof(m), "failed");
  if (decide != nullptr)
    std::snprintf(m, sizeof(m), "%.2f us", micros(*decide));
  printPerfRow("auto decision, 40 cars", m, "", 0, "");

  // Iterations(1) and Repetitions(1) in the benchmark's registration become part of its name, so
  // changing either there means changing this text. The run's own time is not used, just the
  // percentiles it leaves in its counters.
  const auto* ticks =
      reporter.find("BM_TickLateness/iterations:1/repeats:1/real_time");
  // Auto mode is the measured side and play mode the baseline, both taken from the same run.
  struct Row {
    const char* figure;
    const char* autoCounter;
    const char* playCounter;
  } rows[] = {
      {"tick lateness, median (auto vs play)", "auto_median_us",
       "play_median_us"},
      {"tick lateness, p99 (auto vs play)", "auto_p99_us", "play_p99_us"},
  };
  for (const Row& row : rows) {
    char a[32] = "failed";
    char b[32] = "failed";
    double ratio = 0;
    if (ticks != nullptr) {
      const double autoUs = counter(*ticks, row.autoCounter);
      const double playUs = counter(*ticks, row.playCounter);
      std::snprintf(a, sizeof(a), "%.3f ms", autoUs / 1000);
      std::snprintf(b, sizeof(b), "%.3f ms", playUs / 1000);
      // Above 1 means that auto mode's ticks end later: 150 us against 120 us prints 0.150 ms,
      // 0.120 ms and a ratio of 1.25. A play figure of 0 gives 0 instead of a division by zero.
      ratio = playUs > 0 ? autoUs / playUs : 0;
    }
    printPerfRow(row.figure, a, b, ratio, "");
  }
}

// The graphics' feed: a message's build time against 50 us and its size
// against 8 KiB.
void feedRows(const CollectingReporter& reporter) {
  // The size counter is named per row because the benchmarks differ: the film and live messages
  // give "largest_bytes", the JSON ones "bytes".
  struct Row {
    const char* name;
    const char* figure;
    const char* bytes;  // its size counter
  } rows[] = {
      {"BM_FilmFeedMessage40Cars/real_time", "feed message, film, 40 cars",
       "largest_bytes"},
      {"BM_LiveFeedMessage40Cars/real_time", "feed message, live, 40 cars",
       "largest_bytes"},
      {"BM_FeedJsonWithResult40Cars/real_time",
       "feed JSON with a result, 40 cars", "bytes"},
      {"BM_FeedJsonWithResult40CarsLongestNames/real_time",
       "feed JSON with a result, 40 23-byte names", "bytes"},
  };
  for (const Row& row : rows) {
    const auto* run = reporter.find(row.name);
    char m[32] = "failed";
    char size[32] = "";
    char goal[64] = "";
    if (run != nullptr) {
      const double us = micros(*run);
      const double bytes = counter(*run, row.bytes);
      std::snprintf(m, sizeof(m), "%.1f us", us);
      std::snprintf(size, sizeof(size), "%.0f B", bytes);
      // One verdict covers both limits, so either can miss it: 42 us with 8300 bytes is "MISSED".
      // Both comparisons are strict, and exactly 8192 bytes misses too.
      std::snprintf(goal, sizeof(goal), "< 50 us, < 8 KiB: %s",
                    us < 50 && bytes < 8192 ? "met" : "MISSED");
    }
    printPerfRow(row.figure, m, size, 0, goal);
  }
  const auto* made = reporter.find("BM_FilmFeedMade40Cars20Minutes/real_time");
  char m[32] = "failed";
  if (made != nullptr)
    std::snprintf(m, sizeof(m), "%.1f ms", micros(*made) / 1000);
  printPerfRow("film feed made, 40 cars 20 min", m, "", 0, "");
}

void raceRows(const CollectingReporter& reporter) {
  struct Row {
    const char* name;
    const char* figure;
    // Keep goals at whole seconds: the goal's text is printed without decimals, so 2000 reads "<=
    // 2 s" but 1500 would read "<= 2 s" as well.
    double goalMs;  // 0: none
  } rows[] = {
      {"BM_RaceLogToJson/real_time", "race log written, 40 cars 1 h", 2000},
      {"BM_ParseRaceLog/real_time", "race log read, 40 cars 1 h", 1000},
      {"BM_AnalyseRace/real_time", "race analysed, 40 cars 1 h", 0},
      {"BM_RaceChart/real_time", "race chart drawn, 40 cars 1 h", 0},
      {"BM_RecorderLog/real_time", "race log taken from the recorder", 0},
  };
  for (const Row& row : rows) {
    const auto* run = reporter.find(row.name);
    char m[32] = "failed";
    char goal[48] = "";
    if (run != nullptr) {
      const double ms = micros(*run) / 1000;
      std::snprintf(m, sizeof(m), "%.0f ms", ms);
      if (row.goalMs > 0) {
        std::snprintf(goal, sizeof(goal), "<= %.0f s: %s", row.goalMs / 1000,
                      ms <= row.goalMs ? "met" : "MISSED");
      }
    }
    printPerfRow(row.figure, m, "", 0, goal);
  }
  // The writing benchmark is looked up a second time, now for the size of its file. Megabytes are
  // decimal: 38500000 bytes print as "38.5 MB" and meet the 40 MB limit.
  const auto* written = reporter.find("BM_RaceLogToJson/real_time");
  char size[32] = "failed";
  std::string goal;
  if (written != nullptr) {
    const double mb = counter(*written, "file_bytes") / 1e6;
    std::snprintf(size, sizeof(size), "%.1f MB", mb);
    goal = mb <= 40 ? "<= 40 MB: met" : "<= 40 MB: MISSED";
  }
  printPerfRow("race log size, 40 cars 1 h", size, "", 0, goal.c_str());
  const auto* set = reporter.find("BM_RecordSet/real_time");
  char m[32] = "failed";
  if (set != nullptr)
    std::snprintf(m, sizeof(m), "%.2f us", micros(*set));
  printPerfRow("race set recorded, 40 cars", m, "", 0, "");
}

void plannerRows(const CollectingReporter& reporter) {
  struct Row {
    const char* name;
    const char* figure;
    // The default lets the planning rows leave the field out; just the end-to-end row sets it to
    // false and so prints its time without a verdict.
    bool underASecond = true;  // the planner's goal; reading the log's file
                               // is the scan's cost
  } rows[] = {
      {"BM_PlanRace/0/real_time", "race planned whole, 40 cars 1 h"},
      {"BM_PlanRace/1/real_time", "race planned as a 1 min reel, 40 cars 1 h"},
      {"BM_PlanRace/5/real_time", "race planned as a 5 min reel, 40 cars 1 h"},
      {"BM_PlanRace/10/real_time",
       "race planned as a 10 min reel, 40 cars 1 h"},
      {"BM_PlanTwoHours/real_time", "race planned whole, 40 cars 2 h"},
      {"BM_PlanTwoHoursEndToEnd/real_time",
       "race read, planned, written, 40 cars 2 h", false},
  };
  for (const Row& row : rows) {
    const auto* run = reporter.find(row.name);
    char m[32] = "failed";
    char shown[48] = "";
    std::string goal;
    if (run != nullptr) {
      const double ms = micros(*run) / 1000;
      std::snprintf(m, sizeof(m), "%.0f ms", ms);
      // Reads as shown out of all: 12 of 15 gives "12/15 overtakes". Counters are doubles, hence
      // the format without decimals for counts.
      std::snprintf(shown, sizeof(shown), "%.0f/%.0f overtakes",
                    counter(*run, "overtakes_shown"),
                    counter(*run, "overtakes"));
      if (row.underASecond)
        goal = ms < 1000 ? "< 1 s: met" : "< 1 s: MISSED";
    }
    printPerfRow(row.figure, m, shown, 0, goal.c_str());
    // A missing run has no counters to read, so it gets its one "failed" row and the two detail
    // rows are left out.
    if (run == nullptr)
      continue;
    // How well the plan tells the race.
    char leader[48];
    char without[48];
    // The share is a fraction, so 0.42 prints as "42 %". The second column gives the longest
    // stretch without the leader, in seconds.
    std::snprintf(leader, sizeof(leader), "%.0f %%",
                  100 * counter(*run, "leader_share"));
    std::snprintf(without, sizeof(without), "%.1f s without",
                  counter(*run, "longest_without_leader_s"));
    printPerfRow("  the leader on the screen", leader, without, 0, "");
    char shorts[48];
    char broken[48];
    std::snprintf(shorts, sizeof(shorts), "%.0f", counter(*run, "short_shots"));
    std::snprintf(broken, sizeof(broken), "%.0f rules not kept",
                  counter(*run, "rules_not_kept"));
    printPerfRow("  shots under 4 s", shorts, broken, 0, "");
  }
  const auto* picture = reporter.find("BM_PlanFileAndPicture/real_time");
  char m[32] = "failed";
  if (picture != nullptr)
    std::snprintf(m, sizeof(m), "%.0f ms", micros(*picture) / 1000);
  printPerfRow("plan written, read and drawn, 40 cars 1 h", m, "", 0, "");
}

// The plans that follow one driver: their time, and the share of the plan
// that shows the driver, which the planner keeps at 60 % or more.
void followedDriverRows(const CollectingReporter& reporter) {
  struct Row {
    const char* name;
    const char* figure;
  } rows[] = {
      {"BM_PlanOneDriversRace/0/real_time",
       "one driver planned whole, 40 cars 1 h"},
      {"BM_PlanOneDriversRace/5/real_time",
       "one driver as a 5 min reel, 40 cars 1 h"},
  };
  for (const Row& row : rows) {
    const auto* run = reporter.find(row.name);
    char m[32] = "failed";
    char shown[48] = "";
    std::string goal;
    if (run != nullptr) {
      const double ms = micros(*run) / 1000;
      const double share = counter(*run, "driver_share");
      std::snprintf(m, sizeof(m), "%.0f ms", ms);
      std::snprintf(shown, sizeof(shown), "driver %.0f %%", share * 100);
      // Time and share are judged apart: 850 ms with a share of 0.58 gives "< 1 s: met, >= 60 %:
      // MISSED". The share is compared before rounding, so 0.596 shows as "60 %" and still misses.
      // The first piece must be a std::string, as two C strings cannot be added.
      goal = std::string(ms < 1000 ? "< 1 s: met" : "< 1 s: MISSED") +
             (share >= 0.6 ? ", >= 60 %: met" : ", >= 60 %: MISSED");
    }
    printPerfRow(row.figure, m, shown, 0, goal.c_str());
  }
}

void nameRows(const CollectingReporter& reporter) {
  struct Row {
    const char* name;
    const char* figure;
    // A lower bound, unlike the time goals: a higher rate is better. Rates are in decimal
    // megabytes, counted from the bytes that the benchmarks report: 24 per name when decoding, the
    // UTF-8 input's length when encoding.
    double goalMBps;  // 0: none
  } rows[] = {
      {"BM_DecodeNames/real_time", "names decoded, 24 B each, mixed pages",
       100},
      {"BM_EncodeNames/real_time", "names encoded back, UTF-8 in", 0},
  };
  for (const Row& row : rows) {
    const auto* run = reporter.find(row.name);
    char m[32] = "failed";
    char goal[48] = "";
    if (run != nullptr) {
      const double mbps = counter(*run, "bytes_per_second") / 1e6;
      std::snprintf(m, sizeof(m), "%.0f MB/s", mbps);
      if (row.goalMBps > 0) {
        std::snprintf(goal, sizeof(goal), ">= %.0f MB/s: %s", row.goalMBps,
                      mbps >= row.goalMBps ? "met" : "MISSED");
      }
    }
    printPerfRow(row.figure, m, "", 0, goal);
  }
}

}  // namespace

// Runs the benchmarks first and prints the table afterwards from the collected figures. The exit
// status is 1 for a bad argument and otherwise 0, whatever the rows say, so a missed goal shows in
// the table alone.
int main(int argc, char** argv) {
  // Initialize() takes the library's own flags out of argv; whatever is left over is reported as
  // unrecognized and ends the program before anything runs.
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  CollectingReporter reporter;
  // Both streams are redirected, because the reporter writes its errors to a separate one.
  reporter.SetOutputStream(&std::cerr);
  reporter.SetErrorStream(&std::cerr);
  // Passing the reporter puts it in place of the library's default display. If a filter flag
  // leaves benchmarks out, their rows read "failed", just as after an error.
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  framingRow(reporter);
  growthRows(reporter);
  pathRows(reporter);
  sequenceRows(reporter);
  autoDirectorRows(reporter);
  raceRows(reporter);
  feedRows(reporter);
  plannerRows(reporter);
  followedDriverRows(reporter);
  nameRows(reporter);
  return 0;
}
