#include "svg.h"

#include <algorithm>
#include <cmath>

#include "replay_time.h"

namespace picture {

namespace {

// Windows-1252 for 0x80..0x9F; 0 where the code page has no character.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
constexpr char32_t kReplacement = 0xFFFD;

// One character per byte: the simulator's code page, with control bytes
// (which XML 1.0 does not allow) shown as the replacement character.
char32_t charOfByte(unsigned char b) {
  if (b < 0x20 || b == 0x7F)
    return kReplacement;
  if (b < 0x80)
    return b;
  if (b < 0xA0)
    return kCp1252High[b - 0x80] != 0 ? kCp1252High[b - 0x80] : kReplacement;
  return b;
}

void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

// |bytes| as XML character data or attribute value, UTF-8.
std::string xml(const std::string& bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char ch : bytes) {
    char32_t c = charOfByte(static_cast<unsigned char>(ch));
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
        AppendUtf8(out, c);
    }
  }
  return out;
}

// |bytes| cut to at most |chars| characters, "..." marking a cut.
std::string shorten(const std::string& bytes, std::size_t chars) {
  if (bytes.size() <= chars || chars < 4)
    return bytes;
  return bytes.substr(0, chars - 3) + "...";
}

// A coordinate with one decimal, independent of the locale; never NaN.
std::string num(double v) {
  if (!std::isfinite(v))
    v = 0;
  v = std::clamp(v, -1e12, 1e12);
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

std::string twoDigits(std::uint64_t v) {
  return std::string(1, static_cast<char>('0' + v / 10 % 10)) +
         static_cast<char>('0' + v % 10);
}

std::string clock(std::uint64_t ms) {
  return clockText(static_cast<ReplayCs>(ms / 10), Hours::kInMinutes);
}

std::string clockHundredths(std::uint64_t ms) {
  return clockHundredthsText(static_cast<ReplayCs>(ms / 10), Hours::kInMinutes);
}

// Milliseconds as seconds with two decimals.
std::string seconds(std::int64_t ms) {
  std::uint64_t a = static_cast<std::uint64_t>(ms < 0 ? -ms : ms);
  return std::string(ms < 0 ? "-" : "") + std::to_string(a / 1000) + "." +
         twoDigits(a / 10 % 100) + " s";
}

bool overlaps(const Box& a, const Box& b) {
  return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

bool inside(const Box& inner, const Box& outer) {
  return inner.x0 >= outer.x0 && inner.x1 <= outer.x1 && inner.y0 >= outer.y0 &&
         inner.y1 <= outer.y1;
}

double textWidth(std::size_t chars, double font) {
  return static_cast<double>(chars) * kCharEm * font;
}

std::string attr(const char* name, const std::string& value) {
  return std::string(" ") + name + "=\"" + value + "\"";
}

std::string attr(const char* name, double value) {
  return attr(name, num(value));
}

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
    lo = std::max<std::int64_t>(0, mid - minSpanMs / 2);
    hi = lo + minSpanMs;
  }
  double pad = static_cast<double>(hi - lo) * 0.03;
  from_ = std::max(0.0, static_cast<double>(lo) - pad);
  to_ = static_cast<double>(hi) + pad;
}

double TimeAxis::X(std::int64_t ms) const {
  return left_ +
         (static_cast<double>(ms) - from_) / (to_ - from_) * (right_ - left_);
}

std::vector<std::int64_t> TimeAxis::ticks() const {
  double labelWidth =
      textWidth(clock(static_cast<std::uint64_t>(to_)).size(), labelFont_);
  double pxPerMs = (right_ - left_) / (to_ - from_);
  static const double kSteps[] = {1,   2,   5,   10,  15,   30,  60,
                                  120, 300, 600, 900, 1800, 3600};
  double stepMs = 0;
  for (double s : kSteps) {
    if (s * 1000 * pxPerMs >= labelWidth + 24) {
      stepMs = s * 1000;
      break;
    }
  }
  if (stepMs == 0) {
    stepMs = 7200 * 1000;
    while (stepMs * pxPerMs < labelWidth + 24)
      stepMs *= 2;
  }
  std::vector<std::int64_t> ticks;
  for (double t = std::ceil(from_ / stepMs) * stepMs; t <= to_; t += stepMs)
    ticks.push_back(static_cast<std::int64_t>(t));
  return ticks;
}

}  // namespace picture
