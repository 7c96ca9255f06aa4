// The graphics' page in a real browser (headless Chromium) against the real
// program and the stand-in's scripted race during a film: what the page
// shows at each moment is held against the race's own script and order at
// the replay time the page says it shows. Skipped where no chromium is
// installed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include <websocketpp/base64/base64.hpp>

#include "headless_browser.h"
#include "race.h"
#include "race_plan.h"
#include "world_fixture.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using ScriptKind = RaceScriptEvent::Kind;

constexpr double kScanSpeed = 16.0;
constexpr double kFilmSpeed = 4.0;
constexpr char kOverlay[] = "http://127.0.0.1:29990/overlay";
// The page's order may trail the race's around a change of it (a pass, a
// pit stop, a retirement) by up to this much replay time: the order comes
// from the car reports of the scan at 16 times the speed, a few a replay
// second, fewer on a loaded machine.
constexpr ReplayCs kOrderSettleCs = 400;
// The scan stamps an event with the replay time it estimated as the report
// came: at 16 times the speed, up to this far off.
constexpr ReplayCs kStampSlackCs = 100;
// The car on the screen changes this long after its shot's time at most:
// a shot may go out late on a loaded machine, and the simulator's report
// of the car it shows comes after it.
constexpr ReplayCs kShotSettleCs = 300;

// What the page shows at one moment, read in one go.
struct PageMoment {
  ReplayCs time = -1;              // the replay time it shows; -1 none
  std::string mode;                // the director's mode it shows
  std::vector<int> tower;          // the PLIDs of the tower, top first
  std::vector<std::string> names;  // their names
  int highlighted = 0;             // the PLID of the highlighted row
  std::string card;                // the name on the name card; "" none
  std::string bannerKind;          // "" for no banner
  std::string bannerText;
  std::vector<std::string> result;  // the result's names; empty: hidden
};

// Reads a PageMoment; the rows in the order of their places on the screen.
constexpr char kReadPage[] = R"JS((() => {
  const shown = (e) => e !== null && !e.hidden;
  // Where a row is going, not where its move has brought it so far.
  const slot = (r) => parseFloat(
      /translateY\(([-0-9.]+)px\)/.exec(r.style.transform || 'translateY(0px)')[1]);
  const rows = [...document.querySelectorAll('#tower-rows .row')]
      .filter((r) => !r.hidden)
      .sort((a, b) => slot(a) - slot(b));
  const highlighted = document.querySelector('#tower-rows .row.shown');
  const banner = document.getElementById('banner');
  const result = document.getElementById('result');
  return {
    mode: document.body.dataset.mode || '',
    time: document.body.dataset.replayTime === undefined ? -1 :
          Number(document.body.dataset.replayTime),
    tower: rows.map((r) => Number(r.dataset.plid)),
    names: rows.map((r) => r.querySelector('.name').textContent),
    highlighted: highlighted === null ? 0 : Number(highlighted.dataset.plid),
    card: shown(document.getElementById('card')) ?
          document.getElementById('card-name').textContent : '',
    bannerKind: shown(banner) ? banner.classList[1] || '' : '',
    bannerText: shown(banner) ?
          document.getElementById('banner-text').textContent : '',
    result: shown(result) ? [...document.querySelectorAll(
          '#result-rows .name')].map((e) => e.textContent) : [],
  };
})())JS";

// Keeps every banner the page shows, with the replay time it shows it at,
// in window.bannersSeen: a banner may stand for less time than the test
// takes between two looks at the page.
constexpr char kKeepBanners[] = R"JS((() => {
  window.bannersSeen = [];
  const banner = document.getElementById('banner');
  new MutationObserver(() => {
    if (banner.hidden) return;
    window.bannersSeen.push({
      time: Number(document.body.dataset.replayTime),
      mode: document.body.dataset.mode || '',
      kind: banner.classList[1] || '',
      text: document.getElementById('banner-text').textContent,
    });
  }).observe(banner, {attributes: true, childList: true, subtree: true,
                      characterData: true});
  return true;
})())JS";

// Counts the screenshot's pixels in the page itself (no image library
// here): all of them, the transparent ones, and the painted ones in the
// middle of the picture.
constexpr char kCountPixels[] = R"JS((async (data) => {
  const bitmap = await createImageBitmap(
      await (await fetch('data:image/png;base64,' + data)).blob());
  const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
  const context = canvas.getContext('2d');
  context.drawImage(bitmap, 0, 0);
  const pixels = context.getImageData(0, 0, bitmap.width, bitmap.height).data;
  let transparent = 0, middle = 0;
  for (let y = 0; y < bitmap.height; ++y)
    for (let x = 0; x < bitmap.width; ++x) {
      const alpha = pixels[(y * bitmap.width + x) * 4 + 3];
      if (alpha === 0) ++transparent;
      else if (x >= 700 && x < 1220 && y >= 300 && y < 800) ++middle;
    }
  return {width: bitmap.width, height: bitmap.height, transparent, middle};
}))JS";

