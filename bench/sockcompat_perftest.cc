// Measures the director's tick: how many 25 ms sleeps fit into a second, and
// how late each sleep ends, for sock::SleepMillis and, for comparison, the
// standard library's sleep. On Windows the standard sleep follows the system
// timer's 15.6 ms steps unless something asks for finer ones, and the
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
void Measure(const char* name, int ticks, Sleep sleep) {
  double worst_ms = 0;
  double total_late_ms = 0;
  Clock::time_point start = Clock::now();
  for (int i = 0; i < ticks; ++i) {
    Clock::time_point before = Clock::now();
    sleep();
    double late_ms =
        std::chrono::duration<double, std::milli>(Clock::now() - before)
            .count() -
        25.0;
    total_late_ms += late_ms;
    worst_ms = std::max(worst_ms, late_ms);
  }
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  std::printf(
      "%-24s %6.2f ticks/s  late by %.2f ms on average, %.2f ms at "
      "worst\n",
      name, ticks / seconds, total_late_ms / ticks, worst_ms);
}

}  // namespace

int main(int argc, char** argv) {
  int ticks = argc > 1 ? std::atoi(argv[1]) : 200;
  if (ticks <= 0)
    ticks = 200;
  Measure("sock::SleepMillis(25)", ticks, [] { sock::SleepMillis(25); });
  Measure("std::this_thread 25 ms", ticks,
          [] { std::this_thread::sleep_for(std::chrono::milliseconds(25)); });
  return 0;
}
