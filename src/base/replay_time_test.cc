/*
 * Checks half-open spans of replay hundredths, sets of such spans, and the text a clock shows for
 * a replay time. Cases stand in tables: a loop runs each row and streams its name, so a failure
 * tells which case broke. Sets arise in two ways here. add and unionOf join spans that overlap or
 * touch, while a set written as a brace list keeps touching spans apart, which the checks of
 * covers and at rely on. The tests share no state, so they can run in any order.
 */
#include "replay_time.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// Returns a copy, so the list stays usable after a temporary set, such as a call's result, is
// gone.
std::vector<TimeSpan> spansOf(const TimeSpans& set) { return set.spans(); }

// Containing means from <= time < to. The same two comparisons leave a backwards span without any
// time: in {200, 100}, 150 is before the from.
TEST(TimeSpanTest, HalfOpenAtItsEnds) {
  struct Row {
    const char* name;
    TimeSpan span;
    ReplayCs time;
    bool contains;
  } rows[] = {
      {"its from is in it", {100, 200}, 100, true},
      {"its last hundredth is in it", {100, 200}, 199, true},
      {"its to is not", {100, 200}, 200, false},
      {"the hundredth before it is not", {100, 200}, 99, false},
      {"an empty span holds not its own from", {100, 100}, 100, false},
      {"a span backwards holds nothing", {200, 100}, 150, false},
  };
  for (const Row& row : rows)
    EXPECT_EQ(row.contains, row.span.contains(row.time)) << row.name;
}

TEST(TimeSpanTest, LengthAndLast) {
  struct Row {
    const char* name;
    TimeSpan span;
    bool empty;
    ReplayCs length;
  } rows[] = {
      {"a hundredth", {100, 101}, false, 1},
      {"a minute", {0, 6000}, false, 6000},
      {"empty", {100, 100}, true, 0},
      {"backwards is empty, of no length", {200, 100}, true, 0},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(row.empty, row.span.empty()) << row.name;
    // A plain to - from would give -100 for {200, 100}; the length has to stop at 0, in step with
    // empty().
    EXPECT_EQ(row.length, row.span.length()) << row.name;
  }
  // last() is to - 1, here 101 - 1. The extra parentheses keep the comma inside the braces from
  // splitting the macro's argument in two.
  EXPECT_EQ(100, (TimeSpan{100, 101}.last()));
  // A span that includes the latest time has its to one beyond it, so ReplayCs must be able to
  // hold kLatestReplayCs + 1.
  EXPECT_EQ(kLatestReplayCs, (TimeSpan{0, kLatestReplayCs + 1}.last()));
}

TEST(TimeSpanTest, OverlapsWhenTheyShareAHundredth) {
  struct Row {
    const char* name;
    TimeSpan a, b;
    bool overlaps;
  } rows[] = {
      {"one inside the other", {0, 100}, {40, 60}, true},
      {"sharing their ends' hundredth", {0, 100}, {99, 200}, true},
      {"touching share none", {0, 100}, {100, 200}, false},
      {"apart", {0, 100}, {150, 200}, false},
      {"the same", {0, 100}, {0, 100}, true},
      {"an empty one inside another", {0, 100}, {50, 50}, false},
      {"two empty at one time", {50, 50}, {50, 50}, false},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(row.overlaps, row.a.overlaps(row.b)) << row.name;
    // Overlap has no direction, so every row is asked both ways round; a test that looked at only
    // one span's ends could pass the first check and fail this one.
    EXPECT_EQ(row.overlaps, row.b.overlaps(row.a)) << row.name << ", turned";
  }
}

TEST(TimeSpansTest, AddJoinsWhatOverlapsOrTouches) {
  struct Row {
    const char* name;
    std::vector<TimeSpan> added;  // in this order, onto an empty set
    std::vector<TimeSpan> set;
  } rows[] = {
      {"nothing", {}, {}},
      {"an empty span adds nothing", {{5, 5}, {9, 3}}, {}},
      {"in time order, apart", {{0, 10}, {20, 30}}, {{0, 10}, {20, 30}}},
      {"touching join", {{0, 10}, {10, 20}}, {{0, 20}}},
      {"a hundredth apart stay apart",
       {{0, 10}, {11, 20}},
       {{0, 10}, {11, 20}}},
      {"overlapping join", {{0, 10}, {5, 20}}, {{0, 20}}},
      {"inside one adds nothing", {{0, 100}, {20, 30}}, {{0, 100}}},
      {"from where the last begins",
       {{0, 10}, {20, 30}, {20, 25}},
       {{0, 10}, {20, 30}}},
      {"before the rest", {{20, 30}, {0, 10}}, {{0, 10}, {20, 30}}},
      {"between two, touching neither",
       {{0, 10}, {40, 50}, {20, 30}},
       {{0, 10}, {20, 30}, {40, 50}}},
      {"bridging three",
       {{0, 10}, {20, 30}, {40, 50}, {60, 70}, {5, 45}},
       {{0, 50}, {60, 70}}},
      {"touching the one before and the one after",
       {{0, 10}, {20, 30}, {10, 20}},
       {{0, 30}}},
      {"holding every span whole", {{10, 20}, {30, 40}, {0, 50}}, {{0, 50}}},
  };
  for (const Row& row : rows) {
    TimeSpans set;
    // The order of adding is part of the case. In the bridging row {5, 45} arrives last and meets
    // {0, 10}, {20, 30} and {40, 50}, so all become {0, 50}, while {60, 70} lies beyond its reach
    // and stays.
    for (const TimeSpan& s : row.added)
      set.add(s);
    EXPECT_EQ(row.set, spansOf(set)) << row.name;
  }
}

