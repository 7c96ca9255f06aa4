/*
 * Pins the exact text the writer makes, down to spaces, commas and line ends. The free functions
 * build an object on one line by appending to a string, and JsonFileWriter builds a whole file
 * with its head first. Both use the same key quoting, and values go through the same JSON dump.
 */
#include "json_writer.h"

#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <string>

namespace {

using Json = nlohmann::json;

TEST(JsonWriterTest, AnObjectOnOneLine) {
  // The caller supplies the brace. A length of 1 tells appendMember that no member is there yet,
  // so "time" gets no comma and each later one does.
  std::string line = "{";
  appendMember(&line, "time", Json(100));
  appendMember(&line, "name", Json("Ann \"A\""));
  appendMemberText(&line, "view", "{\"x\": 1}");
  // The dump is compact, hence [0,255] without a space, while the separators between members have
  // one.
  appendMember(&line, "tyres", Json::array({0, 255}));
  appendMember(&line, "left", Json(nullptr));
  appendMember(&line, "a\"b\n", Json(true));  // a key that needs escapes
  EXPECT_EQ(
      "{\"time\": 100, \"name\": \"Ann \\\"A\\\"\", \"view\": {\"x\": 1}, "
      "\"tyres\": [0,255], \"left\": null, \"a\\\"b\\n\": true",
      line);
}

TEST(JsonWriterTest, AStringThatIsNotUtf8HasReplacementCharacters) {
  std::string line = "{";
  // \xEB announces a longer sequence but a space follows, so that byte becomes U+FFFD; the valid
  // pair \xC3\xAB stays as it is.
  appendMember(&line, "name", Json("Zo\xEB \xC3\xAB"));
  EXPECT_EQ("{\"name\": \"Zo\xEF\xBF\xBD \xC3\xAB\"", line);
  JsonFileWriter file("shotwright-x", 2);
  file.member("name", Json("\xFF"));
  EXPECT_NE(std::string::npos,
            file.finish().find("\"name\": \"\xEF\xBF\xBD\""));
}

// Covers both paths: plain keys are copied between quotes, the others go through the JSON dump,
// which leaves valid UTF-8 unescaped.
TEST(JsonWriterTest, QuotedKeys) {
  EXPECT_EQ("\"plid\"", quotedKey("plid"));
  EXPECT_EQ("\"pit-lane 2\"", quotedKey("pit-lane 2"));
  EXPECT_EQ("\"a\\\\b\"", quotedKey("a\\b"));
  EXPECT_EQ("\"\\u0001\"", quotedKey("\x01"));
  EXPECT_EQ("\"caf\xc3\xa9\"", quotedKey("caf\xc3\xa9"));
}

TEST(JsonWriterTest, AFileAMemberALineAndAListAnItemALine) {
  struct Row {
    const char* name;
    std::function<void(JsonFileWriter&)> write;
    const char* text;
  } rows[] = {
      {"the head alone", [](JsonFileWriter&) {},
       "{\n"
       "  \"format\": \"shotwright-x\",\n"
       "  \"version\": 2\n"
       "}\n"},
      {"members in their order",
       [](JsonFileWriter& f) {
         f.member("replay", Json("Final race"));
         f.member("laps", Json(5));
       },
       "{\n"
       "  \"format\": \"shotwright-x\",\n"
       "  \"version\": 2,\n"
       "  \"replay\": \"Final race\",\n"
       "  \"laps\": 5\n"
       "}\n"},
      {"an empty list", [](JsonFileWriter& f) { f.list("shots", {}); },
       "{\n"
       "  \"format\": \"shotwright-x\",\n"
       "  \"version\": 2,\n"
       "  \"shots\": []\n"
       "}\n"},
      {"lists of one and of two, then a member",
       [](JsonFileWriter& f) {
         f.list("a", {"{\"x\": 1}"});
         f.list("b", {"[0, 1]", "[2, 3]"});
         f.member("c", Json(nullptr));
       },
       "{\n"
       "  \"format\": \"shotwright-x\",\n"
       "  \"version\": 2,\n"
       "  \"a\": [\n"
       "    {\"x\": 1}\n"
       "  ],\n"
       "  \"b\": [\n"
       "    [0, 1],\n"
       "    [2, 3]\n"
       "  ],\n"
       "  \"c\": null\n"
       "}\n"},
      {"a list written an item at a time",
       [](JsonFileWriter& f) {
         // The items are left unclosed on purpose: the writer adds only separators and never looks
         // inside an item.
         f.beginList("sets");
         *f.item() += "{\"time\": 1";
         *f.item() += "{\"time\": 2";
         f.endList();
         // beginList sets the item count back to 0, so the two items before do not keep this list
         // from closing as [].
         f.beginList("none");
         f.endList();
       },
       "{\n"
       "  \"format\": \"shotwright-x\",\n"
       "  \"version\": 2,\n"
       "  \"sets\": [\n"
       "    {\"time\": 1,\n"
       "    {\"time\": 2\n"
       "  ],\n"
       "  \"none\": []\n"
       "}\n"},
  };
  for (const Row& row : rows) {
    // The 100 is room reserved in advance, not a limit on the text.
    JsonFileWriter file("shotwright-x", 2, 100);
    row.write(file);
    // finish moves the text out, so it is called once on each writer.
    EXPECT_EQ(row.text, file.finish()) << row.name;
  }
}

}  // namespace
