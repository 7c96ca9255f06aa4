// Writing SVG pictures: text in the simulator's code page made into XML,
// numbers that do not depend on the locale, boxes of estimated text, and a
// writer of the few elements the pictures use. Shared by every picture the
// program draws; pure: no I/O.
#ifndef SHOTWRIGHT_SVG_H_
#define SHOTWRIGHT_SVG_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace picture {

// Widths of text are estimated, not measured: this many ems per character
// holds the digits and lower case of the common sans-serif faces, so boxes
// laid out with it do not touch once a browser draws them.
constexpr double kCharEm = 0.66;

// |bytes| (the simulator's code page: Windows-1252 and Latin-1) as XML
// character data or attribute value, UTF-8. Control bytes, which XML 1.0
// does not allow, become the replacement character.
std::string xml(const std::string& bytes);

// |bytes| cut to at most |chars| characters, "..." marking a cut.
std::string shorten(const std::string& bytes, std::size_t chars);

// A coordinate with one decimal, independent of the locale; never NaN.
std::string num(double v);

// The last two decimal digits of |v|.
std::string twoDigits(std::uint64_t v);

// Replay time in milliseconds as m:ss, the minutes uncapped, as the time
// axes label it (replay_time.h's clockText in minutes).
std::string clock(std::uint64_t ms);

// Replay time in milliseconds as m:ss.hh, the minutes uncapped.
std::string clockHundredths(std::uint64_t ms);

// Milliseconds as seconds with two decimals and " s".
std::string seconds(std::int64_t ms);

struct Box {
  double x0, y0, x1, y1;
};

bool overlaps(const Box& a, const Box& b);
bool inside(const Box& inner, const Box& outer);

// The estimated width of |chars| characters of |font|.
double textWidth(std::size_t chars, double font);

enum class Anchor { kStart, kMiddle, kEnd };

// The baseline that centres text of |font| on |centreY|.
inline double baseline(double centreY, double font) {
  return centreY + 0.35 * font;
}

// An attribute, with its leading blank.
std::string attr(const char* name, const std::string& value);
std::string attr(const char* name, double value);

class Svg {
 public:
  void raw(const std::string& s) { body_ += s; }

  // One line of text; |bytes| in the simulator's code page. Every text
  // carries its own position and size, so its box can be worked out from
  // its attributes alone.
  void text(const std::string& cls, double x, double y, double font,
            Anchor anchor, const std::string& bytes,
            const std::string& extra = "") {
    body_ += "<text";
    if (!cls.empty())
      body_ += attr("class", cls);
    body_ += attr("x", x) + attr("y", y) + attr("font-size", font);
    if (anchor == Anchor::kMiddle)
      body_ += attr("text-anchor", "middle");
    else if (anchor == Anchor::kEnd)
      body_ += attr("text-anchor", "end");
    body_ += extra + ">" + xml(bytes) + "</text>\n";
  }

  void line(const std::string& cls, double x1, double y1, double x2, double y2,
            const std::string& extra = "") {
    body_ += "<line" + attr("class", cls) + attr("x1", x1) + attr("y1", y1) +
             attr("x2", x2) + attr("y2", y2) + extra + "/>\n";
  }

  // A rectangle; |tip|, when given, is shown when the pointer rests on it.
  void rect(const std::string& cls, double x, double y, double w, double h,
            const std::string& extra = "", const std::string& tip = "") {
    body_ += "<rect" + attr("class", cls) + attr("x", x) + attr("y", y) +
             attr("width", std::max(w, 0.0)) +
             attr("height", std::max(h, 0.0)) + extra;
    if (tip.empty())
      body_ += "/>\n";
    else
      body_ += "><title>" + xml(tip) + "</title></rect>\n";
  }

  const std::string& body() const { return body_; }

 private:
  std::string body_;
};

// Lanes for items that must not overlap along x: each item goes to the
// lowest lane whose items it clears by |gap|.
class Lanes {
 public:
  explicit Lanes(double gap) : gap_(gap) {}

  // The lane of an item from |x0| to |x1|.
  std::size_t add(double x0, double x1);
  std::size_t count() const { return ends_.size(); }

 private:
  double gap_;
  std::vector<std::vector<std::pair<double, double>>> ends_;
};

// A time axis: the span shown, from |left| to |right| on the page, and where
// a time falls. A span shorter than |minSpanMs| is widened around its middle;
// every span gets a margin of 3 % at each end.
class TimeAxis {
 public:
  TimeAxis(std::int64_t lo, std::int64_t hi, double left, double right,
           std::int64_t minSpanMs, double labelFont);

  double X(std::int64_t ms) const;

  // Tick times, at a step wide enough for their m:ss labels.
  std::vector<std::int64_t> ticks() const;

 private:
  double left_;
  double right_;
  double labelFont_;
  double from_;
  double to_;
};

}  // namespace picture

#endif  // SHOTWRIGHT_SVG_H_
