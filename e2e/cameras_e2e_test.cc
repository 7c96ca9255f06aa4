// End-to-end tests of the saved cameras: captures appended, inserted and
// updated in place, the request identifier each capture asks with, and the
// captures that have none. The request identifiers are spelled out as the
// wire carries them (capture N asks with N + 1), so that a wrong rule shows.
#include <gtest/gtest.h>

#include "e2e_fixture.h"

namespace {

TEST_F(DirectorTest, CapturesAppendInsertAndUpdate) {
  // The first capture of a run is appended.
  syncReplayTime(500);
  model_.setView(makeView(1));
  std::size_t from = sim_.packetCount();
  std::size_t line = program_->lineCount();
  command("newcam");
  ASSERT_GE(program_->waitForLine("SAVING CAMERA", kWait, line), 0);
  std::vector<IS_BTN> panel = waitForPanel(from, 0);
  EXPECT_EQ((std::vector<std::string>{"IS_MSO textmessage:newcam", "ReqI=1",
                                      "SAVING CAMERA"}),
            linesFrom(line));
  std::vector<SimPacket> p =
      packetsFrom(from, [](const SimPacket& q) { return !isBackground(q); });
  ASSERT_GE(p.size(), 3u);
  EXPECT_EQ((std::vector<std::uint8_t>{4, ISP_TINY, 1, TINY_SCP}), p[0].bytes);
  // Append: the label first, then the redraw that clears it.
  EXPECT_EQ("created new camera!", buttonText(p[1]));
  EXPECT_TRUE(isClear(p[2]));
  EXPECT_EQ((std::vector<std::string>{"^2new cam here", camText(0, 500, true)}),
            texts(panel));

  // Earlier than every stamp: inserted at 0, the label after the redraw.
  syncReplayTime(200);
  model_.setView(makeView(2));
  from = sim_.packetCount();
  command("newcam");
  long label = sim_.waitFor(
      [](const SimPacket& q) {
        return buttonText(q) == "camera inserted at 0";
      },
      kWait, from);
  ASSERT_GE(label, 0);
  panel = waitForPanel(from, 1);
  EXPECT_EQ((std::vector<std::string>{"^2new cam here", camText(0, 200, true),
                                      camText(1, 500, false),
                                      "camera inserted at 0"}),
            texts(panel));

  // An equal stamp goes behind the entries that hold it.
  syncReplayTime(200);
  model_.setView(makeView(3));
  from = sim_.packetCount();
  command("newcam");
  ASSERT_GE(sim_.waitFor(
                [](const SimPacket& q) {
                  return buttonText(q) == "camera inserted at 1";
                },
                kWait, from),
            0);
  EXPECT_GE(sim_.waitFor(
                [](const SimPacket& q) {
                  return q.isTiny(TINY_SCP) && q.reqi() == 3;
                },
                kWait, from),
            0);

  // Later than every stamp: appended.
  capture(4, 700);

  // A right click re-captures camera 1 in place, with the later stamp.
  syncReplayTime(900);
  model_.setView(makeView(5));
  from = sim_.packetCount();
  line = program_->lineCount();
  ASSERT_TRUE(sendBtc(sim_, 1, kClickRight));
  ASSERT_GE(program_->waitForLine("SAVING CAMERA", kWait, line), 0);
  ASSERT_GE(
      sim_.waitFor(
          [](const SimPacket& q) { return buttonText(q) == "camera updated!"; },
          kWait, from),
      0);
  panel = waitForPanel(
      static_cast<std::size_t>(sim_.waitFor(
          [](const SimPacket& q) { return buttonText(q) == "camera updated!"; },
          kWait, from)),
      3);
  EXPECT_EQ((std::vector<std::string>{"ClickID=1", "ReqI=2", "SAVING CAMERA"}),
            linesFrom(line));
  EXPECT_EQ((std::vector<std::string>{
                "^2new cam here", camText(0, 200, true), camText(1, 900, false),
                camText(2, 500, false), camText(3, 700, false)}),
            texts(panel));

  // The stored views are the replies' bytes: camera 1 is view 5 now.
  from = sim_.packetCount();
  ASSERT_TRUE(sendBtc(sim_, 1, kClickLeft));
  long sent = sim_.waitFor(isCameraSend, kWait, from);
  ASSERT_GE(sent, 0);
  EXPECT_EQ(cameraBytes(5, 0), sim_.packets()[sent].bytes);
}

TEST_F(DirectorTest, NewcamAsksForTheNextNumber) {
  capture(1, 100);
  capture(2, 200);
  capture(3, 300);
  std::size_t from = sim_.packetCount();
  command("newcam");
  long scp = sim_.waitFor([](const SimPacket& q) { return q.isTiny(TINY_SCP); },
                          kWait, from);
  ASSERT_GE(scp, 0);
  EXPECT_EQ((std::vector<std::uint8_t>{4, ISP_TINY, 4, TINY_SCP}),
            sim_.packets()[scp].bytes);
}

TEST_F(DirectorTest, CaptureNumbersWithoutIdentifierNeverMisfile) {
  captureManyPaused(176);

  // Camera 176 would ask with the place-camera identifier.
  std::size_t from = sim_.packetCount();
  std::size_t line = program_->lineCount();
  command("newcam");
  ASSERT_GE(program_->waitForLine("SAVING CAMERA", kWait, line), 0);
  EXPECT_EQ((std::vector<std::string>{"IS_MSO textmessage:newcam", "ReqI=178",
                                      "SAVING CAMERA"}),
            linesFrom(line));
  std::vector<SimPacket> scp =
      packetsFrom(from, [](const SimPacket& q) { return q.isTiny(TINY_SCP); });
  ASSERT_EQ(1u, scp.size());
  EXPECT_EQ(178, scp[0].reqi());

  // Up to 255 cameras, then no identifier is left for a new one.
  captureMany(255 - kPlaceCameraReqI);
  command("edit");
  from = sim_.packetCount();
  line = program_->lineCount();
  command("newcam");
  long label = sim_.waitFor(
      [](const SimPacket& q) {
        return buttonText(q) == "no room for another camera";
      },
      kWait, from);
  ASSERT_GE(label, 0);
  EXPECT_EQ(kStatusLabelClickID, sim_.packets()[label].as<IS_BTN>().ClickID);
  EXPECT_EQ((std::vector<std::string>{
                "IS_MSO textmessage:newcam",
                "no request identifier for camera 255, capture not sent"}),
            linesFrom(line));
  EXPECT_TRUE(packetsFrom(from, [](const SimPacket& q) {
                return q.isTiny(TINY_SCP);
              }).empty());
  // The panel counts all of them.
  from = sim_.packetCount();
  command("edit");
  std::vector<IS_BTN> panel = waitForPanel(from, kMoreCamerasClickID);
  ASSERT_FALSE(panel.empty());
  EXPECT_EQ("^3+155 more cameras", std::string(panel.back().Text));
}

}  // namespace
