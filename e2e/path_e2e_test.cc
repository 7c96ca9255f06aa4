// End-to-end tests of path mode: the command, the views the ticks send and
// when they jump, and, with the replay running, where the simulator's camera
// is at each saved camera's stamp and how it moves between them.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "camera_path.h"
#include "camera_rig.h"
#include "director.h"
#include "e2e_fixture.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr double kMetre = 65536;
constexpr word kPathMove = 50;  // the Time of every view but a jump

// A saved view at (x, y) metres, 10 m up, as the simulator would report it.
IS_CPP viewAt(double x, double y, word flags = kCppFreeView) {
  IS_CPP v = zeroed<IS_CPP>();
  v.Size = sizeof(IS_CPP);
  v.Type = ISP_CPP;
  v.Pos = {static_cast<std::int32_t>(x * kMetre),
           static_cast<std::int32_t>(y * kMetre), 10 * 65536};
  v.H = 1000;
  v.P = 62000;
  v.ViewPLID = 1;
  v.InGameCam = 4;
  v.FOV = 50.0f;
  v.Flags = flags;
  return v;
}

bool isPathSend(const SimPacket& p) {
  if (p.type() != ISP_CPP || p.reqi() != kPathViewReqI)
    return false;
  IS_CPP cpp = p.as<IS_CPP>();
  return cpp.ViewPLID == kViewUnchanged && cpp.InGameCam == kViewUnchanged;
}

double metresApart(const Vec& a, const Vec& b) {
  return std::hypot(std::hypot(a.x - static_cast<double>(b.x), a.y - b.y),
                    a.z - static_cast<double>(b.z)) /
         kMetre;
}

class PathTest : public DirectorTest {
 protected:
  // Files |view| as a new camera at replay time |t|.
  void save(const IS_CPP& view, std::uint32_t t) {
    syncReplayTime(t);
    std::size_t from = program_->lineCount();
    ASSERT_TRUE(sendCpp(sim_, 0, view));
    ASSERT_GE(program_->waitForLine("SAVING CAMERA", kWait, from), 0);
    barrier();
  }

  // The path views sent from packet |from| on, waiting for |count| of them.
  std::vector<IS_CPP> pathViews(std::size_t from, std::size_t count) {
    std::vector<IS_CPP> out;
    std::size_t at = from;
    while (out.size() < count) {
      long i = sim_.waitFor(isPathSend, kWait, at);
      EXPECT_GE(i, 0) << "only " << out.size() << " of " << count;
      if (i < 0)
        break;
      out.push_back(sim_.packets()[static_cast<std::size_t>(i)].as<IS_CPP>());
      at = static_cast<std::size_t>(i) + 1;
    }
    return out;
  }
};

TEST_F(PathTest, NeedsSavedCameras) {
  std::size_t from = sim_.packetCount();
  std::size_t line = command("path");
  EXPECT_EQ((std::vector<std::string>{"IS_MSO textmessage:path",
                                      "path refused: no saved cameras"}),
            linesFrom(line));
  std::vector<SimPacket> answer =
      packetsFrom(from, [](const SimPacket& p) { return !isBackground(p); });
  ASSERT_EQ(1u, answer.size());
  EXPECT_EQ("^3no cameras for path mode: save some first",
            messageText(answer[0]));
  // Still edit mode: a capture redraws the panel with its buttons.
  from = sim_.packetCount();
  save(viewAt(0, 0), 100);
  EXPECT_EQ((std::vector<std::string>{"^2new cam here", camText(0, 100, true)}),
            texts(waitForPanel(from, 0)));
}

