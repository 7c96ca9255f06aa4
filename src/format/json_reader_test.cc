/*
 * Checks that JSON values are read into C++ variables only within given bounds, and that a refusal
 * says exactly where and why. The reader tests parse a small document and set a MemberReader over
 * it, with a label for its place and a string for the error. They then compare the result of a
 * read with the error text, the variable it was to fill, or both. Many variables start at a marker
 * value, so that a write that should not happen, or one that is missing, shows up.
 */
#include "json_reader.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace {

using Json = nlohmann::json;

// The two ends of the widest range a caller can ask for, since the bounds are themselves signed
// 64-bit integers.
constexpr std::int64_t kInt64Min = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kInt64Max = std::numeric_limits<std::int64_t>::max();

TEST(FitIntegerTest, BothBoundsForEveryKindOfNumber) {
  // The JSON reader holds a non-negative integer as unsigned, a negative one
  // as signed, and one beyond 64 bits as a float: each is checked against
  // both ends of the range.
  constexpr std::int64_t kUntouched = 12345;
  // Both bounds are inclusive: 255 fits 0 to 255 and 256 does not. The last field counts only
  // where the fit is kFits; the other rows put 0 there and are checked against kUntouched instead.
  struct Row {
    const char* name;
    const char* value;
    std::int64_t low, high;
    IntegerFit fit;
    std::int64_t out;  // what a fitting value reads as
  } rows[] = {
      {"the low end", "0", 0, 255, IntegerFit::kFits, 0},
      {"the high end", "255", 0, 255, IntegerFit::kFits, 255},
      {"past the high end", "256", 0, 255, IntegerFit::kOutOfRange, 0},
      {"below the low end", "-1", 0, 255, IntegerFit::kOutOfRange, 0},
      {"minus zero", "-0", 0, 255, IntegerFit::kFits, 0},
      {"unsigned below a low end above 0", "0", 1, 255, IntegerFit::kOutOfRange,
       0},
      {"unsigned at a low end above 0", "1", 1, 255, IntegerFit::kFits, 1},
      {"unsigned above a negative range", "5", -10, -1, IntegerFit::kOutOfRange,
       0},
      {"signed within a negative range", "-5", -10, -1, IntegerFit::kFits, -5},
      {"the least 32-bit integer", "-2147483648", INT32_MIN, INT32_MAX,
       IntegerFit::kFits, INT32_MIN},
      {"below the least 32-bit integer", "-2147483649", INT32_MIN, INT32_MAX,
       IntegerFit::kOutOfRange, 0},
      {"past the largest 32-bit integer", "2147483648", INT32_MIN, INT32_MAX,
       IntegerFit::kOutOfRange, 0},
      {"the largest 64-bit integer", "9223372036854775807", 0, kInt64Max,
       IntegerFit::kFits, kInt64Max},
      {"unsigned past every signed range", "9223372036854775808", kInt64Min,
       kInt64Max, IntegerFit::kOutOfRange, 0},
      {"the largest unsigned", "18446744073709551615", 0, kInt64Max,
       IntegerFit::kOutOfRange, 0},
      {"the least 64-bit integer", "-9223372036854775808", kInt64Min, 0,
       IntegerFit::kFits, kInt64Min},
      {"beyond 64 bits", "99999999999999999999", kInt64Min, kInt64Max,
       IntegerFit::kNotInteger, 0},
      {"a whole float", "1.0", 0, 255, IntegerFit::kNotInteger, 0},
      {"an exponent", "1e2", 0, 255, IntegerFit::kNotInteger, 0},
      {"a string of digits", "\"1\"", 0, 255, IntegerFit::kNotInteger, 0},
      {"null", "null", 0, 255, IntegerFit::kNotInteger, 0},
      {"true", "true", 0, 255, IntegerFit::kNotInteger, 0},
      {"a list of one", "[1]", 0, 255, IntegerFit::kNotInteger, 0},
  };
  for (const Row& row : rows) {
    // Set anew for each row, so that a number left by the row before cannot pass for this one's.
    // No row expects 12345, so a fitting read that wrote nothing fails too.
    std::int64_t out = kUntouched;
    // The spelling settles the kind of number: 1.0 and 1e2 parse as floats, so they are
    // kNotInteger although their values are whole. 9223372036854775808 parses as unsigned and is
    // one more than kInt64Max. It has to be compared before any cast to signed, which would wrap
    // it to kInt64Min and make it seem to fit the full range.
    EXPECT_EQ(row.fit,
              fitInteger(Json::parse(row.value), row.low, row.high, &out))
        << row.name;
    // Only a value that fits may be stored: 256 against 0 to 255 must leave 12345 in place.
    EXPECT_EQ(row.fit == IntegerFit::kFits ? row.out : kUntouched, out)
        << row.name;
  }
}

