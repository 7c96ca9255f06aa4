/*
 * Tests the conversions between the simulator's bytes and UTF-8 with tables of inputs and exact
 * outputs. Decode rows go through checkDecoding, which also encodes the decoded text and reads it
 * back; encode rows are compared as bytes, then decoded. One test has no table: it runs through
 * the byte values of each page and judges the results with validUtf8, which uses none of the
 * decoder's code.
 */
#include "driver_names.h"

#include <gtest/gtest.h>

#include <string>

#include "driver_names_checks.h"

namespace {

// The UTF-8 of a u8 literal, as the program's strings hold it.
std::string utf8(const char8_t* text) {
  return reinterpret_cast<const char*>(text);
}

// |bytes| is passed on as a C string, so a row cannot hold a zero byte.
struct DecodeRow {
  const char* name;
  const char* bytes;  // as the simulator sends them
  const char8_t* text;
};

// Runs the rows through the decoder, then each text through the encoder
// and back: it must read the same, but for a '?' where it holds U+FFFD.
void checkDecoding(const DecodeRow* rows, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    const DecodeRow& row = rows[i];
    const std::string decoded = simulatorToUtf8(row.bytes);
    EXPECT_EQ(decoded, utf8(row.text)) << row.name;
    // Texts are compared, not bytes, because the encoder picks its own pages: the Turkish row
    // comes in under ^T, but its Ş goes out under ^E. Where |decoded| holds U+FFFD and a 1, "?1"
    // must come back.
    EXPECT_EQ(simulatorToUtf8(utf8ToSimulator(decoded)),
              withQuestionMarks(utf8(row.text)))
        << row.name << ": encoded again";
  }
}

TEST(SimulatorNames, DecodesEveryCodePage) {
  // The euro row's literal is split because a hex escape takes in each hex digit that follows: in
  // one piece, \x80 and 5 would be the single escape \x805.
  const DecodeRow rows[] = {
      {"Latin-1 (1252) where a text begins", "Fran\xE7ois L\xE9ger",
       u8"François Léger"},
      {"1252's euro sign",
       "\x80"
       "5",
       u8"€5"},
      {"Polish ^E, then ^L", "^E\xA3ukasz ^LM\xFCller", u8"Łukasz Müller"},
      {"Czech ^E", "^EDvo\xF8\xE1k", u8"Dvořák"},
      {"Greek ^G", "^G\xC3\xE9\xFE\xF1\xE3\xEF\xF2", u8"Γιώργος"},
      {"Russian ^C", "^C\xC4\xEC\xE8\xF2\xF0\xE8\xE9", u8"Дмитрий"},
      {"Turkish ^T", "^T\xDE\xFCkr\xFC Y\xFDld\xFDz", u8"Şükrü Yıldız"},
      {"Latvian ^B", "^BJ\xE2nis B\xE7rzi\xF2\xF0", u8"Jānis Bērziņš"},
      {"Lithuanian ^B", "^B\xDEygimantas \xD0\xEBmys", u8"Žygimantas Šėmys"},
      {"Japanese ^J", "^J\x8D\xB2\x93\xA1", u8"佐藤"},
      {"Japanese half-width kana: one byte", "^J\xB1\xB2", u8"ｱｲ"},
      {"Traditional Chinese ^H", "^H\xB3\xAF\xA4j\xA4\xE5", u8"陳大文"},
      {"Simplified Chinese ^S", "^S\xD5\xC5\xCE\xB0", u8"张伟"},
      {"Korean ^K", "^K\xB1\xE8\xB9\xCE\xC1\xD8", u8"김민준"},
      {"ASCII alike in a double-byte page", "^Jabc 123", u8"abc 123"},
      {"the same byte in three pages", "\xC4^C\xC4^L\xC4", u8"ÄДÄ"},
      {"a switch lasts past a colour", "^C\xC4^1\xEC", u8"Дм"},
      {"a switch at the end shows nothing", "Bob^K", u8"Bob"},
      {"an empty text", "", u8""},
  };
  checkDecoding(rows, std::size(rows));
}

TEST(SimulatorNames, DecodesEscapesAndColours) {
  // Codes are read from left to right in pairs: in ^^1 the first two bytes are the escape for a
  // caret, which leaves a plain 1.
  const DecodeRow rows[] = {
      {"every escape", "^v^a^c^d^s^q^t^l^r^h^^", u8"|*:\\/?\"<>#^"},
      {"escapes in a double-byte page", "^J^v^d", u8"|\\"},
      {"^^ before a digit is a caret, not a colour", "^^1", u8"^1"},
      {"every colour left out", "^0a^1b^2c^3d^4e^5f^6g^7h^8i^9j",
       u8"abcdefghij"},
      {"a coloured name", "^1Bob ^7Smith", u8"Bob Smith"},
      {"a caret before anything else is itself", "^x^Z^ ^", u8"^x^Z^ ^"},
      {"a caret that ends the text is itself", "Bob^", u8"Bob^"},
  };
  checkDecoding(rows, std::size(rows));
}

