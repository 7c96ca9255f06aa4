/*
 * Pins down how plans are read from JSON, written back to it, and checked against the players of a
 * race. Texts go through parsePlan and planToJson in memory, and checkPlanCars then compares the
 * parsed shots with players made by hand. kGood is the shared starting point: the reading tests
 * use it as it stands or swap pieces of it through replaced(), so a change to its wording or
 * spacing can break rows far from it. Refusals are compared as complete messages, so the wording
 * of an error and its row here have to change together.
 */
#include "race_plan.h"

#include <gtest/gtest.h>

#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "insim_ids.h"
#include "insim_util.h"

namespace {

// Only a label: the tests hand the text itself to parsePlan. The expected errors begin with this
// path, a colon and a space.
constexpr char kFile[] = "plans/p.json";

// A plan as a person would write it: two stretches, four shots, one of them
// a free view.
const std::string kGood = R"({
  "format": "shotwright-plan", "version": 1,
  "race": "Final_race", "replay": "Final race",
  "stretches": [{"from": 1200, "to": 7200}, {"from": 15000, "to": 21000}],
  "shots": [
    {"time": 1200, "plid": 3, "driver": "Ann Lee", "camera": "tv", "why": "the start"},
    {"time": 1850, "plid": 7, "driver": "Ben Cole", "camera": "heli", "why": "incident with Ann Lee"},
    {"time": 2500, "view": {"x": 0, "y": -65536, "z": 131072, "heading": 16384, "pitch": 65000, "roll": 0, "fov": 50.0, "viewPLID": 3, "inGameCam": 255, "flags": 8192}, "why": "your camera 4"},
    {"time": 15000, "plid": 3, "driver": "Ann Lee", "camera": "follow"}
  ]
})";

// Swaps the first occurrence of |from| only, so a row whose piece occurs more than once in kGood
// must quote enough around it to hit the right shot.
std::string replaced(std::string text, const std::string& from,
                     const std::string& to) {
  const std::size_t at = text.find(from);
  // Fails the test when the piece is no longer in kGood; otherwise a row would go on with an
  // unchanged plan and mislead whoever reads its result.
  EXPECT_NE(std::string::npos, at) << from;
  // EXPECT does not stop the function, and std::string::replace throws std::out_of_range for npos,
  // hence the second look at the same condition.
  if (at != std::string::npos)
    text.replace(at, from.size(), to);
  return text;
}

TEST(RacePlanTest, ReadsTheFileAsWritten) {
  RacePlan plan;
  std::string error;
  // ASSERT rather than EXPECT: the lines below index into the lists, which a failed read would
  // leave too short.
  ASSERT_TRUE(parsePlan(kGood, kFile, &plan, &error)) << error;
  EXPECT_EQ("Final_race", plan.race);
  EXPECT_EQ("Final race", plan.replay);
  ASSERT_EQ(2u, plan.stretches.size());
  EXPECT_EQ(15000, plan.stretches[1].from);
  EXPECT_EQ(21000, plan.stretches[1].to);
  ASSERT_EQ(4u, plan.shots.size());
  EXPECT_EQ(7, plan.shots[1].plid);
  EXPECT_EQ("Ben Cole", plan.shots[1].driver);
  EXPECT_EQ(kViewHeli, plan.shots[1].camera);
  EXPECT_FALSE(plan.shots[1].free);
  const PlanShot& view = plan.shots[2];
  EXPECT_TRUE(view.free);
  // The JSON gives neither the size nor the type, so the parser has to fill in these packet
  // members itself.
  EXPECT_EQ(sizeof(IS_CPP), view.view.Size);
  EXPECT_EQ(ISP_CPP, view.view.Type);
  EXPECT_EQ(-65536, view.view.Pos.y);
  // 65000 is past 32767, the most a signed 16-bit number holds, so a pitch read through a signed
  // type would come back negative here.
  EXPECT_EQ(65000, view.view.P);
  EXPECT_EQ(50.0f, view.view.FOV);
  EXPECT_EQ(8192, view.view.Flags);
  EXPECT_EQ("your camera 4", view.why);
  EXPECT_EQ("", plan.shots[3].why);  // "why" may be left out
  // The stretches' own lengths, without the gap between them: (7200 - 1200) + (21000 - 15000) =
  // 12000 hundredths, two minutes.
  EXPECT_EQ(12000, planLength(plan));
}