TEST(TimeSpansTest, UnionOfSpansInAnyOrder) {
  // {7, 7} and {45, 42} are empty and drop out. {0, 10} touches {10, 25}, which overlaps {20, 30},
  // giving {0, 30}; {40, 50} starts ten hundredths later and stays apart.
  EXPECT_EQ((std::vector<TimeSpan>{{0, 30}, {40, 50}}),
            spansOf(TimeSpans::unionOf(
                {{40, 50}, {20, 30}, {7, 7}, {0, 10}, {10, 25}, {45, 42}})));
  EXPECT_TRUE(TimeSpans::unionOf({}).empty());
}

// Cuts may split, trim or remove a span. With {0, 100}, the cut {10, 20} leaves {0, 10} and {20,
// 100}; the cut {50, 60} then splits the second piece into {20, 50} and {60, 100}.
TEST(TimeSpansTest, WithoutCutsEachSpan) {
  struct Row {
    const char* name;
    TimeSpans set;
    TimeSpans cuts;
    std::vector<TimeSpan> left;
  } rows[] = {
      {"no cuts", {{0, 10}, {20, 30}}, {}, {{0, 10}, {20, 30}}},
      {"nothing to cut", {}, {{0, 10}}, {}},
      {"a cut within a span splits it",
       {{0, 100}},
       {{40, 60}},
       {{0, 40}, {60, 100}}},
      {"a cut of one hundredth splits it",
       {{0, 100}},
       {{50, 51}},
       {{0, 50}, {51, 100}}},
      {"a cut holding a span whole takes it",
       {{0, 10}, {20, 30}, {40, 50}},
       {{15, 35}},
       {{0, 10}, {40, 50}}},
      {"a cut the span's own size takes it", {{20, 30}}, {{20, 30}}, {}},
      {"cuts over the ends trim", {{20, 80}}, {{0, 30}, {70, 100}}, {{30, 70}}},
      {"one cut over two spans",
       {{0, 10}, {20, 30}},
       {{5, 25}},
       {{0, 5}, {25, 30}}},
      {"two cuts within one span",
       {{0, 100}},
       {{10, 20}, {50, 60}},
       {{0, 10}, {20, 50}, {60, 100}}},
      {"cuts that touch a span leave it",
       {{20, 30}},
       {{10, 20}, {30, 40}},
       {{20, 30}}},
      {"cuts in the gaps leave all",
       {{0, 10}, {20, 30}},
       {{10, 20}, {30, 40}},
       {{0, 10}, {20, 30}}},
  };
  for (const Row& row : rows)
    EXPECT_EQ(row.left, spansOf(row.set.without(row.cuts))) << row.name;
}

TEST(TimeSpansTest, CoversEveryHundredthOrNot) {
  const TimeSpans set = {{0, 100}, {200, 300}};
  // As a plan's stretches may: two that touch, taken whole.
  const TimeSpans touching = {{0, 100}, {100, 200}};
  struct Row {
    const char* name;
    // A reference, so rows share the sets above. The last row's TimeSpans{} is a temporary, but
    // binding it inside the braces makes it live as long as rows.
    const TimeSpans& set;
    TimeSpan span;
    bool covers;
  } rows[] = {
      {"inside a span", set, {10, 90}, true},
      {"a span whole", set, {200, 300}, true},
      {"one past a span's end", set, {200, 301}, false},
      {"from the hundredth before a span", set, {199, 250}, false},
      {"across a gap", set, {50, 250}, false},
      {"beginning in a gap", set, {150, 250}, false},
      {"an empty span, anywhere", set, {150, 150}, true},
      {"across spans that touch", touching, {50, 150}, true},
      {"across spans that touch, to their end", touching, {0, 200}, true},
      {"across spans that touch, past their end", touching, {50, 201}, false},
      {"nothing covers a time in an empty set", TimeSpans{}, {0, 1}, false},
  };
  // One hundredth not held is enough to fail: {199, 250} misses only 199. An empty span has no
  // hundredth to miss, so it is covered even in a gap.
  for (const Row& row : rows)
    EXPECT_EQ(row.covers, row.set.covers(row.span)) << row.name;
}

