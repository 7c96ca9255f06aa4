// What the simulator's screen showed of the race, summed up for the
// timeline and for the tests that judge a director by it: screen time per
// car, the switches the program made, the share of the time that something
// worth showing happened (a battle or an incident) during which a car in it
// was on the screen, whether a car in the pit lane was shown, and how soon
// after each incident (a contact of Race::kIncidentSpeed or more) one of its
// cars came on the screen.
//
// A ViewingTally is fed by its owner: watch() for each stretch of replay
// time that passed with a view on the screen, contact() for each contact
// told to the program, look() whenever the view changes, and switched() for
// each switch the program made. It keeps no clock and reads nothing but
// what it is given and the race. Not thread-safe; the world guards it.
#ifndef SHOTWRIGHT_VIEWING_H_
#define SHOTWRIGHT_VIEWING_H_

#include <cstdint>
#include <string>
#include <vector>

#include "insim.h"
#include "race.h"

struct ViewingSummary {
  struct Car {
    byte plid;         // the car
    std::string name;  // its PName, colour codes and all
    double seconds;    // replay seconds it was on the screen
  };
  struct Incident {
    std::uint32_t time;  // of the contact, hundredths of replay time
    byte a, b;           // the two cars, as in the IS_CON
    // Replay seconds from the contact until one of its cars was on the
    // screen; -1 while none has been within its incident time.
    double shownAfter;
  };

  double seconds = 0;          // replay seconds watched
  double freeViewSeconds = 0;  // ... with the free camera on: no car shown
  std::vector<Car> cars;       // every car shown, most screen time first
  int switches = 0;            // changes of car or camera by the program
  // Replay seconds during which a battle or an incident existed, and those
  // of them with a car in one on the screen.
  double actionSeconds = 0;
  double actionShownSeconds = 0;
  // Replay seconds with a car in the pit lane on the screen, and the cars.
  double pitLaneShownSeconds = 0;
  std::vector<byte> pitLaneCarsShown;
  std::vector<Incident> incidents;  // the incidents told, in order

  // actionShownSeconds over actionSeconds; 1 while nothing happened.
  double actionShare() const;
  // Replay seconds car |plid| was on the screen.
  double screenTime(byte plid) const;
};

class ViewingTally {
 public:
  // |race| must outlive the tally.
  explicit ViewingTally(const Race* race) : race_(race) {}

  // Forgets everything: a new program's link begins.
  void reset() { summary_ = ViewingSummary(); }
  // |seconds| of replay time passed, ending at |moment|, with car |plid| on
  // the screen, or none when |plid| is 0 (the free camera).
  void watch(const RaceMoment& moment, byte plid, double seconds);
  // The program was told of |contact|, a contact event; a touch lighter
  // than an incident is not counted.
  void contact(const RaceEvent& contact);
  // From |moment| on, car |plid| (0: none) is on the screen.
  void look(const RaceMoment& moment, byte plid);
  // The program switched to another car or camera.
  void switched() { ++summary_.switches; }

  const ViewingSummary& summary() const { return summary_; }

 private:
  const Race* race_;
  ViewingSummary summary_;
};

#endif  // SHOTWRIGHT_VIEWING_H_
