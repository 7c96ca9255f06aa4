// The long run: the real shotwright executable plays 200 saved cameras back
// against the stand-in simulator's world, whose replay runs several times
// faster than real time, from start to end, several times over, with the
// tracking camera on and car reports at the interval it asks for (every
// 50 ms of wall time, so several a replay second). Every camera must go
// out in order, none skipped, each with the transition time the playback
// rules give it, and the program's memory must stay flat.
//
// About five minutes; labelled `long` and left out of the default run:
//     ctest --preset gcc -L long        (or: make long-run)
// SHOTWRIGHT_LONG_PASSES and SHOTWRIGHT_LONG_SPEED change its length.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <mutex>
#include <thread>

#include "e2e_fixture.h"
#include "standin_world.h"

namespace {

constexpr int kLongWait = 2 * kWait;  // generous: the machine may be loaded
constexpr std::size_t kCameras = 200;

int envInt(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v != nullptr && std::atoi(v) > 0 ? std::atoi(v) : fallback;
}

// Stamps of the cameras, hundredths: short and long gaps, a few too long
// for the 16 bits of a transition time.
std::vector<std::uint32_t> cameraStamps() {
  std::vector<std::uint32_t> stamps;
  std::uint32_t t = 500;
  for (std::size_t i = 0; i < kCameras; ++i) {
    if (i > 0)
      t += i % 50 == 0 ? 5000 : 40 + static_cast<std::uint32_t>(i * 53 % 300);
    stamps.push_back(t);
  }
  return stamps;
}

// The transition time the playback rules give camera |c|, worked out here
// from the rules: the gap in hundredths times 10 times the factor,
// truncated, at most 65535; camera 0 has none before it and cuts at once.
word expectedTime(const std::vector<std::uint32_t>& stamps, std::size_t c,
                  double factor) {
  if (c == 0)
    return 0;
  double ms = static_cast<double>(stamps[c] - stamps[c - 1]) * 10.0 * factor;
  return ms >= 65535.0 ? 65535 : static_cast<word>(ms);
}

// VmRSS and VmHWM of process |pid|, in kB.
bool memoryOf(pid_t pid, long* rss, long* hwm) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string key;
  *rss = *hwm = -1;
  while (in >> key) {
    if (key == "VmRSS:")
      in >> *rss;
    else if (key == "VmHWM:")
      in >> *hwm;
  }
  return *rss > 0 && *hwm > 0;
}

