// The auto director against the stand-in's scripted race: the real program
// films the race with no hand at the keys, and the stand-in judges what its
// screen showed. The race is a pure function of the replay time, so these
// tests read what happened when (battles, the contact, the pit lane) from it.
//
// The replay runs faster than real time where nothing is judged to the
// tenth of a second, and slower around the contact, whose showing is.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "race.h"
#include "viewing.h"
#include "world_fixture.h"

namespace {

using Kind = TimelineEntry::Kind;

// How long a replay second may take on a loaded machine, in wall ms, on top
// of the time it takes at its speed.
constexpr int kSlackPerReplaySecond = 2000;

class AutoTest : public WorldSessionTest {
 protected:
  void SetUp() override {
    options_.race = true;
    WorldSessionTest::SetUp();
  }

  const Race& race() const { return *world_->race(); }

  void playUntil(std::uint32_t hundredths, double speed) {
    WorldSessionTest::playUntil(hundredths, speed, kSlackPerReplaySecond);
  }

  // Types /o auto and waits until auto mode has begun.
  void startAuto() {
    std::size_t from = program_.lineCount();
    chat("auto");
    ASSERT_GE(
        program_.waitForLine(
            [](const std::string& l) { return l.starts_with("auto: on"); },
            kWait, from),
        0);
  }

  // The views the program chose, in order.
  std::vector<TimelineEntry> shots() const {
    std::vector<TimelineEntry> out;
    for (const TimelineEntry& e : entriesOf(Kind::kView))
      if (e.byProgram)
        out.push_back(e);
    return out;
  }
};

TEST_F(AutoTest, FilmsTheRaceAsAViewerWould) {
  startAuto();
  const RaceEvent contact = race().event(RaceEvent::Kind::kContact);
  const RaceEvent pitIn = race().event(RaceEvent::Kind::kPitLane, 1);
  playUntil(contact.time - 100, 3.0);
  // Around the contact at half speed, so that the 0.2 s of replay it has to
  // be shown within are 0.4 s of the machine's, more than a loaded machine
  // takes for a tick and a packet each way.
  playUntil(contact.time + 200, 0.5);
  // On past the light touch, which is no incident, and the retirement, into
  // the first pit stop.
  playUntil(pitIn.time + 1000, 4.0);
  ViewingSummary viewing = world_->viewing();
  ASSERT_EQ("", failure());

  EXPECT_EQ(0.0, viewing.pitLaneShownSeconds) << "a car in the pit lane";
  EXPECT_TRUE(viewing.pitLaneCarsShown.empty());

  ASSERT_GT(viewing.actionSeconds, 0.0);
  EXPECT_GE(viewing.actionShare(), 0.8)
      << viewing.actionShownSeconds << " s of " << viewing.actionSeconds
      << " s of battles and incidents on the screen";

  ASSERT_EQ(1u, viewing.incidents.size());
  EXPECT_GE(viewing.incidents[0].shownAfter, 0.0) << "never shown";
  EXPECT_LE(viewing.incidents[0].shownAfter, 0.2);

  // No two switches less than 6 s apart, but for a car that comes into an
  // incident and a car that stops being a candidate. The director counts
  // its 6 s on its own estimate of the replay time, which may stand a tick
  // from the stand-in's; a tenth of a second is allowed for that.
  std::vector<TimelineEntry> chosen = shots();
  ASSERT_GE(chosen.size(), 3u) << "the director hardly switched";
  for (std::size_t i = 1; i < chosen.size(); ++i) {
    const TimelineEntry& before = chosen[i - 1];
    const TimelineEntry& now = chosen[i];
    if (now.replay - before.replay >= 600 - 10)
      continue;
    RaceMoment moment = race().at(now.replay);
    const RaceCar* left = moment.car(before.plid);
    bool incident =
        moment.inIncident(now.plid) && !moment.inIncident(before.plid);
    bool gone = left == nullptr || left->inPitLane;
    EXPECT_TRUE(incident || gone)
        << "switch to PLID " << int{now.plid} << " at " << now.replay
        << " came " << (now.replay - before.replay)
        << " hundredths after the one to PLID " << int{before.plid};
  }
}

TEST_F(AutoTest, APreferredDriverGetsMoreScreenTime) {
  // The same stretch of the race twice, the second time with Ivy Laurent
  // (PLID 10) preferred: a mid-field car whose battles run through it, from
  // the grid on.
  constexpr byte kIvy = 10;
  constexpr std::uint32_t kStretchEnd = 4000;
  startAuto();
  playUntil(kStretchEnd, 4.0);
  const double without = world_->viewing().screenTime(kIvy);

  std::string error;
  ASSERT_TRUE(world_->setSpeed(1.0, &error)) << error;
  world_->seek(0);
  chat("prefer Ivy");
  ASSERT_GE(program_.waitForLine("IS_MSO textmessage:prefer Ivy", kWait), 0);
  playUntil(kStretchEnd, 4.0);
  const double with = world_->viewing().screenTime(kIvy) - without;
  EXPECT_GT(with, without) << "Ivy was on the screen " << without
                           << " s without the preference, " << with
                           << " s with it";
  ASSERT_EQ("", failure());
}

TEST_F(AutoTest, ALockHoldsThroughTheRace) {
  // Tomas Berg (PLID 9) is locked before his contact with Ruth Okafor: the
  // incident must not take the camera off him.
  constexpr byte kTomas = 9;
  startAuto();
  playUntil(300, 4.0);
  // The replay plays on while the lock travels to the program, so the shot
  // it causes may fall anywhere after this moment, or never come, where the
  // camera was on Tomas already.
  const std::uint32_t lockSent = world_->status().replay;
  chat("lock Tomas");
  const RaceEvent contact = race().event(RaceEvent::Kind::kContact);
  playUntil(contact.time + 800, 4.0);

  ASSERT_TRUE(
      waitUntil([&] { return world_->status().viewPlid == kTomas; }, kWait));
  const std::vector<TimelineEntry> chosen = shots();
  auto after =
      std::find_if(chosen.begin(), chosen.end(),
                   [&](const TimelineEntry& s) { return s.replay > lockSent; });
  auto onTomas = std::find_if(after, chosen.end(), [&](const TimelineEntry& s) {
    return s.plid == kTomas;
  });
  if (onTomas == chosen.end()) {
    // No shot of Tomas after the lock: he must have been on the screen
    // already, and stayed there.
    ASSERT_NE(after, chosen.begin()) << "Tomas was never shown";
    EXPECT_EQ(kTomas, std::prev(after)->plid);
    EXPECT_EQ(after, chosen.end()) << "the lock let go at " << after->replay;
  }
  for (auto shot = onTomas; shot != chosen.end(); ++shot)
    EXPECT_EQ(kTomas, shot->plid) << "the lock let go at " << shot->replay;
  EXPECT_EQ(kTomas, world_->status().viewPlid);

  // Released, the director chooses again.
  std::size_t from = program_.lineCount();
  chat("lock");
  playUntil(world_->status().replay + 800, 4.0);
  EXPECT_GE(program_.waitForLine(
                [](const std::string& l) {
                  return l.starts_with("auto: ") && l.find(" P") != l.npos;
                },
                kWait, from),
            0)
      << "no shot after the lock was released";
  ASSERT_EQ("", failure());
}

}  // namespace
