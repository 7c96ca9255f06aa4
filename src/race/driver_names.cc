#include "driver_names.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "codepages.h"
#include "insim_util.h"
#include "text.h"
#include "utf8.h"

namespace {

char lowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

std::string withoutColours(const std::string& name) {
  std::string out;
  out.reserve(name.size());
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (name[i] == '^' && i + 1 < name.size() && name[i + 1] >= '0' &&
        name[i + 1] <= '9') {
      ++i;
      continue;
    }
    out.push_back(name[i]);
  }
  return out;
}

std::string lowerWithoutColours(const std::string& text) {
  std::string out = withoutColours(text);
  std::transform(out.begin(), out.end(), out.begin(), lowerAscii);
  return out;
}

bool nameMatches(const std::string& typed, const std::string& playerName) {
  const std::string part = lowerWithoutColours(trimBlanks(typed));
  return !part.empty() &&
         lowerWithoutColours(playerName).find(part) != std::string::npos;
}

// ---- The simulator's code pages ----

namespace {

// Where a byte of a code page's table says it begins a character of two
// bytes: no code point has this value.
constexpr char32_t kLeadByte = 0xFFFFFFFF;
constexpr char32_t kReplacement = 0xFFFD;

// The code pages in the order the encoder tries them, Latin-1 first.
struct SimulatorCodePage {
  char letter;      // after '^': the switch to this page
  unsigned number;  // the Windows code page
};
constexpr SimulatorCodePage kCodePages[] = {
    {'L', 1252}, {'G', 1253}, {'C', 1251}, {'J', 932}, {'E', 1250},
    {'T', 1254}, {'B', 1257}, {'H', 950},  {'S', 936}, {'K', 949},
};
constexpr std::size_t kPageCount = std::size(kCodePages);
constexpr std::size_t kLatin1 = 0;

// The characters the simulator writes as escapes, after '^'.
struct Escape {
  char letter;  // after '^'
  char shown;   // the character it stands for
};
constexpr Escape kEscapes[] = {
    {'v', '|'}, {'a', '*'}, {'c', ':'}, {'d', '\\'}, {'s', '/'}, {'q', '?'},
    {'t', '"'}, {'l', '<'}, {'r', '>'}, {'h', '#'},  {'^', '^'},
};

bool privateUse(char32_t c) { return c >= 0xE000 && c <= 0xF8FF; }

// The character the system decoded, if a person can read it: Windows gives
// bytes that a page leaves undefined control characters of U+0080 to
// U+009F or private-use characters, where glibc refuses them; both read as
// U+FFFD.
char32_t readable(std::optional<char32_t> c) {
  if (!c || (*c >= 0x80 && *c <= 0x9F) || privateUse(*c) ||
      (*c >= 0xD800 && *c <= 0xDFFF) || *c > 0x10FFFF)
    return kReplacement;
  return *c;
}

// What each byte of one code page decodes to, as the system's converter
// said when asked once about every byte and every pair.
struct DecodeTable {
  // The character of each byte, U+FFFD where the page defines none, or
  // kLeadByte for a byte that begins a character of two bytes.
  std::array<char32_t, 256> single{};
  // For a lead byte, its row in |pairs|.
  std::array<std::uint8_t, 256> row{};
  // 256 characters per lead byte, by the byte after it; U+FFFD where the
  // page defines none.
  std::vector<char32_t> pairs;

  // |single| as UTF-8, for the decoder's common case: the first |size|
  // bytes of each; a size of 0 for a lead byte.
  struct Utf8 {
    char bytes[3];
    std::uint8_t size;
  };
  std::array<Utf8, 256> singleUtf8{};

