// Records a race while its replay plays: the role (the scan command) hands
// over each report the simulator sends, with the replay time at which it
// came, and takes a RaceLog whenever it wants to write one. A plain value:
// no clock, no lock, no socket.
//
// What the role does:
// - setReplayName() once it knows the replay's name.
// - For each packet, while the replay plays, the record read whole from it
//   (recordFrom(), so a short packet reads as zeros past its end) and the
//   replay time of its arrival: carReports() with the cars of each IS_MCI,
//   in order; newPlayer(), playerToGarage(), playerLeft(), pitLane(),
//   contact() and raceStart() for IS_NPL, IS_PLP, IS_PLL, IS_PLA, IS_CON
//   and IS_RST; lap(), finish(), result() and pitStop() for IS_LAP, IS_FIN,
//   IS_RES and IS_PSF. The logger gathers the cars of a set itself.
// - When the scan ends, log() once more; the answers to the TINY_RES it
//   asks then go into that log (addFinalResult()).
// - While the replay is paused, nothing.
// - replayJumped() as soon as its replay estimate spots a jump, with the
//   time jumped to. A time earlier than the last one recorded is taken as a
//   jump back even when the role says nothing; so is a time more than
//   kLongestQuietCs after the last one, forward.
// - log() for each write, every 30 s and at the end.
//
// Only what plays is recorded. A stretch played again after a jump back
// replaces what was recorded in it, as far as it is played again; a jump
// forward leaves a gap, and RaceLog::covered says which stretches the log
// holds.
#ifndef SHOTWRIGHT_RACE_LOGGER_H_
#define SHOTWRIGHT_RACE_LOGGER_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "insim.h"
#include "race_log.h"

// Sets are kept at most one in each fifth of a second of replay time (the
// first set whose time falls in it), so at most 5 a second: at the
// simulator's report interval and a high replay speed, every set.
constexpr ReplayCs kSetSlotCs = 20;
// Records further apart than this in replay time are taken to lie on two
// sides of a jump: playing at any speed, the simulator reports much more
// often.
constexpr ReplayCs kLongestQuietCs = 1000;
// The most cars kept over all sets, some 80 MB: four hours of 40 cars at
// 5 sets a second. Sets past it are counted, not kept.
constexpr std::size_t kMostKeptCars = 40 * 5 * 3600 * 4;

class RaceLogger {
 public:
  RaceLogger();

  void setReplayName(const std::string& bytes) { replay_ = bytes; }

  // Each record at replay time |now|. Returns false when it is not
  // recorded: |now| is no replay time (race_log.h). A set of cars is kept
  // (the 5-a-second rule permitting) when its kCciLast car comes; cars
  // with neither mark outside a set are a set of their own, but for the
  // rest of a set given up.
  bool carReports(ReplayCs now, const CompCar* cars, std::size_t count);
  bool newPlayer(ReplayCs now, const IS_NPL& npl);
  bool playerToGarage(ReplayCs now, const IS_PLP& plp);
  bool playerLeft(ReplayCs now, const IS_PLL& pll);
  bool pitLane(ReplayCs now, const IS_PLA& pla);
  bool contact(ReplayCs now, const IS_CON& con);
  bool raceStart(ReplayCs now, const IS_RST& rst);
  bool lap(ReplayCs now, const IS_LAP& lap);
  bool finish(ReplayCs now, const IS_FIN& fin);
  // A result the log holds already (the same car, place, times, laps and
  // confirmation, not replaced since) is not recorded again, but is no
  // refusal: the simulator tells each result as it comes and again in
  // every answer to TINY_RES.
  bool result(ReplayCs now, const IS_RES& res);
  bool pitStop(ReplayCs now, const IS_PSF& psf);

  // The replay jumped to |to|: the stretch being recorded ends, a set being
  // gathered is dropped, and the next record begins a stretch at |to| (at
  // its own time when that is earlier, or more than kLongestQuietCs later).
  void replayJumped(ReplayCs to);

  // Everything recorded so far, with its players, track and laps.
  RaceLog log() const;

  // Records refused for their time, and sets not kept: past kMostKeptCars,
  // or given up unfinished.
  std::size_t refused() const { return refused_; }
  std::size_t setsLost() const { return setsLost_; }

 private:
  // Takes the time of a record; false when it is none.
  bool admit(ReplayCs now);
  void openStretch(ReplayCs now);
  void closeStretch();
  // Forgets what holds only while the replay plays on: the set being
  // gathered and each car's yellow flag.
  void forgetPlaying();
  void takeSet(ReplayCs now, const std::vector<CompCar>& cars);
  void addEvent(ReplayCs now, LogEventKind kind, byte plid);
  // Moves whatever main_ holds from |from| on into aside_.
  void splitAt(ReplayCs from);
  // Drops what aside_ holds up to |now|: played again, so replaced.
  void dropReplaced(ReplayCs now);
  // Puts back into main_ what is left in aside_.
  void settle();
  static void appendFrom(const RaceLog& from, std::size_t firstSet,
                         std::size_t firstEvent, RaceLog* to);

  std::string replay_;
  RaceLog main_;   // in time order: all kept but aside_
  RaceLog aside_;  // recorded before, from the open stretch's start on
  std::size_t asideSets_ = 0;    // aside_'s sets replaced already
  std::size_t asideEvents_ = 0;  // aside_'s events replaced already

  bool open_ = false;   // a stretch is being recorded
  TimeSpan stretch_{};  // the open stretch, up to its latest record
  std::optional<ReplayCs> jumpedTo_;
  ReplayCs lastSlot_ = -1;  // the slot of the latest set kept

  std::vector<CompCar> pending_;  // the set being gathered
  bool setOpen_ = false;          // a kCciFirst came, no kCciLast yet
  bool givenUp_ = false;  // the set was given up: the rest of it, up to the
                          // next kCciFirst, is no set of its own
  // Each PLID's yellow flag in the latest set: 1 on, 0 off, -1 not known.
  std::array<std::int8_t, 256> yellow_;

  std::size_t refused_ = 0;
  std::size_t setsLost_ = 0;
};

// Whether |events| hold a result with the members of |res| that a race log
// keeps: the car, its place, its times, its laps and its confirmation.
bool holdsResult(std::span<const LogEvent> events, const IS_RES& res);

// Adds |res|, an answer to the TINY_RES asked as the scan of |log| ended, to
// |log| at the last time it covers, after every event; but not a result
// it holds already. False when it adds nothing: a result held, or a log
// that covers nothing.
bool addFinalResult(RaceLog* log, const IS_RES& res);

#endif  // SHOTWRIGHT_RACE_LOGGER_H_