TEST_F(PathTest, BeginsWithoutButtonsAndAJumpThenMovesEveryTick) {
  save(viewAt(0, 0), 100);
  save(viewAt(10, 0), 300);
  save(viewAt(20, 0), 500);
  syncReplayTime(600);
  std::size_t from = sim_.packetCount();
  std::size_t line = program_->lineCount();
  command("path");

  // The panel goes, the message comes, and no button is drawn.
  long clear = sim_.waitFor(isClear, kWait, from);
  ASSERT_GE(clear, 0);
  long message = sim_.waitFor(
      [](const SimPacket& p) { return p.type() == ISP_MSL; }, kWait, from);
  ASSERT_GE(message, clear);
  EXPECT_EQ("^2path: the camera glides through ^33 cameras",
            messageText(sim_.packets()[static_cast<std::size_t>(message)]));

  // A jump to the view at the replay time, then a move each tick; past
  // the last camera, its view holds.
  std::vector<IS_CPP> views = pathViews(from, 10);
  ASSERT_EQ(10u, views.size());
  for (std::size_t i = 0; i < views.size(); ++i) {
    const IS_CPP& v = views[i];
    EXPECT_EQ(i == 0 ? 0 : kPathMove, v.Time) << i;
    EXPECT_EQ(kCppFreeView, v.Flags) << i;
    EXPECT_EQ(0, v.Zero) << i;
    EXPECT_TRUE(sameView(viewAt(20, 0), v)) << i;
  }
  for (const SimPacket& p : packetsFrom(from, isButton))
    ADD_FAILURE() << "a button in path mode: " << buttonText(p);
  // The console has the command's two lines and nothing for the ticks.
  barrier();
  EXPECT_EQ(
      (std::vector<std::string>{"IS_MSO textmessage:path",
                                "path: the camera glides through 3 cameras"}),
      linesFrom(line));
}

TEST_F(PathTest, PausedSendsNothingAndAMovedReplayJumps) {
  save(viewAt(0, 0), 100);
  save(viewAt(10, 0), 300);
  syncReplayTime(200);
  command("path");
  ASSERT_EQ(1u, pathViews(0, 1).size());

  // Paused: the ticks ask for the time and send nothing else.
  ASSERT_TRUE(sendSta(sim_, kStaReplay | kStaPaused, 1, 1.0f));
  barrier();
  std::size_t from = sim_.packetCount();
  ASSERT_TRUE(sim_.waitForCount(from + 8, kWait));
  for (const SimPacket& p :
       packetsFrom(from, [](const SimPacket&) { return true; }))
    EXPECT_TRUE(isBackground(p)) << "type " << int{p.type()};

  // Running again: moves, not a jump.
  from = sim_.packetCount();
  ASSERT_TRUE(sendSta(sim_, kStaReplay, 1, 1.0f));
  std::vector<IS_CPP> views = pathViews(from, 3);
  ASSERT_EQ(3u, views.size());
  for (const IS_CPP& v : views)
    EXPECT_EQ(kPathMove, v.Time);

  // The user moves the replay past the last camera: a jump to its view,
  // then that view held.
  from = sim_.packetCount();
  model_.setReplayTime(2000);
  views = pathViews(from, 6);
  ASSERT_EQ(6u, views.size());
  std::size_t jump = 0;
  while (jump < views.size() && views[jump].Time != 0)
    ++jump;
  ASSERT_LT(jump, 3u) << "no jump within the first ticks";
  for (std::size_t i = jump; i < views.size(); ++i) {
    EXPECT_TRUE(sameView(viewAt(10, 0), views[i])) << i;
    EXPECT_EQ(i == jump ? 0 : kPathMove, views[i].Time) << i;
  }
}

TEST_F(PathTest, FollowsTheListAsItChanges) {
  save(viewAt(0, 0), 100);
  save(viewAt(10, 0), 300);
  syncReplayTime(700);
  command("path");
  std::vector<IS_CPP> views = pathViews(0, 2);
  ASSERT_EQ(2u, views.size());
  EXPECT_TRUE(sameView(viewAt(10, 0), views[1]));

  // A camera saved in path mode joins the path at the next tick: the
  // replay stands past it, so its view holds.
  save(viewAt(30, 5), 700);
  std::size_t from = sim_.packetCount();
  views = pathViews(from, 3);
  ASSERT_EQ(3u, views.size());
  for (const IS_CPP& v : views) {
    EXPECT_TRUE(sameView(viewAt(30, 5), v));
    EXPECT_EQ(kPathMove, v.Time);
  }
}

TEST_F(PathTest, ANewSegmentBeginsWithAJumpAtItsStamp) {
  // Flags differ from one camera to the next: each is a segment of its own.
  save(viewAt(0, 0), 100);
  save(viewAt(50, 0, kCppFreeView | 0x2000), 300);
  // 0.2 s before the second camera: too little for a moved replay.
  syncReplayTime(280);
  command("path");
  std::vector<IS_CPP> views = pathViews(0, 4);
  ASSERT_EQ(4u, views.size());
  for (const IS_CPP& v : views) {
    EXPECT_TRUE(sameView(viewAt(0, 0), v));
    EXPECT_EQ(kCppFreeView, v.Flags);
  }
  std::size_t from = sim_.packetCount();
  model_.setReplayTime(300);
  views = pathViews(from, 6);
  ASSERT_EQ(6u, views.size());
  std::size_t jump = 0;
  while (jump < views.size() && !sameView(viewAt(50, 0), views[jump])) {
    EXPECT_TRUE(sameView(viewAt(0, 0), views[jump])) << jump;
    ++jump;
  }
  ASSERT_LT(jump, 3u);
  for (std::size_t i = jump; i < views.size(); ++i) {
    EXPECT_TRUE(sameView(viewAt(50, 0), views[i])) << i;
    EXPECT_EQ(i == jump ? 0 : kPathMove, views[i].Time) << i;
    EXPECT_EQ(kCppFreeView | 0x2000, views[i].Flags) << i;
  }
}

