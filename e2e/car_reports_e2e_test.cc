// The tracking camera against a world that, like the simulator, sends car
// reports only at the interval the program asks for: the camera follows the
// car because the program asked, and the reports stop when it no longer
// wants them.
#include <gtest/gtest.h>

#include "world_fixture.h"

namespace {

using Kind = TimelineEntry::Kind;

bool isTrackingMove(const TimelineEntry& e) {
  return e.kind == Kind::kCamera && e.reqi == kTrackingMoveReqI;
}

std::vector<TimelineEntry> trackingMoves(const std::vector<TimelineEntry>& t) {
  std::vector<TimelineEntry> out;
  for (const TimelineEntry& e : t)
    if (isTrackingMove(e))
      out.push_back(e);
  return out;
}

TEST_F(WorldSessionTest, WithoutTrackingNoReportsAreSent) {
  letReplayRun(150);
  EXPECT_EQ(world_->status().reportSets, 0);
  EXPECT_TRUE(entriesOf(Kind::kReports).empty());
  EXPECT_EQ("", failure());
}

TEST_F(WorldSessionTest, TrackingFollowsTheCarBecauseTheProgramAsked) {
  chat("placecamera");
  chat("starttracking");
  ASSERT_TRUE(waitUntil(
      [&] { return trackingMoves(world_->timeline()).size() >= 10; }, kWait))
      << "the camera never followed the car";
  std::vector<TimelineEntry> asked = entriesOf(Kind::kReports);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].number, static_cast<int>(kCarReportIntervalMs));
  std::vector<TimelineEntry> moves = trackingMoves(world_->timeline());
  EXPECT_GT(moves.front().seq, asked[0].seq)
      << "a move came before the reports were asked for";
  // It follows: car 1 laps the oval, so the camera turns.
  EXPECT_NE(moves.front().view.H, moves.back().view.H);

  chat("stoptracking");
  ASSERT_TRUE(
      waitUntil([&] { return entriesOf(Kind::kReports).size() == 2; }, kWait));
  EXPECT_EQ(entriesOf(Kind::kReports)[1].number, 0);
  int sets = world_->status().reportSets;
  std::size_t movesAtStop = trackingMoves(world_->timeline()).size();
  letReplayRun(100);
  EXPECT_EQ(world_->status().reportSets, sets) << "reports after stoptracking";
  EXPECT_EQ(trackingMoves(world_->timeline()).size(), movesAtStop);
  EXPECT_EQ("", failure());
}

TEST_F(WorldSessionTest, RepeatedTrackingCommandsAskOnlyOnce) {
  chat("starttracking");
  chat("starttracking");
  chat("stoptracking");
  chat("stoptracking");
  chat("gettime");  // a marker: everything before it is handled
  ASSERT_TRUE(
      waitUntil([&] { return entriesOf(Kind::kReports).size() >= 2; }, kWait));
  letReplayRun(20);
  std::vector<TimelineEntry> changes = entriesOf(Kind::kReports);
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_EQ(changes[0].number, static_cast<int>(kCarReportIntervalMs));
  EXPECT_EQ(changes[1].number, 0);
}

}  // namespace
