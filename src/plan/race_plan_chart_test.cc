// The plan's picture, read back as XML: each shot in its car's colour on
// the band and in the film, the time left out greyed, the jumps and events
// in the film where they fall, names inside their shots, and any bytes in
// the names a well-formed document.
#include "race_plan_chart.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "insim_ids.h"
#include "race_planner.h"
#include "race_test_records.h"
#include "svg_test_reader.h"

namespace {

using namespace race_test;
using svg_test::IsXmlUtf8;
using svg_test::Picture;
using svg_test::TextBoxes;
using tinyxml2::XMLElement;

// Three cars over 90 s: Ann leads, Cy passes Bob at 30 s, Cy and Bob touch
// hard at 60 s.
RaceAnalysis smallRace(const std::string& bobsName = "Bob",
                       const std::string& cysName = "Cy") {
  LogBuilder b;
  b.joined(0, 1, "Ann").joined(0, 2, bobsName).joined(0, 3, cysName);
  b.start(0, rst(0, 0, 0));
  for (ReplayCs t = 0; t <= 9000; t += 20) {
    b.set(t, wholeSet({car(1, 1, 1000), car(2, t < 3000 ? 2 : 3, 800),
                       car(3, t < 3000 ? 3 : 2, 600)}));
  }
  b.contact(6000, 2, 3, 45);
  b.covered(0, 9000);
  RaceLog log = b.build();
  log.replay = "Final race";
  return analyseRace(log);
}

PlanShot carShot(ReplayCs time, byte plid, const std::string& driver,
                 byte camera) {
  PlanShot s;
  s.time = time;
  s.plid = plid;
  s.driver = driver;
  s.camera = camera;
  return s;
}

// Two stretches, 0 to 40 s and 50 s to 90 s, with a framed view.
RacePlan smallPlan(const std::string& bobsName = "Bob",
                   const std::string& cysName = "Cy") {
  RacePlan plan;
  plan.race = "Final_race";
  plan.stretches = {{0, 4000}, {5000, 9000}};
  PlanShot view;
  view.time = 2500;
  view.free = true;
  view.view = zeroed<IS_CPP>();
  view.view.Size = sizeof(IS_CPP);
  view.why = "your camera 1";
  plan.shots = {carShot(0, 1, "Ann", kViewTv),
                carShot(1800, 3, cysName, kViewHeli), view,
                carShot(5000, 2, bobsName, kViewFollow),
                carShot(6500, 1, "Ann", kViewTv)};
  return plan;
}

double Num(const XMLElement* e, const char* name) {
  return e->DoubleAttribute(name, std::nan(""));
}

long Time(const XMLElement* e, const char* name) {
  return std::stol(e->Attribute(name));
}

TEST(RacePlanChartTest, ShotsOnTheBandInTheirCarsColours) {
  const RaceAnalysis a = smallRace();
  const RacePlan plan = smallPlan();
  const Picture p(planChartSvg(a, plan, "plans/Final_race.json"));
  ASSERT_TRUE(p.ok());
  // The chart's colour of each car, from its line.
  std::map<std::string, std::string> colour;
  for (const XMLElement* line : p.WithClass("car-line")) {
    if (line->Attribute("stroke"))
      colour[line->Attribute("data-plid")] = line->Attribute("stroke");
  }
  const auto shots = p.WithClass("plan-shot");
  ASSERT_EQ(plan.shots.size(), shots.size());
  const long ends[] = {1800, 2500, 4000, 6500, 9000};
  for (std::size_t i = 0; i < shots.size(); ++i) {
    const PlanShot& shot = plan.shots[i];
    EXPECT_EQ(std::to_string(shot.plid), shots[i]->Attribute("data-plid"));
    EXPECT_EQ(shot.time, Time(shots[i], "data-time")) << i;
    EXPECT_EQ(ends[i], Time(shots[i], "data-to")) << i;
    EXPECT_EQ(shot.free, svg_test::HasClass(shots[i], "plan-view")) << i;
    if (!shot.free) {
      EXPECT_EQ(colour[std::to_string(shot.plid)], shots[i]->Attribute("fill"))
          << i;
    }
  }
  const auto stretches = p.WithClass("plan-stretch");
  ASSERT_EQ(2u, stretches.size());
  EXPECT_EQ(5000, Time(stretches[1], "data-time"));
  EXPECT_EQ(9000, Time(stretches[1], "data-to"));
  const auto summary = p.WithClass("plan-summary");
  ASSERT_EQ(1u, summary.size());
  EXPECT_STREQ(
      "Plan: 1:20 in 2 stretches, 5 shots; 1 of 1 incident, 0 of 1 "
      "overtake; plans/Final_race.json",
      summary[0]->GetText());
}

TEST(RacePlanChartTest, TimeLeftOutGreyedOverThePlot) {
  const RaceAnalysis a = smallRace();
  const Picture p(planChartSvg(a, smallPlan(), "plans/Final_race.json"));
  ASSERT_TRUE(p.ok());
  const auto cuts = p.WithClass("plan-cut");
  // Between the stretches only: the plan runs to the log's ends.
  ASSERT_EQ(1u, cuts.size());
  EXPECT_EQ(4000, Time(cuts[0], "data-time"));
  EXPECT_EQ(5000, Time(cuts[0], "data-to"));
  // From the first stretch's end to the second's start, on the plot.
  const auto stretches = p.WithClass("plan-stretch");
  const double x0 = Num(stretches[0], "x") + Num(stretches[0], "width") - 0.5;
  const double x1 = Num(stretches[1], "x") + 0.5;
  EXPECT_NEAR(x0, Num(cuts[0], "x"), 0.16);
  EXPECT_NEAR(x1 - x0, Num(cuts[0], "width"), 0.16);
  const auto frame = p.WithClass("plot-frame");
  ASSERT_EQ(1u, frame.size());
  EXPECT_EQ(Num(frame[0], "y"), Num(cuts[0], "y"));
  EXPECT_EQ(Num(frame[0], "height"), Num(cuts[0], "height"));
}

TEST(RacePlanChartTest, TheFilmBackToBack) {
  const RaceAnalysis a = smallRace();
  const RacePlan plan = smallPlan();
  const Picture p(planChartSvg(a, plan, "plans/Final_race.json"));
  ASSERT_TRUE(p.ok());
  // 80 s of film in rows of a minute: every shot as wide as its length,
  // the pieces of a row one after the other.
  const auto rows = p.WithClass("film-row");
  ASSERT_EQ(2u, rows.size());
  const double left = Num(rows[0], "x");
  const double perCs = Num(rows[0], "width") / 6000;
  EXPECT_NEAR(2000 * perCs, Num(rows[1], "width"), 0.16);
  const auto film = p.WithClass("film-shot");
  std::map<long, double> widths;  // by shot
  for (std::size_t i = 0; i < film.size(); ++i) {
    widths[Time(film[i], "data-time")] += Num(film[i], "width");
    if (i > 0 && Num(film[i - 1], "y") == Num(film[i], "y")) {
      EXPECT_NEAR(Num(film[i - 1], "x") + Num(film[i - 1], "width"),
                  Num(film[i], "x"), 0.16)
          << i;
    }
  }
  EXPECT_EQ(6u, film.size());  // the last shot in both rows
  const std::map<long, double> lengths = {
      {0, 1800}, {1800, 700}, {2500, 1500}, {5000, 1500}, {6500, 2500}};
  ASSERT_EQ(lengths.size(), widths.size());
  for (const auto& [time, length] : lengths)
    EXPECT_NEAR(length * perCs, widths[time], 0.32) << time;
  EXPECT_EQ(1u, p.WithClass("film-view-mark").size());
  const auto jumps = p.WithClass("film-jump");
  ASSERT_EQ(1u, jumps.size());
  EXPECT_EQ(5000, Time(jumps[0], "data-time"));
  EXPECT_NEAR(left + 4000 * perCs, Num(jumps[0], "x1"), 0.16);
  // The overtake at 30 s is missed: the view is on the screen. The
  // incident at 60 s is shown: Bob is on the screen from 57 s to 64 s.
  const auto overtakes = p.WithClass("film-overtake");
  ASSERT_EQ(1u, overtakes.size());
  EXPECT_TRUE(svg_test::HasClass(overtakes[0], "missed"));
  EXPECT_EQ(3000, Time(overtakes[0], "data-time"));
  const auto incidents = p.WithClass("film-incident");
  ASSERT_EQ(1u, incidents.size());
  EXPECT_TRUE(svg_test::HasClass(incidents[0], "shown"));
  EXPECT_NEAR(left + 5000 * perCs, Num(incidents[0], "cx"), 0.16);
}

// The film's labels that are drawn, each of which must lie inside a shot
// of the film.
std::vector<std::string> labelsInsideShots(const Picture& p) {
  std::vector<const XMLElement*> film = p.WithClass("film-shot");
  std::vector<std::string> labels;
  for (const svg_test::TextBox& box : TextBoxes(p)) {
    bool label = false;
    for (const XMLElement* e : p.WithClass("film-label"))
      label = label || (e->GetText() != nullptr && box.text == e->GetText() &&
                        std::fabs(box.x0 - Num(e, "x")) < 0.01);
    if (!label)
      continue;
    labels.push_back(box.text);
    bool inside = false;
    for (const XMLElement* shot : film) {
      const double x0 = Num(shot, "x");
      const double x1 = x0 + Num(shot, "width");
      inside = inside || (box.x0 >= x0 && box.x1 <= x1 + 0.5);
    }
    EXPECT_TRUE(inside) << box.text;
  }
  return labels;
}

TEST(RacePlanChartTest, NamesFitTheirShots) {
  const RaceAnalysis a = smallRace();
  const Picture p(planChartSvg(a, smallPlan(), "plans/Final_race.json"));
  ASSERT_TRUE(p.ok());
  // The last shot named in both its rows.
  EXPECT_EQ((std::vector<std::string>{"Ann, tv", "Cy, heli", "your camera 1",
                                      "Bob, follow", "Ann, tv", "Ann, tv"}),
            labelsInsideShots(p));
}

// The plan holds its drivers as a person reads them, and its picture shows
// them so; a name of wide characters needs twice the room of as many
// letters, and is left out where its shot has none.
TEST(RacePlanChartTest, NamesAsAPersonReadsThemFitTheirShots) {
  const std::string bob = "^C\xC1\xEE\xE1";
  const std::string cy =
      "^J\x8D\xB2\x93\xA1\x8D\xB2\x93\xA1\x8D\xB2\x93\xA1\x8D\xB2\x93\xA1"
      "\x8D\xB2\x93\xA1";
  const std::string bobShown = reinterpret_cast<const char*>(u8"Боб");
  const std::string cyShown =
      reinterpret_cast<const char*>(u8"佐藤佐藤佐藤佐藤佐藤");
  const Picture p(planChartSvg(smallRace(bob, cy), smallPlan(bobShown, cyShown),
                               "plans/Final_race.json"));
  ASSERT_TRUE(p.ok());
  EXPECT_TRUE(IsXmlUtf8(p.svg()));
  EXPECT_EQ(
      (std::vector<std::string>{"Ann, tv", "your camera 1",
                                bobShown + ", follow", "Ann, tv", "Ann, tv"}),
      labelsInsideShots(p));
  // The chart beneath names the cars as the plan does.
  std::map<std::string, std::string> starts;
  for (const XMLElement* e : p.WithClass("car-label-start"))
    starts[e->Attribute("data-plid")] = e->GetText();
  EXPECT_EQ(bobShown, starts["2"]);
  EXPECT_EQ(cyShown, starts["3"]);
}

// Thirty cars for two minutes, car N at PN all the while.
RaceAnalysis thirtyCars() {
  LogBuilder b;
  for (byte plid = 1; plid <= 30; ++plid)
    b.joined(0, plid, "Car " + std::to_string(plid));
  b.start(0, rst(0, 0, 0));
  for (ReplayCs t = 0; t <= 12000; t += 20) {
    std::vector<CompCar> cars;
    for (byte plid = 1; plid <= 30; ++plid)
      cars.push_back(car(plid, plid, 3000.0 - plid * 10));
    b.set(t, wholeSet(cars));
  }
  b.covered(0, 12000);
  return analyseRace(b.build());
}

// Cars that share a colour on the chart (there are more cars than colours)
// are told apart in the plan's picture by a pattern over their shots, the
// pattern of their line; a car with a solid line has none. Every shot has
// its name, or else a colour and pattern that no other car's shots have.
TEST(RacePlanChartTest, ShotsOfCarsOfAColourToldApartByTheirPattern) {
  const RaceAnalysis a = thirtyCars();
  RacePlan plan;
  plan.race = "Thirty";
  plan.stretches = {{0, 12000}};
  // A shot of a second each, too short for a name in a film of two
  // minutes, the last to the end, of
  // the cars on the grid's first rows and those 14 and 28 places behind.
  const byte cars[] = {1, 15, 29, 2, 16, 30, 1, 15, 29, 3, 17};
  for (std::size_t i = 0; i < std::size(cars); ++i) {
    plan.shots.push_back(carShot(static_cast<ReplayCs>(i) * 100, cars[i],
                                 "Car " + std::to_string(cars[i]), kViewTv));
  }
  const Picture p(planChartSvg(a, plan, "plans/Thirty.json"));
  ASSERT_TRUE(p.ok());
  std::map<std::string, std::string> lineOf;  // each car's dash array
  for (const XMLElement* line : p.WithClass("car-line")) {
    const char* dash = line->Attribute("stroke-dasharray");
    lineOf[line->Attribute("data-plid")] = dash ? dash : "";
  }
  std::map<std::string, std::set<std::string>> looksOf;  // by car
  std::set<std::string> named;                           // cars
  for (const XMLElement* e : p.WithClass("film-label"))
    named.insert(e->Attribute("data-plid"));
  const auto overlays = p.WithClass("shot-pattern");
  for (const char* cls : {"film-shot", "plan-shot"}) {
    for (const XMLElement* shot : p.WithClass(cls)) {
      const std::string plid = shot->Attribute("data-plid");
      const char* pattern = shot->Attribute("data-pattern");
      // A dash and a gap: dashed; a dash, a gap, a dot, a gap: dash-dotted.
      const std::string& dash = lineOf.at(plid);
      const auto numbers = std::count(dash.begin(), dash.end(), ' ') + 1;
      const std::string expected = dash.empty()   ? ""
                                   : numbers == 2 ? "stripes"
                                                  : "dots";
      EXPECT_EQ(expected, pattern ? pattern : "") << cls << " of car " << plid;
      looksOf[plid].insert(std::string(shot->Attribute("fill")) + " " +
                           (pattern ? pattern : "plain"));
      if (pattern == nullptr)
        continue;
      // The pattern drawn over the shot, as large, from a definition in
      // the picture.
      const std::string fill = "url(#plan-" + std::string(pattern) + ")";
      EXPECT_EQ(1, std::count_if(overlays.begin(), overlays.end(),
                                 [&](const XMLElement* o) {
                                   return fill == o->Attribute("fill") &&
                                          Num(o, "x") == Num(shot, "x") &&
                                          Num(o, "y") == Num(shot, "y") &&
                                          Num(o, "width") == Num(shot, "width");
                                 }))
          << cls << " of car " << plid;
      bool defined = false;
      for (const XMLElement* d : p.Named("pattern"))
        defined =
            defined || "plan-" + std::string(pattern) == d->Attribute("id");
      EXPECT_TRUE(defined) << pattern;
    }
  }
  ASSERT_EQ(8u, looksOf.size());
  std::map<std::string, std::string> carOfLook;
  for (const auto& [plid, looks] : looksOf) {
    EXPECT_EQ(1u, looks.size()) << "car " << plid;
    if (named.count(plid))
      continue;
    const auto [at, fresh] = carOfLook.emplace(*looks.begin(), plid);
    EXPECT_TRUE(fresh) << "cars " << at->second << " and " << plid
                       << " look alike: " << *looks.begin();
  }
  EXPECT_FALSE(carOfLook.empty());
  // The caption says what the patterns mean.
  std::vector<std::string> captions;
  for (const XMLElement* e : p.WithClass("film-caption"))
    captions.push_back(e->GetText());
  ASSERT_EQ(2u, captions.size());
  EXPECT_NE(std::string::npos, captions[1].find("striped")) << captions[1];
}

// A plan of cars with solid lines alone has no patterns and no caption of
// them.
TEST(RacePlanChartTest, NoPatternWhereNoCarNeedsOne) {
  const Picture p(
      planChartSvg(smallRace(), smallPlan(), "plans/Final_race.json"));
  ASSERT_TRUE(p.ok());
  EXPECT_TRUE(p.WithClass("shot-pattern").empty());
  EXPECT_EQ(1u, p.WithClass("film-caption").size());
}

TEST(RacePlanChartTest, AnyBytesInNamesGiveAWellFormedDocument) {
  const std::string odd = std::string("B\x01<&\"\xFF", 6);
  const std::string svg =
      planChartSvg(smallRace(odd), smallPlan(odd), "plans/x&y.json");
  EXPECT_TRUE(IsXmlUtf8(svg));
  EXPECT_TRUE(Picture(svg).ok());
}

TEST(RacePlanChartTest, AnHourInRowsOfFiveMinutes) {
  // An hour of three cars, planned whole.
  LogBuilder b;
  b.joined(0, 1, "Ann").joined(0, 2, "Bob").joined(0, 3, "Cy");
  b.start(0, rst(0, 0, 0));
  for (ReplayCs t = 0; t <= 360000; t += 20)
    b.set(t, wholeSet({car(1, 1, 1000), car(2, 2, 800), car(3, 3, 600)}));
  const RaceAnalysis a = analyseRace(b.build());
  PlanResult result;
  std::string error;
  ASSERT_TRUE(planRace(a, PlannerInput{}, &result, &error)) << error;
  const std::string svg = planChartSvg(a, result.plan, "plans/hour.json");
  const Picture p(svg);
  ASSERT_TRUE(p.ok());
  EXPECT_EQ(12u, p.WithClass("film-row").size());
  // Every element within the page's height.
  const double height = p.doc().RootElement()->DoubleAttribute("height");
  for (const XMLElement* e : p.WithClass("film-row"))
    EXPECT_LT(Num(e, "y") + Num(e, "height"), height);
}

}  // namespace