  char32_t pair(unsigned char lead, unsigned char next) const {
    return pairs[std::size_t{row[lead]} * 256 + next];
  }
};

// The lead bytes are the system's, but for the rows of user-defined
// characters (private-use only): Windows calls their bytes lead bytes
// (950's 0x81 to 0xA0 and 0xFA to 0xFE, 949's 0xC9 and 0xFE) and glibc does
// not. Read as bytes of no character, they decode alike on both.
//
// Without the system's converter (never seen: glibc's are in every libc6,
// Windows' in every Windows), ASCII, which every one of these pages shares
// as both systems say, reads as itself and every other byte as U+FFFD.
DecodeTable buildDecodeTable(const CodePageConverter& page) {
  DecodeTable table;
  for (unsigned b = 0; b < 256; ++b) {
    const char byte = static_cast<char>(b);
    table.single[b] = page.known()
                          ? readable(page.decode(std::string_view(&byte, 1)))
                          : (b < 0x80 ? b : kReplacement);
    if (!page.isLeadByte(static_cast<unsigned char>(b)))
      continue;
    std::array<char32_t, 256> characters;
    bool anyReadable = false;
    bool anyPrivate = false;
    for (unsigned next = 0; next < 256; ++next) {
      const char two[2] = {byte, static_cast<char>(next)};
      const std::optional<char32_t> c = page.decode(std::string_view(two, 2));
      characters[next] = readable(c);
      anyReadable = anyReadable || characters[next] != kReplacement;
      anyPrivate = anyPrivate || (c && privateUse(*c));
    }
    if (!anyReadable && anyPrivate)
      continue;
    table.single[b] = kLeadByte;
    table.row[b] = static_cast<std::uint8_t>(table.pairs.size() / 256);
    table.pairs.insert(table.pairs.end(), characters.begin(), characters.end());
  }
  for (unsigned b = 0; b < 256; ++b) {
    if (table.single[b] == kLeadByte)
      continue;
    char bytes[4];
    char* end = writeUtf8(bytes, table.single[b]);
    DecodeTable::Utf8& utf8 = table.singleUtf8[b];
    std::copy(bytes, end, utf8.bytes);
    utf8.size = static_cast<std::uint8_t>(end - bytes);
  }
  return table;
}

// The bytes of each character one code page holds, as the system's
// converter writes it, kept only where they decode back to that character;
// without the converter, ASCII alone, as the decode table has it.
struct Encoded {
  char bytes[2];      // the first |size| hold the character
  std::uint8_t size;  // 1 or 2
};
struct EncodeTable {
  std::vector<std::pair<char32_t, Encoded>> bytes;  // by character

  const Encoded* find(char32_t c) const {
    auto at = std::lower_bound(
        bytes.begin(), bytes.end(), c,
        [](const auto& entry, char32_t key) { return entry.first < key; });
    return at != bytes.end() && at->first == c ? &at->second : nullptr;
  }
};

// The bytes the system writes for |c| in |page|; ASCII as itself where the
// system lacks the page.
std::optional<std::string> systemBytes(const CodePageConverter& page,
                                       char32_t c) {
  if (page.known())
    return page.encode(c);
  if (c < 0x80)
    return std::string(1, static_cast<char>(c));
  return std::nullopt;
}

EncodeTable buildEncodeTable(const CodePageConverter& page,
                             const DecodeTable& decode) {
  std::vector<char32_t> characters;
  for (unsigned b = 0; b < 256; ++b) {
    if (decode.single[b] != kLeadByte) {
      characters.push_back(decode.single[b]);
      continue;
    }
    for (unsigned next = 0; next < 256; ++next)
      characters.push_back(decode.pair(static_cast<unsigned char>(b),
                                       static_cast<unsigned char>(next)));
  }
  std::sort(characters.begin(), characters.end());
  characters.erase(std::unique(characters.begin(), characters.end()),
                   characters.end());
  EncodeTable table;
  for (char32_t c : characters) {
    if (c == kReplacement)
      continue;
    const std::optional<std::string> bytes = systemBytes(page, c);
    if (!bytes || bytes->empty() || bytes->size() > 2)
      continue;
    const auto first = static_cast<unsigned char>((*bytes)[0]);
    const bool back =
        bytes->size() == 1
            ? decode.single[first] == c
            : decode.single[first] == kLeadByte &&
                  decode.pair(first, static_cast<unsigned char>((*bytes)[1])) ==
                      c;
    if (back) {
      Encoded encoded{{(*bytes)[0], '\0'},
                      static_cast<std::uint8_t>(bytes->size())};
      if (bytes->size() == 2)
        encoded.bytes[1] = (*bytes)[1];
      table.bytes.push_back({c, encoded});
    }
  }
  return table;
}

// One code page's tables, each made the first time it is wanted, from any
// thread.
struct CodePageTables {
  std::once_flag decodeMade;
  DecodeTable decode;
  std::once_flag encodeMade;
  EncodeTable encode;
};

CodePageTables& tablesOf(std::size_t page) {
  static std::array<CodePageTables, kPageCount> tables;
  return tables[page];
}

const DecodeTable& decodeTable(std::size_t page) {
  CodePageTables& tables = tablesOf(page);
  std::call_once(tables.decodeMade, [&] {
    tables.decode =
        buildDecodeTable(CodePageConverter(kCodePages[page].number));
  });
  return tables.decode;
}

const EncodeTable& encodeTable(std::size_t page) {
  const DecodeTable& decode = decodeTable(page);
  CodePageTables& tables = tablesOf(page);
  std::call_once(tables.encodeMade, [&] {
    tables.encode =
        buildEncodeTable(CodePageConverter(kCodePages[page].number), decode);
  });
  return tables.encode;
}

// What '^' and the byte after it mean, by that byte.
struct Code {
  enum Kind : std::uint8_t {
    kNone,    // nothing: the '^' is itself
    kColour,  // a colour, left out
    kEscape,  // the character |shown|
    kPage,    // a switch to |page|
  } kind = kNone;
  char shown = '\0';
  std::uint8_t page = 0;
};

constexpr std::array<Code, 256> makeCodes() {
  std::array<Code, 256> codes{};
  for (char digit = '0'; digit <= '9'; ++digit)
    codes[static_cast<unsigned char>(digit)].kind = Code::kColour;
  for (const Escape& e : kEscapes)
    codes[static_cast<unsigned char>(e.letter)] = {Code::kEscape, e.shown, 0};
  for (std::size_t page = 0; page < kPageCount; ++page)
    codes[static_cast<unsigned char>(kCodePages[page].letter)] = {
        Code::kPage, '\0', static_cast<std::uint8_t>(page)};
  return codes;
}
constexpr std::array<Code, 256> kCodes = makeCodes();

// Decodes |bytes| into |out|, which has room for three bytes of UTF-8 for
// each (no byte makes more); returns the end of what it wrote.
char* decodeInto(std::string_view bytes, char* out) {
  static const DecodeTable& latin1 = decodeTable(kLatin1);
  const DecodeTable* page = &latin1;
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b == '^' && i + 1 < bytes.size()) {
      const Code code = kCodes[static_cast<unsigned char>(bytes[i + 1])];
      if (code.kind != Code::kNone) {
        if (code.kind == Code::kEscape)
          *out++ = code.shown;
        else if (code.kind == Code::kPage)
          page = &decodeTable(code.page);
        i += 2;
        continue;
      }
    }
    ++i;
    const DecodeTable::Utf8& utf8 = page->singleUtf8[b];
    if (utf8.size != 0) {
      // Three bytes written, whatever the size: the room is there.
      out[0] = utf8.bytes[0];
      out[1] = utf8.bytes[1];
      out[2] = utf8.bytes[2];
      out += utf8.size;
    } else if (i < bytes.size()) {
      out = writeUtf8(out, page->pair(b, static_cast<unsigned char>(bytes[i])));
      ++i;
    } else {
      out = writeUtf8(out, kReplacement);
    }
  }
  return out;
}

}  // namespace

