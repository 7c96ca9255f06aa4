// The race chart, read back as XML: each thing the analysis found drawn
// where and when it happened, every name in the page and clear of the
// others, and any bytes in the names a well-formed document.
#include "race_chart.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "race_test_records.h"
#include "svg_test_reader.h"

namespace {

using namespace race_test;
using svg_test::IsXmlUtf8;
using svg_test::Picture;
using svg_test::TextBox;
using svg_test::TextBoxes;
using tinyxml2::XMLElement;

// Three cars over a minute and a half: Ann leads, Cy passes Bob at 30 s,
// Bob pits from 40 s to 50 s, Cy and Ann touch at 60 s (hard) and 62 s, a
// yellow flag on Bob at 55 s, Bob retires at 70 s; the log misses 75 s to
// 80 s; the race starts at 1 s and Ann finishes its lap at 85 s.
// |names| and |replay| as the simulator sends them.
RaceAnalysis smallRace(const std::vector<std::string>& names = {"Ann", "Bob",
                                                                "Cy"},
                       const std::string& replay = "Final race") {
  LogBuilder b;
  b.joined(0, 1, names[0]).joined(0, 2, names[1]).joined(0, 3, names[2]);
  b.start(100, rst(1, 100, 0));
  for (ReplayCs t = 100; t <= 9000; t += 20) {
    if (t > 7500 && t < 8000)
      continue;
    const word annNode = static_cast<word>(std::min<ReplayCs>(t / 85, 99));
    const word annLap = t >= 8500 ? 2 : 1;
    std::vector<CompCar> cars = {
        onLap(car(1, 1, 0), annLap, t >= 8500 ? 1 : annNode)};
    if (t < 7000)
      cars.push_back(car(2, t < 3000 ? 2 : 3, 50));
    cars.push_back(car(3, t < 3000 ? 3 : 2, 70));
    if (t >= 7000)
      cars.back().Position = 2;
    b.set(t, cars);
  }
  b.event(4000, LogEventKind::kPitLane, 2, kPitLaneEnter);
  b.event(5000, LogEventKind::kPitLane, 2, kPitLaneExit);
  b.contact(6000, 1, 3, 45);
  b.contact(6200, 1, 3, 12);
  b.event(5500, LogEventKind::kYellowOn, 2);
  b.event(5800, LogEventKind::kYellowOff, 2);
  b.event(7000, LogEventKind::kLeft, 2);
  b.covered(0, 7500).covered(8000, 9000);
  RaceLog log = b.build();
  log.replay = replay;
  return analyseRace(log);
}

std::set<std::string> Attributes(const std::vector<const XMLElement*>& es,
                                 const char* name) {
  std::set<std::string> out;
  for (const XMLElement* e : es)
    out.insert(e->Attribute(name) ? e->Attribute(name) : "(none)");
  return out;
}

// The x at which a mark stands: its first child's, or its own.
double MarkX(const XMLElement* e) {
  const XMLElement* shape = e->FirstChildElement();
  if (shape == nullptr || std::strcmp(shape->Name(), "title") == 0)
    shape = e;
  if (shape->Attribute("cx"))
    return shape->DoubleAttribute("cx");
  if (shape->Attribute("x1"))
    return shape->DoubleAttribute("x1");
  if (shape->Attribute("x"))
    return shape->DoubleAttribute("x") + shape->DoubleAttribute("width") / 2;
  // A path: its first point, "M<x> <y>...".
  const char* d = shape->Attribute("d");
  return d ? std::atof(d + 1) : -1;
}

TEST(RaceChartTest, DrawsWhatTheAnalysisFound) {
  const RaceAnalysis a = smallRace();
  ASSERT_EQ(1u, a.overtakes.size());
  ASSERT_EQ(2u, a.contacts.size());
  ASSERT_EQ(1u, a.retirements.size());
  ASSERT_TRUE(a.finish);
  Picture p(raceChartSvg(a, "races/final.json"));
  ASSERT_TRUE(p.ok()) << p.doc().ErrorStr();
  EXPECT_TRUE(IsXmlUtf8(p.svg()));
  EXPECT_EQ(1280, p.doc().RootElement()->DoubleAttribute("width"));

  EXPECT_STREQ("Final race", p.WithClass("title")[0]->GetText());
  const std::string subtitle = p.WithClass("subtitle")[0]->GetText();
  EXPECT_NE(std::string::npos, subtitle.find("track BL1, 3 cars, 1 lap"))
      << subtitle;
  EXPECT_NE(std::string::npos, subtitle.find("races/final.json")) << subtitle;

  EXPECT_EQ((std::set<std::string>{"1", "2", "3"}),
            Attributes(p.WithClass("car-line"), "data-plid"));
  EXPECT_EQ((std::set<std::string>{"2"}),
            Attributes(p.WithClass("car-pit"), "data-plid"));
  EXPECT_EQ((std::set<std::string>{"3 2"}),
            Attributes(p.WithClass("overtake"), "data-plids"));
  EXPECT_EQ((std::set<std::string>{"3000"}),
            Attributes(p.WithClass("overtake"), "data-time"));
  EXPECT_EQ((std::set<std::string>{"6000", "6200"}),
            Attributes(p.WithClass("contact"), "data-time"));
  EXPECT_EQ((std::set<std::string>{"6000"}),
            Attributes(p.WithClass("incident"), "data-time"));
  EXPECT_EQ((std::set<std::string>{"5500"}),
            Attributes(p.WithClass("yellow"), "data-time"));
  EXPECT_EQ((std::set<std::string>{"4000"}),
            Attributes(p.WithClass("pit-stop"), "data-time"));
  EXPECT_EQ((std::set<std::string>{"7000"}),
            Attributes(p.WithClass("retirement"), "data-time"));
  EXPECT_EQ((std::set<std::string>{"7500"}),
            Attributes(p.WithClass("gap"), "data-time"));
  EXPECT_EQ((std::set<std::string>{"8000"}),
            Attributes(p.WithClass("gap"), "data-to"));
  EXPECT_EQ((std::set<std::string>{"100"}),
            Attributes(p.WithClass("start"), "data-time"));
  EXPECT_EQ((std::set<std::string>{std::to_string(*a.finish)}),
            Attributes(p.WithClass("finish"), "data-time"));
  EXPECT_EQ(1u, p.WithClass("legend").size());

  // Along the time axis in the order of their times.
  const double start = MarkX(p.WithClass("start")[0]);
  const double pass = MarkX(p.WithClass("overtake")[0]);
  const double pit = MarkX(p.WithClass("pit-stop")[0]);
  const double gap = MarkX(p.WithClass("gap")[0]);
  const double finish = MarkX(p.WithClass("finish")[0]);
  EXPECT_LT(start, pass);
  EXPECT_LT(pass, pit);
  EXPECT_LT(pit, gap);
  EXPECT_LT(gap, finish);

  // Each name at both ends of its line; Bob's line ends where it retired.
  std::multiset<std::string> starts, ends;
  for (const XMLElement* e : p.WithClass("car-label-start"))
    starts.insert(e->GetText());
  for (const XMLElement* e : p.WithClass("car-label-end"))
    ends.insert(e->GetText());
  EXPECT_EQ((std::multiset<std::string>{"Ann", "Bob", "Cy"}), starts);
  EXPECT_EQ(starts, ends);
  ASSERT_EQ(1u, p.WithClass("car-label-inside").size());
  EXPECT_STREQ("Bob", p.WithClass("car-label-inside")[0]->GetText());
}

std::string utf8(const char8_t* text) {
  return reinterpret_cast<const char*>(text);
}

// The log keeps the simulator's bytes; the chart shows the names as a
// person reads them, a long one cut between two characters to the room of
// its column, where a wide character takes two.
TEST(RaceChartTest, NamesAsAPersonReadsThem) {
  const RaceAnalysis a = smallRace(
      {"^E\xA3ukasz ^LM\xFC"
       "ller",
       "^1^C\xC4\xEC\xE8\xF2\xF0\xE8\xE9 ^7\xC2\xEE\xEB\xEA\xEE\xE2",
       // Eleven ideographs, the most a name holds: 22 columns.
       "^J\x8D\xB2\x93\xA1\x8D\xB2\x93\xA1\x8D\xB2\x93\xA1\x8D\xB2\x93\xA1"
       "\x8D\xB2\x93\xA1\x8D\xB2"},
      "^CK\xF3\xE1\xEE\xEA ^LM\xFCnchen ^v 3");
  Picture p(raceChartSvg(a, "races/final.json"));
  ASSERT_TRUE(p.ok()) << p.doc().ErrorStr();
  EXPECT_TRUE(IsXmlUtf8(p.svg()));
  EXPECT_EQ(utf8(u8"Kубок München | 3"), p.WithClass("title")[0]->GetText());
  std::map<std::string, std::string> starts;
  for (const XMLElement* e : p.WithClass("car-label-start"))
    starts[e->Attribute("data-plid")] = e->GetText();
  EXPECT_EQ((std::map<std::string, std::string>{
                {"1", utf8(u8"Łukasz Müller")},
                {"2", utf8(u8"Дмитрий Волков")},
                {"3", utf8(u8"佐藤佐藤佐藤佐藤...")}}),
            starts);
  // The marks' titles name the cars so too.
  ASSERT_EQ(1u, p.WithClass("overtake").size());
  const XMLElement* tip =
      p.WithClass("overtake")[0]->FirstChildElement("title");
  ASSERT_NE(nullptr, tip);
  EXPECT_EQ(
      utf8(u8"0:30.00 佐藤佐藤佐藤佐藤佐藤佐 passes Дмитрий Волков for P2"),
      tip->GetText());
}

// The small race with its laps, a spin of Cy's and the result: Ann wins,
// Cy second on the same lap, Bob (retired) not classified, and a car that
// finished a lap down. Cy sets the fastest lap, its second, at 60 s.
RaceAnalysis smallRaceWithTheResult() {
  LogBuilder b;
  b.joined(0, 1, "Ann").joined(0, 2, "Bob").joined(0, 3, "Cy");
  b.joined(0, 4, "Di");
  b.start(100, rst(2, 100, 0));
  for (ReplayCs t = 100; t <= 9000; t += 20) {
    std::vector<CompCar> cars = {car(1, 1, 0)};
    if (t < 7000)
      cars.push_back(car(2, 2, 50));
    CompCar cy = car(3, t < 7000 ? 3 : 2, 70);
    if (t == 4000)
      cy = moving(cy, 30, 0, 20000);
    cars.push_back(cy);
    cars.push_back(car(4, t < 7000 ? 4 : 3, 90));
    b.set(t, cars);
  }
  b.event(7000, LogEventKind::kLeft, 2);
  b.lap(3000, lap(1, 1, 29000, 29000));
  b.lap(3050, lap(3, 1, 29500, 29500));
  b.lap(6000, lap(3, 2, 28420, 57920));
  b.lap(6100, lap(1, 2, 29100, 58100));
  b.pitStop(5000, psf(4, 18000));
  b.pitStop(5500, psf(4, 9000));
  b.result(8000, res(4, 3, 89990, 30010, 1));
  b.result(8000, res(1, 1, 88100, 29000, 2));
  b.result(8000, res(3, 2, 89555, 28420, 2));
  RaceLog log = b.build();
  log.replay = "Final race";
  return analyseRace(log);
}

// The texts of |p|'s elements of class |cls|, in document order.
std::vector<std::string> Texts(const Picture& p, const char* cls) {
  std::vector<std::string> out;
  for (const XMLElement* e : p.WithClass(cls))
    out.push_back(e->GetText() ? e->GetText() : "");
  return out;
}

TEST(RaceChartTest, TheResultAsATableUnderTheChart) {
  const RaceAnalysis a = smallRaceWithTheResult();
  ASSERT_EQ(3u, a.classification.size());
  Picture p(raceChartSvg(a, "races/final.json"));
  ASSERT_TRUE(p.ok()) << p.doc().ErrorStr();
  ASSERT_EQ(1u, p.WithClass("result-table").size());
  EXPECT_EQ((std::vector<std::string>{"Result"}), Texts(p, "result-title"));
  EXPECT_EQ((std::vector<std::string>{"Pos", "1", "2", "3"}),
            Texts(p, "result-position"));
  EXPECT_EQ((std::vector<std::string>{"Driver", "Ann", "Cy", "Di"}),
            Texts(p, "result-name"));
  EXPECT_EQ((std::vector<std::string>{"Laps", "2", "2", "1"}),
            Texts(p, "result-laps"));
  EXPECT_EQ((std::vector<std::string>{"Time", "1:28.10", "+1.45", "+1 lap"}),
            Texts(p, "result-time"));
  EXPECT_EQ(
      (std::vector<std::string>{"Best lap", "0:29.00", "0:28.42", "0:30.01"}),
      Texts(p, "result-best"));
  EXPECT_EQ((std::vector<std::string>{"Stops", "0", "0", "2"}),
            Texts(p, "result-stops"));
  // Each row a car's, the fastest lap's marked.
  std::vector<std::string> rows;
  for (const XMLElement* e : p.WithClass("result-row"))
    rows.push_back(std::string(e->Attribute("data-plid")) +
                   (e->Attribute("data-fastest") ? " fastest" : ""));
  EXPECT_EQ((std::vector<std::string>{"1", "3 fastest", "4"}), rows);

  // Below everything else, and within the page.
  const double height = p.doc().RootElement()->DoubleAttribute("height");
  double lowest = 0;
  for (const XMLElement* e : p.WithClass("tick-label"))
    lowest = std::max(lowest, e->DoubleAttribute("y"));
  for (const XMLElement* e : p.WithClass("result-title"))
    EXPECT_GT(e->DoubleAttribute("y"), lowest);
  for (const TextBox& box : TextBoxes(p))
    EXPECT_LE(box.y1, height) << box.text;
}

TEST(RaceChartTest, TheTimesBehindTheWinner) {
  struct Row {
    const char* name;
    IS_RES result;
    const char* time;
  } rows[] = {
      {"the same lap", res(3, 2, 88100 + 1450, 1, 2), "+1.45"},
      {"a minute and more behind", res(3, 2, 88100 + 75209, 1, 2), "+75.20"},
      {"hundredths rounded down", res(3, 2, 88109, 1, 2), "+0.00"},
      {"a lap down", res(3, 2, 60000, 1, 1), "+1 lap"},
      {"two laps down", res(3, 2, 60000, 1, 0), "+2 laps"},
      {"disqualified",
       res(3, 2, 89000, 1, 2, kConfirmConfirmed | kConfirmDidNotPit),
       "disqualified"},
  };
  for (const Row& row : rows) {
    LogBuilder b;
    b.joined(0, 1, "Ann").joined(0, 3, "Cy");
    b.set(0, {car(1, 1), car(3, 2)}).set(100, {car(1, 1), car(3, 2)});
    b.result(100, res(1, 1, 88100, 1, 2)).result(100, row.result);
    Picture p(raceChartSvg(analyseRace(b.build()), "f"));
    ASSERT_TRUE(p.ok()) << row.name;
    EXPECT_EQ((std::vector<std::string>{"Time", "1:28.10", row.time}),
              Texts(p, "result-time"))
        << row.name;
  }
}

TEST(RaceChartTest, TheFastestLapOnItsCarsLineAndASpinMarked) {
  const RaceAnalysis a = smallRaceWithTheResult();
  Picture p(raceChartSvg(a, "races/final.json"));
  ASSERT_TRUE(p.ok());
  const auto marks = p.WithClass("fastest-lap");
  ASSERT_EQ(1u, marks.size());
  EXPECT_STREQ("3", marks[0]->Attribute("data-plid"));
  EXPECT_STREQ("6000", marks[0]->Attribute("data-time"));
  EXPECT_EQ((std::vector<std::string>{"fastest lap 0:28.42"}),
            Texts(p, "fastest-lap-label"));
  // On Cy's line: where it stands at 60 s, at the height of P3.
  double p3 = 0;
  for (const XMLElement* e : p.WithClass("position-label")) {
    if (std::strcmp(e->GetText(), "P3") == 0)
      p3 = e->DoubleAttribute("y");
  }
  const XMLElement* shape = marks[0]->FirstChildElement("path");
  ASSERT_NE(nullptr, shape);
  const std::string d = shape->Attribute("d");  // "M<x> <top>L..."
  const double x = std::atof(d.c_str() + 1);
  const double top = std::atof(d.c_str() + d.find(' ') + 1);
  EXPECT_NEAR(p3, top + 6 + 0.35 * 11, 1) << d;
  const double start = MarkX(p.WithClass("start")[0]);
  const double retired = MarkX(p.WithClass("retirement")[0]);
  EXPECT_LT(start, x);
  EXPECT_LT(x, retired);  // 60 s, before Bob retires at 70 s

  ASSERT_EQ(1u, a.spins.size());
  EXPECT_EQ((std::set<std::string>{"3"}),
            Attributes(p.WithClass("spin"), "data-plid"));
  EXPECT_EQ((std::set<std::string>{"4000"}),
            Attributes(p.WithClass("spin"), "data-time"));
  const std::vector<std::string> legend = Texts(p, "legend-text");
  EXPECT_NE(legend.end(), std::find(legend.begin(), legend.end(), "spin"));
  EXPECT_NE(legend.end(),
            std::find(legend.begin(), legend.end(), "fastest lap"));
  const std::string subtitle = p.WithClass("subtitle")[0]->GetText();
  EXPECT_NE(std::string::npos, subtitle.find("1 retirement, 1 spin; file"))
      << subtitle;
}

// A race without laps, results or spins is drawn as it always was: none of
// their marks, legend entries, styles or room.
TEST(RaceChartTest, WhatARaceDoesNotHaveTakesNoRoom) {
  const std::string svg = raceChartSvg(smallRace(), "races/final.json");
  Picture p(svg);
  ASSERT_TRUE(p.ok());
  for (const char* cls : {"result-table", "result-title", "fastest-lap",
                          "fastest-lap-label", "spin"})
    EXPECT_TRUE(p.WithClass(cls).empty()) << cls;
  for (const char* style : {".spin", ".fastest-lap", ".result"})
    EXPECT_EQ(std::string::npos, svg.find(style)) << style;
  EXPECT_EQ(10u, p.WithClass("legend-text").size());
  const std::string subtitle = p.WithClass("subtitle")[0]->GetText();
  EXPECT_TRUE(subtitle.find("spin") == std::string::npos) << subtitle;
  // The page ends below the axis's caption.
  double caption = 0;
  for (const XMLElement* e : p.WithClass("axis-caption"))
    caption = e->DoubleAttribute("y");
  EXPECT_NEAR(caption + 10 + 20,
              p.doc().RootElement()->DoubleAttribute("height"), 1);
}

TEST(RaceChartTest, LeaderAtTheTop) {
  Picture p(raceChartSvg(smallRace(), "f"));
  ASSERT_TRUE(p.ok());
  double p1 = 0, p3 = 0;
  for (const XMLElement* e : p.WithClass("position-label")) {
    if (std::strcmp(e->GetText(), "P1") == 0)
      p1 = e->DoubleAttribute("y");
    if (std::strcmp(e->GetText(), "P3") == 0)
      p3 = e->DoubleAttribute("y");
  }
  EXPECT_GT(p1, 0);
  EXPECT_LT(p1, p3);
  // Ann's line runs level with P1, well above P3.
  for (const XMLElement* e : p.WithClass("car-line")) {
    if (std::strcmp(e->Attribute("data-plid"), "1") != 0)
      continue;
    const std::string points = e->Attribute("points");
    const double y = std::atof(points.c_str() + points.find(',') + 1);
    EXPECT_LT(std::abs(y - p1), std::abs(y - p3)) << points;
  }
}

// Forty cars for an hour, each of them changing places every minute, half
// of them with names as long as the simulator allows.
RaceAnalysis fortyCarsForAnHour() {
  LogBuilder b;
  for (byte plid = 1; plid <= 40; ++plid) {
    b.joined(0, plid,
             plid % 2 ? std::string(23, static_cast<char>('A' + plid % 26))
                      : "Car " + std::to_string(plid));
  }
  std::vector<CompCar> cars;
  for (ReplayCs t = 0; t <= 360000; t += 100) {
    const ReplayCs minute = t / 6000;
    cars.clear();
    for (int i = 0; i < 40; ++i) {
      const int position = static_cast<int>((i + minute * 7) % 40) + 1;
      cars.push_back(car(static_cast<byte>(i + 1), static_cast<byte>(position),
                         position * 10.0));
    }
    b.set(t, cars);
  }
  return analyseRace(b.build());
}

TEST(RaceChartTest, FortyCarsForAnHourStayInThePageAndClearOfEachOther) {
  const std::string svg = raceChartSvg(fortyCarsForAnHour(), "races/long.json");
  Picture p(svg);
  ASSERT_TRUE(p.ok()) << p.doc().ErrorStr();
  EXPECT_LT(svg.size(), 4u * 1024 * 1024);
  EXPECT_EQ(40u, p.WithClass("car-label-start").size());
  EXPECT_EQ(40u, p.WithClass("car-label-end").size());
  const double height = p.doc().RootElement()->DoubleAttribute("height");
  const std::vector<TextBox> boxes = TextBoxes(p);
  for (const TextBox& b : boxes) {
    EXPECT_GE(b.x0, 0) << b.text;
    EXPECT_LE(b.x1, 1280) << b.text;
    EXPECT_GE(b.y0, 0) << b.text;
    EXPECT_LE(b.y1, height) << b.text;
  }
  int overlaps = 0;
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    for (std::size_t j = i + 1; j < boxes.size(); ++j) {
      const TextBox& a = boxes[i];
      const TextBox& b = boxes[j];
      if (a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1 &&
          ++overlaps <= 5) {
        ADD_FAILURE() << "\"" << a.text << "\" at (" << a.x0 << ", " << a.y0
                      << ") overlaps \"" << b.text << "\" at (" << b.x0 << ", "
                      << b.y0 << ")";
      }
    }
  }
  EXPECT_EQ(0, overlaps);
}

