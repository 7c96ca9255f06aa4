// Writing SVG pictures: text as a person reads it (UTF-8) made into XML,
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

// Widths of text are estimated, not measured: this many ems per column
// holds the digits and lower case of the common sans-serif faces, so boxes
// laid out with it do not touch once a browser draws them. A character
// takes one column, an East Asian wide one (CJK ideographs, kana, hangul)
// two, as terminals count them.
constexpr double kCharEm = 0.66;

// The texts of a picture are UTF-8, as a person reads them: the
// simulator's names decoded (driver_names.h) before they are drawn. A
// byte that is not UTF-8 counts, and shows, as one U+FFFD, as does each
// control character, which XML 1.0 does not allow (and no name shows).

// |bytes| in Windows-1252, Latin-1 with its upper half, as UTF-8 (U+FFFD
// for its five holes): for a picture of a text kept as the simulator's
// bytes that nothing decodes, read as Latin-1.
std::string windows1252ToUtf8(const std::string& bytes);

// |text| as XML character data or attribute value.
std::string xml(const std::string& text);

// The columns |text| takes.
std::size_t textColumns(const std::string& text);

// |text| cut to at most |columns| columns, "..." marking a cut, which is
// never inside a character.
std::string shorten(const std::string& text, std::size_t columns);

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

// The estimated width of |columns| columns of |font|.
double textWidth(std::size_t columns, double font);
// The estimated width of |text| in |font|.
double textWidth(const std::string& text, double font);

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

  // One line of |text|. Every text carries its own position and size, so
  // its box can be worked out from its attributes alone.
  void text(const std::string& cls, double x, double y, double font,
            Anchor anchor, const std::string& text,
            const std::string& extra = "") {
    body_ += "<text";
    if (!cls.empty())
      body_ += attr("class", cls);
    body_ += attr("x", x) + attr("y", y) + attr("font-size", font);
    if (anchor == Anchor::kMiddle)
      body_ += attr("text-anchor", "middle");
    else if (anchor == Anchor::kEnd)
      body_ += attr("text-anchor", "end");
    body_ += extra + ">" + xml(text) + "</text>\n";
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
