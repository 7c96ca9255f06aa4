// CarPath is the stand-in simulator's model of cars on a track: cars with
// PLIDs 1..N lapping a closed path, an ellipse 600 m by 300 m round the
// origin whose height rises and falls twice a lap. Given the replay time it
// says where each car is, and builds the IS_MCI packets that report them.
//
// The model is a pure function of the replay time: no clock, no state, so a
// paused replay reports the same positions for as long as it stays paused,
// and a seek lands the cars where they belong.
#ifndef SHOTWRIGHT_STANDIN_CARS_H_
#define SHOTWRIGHT_STANDIN_CARS_H_

#include <cstdint>
#include <vector>

#include "insim.h"

class CarPath {
 public:
  // PLIDs are bytes, so at most 255 cars; |cars| is held to 0..255.
  explicit CarPath(int cars);

  int cars() const { return cars_; }

  // The record of car |plid| (1..cars()) at |replayHundredths|: PLID,
  // position X/Y/Z in 1/65536 m, Node, Lap, race Position, Speed, Direction
  // and Heading. A PLID outside 1..cars() gives a zeroed record.
  CompCar car(int plid, std::uint32_t replayHundredths) const;

  // The car's position alone, 1/65536 m.
  Vec position(int plid, std::uint32_t replayHundredths) const;

  // One report round: every car, in PLID order, eight to a packet. Each
  // packet's Size ends after its last car (4 + 28 * NumC) and the records
  // past NumC are zero. No cars: no packets. StandInSim::sendRecord sends
  // each at its Size.
  std::vector<IS_MCI> reportRound(std::uint32_t replayHundredths) const;

  // Path geometry, metres, and the lap time of car 1 in hundredths.
  static constexpr double kSemiAxisX = 300.0;
  static constexpr double kSemiAxisY = 150.0;
  static constexpr double kBaseHeight = 6.0;
  static constexpr double kHeightSwing = 4.0;  // height in 2..10 m
  static constexpr std::uint32_t kLapHundredths = 6000;

 private:
  // Laps covered by car |plid| at |replayHundredths|: whole laps plus the
  // fraction of the current one.
  double progress(int plid, std::uint32_t replayHundredths) const;

  int cars_;  // number of cars, PLIDs 1..cars_
};

#endif  // SHOTWRIGHT_STANDIN_CARS_H_