// A read of members of a "camera 3".
using Read = std::function<bool(MemberReader&)>;

// Each row makes one read that must fail, and pins the whole message: the label, the quoted key,
// then the reason. A change of wording in the reader therefore has to be made here as well.
TEST(MemberReaderTest, RefusalsSayWhereAndWhy) {
  // The lambdas in the table capture these variables by reference, so they must be declared before
  // it and live as long as it does. Rows share them, which does no harm because this test never
  // looks at what they hold.
  std::int64_t i = 0;
  std::uint8_t b = 0;
  std::optional<std::int64_t> maybe;
  // Three slots, to match the count of 3 that the "splits" rows pass; the array itself carries no
  // length to the reader.
  std::int64_t three[3] = {};
  // The "fov" rows go past the float range in two ways. 1e39 is far beyond it, while -3.4028236e38
  // is only just further from zero than the point, about -3.40282357e38, where rounding to a float
  // would still give -FLT_MAX.
  float f = 0;
  bool flag = false;
  std::string s;
  const Json* list = nullptr;
  // The size of this array is the limit that the "track" row is refused against.
  char field[6] = {};
  struct Row {
    const char* name;
    const char* object;  // the JSON value read as camera 3
    // Taking the reader as its argument lets a row name its own method, bounds and destination,
    // while the loop below builds the reader.
    Read read;
    const char* error;
  } rows[] = {
      {"a required member missing", R"({"x": 1})",
       [&](MemberReader& r) { return r.integer("y", 0, 9, &i); },
       "camera 3: \"y\" missing"},
      {"not an integer", R"({"y": 1.5})",
       [&](MemberReader& r) { return r.integer("y", 0, 9, &i); },
       "camera 3: \"y\" is not an integer"},
      {"past the high end", R"({"y": 10})",
       [&](MemberReader& r) { return r.integer("y", 0, 9, &i); },
       "camera 3: \"y\" is 10, out of range 0 to 9"},
      {"below a low end above 0", R"({"plid": 0})",
       [&](MemberReader& r) { return r.integer("plid", 1, 255, &b); },
       "camera 3: \"plid\" is 0, out of range 1 to 255"},
      {"below a negative low end", R"({"x": -2147483649})",
       [&](MemberReader& r) {
         // The destination has 64 bits and could hold -2147483649, so it is the bounds passed
         // here, not the variable's type, that refuse it.
         return r.integer("x", INT32_MIN, INT32_MAX, &i);
       },
       "camera 3: \"x\" is -2147483649, out of range -2147483648 to "
       "2147483647"},
      {"a byte field past 255", R"({"ucid": 256})",
       [&](MemberReader& r) { return r.byteField("ucid", &b); },
       "camera 3: \"ucid\" is 256, out of range 0 to 255"},
      {"a word field past 65535", R"({"flags": 65536})",
       [&](MemberReader& r) { return r.wordField("flags", &i); },
       "camera 3: \"flags\" is 65536, out of range 0 to 65535"},
      {"an optional integer there but wrong", R"({"laps": "5"})",
       [&](MemberReader& r) { return r.optionalInteger("laps", 0, 9, &i); },
       "camera 3: \"laps\" is not an integer"},
      {"an integer or null missing", "{}",
       [&](MemberReader& r) { return r.integerOrNull("left", 0, 9, &maybe); },
       "camera 3: \"left\" missing"},
      {"an integer or null out of range", R"({"left": -1})",
       [&](MemberReader& r) { return r.integerOrNull("left", 0, 9, &maybe); },
       "camera 3: \"left\" is -1, out of range 0 to 9"},
      {"an integer or null neither", R"({"left": false})",
       [&](MemberReader& r) { return r.integerOrNull("left", 0, 9, &maybe); },
       "camera 3: \"left\" is not an integer"},
      {"a list of integers that is no list", R"({"splits": 5})",
       [&](MemberReader& r) { return r.integers("splits", 3, 0, 9, three); },
       "camera 3: \"splits\" is not a list of 3 integers"},
      {"a list of integers too short", R"({"splits": [1, 2]})",
       [&](MemberReader& r) { return r.integers("splits", 3, 0, 9, three); },
       "camera 3: \"splits\" is not a list of 3 integers"},
      {"a list holding a string", R"({"splits": [1, 2, "3"]})",
       [&](MemberReader& r) { return r.integers("splits", 3, 0, 9, three); },
       "camera 3: \"splits\" is not an integer"},
      {"a list holding one out of range", R"({"splits": [1, 2, 10]})",
       [&](MemberReader& r) { return r.integers("splits", 3, 0, 9, three); },
       "camera 3: \"splits\" is 10, out of range 0 to 9"},
      {"a float missing", "{}",
       [&](MemberReader& r) { return r.finiteFloat("fov", &f); },
       "camera 3: \"fov\" missing"},
      {"a float given as a string", R"({"fov": "90"})",
       [&](MemberReader& r) { return r.finiteFloat("fov", &f); },
       "camera 3: \"fov\" is not a number"},
      {"a float given as null", R"({"fov": null})",
       [&](MemberReader& r) { return r.finiteFloat("fov", &f); },
       "camera 3: \"fov\" is not a number"},
      {"a float past the largest", R"({"fov": 1e39})",
       [&](MemberReader& r) { return r.finiteFloat("fov", &f); },
       "camera 3: \"fov\" is 1e+39, out of range"},
      {"a float half a step below the least", R"({"fov": -3.4028236e38})",
       [&](MemberReader& r) { return r.finiteFloat("fov", &f); },
       "camera 3: \"fov\" is -3.4028236e+38, out of range"},
      {"a boolean given as a number", R"({"cut": 1})",
       [&](MemberReader& r) { return r.optionalBoolean("cut", &flag); },
       "camera 3: \"cut\" is not true or false"},
      {"a boolean given as a string", R"({"cut": "true"})",
       [&](MemberReader& r) { return r.optionalBoolean("cut", &flag); },
       "camera 3: \"cut\" is not true or false"},
      {"a boolean given as null", R"({"cut": null})",
       [&](MemberReader& r) { return r.optionalBoolean("cut", &flag); },
       "camera 3: \"cut\" is not true or false"},
      {"a string given as a number", R"({"host": 5})",
       [&](MemberReader& r) { return r.text("host", &s); },
       "camera 3: \"host\" is not a string"},
      {"an optional string given as null", R"({"why": null})",
       [&](MemberReader& r) { return r.optionalBytes("why", &s); },
       "camera 3: \"why\" is not a string"},
      {"bytes missing", "{}",
       [&](MemberReader& r) { return r.bytes("why", &s); },
       "camera 3: \"why\" missing"},
      {"bytes longer than their field", R"({"track": "TOOLONG"})",
       [&](MemberReader& r) {
         // "TOOLONG" has seven characters and the field six bytes, so the message gives 6 as the
         // limit.
         return r.bytesField("track", field, sizeof(field));
       },
       "camera 3: \"track\" is longer than 6 characters"},
      {"bytes longer than allowed, counted as bytes",
       R"({"car": "\u00e9\u00e9\u00e9\u00e9"})",
       [&](MemberReader& r) { return r.optionalBytes("car", 3, &s); },
       "camera 3: \"car\" is longer than 3 characters"},
      {"a list missing", "{}",
       [&](MemberReader& r) { return r.list("cameras", &list); },
       "camera 3: \"cameras\" missing"},
      {"a list given as an object", R"({"cameras": {}})",
       [&](MemberReader& r) { return r.list("cameras", &list); },
       "camera 3: \"cameras\" is not a list"},
      {"any member missing", "{}",
       [&](MemberReader& r) { return r.member("kind") != nullptr; },
       "camera 3: \"kind\" missing"},
      {"a number, not an object", "5",
       [&](MemberReader& r) { return r.isObject(); },
       "camera 3 is not an object"},
      {"a list, not an object", "[]",
       [&](MemberReader& r) { return r.isObject(); },
       "camera 3 is not an object"},
      {"an object member that is not one", R"({"view": 5})",
       [&](MemberReader& r) { return r.memberReader("view").isObject(); },
       "camera 3: \"view\" is not an object"},
      {"a member of an object member", R"({"view": {"x": 1}})",
       [&](MemberReader& r) {
         // The nested reader carries its place with it: its label becomes camera 3 and then
         // "view", and the missing "roll" is added after both. The && keeps "roll" from being
         // looked up when "view" is no object.
         MemberReader view = r.memberReader("view");
         return view.isObject() && view.integer("roll", 0, 9, &i);
       },
       "camera 3: \"view\": \"roll\" missing"},
      {"a key that needs escapes, missing", "{}",
       [&](MemberReader& r) { return r.integer("a\"b\\c\n", 0, 9, &i); },
       "camera 3: \"a\\\"b\\\\c\\n\" missing"},
      {"a key that needs escapes, of the wrong type", R"({"a\"b": true})",
       [&](MemberReader& r) { return r.integer("a\"b", 0, 9, &i); },
       "camera 3: \"a\\\"b\" is not an integer"},
      {"a refusal of the format's own", R"({"camera": "drone"})",
       [&](MemberReader& r) {
         // A format can turn down a value the reader itself finds nothing wrong with. The reason
         // is put straight after the quoted key, so it has to read on from there, and the call's
         // result serves as the failed read's.
         return r.refuse("camera", "is \"drone\", not a camera kind");
       },
       "camera 3: \"camera\" is \"drone\", not a camera kind"},
  };
  for (const Row& row : rows) {
    // A named value rather than a temporary in the reader's constructor call, so that the document
    // outlives the reader whichever way the reader refers to it.
    const Json object = Json::parse(row.object);
    // Not empty, so that a read which fails without giving a reason is caught by the comparison
    // below.
    std::string error = "untouched";
    MemberReader reader(object, "camera 3", &error);
    EXPECT_FALSE(row.read(reader)) << row.name;
    // The whole text is compared, which also shows that the old content was replaced and not added
    // to.
    EXPECT_EQ(row.error, error) << row.name;
  }
}