TEST_F(PathTest, EditEndsItAndPlayTakesOver) {
  save(viewAt(0, 0), 100);
  save(viewAt(10, 0), 300);
  syncReplayTime(200);
  command("path");
  ASSERT_EQ(1u, pathViews(0, 1).size());

  std::size_t from = sim_.packetCount();
  command("edit");
  EXPECT_EQ((std::vector<std::string>{"^2new cam here", camText(0, 100, true),
                                      camText(1, 300, false)}),
            texts(waitForPanel(from, 1)));
  from = sim_.packetCount();
  ASSERT_TRUE(sim_.waitForCount(from + 8, kWait));
  EXPECT_TRUE(packetsFrom(from, isPathSend).empty());

  command("path");
  std::size_t line = program_->lineCount();
  command("play");
  from = sim_.packetCount();
  ASSERT_GE(program_->waitForLine("current camera=0", kWait, line), 0);
  ASSERT_TRUE(sim_.waitForCount(from + 8, kWait));
  EXPECT_TRUE(packetsFrom(from, isPathSend).empty());
}

TEST_F(PathTest, CommandsListPath) {
  std::size_t from = sim_.packetCount();
  command("commands");
  std::string all;
  for (const SimPacket& p : packetsFrom(
           from, [](const SimPacket& q) { return q.type() == ISP_MSL; }))
    all += messageText(p) + "\n";
  EXPECT_NE(std::string::npos, all.find("^3/o path")) << all;
}

