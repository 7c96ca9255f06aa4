/*
 * Checks the exact text feedJson writes and the helpers that word banners and convert numbers. Two
 * tests compare whole messages as strings, which pins the order of members and the lack of blanks;
 * the others run tables of inputs through one function or one field. Each test builds its own
 * message, so they share nothing.
 */
#include "feed_message.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace {

// The rows cover the forms a value can take: null gaps for the leader, 61050 ms losing its last
// zero as 61.05, and a best time of 0 turning into null. The banner's last value, 12000, is its
// start time and must not appear in the text.
TEST(FeedMessageTest, TheIssuesExampleWithoutBlanks) {
  FeedMessage m;
  m.replayTime = 12345;
  m.mode = "film";
  m.lap = 3;
  m.laps = 7;
  m.shown = 11;
  m.cars.push_back(
      {13, "Cy Dunn", 1, std::nullopt, std::nullopt, false, false});
  m.cars.push_back({15, "Eli Fox", 2, 1234, 1234, true, false});
  m.cars.push_back({16, "Flo Gray", 3, 61050, 59816, false, true});
  m.banner = FeedBanner{
      BannerKind::kIncident, "Incident: Eli Fox and Flo Gray", {15, 16}, 12000};
  m.result = std::vector<FeedResultRow>{
      {1, 13, "Cy Dunn", 119600, 39081, 3, std::nullopt},
      {2, 15, "Eli Fox", 120834, 0, 3, 1234}};
  EXPECT_EQ(
      R"({"replayTime":12345,"mode":"film","lap":3,"laps":7,"shown":11,)"
      R"("cars":[{"plid":13,"name":"Cy Dunn","position":1,"gap":null,"interval":null,"pit":false,"retired":false},)"
      R"({"plid":15,"name":"Eli Fox","position":2,"gap":1.234,"interval":1.234,"pit":true,"retired":false},)"
      R"({"plid":16,"name":"Flo Gray","position":3,"gap":61.05,"interval":59.816,"pit":false,"retired":true}],)"
      R"("banner":{"kind":"incident","text":"Incident: Eli Fox and Flo Gray","plids":[15,16]},)"
      R"("result":[{"position":1,"plid":13,"name":"Cy Dunn","total":119600,"best":39081,"laps":3,"gap":null},)"
      R"({"position":2,"plid":15,"name":"Eli Fox","total":120834,"best":null,"laps":3,"gap":1234}]})",
      feedJson(m));
}

// With nothing filled in, the list of cars is an empty array while banner and result are null; the
// members are still written.
TEST(FeedMessageTest, NothingYet) {
  FeedMessage m;
  m.mode = "edit";
  EXPECT_EQ(
      R"({"replayTime":0,"mode":"edit","lap":0,"laps":0,"shown":0,"cars":[],"banner":null,"result":null})",
      feedJson(m));
}

// The values cover zero, whole seconds, zeros needed after the point (50 is 0.05), zeros dropped
// at the end (1230 is 1.23) and negatives with and without a whole second.
TEST(FeedMessageTest, SecondsAreWrittenToTheMillisecond) {
  const struct {
    std::int64_t ms;
    const char* text;
  } cases[] = {{0, "0"},        {1000, "1"},      {50, "0.05"},
               {1, "0.001"},    {1230, "1.23"},   {-250, "-0.25"},
               {-1500, "-1.5"}, {3600000, "3600"}};
  for (const auto& c : cases) {
    FeedMessage m;
    m.cars.push_back({1, "A", 2, c.ms, std::nullopt, false, false});
    // Parsing shows that the text is valid JSON, and dumping the number keeps integers apart from
    // fractions: 1000 ms must come back as 1, not 1.0.
    const auto json = nlohmann::json::parse(feedJson(m));
    EXPECT_EQ(c.text, json["cars"][0]["gap"].dump()) << c.ms;
  }
}

// A quote, a backslash and a control character need escapes, valid UTF-8 passes unchanged, and the
// lone byte 0xFF becomes U+FFFD, the three bytes EF BF BD.
TEST(FeedMessageTest, NamesAreJsonStringsWhateverTheirBytes) {
  const struct {
    const char* name;
    const char* json;
  } cases[] = {
      {"a\"b", R"("a\"b")"},
      {"back\\slash", R"("back\\slash")"},
      {"line\nbreak", R"("line\nbreak")"},
      {"Zoë", R"("Zoë")"},
      {"bad \xff byte", "\"bad \xEF\xBF\xBD byte\""},
  };
  for (const auto& c : cases) {
    FeedMessage m;
    m.cars.push_back({1, c.name, 1, std::nullopt, std::nullopt, false, false});
    const std::string text = feedJson(m);
    // The raw text is searched because parsing would undo the escapes under test.
    EXPECT_NE(std::string::npos, text.find(std::string("\"name\":") + c.json))
        << c.name << ": " << text;
    EXPECT_TRUE(nlohmann::json::accept(text)) << c.name;
  }
}

// The cases sit on the edges of the ranges: 99 and 100 give the same number in and out, 101 is the
// first step of ten, 190 the last, and 191 falls back to 0.
TEST(FeedMessageTest, RaceLapsAsTheSimulatorCountsThem) {
  const struct {
    int raceLaps;
    int laps;
  } cases[] = {{0, 0},     {1, 1},      {7, 7},   {99, 99}, {100, 100},
               {101, 110}, {190, 1000}, {191, 0}, {255, 0}};
  for (const auto& c : cases)
    EXPECT_EQ(c.laps, raceLapsOf(c.raceLaps)) << c.raceLaps;
}

// The pit stop appears twice, with and without its time, to show that an empty detail leaves no
// blank at the end. The overtake's names come in the order the sentence says them.
TEST(FeedMessageTest, BannerTexts) {
  const struct {
    BannerKind kind;
    std::vector<std::string> names;
    const char* detail;
    const char* text;
    const char* kindName;
  } cases[] = {
      {BannerKind::kIncident,
       {"Eli Fox", "Flo Gray"},
       "",
       "Incident: Eli Fox and Flo Gray",
       "incident"},
      {BannerKind::kSpin, {"Eli Fox"}, "", "Spin: Eli Fox", "spin"},
      {BannerKind::kYellow, {"Eli Fox"}, "", "Yellow flag: Eli Fox", "yellow"},
      {BannerKind::kOvertake,
       {"Cy Dunn", "Ann Lee"},
       "the lead",
       "Cy Dunn passes Ann Lee for the lead",
       "overtake"},
      {BannerKind::kFastestLap,
       {"Cy Dunn"},
       "0:39.08",
       "Fastest lap: Cy Dunn 0:39.08",
       "fastest-lap"},
      {BannerKind::kPit,
       {"Cy Dunn"},
       "0:23.40",
       "Pit stop: Cy Dunn 0:23.40",
       "pit"},
      {BannerKind::kPit, {"Cy Dunn"}, "", "Pit stop: Cy Dunn", "pit"},
      {BannerKind::kStart, {}, "", "Race start", "start"},
      {BannerKind::kFinish, {"Cy Dunn"}, "", "Cy Dunn wins", "finish"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.text, bannerText(c.kind, c.names, c.detail));
    // Both sides are C strings, so EXPECT_STREQ compares the characters where EXPECT_EQ would
    // compare pointers.
    EXPECT_STREQ(c.kindName, bannerKindName(c.kind));
  }
  EXPECT_EQ("the lead", overtakeDetail(1));
  EXPECT_EQ("P3", overtakeDetail(3));
  EXPECT_EQ("0:39.08", bannerTime(39081));
}

}  // namespace