// The same forty cars with a result: the table in two columns, within the
// page and clear of everything else.
TEST(RaceChartTest, AResultOfFortyCarsStaysInThePageAndClearOfTheRest) {
  RaceAnalysis race = fortyCarsForAnHour();
  RaceLog log = race.log;
  for (byte plid = 1; plid <= 40; ++plid) {
    LogEvent e;
    e.time = 360000;
    e.kind = LogEventKind::kResult;
    e.plid = plid;
    e.res =
        res(plid, plid, 3600000 + plid * 1234u, 88000 + plid, 40 - plid / 8);
    log.events.push_back(e);
  }
  const std::string svg =
      raceChartSvg(analyseRace(std::move(log)), "races/long.json");
  Picture p(svg);
  ASSERT_TRUE(p.ok()) << p.doc().ErrorStr();
  EXPECT_EQ(40u, p.WithClass("result-row").size());
  std::set<double> columns;
  for (const XMLElement* e : p.WithClass("result-name"))
    columns.insert(e->DoubleAttribute("x"));
  EXPECT_EQ(2u, columns.size());
  const double height = p.doc().RootElement()->DoubleAttribute("height");
  const std::vector<TextBox> boxes = TextBoxes(p);
  int overlaps = 0;
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    const TextBox& a = boxes[i];
    EXPECT_GE(a.x0, 0) << a.text;
    EXPECT_LE(a.x1, 1280) << a.text;
    EXPECT_LE(a.y1, height) << a.text;
    for (std::size_t j = i + 1; j < boxes.size(); ++j) {
      const TextBox& b = boxes[j];
      if (a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1 &&
          ++overlaps <= 5) {
        ADD_FAILURE() << "\"" << a.text << "\" at (" << a.x0 << ", " << a.y0
                      << ") overlaps \"" << b.text << "\" at (" << b.x0 << ", "
                      << b.y0 << ")";
      }
    }
  }
  EXPECT_EQ(0, overlaps);
}

