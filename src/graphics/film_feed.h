// The feed in film mode: everything from the race log of the plan's race,
// at the replay time: the order, the gaps (from when each car passed the
// same place of the track), the leader's lap, a banner from each event's
// time for kBannerCs, and the result once the winner has crossed the line.
// Foresight is allowed: the log knows what comes.
//
// Pure: made once from a RaceAnalysis, then asked for any replay time.
#ifndef SHOTWRIGHT_FILM_FEED_H_
#define SHOTWRIGHT_FILM_FEED_H_

#include <array>
#include <string>
#include <vector>

#include "feed_message.h"
#include "race_analysis.h"

class FilmFeed {
 public:
  FilmFeed() = default;
  explicit FilmFeed(RaceAnalysis analysis);

  // The message for replay time |time|, the simulator showing car |shown|,
  // in mode |mode|.
  FeedMessage at(ReplayCs time, byte shown, const std::string& mode) const;

  // The banners of the race, in time order.
  const std::vector<FeedBanner>& banners() const { return banners_; }

 private:
  // Where a car was, in nodes from the line at the start (progressOf's
  // measure), from when to when: in time order, the progress rising.
  struct Passing {
    ReplayCs first;  // the first report there
    ReplayCs last;   // the last
    double progress;
  };

  // When car |plid| reached |progress|, between two of its passings; none
  // when its passings do not reach so far, or begin after it.
  std::optional<ReplayCs> timeAt(byte plid, double progress) const;
  // Where car |plid| is at |time|, between two of its passings (the log
  // knows the next); none before its first.
  std::optional<double> progressAt(byte plid, ReplayCs time) const;
  void addBanners();
  std::vector<FeedResultRow> resultAt(ReplayCs time) const;

  RaceAnalysis analysis_;
  std::array<std::vector<Passing>, 256> passings_;
  std::vector<FeedBanner> banners_;
  // When each car crossed the line at its end (or its result came); -1 for
  // none.
  std::array<ReplayCs, 256> crossedAt_{};
  std::array<ReplayCs, 256> retiredAt_{};
  std::array<std::string, 256> names_;  // each car's, as nameOf has it
};

#endif  // SHOTWRIGHT_FILM_FEED_H_
