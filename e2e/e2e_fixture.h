// The fixture the end-to-end tests share: the real shotwright executable
// connected to a stand-in simulator that models the replay, and the waits
// and filters the tests read its packets and console with.
#ifndef SHOTWRIGHT_E2E_FIXTURE_H_
#define SHOTWRIGHT_E2E_FIXTURE_H_

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "insim_ids.h"
#include "insim_util.h"
#include "packet_builders.h"
#include "process_runner.h"
#include "replay_model.h"

inline constexpr std::uint16_t kPort = 29999;
inline constexpr int kWait = 5000;  // generous: the machine may be loaded
// How long a started program may take to connect. A program started under an
// emulator (Wine) can take several seconds while the emulator is busy
// ending the previous test's program.
inline constexpr int kConnectWait = 20000;

// The program run by a test. A sanitizer's report in its standard error
// fails the running test when the object goes, so that a sanitized build of
// the program cannot fail quietly in a test that does not look at its exit
// status.
class DirectorProcess : public ProcessRunner {
 public:
  ~DirectorProcess() {
    stop();
    std::string report = sanitizerReport();
    if (!report.empty())
      ADD_FAILURE() << "the program's sanitizer reported:\n" << report;
  }
};

// The bytes a saved camera made from view |seed| goes back with: as
// captured, with the saved camera's ReqI and the transition time.
inline std::vector<std::uint8_t> cameraBytes(std::uint32_t seed,
                                             word time = 0) {
  IS_CPP cpp = makeView(seed);
  cpp.ReqI = kSavedCameraReqI;
  cpp.Time = time;
  return bytesOf(&cpp, sizeof(cpp));
}

// The camera button text, written out here rather than taken from the
// program.
inline std::string camText(int i, std::uint32_t stamp, bool current) {
  std::uint32_t seconds = stamp / 100;
  return "cam " + std::string(current ? "^5" : "^1") + std::to_string(i) +
         " ^3at " + std::to_string(stamp) + "^4(" +
         std::to_string(seconds / 60 % 60) + "min" +
         std::to_string(seconds % 60) + "^4)";
}

// The texts of |buttons|, in order.
inline std::vector<std::string> texts(const std::vector<IS_BTN>& buttons) {
  std::vector<std::string> out;
  for (const IS_BTN& b : buttons)
    out.push_back(textOf(b.Text, sizeof(b.Text)));
  return out;
}

// A filter: the saved camera made from view |seed|, sent back.
inline std::function<bool(const SimPacket&)> isCameraSendOf(
    std::uint32_t seed) {
  return [seed](const SimPacket& p) {
    return isCameraSend(p) && p.as<IS_CPP>().Pos.x == makeView(seed).Pos.x;
  };
}

// What the program sends whatever else happens: the ticks' requests, the
// answers to the test's keep-alives and the request for the state that
// follows the greeting.
inline bool isBackground(const SimPacket& p) {
  return isReplayTimeRequest(p) || p.isTiny(TINY_NONE) ||
         (p.isTiny(TINY_SST) && p.reqi() == kStateReqI);
}

