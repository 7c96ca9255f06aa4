#include "replay_estimate.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace {

using Clock = ReplayEstimate::Clock;

Clock::time_point wall(std::int64_t ms) {
  return Clock::time_point{} + std::chrono::milliseconds(ms);
}

// One step of a case: a report (its result is whether it was a jump), a
// state report, a seed, or a look at the estimate (its result in ms).
struct Step {
  enum Kind { kReport, kState, kSeed, kAt } kind;
  std::int64_t wallMs;
  std::int64_t value;  // CTime for a report or seed; expected ms for kAt
  bool paused = false;
  float speed = 1.0f;
  bool jump = false;  // expected of a report
};

Step report(std::int64_t wallMs, std::int64_t ctime, bool jump = false) {
  return Step{Step::kReport, wallMs, ctime, false, 1.0f, jump};
}
Step state(std::int64_t wallMs, bool paused, float speed) {
  return Step{Step::kState, wallMs, 0, paused, speed, false};
}
Step seed(std::int64_t wallMs, std::int64_t ctime) {
  return Step{Step::kSeed, wallMs, ctime};
}
Step at(std::int64_t wallMs, std::int64_t expectedMs) {
  return Step{Step::kAt, wallMs, expectedMs};
}

TEST(ReplayEstimate, PredictsAndSpotsJumps) {
  struct Row {
    const char* name;
    std::vector<Step> steps;
  } rows[] = {
      {"nothing reported: 0", {at(0, 0), at(5000, 0)}},
      {"runs on from a report",
       {report(1000, 100), at(1000, 1000), at(1250, 1250), at(3000, 3000)}},
      {"the first report is no jump", {report(0, 900000)}},
      {"a report on time", {report(0, 100), report(1000, 200)}},
      {"0.5 s off is no jump", {report(0, 100), report(1000, 250)}},
      {"more than 0.5 s ahead", {report(0, 100), report(1000, 251, true)}},
      {"0.5 s behind is no jump", {report(0, 100), report(1000, 150)}},
      {"more than 0.5 s behind", {report(0, 100), report(1000, 149, true)}},
      {"a jump becomes the new base",
       {report(0, 100), report(1000, 6000, true), at(2000, 61000),
        report(2000, 6100)}},
      {"twice the speed",
       {report(0, 100), state(0, false, 2.0f), at(500, 2000),
        report(1000, 300)}},
      {"speed changed midway: the time before keeps the old speed",
       {report(0, 0), state(1000, false, 0.5f), at(3000, 2000)}},
      {"held while paused",
       {report(0, 100), state(500, true, 1.0f), at(500, 1500), at(60000, 1500),
        report(60000, 150)}},
      {"a seek while paused is a jump",
       {report(0, 100), state(0, true, 1.0f), report(5000, 800, true),
        at(9000, 8000)}},
      {"resumes from where it was held",
       {report(0, 100), state(500, true, 1.0f), state(10000, false, 1.0f),
        at(10250, 1750)}},
      {"a speed out of range is not taken",
       {report(0, 0), state(0, false, -1.0f), at(1000, 1000),
        state(1000, false, 5000.0f), at(2000, 2000)}},
      {"a speed that is not a number is not taken",
       {report(0, 0), state(0, false, std::numeric_limits<float>::quiet_NaN()),
        at(1000, 1000)}},
      {"a clock before the base reads the base",
       {report(1000, 100), at(500, 1000)}},
      {"a seed starts it", {seed(0, 300), at(700, 3700)}},
      {"a seed after a report does nothing",
       {report(0, 100), seed(0, 900), at(0, 1000)}},
      {"state before any report is kept",
       {state(0, false, 2.0f), report(0, 0), at(100, 200)}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    ReplayEstimate estimate;
    for (std::size_t i = 0; i < row.steps.size(); ++i) {
      const Step& s = row.steps[i];
      switch (s.kind) {
        case Step::kReport:
          EXPECT_EQ(estimate.report(static_cast<std::uint32_t>(s.value),
                                    wall(s.wallMs)),
                    s.jump)
              << "step " << i;
          break;
        case Step::kState:
          estimate.setState(s.paused, s.speed, wall(s.wallMs));
          break;
        case Step::kSeed:
          estimate.seed(static_cast<std::uint32_t>(s.value), wall(s.wallMs));
          break;
        case Step::kAt:
          EXPECT_EQ(estimate.at(wall(s.wallMs)), s.value) << "step " << i;
          break;
      }
    }
  }
}

}  // namespace