// An empty label leaves out the prefix and its colon, so a message starts with the quoted key.
// This is how the settings file is read.
TEST(MemberReaderTest, AtTheTopLevelMembersStandAlone) {
  const Json doc = Json::parse(R"({"cameras": 5, "replay": 7})");
  std::string error;
  MemberReader top(doc, "", &error);
  const Json* list = nullptr;
  EXPECT_FALSE(top.list("cameras", &list));
  EXPECT_EQ("\"cameras\" is not a list", error);
  std::string text;
  // The same reader and error string go on after a refusal: each new message replaces the one
  // before it.
  EXPECT_FALSE(top.optionalBytes("replay", &text));
  EXPECT_EQ("\"replay\" is not a string", error);
  // The number 7 is there but is no object. The refusal shows in the result of isObject on the
  // nested reader, so that is what a caller must test before reading members through it.
  EXPECT_FALSE(top.memberReader("replay").isObject());
  EXPECT_EQ("\"replay\" is not an object", error);
}

// An optional read has three outcomes: absent gives true and no write, present and right gives
// true and a write, present but wrong gives false. This covers the first, so callers can set
// defaults beforehand.
TEST(MemberReaderTest, AnOptionalMemberLeftOutKeepsTheCallersDefault) {
  const Json object = Json::parse(R"({"other": 1})");
  std::string error;
  MemberReader reader(object, "camera 3", &error);
  // None of these defaults is zero, false or empty, so a read that cleared its variable would be
  // noticed.
  int laps = 7;
  bool cut = true;
  std::string host = "127.0.0.1";
  std::string why = "default";
  EXPECT_TRUE(reader.optionalInteger("laps", 0, 255, &laps));
  EXPECT_TRUE(reader.optionalBoolean("cut", &cut));
  EXPECT_TRUE(reader.optionalText("host", &host));
  EXPECT_TRUE(reader.optionalBytes("why", &why));
  // The limit applies to what the document holds, not to the default: "default" has seven
  // characters and stays, although the limit is 3.
  EXPECT_TRUE(reader.optionalBytes("why", 3, &why));
  EXPECT_EQ(7, laps);
  EXPECT_TRUE(cut);
  EXPECT_EQ("127.0.0.1", host);
  EXPECT_EQ("default", why);
  // Leaving out an optional member is not a refusal, so no message may appear.
  EXPECT_EQ("", error);
}