// A u8 literal is made of char8_t since C++20 and no longer converts to std::string. Reading its
// bytes through a char pointer is allowed by the aliasing rules; the copy ends at the first zero
// byte.
std::string utf8(const char8_t* text) {
  return reinterpret_cast<const char*>(text);
}

TEST(RacePlanTest, WrittenFileReadsBackByteForByte) {
  RacePlan plan;
  // The literal is in two parts because a hex escape takes in all hex digits that follow, and "c"
  // and "e" are such digits. A lone 0xE9 before "c" is not valid UTF-8, so the race must survive
  // as bytes, not just as text.
  plan.race =
      "r\xE9"
      "ce";
  // The names and the reason as a person reads them: UTF-8 of every
  // length, a control character and what JSON escapes.
  plan.replay = utf8(u8"Fin€l \"race\"\\ \x01");
  plan.stretches = {{100, 900}, {2000, 2600}};
  PlanShot car;
  // The first stretch begins at 100, and a stretch must begin with a shot, so this time is tied to
  // the list above.
  car.time = 100;
  car.plid = 250;
  car.driver = utf8(u8"Zoë Дмитрий JP|ユキ ^1");
  car.camera = kViewCustom;
  car.why = utf8(u8"battle for P2 (gap 0.4 s) ÿ 😀");
  PlanShot view;
  view.time = 500;
  view.free = true;
  // The packets are compared byte for byte below, so members not set here need a known value: zero
  // on both sides.
  view.view = zeroed<IS_CPP>();
  view.view.Size = sizeof(IS_CPP);
  view.view.Type = ISP_CPP;
  // The ends of the 32-bit range, where a detour through a narrower or unsigned type would show.
  view.view.Pos = {INT32_MIN, INT32_MAX, -1};
  view.view.H = 65535;
  // 33.3 has no exact binary form, so this asks that the decimal text lead back to the very same
  // float.
  view.view.FOV = 33.3f;
  view.view.ViewPLID = 255;
  view.view.InGameCam = 4;
  view.view.Flags = 65535;
  PlanShot later = car;
  // Where the second stretch begins, for the same reason as the first shot's time.
  later.time = 2000;
  later.camera = kViewDriver;
  later.why = "";
  plan.shots = {car, view, later};

  const std::string text = planToJson(plan);
  RacePlan back;
  std::string error;
  ASSERT_TRUE(parsePlan(text, kFile, &back, &error)) << error;
  EXPECT_EQ(plan.race, back.race);
  EXPECT_EQ(plan.replay, back.replay);
  // Stops here on a mismatch, as the loop indexes both lists by the first one's size.
  ASSERT_EQ(plan.shots.size(), back.shots.size());
  for (std::size_t i = 0; i < plan.shots.size(); ++i) {
    EXPECT_EQ(plan.shots[i].time, back.shots[i].time) << i;
    EXPECT_EQ(plan.shots[i].free, back.shots[i].free) << i;
    EXPECT_EQ(plan.shots[i].why, back.shots[i].why) << i;
    // A shot is either a free view or a car, and only the members of its own kind are compared.
    if (plan.shots[i].free) {
      EXPECT_EQ(0, std::memcmp(&plan.shots[i].view, &back.shots[i].view,
                               sizeof(IS_CPP)))
          << i;
    } else {
      EXPECT_EQ(plan.shots[i].plid, back.shots[i].plid) << i;
      EXPECT_EQ(plan.shots[i].driver, back.shots[i].driver) << i;
      EXPECT_EQ(plan.shots[i].camera, back.shots[i].camera) << i;
    }
  }
  // One stretch or shot a line, so that a person can edit one: five lines
  // of the head, the lists' two stretches and three shots each between two
  // lines, and the closing brace.
  std::size_t lines = 0;
  for (char c : text)
    lines += c == '\n';
  // The sum is 15 and counts newlines, so the closing brace must end its line too.
  EXPECT_EQ(5u + (2 + 2) + (3 + 2) + 1, lines);
}