// Each car's colour and pattern, from its coloured line's pieces.
std::map<std::string, std::string> LineStyles(const Picture& p) {
  std::map<std::string, std::string> styles;
  for (const XMLElement* e : p.WithClass("car-line")) {
    if (svg_test::HasClass(e, "car-pit"))
      continue;
    const char* dash = e->Attribute("stroke-dasharray");
    styles[e->Attribute("data-plid")] =
        std::string(e->Attribute("stroke")) + " / " + (dash ? dash : "solid");
  }
  return styles;
}

TEST(RaceChartTest, FortyCarsEachWithAColourAndAPatternOfTheirOwn) {
  const Picture p(raceChartSvg(fortyCarsForAnHour(), "races/long.json"));
  ASSERT_TRUE(p.ok());
  const std::map<std::string, std::string> styles = LineStyles(p);
  ASSERT_EQ(40u, styles.size());
  std::map<std::string, std::string> carOf;
  for (const auto& [plid, style] : styles) {
    const auto [at, fresh] = carOf.emplace(style, plid);
    EXPECT_TRUE(fresh) << "cars " << at->second << " and " << plid << " share "
                       << style;
  }
  // Car N starts at PN: cars next to each other on the grid differ in
  // colour, not in pattern alone.
  for (int plid = 1; plid < 40; ++plid) {
    const std::string a = styles.at(std::to_string(plid));
    const std::string b = styles.at(std::to_string(plid + 1));
    EXPECT_NE(a.substr(0, a.find(' ')), b.substr(0, b.find(' ')))
        << "cars " << plid << " and " << plid + 1;
  }
}