TEST(TimeSpansTest, AtIsTheSpanHoldingATime) {
  // The first two spans touch yet stay two, where add would have joined them to {100, 300}. The
  // indices 0, 1 and 2 below depend on that.
  const TimeSpans set = {{100, 200}, {200, 300}, {400, 500}};
  struct Row {
    const char* name;
    ReplayCs time;
    std::optional<std::size_t> span;  // its index; none: null
  } rows[] = {
      {"before the first", 99, std::nullopt},
      {"at the first's from", 100, 0},
      {"at the first's last hundredth", 199, 0},
      {"at the first's to: the next one, which touches it", 200, 1},
      {"at the second's to: a gap", 300, std::nullopt},
      {"in the gap", 350, std::nullopt},
      {"the last's last hundredth", 499, 2},
      {"at the last's to", 500, std::nullopt},
  };
  for (const Row& row : rows) {
    const TimeSpan* found = set.at(row.time);
    // A row without an index expects null and must leave the loop body here, as the checks below
    // dereference both row.span and found.
    if (!row.span) {
      EXPECT_EQ(nullptr, found) << row.name;
      continue;
    }
    // ASSERT rather than EXPECT: it leaves the test on null, before found is dereferenced.
    ASSERT_NE(nullptr, found) << row.name;
    EXPECT_EQ(*row.span, set.indexOf(found)) << row.name;
    EXPECT_EQ(set[*row.span], *found) << row.name;
  }
  EXPECT_EQ(nullptr, TimeSpans{}.at(0));
}

TEST(TimeSpansTest, LengthAddsUpTheSpans) {
  EXPECT_EQ(0, TimeSpans{}.length());
  // 100 + 20 + 30; the gap from 120 to 200 doesn't count.
  EXPECT_EQ(150, (TimeSpans{{0, 100}, {100, 120}, {200, 230}}.length()));
}

// For 3630708, ten hours take 3600000 and five minutes 30000, leaving 708, or 7.08 s. In minutes
// the hours fold in: 10 * 60 + 5 = 605. Negative times round towards zero, so -550 shows as -0:05,
// not -0:06.
TEST(ReplayClockTest, MinutesAndSecondsThenHours) {
  struct Row {
    const char* name;
    ReplayCs time;
    const char* shown;       // Hours::kShown, the default
    const char* inMinutes;   // Hours::kInMinutes
    const char* hundredths;  // clockHundredthsText, hours shown
  } rows[] = {
      {"nothing", 0, "0:00", "0:00", "0:00.00"},
      {"a hundredth", 1, "0:00", "0:00", "0:00.01"},
      {"hundredths round down to the second", 99, "0:00", "0:00", "0:00.99"},
      {"ten seconds", 1000, "0:10", "0:10", "0:10.00"},
      {"59.99 s", 5999, "0:59", "0:59", "0:59.99"},
      {"a minute", 6000, "1:00", "1:00", "1:00.00"},
      {"2:03.45", 12345, "2:03", "2:03", "2:03.45"},
      {"59:59.99", 359999, "59:59", "59:59", "59:59.99"},
      {"an hour", 360000, "1:00:00", "60:00", "1:00:00.00"},
      {"an hour and 59.99 s", 365999, "1:00:59", "60:59", "1:00:59.99"},
      {"two hours", 720000, "2:00:00", "120:00", "2:00:00.00"},
      {"10:05:07.08", 3630708, "10:05:07", "605:07", "10:05:07.08"},
      {"the latest replay time", kLatestReplayCs, "11930:27:52", "715827:52",
       "11930:27:52.95"},
      {"negative, as its size after a minus", -550, "-0:05", "-0:05",
       "-0:05.50"},
      {"negative, an hour", -360001, "-1:00:00", "-60:00", "-1:00:00.01"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(row.shown, clockText(row.time)) << row.name;
    EXPECT_EQ(row.inMinutes, clockText(row.time, Hours::kInMinutes))
        << row.name;
    EXPECT_EQ(row.hundredths, clockHundredthsText(row.time)) << row.name;
  }
  // The table asks for hundredths only with hours shown; this covers the other form, where 360000
  // / 6000 gives 60 minutes.
  EXPECT_EQ("60:00.00", clockHundredthsText(360000, Hours::kInMinutes));
}

}  // namespace