TEST(SimulatorNames, DecodesDoubleByteCharactersWhole) {
  // A lead byte takes the next byte before carets are looked at: 0x83 and '^' make タ in 932, so
  // the L is a letter and no switch. What leads depends on the page: 0xB0 in 949 takes the '^' and
  // leaves the 1, while 0x81 in 950 is replaced alone and the ^1 after it goes as a colour.
  const DecodeRow rows[] = {
      {"Japanese: a '^' after a lead byte is its second byte", "^J\x83^L",
       u8"タL"},
      {"Traditional Chinese: the same", "^H\xA4^1", u8"乞1"},
      {"Simplified Chinese: the same", "^S\xB0^1", u8"癪1"},
      {"Korean: a pair 949 leaves undefined is one U+FFFD, '^' and all",
       "^K\xB0^1", u8"\uFFFD1"},
      {"a lead byte cut at the end of its field", "^J\x8D\xB2\x93",
       u8"佐\uFFFD"},
      {"a lone lead byte", "^K\xB1", u8"\uFFFD"},
      {"a lead byte before a byte that ends no pair", "^J\x81 b", u8"\uFFFDb"},
      {"a pair 932 leaves undefined", "^J\x85\x40!", u8"\uFFFD!"},
      {"950's user-defined rows begin no character", "^H\x81^1", u8"\uFFFD"},
      {"949's user-defined rows begin no character", "^K\xC9^1", u8"\uFFFD"},
  };
  checkDecoding(rows, std::size(rows));
}

TEST(SimulatorNames, BytesAPageLeavesUndefinedAreReplaced) {
  // An undefined byte takes nothing with it and leaves the page in use: after 0x98, 0xC4 still
  // reads as Д.
  const DecodeRow rows[] = {
      {"0x81 in 1252",
       "a\x81"
       "b",
       u8"a\uFFFDb"},
      {"0x98 in 1251", "^C\x98\xC4", u8"\uFFFDД"},
      {"0xAA in 1253", "^G\xAA", u8"\uFFFD"},
      {"0x83 in 1257", "^B\x83", u8"\uFFFD"},
      {"0xA0 in 932", "^J\xA0", u8"\uFFFD"},
      {"0xFF in 936", "^S\xFF", u8"\uFFFD"},
      {"0xFF in 949", "^K\xFF", u8"\uFFFD"},
  };
  checkDecoding(rows, std::size(rows));
}

// Every byte of every page, alone, before a '^' and before a letter, makes
// valid UTF-8 and never an empty text: nothing is cut or lost.
TEST(SimulatorNames, AnyByteOfAnyPageDecodesToValidUtf8) {
  for (const char page : std::string("LGCJETBHSK")) {
    for (unsigned b = 0; b < 256; ++b) {
      // None of these endings turns a tested '^' into a colour or a page switch. An ending of 1
      // would: ^1 shows nothing, and the check for an empty text would fail.
      for (const char* after : {"", "^", "^1", "A"}) {
        // A list of characters keeps the byte 0, where a C string would end.
        const std::string bytes =
            std::string{'^', page, static_cast<char>(b)} + after;
        const std::string text = simulatorToUtf8(bytes);
        EXPECT_TRUE(validUtf8(text) && !text.empty())
            << "^" << page << " " << b << " " << after;
      }
    }
  }
}

struct EncodeRow {
  const char* name;
  const char8_t* text;
  const char* bytes;  // as the simulator shows |text|
  bool holdable;      // every character of |text| is in some page
};