class GraphicsPageTest : public WorldSessionTest {
 protected:
  void SetUp() override {
    if (HeadlessBrowser::program().empty())
      GTEST_SKIP() << "no chromium installed";
    options_.race = true;
    WorldSessionTest::SetUp();
  }

  RacePlan readPlan(const std::string& name) {
    const fs::path path = folder() / "plans" / (name + ".json");
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    RacePlan plan;
    std::string error;
    EXPECT_TRUE(parsePlan(text.str(), path.string(), &plan, &error)) << error;
    return plan;
  }

  PageMoment readPage() {
    Json v;
    std::string error;
    PageMoment m;
    if (!browser_.evaluate(kReadPage, &v, &error)) {
      ADD_FAILURE() << error;
      return m;
    }
    m.time = v.value("time", -1);
    m.mode = v.value("mode", "");
    m.tower = v.value("tower", std::vector<int>());
    m.names = v.value("names", std::vector<std::string>());
    m.highlighted = v.value("highlighted", 0);
    m.card = v.value("card", "");
    m.bannerKind = v.value("bannerKind", "");
    m.bannerText = v.value("bannerText", "");
    m.result = v.value("result", std::vector<std::string>());
    return m;
  }

  // The name the stand-in's race gives car |plid|, as a person reads it.
  std::string nameOf(int plid) const {
    const RaceDriver* d = world_->race()->driver(static_cast<byte>(plid));
    return d == nullptr ? "?" : d->shown;
  }

  // The race's order at |time|, leader first.
  std::vector<int> orderAt(ReplayCs time) const {
    std::vector<int> order;
    const RaceMoment moment = world_->race()->at(
        static_cast<std::uint32_t>(std::max<ReplayCs>(time, 0)));
    for (const RaceCar& car : moment.cars)
      order.push_back(car.plid);
    return order;
  }

  // Whether the race's order changes within kOrderSettleCs of |time|.
  bool orderChangesNear(ReplayCs time) const {
    const std::vector<int> order = orderAt(time);
    for (ReplayCs t = time - kOrderSettleCs; t <= time + kOrderSettleCs;
         t += 10)
      if (orderAt(t) != order)
        return true;
    return false;
  }

  HeadlessBrowser browser_;
};