// The pit lane's grey is drawn over the coloured lines, so that no other
// car's line hides a stop.
TEST(RaceChartTest, ThePitLaneGreyOverEveryLine) {
  const Picture p(raceChartSvg(smallRace(), "f"));
  ASSERT_TRUE(p.ok());
  const auto lines = p.WithClass("car-line");
  std::size_t lastColoured = 0, firstPit = lines.size();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (svg_test::HasClass(lines[i], "car-pit"))
      firstPit = std::min(firstPit, i);
    else
      lastColoured = i;
  }
  ASSERT_LT(firstPit, lines.size());
  EXPECT_LT(lastColoured, firstPit);
}

struct Segment {
  double x0, y0, x1, y1;
  double halfWidth;
  std::string plid;
};

// Every straight piece of every car's line, from its points.
std::vector<Segment> LineSegments(const Picture& p) {
  std::vector<Segment> out;
  for (const XMLElement* e : p.WithClass("car-line")) {
    const double half = svg_test::HasClass(e, "car-pit") ? 2 : 1;
    std::vector<std::pair<double, double>> points;
    const std::string text = e->Attribute("points");
    std::size_t at = 0;
    while (at < text.size()) {
      const std::size_t comma = text.find(',', at);
      std::size_t end = text.find(' ', comma);
      if (end == std::string::npos)
        end = text.size();
      points.emplace_back(std::stod(text.substr(at, comma - at)),
                          std::stod(text.substr(comma + 1, end - comma - 1)));
      at = end + 1;
    }
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
      out.push_back({points[i].first, points[i].second, points[i + 1].first,
                     points[i + 1].second, half, e->Attribute("data-plid")});
    }
  }
  return out;
}

