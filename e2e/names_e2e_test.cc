// Names as the simulator shows them, against the stand-in's scripted race,
// three of whose drivers the simulator writes in other code pages (one with
// an escape, and a character whose second byte is '^'): the real program
// scans, plans and films the race, and its chart, its plan, the plan's
// picture, the chapters and its console name every driver as a person reads
// the name (the stand-in's |shown|, written by hand), while the console
// line of each chat command keeps the bytes it came in. Names typed in
// another code page find their drivers.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "race.h"
#include "race_plan.h"
#include "world_fixture.h"

namespace {

namespace fs = std::filesystem;

constexpr double kFastSpeed = 16.0;

// The drivers named in other code pages, and what the user types for a part
// of each name: the bytes the simulator sends for it.
constexpr byte kLukasz = 14;
constexpr byte kDmitry = 4;
constexpr byte kYuki = 8;
const char kTypedLukasz[] = "^E\xA3ukasz";                     // Łukasz
const char kTypedDmitry[] = "^C\xC4\xEC\xE8\xF2\xF0\xE8\xE9";  // Дмитрий
const char kTypedTanaka[] = "^J\x83\x5E\x83\x69\x83\x4A";      // タナカ

std::string utf8(const char8_t* text) {
  return reinterpret_cast<const char*>(text);
}

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << path;
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// |text| with every occurrence of each of |names| taken out.
std::string without(std::string text, const std::set<std::string>& names) {
  for (const std::string& name : names) {
    for (std::size_t at = text.find(name); at != std::string::npos;
         at = text.find(name))
      text.erase(at, name.size());
  }
  return text;
}

bool ascii(const std::string& text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80)
      return false;
  return true;
}

// The texts of a picture's <text> elements of class |cls|, each on a line
// of its own as the program writes them, by their data-plid.
std::multimap<int, std::string> textsOf(const std::string& svg,
                                        const std::string& cls) {
  std::multimap<int, std::string> out;
  std::istringstream lines(svg);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.starts_with("<text class=\"") ||
        line.find(cls) == std::string::npos)
      continue;
    const std::size_t plid = line.find("data-plid=\"");
    const std::size_t open = line.find('>');
    const std::size_t close = line.rfind("</text>");
    if (plid == std::string::npos || open == std::string::npos ||
        close == std::string::npos)
      continue;
    out.emplace(std::stoi(line.substr(plid + 11)),
                line.substr(open + 1, close - open - 1));
  }
  return out;
}

class NamesTest : public WorldSessionTest {
 protected:
  void SetUp() override {
    options_.race = true;
    WorldSessionTest::SetUp();
    for (const RaceDriver& d : world_->race()->drivers()) {
      shown_[d.plid] = d.shown;
      names_.insert(d.shown);
    }
  }

  std::map<byte, std::string> shown_;  // each driver's name, by PLID
  std::set<std::string> names_;        // the same names
};

