// Feeds arbitrary bytes to the decoder of the simulator's texts and checks
// what it makes of them: always valid UTF-8; encoded for the simulator and
// decoded again, the same text, but for a '?' where it held U+FFFD, which
// no code page holds. The same bytes read as UTF-8 encode to bytes that
// decode to valid UTF-8 too.
#include <cstdint>
#include <string>

#include "driver_names.h"
#include "fuzz_input.h"

namespace {

const std::string kReplacement = "\xEF\xBF\xBD";

// True when |text| is UTF-8 (no overlong form, no surrogate, nothing beyond
// U+10FFFF), checked by the rules of the encoding alone.
bool validUtf8(const std::string& text) {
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

std::string withQuestionMarks(const std::string& text) {
  std::string out;
  for (std::size_t at = 0; at < text.size();) {
    if (text.compare(at, kReplacement.size(), kReplacement) == 0) {
      out += '?';
      at += kReplacement.size();
    } else {
      out += text[at++];
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::string text = simulatorToUtf8(bytes);
  CHECK(validUtf8(text));
  CHECK(simulatorToUtf8(utf8ToSimulator(text)) == withQuestionMarks(text));
  CHECK(validUtf8(simulatorToUtf8(utf8ToSimulator(bytes))));
  return 0;
}
