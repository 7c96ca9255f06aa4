// Reading and writing UTF-8, for every part that handles text a person
// reads: the decoded names, the pictures.
#ifndef SHOTWRIGHT_UTF8_H_
#define SHOTWRIGHT_UTF8_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// The code point of the UTF-8 sequence at |text|[*at], moving *at past it;
// for a byte that begins no valid sequence (overlong, a surrogate, beyond
// U+10FFFF, cut), nothing, and *at moves past that byte alone.
// REQUIRES: *at < text.size().
inline std::optional<char32_t> nextCodePoint(std::string_view text,
                                             std::size_t* at) {
  const auto lead = static_cast<unsigned char>(text[*at]);
  ++*at;
  if (lead < 0x80)
    return lead;
  std::size_t more;
  char32_t c;
  char32_t least;
  if (lead >= 0xC2 && lead <= 0xDF) {
    more = 1, c = lead & 0x1F, least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    more = 2, c = lead & 0x0F, least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    more = 3, c = lead & 0x07, least = 0x10000;
  } else {
    return std::nullopt;
  }
  if (text.size() - *at < more)
    return std::nullopt;
  for (std::size_t k = 0; k < more; ++k) {
    const auto next = static_cast<unsigned char>(text[*at + k]);
    if ((next & 0xC0) != 0x80)
      return std::nullopt;
    c = c << 6 | (next & 0x3F);
  }
  if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
    return std::nullopt;
  *at += more;
  return c;
}

// Writes |c|, a code point, as UTF-8 at |out|, which has room for it (four
// bytes at most, three below U+10000); returns the end of what it wrote.
inline char* writeUtf8(char* out, char32_t c) {
  if (c < 0x80) {
    *out++ = static_cast<char>(c);
  } else if (c < 0x800) {
    *out++ = static_cast<char>(0xC0 | c >> 6);
    *out++ = static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    *out++ = static_cast<char>(0xE0 | c >> 12);
    *out++ = static_cast<char>(0x80 | (c >> 6 & 0x3F));
    *out++ = static_cast<char>(0x80 | (c & 0x3F));
  } else {
    *out++ = static_cast<char>(0xF0 | c >> 18);
    *out++ = static_cast<char>(0x80 | (c >> 12 & 0x3F));
    *out++ = static_cast<char>(0x80 | (c >> 6 & 0x3F));
    *out++ = static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

// Appends |c|, a code point, to |text| as UTF-8.
inline void appendUtf8(std::string* text, char32_t c) {
  char bytes[4];
  text->append(bytes, writeUtf8(bytes, c));
}

#endif  // SHOTWRIGHT_UTF8_H_
