// Replay time: how the program counts the time of a replay, its spans, and
// how it writes a time for a person to read.
//
// The live race and the director's estimate count in milliseconds
// (ReplayMs); what is scanned and planned counts in the simulator's
// hundredths (ReplayCs), as the race log holds them. A span of replay time
// is half-open (TimeSpan), and a set of them is a TimeSpans.
#ifndef SHOTWRIGHT_REPLAY_TIME_H_
#define SHOTWRIGHT_REPLAY_TIME_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <utility>
#include <vector>

// Replay time in milliseconds, as the director estimates it.
using ReplayMs = std::int64_t;

// Replay time in hundredths of a second, as the simulator counts it. A
// replay time lies within 0 to kLatestReplayCs.
using ReplayCs = std::int64_t;
constexpr ReplayCs kLatestReplayCs = UINT32_MAX;

// The replay time |ms| (milliseconds, as the role's replay estimate gives
// it) in hundredths, rounded down; -1, which no record takes, for a time
// that is none: negative, not a number, or past kLatestReplayCs.
ReplayCs replayCsOf(double ms);

// ---- Spans ----

// A span of replay time, half-open: every hundredth from |from| up to, but
// not including, |to|. Empty when |to| is not after |from|; an empty span
// holds no time and overlaps nothing.
struct TimeSpan {
  ReplayCs from = 0;
  ReplayCs to = 0;

  bool empty() const { return to <= from; }
  // Its hundredths: to - from, 0 when empty.
  ReplayCs length() const { return empty() ? 0 : to - from; }
  // The last hundredth it holds, to - 1; for a span that is not empty.
  ReplayCs last() const { return to - 1; }
  bool contains(ReplayCs time) const { return from <= time && time < to; }
  // Whether the two share a hundredth. Two that touch (one's |to| the
  // other's |from|) share none.
  bool overlaps(const TimeSpan& other) const {
    return !empty() && !other.empty() && from < other.to && other.from < to;
  }

  friend bool operator==(const TimeSpan&, const TimeSpan&) = default;
};

// The span of |spans| (in time order, no two sharing a hundredth) that
// holds |time|, or null when none does. Inline, as the planner asks it
// millions of times a plan.
inline const TimeSpan* spanAt(std::span<const TimeSpan> spans, ReplayCs time) {
  auto after = std::upper_bound(
      spans.begin(), spans.end(), time,
      [](ReplayCs t, const TimeSpan& s) { return t < s.from; });
  if (after == spans.begin() || time >= (after - 1)->to)
    return nullptr;
  return &*(after - 1);
}

// A set of replay time, as spans in time order, none empty and no two
// sharing a hundredth. A set built with add() joins spans that touch; a
// list taken whole (the constructors) keeps them as they are, so that a
// list of recordings (the race log's) or of a film's stretches (a plan's)
// keeps two that touch as two.
class TimeSpans {
 public:
  TimeSpans() = default;
  // |spans| as they are: the caller keeps them in time order, none empty,
  // no two sharing a hundredth.
  TimeSpans(std::initializer_list<TimeSpan> spans) : spans_(spans) {}
  explicit TimeSpans(std::vector<TimeSpan> spans) : spans_(std::move(spans)) {}

  // The times of |spans|, in any order: the empty ones left out, those that
  // overlap or touch joined into one.
  static TimeSpans unionOf(std::vector<TimeSpan> spans);

  // Adds the times of |span|, joining it with every span it overlaps or
  // touches; an empty span adds nothing. Constant time, amortised, for a
  // span that begins after the last one's |from| (a set built in time
  // order), linear otherwise.
  void add(TimeSpan span) {
    if (span.empty())
      return;
    // In time order it can only overlap or touch the last span. (One that
    // begins where the last does may touch the span before that, in a list
    // taken whole.)
    if (!spans_.empty() && span.from <= spans_.back().from) {
      addWithin(span);
    } else if (!spans_.empty() && span.from <= spans_.back().to) {
      spans_.back().to = std::max(spans_.back().to, span.to);
    } else {
      spans_.push_back(span);
    }
  }

  // The times of this set that |cuts| does not hold: a span that a cut
  // falls within is split in two, one that a cut holds whole is gone.
  TimeSpans without(const TimeSpans& cuts) const;

  // Whether the set holds every hundredth of |span|: true for an empty
  // span, false for one that crosses a gap however short, true for one
  // that crosses from a span into one that touches it.
  bool covers(const TimeSpan& span) const {
    if (span.empty())
      return true;
    const TimeSpan* s = at(span.from);
    return s != nullptr && (s->to >= span.to || coversOnFrom(s, span.to));
  }

  // The span that holds |time| (its from <= time < its to), or null when
  // none does; it points into the set, valid until the set changes.
  const TimeSpan* at(ReplayCs time) const { return spanAt(spans_, time); }

  // The hundredths of all its spans added up.
  ReplayCs length() const;

  // The spans, as a vector's: in time order.
  const std::vector<TimeSpan>& spans() const& { return spans_; }
  std::vector<TimeSpan> spans() && { return std::move(spans_); }
  bool empty() const { return spans_.empty(); }
  std::size_t size() const { return spans_.size(); }
  const TimeSpan& operator[](std::size_t i) const { return spans_[i]; }
  const TimeSpan& front() const { return spans_.front(); }
  const TimeSpan& back() const { return spans_.back(); }
  std::vector<TimeSpan>::const_iterator begin() const { return spans_.begin(); }
  std::vector<TimeSpan>::const_iterator end() const { return spans_.end(); }
  // The index of |span|, a pointer that at() gave, in the set.
  std::size_t indexOf(const TimeSpan* span) const {
    return static_cast<std::size_t>(span - spans_.data());
  }

  friend bool operator==(const TimeSpans&, const TimeSpans&) = default;

 private:
  // add() for a span that begins at or before the last span's |from|.
  void addWithin(TimeSpan span);
  // Whether the spans after |s| that touch it, each the one before, reach
  // |to|.
  bool coversOnFrom(const TimeSpan* s, ReplayCs to) const;

  std::vector<TimeSpan> spans_;
};

// ---- Writing a time ----

// How a time of an hour or more is written.
enum class Hours : std::uint8_t {
  kShown,     // h:mm:ss: "1:02:03", as a person reads a long time
  kInMinutes  // m:ss, the minutes uncapped: "62:03", as a time axis
              // labelled "m:ss" reads
};

// |time| in whole seconds, rounded down, as m:ss ("0:00", "4:58",
// "59:59"), or from an hour up as h:mm:ss ("1:00:00", "120:00:00" for
// five days), or as |hours| says. A negative time, which no replay has, is
// written as its size after a minus ("-0:05").
std::string clockText(ReplayCs time, Hours hours = Hours::kShown);

// The same with the hundredths after a point: "0:00.00", "59:59.99",
// "1:00:00.00".
std::string clockHundredthsText(ReplayCs time, Hours hours = Hours::kShown);

#endif  // SHOTWRIGHT_REPLAY_TIME_H_
