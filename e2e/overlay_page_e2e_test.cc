// The graphics' page in a real browser (headless Chromium) against the
// graphics server fed messages made here by hand: what the page does with
// the feed, apart from any race. Each message changes a known thing, and
// the test looks at what the page made of it: elements made once and
// changed in place, the page's options, the tower's rows when the car on
// the screen runs far back, and a feed that goes and comes back. Skipped
// where no chromium is installed.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "graphics_server.h"
#include "headless_browser.h"
#include "page_files.h"
#include "sockcompat.h"

namespace {

using Json = nlohmann::json;

constexpr int kPageWaitMs = 10000;

// A feed message of |count| cars, car i (from 0) with PLID 10 + i, named
// "Driver i", |step| seconds behind the car ahead; car |shown| on the
// screen.
Json raceMessage(int count, double step, int shown, int time = 1000) {
  Json cars = Json::array();
  for (int i = 0; i < count; ++i) {
    Json gap = i == 0 ? Json() : Json(step * i);
    Json interval = i == 0 ? Json() : Json(step);
    cars.push_back({{"plid", 10 + i},
                    {"name", "Driver " + std::to_string(i)},
                    {"position", i + 1},
                    {"gap", gap},
                    {"interval", interval},
                    {"pit", false},
                    {"retired", false}});
  }
  return {{"replayTime", time}, {"mode", "film"},   {"lap", 3},
          {"laps", 7},          {"shown", shown},   {"cars", cars},
          {"banner", nullptr},  {"result", nullptr}};
}

// The tower's visible rows, in the order of their places: PLID, gap text.
constexpr char kTower[] = R"JS((() => {
  const slot = (r) => parseFloat(/translateY\(([-0-9.]+)px\)/
      .exec(r.style.transform || 'translateY(0px)')[1]);
  return [...document.querySelectorAll('#tower-rows .row')]
      .filter((r) => !r.hidden)
      .sort((a, b) => slot(a) - slot(b))
      .map((r) => ({plid: Number(r.dataset.plid),
                    gap: r.querySelector('.gap').textContent,
                    shown: r.classList.contains('shown')}));
})())JS";

class OverlayPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (HeadlessBrowser::program().empty())
      GTEST_SKIP() << "no chromium installed";
    sockcompat::startup();
    startServer(0);
    std::string error;
    ASSERT_TRUE(browser_.start(1920, 1080, &error)) << error;
  }
  void TearDown() override {
    server_.reset();
    sockcompat::cleanup();
  }

  void startServer(std::uint16_t port) {
    GraphicsServerOptions options;
    options.port = port;
    options.builtIn = builtInPage();
    options.reuseAddress = true;
    server_ = std::make_unique<GraphicsServer>(options);
    ASSERT_TRUE(
        waitFor([&] { return server_->state() == ServerState::kListening; }));
    port_ = server_->port();
  }

  std::string page(const std::string& options = "") const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/overlay" + options;
  }

  static bool waitFor(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(kPageWaitMs);
    while (!done()) {
      if (std::chrono::steady_clock::now() >= deadline)
        return false;
      sockcompat::sleepMillis(20);
    }
    return true;
  }

  Json evaluate(const std::string& expression) {
    Json value;
    std::string error;
    EXPECT_TRUE(browser_.evaluate(expression, &value, &error)) << error;
    return value;
  }

  // Publishes |message| and waits until the page shows its replay time.
  void show(const Json& message) {
    server_->publish(message.dump());
    const std::string time = std::to_string(message["replayTime"].get<int>());
    EXPECT_TRUE(waitFor([&] {
      return evaluate("document.body.dataset.replayTime") == time;
    })) << "the page never showed replay time "
        << time;
  }

  std::vector<Json> tower() {
    Json rows = evaluate(kTower);
    return rows.is_array() ? rows.get<std::vector<Json>>()
                           : std::vector<Json>();
  }

  std::unique_ptr<GraphicsServer> server_;
  std::uint16_t port_ = 0;
  HeadlessBrowser browser_;
};

TEST_F(OverlayPageTest, UpdatesChangeTextsInPlaceAndMakeNoNewElements) {
  std::string error;
  ASSERT_TRUE(browser_.navigate(page(), &error)) << error;
  show(raceMessage(12, 1.0, 13, 1000));
  ASSERT_EQ(12u, tower().size());
  // Every element the page has now is marked, and every change of the
  // tree counted from here on.
  evaluate(R"JS((() => {
    document.querySelectorAll('#stage *').forEach((e) => e.dataset.seen = 1);
    window.addedOrRemoved = 0;
    new MutationObserver((records) => {
      for (const r of records)
        if (r.type === 'childList')
          for (const n of [...r.addedNodes, ...r.removedNodes])
            if (n.nodeType === Node.ELEMENT_NODE) ++window.addedOrRemoved;
    }).observe(document.getElementById('tower'),
               {childList: true, subtree: true});
    return true;
  })())JS");
  // Ten messages a second for a second, the gaps growing.
  for (int i = 1; i <= 10; ++i) {
    show(raceMessage(12, 1.0 + i / 10.0, 13, 1000 + i * 10));
    sockcompat::sleepMillis(100);
  }
  EXPECT_EQ(0, evaluate("window.addedOrRemoved"));
  EXPECT_EQ(0, evaluate("document.querySelectorAll('#tower *:not([data-seen])')"
                        ".length"));
  const std::vector<Json> rows = tower();
  ASSERT_EQ(12u, rows.size());
  EXPECT_EQ("Leader", rows[0]["gap"]);
  EXPECT_EQ("+2.0", rows[1]["gap"]);
  EXPECT_EQ("+22.0", rows[11]["gap"]);
  EXPECT_TRUE(rows[3]["shown"]);
  EXPECT_EQ("Driver 3", evaluate("document.getElementById('card-name')"
                                 ".textContent"));
  EXPECT_EQ("P4", evaluate("document.getElementById('card-position')"
                           ".textContent"));
}

