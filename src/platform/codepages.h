// Windows code pages, converted by the system's own converters: glibc's
// iconv on POSIX (codepages_posix.cc), MultiByteToWideChar and
// WideCharToMultiByte on Windows (codepages_win32.cc). No table of
// characters is written into the program.
//
// Both sides answer strictly: a byte sequence the code page does not define
// does not decode, and a character it lacks does not encode. Nothing is
// replaced by a best-fit look-alike or a default character such as '?'.
// Where the systems' tables differ (Windows maps some undefined bytes to
// control or private-use characters; glibc refuses them), the answer is the
// system's.
#ifndef SHOTWRIGHT_CODEPAGES_H_
#define SHOTWRIGHT_CODEPAGES_H_

#include <memory>
#include <optional>
#include <string>
#include <string_view>

// The system's converter for one Windows code page, by its number (1252,
// 932, ...). Opening one costs a little (iconv loads its module): keep it
// for many questions. One thread at a time; copying is not allowed, since
// on POSIX it owns iconv descriptors.
class CodePageConverter {
 public:
  explicit CodePageConverter(unsigned codePage);
  ~CodePageConverter();
  CodePageConverter(const CodePageConverter&) = delete;
  CodePageConverter& operator=(const CodePageConverter&) = delete;

  // False when the system does not know the code page; then nothing
  // decodes, nothing encodes and no byte is a lead byte.
  bool known() const;

  // True when |byte| begins a character of two bytes (double-byte code
  // pages only: 932, 936, 949, 950).
  bool isLeadByte(unsigned char byte) const;

  // The one character that |bytes| (a single byte, or a lead byte and the
  // byte after it) stands for, or nothing when the code page does not
  // define that sequence as one character: a lead byte alone, a pair the
  // page leaves undefined, or more than one character.
  std::optional<char32_t> decode(std::string_view bytes) const;

  // The bytes of |c| in the code page (one or two), or nothing when the
  // page lacks |c| or |c| is no Unicode scalar value.
  std::optional<std::string> encode(char32_t c) const;

 private:
  struct Handles;  // the system's side: iconv descriptors, or the number
  std::unique_ptr<Handles> handles_;
};

#endif  // SHOTWRIGHT_CODEPAGES_H_