TEST(LongRunTest, TwoHundredCamerasPlayedBackRepeatedly) {
  const int passes = envInt("SHOTWRIGHT_LONG_PASSES", 4);
  const int speed = envInt("SHOTWRIGHT_LONG_SPEED", 8);
  const std::vector<std::uint32_t> stamps = cameraStamps();

  StandInSim sim;
  ASSERT_TRUE(sim.listen(kPort));
  WorldOptions options;
  options.replayLength = stamps.back() + 1000;
  StandInWorld world(&sim, options);

  DirectorProcess program;
  ASSERT_TRUE(program.start());
  ASSERT_TRUE(sim.accept(kLongWait));
  std::atomic<bool> stop{false};
  std::mutex failureMu;
  std::string failureWhy;  // why the world ended the link, under failureMu
  auto failure = [&] {
    std::lock_guard<std::mutex> lock(failureMu);
    return failureWhy;
  };
  std::thread pump([&] {
    while (!stop) {
      std::string why;
      if (!world.pump(&why)) {
        std::lock_guard<std::mutex> lock(failureMu);
        failureWhy = why;
        return;
      }
      sockcompat::sleepMillis(5);
    }
  });
  struct Joiner {
    std::atomic<bool>* stop;
    std::thread* thread;
    ~Joiner() {
      *stop = true;
      thread->join();
    }
  } joiner{&stop, &pump};

  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!world.status().connected) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline);
    sockcompat::sleepMillis(10);
  }
  world.pause();
  std::string error;
  ASSERT_TRUE(world.setSpeed(speed, &error)) << error;

  // The cameras: a replay time and a capture reply in one write, so that
  // nothing comes between them and each is stamped with its own time.
  for (std::size_t i = 0; i < kCameras; ++i) {
    IS_RIP rip = zeroed<IS_RIP>();
    rip.Size = sizeof(IS_RIP);
    rip.Type = ISP_RIP;
    rip.CTime = stamps[i];
    IS_CPP cpp = makeView(static_cast<std::uint32_t>(i));
    cpp.ReqI = 0;
    std::vector<std::uint8_t> bytes(sizeof(rip) + sizeof(cpp));
    std::memcpy(bytes.data(), &rip, sizeof(rip));
    std::memcpy(bytes.data() + sizeof(rip), &cpp, sizeof(cpp));
    ASSERT_TRUE(sim.send(bytes));
  }
  {
    std::size_t at = 0;
    for (std::size_t i = 0; i < kCameras; ++i) {
      long line = program.waitForLine("SAVING CAMERA", kLongWait, at);
      ASSERT_GE(line, 0) << "only " << i << " cameras filed";
      at = static_cast<std::size_t>(line) + 1;
    }
  }

  // Tracking on, at the camera's place, following the viewed car.
  ASSERT_TRUE(world.chat("placecamera", &error)) << error;
  ASSERT_TRUE(world.chat("starttracking", &error)) << error;
  ASSERT_GE(program.waitForLine("msg==starttracking", kLongWait), 0);

  std::vector<long> rssAfterPass;
  std::size_t totalSends = 0;
  std::size_t totalMoves = 0;
  auto started = std::chrono::steady_clock::now();
  for (int pass = 0; pass < passes; ++pass) {
    SCOPED_TRACE("pass " + std::to_string(pass + 1));
    // Back to the start, paused, and the program told so before it plays:
    // it must not decide with the time of the previous pass's end.
    world.seek(0);
    long first = sim.waitFor(isReplayTimeRequest, kLongWait, sim.packetCount());
    ASSERT_GE(first, 0);
    ASSERT_GE(sim.waitFor(isReplayTimeRequest, kLongWait, first + 1), 0);
    sim.clearPackets();
    ASSERT_TRUE(world.chat("play", &error)) << error;
    world.resume();

    // The replay runs to its end, where the world pauses it.
    int passMs = static_cast<int>(options.replayLength * 10 / speed);
    auto end = std::chrono::steady_clock::now() +
               std::chrono::milliseconds(passMs * 3 + 10000);
    for (;;) {
      StandInWorld::Status s = world.status();
      if (s.paused && s.replay >= options.replayLength)
        break;
      ASSERT_LT(std::chrono::steady_clock::now(), end)
          << "replay at " << s.replay;
      ASSERT_EQ("", failure());
      sockcompat::sleepMillis(100);
    }
    ASSERT_TRUE(world.chat("edit", &error)) << error;
    ASSERT_TRUE(program.running());

    // Every camera in order, each index once or more in a row, each send
    // with its transition time.
    std::vector<std::size_t> order;
    std::size_t sends = 0;
    std::size_t moves = 0;
    for (const SimPacket& p : sim.packets()) {
      if (p.type() != ISP_CPP)
        continue;
      IS_CPP cpp = p.as<IS_CPP>();
      if (cpp.ReqI == kTrackingMoveReqI) {
        ++moves;
        continue;
      }
      if (cpp.ReqI != kSavedCameraReqI)
        continue;
      ++sends;
      std::size_t c = static_cast<std::size_t>(cpp.Pos.x - 1) / 65536;
      ASSERT_LT(c, kCameras);
      IS_CPP stored = makeView(static_cast<std::uint32_t>(c));
      EXPECT_EQ(stored.Pos.y, cpp.Pos.y) << "camera " << c;
      EXPECT_EQ(stored.H, cpp.H) << "camera " << c;
      EXPECT_EQ(stored.FOV, cpp.FOV) << "camera " << c;
      EXPECT_TRUE(cpp.Time == expectedTime(stamps, c, 1.5) ||
                  cpp.Time == expectedTime(stamps, c, 2.0))
          << "camera " << c << " sent with Time " << cpp.Time << ", not "
          << expectedTime(stamps, c, 1.5) << " or "
          << expectedTime(stamps, c, 2.0);
      if (order.empty() || order.back() != c)
        order.push_back(c);
    }
    std::vector<std::size_t> all(kCameras);
    for (std::size_t i = 0; i < kCameras; ++i)
      all[i] = i;
    EXPECT_EQ(all, order);
    EXPECT_GT(moves, 1000u) << "tracking moves";
    totalSends += sends;
    totalMoves += moves;

    long rss;
    long hwm;
    ASSERT_TRUE(memoryOf(program.pid(), &rss, &hwm));
    rssAfterPass.push_back(rss);
    std::cout << "pass " << pass + 1 << ": " << sends << " camera sends, "
              << moves << " tracking moves, VmRSS " << rss << " kB, VmHWM "
              << hwm << " kB" << std::endl;
  }
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                     std::chrono::steady_clock::now() - started)
                     .count();
  StandInWorld::Status s = world.status();
  std::cout << passes << " passes of " << kCameras << " cameras at speed "
            << speed << " in " << seconds << " s: " << totalSends
            << " camera sends, " << totalMoves << " tracking moves, "
            << s.keepalivesAnswered << " of " << s.keepalivesSent
            << " keep-alives answered" << std::endl;
  ASSERT_EQ("", failure());
  // Flat: after the first pass has warmed everything up, later passes add
  // nothing of note (a leak per packet would add megabytes).
  ASSERT_FALSE(rssAfterPass.empty());
  EXPECT_LT(rssAfterPass.back() - rssAfterPass.front(), 1024)
      << "VmRSS grew from " << rssAfterPass.front() << " kB to "
      << rssAfterPass.back() << " kB";
}

}  // namespace
