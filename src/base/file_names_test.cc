/*
 * Checks the name rule and the two makers of names against tables of inputs and expected results.
 * The loops use EXPECT checks, so a wrong row does not keep the later ones from running, and each
 * failure is labelled with the row's input or its reason. The names made are also put back through
 * isValidSequenceName, so that a row which expects an invalid name fails too.
 */
#include "file_names.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Several rows sit on either side of a limit: 40 and 41 characters, "COM1" and "COM0", "LPT1" and
// "LPT10".
TEST(FileNamesTest, NameRule) {
  struct Case {
    // A std::string, not a C string, so that the row with a '\0' inside keeps all three of its
    // bytes.
    std::string name;
    bool valid;
  } cases[] = {
      {"a", true},
      {"Final_race-2.v1", true},
      {"0123456789", true},
      {std::string(40, 'x'), true},
      {std::string(41, 'x'), false},
      {"", false},
      {".", false},
      {"..", false},
      {".hidden", false},
      {"a..b", false},
      {"a...", false},
      {"a.b.c", true},
      {"a.", true},
      {"a/b", false},
      {"a\\b", false},
      {"../x", false},
      {" x", false},
      {"x ", false},
      {"x:y", false},
      {"a*b", false},
      {"a\x01z", false},
      {"tab\t", false},
      {std::string("a\0b", 3), false},
      {"caf\xc3\xa9", false},  // non-ASCII, as UTF-8
      {"\xe9t\xe9", false},    // non-ASCII, one byte each
      {"CON", false},
      {"con", false},
      {"Con", false},
      {"con.json", false},
      {"PRN", false},
      {"aux", false},
      {"NUL.txt", false},
      {"nul.tar.gz", false},
      {"COM1", false},
      {"com9.a", false},
      {"LPT1", false},
      {"Lpt3.x", false},
      {"COM0", true},
      {"LPT10", true},
      {"COM", true},
      {"CONSOLE", true},
      {"con_", true},
      {"xcon", true},
      {"a.con", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.valid, isValidSequenceName(c.name)) << '"' << c.name << '"';
}

// Here the count is in bytes. In "^1Red ^7vs White" the blank and the caret after it each become
// '_', hence the two before the 7. In "Final..." the second dot becomes '_', so the third no
// longer follows a dot and stays.
TEST(FileNamesTest, DefaultNameFromTheReplayName) {
  struct Case {
    std::string replay;
    std::string name;
  } cases[] = {
      {"Final race", "Final_race"},
      {"race.mpr", "race.mpr"},
      {"^1Red ^7vs White", "_1Red__7vs_White"},
      {"a/b\\c:d", "a_b_c_d"},
      {"\xe9t\xe9", "_t_"},
      {"..hidden", "hidden"},
      {". .x", "_.x"},  // only the leading dots go
      {"race..mpr", "race._mpr"},
      {"Final...", "Final._."},
      {std::string(50, 'r'), std::string(40, 'r')},
      {"..." + std::string(45, 'r'), std::string(40, 'r')},
      {std::string(39, 'r').append(" tail"),
       std::string(39, 'r').append("_")},  // g++ 12 misreads + here
      {"", "cameras"},
      {"...", "cameras"},
      {"   ", "cameras"},  // no letter or digit left
      {"-_-", "cameras"},
      {"con", "cameras"},
      {"LPT1.race", "cameras"},
  };
  for (const Case& c : cases) {
    std::string name = defaultSequenceName(c.replay);
    EXPECT_EQ(c.name, name) << '"' << c.replay << '"';
    // Holds for every row, as the fallback "cameras" must be a valid name too.
    EXPECT_TRUE(isValidSequenceName(name)) << name;
  }
}

// In "JP|ユキ 7" the bar, the two characters and the blank make four '_'. "éééabc" cut to 4 gives
// three '_' and the "a"; a cut in bytes would end within the accented letters.
TEST(FileNamesTest, TextAsANameCountsCharacters) {
  struct Case {
    const char* why;
    std::string text;
    std::size_t most;
    std::string name;
  } cases[] = {
      {"a blank", "Kai Moreno", 40, "Kai_Moreno"},
      {"one '_' a character", "Łukasz Müller", 40, "_ukasz_M_ller"},
      {"three bytes, one character", "JP|ユキ 7", 40, "JP____7"},
      {"a byte that is not UTF-8",
       "a\xff\xfe"
       "b",
       40, "a__b"},
      {"cut to the room", "Kai Moreno", 5, "Kai_M"},
      {"cut in characters, not bytes", "éééabc", 4, "___a"},
      {"never past 40", std::string(50, 'k'), 60, std::string(40, 'k')},
      {"no letter or digit", "ユキ", 40, ""},
      {"no room", "Kai", 0, ""},
      {"a device name", "Con", 40, ""},
      {"leading dots go", "..Kai", 40, "Kai"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const std::string name = textAsName(c.text, c.most);
    EXPECT_EQ(c.name, name);
    // An empty result means that the text makes no name, and isValidSequenceName refuses an empty
    // string, so only the others are put to it.
    if (!name.empty()) {
      EXPECT_TRUE(isValidSequenceName(name)) << name;
    }
  }
}

}  // namespace
