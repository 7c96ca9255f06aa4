// One row of the performance table that tools/bench.sh prints (it prints
// the header): the benchmark program and the driver each print their rows
// in this layout, so that the two outputs read as one table.
#ifndef SHOTWRIGHT_PERF_TABLE_H_
#define SHOTWRIGHT_PERF_TABLE_H_

#include <cstdio>

// |measured| and |baseline| are already formatted with their units; a
// |ratio| of 0 or less prints as "-". |goal| is empty when the figure has
// none, else names the goal and ends in "met" or "MISSED".
inline void printPerfRow(const char* figure, const char* measured,
                         const char* baseline, double ratio, const char* goal) {
  char ratioText[32] = "-";
  if (ratio > 0)
    std::snprintf(ratioText, sizeof(ratioText), "%.3f", ratio);
  std::printf("%-44s %14s %14s %8s  %s\n", figure, measured, baseline,
              ratioText, goal);
  std::fflush(stdout);
}

#endif  // SHOTWRIGHT_PERF_TABLE_H_
