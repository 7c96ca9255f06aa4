// Windows code pages with the Windows API (KERNEL32): MultiByteToWideChar
// with MB_ERR_INVALID_CHARS, so that an undefined sequence fails, and
// WideCharToMultiByte with WC_NO_BEST_FIT_CHARS and the used-default flag,
// so that a character the page lacks is known to be lacking rather than
// written as a look-alike or as '?'.
#include <windows.h>

#include "codepages.h"

struct CodePageConverter::Handles {
  UINT codePage = 0;  // 0 when Windows does not know it
};

CodePageConverter::CodePageConverter(unsigned codePage)
    : handles_(std::make_unique<Handles>()) {
  if (IsValidCodePage(codePage))
    handles_->codePage = codePage;
}

CodePageConverter::~CodePageConverter() = default;

bool CodePageConverter::known() const { return handles_->codePage != 0; }

bool CodePageConverter::isLeadByte(unsigned char byte) const {
  return known() && IsDBCSLeadByteEx(handles_->codePage, byte);
}

std::optional<char32_t> CodePageConverter::decode(
    std::string_view bytes) const {
  if (!known() || bytes.empty() || bytes.size() > 2)
    return std::nullopt;
  WCHAR out[4];
  const int units =
      MultiByteToWideChar(handles_->codePage, MB_ERR_INVALID_CHARS,
                          bytes.data(), static_cast<int>(bytes.size()), out, 4);
  if (units == 1 && (out[0] < 0xD800 || out[0] > 0xDFFF))
    return out[0];
  if (units == 2 && out[0] >= 0xD800 && out[0] <= 0xDBFF && out[1] >= 0xDC00 &&
      out[1] <= 0xDFFF)
    return 0x10000 + ((static_cast<char32_t>(out[0]) - 0xD800) << 10) +
           (out[1] - 0xDC00);
  return std::nullopt;
}

std::optional<std::string> CodePageConverter::encode(char32_t c) const {
  if (!known() || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
    return std::nullopt;
  WCHAR in[2];
  int units = 1;
  if (c < 0x10000) {
    in[0] = static_cast<WCHAR>(c);
  } else {
    in[0] = static_cast<WCHAR>(0xD800 + ((c - 0x10000) >> 10));
    in[1] = static_cast<WCHAR>(0xDC00 + ((c - 0x10000) & 0x3FF));
    units = 2;
  }
  char out[8];
  BOOL usedDefault = FALSE;
  const int size =
      WideCharToMultiByte(handles_->codePage, WC_NO_BEST_FIT_CHARS, in, units,
                          out, sizeof out, nullptr, &usedDefault);
  if (size <= 0 || usedDefault)
    return std::nullopt;
  return std::string(out, static_cast<std::size_t>(size));
}