// Callers may read straight into a variable that already holds something: a refusal must not leave
// a half-made or narrowed value there, such as 300 cut down to 44 in a byte.
TEST(MemberReaderTest, ARefusedMemberLeavesItsValue) {
  const Json object =
      Json::parse(R"({"n": 300, "f": 1e39, "s": 5, "l": [1, 2, 300],
                      "t": null})");
  std::string error;
  MemberReader reader(object, "camera 3", &error);
  std::uint8_t n = 9;
  float f = 2.5f;
  std::string s = "before";
  std::int64_t l[3] = {7, 7, 7};
  // Four characters without a closing zero, so it has to be compared with memcmp and not as a C
  // string.
  char field[4] = {'a', 'b', 'c', 'd'};
  EXPECT_FALSE(reader.byteField("n", &n));
  EXPECT_FALSE(reader.finiteFloat("f", &f));
  EXPECT_FALSE(reader.bytes("s", &s));
  // The member is a number, so the refusal has to come before the field is filled or padded with
  // zeros.
  EXPECT_FALSE(reader.bytesField("s", field, sizeof(field)));
  // 1 and 2 are within 0 to 255 and 300 is not, so the call as a whole fails on its third item.
  EXPECT_FALSE(reader.integers("l", 3, 0, 255, l));
  EXPECT_EQ(9, n);
  EXPECT_EQ(2.5f, f);
  EXPECT_EQ("before", s);
  EXPECT_EQ(0, std::memcmp(field, "abcd", 4));
  // Only the slot of the refused item is checked. Whether the first two still hold 7 is left open,
  // so a caller should not use the array after a failure.
  EXPECT_EQ(7, l[2]);
}