// Whether |s|, as wide as it is drawn, passes through |box|: sampled every
// tenth of a pixel, which no line of a chart is thinner than.
bool Strikes(const Segment& s, const TextBox& box) {
  const double length = std::hypot(s.x1 - s.x0, s.y1 - s.y0);
  const int steps = std::max(1, static_cast<int>(length * 10));
  for (int i = 0; i <= steps; ++i) {
    const double x = s.x0 + (s.x1 - s.x0) * i / steps;
    const double y = s.y0 + (s.y1 - s.y0) * i / steps;
    if (x + s.halfWidth > box.x0 && x - s.halfWidth < box.x1 &&
        y + s.halfWidth > box.y0 && y - s.halfWidth < box.y1)
      return true;
  }
  return false;
}

// Four cars for three minutes, Ann to Di in order; |leave| leave the race
// at their times, the cars behind moving up; the log ends at 3:00; Ann's
// second lap, at 1:30, is the fastest.
RaceAnalysis carsLeaving(const std::vector<std::pair<byte, ReplayCs>>& leave) {
  LogBuilder b;
  b.joined(0, 1, "Ann").joined(0, 2, "Bob").joined(0, 3, "Cy");
  b.joined(0, 4, "Di");
  b.start(100, rst(3, 100, 0));
  for (ReplayCs t = 100; t <= 18000; t += 20) {
    std::vector<CompCar> cars;
    for (byte plid = 1; plid <= 4; ++plid) {
      bool gone = false;
      for (const auto& [who, when] : leave)
        gone = gone || (who == plid && t >= when);
      if (!gone)
        cars.push_back(car(plid, static_cast<byte>(cars.size() + 1)));
    }
    b.set(t, cars);
  }
  for (const auto& [who, when] : leave)
    b.event(when, LogEventKind::kLeft, who);
  b.lap(4500, lap(1, 1, 44000, 44000));
  b.lap(9000, lap(1, 2, 43000, 87000));
  b.covered(0, 18000);
  return analyseRace(b.build());
}

