/*
 * Runs checkFileHeader over parsed documents and parseJsonFile over raw text. Refusals are
 * compared by their whole message, so a change of wording has to be made here too. Beside the two
 * tables, one test pins the size limit to the exact byte and another shows how a callback filters
 * values.
 */
#include "file_header.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

namespace {

using Json = nlohmann::json;

TEST(FileHeaderTest, AcceptedOrRefused) {
  // Of a format at version 3, so that versions below the newest are seen.
  struct Row {
    const char* name;
    const char* doc;
    const char* error;  // empty: accepted
  } rows[] = {
      {"the newest version", R"({"format": "shotwright-x", "version": 3})", ""},
      {"an older version", R"({"format": "shotwright-x", "version": 1})", ""},
      {"other members beside", R"({"a": 1, "format": "shotwright-x",
                                   "version": 2, "b": []})",
       ""},
      {"a list", "[]", "not a test file (not a JSON object)"},
      {"a string naming the format", "\"shotwright-x\"",
       "not a test file (not a JSON object)"},
      {"no format", R"({"version": 1})", "\"format\" missing"},
      {"another format", R"({"format": "shotwright-y", "version": 1})",
       "not a test file (\"format\" is not \"shotwright-x\")"},
      {"a format that is no string", R"({"format": 1, "version": 1})",
       "not a test file (\"format\" is not \"shotwright-x\")"},
      {"no version", R"({"format": "shotwright-x"})", "\"version\" missing"},
      {"a newer version", R"({"format": "shotwright-x", "version": 4})",
       "made by a newer Shotwright (version 4; this one reads version 3)"},
      {"the largest unsigned version",
       R"({"format": "shotwright-x", "version": 18446744073709551615})",
       "made by a newer Shotwright (version 18446744073709551615; this one "
       "reads version 3)"},
      {"a version with a point",
       R"({"format": "shotwright-x", "version": 1.0})",
       "\"version\" is not an integer"},
      {"a version as a string", R"({"format": "shotwright-x", "version": "1"})",
       "\"version\" is not an integer"},
      {"version 0", R"({"format": "shotwright-x", "version": 0})",
       "\"version\" is 0, not a version"},
      {"a negative version", R"({"format": "shotwright-x", "version": -3})",
       "\"version\" is -3, not a version"},
  };
  for (const Row& row : rows) {
    std::string error;
    const bool accepted = checkFileHeader(Json::parse(row.doc), "shotwright-x",
                                          3, "test file", &error);
    // An empty expected message stands for acceptance, and the next check then also proves that
    // |error| was left alone.
    EXPECT_EQ(row.error[0] == '\0', accepted) << row.name;
    EXPECT_EQ(row.error, error) << row.name;
  }
}

// The message depends on where the parser stops: past the last byte means a text cut short, within
// the text it gives a position, and 1e400 is well-formed JSON whose value no double holds.
TEST(ParseJsonFileTest, TextThatIsNotOneJsonValue) {
  struct Row {
    const char* name;
    // A position is that of the last byte the parser took: on the second line, column 14 is the
    // closing quote of "x", not its opening one at column 12.
    std::string text;
    std::string error;
  } rows[] = {
      {"empty", "", "cut short: the JSON text ends early"},
      {"blanks", "  \n ", "cut short: the JSON text ends early"},
      {"cut inside a list", "{\"a\": [1, 2",
       "cut short: the JSON text ends early"},
      {"cut inside a string", "{\"a\": \"bc",
       "cut short: the JSON text ends early"},
      {"not JSON at the start", "cameras = []",
       "not JSON, at line 1, column 1"},
      {"on the second line", "{\n  \"format\" \"x\"}",
       "not JSON, at line 2, column 14"},
      // The parser stops where "trailing" stops being "true".
      {"more after the value", "{\"a\": 1} trailing",
       "not JSON, at line 1, column 12"},
      // The byte after the lead byte é is no continuation.
      {"a string not UTF-8", "{\"a\": \"caf\xe9\"}",
       "not JSON, at line 1, column 12"},
      {"a number past a double", "{\"version\": 1e400}",
       "not readable: a number is too large"},
  };
  for (const Row& row : rows) {
    Json doc = 7;
    std::string error;
    EXPECT_FALSE(parseJsonFile(row.text, 1024 * 1024, &doc, &error))
        << row.name;
    EXPECT_EQ(row.error, error) << row.name;
  }
}

TEST(ParseJsonFileTest, AtMostTheLargestFile) {
  std::string text = "[1]";
  // Blanks after the value are valid JSON, so padding the 3 bytes of [1] with 2097149 spaces gives
  // exactly 2097152 bytes, the largest size taken.
  text.resize(2 * 1024 * 1024, ' ');
  Json doc;
  std::string error;
  EXPECT_TRUE(parseJsonFile(text, 2 * 1024 * 1024, &doc, &error)) << error;
  EXPECT_EQ(Json::array({1}), doc);
  // One byte more is refused, though the text would still parse.
  text += ' ';
  EXPECT_FALSE(parseJsonFile(text, 2 * 1024 * 1024, &doc, &error));
  EXPECT_EQ("larger than 2 MiB", error);
}

TEST(ParseJsonFileTest, TheCallbackSeesEveryValue) {
  // The race log reads its sets as the parser meets them and drops them.
  int values = 0;
  Json doc;
  std::string error;
  ASSERT_TRUE(parseJsonFile(R"({"keep": 1, "drop": [2, 3, 4]})", 1024 * 1024,
                            &doc, &error,
                            [&](int depth, Json::parse_event_t event, Json&) {
                              // Keys and the starts and ends of objects and lists also reach the
                              // callback; they are let through uncounted.
                              if (event != Json::parse_event_t::value)
                                return true;
                              ++values;
                              // The 1 arrives at depth 1, inside the object, and is kept; 2, 3 and
                              // 4 arrive at depth 2, inside the list, and are dropped, which
                              // leaves the list itself empty.
                              return depth < 2;
                            }))
      << error;
  EXPECT_EQ(4, values);
  EXPECT_EQ(Json::parse(R"({"keep": 1, "drop": []})"), doc);
}

}  // namespace