// The driver a plan follows is written only when it follows one, so that
// a plan of the whole field is the file it always was.
TEST(RacePlanTest, TheDriverItFollowsReadsBack) {
  RacePlan plan;
  plan.race = "race";
  plan.stretches = {{100, 900}};
  PlanShot car;
  car.time = 100;
  car.plid = 3;
  car.driver = "Ann";
  car.camera = kViewTv;
  plan.shots = {car};
  const std::string whole = planToJson(plan);
  // Looks for the bare word anywhere in the text, so no name or reason in this plan may contain
  // it.
  EXPECT_EQ(std::string::npos, whole.find("follows"));
  plan.follows = utf8(u8"Łukasz Müller");
  const std::string followed = planToJson(plan);
  EXPECT_NE(std::string::npos,
            followed.find(utf8(u8"\"follows\": \"Łukasz Müller\",\n")));
  RacePlan back;
  std::string error;
  ASSERT_TRUE(parsePlan(followed, kFile, &back, &error)) << error;
  EXPECT_EQ(plan.follows, back.follows);
  // |back| still holds the driver of the read before, so this also shows that a successful read
  // replaces the whole plan instead of adding to it.
  ASSERT_TRUE(parsePlan(whole, kFile, &back, &error)) << error;
  EXPECT_EQ("", back.follows);
}

// Covers a plain number at the top level and a nested object inside a shot.
TEST(RacePlanTest, UnknownMembersAreIgnored) {
  const std::string text =
      replaced(replaced(kGood, "\"version\": 1,", "\"version\": 1, \"by\": 7,"),
               "\"why\": \"the start\"",
               "\"why\": \"the start\", \"note\": {\"any\": [1]}");
  RacePlan plan;
  std::string error;
  EXPECT_TRUE(parsePlan(text, kFile, &plan, &error)) << error;
}