// The replay runs at twice real time through five cameras: a segment of
// three, then a cut to a segment of two. The simulator's camera, moved as
// the stand-in's rig moves it by each view on its arrival, must be at each
// camera's view at its stamp (a cut's view from its jump on), never show the
// second segment before its stamp, and move without a leap or a sudden
// change of speed but at the cut.
TEST_F(PathTest, ReachesEachViewAtItsStampAndGlidesBetween) {
  struct Saved {
    std::uint32_t stamp;
    IS_CPP view;
  };
  const Saved saved[] = {
      {200, viewAt(0, 0)},    {400, viewAt(3, 1)},
      {700, viewAt(5, 4)},    {900, viewAt(30, 30)},  // the cut
      {1100, viewAt(32, 31)},
  };
  const std::size_t kCut = 3;
  const std::uint32_t kEnd = 1200;
  for (const Saved& s : saved)
    save(s.view, s.stamp);
  command("cut 3");

  ASSERT_TRUE(sendSta(sim_, kStaReplay | kStaPaused, 1, 2.0f));
  syncReplayTime(100);
  command("path");
  std::size_t from = sim_.packetCount();
  model_.setSpeed(2.0f);
  model_.setRunning(true);
  ASSERT_TRUE(sendSta(sim_, kStaReplay, 1, 2.0f));
  Clock::time_point reached[5];
  for (std::size_t i = 0; i < 5; ++i)
    reached[i] = model_.reaches(saved[i].stamp);
  Clock::time_point end = model_.reaches(kEnd);
  ASSERT_GE(sim_.waitFor(
                [&](const SimPacket& p) {
                  return isPathSend(p) && p.received >= end;
                },
                4 * kWait, from),
            0);

  std::vector<SimPacket> sent = packetsFrom(from, isPathSend);
  ASSERT_GT(sent.size(), 100u);
  const Clock::time_point origin = sent[0].received;
  auto ms = [&](Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(t - origin)
        .count();
  };

  // Every view a move of 50 ms, but the first (path mode's start) and the
  // cut's, which jump; the cut's goes no sooner than its stamp, and no view
  // before it shows the second segment.
  std::int64_t cutMs = -1;
  for (std::size_t i = 0; i < sent.size(); ++i) {
    IS_CPP v = sent[i].as<IS_CPP>();
    EXPECT_EQ(kCppFreeView, v.Flags) << i;
    bool secondSegment = v.Pos.x > 20 * kMetre;
    if (i == 0) {
      EXPECT_EQ(0, v.Time);
    } else if (secondSegment && cutMs < 0) {
      EXPECT_EQ(0, v.Time) << i;
      // The view at the replay time, a tick at most past the stamp, where
      // the segment eases out of its first view.
      EXPECT_LT(metresApart(saved[kCut].view.Pos, v.Pos), 0.05) << i;
      EXPECT_GE(sent[i].received, reached[kCut] - std::chrono::milliseconds(2));
      cutMs = ms(sent[i].received);
    } else {
      EXPECT_EQ(kPathMove, v.Time) << i;
    }
  }
  ASSERT_GE(cutMs, 0) << "no jump to the second segment";

  // Replayed on the stand-in's camera: each view at its stamp.
  auto cameraAt = [&](std::int64_t t) {
    CameraRig replayed;
    for (const SimPacket& p : sent) {
      if (ms(p.received) > t)
        break;
      replayed.moveTo(ms(p.received), p.as<IS_CPP>());
    }
    return replayed.viewAt(t).Pos;
  };
  for (std::size_t i = 0; i < 5; ++i) {
    std::int64_t at = i == kCut ? cutMs : ms(reached[i]);
    EXPECT_LT(metresApart(cameraAt(at), saved[i].view.Pos), 1.0)
        << "camera " << i << " at its stamp";
  }

  // Its velocity, every 5 ms, changes by less than the path's top speed,
  // wherever the ticks came in time (10 to 40 ms apart) and away from the
  // cut. A late tick lets the camera stop and catch up, which is the
  // machine's doing, not the path's; and each view carries the replay time
  // as last reported, a hundredth at a time, so the camera's speed wavers
  // by a fraction of itself from tick to tick.
  std::vector<savedCamera> cameras;
  for (std::size_t i = 0; i < 5; ++i)
    cameras.push_back(savedCamera{saved[i].stamp, saved[i].view, i == kCut});
  CameraPath path(cameras);
  double top = 0;  // m/s of wall time, at twice real time
  for (double t = saved[0].stamp * 10.0; t < kEnd * 10.0; t += 10) {
    if (std::abs(t - saved[kCut].stamp * 10.0) <= 10)
      continue;
    PathView a = path.viewAt(t);
    PathView b = path.viewAt(t + 10);
    top = std::max(top, std::hypot(b.x - a.x, b.y - a.y) / kMetre / 0.01 * 2);
  }
  ASSERT_GT(top, 1.0);

  std::vector<std::int64_t> arrivals;
  for (const SimPacket& p : sent)
    arrivals.push_back(ms(p.received));
  auto regular = [&](std::int64_t t) {
    for (std::size_t i = 1; i < arrivals.size(); ++i) {
      std::int64_t gap = arrivals[i] - arrivals[i - 1];
      if (arrivals[i] >= t - 100 && arrivals[i - 1] <= t + 10 &&
          (gap < 10 || gap > 40))
        return false;
    }
    return t - 100 >= arrivals.front() && t + 10 <= arrivals.back() &&
           (t < cutMs - 60 || t > cutMs + 60);
  };
  CameraRig replayed;
  std::size_t next = 0;
  std::vector<Vec> positions;  // every 5 ms from the first view
  for (std::int64_t t = 0; t <= arrivals.back(); t += 5) {
    while (next < sent.size() && arrivals[next] <= t) {
      replayed.moveTo(arrivals[next], sent[next].as<IS_CPP>());
      ++next;
    }
    positions.push_back(replayed.viewAt(t).Pos);
  }
  int checked = 0;
  for (std::size_t i = 2; i < positions.size(); ++i) {
    std::int64_t t = static_cast<std::int64_t>(i - 1) * 5;
    if (!regular(t))
      continue;
    ++checked;
    // The change of velocity from one 5 ms to the next, m/s.
    double dx = positions[i].x - 2.0 * positions[i - 1].x + positions[i - 2].x;
    double dy = positions[i].y - 2.0 * positions[i - 1].y + positions[i - 2].y;
    EXPECT_LT(std::hypot(dx, dy) / kMetre / 0.005, top) << "at " << t << " ms";
  }
  EXPECT_GT(checked, 100);
  // At the cut the camera leaps.
  EXPECT_GT(metresApart(cameraAt(cutMs), cameraAt(cutMs - 5)), 20.0);
}

}  // namespace
