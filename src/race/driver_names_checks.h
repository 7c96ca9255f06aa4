// Checks of decoded names that the names' tests and their fuzzer share:
// they judge the decoder's output by the rules of the encoding alone, not
// with the decoder's own helpers.
#ifndef SHOTWRIGHT_DRIVER_NAMES_CHECKS_H_
#define SHOTWRIGHT_DRIVER_NAMES_CHECKS_H_

#include <cstddef>
#include <string>

// True when |text| is UTF-8 the strict way (no overlong form, no surrogate,
// nothing beyond U+10FFFF).
inline bool validUtf8(const std::string& text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t more = 0;
    unsigned low = 0x80, high = 0xBF;  // the range of the second byte
    if (lead < 0x80)
      more = 0;
    else if (lead >= 0xC2 && lead <= 0xDF)
      more = 1;
    else if (lead == 0xE0)
      more = 2, low = 0xA0;
    else if (lead == 0xED)
      more = 2, high = 0x9F;
    else if (lead >= 0xE1 && lead <= 0xEF)
      more = 2;
    else if (lead == 0xF0)
      more = 3, low = 0x90;
    else if (lead == 0xF4)
      more = 3, high = 0x8F;
    else if (lead >= 0xF1 && lead <= 0xF3)
      more = 3;
    else
      return false;
    if (text.size() - i - 1 < more)
      return false;
    for (std::size_t k = 1; k <= more; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF))
        return false;
    }
    i += 1 + more;
  }
  return true;
}

// |text| with each U+FFFD, which no code page holds, as the '?' that the
// encoder writes for it.
inline std::string withQuestionMarks(const std::string& text) {
  const std::string replacement = "\xEF\xBF\xBD";
  std::string out;
  for (std::size_t at = 0; at < text.size();) {
    if (text.compare(at, replacement.size(), replacement) == 0) {
      out += '?';
      at += replacement.size();
    } else {
      out += text[at++];
    }
  }
  return out;
}

#endif  // SHOTWRIGHT_DRIVER_NAMES_CHECKS_H_
