// What the simulator's screen showed of the race, summed up for the
// timeline and for the tests that judge a director by it: screen time per
// car, the switches the program made, the share of the time that something
// worth showing happened (a battle or an incident) during which a car in it
// was on the screen, whether a car in the pit lane was shown, how soon
// after each incident told (a contact of Race::kIncidentSpeed or more) one
// of its cars came on the screen, the jumps of the replay, and for each
// incident and overtake of the race's script how long one of its cars was
// on the screen around it.
//
// A ViewingTally is fed by its owner: watch() for each stretch of replay
// time that passed with a view on the screen, jumped() for each move of the
// replay that skipped the time between, contact() for each contact told to
// the program, look() whenever the view changes, and switched() for each
// switch the program made. It keeps no clock and reads nothing but what it
// is given and the race. Not thread-safe; the world guards it.
//
// The script's events. An incident (a contact of Race::kIncidentSpeed or
// more, a car turning yellow, or a spin) is judged over the window from
// kIncidentBefore before it to kIncidentAfter after, an overtake over the
// one from kOvertakeBefore before to kOvertakeAfter after, each clipped to
// the replay. Of each window the tally keeps which hundredths were played,
// each counted once however often the replay went over it, and in which of
// them one of the event's cars was on the screen. The events listed are
// those whose time lies between the least and the most replay time the
// replay was at, playing or as a jump left or landed: since a jump carries
// the replay from one time to the other, these are the events it played
// through or jumped over, and not those before where it was first seen or
// after where it was last. An event whose moment the replay did not play
// through (it jumped over it, or landed on it) is marked skipped.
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
    // Its name as a person reads it; empty: its PName without the colour
    // codes.
    std::string shown = {};
  };
  struct Incident {
    std::uint32_t time;  // of the contact, hundredths of replay time
    byte a, b;           // the two cars, as in the IS_CON
    // Replay seconds from the contact until one of its cars was on the
    // screen; -1 while none has been within its incident time.
    double shownAfter;
  };

  // An incident or an overtake of the race's script, and how much of the
  // replay around it the screen showed: its window is the replay time from
  // |from| to |to|.
  struct Window {
    enum class Kind {
      kContact,   // a contact of Race::kIncidentSpeed or more
      kYellow,    // a car turning yellow (CCI_YELLOW)
      kOvertake,  // |a| passes |b|
      kSpin,      // |a| spins
    };
    Kind kind;
    std::uint32_t time;      // of the event, hundredths of replay time
    byte a, b;               // kContact: car A and car B; kYellow, kSpin:
                             // the car, and 0; kOvertake: the car passing,
                             // the car passed
    int position;            // kOvertake: |a|'s race position from then on
    std::uint32_t from, to;  // the window, hundredths
    double playedSeconds;    // of the window, played
    double shownSeconds;     // ... with |a| or |b| on the screen
    // The replay never played through the event's moment: it jumped over
    // it, or landed on it.
    bool skipped;

    double windowSeconds() const { return (to - from) / 100.0; }
  };

  double seconds = 0;          // replay seconds played (a jump plays none)
  double freeViewSeconds = 0;  // ... with the free camera on: no car shown
  int jumps = 0;               // seeks that moved the replay, any way
  double jumpedSeconds = 0;    // replay seconds skipped by jumps forward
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
  // The script's incidents and overtakes the replay reached, each in order
  // of time.
  std::vector<Window> incidentWindows;
  std::vector<Window> overtakeWindows;

  // actionShownSeconds over actionSeconds; 1 while nothing happened.
  double actionShare() const;
  // Replay seconds car |plid| was on the screen.
  double screenTime(byte plid) const;
};

class ViewingTally {
 public:
  // The windows around the script's events, hundredths of replay time.
  static constexpr std::uint32_t kIncidentBefore = 300;
  static constexpr std::uint32_t kIncidentAfter = 400;
  static constexpr std::uint32_t kOvertakeBefore = 300;
  static constexpr std::uint32_t kOvertakeAfter = 200;

  // Judges the screen by the race's script; without a race (nullptr),
  // by no script. |race| must outlive the tally.
  explicit ViewingTally(const Race* race);
  // Judges it by |script| instead, a script of |race|'s cars.
  ViewingTally(const Race* race, const std::vector<RaceScriptEvent>& script);

  // Forgets everything: a new program's link begins.
  void reset();
  // |seconds| of replay time passed, ending at |moment| (so from
  // |moment|.time less |seconds|), with car |plid| on the screen, or none
  // when |plid| is 0 (the free camera).
  void watch(const RaceMoment& moment, byte plid, double seconds);
  // The replay moved from replay time |from| to |to| without playing.
  void jumped(std::uint32_t from, std::uint32_t to);
  // The program was told of |contact|, a contact event; a touch lighter
  // than an incident is not counted.
  void contact(const RaceEvent& contact);
  // From |moment| on, car |plid| (0: none) is on the screen.
  void look(const RaceMoment& moment, byte plid);
  // The program switched to another car or camera.
  void switched() { ++summary_.switches; }

  ViewingSummary summary() const;

 private:
  // A window of the script and what of it was played and shown: slot i
  // stands for the hundredth of replay time that ends at window.from + 1
  // + i.
  struct Watched {
    ViewingSummary::Window window;
    std::vector<bool> played;
    std::vector<bool> shown;
  };

  // The window of |kind| around |event|, from |before| before it to
  // |after| after (hundredths), within the replay.
  Watched windowAround(const RaceScriptEvent& event,
                       ViewingSummary::Window::Kind kind, std::uint32_t before,
                       std::uint32_t after) const;
  // The replay went through replay time |time|.
  void reach(std::uint32_t time);
  // The replay time after |from| up to |to| was played with |plid| on the
  // screen.
  void markPlayed(std::uint32_t from, std::uint32_t to, byte plid);
  // The windows the replay reached, as the summary gives them.
  std::vector<ViewingSummary::Window> reached(
      const std::vector<Watched>& windows) const;

  const Race* race_;
  ViewingSummary summary_;
  std::vector<Watched> incidents_;  // the script's, in order of time
  std::vector<Watched> overtakes_;
  bool reachedAny_ = false;  // the replay went through a time
  std::uint32_t reachedFrom_ = 0, reachedTo_ = 0;  // the least and the most
};

#endif  // SHOTWRIGHT_VIEWING_H_
