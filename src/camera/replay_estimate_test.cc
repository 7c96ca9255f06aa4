/*
 * Drives ReplayEstimate through a table of timed steps and checks the jump results and estimates
 * it gives. Small builder functions make the steps, rows string them into short histories, and one
 * loop plays each row in order against an estimate of its own. State carries over from step to
 * step within a row, so their order matters, but not from row to row. The wall times are made from
 * plain milliseconds, so no result depends on the machine's real clock or on waiting.
 */
#include "replay_estimate.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

namespace {

using Clock = ReplayEstimate::Clock;

// The clock's epoch serves as 0 ms. The estimate only compares and subtracts time points, so the
// choice of start does not affect the results.
Clock::time_point wall(std::int64_t ms) {
  return Clock::time_point{} + std::chrono::milliseconds(ms);
}

// One step of a case: a report or an answer (its result is whether it was
// a jump), a request, a state report, a seed, or a look at the estimate
// (its result in ms).
struct Step {
  // Decides which of the fields below the test's loop reads; the others are ignored for that step.
  enum Kind { kReport, kAsk, kAnswer, kState, kSeed, kAt } kind;
  std::int64_t wallMs;
  // Signed, so that -1 can stand for a missing time. The unit depends on the kind: CTime 100 in a
  // report is matched by 1000 in a look at the same moment.
  std::int64_t value;  // CTime for a report, answer or seed (-1: an answer
                       // with no time); expected ms for kAt
  bool paused = false;
  float speed = 1.0f;
  // Compared for an answer as well, and not read for the other kinds.
  bool jump = false;  // expected of a report
};

Step report(std::int64_t wallMs, std::int64_t ctime, bool jump = false) {
  // The fields fill in order of declaration, so a pause state and a speed must be given to reach
  // jump, though a report uses neither.
  return Step{Step::kReport, wallMs, ctime, false, 1.0f, jump};
}
Step ask(std::int64_t wallMs) { return Step{Step::kAsk, wallMs, 0}; }
Step answer(std::int64_t wallMs, std::int64_t ctime, bool jump = false) {
  return Step{Step::kAnswer, wallMs, ctime, false, 1.0f, jump};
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

// The requests of a tick every 25 ms from |fromMs|, |count| of them.
std::vector<Step> ticks(std::int64_t fromMs, std::size_t count) {
  // A run of 64 from 1000 ends at 2575, so an answer at 2600 comes after the last of its requests.
  std::vector<Step> steps;
  for (std::size_t i = 0; i < count; ++i)
    steps.push_back(ask(fromMs + 25 * static_cast<std::int64_t>(i)));
  return steps;
}

// Lets a row mix steps written out by hand with a generated run, keeping the order of the parts.
std::vector<Step> joined(std::vector<std::vector<Step>> parts) {
  std::vector<Step> steps;
  for (const std::vector<Step>& part : parts)
    steps.insert(steps.end(), part.begin(), part.end());
  return steps;
}

// The tolerance is strict: after CTime 100 at 0 ms the estimate at 1000 is 2000, so 250 (2500 ms)
// is exactly 500 off and passes, while 251 is a jump. In the row where an answer has no time, that
// answer uses up the request of 100. The next is judged from the request of 800, where 1150 lies
// below 1800 - 500 = 1300, and so is a jump; judged from 100 it would have been old.
TEST(ReplayEstimate, PredictsAndSpotsJumps) {
  // The last two rows show the limit on waiting requests. In the first, 65 requests push out the
  // one at 0, so the answer of 600 ms is judged from 1000, where it lies below 2000 - 500, and is
  // a jump. In the second, 64 requests fit, the one at 0 is still the oldest, and 600 is not below
  // 1000 - 500, so the answer is merely old.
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
      // The answers to requests, read late after a stall of 800 ms.
      {"an answer on time is a report",
       {report(0, 100), ask(100), answer(110, 111), at(110, 1110)}},
      {"an old answer is no jump, and the estimate runs on",
       {report(0, 100), ask(100), answer(900, 110), at(900, 1900), ask(900),
        answer(910, 191), at(910, 1910)}},
      {"as a report, the same answer is a jump back",
       {report(0, 100), report(900, 110, true), at(900, 1100)}},
      {"an answer behind the estimate at its request is a jump",
       {report(0, 100), ask(100), answer(900, 40, true), at(900, 400)}},
      {"an answer ahead of the estimate now is a jump",
       {report(0, 100), ask(100), answer(900, 300, true), at(900, 3000)}},
      {"answers pair with the requests in order",
       {report(0, 100), ask(100), ask(125), ask(150), answer(900, 110),
        answer(900, 112), answer(900, 115), at(900, 1900)}},
      {"an answer with no time takes its request",
       {report(0, 100), ask(100), ask(800), answer(850, -1), at(850, 1850),
        answer(900, 115, true)}},
      {"an answer with no request waiting is a report",
       {report(0, 100), answer(1000, 149, true)}},
      {"an answer to a paused replay is judged as a report",
       {report(0, 100), state(0, true, 1.0f), ask(100), answer(900, 40, true)}},
      {"the oldest request is forgotten past the most kept",
       joined({{report(0, 100), ask(0)},
               ticks(1000, ReplayEstimate::kMostAsked),
               {answer(2600, 60, true)}})},
      {"so the most kept are judged from their own requests",
       joined({{report(0, 100)},
               ticks(0, ReplayEstimate::kMostAsked),
               {answer(2600, 60)}})},
  };
  for (const Row& row : rows) {
    // Puts the row's name in a failure's message, since the checks below are shared by all rows
    // and the step number alone would not tell which one failed.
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
        case Step::kAsk:
          estimate.asked(wall(s.wallMs));
          break;
        case Step::kAnswer: {
          std::optional<std::uint32_t> ctime;
          // A negative value leaves ctime empty, the form in which answer() takes an error.
          if (s.value >= 0)
            ctime = static_cast<std::uint32_t>(s.value);
          EXPECT_EQ(estimate.answer(ctime, wall(s.wallMs)), s.jump)
              << "step " << i;
          break;
        }
        case Step::kState:
          estimate.setState(s.paused, s.speed, wall(s.wallMs));
          break;
        case Step::kSeed:
          estimate.seed(static_cast<std::uint32_t>(s.value), wall(s.wallMs));
          break;
        case Step::kAt:
          // Compared exactly, with no tolerance, so the rows use times and speeds that give whole
          // milliseconds.
          EXPECT_EQ(estimate.at(wall(s.wallMs)), s.value) << "step " << i;
          break;
      }
    }
  }
}

}  // namespace