TEST_F(GraphicsPageTest, ThePageFollowsTheFilmedRace) {
  std::string error;
  ASSERT_TRUE(world_->setSpeed(kScanSpeed, &error)) << error;
  ASSERT_NE("",
            chatUntil("scan race", "scan: ", ": races/race.json",
                      timeoutFor(world_->race()->replayLength(), kScanSpeed)));
  ASSERT_NE("", chatUntil("plan race 2", "plan: 2:00 in ",
                          "; plans/race-2min.json", kWait * 4));
  const RacePlan plan = readPlan("race-2min");
  ASSERT_FALSE(plan.shots.empty());

  ASSERT_TRUE(browser_.start(1920, 1080, &error)) << error << browser_.log();
  ASSERT_TRUE(browser_.navigate(kOverlay, &error)) << error;
  Json kept;
  ASSERT_TRUE(browser_.evaluate(kKeepBanners, &kept, &error)) << error;

  const std::size_t from = program_.lineCount();
  ASSERT_NE("",
            chatUntil("film race-2min", "film: race-2min ready: ", "", kWait));
  ASSERT_TRUE(world_->setSpeed(kFilmSpeed, &error)) << error;
  world_->resume();

  // The page, read over and over while the film rolls.
  std::vector<PageMoment> moments;
  std::string screenshot;
  const auto done = [&](const std::string& l) {
    return l.starts_with("film: done: ");
  };
  const auto deadline =
      std::chrono::steady_clock::now() +
      std::chrono::milliseconds(
          timeoutFor(static_cast<std::uint32_t>(planLength(plan)), kFilmSpeed) +
          kWait);
  while (program_.waitForLine(done, 0, from) < 0 &&
         std::chrono::steady_clock::now() < deadline) {
    moments.push_back(readPage());
    // A picture once the tower, the card and the lap have come.
    if (screenshot.empty() && moments.back().tower.size() > 0 &&
        !moments.back().card.empty()) {
      ASSERT_TRUE(browser_.screenshot(&screenshot, &error)) << error;
    }
    sockcompat::sleepMillis(100);
  }
  ASSERT_GE(program_.waitForLine(done, 0, from), 0) << "the film never ended";
  // What the film's feed said; after the film the live race's takes over.
  std::erase_if(moments, [](const PageMoment& m) { return m.mode != "film"; });
  ASSERT_FALSE(moments.empty());

  const Race& race = *world_->race();
  std::size_t orderCompared = 0, shownCompared = 0;
  for (const PageMoment& m : moments) {
    // Only what the film shows: the page read as the replay moves between
    // stretches, or past the last, may show a moment no stretch holds.
    if (m.time < 0 || planStretchAt(plan, m.time) == nullptr)
      continue;
    SCOPED_TRACE("the page at replay time " + std::to_string(m.time));
    // The tower: the race's order at that time, the cars that left the
    // race below it.
    if (!orderChangesNear(m.time)) {
      const std::vector<int> order = orderAt(m.time);
      ASSERT_GE(m.tower.size(), order.size());
      EXPECT_EQ(order, std::vector<int>(m.tower.begin(),
                                        m.tower.begin() + order.size()));
      for (std::size_t i = 0; i < m.tower.size(); ++i)
        EXPECT_EQ(nameOf(m.tower[i]), m.names[i]) << "row " << i;
      ++orderCompared;
    }
    // The car on the screen: the plan's shot at that time.
    auto shot =
        std::find_if(plan.shots.rbegin(), plan.shots.rend(),
                     [&](const PlanShot& s) { return s.time <= m.time; });
    const bool settled = shot != plan.shots.rend() && !shot->free &&
                         m.time - shot->time > kShotSettleCs &&
                         (shot == plan.shots.rbegin() ||
                          (shot - 1)->time - m.time > kShotSettleCs);
    const TimeSpan* stretch = planStretchAt(plan, m.time);
    if (settled && stretch != nullptr &&
        m.time - stretch->from > kShotSettleCs) {
      EXPECT_EQ(shot->plid, m.highlighted);
      EXPECT_EQ(nameOf(shot->plid), m.card);
      ++shownCompared;
    }
  }
  // The page is read a few times a second through a film of 30 s: each
  // check has had dozens of moments to judge.
  EXPECT_GE(orderCompared, 20u);
  EXPECT_GE(shownCompared, 20u);

  // A banner at each incident the film shows, naming its cars.
  Json banners;
  ASSERT_TRUE(browser_.evaluate("window.bannersSeen", &banners, &error))
      << error;
  std::size_t incidents = 0;
  for (const RaceScriptEvent& e : race.script()) {
    if (e.kind != ScriptKind::kContact || !e.incident)
      continue;
    const ReplayCs at = e.timeMs / 10;
    const TimeSpan* stretch = planStretchAt(plan, at);
    if (stretch == nullptr || stretch->to - at < 300)
      continue;
    ++incidents;
    std::string seen;
    bool bannered = false;
    for (const Json& b : banners) {
      const ReplayCs time = b.value("time", ReplayCs{-1});
      const std::string kind = b.value("kind", "");
      const std::string text = b.value("text", "");
      if (b.value("mode", "") != "film" || time < at - 200 || time >= at + 600)
        continue;
      seen += "\n  " + std::to_string(time) + ": " + kind + " " + text;
      bannered = bannered || (time >= at - kStampSlackCs && time < at + 500 &&
                              kind == "incident" &&
                              text.find(nameOf(e.plid)) != std::string::npos &&
                              text.find(nameOf(e.other)) != std::string::npos);
    }
    EXPECT_TRUE(bannered) << "no banner for the incident of " << int{e.plid}
                          << " and " << int{e.other} << " at " << at
                          << "; the page showed:" << seen;
  }
  EXPECT_GT(incidents, 0u) << "the reel shows no incident";

  // The result: none before the winner's crossing, the winner first after.
  auto finish = std::find_if(
      race.script().begin(), race.script().end(),
      [](const RaceScriptEvent& e) { return e.kind == ScriptKind::kFinish; });
  ASSERT_NE(race.script().end(), finish);
  const ReplayCs flag = finish->timeMs / 10;
  for (const PageMoment& m : moments) {
    if (m.time >= 0 && m.time < flag - 50) {
      EXPECT_TRUE(m.result.empty()) << "a result at " << m.time;
    }
  }
  ASSERT_FALSE(moments.back().result.empty()) << "no result after the flag";
  EXPECT_EQ(nameOf(finish->plid), moments.back().result.front());

  // The picture: transparent but for the graphics, which keep out of the
  // middle of it.
  ASSERT_FALSE(screenshot.empty());
  std::ofstream(folder() / "overlay.png", std::ios::binary) << screenshot;
  Json pixels;
  const std::string data = websocketpp::base64_encode(
      reinterpret_cast<const unsigned char*>(screenshot.data()),
      screenshot.size());
  ASSERT_TRUE(browser_.evaluate(
      std::string(kCountPixels) + "(" + Json(data).dump() + ")", &pixels,
      &error))
      << error;
  const double all = pixels.value("width", 0.0) * pixels.value("height", 0.0);
  EXPECT_EQ(1920 * 1080, all);
  const double transparent = pixels.value("transparent", 0.0);
  EXPECT_GT(transparent, 0.6 * all) << "see " << folder() / "overlay.png";
  EXPECT_LT(transparent, 0.97 * all) << "see " << folder() / "overlay.png";
  EXPECT_EQ(0, pixels.value("middle", -1))
      << "see " << folder() / "overlay.png";
  EXPECT_EQ("", failure());
}

}  // namespace