std::string simulatorToUtf8(std::string_view bytes) {
  // A name or a chat line decodes on the stack, and is copied once.
  constexpr std::size_t kShort = 128;
  if (bytes.size() <= kShort) {
    char text[kShort * 3];
    return std::string(text, decodeInto(bytes, text));
  }
  std::string text(bytes.size() * 3, '\0');
  text.resize(
      static_cast<std::size_t>(decodeInto(bytes, text.data()) - text.data()));
  return text;
}

namespace {

// Encodes |text| as utf8ToSimulator does, beginning in Latin-1; returns the
// bytes, and the page they end in at *endPage.
std::string encode(std::string_view text, std::size_t* endPage) {
  std::string bytes;
  bytes.reserve(text.size());
  std::size_t page = kLatin1;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::optional<char32_t> c = nextCodePoint(text, &at);
    if (!c) {
      bytes.push_back('?');
      continue;
    }
    const Escape* escape = nullptr;
    for (const Escape& e : kEscapes) {
      if (static_cast<char32_t>(static_cast<unsigned char>(e.shown)) == *c)
        escape = &e;
    }
    if (escape != nullptr) {
      bytes.push_back('^');
      bytes.push_back(escape->letter);
      continue;
    }
    // The page in use first, then Latin-1, then the others in order.
    const Encoded* found = encodeTable(page).find(*c);
    for (std::size_t other = 0; found == nullptr && other < kPageCount;
         ++other) {
      if (other == page)
        continue;
      found = encodeTable(other).find(*c);
      if (found != nullptr) {
        page = other;
        bytes.push_back('^');
        bytes.push_back(kCodePages[page].letter);
      }
    }
    if (found == nullptr) {
      bytes.push_back('?');
      continue;
    }
    bytes.append(found->bytes, found->size);
  }
  *endPage = page;
  return bytes;
}

}  // namespace

std::string utf8ToSimulator(std::string_view text) {
  std::size_t page = kLatin1;
  return encode(text, &page);
}

std::string utf8ToSimulatorPart(std::string_view text) {
  std::size_t page = kLatin1;
  std::string bytes = encode(text, &page);
  if (page != kLatin1) {
    bytes.push_back('^');
    bytes.push_back(kCodePages[kLatin1].letter);
  }
  return bytes;
}

std::string messageToSimulator(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    if (static_cast<unsigned char>(text[at]) < 0x80) {
      bytes.push_back(text[at++]);
      continue;
    }
    // A run of bytes above ASCII: whole UTF-8 sequences, as no byte of one
    // is ASCII.
    std::size_t end = at;
    while (end < text.size() && static_cast<unsigned char>(text[end]) >= 0x80)
      ++end;
    bytes += utf8ToSimulatorPart(text.substr(at, end - at));
    at = end;
  }
  return bytes;
}

bool sameDriver(const std::string& driver, const std::string& playerName) {
  return driver == simulatorToUtf8(playerName) ||
         withoutColours(driver) == bytesToUtf8(withoutColours(playerName));
}
