// End-to-end tests of the button panel: clicks on camera buttons (go to,
// update, delete), clicks on other identifiers, and the layout of the
// camera buttons in columns with the count of those past the hundredth.
#include <gtest/gtest.h>

#include <utility>

#include "e2e_fixture.h"

namespace {

TEST_F(DirectorTest, LeftClickSeeksAndLoads) {
  capture(50, 100);
  capture(51, 140);
  std::size_t from = sim_.packetCount();
  std::size_t line = program_->lineCount();
  ASSERT_TRUE(sendBtc(sim_, 1, kClickLeft));
  long label = sim_.waitFor(
      [](const SimPacket& q) { return buttonText(q) == "loaded camera #1"; },
      kWait, from);
  ASSERT_GE(label, 0);
  std::vector<IS_BTN> panel = waitForPanel(static_cast<std::size_t>(label), 1);
  EXPECT_EQ((std::vector<std::string>{"^2new cam here", camText(0, 100, false),
                                      camText(1, 140, true)}),
            texts(panel));
  EXPECT_EQ(24, panel[1].BStyle);
  EXPECT_EQ(40, panel[2].BStyle);

  std::vector<SimPacket> p =
      packetsFrom(from, [](const SimPacket& q) { return !isBackground(q); });
  // The redraw with the new current camera, the seek, the camera, the
  // label, the redraw.
  ASSERT_GE(p.size(), 9u);
  EXPECT_TRUE(isClear(p[0]));
  EXPECT_EQ(camText(1, 140, true), buttonText(p[3]));
  IS_RIP seek = zeroed<IS_RIP>();
  seek.Size = 80;
  seek.Type = ISP_RIP;
  seek.ReqI = 123;  // spelled out: the wire value
  seek.Paused = 1;
  seek.CTime = 140;
  EXPECT_EQ(bytesOf(&seek, sizeof(seek)), p[4].bytes);
  EXPECT_EQ(cameraBytes(51, 0), p[5].bytes);
  EXPECT_EQ("loaded camera #1", buttonText(p[6]));
  EXPECT_TRUE(isClear(p[7]));
  // The RESTORE line is not flushed by itself: the next line brings it.
  command("gettime");
  EXPECT_EQ((std::vector<std::string>{
                "ClickID=1", "jumping to replay time 140", "myCameras.size= 2",
                "trying to RESTORE camera..", "IS_MSO textmessage:gettime"}),
            linesFrom(line));
  // The seek's answer is the replay time now.
  EXPECT_EQ(140u, model_.replayTime());
}

TEST_F(DirectorTest, CtrlClickDeletes) {
  for (std::uint32_t i = 0; i < 5; ++i)
    capture(60 + i, 100 * (i + 1));
  std::size_t from = sim_.packetCount();
  ASSERT_TRUE(sendBtc(sim_, 2, kClickCtrlLeft));
  long label = sim_.waitFor(
      [](const SimPacket& q) { return buttonText(q) == "camera deleted"; },
      kWait, from);
  ASSERT_GE(label, 0);
  std::vector<IS_BTN> panel = waitForPanel(from, 3);
  EXPECT_EQ(
      (std::vector<std::string>{"^2new cam here", camText(0, 100, true),
                                camText(1, 200, false), camText(2, 400, false),
                                camText(3, 500, false), "camera deleted"}),
      texts(panel));

  // Deleting the current camera at the end leaves no camera highlighted.
  ASSERT_TRUE(sendBtc(sim_, 3, kClickLeft));
  ASSERT_GE(program_->waitForLine("jumping to replay time 500", kWait), 0);
  barrier();
  from = sim_.packetCount();
  ASSERT_TRUE(sendBtc(sim_, 3, kClickCtrlLeft));
  panel = waitForPanel(from, 2);
  ASSERT_EQ(5u, panel.size());
  for (std::size_t i = 1; i < 4; ++i) {
    EXPECT_EQ(24, panel[i].BStyle) << i;
    EXPECT_EQ(std::string::npos, std::string(panel[i].Text).find("^5")) << i;
  }
}

TEST_F(DirectorTest, OtherClicksDoWhatTheirIdsSay) {
  capture(70, 100);
  struct Case {
    byte clickId;
    byte cFlags;
    std::vector<std::string> lines;
    bool requestsCapture;
  } cases[] = {
      // ClickIDs and click bits spelled out: the wire values.
      {0, 3, {"ClickID=0"}, false},
      {0, 6, {"ClickID=0"}, false},
      {0, 4, {"ClickID=0"}, false},
      {7, 1, {"ClickID=7"}, false},  // left click past the list
      {7, 5, {"ClickID=7"}, false},  // CTRL click past the list
      {111, 1, {"ClickID=111", "CFlags=1"}, false},
      {113, 2, {"ClickID=113", "CFlags=2"}, false},
      {112, 0, {"ClickID=112", "CFlags=0"}, true},
      {112, 5, {"ClickID=112", "CFlags=5"}, true},
  };
  for (const Case& c : cases) {
    std::size_t from = sim_.packetCount();
    std::size_t line = program_->lineCount();
    model_.setView(makeView(c.clickId));
    ASSERT_TRUE(sendBtc(sim_, c.clickId, c.cFlags));
    if (c.requestsCapture) {
      ASSERT_GE(program_->waitForLine("SAVING CAMERA", kWait, line), 0);
    }
    command("gettime");
    std::vector<std::string> expected = c.lines;
    if (c.requestsCapture) {
      expected.push_back("ReqI=" +
                         std::to_string(packetsFrom(from,
                                                    [](const SimPacket& q) {
                                                      return q.isTiny(TINY_SCP);
                                                    })[0]
                                            .reqi()));
      expected.push_back("SAVING CAMERA");
    }
    expected.push_back("IS_MSO textmessage:gettime");
    EXPECT_EQ(expected, linesFrom(line))
        << int{c.clickId} << "/" << int{c.cFlags};
    if (!c.requestsCapture) {
      for (const SimPacket& q :
           packetsFrom(from, [](const SimPacket&) { return true; }))
        EXPECT_TRUE(isBackground(q)) << int{c.clickId} << "/" << int{c.cFlags};
    }
  }
}

// Where the layout walk puts camera |i|.
std::pair<int, int> cameraPlace(int i) {
  if (i < 10)
    return {0, 80 + 10 * i};
  return {40 * (1 + (i - 10) / 15), 30 + 10 * ((i - 10) % 15)};
}

TEST_F(DirectorTest, PanelLaysCamerasOutInColumns) {
  for (int total : {11, 26}) {
    std::size_t from = sim_.packetCount();
    captureMany(total - (total == 11 ? 0 : 11));
    std::vector<IS_BTN> panel;
    // The last redraw: after the last capture's clear packet.
    long last = -1;
    std::vector<SimPacket> p = sim_.packets();
    for (std::size_t i = from; i < p.size(); ++i) {
      if (isClear(p[i]))
        last = static_cast<long>(i);
    }
    ASSERT_GE(last, 0);
    panel = waitForPanel(static_cast<std::size_t>(last), total - 1);
    ASSERT_EQ(static_cast<std::size_t>(total) + 1, panel.size()) << total;
    EXPECT_EQ(kNewCameraClickID, panel[0].ClickID);
    for (int i = 0; i < total; ++i) {
      const IS_BTN& b = panel[i + 1];
      EXPECT_EQ(i, b.ClickID);
      EXPECT_EQ(cameraPlace(i).first, b.L) << i;
      EXPECT_EQ(cameraPlace(i).second, b.T) << i;
      EXPECT_EQ(40, b.W);
      EXPECT_EQ(10, b.H);
      EXPECT_EQ(i == 0 ? 40 : 24, b.BStyle) << i;
      EXPECT_EQ(camText(i, 0, i == 0), std::string(b.Text)) << i;
    }
  }
  // The layout's corners.
  EXPECT_EQ(std::make_pair(0, 170), cameraPlace(9));
  EXPECT_EQ(std::make_pair(40, 30), cameraPlace(10));
  EXPECT_EQ(std::make_pair(80, 30), cameraPlace(25));
}

TEST_F(DirectorTest, CamerasPastTheHundredthAreCounted) {
  captureManyPaused(101);
  std::size_t from = sim_.packetCount();
  command("edit");
  std::vector<IS_BTN> panel = waitForPanel(from, kMoreCamerasClickID);
  ASSERT_EQ(102u, panel.size());
  EXPECT_EQ(kNewCameraClickID, panel[0].ClickID);
  for (int i = 0; i < 100; ++i) {
    EXPECT_EQ(i, panel[i + 1].ClickID);
    EXPECT_EQ(cameraPlace(i).first, panel[i + 1].L) << i;
    EXPECT_EQ(cameraPlace(i).second, panel[i + 1].T) << i;
  }
  EXPECT_EQ(240, panel[100].L);
  EXPECT_EQ(170, panel[100].T);
  const IS_BTN& more = panel[101];
  EXPECT_EQ(113, more.ClickID);  // spelled out: the wire value
  EXPECT_EQ("^3+1 more cameras", std::string(more.Text));
  EXPECT_EQ(0, more.L);
  EXPECT_EQ(60, more.T);
  EXPECT_EQ(16, more.BStyle);
  // The label's and the new-camera button's ClickIDs carry only them.
  for (const SimPacket& q : packetsFrom(0, isButton)) {
    IS_BTN b = q.as<IS_BTN>();
    if (b.ClickID == kNewCameraClickID) {
      EXPECT_EQ("^2new cam here", buttonText(q));
    }
    if (b.ClickID == kStatusLabelClickID) {
      EXPECT_EQ(std::string::npos, buttonText(q).find("cam ^"))
          << buttonText(q);
    }
    EXPECT_TRUE(b.ClickID < kMaxCameraButtons ||
                b.ClickID >= kStatusLabelClickID)
        << int{b.ClickID};
  }
}

}  // namespace