TEST_F(OverlayPageTest, PageOptions) {
  const struct {
    const char* name;
    std::string options;
    Json message;
    std::vector<int> rows;  // the visible rows' PLIDs, top first
    std::string lastGap;    // the last visible row's gap text
    std::string measure;    // the tower's heading of the gaps
  } cases[] = {
      {"the gap to the leader",
       "",
       raceMessage(4, 1.5, 10),
       {10, 11, 12, 13},
       "+4.5",
       "Gap"},
      {"the interval to the car ahead",
       "?interval",
       raceMessage(4, 1.5, 10),
       {10, 11, 12, 13},
       "+1.5",
       "Interval"},
      {"at most five rows",
       "?rows=5",
       raceMessage(12, 1.0, 11),
       {10, 11, 12, 13, 14},
       "+4.0",
       "Gap"},
      {"the car on the screen takes the last row",
       "?rows=5",
       raceMessage(12, 1.0, 20),
       {10, 11, 12, 13, 20},
       "+10.0",
       "Gap"},
      {"both",
       "?interval&rows=5",
       raceMessage(12, 1.0, 20),
       {10, 11, 12, 13, 20},
       "+1.0",
       "Interval"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    ASSERT_TRUE(browser_.navigate(page(c.options), &error)) << error;
    show(c.message);
    std::vector<int> plids;
    const std::vector<Json> rows = tower();
    for (const Json& row : rows)
      plids.push_back(row["plid"].get<int>());
    EXPECT_EQ(c.rows, plids);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(c.lastGap, rows.back()["gap"]);
    EXPECT_TRUE(rows.back()["shown"] == (c.rows.back() == c.message["shown"]));
    EXPECT_EQ(c.measure, evaluate("document.getElementById('tower-measure')"
                                  ".textContent"));
  }
}

TEST_F(OverlayPageTest, AFeedThatGoesIsFoundAgain) {
  std::string error;
  ASSERT_TRUE(browser_.navigate(page(), &error)) << error;
  show(raceMessage(3, 1.0, 10, 1000));
  const std::uint16_t port = port_;
  server_.reset();
  // Without the feed the graphics fade out.
  EXPECT_TRUE(waitFor([&] {
    return evaluate("document.body.classList.contains('offline')") == true;
  }));
  startServer(port);
  ASSERT_EQ(port, port_);
  // The page comes back by itself, and shows what the new feed says.
  server_->publish(raceMessage(5, 1.0, 12, 2000).dump());
  EXPECT_TRUE(waitFor(
      [&] { return evaluate("document.body.dataset.replayTime") == "2000"; }));
  EXPECT_EQ(false, evaluate("document.body.classList.contains('offline')"));
  EXPECT_EQ(5u, tower().size());
}

TEST_F(OverlayPageTest, TheBannerAndTheResult) {
  std::string error;
  ASSERT_TRUE(browser_.navigate(page(), &error)) << error;
  Json m = raceMessage(3, 1.0, 11, 1000);
  m["banner"] = {{"kind", "incident"},
                 {"text", "Incident: Driver 0 and Driver 1"},
                 {"plids", {10, 11}}};
  show(m);
  EXPECT_EQ("Incident", evaluate("document.getElementById('banner-kind')"
                                 ".textContent"));
  EXPECT_EQ("Driver 0 and Driver 1",
            evaluate("document.getElementById('banner-text').textContent"));
  EXPECT_EQ(true, evaluate("document.getElementById('result').hidden"));

  m["replayTime"] = 1100;
  m["banner"] = nullptr;
  m["result"] = {{{"position", 1},
                  {"plid", 10},
                  {"name", "Driver 0"},
                  {"total", 119600},
                  {"best", 39081},
                  {"laps", 3},
                  {"gap", nullptr}},
                 {{"position", 2},
                  {"plid", 11},
                  {"name", "Driver 1"},
                  {"total", 121945},
                  {"best", 39500},
                  {"laps", 3},
                  {"gap", 2345}},
                 {{"position", 3},
                  {"plid", 12},
                  {"name", "Driver 2"},
                  {"total", 0},
                  {"best", 40000},
                  {"laps", 2},
                  {"gap", nullptr}}};
  show(m);
  EXPECT_EQ(true, evaluate("document.getElementById('banner').hidden"));
  EXPECT_EQ(Json::array({Json::array({"1", "Driver 0", "1:59.600", "0:39.081"}),
                         Json::array({"2", "Driver 1", "+2.345", "0:39.500"}),
                         Json::array({"3", "Driver 2", "+1 lap", "0:40.000"})}),
            evaluate("[...document.querySelectorAll('#result-rows tr')].map("
                     "(r) => [...r.cells].map((c) => c.textContent))"));
}

}  // namespace
