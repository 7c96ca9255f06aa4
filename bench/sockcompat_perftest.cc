// Measures the director's tick: how many 25 ms sleeps fit into a second, and
// how late each sleep ends, for sockcompat::sleepMillis and, for comparison,
// the standard library's sleep. On Windows the standard sleep follows the
// system timer's 15.6 ms steps unless something asks for finer ones, and the
// director would fall to about 32 ticks a second.
//
//   sockcompat_perftest [ticks]    (default 200, five seconds)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "sockcompat.h"

namespace {

using Clock = std::chrono::steady_clock;

template <typename Sleep>
void measure(const char* name, int ticks, Sleep sleep) {
  double worstMs = 0;
  double totalLateMs = 0;
  Clock::time_point start = Clock::now();
  for (int i = 0; i < ticks; ++i) {
    Clock::time_point before = Clock::now();
    sleep();
    double lateMs =
        std::chrono::duration<double, std::milli>(Clock::now() - before)
            .count() -
        25.0;
    totalLateMs += lateMs;
    worstMs = std::max(worstMs, lateMs);
  }
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  std::printf(
      "%-24s %6.2f ticks/s  late by %.2f ms on average, %.2f ms at "
      "worst\n",
      name, ticks / seconds, totalLateMs / ticks, worstMs);
}

}  // namespace

int main(int argc, char** argv) {
  int ticks = argc > 1 ? std::atoi(argv[1]) : 200;
  if (ticks <= 0)
    ticks = 200;
  measure("sockcompat::sleepMillis(25)", ticks,
          [] { sockcompat::sleepMillis(25); });
  measure("std::this_thread 25 ms", ticks,
          [] { std::this_thread::sleep_for(std::chrono::milliseconds(25)); });
  return 0;
}
