// A picture read back as XML, for the tests of every picture the program
// draws: its elements found by class or name, its text checked for
// well-formed UTF-8, and the boxes its texts take.
#ifndef SHOTWRIGHT_SVG_TEST_READER_H_
#define SHOTWRIGHT_SVG_TEST_READER_H_

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace svg_test {

using tinyxml2::XMLDocument;
using tinyxml2::XMLElement;

inline bool HasClass(const XMLElement* e, const std::string& token) {
  const char* cls = e->Attribute("class");
  if (cls == nullptr)
    return false;
  std::istringstream words(cls);
  std::string w;
  while (words >> w) {
    if (w == token)
      return true;
  }
  return false;
}

inline void Collect(const XMLElement* e, std::vector<const XMLElement*>& out) {
  for (; e != nullptr; e = e->NextSiblingElement()) {
    out.push_back(e);
    Collect(e->FirstChildElement(), out);
  }
}

// A picture parsed, with all its elements in document order.
class Picture {
 public:
  explicit Picture(const std::string& svg) : svg_(svg) {
    error_ = doc_.Parse(svg.c_str(), svg.size());
    if (error_ == tinyxml2::XML_SUCCESS)
      Collect(doc_.RootElement(), elements_);
  }

  bool ok() const { return error_ == tinyxml2::XML_SUCCESS; }
  const XMLDocument& doc() const { return doc_; }
  const std::string& svg() const { return svg_; }

  std::vector<const XMLElement*> WithClass(const std::string& token) const {
    std::vector<const XMLElement*> out;
    for (const XMLElement* e : elements_) {
      if (HasClass(e, token))
        out.push_back(e);
    }
    return out;
  }

  std::vector<const XMLElement*> Named(const char* name) const {
    std::vector<const XMLElement*> out;
    for (const XMLElement* e : elements_) {
      if (std::strcmp(e->Name(), name) == 0)
        out.push_back(e);
    }
    return out;
  }

  const std::vector<const XMLElement*>& elements() const { return elements_; }

 private:
  std::string svg_;
  XMLDocument doc_;
  tinyxml2::XMLError error_;
  std::vector<const XMLElement*> elements_;
};

// Strict UTF-8: no stray continuation bytes, no overlong forms, no
// surrogates; and no character that XML 1.0 forbids.
inline bool IsXmlUtf8(const std::string& s) {
  std::size_t i = 0;
  while (i < s.size()) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    std::uint32_t c;
    std::size_t len;
    if (b < 0x80) {
      c = b;
      len = 1;
    } else if (b >= 0xC2 && b < 0xE0) {
      c = b & 0x1F;
      len = 2;
    } else if (b >= 0xE0 && b < 0xF0) {
      c = b & 0x0F;
      len = 3;
    } else if (b >= 0xF0 && b < 0xF5) {
      c = b & 0x07;
      len = 4;
    } else {
      return false;
    }
    if (i + len > s.size())
      return false;
    for (std::size_t k = 1; k < len; ++k) {
      unsigned char t = static_cast<unsigned char>(s[i + k]);
      if ((t & 0xC0) != 0x80)
        return false;
      c = (c << 6) | (t & 0x3F);
    }
    if ((len == 3 && c < 0x800) || (len == 4 && c < 0x10000) ||
        (c >= 0xD800 && c < 0xE000) || c > 0x10FFFF || c == 0xFFFE ||
        c == 0xFFFF)
      return false;
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r')
      return false;
    i += len;
  }
  return true;
}

// Approximate boxes of every text drawn: 0.6 em a character (code points),
// twice that for a CJK ideograph, kana, hangul or a full-width form, which
// a browser draws an em wide; from 0.8 em above the baseline to 0.2 em
// below.
struct TextBox {
  double x0, y0, x1, y1;
  std::string text;
};

inline std::vector<TextBox> TextBoxes(const Picture& p) {
  std::vector<TextBox> out;
  for (const XMLElement* e : p.Named("text")) {
    const char* t = e->GetText();
    std::string text = t == nullptr ? "" : t;
    std::size_t chars = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
      const auto lead = static_cast<unsigned char>(text[i]);
      if ((lead & 0xC0) == 0x80)
        continue;
      chars += 1;
      // U+1100 to U+D7FF, U+F900 to U+FFFF: three bytes from 0xE1 0x84.
      if (lead >= 0xE1 && lead <= 0xEF && i + 1 < text.size()) {
        const unsigned c = (lead & 0x0Fu) << 12 |
                           (static_cast<unsigned char>(text[i + 1]) & 0x3Fu)
                               << 6;
        if ((c >= 0x1100 && c < 0x1200) || (c >= 0x2E80 && c < 0xA500) ||
            (c >= 0xAC00 && c < 0xD800) || (c >= 0xF900 && c < 0xFB00) ||
            (c >= 0xFF00 && c < 0xFF40))
          chars += 1;
      }
    }
    const double fs = e->DoubleAttribute("font-size", -1);
    EXPECT_GT(fs, 0) << text;
    const double x = e->DoubleAttribute("x");
    const double y = e->DoubleAttribute("y");
    const double w = static_cast<double>(chars) * 0.6 * fs;
    const char* anchor = e->Attribute("text-anchor");
    double x0 = x;
    if (anchor != nullptr && std::strcmp(anchor, "middle") == 0)
      x0 = x - w / 2;
    else if (anchor != nullptr && std::strcmp(anchor, "end") == 0)
      x0 = x - w;
    out.push_back({x0, y - 0.8 * fs, x0 + w, y + 0.2 * fs, text});
  }
  return out;
}

}  // namespace svg_test

#endif  // SHOTWRIGHT_SVG_TEST_READER_H_