TEST(SimulatorNames, EncodesForTheScreen) {
  // In Şükrü Yıldız, 1252 lacks Ş and 1250 is the first page in the order that has it; ü needs no
  // switch there, and ı then brings in ^T. A real question mark is written ^q, so a bare '?' is a
  // replacement, one per bad byte: the six from 0xED to 0xF5 give six.
  const EncodeRow rows[] = {
      {"ASCII as it is", u8"Bob Smith 7", "Bob Smith 7", true},
      {"Latin-1 needs no switch", u8"François Müller €",
       "Fran\xE7ois M\xFCller \x80", true},
      {"every character that has an escape", u8"|*:\\/?\"<>#^",
       "^v^a^c^d^s^q^t^l^r^h^^", true},
      {"a caret before a digit is no colour", u8"^1", "^^1", true},
      {"Polish: 1250 switched in, and kept for a letter it also holds",
       u8"Łukasz Müller", "^E\xA3ukasz M\xFCller", true},
      {"Czech: the switch where it is needed", u8"Dvořák", "Dvo^E\xF8\xE1k",
       true},
      {"Russian, then back to Latin-1 for a letter 1251 lacks",
       u8"Дмитрий Müller", "^C\xC4\xEC\xE8\xF2\xF0\xE8\xE9 M^L\xFCller", true},
      {"Greek", u8"Γιώργος", "^G\xC3\xE9\xFE\xF1\xE3\xEF\xF2", true},
      {"Turkish: 1250 holds Ş and ü, 1254 the dotless ı", u8"Şükrü Yıldız",
       "^E\xAA\xFCkr\xFC Y^T\xFDld\xFDz", true},
      {"Latvian", u8"Jānis Bērziņš", "J^B\xE2nis B\xE7rzi\xF2\xF0", true},
      {"Japanese, with half-width kana", u8"佐藤 ｱ", "^J\x8D\xB2\x93\xA1 \xB1",
       true},
      {"a backslash in a Japanese page is still ^d", u8"佐\\", "^J\x8D\xB2^d",
       true},
      {"Traditional Chinese: 黃 is not in 932", u8"黃志強",
       "^H\xB6\xC0\xA7\xD3\xB1j", true},
      {"Simplified Chinese", u8"张伟", "^S\xD5\xC5\xCE\xB0", true},
      {"Korean", u8"김민준", "^K\xB1\xE8\xB9\xCE\xC1\xD8", true},
      {"characters no page holds", u8"Bob 😀 ก", "Bob ? ?", false},
      {"U+FFFD is in no page", u8"\uFFFD", "?", false},
      {"each byte that is not UTF-8", u8"a\xC3(\xED\xA0\x80\xC0\xAF\xF5",
       "a?(??????", false},
      {"a sequence cut at the end", u8"ab\xE4\xBD", "ab??", false},
  };
  for (const EncodeRow& row : rows) {
    const std::string text = utf8(row.text);
    const std::string bytes = utf8ToSimulator(text);
    EXPECT_EQ(bytes, row.bytes) << row.name;
    // A replaced character cannot be read back, so such rows are checked for valid UTF-8 alone.
    if (row.holdable)
      EXPECT_EQ(simulatorToUtf8(bytes), text) << row.name << ": decoded";
    else
      EXPECT_TRUE(validUtf8(simulatorToUtf8(bytes))) << row.name;
  }
}

}  // namespace

namespace {

// A part of a text, and a whole message of Shotwright's, for the screen:
// what follows reads as it would at the start.
TEST(SimulatorNames, PartsAndMessagesEndInLatin1) {
  // |part| returns to Latin-1 once, at its end, |message| after each run of non-ASCII characters:
  // the blank in Дмитрий Волков stays under ^C in the first and has ^L and ^C around it in the
  // second.
  struct Row {
    const char* name;
    const char8_t* text;
    const char* part;     // utf8ToSimulatorPart
    const char* message;  // messageToSimulator
  } rows[] = {
      {"ASCII", u8"Ann Lee", "Ann Lee", "Ann Lee"},
      {"Latin-1 needs no switch", u8"Müller", "M\xFCller", "M\xFCller"},
      {"Polish: back to Latin-1 after", u8"Łukasz", "^E\xA3ukasz^L",
       "^E\xA3^Lukasz"},
      {"Russian", u8"Дмитрий Волков",
       "^C\xC4\xEC\xE8\xF2\xF0\xE8\xE9 \xC2\xEE\xEB\xEA\xEE\xE2^L",
       "^C\xC4\xEC\xE8\xF2\xF0\xE8\xE9^L ^C\xC2\xEE\xEB\xEA\xEE\xE2^L"},
      {"Japanese, a second byte that is '^'", u8"タナ", "^J\x83\x5E\x83\x69^L",
       "^J\x83\x5E\x83\x69^L"},
      // A message's ASCII is its own: its colours stay colours, its '/'
      // a '/'; a name's is escaped.
      {"escapes", u8"JP|ユキ ^1a/b", "JP^v^J\x83\x86\x83\x4C ^^1a^sb^L",
       "JP|^J\x83\x86\x83\x4C^L ^1a/b"},
      {"a message with a name in it",
       u8"^1film: plans/x.json: PLID 4 is Дмитрий, not Ann",
       "^^1film^c plans^sx.json^c PLID 4 is "
       "^C\xC4\xEC\xE8\xF2\xF0\xE8\xE9, not Ann^L",
       "^1film: plans/x.json: PLID 4 is "
       "^C\xC4\xEC\xE8\xF2\xF0\xE8\xE9^L, not Ann"},
      {"bytes that are not UTF-8", u8"a\xE9z\xFF", "a?z?", "a?z?"},
      {"nothing", u8"", "", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::string text = utf8(row.text);
    EXPECT_EQ(utf8ToSimulatorPart(text), row.part);
    EXPECT_EQ(messageToSimulator(text), row.message);
    // Latin-1 after it: an é that follows reads as é.
    EXPECT_EQ(simulatorToUtf8(utf8ToSimulatorPart(text) + "\xE9"),
              simulatorToUtf8(utf8ToSimulator(text)) + utf8(u8"é"));
  }
}

}  // namespace