// A name inside the plot (a line that ends early) and the fastest lap's
// time stand where no car's line strikes them through, near their mark,
// in the plot, clear of each other.
TEST(RaceChartTest, NoLineStrikesThroughATextInThePlot) {
  struct Row {
    const char* name;
    std::vector<std::pair<byte, ReplayCs>> leave;
  } rows[] = {
      {"retired mid-field, the cars behind moving up", {{2, 6000}}},
      {"the leader retired, its row taken", {{1, 12000}}},
      {"retired just before the log ends", {{3, 17900}}},
      {"two cars next to each other retired together", {{2, 7000}, {3, 7000}}},
      {"the last car retired", {{4, 6000}}},
  };
  for (const Row& row : rows) {
    const RaceAnalysis a = carsLeaving(row.leave);
    const Picture p(raceChartSvg(a, "races/final.json"));
    ASSERT_TRUE(p.ok()) << row.name;
    const std::vector<Segment> segments = LineSegments(p);
    const XMLElement* frame = p.WithClass("plot-frame").at(0);
    const double left = frame->DoubleAttribute("x");
    const double top = frame->DoubleAttribute("y");
    const double right = left + frame->DoubleAttribute("width");
    const double bottom = top + frame->DoubleAttribute("height");
    // The texts, each at its x, left-aligned.
    std::vector<std::pair<std::string, double>> texts;
    for (const char* cls : {"car-label-inside", "fastest-lap-label"}) {
      for (const XMLElement* e : p.WithClass(cls))
        texts.emplace_back(e->GetText(), e->DoubleAttribute("x"));
    }
    EXPECT_EQ(row.leave.size() + 1, texts.size()) << row.name;
    std::vector<TextBox> placed;
    for (const TextBox& box : TextBoxes(p)) {
      if (std::none_of(texts.begin(), texts.end(), [&](const auto& t) {
            return t.first == box.text && std::abs(t.second - box.x0) < 0.01;
          }))
        continue;
      for (const Segment& s : segments) {
        EXPECT_FALSE(Strikes(s, box))
            << row.name << ": car " << s.plid << "'s line through \""
            << box.text << "\" at (" << box.x0 << ", " << box.y0 << ")";
      }
      EXPECT_GE(box.x0, left) << row.name << ": " << box.text;
      EXPECT_LE(box.x1, right) << row.name << ": " << box.text;
      EXPECT_GE(box.y0, top) << row.name << ": " << box.text;
      EXPECT_LE(box.y1, bottom) << row.name << ": " << box.text;
      for (const TextBox& other : placed) {
        EXPECT_FALSE(box.x0 < other.x1 && other.x0 < box.x1 &&
                     box.y0 < other.y1 && other.y0 < box.y1)
            << row.name << ": \"" << box.text << "\" on \"" << other.text
            << "\"";
      }
      placed.push_back(box);
    }
    // Each beside its mark: within a row of it, and near it along the time.
    for (const XMLElement* mark : p.WithClass("retirement")) {
      const std::string plid = mark->Attribute("data-plid");
      const double x = MarkX(mark);
      for (const XMLElement* e : p.WithClass("car-label-inside")) {
        if (plid != e->Attribute("data-plid"))
          continue;
        const double textX = e->DoubleAttribute("x");
        EXPECT_LT(std::abs(textX - x), 200) << row.name << ": car " << plid;
      }
    }
    EXPECT_EQ(row.leave.size() + 1, placed.size()) << row.name;
    EXPECT_TRUE(p.WithClass("text-ground").empty()) << row.name;
  }
}