// A program connected to a stand-in that models the replay.
class DirectorTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sim_.listen(kPort));
    program_ = std::make_unique<DirectorProcess>();
    if (!workingDirectory_.empty())
      program_->setWorkingDirectory(workingDirectory_);
    ASSERT_TRUE(program_->start());
    ASSERT_TRUE(sim_.accept(kConnectWait));
    // Start-up ends with the greeting; the timer runs from then on.
    ASSERT_GE(
        sim_.waitFor([](const SimPacket& p) { return p.type() == ISP_MSL; },
                     kWait),
        0);
    ASSERT_GE(program_->waitForLine(
                  "Its happening! Connected to LFS 0.7F, InSim ver. 5", kWait),
              0);
  }

  void TearDown() override {
    if (program_ == nullptr)
      return;
    program_.reset();  // kills it, so the stand-in's reader ends
    sim_.waitForPeerClose(kWait);
  }

  // Sets the replay time and waits until the program has it: the answer to
  // one replay-time request is sent before the next request is read.
  void syncReplayTime(std::uint32_t t) {
    model_.setReplayTime(t);
    long first = sim_.waitFor(isReplayTimeRequest, kWait, sim_.packetCount());
    ASSERT_GE(first, 0);
    ASSERT_GE(sim_.waitFor(isReplayTimeRequest, kWait, first + 1), 0);
  }

  // Waits until every packet and console line that the program wrote in
  // answer to what the stand-in sent so far has been recorded: a keep-alive
  // is answered by the program only after it has handled every packet
  // before it, and its console lines reach the pipe as they are written.
  void barrier() {
    std::size_t from = sim_.packetCount();
    ASSERT_TRUE(sim_.sendRecord(makeTiny(0, TINY_NONE)));
    // Twice the usual wait: a flood of packets may stand before it.
    ASSERT_GE(
        sim_.waitFor([](const SimPacket& p) { return p.isTiny(TINY_NONE); },
                     2 * kWait, from),
        0);
    program_->drainConsole();
  }

  // Waits until the console holds at least |count| lines.
  void waitForLines(std::size_t count) {
    if (count > 0) {
      ASSERT_GE(program_->waitForLine([](const std::string&) { return true; },
                                      kWait, count - 1),
                0);
    }
  }

  // Sends a chat command and waits for its log line and its packets; returns
  // the index of its line.
  long command(const std::string& text) {
    std::size_t from = program_->lineCount();
    EXPECT_TRUE(sendMso(sim_, text));
    long at = program_->waitForLine("IS_MSO textmessage:" + text, kWait, from);
    EXPECT_GE(at, 0) << text;
    barrier();
    return at;
  }

  // Files a camera with view |seed| at replay time |t| as a new camera.
  void capture(std::uint32_t seed, std::uint32_t t) {
    syncReplayTime(t);
    std::size_t from = program_->lineCount();
    ASSERT_TRUE(sendCpp(sim_, 0, makeView(seed)));
    ASSERT_GE(program_->waitForLine("SAVING CAMERA", kWait, from), 0);
    barrier();
  }

  // Sends |count| new cameras at once, all at the current replay time, and
  // waits until every one is filed.
  void captureMany(int count) {
    std::size_t from = program_->lineCount();
    for (int i = 0; i < count; ++i)
      ASSERT_TRUE(sendCpp(sim_, 0, makeView(static_cast<std::uint32_t>(i))));
    int seen = 0;
    std::size_t at = from;
    while (seen < count) {
      long i = program_->waitForLine("SAVING CAMERA", kWait, at);
      ASSERT_GE(i, 0) << "only " << seen << " of " << count << " filed";
      at = static_cast<std::size_t>(i) + 1;
      ++seen;
    }
    barrier();
  }

  // Files |count| new cameras in paused play mode, where a capture sends
  // only a clear packet, and stays there.
  void captureManyPaused(int count) {
    command("play");
    ASSERT_TRUE(sendSta(sim_, kStaPaused, 0, 1.0f));
    ASSERT_GE(program_->waitForLine("paused!", kWait), 0);
    captureMany(count);
  }

  // Waits for a redraw that starts at or after |from| and ends with the
  // button of camera |last| (-1: the new-camera button); returns the
  // buttons it sent.
  std::vector<IS_BTN> waitForPanel(std::size_t from, int last) {
    barrier();
    long clear = sim_.waitFor(isClear, kWait, from);
    EXPECT_GE(clear, 0);
    if (clear < 0)
      return {};
    byte lastId = last < 0 ? kNewCameraClickID : static_cast<byte>(last);
    long end = sim_.waitFor(
        [&](const SimPacket& p) {
          return isButton(p) && p.as<IS_BTN>().ClickID == lastId;
        },
        kWait, static_cast<std::size_t>(clear));
    EXPECT_GE(end, 0);
    std::vector<IS_BTN> buttons;
    std::vector<SimPacket> all = sim_.packets();
    // Each tick of play mode that sends a camera clears the panel too, with
    // no button after it, and one may come between |from| and the redraw:
    // the redraw begins at the last clear before its last button.
    for (long i = end; i > clear; --i) {
      if (isClear(all[static_cast<std::size_t>(i)])) {
        clear = i;
        break;
      }
    }
    for (std::size_t i = static_cast<std::size_t>(clear) + 1;
         i < all.size() && !isClear(all[i]); ++i) {
      if (isButton(all[i]))
        buttons.push_back(all[i].as<IS_BTN>());
    }
    return buttons;
  }

  // Packets from |from| on that match |pred|.
  std::vector<SimPacket> packetsFrom(
      std::size_t from, const std::function<bool(const SimPacket&)>& pred) {
    std::vector<SimPacket> all = sim_.packets();
    std::vector<SimPacket> out;
    for (std::size_t i = from; i < all.size(); ++i) {
      if (pred(all[i]))
        out.push_back(all[i]);
    }
    return out;
  }

  std::vector<std::string> linesFrom(std::size_t from) {
    std::vector<std::string> all = program_->lines();
    return std::vector<std::string>(
        all.begin() + static_cast<long>(std::min(from, all.size())), all.end());
  }

  StandInSim sim_;
  ReplayModel model_{&sim_};
  std::unique_ptr<DirectorProcess> program_;
  // Where SetUp starts the program; empty: a fresh folder of its own.
  std::string workingDirectory_;
};

#endif  // SHOTWRIGHT_E2E_FIXTURE_H_
