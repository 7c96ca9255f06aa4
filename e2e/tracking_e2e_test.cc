// End-to-end tests of the tracking camera: the real shotwright executable
// against the stand-in simulator, checked on the bytes of the moves it sends
// in answer to car reports, and on what it leaves unsent.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "e2e_fixture.h"
#include "standin_cars.h"

namespace {

constexpr std::int32_t kMetre = 65536;

// What consoleSince() ends with.
const std::vector<std::string> kMarker = {"IS_MSO textmessage:gettime"};

bool isMove(const SimPacket& p) {
  return p.type() == ISP_CPP && p.reqi() == kTrackingMoveReqI;
}

CompCar carAt(byte plid, std::int32_t x, std::int32_t y, std::int32_t z) {
  CompCar car = zeroed<CompCar>();
  car.PLID = plid;
  car.X = x;
  car.Y = y;
  car.Z = z;
  return car;
}

// A report of |cars| (at most eight), ending after the last of them.
IS_MCI reportOf(const std::vector<CompCar>& cars) {
  IS_MCI mci = zeroed<IS_MCI>();
  mci.Type = ISP_MCI;
  mci.NumC = static_cast<byte>(cars.size());
  mci.Size =
      static_cast<byte>(offsetof(IS_MCI, Info) + cars.size() * sizeof(CompCar));
  for (std::size_t i = 0; i < cars.size(); ++i)
    mci.Info[i] = cars[i];
  return mci;
}

// The move the camera at |placed| is sent with: every byte written out here,
// the identifier and the flags as the numbers the wire carries.
std::vector<std::uint8_t> moveBytes(const Vec& placed, word h, word p,
                                    float fov) {
  IS_CPP cpp = zeroed<IS_CPP>();
  cpp.Size = 32;
  cpp.Type = ISP_CPP;
  cpp.ReqI = 66;
  cpp.Pos = placed;
  cpp.H = h;
  cpp.P = p;
  cpp.R = 0;
  cpp.ViewPLID = 255;
  cpp.InGameCam = 255;
  cpp.FOV = fov;
  cpp.Time = 900;
  cpp.Flags = 8;
  return bytesOf(&cpp, sizeof(cpp));
}

class TrackingTest : public DirectorTest {
 protected:
  // Places the tracking camera at |pos| through "placecamera": the
  // stand-in answers its request with a view there. Checks the console from
  // the command to the reply's position, which the reply writes last; once
  // it is written the camera stands there for every packet after.
  void place(const Vec& pos) {
    IS_CPP view = makeView(5);
    view.Pos = pos;
    model_.setView(view);
    std::size_t line = program_->lineCount();
    command("placecamera");
    std::string where = "x:" + std::to_string(pos.x) +
                        "\ty:" + std::to_string(pos.y) +
                        "\tz:" + std::to_string(pos.z);
    ASSERT_GE(program_->waitForLine(where, kWait, line), 0);
    EXPECT_EQ((std::vector<std::string>{
                  "IS_MSO textmessage:placecamera", "msg==placecamera",
                  "ReqI=177", "/o message: placing camera here.", where}),
              linesFrom(line));
  }

  // Switches tracking on and views car |plid| in a running replay.
  void track(byte plid) {
    command("starttracking");
    ASSERT_TRUE(sendSta(sim_, 0, plid, 1.0f));
    barrier();
  }

  // Sends |bytes| as one packet and returns the moves the program answers
  // it with: once the keep-alive behind it is answered, none is to come.
  std::vector<SimPacket> movesFor(const void* bytes, std::size_t size) {
    std::size_t from = sim_.packetCount();
    EXPECT_TRUE(sim_.send(bytes, size));
    barrier();
    return packetsFrom(from, isMove);
  }
  std::vector<SimPacket> movesFor(const IS_MCI& mci) {
    return movesFor(&mci, mci.Size);
  }

  // The console from line |from| on, ended by a marker command's line: the
  // console is a pipe of its own, so a keep-alive's answer proves nothing
  // about it, but a line written later does.
  std::vector<std::string> consoleSince(std::size_t from) {
    command("gettime");
    return linesFrom(from);
  }