// Passes that crowd a row (the start of an hour, where a minute is a few
// pixels) are one mark with their number; passes apart, or on other rows,
// keep marks of their own. Every pass is in a mark's title, and no two
// marks touch.
TEST(RaceChartTest, OvertakesThatCrowdARowAreOneMarkWithTheirNumber) {
  struct Row {
    const char* name;
    std::vector<ReplayCs> swaps;     // Cy and Di change places, from Cy ahead
    std::vector<ReplayCs> bobAndCy;  // Bob and Cy do
    std::vector<std::string> marks;  // each mark's pass count and row
  } rows[] = {
      {"five passes in a second", {200, 220, 240, 260, 280}, {}, {"5 on P3"}},
      {"two passes ten minutes apart",
       {200, 60200},
       {},
       {"1 on P3", "1 on P3"}},
      {"two passes on rows next to each other at once",
       {200},
       {200},
       {"1 on P2", "1 on P3"}},
      {"a crowd, then a pass apart",
       {200, 240, 280, 120000},
       {},
       {"3 on P3", "1 on P3"}},
  };
  for (const Row& row : rows) {
    LogBuilder b;
    b.joined(0, 1, "Ann").joined(0, 2, "Bob").joined(0, 3, "Cy");
    b.joined(0, 4, "Di");
    b.start(100, rst(3, 100, 0));
    for (ReplayCs t = 100; t <= 360000; t += 20) {
      int cyAhead = 0, bobAhead = 0;
      for (ReplayCs s : row.swaps)
        cyAhead += t >= s;
      for (ReplayCs s : row.bobAndCy)
        bobAhead += t >= s;
      byte bob = 2, cy = 3, di = 4;
      if (bobAhead % 2)
        std::swap(bob, cy);
      if (cyAhead % 2)
        std::swap(cy, di);
      b.set(t, {car(1, 1), car(2, bob), car(3, cy), car(4, di)});
    }
    const RaceAnalysis a = analyseRace(b.build());
    ASSERT_EQ(row.swaps.size() + row.bobAndCy.size(), a.overtakes.size())
        << row.name;
    const Picture p(raceChartSvg(a, "races/final.json"));
    ASSERT_TRUE(p.ok()) << row.name;
    std::map<double, std::string> rowOf;  // P1, P2 ... by their y
    for (const XMLElement* e : p.WithClass("position-label"))
      rowOf[e->DoubleAttribute("y")] = e->GetText();
    std::vector<std::string> marks;
    std::multiset<std::string> passes;
    std::vector<std::pair<double, double>> at;  // each mark's x and y
    for (const XMLElement* mark : p.WithClass("overtake")) {
      const std::string d = mark->FirstChildElement("path")->Attribute("d");
      const double x = std::atof(d.c_str() + 1);  // "M<x> <y - 5>L..."
      const double y = std::atof(d.c_str() + d.find(' ') + 1) + 5;
      const int count = mark->IntAttribute("data-count", 1);
      // The row whose label is level with the mark.
      std::string position = "?";
      for (const auto& [labelY, label] : rowOf) {
        if (std::abs(labelY - (y + 0.35 * 11)) < 1)
          position = label;
      }
      marks.push_back(std::to_string(count) + " on " + position);
      const std::string tip = mark->FirstChildElement("title")->GetText();
      std::size_t lines = 0;
      for (std::size_t from = 0; from < tip.size(); ++lines) {
        std::size_t end = tip.find('\n', from);
        if (end == std::string::npos)
          end = tip.size();
        passes.insert(tip.substr(from, end - from));
        from = end + 1;
      }
      EXPECT_EQ(static_cast<std::size_t>(count), lines) << row.name << tip;
      const XMLElement* number = mark->FirstChildElement("text");
      if (count > 1) {
        ASSERT_NE(nullptr, number) << row.name;
        EXPECT_EQ(utf8(u8"×") + std::to_string(count), number->GetText());
      } else {
        EXPECT_EQ(nullptr, number) << row.name;
      }
      for (const auto& [ox, oy] : at) {
        EXPECT_FALSE(std::abs(ox - x) < 10 && std::abs(oy - y) < 9)
            << row.name << ": marks at " << ox << " and " << x;
      }
      at.emplace_back(x, y);
    }
    EXPECT_EQ(row.marks, marks) << row.name;
    EXPECT_EQ(a.overtakes.size(), passes.size()) << row.name;
  }
}