TEST(RacePlanTest, RefusesWhatCannotBePlayed) {
  // Stretches and shots count from 0, and times in messages are hundredths as minutes and seconds:
  // 7000 is 1:10.00. A stretch holds its "from" but not its "to", so a shot at 7200 or 21000 is in
  // none. 4294967296 is one past the largest 32-bit number and would wrap to 0 if cut down. In the
  // first row column 12, counted from 1, is the "s" where a value should begin.
  struct Row {
    const char* name;
    std::string text;
    std::string error;  // after "plans/p.json: "
  } rows[] = {
      {"not JSON", "{\"format\": shotwright", "not JSON, at line 1, column 12"},
      {"cut short", kGood.substr(0, 200),
       "cut short: the JSON text ends early"},
      {"not an object", "[1, 2]", "not a plan (not a JSON object)"},
      {"a camera sequence",
       replaced(kGood, "shotwright-plan", "shotwright-cameras"),
       "not a plan (\"format\" is not \"shotwright-plan\")"},
      {"a newer version", replaced(kGood, "\"version\": 1", "\"version\": 2"),
       "made by a newer Shotwright (version 2; this one reads version 1)"},
      {"replay not text", replaced(kGood, "\"Final race\"", "7"),
       "\"replay\" is not a string"},
      {"no stretches",
       replaced(kGood,
                R"([{"from": 1200, "to": 7200}, {"from": 15000, "to": 21000}])",
                "[]"),
       "\"stretches\" is empty: nothing to film"},
      {"shots not a list",
       replaced(replaced(kGood, "\"shots\": [", "\"shots\": {\"a\": ["), "]\n}",
                "]}\n}"),
       "\"shots\" is not a list"},
      {"a stretch that ends where it begins",
       replaced(kGood, "\"to\": 21000", "\"to\": 15000"),
       "stretch 1: \"to\" is 15000, not after \"from\" 15000"},
      {"a stretch's end out of range",
       replaced(kGood, "\"to\": 21000", "\"to\": 4294967296"),
       "stretch 1: \"to\" is 4294967296, out of range 0 to 4294967295"},
      {"stretches overlapping",
       replaced(kGood, "\"from\": 15000", "\"from\": 7000"),
       "stretch 1 (from 1:10.00) overlaps or comes before stretch 0 (to "
       "1:12.00)"},
      {"shots out of time order",
       replaced(kGood, "\"time\": 1850", "\"time\": 1100"),
       "shot 1 at 0:11.00 is not after shot 0 at 0:12.00: shots go in time "
       "order"},
      {"two shots at one time",
       replaced(kGood, "\"time\": 1850", "\"time\": 1200"),
       "shot 1 at 0:12.00 is not after shot 0 at 0:12.00: shots go in time "
       "order"},
      {"a shot between the stretches",
       replaced(kGood, "\"time\": 2500", "\"time\": 7200"),
       "shot 2 at 1:12.00 is in no stretch"},
      {"a shot after the last stretch",
       replaced(kGood, "\"time\": 15000", "\"time\": 21000"),
       "shot 3 at 3:30.00 is in no stretch"},
      {"a stretch that does not begin with a shot",
       replaced(kGood, "\"time\": 15000", "\"time\": 15001"),
       "stretch 1 (2:30.00 to 3:30.00) does not begin with a shot"},
      {"a camera kind not known",
       replaced(kGood, "\"camera\": \"heli\"", "\"camera\": \"drone\""),
       "shot 1: \"camera\" is \"drone\", not one of tv, heli, follow, "
       "driver, custom"},
      {"a list of camera kinds",
       replaced(kGood, "\"camera\": \"heli\"", "\"camera\": \"heli,tv\""),
       "shot 1: \"camera\" is \"heli,tv\", not one of tv, heli, follow, "
       "driver, custom"},
      {"PLID 0", replaced(kGood, "\"plid\": 7", "\"plid\": 0"),
       "shot 1: \"plid\" is 0, out of range 1 to 255"},
      {"a car shot without its driver",
       replaced(kGood, "\"driver\": \"Ben Cole\", ", ""),
       "shot 1: \"driver\" missing"},
      {"a shot of neither car nor view", replaced(kGood, "\"plid\": 7, ", ""),
       "shot 1: \"plid\" missing"},
      {"a shot of both car and view",
       replaced(kGood, "\"view\": {", "\"plid\": 3, \"view\": {"),
       "shot 2: \"view\" and \"plid\" both given: one shot shows a car or a "
       "free view"},
      {"a view not an object",
       replaced(kGood, "\"view\": {", "\"view\": 5, \"v\": {"),
       "shot 2: \"view\" is not an object"},
      {"a view member out of range",
       replaced(kGood, "\"heading\": 16384", "\"heading\": 70000"),
       "shot 2: \"view\": \"heading\" is 70000, out of range 0 to 65535"},
      {"a view member missing", replaced(kGood, "\"roll\": 0, ", ""),
       "shot 2: \"view\": \"roll\" missing"},
      {"a field of view past a float",
       replaced(kGood, "\"fov\": 50.0", "\"fov\": 1e39"),
       "shot 2: \"view\": \"fov\" is 1e+39, out of range"},
      {"a reason not text",
       replaced(kGood, "\"why\": \"the start\"", "\"why\": 3"),
       "shot 0: \"why\" is not a string"},
      {"a shot not an object",
       replaced(kGood, "{\"time\": 1850", "5, {\"time\": 1850"),
       "shot 1 is not an object"},
      {"too large", std::string(kMaxPlanFileBytes + 1, ' '),
       "larger than 8 MiB"},
  };
  for (const Row& row : rows) {
    RacePlan plan;
    // A mark to show that a refused text leaves the caller's plan as it was, even when the fault
    // lies in the last shot.
    plan.race = "untouched";
    std::string error;
    EXPECT_FALSE(parsePlan(row.text, kFile, &plan, &error)) << row.name;
    EXPECT_EQ(std::string(kFile) + ": " + row.error, error) << row.name;
    EXPECT_EQ("untouched", plan.race) << row.name;
  }
}

// Sets only the two members the rows vary; the rest stay as RacePlayer makes them.
RacePlayer player(byte plid, const std::string& name) {
  RacePlayer p;
  p.plid = plid;
  p.name = name;
  return p;
}

