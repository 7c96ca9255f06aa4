// The fixture for end-to-end tests against the stand-in's whole world: the
// real shotwright executable connected to a StandInWorld on port 29999 that
// plays a replay, moves its camera, drives its cars and sends car reports
// only as the program asks, as the simulator does. A thread pumps the world
// every few milliseconds; tests act as the user (chat, pause, view) and read
// the world's timeline and status.
#ifndef SHOTWRIGHT_WORLD_FIXTURE_H_
#define SHOTWRIGHT_WORLD_FIXTURE_H_

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "e2e_fixture.h"
#include "sockcompat.h"
#include "standin_world.h"

class WorldSessionTest : public ::testing::Test {
 protected:
  // The world's settings; a test may change them before SetUp runs.
  WorldOptions options_;
  // Where the replay stands when the program connects, in hundredths, once
  // the world is made: a program that joins a race under way has seen none
  // of it before.
  virtual std::uint32_t joinAt() const { return 0; }

  void SetUp() override {
    ASSERT_TRUE(sim_.listen(kPort));
    world_ = std::make_unique<StandInWorld>(&sim_, options_);
    if (joinAt() != 0)
      world_->seek(joinAt());
    ASSERT_TRUE(program_.start());
    ASSERT_TRUE(sim_.accept(kConnectWait));
    pump_ = std::thread([this] {
      while (!stop_) {
        std::string why;
        if (!world_->pump(&why)) {
          std::lock_guard<std::mutex> lock(failureMu_);
          failure_ = why;
          return;
        }
        sockcompat::sleepMillis(5);
      }
    });
    ASSERT_TRUE(
        waitUntil([this] { return world_->status().connected; }, kConnectWait));
  }

  void TearDown() override {
    stop_ = true;
    if (pump_.joinable())
      pump_.join();
    // The reader thread calls into the world; it ends before the world.
    sim_.dropConnection();
  }

  // True once |done| holds, polled every 10 ms for at most |timeoutMs|.
  static bool waitUntil(const std::function<bool()>& done, int timeoutMs) {
    auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
      if (std::chrono::steady_clock::now() >= deadline)
        return false;
      sockcompat::sleepMillis(10);
    }
    return true;
  }

  // The folder the program runs in.
  std::filesystem::path folder() const {
    return std::filesystem::path(program_.workingDirectory());
  }

  // Wall ms to allow for |replayCs| of replay at |speed|: its time at that
  // speed, and half a second for each replay second on a loaded machine.
  static int timeoutFor(std::uint32_t replayCs, double speed) {
    constexpr int kSlackPerReplaySecond = 500;
    return static_cast<int>(replayCs * 10 / speed) +
           static_cast<int>(replayCs / 100 + 1) * kSlackPerReplaySecond;
  }

  // Types "/o |text|" and waits for the console line that begins with
  // |beginning| and ends with |ending|; returns it, or "" after |timeoutMs|.
  std::string chatUntil(const std::string& text, const std::string& beginning,
                        const std::string& ending, int timeoutMs) {
    const std::size_t from = program_.lineCount();
    chat(text);
    const long at = program_.waitForLine(
        [&](const std::string& l) {
          return l.starts_with(beginning) && l.ends_with(ending);
        },
        timeoutMs, from);
    EXPECT_GE(at, 0) << "no line \"" << beginning << "...\" after /o " << text;
    return at < 0 ? "" : program_.lines()[static_cast<std::size_t>(at)];
  }

  // Types "/o |text|" and waits until the program has read it.
  void chat(const std::string& text) {
    std::size_t from = program_.lineCount();
    std::string error;
    ASSERT_TRUE(world_->chat(text, &error)) << error;
    ASSERT_GE(program_.waitForLine("IS_MSO textmessage:" + text, kWait, from),
              0);
  }

  // Waits until the replay has moved |hundredths| on from where it is now.
  void letReplayRun(std::uint32_t hundredths) {
    std::uint32_t from = world_->status().replay;
    ASSERT_TRUE(
        waitUntil([&] { return world_->status().replay >= from + hundredths; },
                  static_cast<int>(hundredths) * 10 * 20 + kWait))
        << "the replay stood at " << world_->status().replay;
  }

  // Plays the replay at |speed| until it reaches |hundredths|, allowing
  // |slackPerReplaySecond| wall ms a replay second on top of its time at
  // that speed.
  void playUntil(std::uint32_t hundredths, double speed,
                 int slackPerReplaySecond) {
    std::string error;
    ASSERT_TRUE(world_->setSpeed(speed, &error)) << error;
    std::uint32_t from = world_->status().replay;
    std::uint32_t left = hundredths > from ? hundredths - from : 0;
    int timeoutMs = static_cast<int>(left * 10 / speed) +
                    static_cast<int>(left / 100 + 1) * slackPerReplaySecond;
    ASSERT_TRUE(waitUntil([&] { return world_->status().replay >= hundredths; },
                          timeoutMs))
        << "the replay stood at " << world_->status().replay;
  }

  std::string failure() {
    std::lock_guard<std::mutex> lock(failureMu_);
    return failure_;
  }

  // Entries of the timeline of |kind|, in order.
  std::vector<TimelineEntry> entriesOf(TimelineEntry::Kind kind) const {
    std::vector<TimelineEntry> out;
    for (const TimelineEntry& e : world_->timeline())
      if (e.kind == kind)
        out.push_back(e);
    return out;
  }

  StandInSim sim_;
  std::unique_ptr<StandInWorld> world_;
  DirectorProcess program_;

 private:
  std::atomic<bool> stop_{false};
  std::thread pump_;
  std::mutex failureMu_;
  std::string failure_;  // why the world ended the link
};

#endif  // SHOTWRIGHT_WORLD_FIXTURE_H_
