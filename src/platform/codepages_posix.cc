// Windows code pages with glibc's iconv, whose converters are named "CP"
// and the number (CP1252, CP932, ...), to and from UTF-32LE. No
// //TRANSLIT or //IGNORE: a character a page lacks fails to convert.
#include <errno.h>
#include <iconv.h>

#include "codepages.h"

namespace {

const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

// Converts all of |in| with |cd| into |out|; the number of bytes written,
// or -1 when iconv refuses some of it (errno says why) or |out| is too
// small. The converter is reset first, so no state carries over.
long convert(iconv_t cd, const char* in, std::size_t inSize, char* out,
             std::size_t outSize) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char* from = const_cast<char*>(in);
  char* to = out;
  std::size_t fromLeft = inSize;
  std::size_t toLeft = outSize;
  if (iconv(cd, &from, &fromLeft, &to, &toLeft) == static_cast<size_t>(-1))
    return -1;
  // Flush whatever a stateful converter holds back.
  if (iconv(cd, nullptr, nullptr, &to, &toLeft) == static_cast<size_t>(-1))
    return -1;
  return static_cast<long>(outSize - toLeft);
}

}  // namespace

struct CodePageConverter::Handles {
  iconv_t toUnicode = kNoConverter;    // the page's bytes to UTF-32LE
  iconv_t fromUnicode = kNoConverter;  // UTF-32LE to the page's bytes
};

CodePageConverter::CodePageConverter(unsigned codePage)
    : handles_(std::make_unique<Handles>()) {
  const std::string name = "CP" + std::to_string(codePage);
  handles_->toUnicode = iconv_open("UTF-32LE", name.c_str());
  handles_->fromUnicode = iconv_open(name.c_str(), "UTF-32LE");
  if (handles_->toUnicode == kNoConverter ||
      handles_->fromUnicode == kNoConverter) {
    if (handles_->toUnicode != kNoConverter)
      iconv_close(handles_->toUnicode);
    if (handles_->fromUnicode != kNoConverter)
      iconv_close(handles_->fromUnicode);
    handles_->toUnicode = handles_->fromUnicode = kNoConverter;
  }
}

CodePageConverter::~CodePageConverter() {
  if (known()) {
    iconv_close(handles_->toUnicode);
    iconv_close(handles_->fromUnicode);
  }
}

bool CodePageConverter::known() const {
  return handles_->toUnicode != kNoConverter;
}

bool CodePageConverter::isLeadByte(unsigned char byte) const {
  if (!known())
    return false;
  // iconv says EINVAL, an incomplete sequence, of a byte that begins a
  // character of more bytes; EILSEQ of one that begins none.
  const char in = static_cast<char>(byte);
  char out[8];
  return convert(handles_->toUnicode, &in, 1, out, sizeof out) < 0 &&
         errno == EINVAL;
}

std::optional<char32_t> CodePageConverter::decode(
    std::string_view bytes) const {
  if (!known() || bytes.empty())
    return std::nullopt;
  unsigned char out[16];
  if (convert(handles_->toUnicode, bytes.data(), bytes.size(),
              reinterpret_cast<char*>(out), sizeof out) != 4)
    return std::nullopt;
  return static_cast<char32_t>(out[0] | out[1] << 8 | out[2] << 16 |
                               static_cast<char32_t>(out[3]) << 24);
}

std::optional<std::string> CodePageConverter::encode(char32_t c) const {
  if (!known() || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
    return std::nullopt;
  const char in[4] = {static_cast<char>(c & 0xFF),
                      static_cast<char>(c >> 8 & 0xFF),
                      static_cast<char>(c >> 16 & 0xFF), 0};
  char out[16];
  const long size =
      convert(handles_->fromUnicode, in, sizeof in, out, sizeof out);
  if (size <= 0)
    return std::nullopt;
  return std::string(out, static_cast<std::size_t>(size));
}