TEST(RacePlanTest, CarsCheckedAgainstTheRacePlayers) {
  RacePlan plan;
  std::string error;
  ASSERT_TRUE(parsePlan(kGood, kFile, &plan, &error)) << error;
  // kGood shows PLIDs 3 and 7. A shot's car is known when one of the players with its PLID has its
  // name, colour codes aside but case included, so a PLID may occur twice. The error names the
  // first shot that fails: with "ann lee" shots 0 and 3 are both wrong, and shot 0 is reported.
  struct Row {
    const char* name;
    std::vector<RacePlayer> players;
    std::string error;  // empty: the cars are known
  } rows[] = {
      {"both cars in the race",
       {player(3, "Ann Lee"), player(7, "Ben Cole")},
       ""},
      {"names with colour codes",
       {player(3, "^1Ann ^7Lee"), player(7, "^4Ben Cole")},
       ""},
      {"a PLID used again by another player",
       {player(3, "Ann Lee"), player(7, "Cid Roe"), player(7, "Ben Cole")},
       ""},
      {"a PLID no player has",
       {player(3, "Ann Lee")},
       "shot 1 at 0:18.50: unknown car: no player of the race has PLID 7"},
      {"the PLID of another driver",
       {player(3, "Ann Lee"), player(7, "Cid Roe")},
       "shot 1 at 0:18.50: unknown car: PLID 7 is Cid Roe, not Ben Cole"},
      {"a name that differs in case",
       {player(3, "ann lee"), player(7, "Ben Cole")},
       "shot 0 at 0:12.00: unknown car: PLID 3 is ann lee, not Ann Lee"},
      {"a name in another code page, said as a person reads it",
       {player(3, "^CA\xED\xED Lee"), player(7, "Ben Cole")},
       utf8(u8"shot 0 at 0:12.00: unknown car: PLID 3 is Aнн Lee, not Ann "
            u8"Lee")},
  };
  for (const Row& row : rows) {
    std::string why;
    const bool known = checkPlanCars(plan, row.players, kFile, &why);
    // One column serves both outcomes: an empty text means the check must pass, and |why| is then
    // not looked at.
    EXPECT_EQ(row.error.empty(), known) << row.name;
    if (!row.error.empty()) {
      EXPECT_EQ(std::string(kFile) + ": " + row.error, why) << row.name;
    }
  }
}

// A plan holds each driver as a person reads the name; one written before
// it did holds the simulator's bytes, each the character of its number,
// without colour codes. Either names its car.
TEST(RacePlanTest, DriversOfEitherFormNameTheirCars) {
  // For example, the simulator's byte A3 after ^E is Ł. The newer form holds Ł itself; the older
  // holds ^E and then £, the character numbered A3. "£ukasz" without its ^E fits neither form and
  // is refused. In the older form the code page marks stay and only colours such as ^1 and ^7 are
  // gone.
  struct Row {
    const char* name;
    std::string driver;  // as the file holds it
    std::string player;  // as the simulator sends it
    bool known;
  } rows[] = {
      {"Polish, decoded", utf8(u8"Łukasz Müller"), "^E\xA3ukasz ^LM\xFCller",
       true},
      {"Polish, as plans wrote it before", utf8(u8"^E£ukasz ^LMüller"),
       "^E\xA3ukasz ^LM\xFCller", true},
      {"Cyrillic with colours, decoded", utf8(u8"Дмитрий Волков"),
       "^1^C\xC4\xEC\xE8\xF2\xF0\xE8\xE9 ^7\xC2\xEE\xEB\xEA\xEE\xE2", true},
      {"Cyrillic, as before: its colours gone", utf8(u8"^CÄìèòðèé Âîëêîâ"),
       "^1^C\xC4\xEC\xE8\xF2\xF0\xE8\xE9 ^7\xC2\xEE\xEB\xEA\xEE\xE2", true},
      {"an escape, decoded", utf8(u8"JP|ユキ"), "^3JP^v^7^J\x83\x86\x83\x4C",
       true},
      {"an escape, as before", "JP^v^J\xC2\x83\xC2\x86\xC2\x83L",
       "^3JP^v^7^J\x83\x86\x83\x4C", true},
      {"the bytes read as Latin-1 but decoded", utf8(u8"£ukasz Müller"),
       "^E\xA3ukasz ^LM\xFCller", false},
      {"another driver", utf8(u8"Łukasz"), "^E\xA3ukasz ^LM\xFCller", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    RacePlan plan;
    std::string error;
    // The camera is part of the piece replaced to tie it to shot 0, as shot 3 has the same driver.
    // dump() adds the quotes and escapes the name for JSON.
    ASSERT_TRUE(
        parsePlan(replaced(kGood, "\"driver\": \"Ann Lee\", \"camera\": \"tv\"",
                           "\"driver\": " + nlohmann::json(row.driver).dump() +
                               ", \"camera\": \"tv\""),
                  kFile, &plan, &error))
        << error;
    // Reading keeps the driver as the file has it, in either form; matching the two forms is left
    // to checkPlanCars.
    EXPECT_EQ(row.driver, plan.shots[0].driver);
    // The later shots still name Ann Lee and Ben Cole, which the single player below would not
    // satisfy. The second stretch goes along with its only shot.
    plan.shots.resize(1);
    plan.stretches.resize(1);
    EXPECT_EQ(row.known,
              checkPlanCars(plan, {player(3, row.player)}, kFile, &error))
        << error;
  }
}

}  // namespace