TEST_F(NamesTest, ChartPlanChaptersAndConsoleShowEveryNameDecoded) {
  // Typed in other code pages: the chat line keeps the bytes, the list
  // the decoded names.
  EXPECT_EQ(
      utf8(u8"prefer: Łukasz"),
      chatUntil(std::string("prefer ") + kTypedLukasz, "prefer: ", "", kWait));
  EXPECT_EQ(
      utf8(u8"prefer: Łukasz, Дмитрий"),
      chatUntil(std::string("prefer ") + kTypedDmitry, "prefer: ", "", kWait));
  EXPECT_EQ(
      utf8(u8"prefer: Łukasz, Дмитрий, タナカ"),
      chatUntil(std::string("prefer ") + kTypedTanaka, "prefer: ", "", kWait));
  EXPECT_GE(program_.findLine(std::string("IS_MSO textmessage:prefer ") +
                              kTypedTanaka),
            0);

  std::string error;
  ASSERT_TRUE(world_->setSpeed(kFastSpeed, &error)) << error;
  ASSERT_NE("",
            chatUntil("scan race", "scan: ", ": races/race.json",
                      timeoutFor(world_->race()->replayLength(), kFastSpeed)))
      << "the replay stood at " << world_->status().replay;

  // The chart: every car's name at the start of its line, decoded; no
  // code of the simulator's left anywhere.
  const std::string chart = readFile(folder() / "races" / "race.svg");
  std::map<int, std::string> labels;
  for (const auto& [plid, text] : textsOf(chart, "car-label-start"))
    labels[plid] = text;
  std::map<int, std::string> expected;
  for (const auto& [plid, name] : shown_)
    expected[plid] = name;
  EXPECT_EQ(expected, labels);
  EXPECT_EQ(std::string::npos, chart.find('^'));

  // The plan: each car shot's driver as the stand-in shows the name, the
  // preferred ones among them; its picture names the shots so.
  ASSERT_NE("",
            chatUntil("plan race", "plan: ", "; plans/race.json", kWait * 4));
  const std::string planText = readFile(folder() / "plans" / "race.json");
  EXPECT_EQ(std::string::npos, planText.find('^'));
  RacePlan plan;
  ASSERT_TRUE(parsePlan(planText, "race.json", &plan, &error)) << error;
  std::set<byte> driven;
  for (const PlanShot& shot : plan.shots) {
    if (shot.free)
      continue;
    EXPECT_EQ(shown_[shot.plid], shot.driver) << "shot at " << shot.time;
    driven.insert(shot.plid);
  }
  for (byte plid : {kLukasz, kDmitry, kYuki})
    EXPECT_TRUE(driven.count(plid)) << shown_[plid] << " is never shown";
  const std::string picture = readFile(folder() / "plans" / "race.svg");
  const std::multimap<int, std::string> filmLabels =
      textsOf(picture, "film-label");
  EXPECT_FALSE(filmLabels.empty());
  for (const auto& [plid, label] : filmLabels) {
    if (plid != 0) {
      EXPECT_TRUE(label.starts_with(shown_[static_cast<byte>(plid)]))
          << label << " for car " << plid;
    }
  }
  EXPECT_EQ(std::string::npos, picture.find('^'));

  // The film, without OBS: its chapters are written as it gets ready, and
  // each shot is a console line that names its car.
  const std::size_t filmFrom = program_.lineCount();
  ASSERT_NE("", chatUntil("film race", "film: race ready: ", "", kWait));
  const std::string chapters =
      readFile(folder() / "plans" / "race.chapters.txt");
  EXPECT_FALSE(chapters.empty());
  EXPECT_TRUE(ascii(without(chapters, names_))) << chapters;
  EXPECT_EQ(std::string::npos, chapters.find('^')) << chapters;
  ASSERT_TRUE(world_->setSpeed(kFastSpeed, &error)) << error;
  world_->resume();
  ASSERT_GE(
      program_.waitForLine(
          [](const std::string& l) { return l.starts_with("film: done: "); },
          timeoutFor(static_cast<std::uint32_t>(planLength(plan)), kFastSpeed) +
              kWait,
          filmFrom),
      0);
  std::set<std::string> named;
  const std::vector<std::string> lines = program_.lines();
  // A shot's line: "film: m:ss NAME P3 tv: why", or "film: m:ss view".
  const std::regex shotLine(R"(film: \d+:\d\d (.*))");
  for (std::size_t i = filmFrom; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    std::smatch shot;
    if (!std::regex_match(line, shot, shotLine) ||
        shot[1].str().starts_with("view"))
      continue;
    bool known = false;
    for (const std::string& name : names_) {
      if (shot[1].str().starts_with(name + " ")) {
        known = true;
        named.insert(name);
      }
    }
    EXPECT_TRUE(known) << line;
    EXPECT_TRUE(ascii(without(line, names_))) << line;
    EXPECT_EQ(std::string::npos, line.find('^')) << line;
  }
  for (byte plid : {kLukasz, kDmitry, kYuki})
    EXPECT_TRUE(named.count(shown_[plid])) << shown_[plid];
  EXPECT_EQ("", failure());
}

TEST_F(NamesTest, ALockTypedInAnotherCodePageFindsItsCar) {
  std::size_t from = program_.lineCount();
  chat("auto");
  ASSERT_GE(program_.waitForLine(
                [](const std::string& l) { return l.starts_with("auto: on"); },
                kWait, from),
            0);
  std::string error;
  ASSERT_TRUE(world_->setSpeed(4.0, &error)) << error;
  struct Row {
    const char* name;
    std::string typed;  // as the simulator sends it
    byte plid;
    std::string screen;  // what the program shows, in the simulator's bytes
  } rows[] = {
      {"Cyrillic", kTypedDmitry, kDmitry,
       "^2locked on ^7^C\xC4\xEC\xE8\xF2\xF0\xE8\xE9 "
       "\xC2\xEE\xEB\xEA\xEE\xE2^L^2: ^3/o lock^2 alone releases it"},
      // The name's second byte 0x5E is no code.
      {"Japanese, with an escape", kTypedTanaka, kYuki,
       "^2locked on ^7JP^v^J\x83\x86\x83\x4C \x83\x5E\x83\x69\x83\x4A^L^2: "
       "^3/o lock^2 alone releases it"},
      {"Polish", kTypedLukasz, kLukasz,
       "^2locked on ^7^E\xA3ukasz M\xFCller^L^2: ^3/o lock^2 alone releases "
       "it"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    from = program_.lineCount();
    ASSERT_NE("", chatUntil("lock " + row.typed, "lock: " + shown_[row.plid],
                            "", kWait));
    EXPECT_TRUE(waitUntil(
        [&] {
          const std::vector<std::string> messages = world_->messages();
          return !messages.empty() && messages.back() == row.screen;
        },
        kWait))
        << "the screen's last message: "
        << (world_->messages().empty() ? "none" : world_->messages().back());
    EXPECT_TRUE(waitUntil([&] { return world_->status().viewPlid == row.plid; },
                          4 * kWait))
        << "the view stayed on car " << int{world_->status().viewPlid};
    // The shot's console line names the car as a person reads it.
    EXPECT_GE(program_.waitForLine(
                  [&](const std::string& l) {
                    return l.starts_with("auto: " + shown_[row.plid] + " P");
                  },
                  kWait, from),
              0);
  }
  EXPECT_EQ(utf8(u8"lock released: Łukasz Müller"),
            chatUntil("lock", "lock released: ", "", kWait));
  EXPECT_EQ("", failure());
}

}  // namespace