// One reader serves every read here, and the error is looked at once at the end: no successful
// read may write to it.
TEST(MemberReaderTest, ReadsWhatIsThere) {
  const Json object = Json::parse(R"({
    "plid": 255, "x": -2147483648, "joined": 120, "left": null,
    "tyres": [0, 1, 2, 255], "cut": false,
    "host": "caf\u00e9", "name": "caf\u00e9", "wide": "\u0424",
    "car": "\u00e9\u00e9\u00e9", "track": "BL1", "skin": "123456",
    "fov": 3.40282352e38, "zero": -0.0, "tiny": 1e-50,
    "nothing": null})");
  std::string error;
  MemberReader reader(object, "camera 3", &error);

  std::uint8_t plid = 0;
  // A narrower type than 64 bits will do as the destination, since the bounds passed with it are
  // the limits of that type.
  std::int32_t x = 0;
  EXPECT_TRUE(reader.byteField("plid", &plid));
  EXPECT_EQ(255, plid);
  EXPECT_TRUE(reader.integer("x", INT32_MIN, INT32_MAX, &x));
  EXPECT_EQ(INT32_MIN, x);

  // Starts at 5 because null must clear the variable; a read that merely skipped null would leave
  // 5 behind.
  std::optional<std::int64_t> joined, left = 5;
  EXPECT_TRUE(reader.integerOrNull("joined", 0, 1000, &joined));
  EXPECT_EQ(120, joined);
  EXPECT_TRUE(reader.integerOrNull("left", 0, 1000, &left));
  EXPECT_FALSE(left.has_value());

  std::int64_t tyres[4] = {};
  EXPECT_TRUE(reader.integers("tyres", 4, 0, 255, tyres));
  EXPECT_EQ(255, tyres[3]);
  // Starts as the opposite of what the document holds, so the read has to write false.
  bool cut = true;
  EXPECT_TRUE(reader.optionalBoolean("cut", &cut));
  EXPECT_FALSE(cut);

  // Text is the file's UTF-8; bytes are the simulator's, one a code point
  // up to U+00FF, and a text beyond that kept as its UTF-8.
  std::string text, bytes, wide, car;
  EXPECT_TRUE(reader.text("host", &text));
  EXPECT_EQ("caf\xc3\xa9", text);
  EXPECT_TRUE(reader.bytes("name", &bytes));
  EXPECT_EQ("caf\xe9", bytes);
  EXPECT_TRUE(reader.bytes("wide", &wide));
  EXPECT_EQ("\xd0\xa4", wide);
  // The limit counts bytes after conversion: three times U+00E9 is six bytes of UTF-8 but three
  // here, which just fits.
  EXPECT_TRUE(reader.bytes("car", 3, &car));
  EXPECT_EQ("\xe9\xe9\xe9", car);

  char track[6];
  // Filled beforehand so that the zeros after "BL1" can only come from the read, which must pad
  // the field to its full size.
  std::memset(track, 'x', sizeof(track));
  EXPECT_TRUE(reader.bytesField("track", track, sizeof(track)));
  EXPECT_EQ(0, std::memcmp(track, "BL1\0\0\0", 6));
  char skin[6];
  EXPECT_TRUE(reader.bytesField("skin", skin, sizeof(skin)));
  EXPECT_EQ(0, std::memcmp(skin, "123456", 6));  // all six, no zero

  float fov = 0, zero = 1, tiny = 1;
  // FLT_MAX is about 3.40282347e38, and values up to about 3.40282357e38 round down to it.
  // 3.40282352e38 lies between the two, so it is taken although it is larger than FLT_MAX.
  EXPECT_TRUE(reader.finiteFloat("fov", &fov));
  EXPECT_EQ(FLT_MAX, fov);  // past it by less than half a step
  EXPECT_TRUE(reader.finiteFloat("zero", &zero));
  // -0.0 equals 0.0 in a comparison, so only the sign bit shows that the minus survived.
  EXPECT_TRUE(std::signbit(zero));
  // 1e-50 is below the smallest float above zero, about 1.4e-45. Too small is not out of range: it
  // becomes 0.
  EXPECT_TRUE(reader.finiteFloat("tiny", &tiny));
  EXPECT_EQ(0.0f, tiny);

  EXPECT_TRUE(reader.has("nothing"));  // null is there
  EXPECT_FALSE(reader.has("absent"));
  const Json* nothing = reader.member("nothing");
  // Stops the test here on a null pointer, because the next line goes through it.
  ASSERT_NE(nullptr, nothing);
  EXPECT_TRUE(nothing->is_null());
  EXPECT_EQ("", error);
}

}  // namespace
