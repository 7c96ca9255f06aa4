/*
 * Turns text, numbers and times into the pieces an SVG picture is written from, and works out
 * where items go on the page. xml and textColumns both walk text through nextShown, so the
 * characters measured are the ones drawn; shorten and textWidth build on the same count. Lanes
 * remembers the spans already placed, so its answers depend on the order of add calls. TimeAxis
 * settles its span in the constructor, and X and ticks then only read it.
 */
#include "svg.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "replay_time.h"
#include "utf8.h"

namespace picture {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Windows-1252 for 0x80..0x9F; 0 where the code page has no character.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// The character of |text| at *at, moving past it: U+FFFD for a byte that
// is not UTF-8 (one character each), and for a character XML 1.0 does not
// allow or that is a control (U+0000 to U+001F, U+007F to U+009F, U+FFFE,
// U+FFFF), which no name shows.
char32_t nextShown(const std::string& text, std::size_t* at) {
  const std::optional<char32_t> c = nextCodePoint(text, at);
  if (!c || *c < 0x20 || (*c >= 0x7F && *c < 0xA0) || *c == 0xFFFE ||
      *c == 0xFFFF)
    return kReplacement;
  return *c;
}

// The columns |c| takes: two for an East Asian wide or full-width
// character (CJK ideographs and their punctuation, kana, hangul, full-width
// forms), one for any other.
std::size_t columnsOf(char32_t c) {
  const bool wide =
      (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) ||
      (c >= 0x3041 && c <= 0x33FF) || (c >= 0x3400 && c <= 0x4DBF) ||
      (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
      (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
      (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
      (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
  return wide ? 2 : 1;
}

}  // namespace

std::string windows1252ToUtf8(const std::string& bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (char ch : bytes) {
    // Through unsigned char, since a plain char may be signed and 0xE9 would turn negative. 0xE9
    // stays U+00E9, 0x80 becomes U+20AC through the table, and 0x81, a hole, becomes U+FFFD.
    const auto b = static_cast<unsigned char>(ch);
    char32_t c = b;
    if (b >= 0x80 && b < 0xA0)
      c = kCp1252High[b - 0x80] != 0 ? kCp1252High[b - 0x80] : kReplacement;
    appendUtf8(&text, c);
  }
  return text;
}

// Escapes one character at a time, so the '&' of a reference just written is not escaped again.
// Both quote marks are covered, so the result fits an attribute in either kind.
std::string xml(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    const char32_t c = nextShown(text, &at);
    switch (c) {
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '&':
        out += "&amp;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        appendUtf8(&out, c);
    }
  }
  return out;
}

std::size_t textColumns(const std::string& text) {
  std::size_t columns = 0;
  std::size_t at = 0;
  while (at < text.size())
    columns += columnsOf(nextShown(text, &at));
  return columns;
}

std::string shorten(const std::string& text, std::size_t columns) {
  if (columns < 4 || textColumns(text) <= columns)
    return text;
  std::size_t used = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    // Looks ahead with a copy, so the character that overflows is left out whole. Three columns
    // are kept for the dots: "abcdefgh" in 6 columns stops at 'd' and gives "abc...".
    std::size_t next = at;
    used += columnsOf(nextShown(text, &next));
    if (used > columns - 3)
      break;
    at = next;
  }
  return text.substr(0, at) + "...";
}

// A coordinate with one decimal, independent of the locale; never NaN.
std::string num(double v) {
  if (!std::isfinite(v))
    v = 0;
  // The clamp keeps v * 10 well within long long, as llround needs.
  v = std::clamp(v, -1e12, 1e12);
  // Working in whole tenths drops a zero decimal and avoids "-0": 12.04 gives 120 and "12", -0.04
  // gives 0 and "0", -2.5 gives -25 and "-2.5".
  long long tenths = std::llround(v * 10);
  std::string out = tenths < 0 ? "-" : "";
  unsigned long long a = tenths < 0
                             ? 0ULL - static_cast<unsigned long long>(tenths)
                             : static_cast<unsigned long long>(tenths);
  out += std::to_string(a / 10);
  if (a % 10 != 0) {
    out += '.';
    out += static_cast<char>('0' + a % 10);
  }
  return out;
}

// Pads as well as cuts: 7 gives "07" and 123 gives "23".
std::string twoDigits(std::uint64_t v) {
  return std::string(1, static_cast<char>('0' + v / 10 % 10)) +
         static_cast<char>('0' + v % 10);
}

std::string clock(std::uint64_t ms) {
  // The division drops the last digit rather than rounding, so 1999 ms is passed on as 199
  // hundredths.
  return clockText(static_cast<ReplayCs>(ms / 10), Hours::kInMinutes);
}

std::string clockHundredths(std::uint64_t ms) {
  return clockHundredthsText(static_cast<ReplayCs>(ms / 10), Hours::kInMinutes);
}

// Milliseconds as seconds with two decimals.
std::string seconds(std::int64_t ms) {
  // The sign is written apart from the magnitude, and the third decimal is cut, not rounded: -1234
  // gives "-1.23 s".
  std::uint64_t a = static_cast<std::uint64_t>(ms < 0 ? -ms : ms);
  return std::string(ms < 0 ? "-" : "") + std::to_string(a / 1000) + "." +
         twoDigits(a / 10 % 100) + " s";
}

// Strict comparisons: boxes that only share an edge do not overlap, whereas inside() accepts
// shared edges.
bool overlaps(const Box& a, const Box& b) {
  return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

bool inside(const Box& inner, const Box& outer) {
  return inner.x0 >= outer.x0 && inner.x1 <= outer.x1 && inner.y0 >= outer.y0 &&
         inner.y1 <= outer.y1;
}

double textWidth(std::size_t columns, double font) {
  return static_cast<double>(columns) * kCharEm * font;
}

double textWidth(const std::string& text, double font) {
  return textWidth(textColumns(text), font);
}

// The value is written as it is, so text that may hold quotes, '<' or '&' has to go through xml()
// first.
std::string attr(const char* name, const std::string& value) {
  return std::string(" ") + name + "=\"" + value + "\"";
}

std::string attr(const char* name, double value) {
  return attr(name, num(value));
}

// Checks every span of a lane on both sides, so items may come in any order. With a gap of 5, 0 to
// 10 takes lane 0, 12 to 20 takes lane 1, and 15 to 30 fits lane 0 again, being exactly 5 clear.
std::size_t Lanes::add(double x0, double x1) {
  for (std::size_t lane = 0; lane < ends_.size(); ++lane) {
    bool clear = true;
    for (const auto& span : ends_[lane]) {
      if (x0 < span.second + gap_ && span.first < x1 + gap_) {
        clear = false;
        break;
      }
    }
    if (clear) {
      ends_[lane].push_back({x0, x1});
      return lane;
    }
  }
  ends_.push_back({{x0, x1}});
  return ends_.size() - 1;
}

TimeAxis::TimeAxis(std::int64_t lo, std::int64_t hi, double left, double right,
                   std::int64_t minSpanMs, double labelFont)
    : left_(left), right_(right), labelFont_(labelFont) {
  if (hi - lo < minSpanMs) {
    std::int64_t mid = lo + (hi - lo) / 2;
    // Near zero the span shifts right instead of starting at a negative time: 1000 to 2000 with a
    // minimum of 4000 becomes 0 to 4000, and the margin of 120 then gives 0 to 4120.
    lo = std::max<std::int64_t>(0, mid - minSpanMs / 2);
    hi = lo + minSpanMs;
  }
  double pad = static_cast<double>(hi - lo) * 0.03;
  from_ = std::max(0.0, static_cast<double>(lo) - pad);
  to_ = static_cast<double>(hi) + pad;
}

// Linear and not clamped: a time outside the span falls outside left_ to right_. The division
// needs to_ above from_, which a positive minSpanMs ensures.
double TimeAxis::X(std::int64_t ms) const {
  return left_ +
         (static_cast<double>(ms) - from_) / (to_ - from_) * (right_ - left_);
}

std::vector<std::int64_t> TimeAxis::ticks() const {
  // The label at to_ stands for all, as earlier times have no more digits.
  double labelWidth =
      textWidth(clock(static_cast<std::uint64_t>(to_)).size(), labelFont_);
  double pxPerMs = (right_ - left_) / (to_ - from_);
  static const double kSteps[] = {1,   2,   5,   10,  15,   30,  60,
                                  120, 300, 600, 900, 1800, 3600};
  double stepMs = 0;
  for (double s : kSteps) {
    // Takes the first step leaving 24 units beside a label. At 10 units a second and a label 26.4
    // wide, 5 s gives 50, short of 50.4, so the step is 10 s.
    if (s * 1000 * pxPerMs >= labelWidth + 24) {
      stepMs = s * 1000;
      break;
    }
  }
  if (stepMs == 0) {
    stepMs = 7200 * 1000;
    // Relies on right_ being greater than left_: with a positive scale, doubling reaches the width
    // needed.
    while (stepMs * pxPerMs < labelWidth + 24)
      stepMs *= 2;
  }
  std::vector<std::int64_t> ticks;
  // Starts at the first multiple of the step within the span, so labels fall on round times: from
  // 1200 with a step of 1000, the first tick is 2000.
  for (double t = std::ceil(from_ / stepMs) * stepMs; t <= to_; t += stepMs)
    ticks.push_back(static_cast<std::int64_t>(t));
  return ticks;
}

}  // namespace picture
