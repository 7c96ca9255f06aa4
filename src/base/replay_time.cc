/*
 * Converts milliseconds to hundredths, does set arithmetic on spans, and writes times as clock
 * text. The span methods rely on a list in time order with no shared hundredths: addWithin bisects
 * it, and without walks two such lists side by side. Results are built through add(), which keeps
 * that order and drops empty spans.
 */
#include "replay_time.h"

#include <algorithm>
#include <cmath>

ReplayCs replayCsOf(double ms) {
  // Written as !(ms >= 0) so that NaN, which fails every comparison, is refused too. The upper
  // limit is tested before the cast, as converting a double out of the integer's range is
  // undefined.
  if (!(ms >= 0) || ms / 10 >= static_cast<double>(kLatestReplayCs) + 1)
    return -1;
  return static_cast<ReplayCs>(std::floor(ms / 10));
}

// ---- Spans ----

TimeSpans TimeSpans::unionOf(std::vector<TimeSpan> spans) {
  std::sort(
      spans.begin(), spans.end(),
      [](const TimeSpan& a, const TimeSpan& b) { return a.from < b.from; });
  TimeSpans out;
  out.spans_.reserve(spans.size());
  for (const TimeSpan& s : spans)
    out.add(s);
  return out;
}

void TimeSpans::addWithin(TimeSpan span) {
  // The spans it overlaps or touches: from the first that ends at or after
  // its start to the last that begins at or before its end.
  auto first =
      std::lower_bound(spans_.begin(), spans_.end(), span.from,
                       [](const TimeSpan& s, ReplayCs t) { return s.to < t; });
  auto after = std::upper_bound(
      first, spans_.end(), span.to,
      [](ReplayCs t, const TimeSpan& s) { return t < s.from; });
  // With 0-10, 20-30 and 40-50 in the set, adding 10-25 finds the first two and joins them into
  // 0-30.
  if (first != after) {
    span.from = std::min(span.from, first->from);
    span.to = std::max(span.to, (after - 1)->to);
  }
  // When nothing was found, erase removes nothing and returns the place where |span| belongs in
  // time order.
  spans_.insert(spans_.erase(first, after), span);
}

TimeSpans TimeSpans::without(const TimeSpans& cuts) const {
  TimeSpans out;
  std::size_t c = 0;
  for (TimeSpan s : spans_) {
    // A cut that ends by this start cannot reach a later span either, so |c| never goes back.
    while (c < cuts.size() && cuts[c].to <= s.from)
      ++c;
    for (std::size_t k = c; k < cuts.size() && cuts[k].from < s.to; ++k) {
      // Take 0-100 with cuts 20-30 and 90-120: this adds 0-20, then 30-90, and leaves |s| starting
      // at 120, past its end, so the last add drops it.
      out.add(TimeSpan{s.from, std::min(s.to, cuts[k].from)});
      s.from = std::max(s.from, cuts[k].to);
    }
    out.add(s);
  }
  return out;
}

bool TimeSpans::coversOnFrom(const TimeSpan* s, ReplayCs to) const {
  const TimeSpan* const end = spans_.data() + spans_.size();
  while (s->to < to) {
    const TimeSpan* next = s + 1;
    if (next == end || next->from != s->to)
      return false;
    s = next;
  }
  return true;
}

ReplayCs TimeSpans::length() const {
  ReplayCs total = 0;
  for (const TimeSpan& s : spans_)
    total += s.length();
  return total;
}

// ---- Writing a time ----

namespace {

// The last two decimal digits of |v|.
std::string twoDigits(ReplayCs v) {
  std::string out(2, '0');
  out[0] = static_cast<char>('0' + v / 10 % 10);
  out[1] = static_cast<char>('0' + v % 10);
  return out;
}

}  // namespace

std::string clockText(ReplayCs time, Hours hours) {
  // The size of the most negative time is no ReplayCs; it is no replay's.
  const ReplayCs size =
      time < 0 ? (time == INT64_MIN ? INT64_MAX : -time) : time;
  const ReplayCs seconds = size / 100;
  std::string out = time < 0 ? "-" : "";
  // 372345 hundredths are 3723 seconds: "1:02:03", or "62:03" in minutes.
  if (hours == Hours::kShown && seconds >= 3600) {
    out += std::to_string(seconds / 3600);
    out += ':';
    out += twoDigits(seconds / 60 % 60);
  } else {
    out += std::to_string(seconds / 60);
  }
  out += ':';
  out += twoDigits(seconds % 60);
  return out;
}

std::string clockHundredthsText(ReplayCs time, Hours hours) {
  const ReplayCs size =
      time < 0 ? (time == INT64_MIN ? INT64_MAX : -time) : time;
  // Both parts round towards zero, so they fit together: 5999 gives "0:59" and ".99".
  return clockText(time, hours) + "." + twoDigits(size % 100);
}