TEST(RaceChartTest, AnyBytesInTheNamesGiveWellFormedXml) {
  std::string every;
  for (int c = 1; c < 256; ++c)
    every += static_cast<char>(c);
  LogBuilder b;
  b.joined(0, 1, every.substr(0, 24)).joined(0, 2, every.substr(100, 24));
  b.joined(0, 3, every.substr(230, 24));
  b.set(0, {car(1, 1), car(2, 2), car(3, 3), car(4, 4)});
  b.set(100, {car(1, 1), car(2, 2), car(3, 3), car(4, 4)});
  RaceLog log = b.build();
  log.replay = every;
  log.track = "\x01<&>\"";
  const std::string svg = raceChartSvg(analyseRace(log), "<&>\"'\xff.json");
  Picture p(svg);
  ASSERT_TRUE(p.ok()) << p.doc().ErrorStr();
  EXPECT_TRUE(IsXmlUtf8(svg));
  EXPECT_EQ(4u, p.WithClass("car-label-start").size());
  EXPECT_STREQ("car 4", p.WithClass("car-label-start")[3]->GetText());
}

TEST(RaceChartTest, ALogWithoutSetsSaysSo) {
  const std::string svg = raceChartSvg(
      analyseRace(LogBuilder().contact(10, 1, 2, 50).covered(0, 20).build()),
      "races/empty.json");
  Picture p(svg);
  ASSERT_TRUE(p.ok()) << p.doc().ErrorStr();
  EXPECT_EQ(1u, p.WithClass("no-data").size());
  EXPECT_TRUE(p.WithClass("car-line").empty());
  EXPECT_EQ(1u, p.WithClass("title").size());
}

}  // namespace