  // The number of console lines once everything sent so far has written
  // its lines: a marker command's line comes after them.
  std::size_t settledLineCount() {
    return static_cast<std::size_t>(command("gettime")) + 1;
  }
};

TEST_F(TrackingTest, MovesFrameTheViewedCar) {
  track(7);
  struct Case {
    const char* name;
    std::int32_t camH;
    Vec car;
    word h;
    word p;
    float fov;
  } cases[] = {
      {"100 m in +X", 0, {100 * kMetre, 0, 0}, 16366, 0, 10.0f},
      {"100 m in -Y", 0, {0, -100 * kMetre, 0}, 0, 0, 10.0f},
      {"100 m in +Y", 0, {0, 100 * kMetre, 0}, 32804, 0, 10.0f},
      {"100 m in -X", 0, {-100 * kMetre, 0, 0}, 49170, 0, 10.0f},
      {"camera 10 m up", 10 * kMetre, {100 * kMetre, 0, 0}, 16366, 940, 10.0f},
      {"car 10 m up", 0, {100 * kMetre, 0, 10 * kMetre}, 16366, 64596, 10.0f},
      {"20 m", 0, {20 * kMetre, 0, 0}, 16366, 0, 50.0f},
      {"16 m: capped", 0, {16 * kMetre, 0, 0}, 16366, 0, 60.0f},
      {"1000 m", 0, {1000 * kMetre, 0, 0}, 16366, 0, 1.0f},
      // The pitch never passes a quarter turn toward the car: 6 m away the
      // tangent is short of its pole but far past a quarter turn; 5 m away
      // it has passed the pole and would flip the camera the other way, and
      // 3 m away, nearer the next zero, it would be a gentle tilt the wrong
      // way.
      {"6 m, camera up", 10 * kMetre, {6 * kMetre, 0, 0}, 16366, 16384, 60.0f},
      {"6 m, car up", 0, {6 * kMetre, 0, 10 * kMetre}, 16366, 49152, 60.0f},
      {"5 m, camera up", 10 * kMetre, {5 * kMetre, 0, 0}, 16366, 16384, 60.0f},
      {"5 m, car up", 0, {5 * kMetre, 0, 10 * kMetre}, 16366, 49152, 60.0f},
      {"3 m, camera up", 10 * kMetre, {3 * kMetre, 0, 0}, 16366, 16384, 60.0f},
      {"3 m, car up", 0, {3 * kMetre, 0, 10 * kMetre}, 16366, 49152, 60.0f},
      {"on the camera's X and Y", 0, {0, 0, 0}, 0, 0, 60.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Vec placed = {0, 0, c.camH};
    place(placed);
    std::vector<SimPacket> moves =
        movesFor(reportOf({carAt(7, c.car.x, c.car.y, c.car.z)}));
    ASSERT_EQ(1u, moves.size());
    EXPECT_EQ(moveBytes(placed, c.h, c.p, c.fov), moves[0].bytes);
  }
}

TEST_F(TrackingTest, PausedReplayGetsNoMoves) {
  place({0, 0, 0});
  track(7);
  const IS_MCI report = reportOf({carAt(7, 100 * kMetre, 0, 0)});
  ASSERT_TRUE(sendSta(sim_, kStaPaused, 7, 1.0f));
  EXPECT_TRUE(movesFor(report).empty());
  ASSERT_TRUE(sendSta(sim_, 0, 7, 1.0f));
  std::vector<SimPacket> moves = movesFor(report);
  ASSERT_EQ(1u, moves.size());
  EXPECT_EQ(moveBytes({0, 0, 0}, 16366, 0, 10.0f), moves[0].bytes);
}

TEST_F(TrackingTest, AnAnsweredSetMovesTheCameraAlike) {
  place({0, 0, 0});
  track(7);
  IS_MCI report = reportOf({carAt(7, 100 * kMetre, 0, 0)});
  report.Info[0].Info = kCciFirst | kCciLast;
  for (byte reqi : {0, 1, 255}) {
    SCOPED_TRACE(testing::Message() << "ReqI " << int{reqi});
    report.ReqI = reqi;
    std::vector<SimPacket> moves = movesFor(report);
    ASSERT_EQ(1u, moves.size());
    EXPECT_EQ(moveBytes({0, 0, 0}, 16366, 0, 10.0f), moves[0].bytes);
  }
}

TEST_F(TrackingTest, StopTrackingEndsMovesSilently) {
  place({0, 0, 0});
  track(7);
  const IS_MCI report = reportOf({carAt(7, 100 * kMetre, 0, 0)});
  EXPECT_EQ(1u, movesFor(report).size());

  command("stoptracking");
  std::size_t line = settledLineCount();
  EXPECT_TRUE(movesFor(report).empty());
  EXPECT_EQ(kMarker, consoleSince(line));

  command("starttracking");
  EXPECT_EQ(1u, movesFor(report).size());
}

TEST_F(TrackingTest, NoCarIsViewedBeforeTheFirstState) {
  place({0, 0, 0});
  command("starttracking");
  // No IS_STA yet: the viewed car is -1, which no PLID byte equals, not
  // even 255.
  const IS_MCI report = reportOf({carAt(255, 100 * kMetre, 0, 0)});
  std::size_t line = settledLineCount();
  EXPECT_TRUE(movesFor(report).empty());
  EXPECT_EQ(kMarker, consoleSince(line));

  ASSERT_TRUE(sendSta(sim_, 0, 255, 1.0f));
  EXPECT_EQ(1u, movesFor(report).size());
}

TEST_F(TrackingTest, FirstRecordOfTheViewedCarIsFollowed) {
  place({0, 0, 0});
  track(7);
  std::vector<SimPacket> moves = movesFor(reportOf({
      carAt(3, -100 * kMetre, 0, 0),
      carAt(7, 100 * kMetre, 0, 0),  // heading 16366
      carAt(7, 0, 100 * kMetre, 0),  // heading 32804
  }));
  ASSERT_EQ(1u, moves.size());
  EXPECT_EQ(moveBytes({0, 0, 0}, 16366, 0, 10.0f), moves[0].bytes);
}

TEST_F(TrackingTest, PlaceCameraReplyNeverFilesACamera) {
  capture(1, 100);  // camera 0

  // Asked for by "placecamera": the request goes out, nothing else.
  std::size_t from = sim_.packetCount();
  place({3 * kMetre, 4 * kMetre, 5 * kMetre});
  barrier();
  std::vector<SimPacket> sent =
      packetsFrom(from, [](const SimPacket& q) { return !isBackground(q); });
  ASSERT_EQ(1u, sent.size());
  // The identifier spelled out: the wire value.
  EXPECT_EQ((std::vector<std::uint8_t>{4, ISP_TINY, 177, TINY_SCP}),
            sent[0].bytes);

  // Unasked, with the view of another camera: still no redraw, no buttons.
  from = sim_.packetCount();
  std::size_t line = settledLineCount();
  ASSERT_TRUE(sendCpp(sim_, kPlaceCameraReqI, makeView(9)));
  barrier();
  EXPECT_EQ(
      (std::vector<std::string>{"ReqI=177", "/o message: placing camera here.",
                                "x:589825\ty:589826\tz:589827", kMarker[0]}),
      consoleSince(line));
  for (const SimPacket& q :
       packetsFrom(from, [](const SimPacket&) { return true; }))
    EXPECT_TRUE(isBackground(q)) << int{q.type()};

  // Camera 0 still holds its own view, and the next capture is camera 1.
  from = sim_.packetCount();
  ASSERT_TRUE(sendBtc(sim_, 0, kClickLeft));
  long camera = sim_.waitFor(isCameraSend, kWait, from);
  ASSERT_GE(camera, 0);
  EXPECT_EQ(
      makeView(1).Pos.x,
      sim_.packets()[static_cast<std::size_t>(camera)].as<IS_CPP>().Pos.x);
  from = sim_.packetCount();
  command("newcam");
  EXPECT_GE(sim_.waitFor(
                [](const SimPacket& q) {
                  return q.isTiny(TINY_SCP) && q.reqi() == 2;
                },
                kWait, from),
            0);
}

TEST_F(TrackingTest, WalkReadsOnlyRecordsInsideTheCountAndThePacket) {
  place({0, 0, 0});
  track(7);
  struct Case {
    const char* name;
    byte numC;
    byte size;
    std::size_t viewed;  // index of the viewed car's record
    std::size_t moves;
  } cases[] = {
      {"3rd record past Size 60", 3, 60, 2, 0},
      {"3rd record cut by Size 80", 3, 80, 2, 0},
      {"3rd record past NumC 2", 2, 228, 2, 0},
      {"3rd record just inside Size 88", 3, 88, 2, 1},
      {"NumC 255, 8th record", 255, 228, 7, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<CompCar> cars;
    for (std::size_t i = 0; i < 8; ++i)
      cars.push_back(carAt(static_cast<byte>(20 + i), 0, 100 * kMetre, 0));
    cars[c.viewed] = carAt(7, 100 * kMetre, 0, 0);
    IS_MCI full = reportOf(cars);
    // The whole packet first: the viewed car is read where it stands, and
    // its bytes stay behind in the program's buffer for the cut packet.
    std::vector<SimPacket> moves = movesFor(full);
    ASSERT_EQ(1u, moves.size());
    EXPECT_EQ(moveBytes({0, 0, 0}, 16366, 0, 10.0f), moves[0].bytes);

    IS_MCI cut = full;
    cut.NumC = c.numC;
    cut.Size = c.size;
    moves = movesFor(cut);
    ASSERT_EQ(c.moves, moves.size());
    if (c.moves == 1) {
      EXPECT_EQ(moveBytes({0, 0, 0}, 16366, 0, 10.0f), moves[0].bytes);
    }
  }
}

TEST_F(TrackingTest, FollowsACarRoundByRound) {
  // Off the origin and off whole metres, so that a camera stepped toward
  // the car and not put back would show.
  const Vec placed = {10 * kMetre + 3, -20 * kMetre + 5, 20 * kMetre};
  place(placed);
  track(10);  // in the second packet of each round
  CarPath path(12);
  // Car 10's heading from the placed point at each report round, worked by
  // hand from its place in the stand-in's model: the arctangent of the
  // differences, times -182.04445 and 57.2337, in 16 bits. At 0 s the car
  // stands at (0, 150 m): 176.6 degrees, -32120, sent as 33416.
  ASSERT_EQ(0, path.position(10, 0).x);
  ASSERT_EQ(9830400, path.position(10, 0).y);
  const struct {
    std::uint32_t time;
    word heading;
  } rounds[] = {
      {0, 33416},    {500, 40397},  {1000, 44569}, {1500, 47270},
      {2000, 49527}, {2500, 52043}, {3000, 55958}, {3500, 63894},
      {4000, 7789},  {4500, 12718}, {5000, 15592}, {5500, 17999},
  };
  std::size_t from = sim_.packetCount();
  for (const auto& round : rounds) {
    std::vector<IS_MCI> reports = path.reportRound(round.time);
    ASSERT_EQ(2u, reports.size());
    for (const IS_MCI& mci : reports)
      ASSERT_TRUE(sim_.sendRecord(mci));
  }
  barrier();
  std::vector<SimPacket> moves = packetsFrom(from, isMove);
  ASSERT_EQ(std::size(rounds), moves.size());
  for (std::size_t i = 0; i < moves.size(); ++i) {
    SCOPED_TRACE(rounds[i].time);
    IS_CPP move = moves[i].as<IS_CPP>();
    EXPECT_EQ(32, moves[i].size());
    EXPECT_EQ(placed.x, move.Pos.x);
    EXPECT_EQ(placed.y, move.Pos.y);
    EXPECT_EQ(placed.z, move.Pos.z);
    EXPECT_EQ(900, move.Time);
    EXPECT_EQ(0, move.R);
    EXPECT_EQ(8, move.Flags);
    // Turned toward car 10, not toward the car in its place in the first
    // packet.
    EXPECT_EQ(rounds[i].heading, move.H);
  }
}

}  // namespace
