// Records for the race tests, built field by field from zero as the
// simulator would send them, and a small log builder: the tests of the
// logger, the file, the analysis and the chart share them.
#ifndef SHOTWRIGHT_RACE_TEST_RECORDS_H_
#define SHOTWRIGHT_RACE_TEST_RECORDS_H_

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "insim.h"
#include "insim_ids.h"
#include "insim_util.h"
#include "race_log.h"

namespace race_test {

constexpr std::int32_t kMetre = 65536;
// A speed of exactly 100 m/s in report units (327.68 to 1 m/s).
constexpr word k100Mps = 32768;

// A car report: |plid| at |position|, |x| metres along the world's X.
inline CompCar car(byte plid, byte position, double x = 0, word speed = k100Mps,
                   byte info = 0) {
  CompCar c = zeroed<CompCar>();
  c.PLID = plid;
  c.Position = position;
  c.Info = info;
  c.X = static_cast<std::int32_t>(x * kMetre);
  c.Speed = speed;
  return c;
}

// The same car with its lap and node.
inline CompCar onLap(CompCar c, word lap, word node) {
  c.Lap = lap;
  c.Node = node;
  return c;
}

// |cars| marked as one whole set: the first kCciFirst, the last kCciLast.
inline std::vector<CompCar> wholeSet(std::vector<CompCar> cars) {
  if (!cars.empty()) {
    cars.front().Info |= kCciFirst;
    cars.back().Info |= kCciLast;
  }
  return cars;
}

inline IS_NPL npl(byte plid, const std::string& name, byte reqi = 0) {
  IS_NPL p = zeroed<IS_NPL>();
  p.Size = sizeof(IS_NPL);
  p.Type = ISP_NPL;
  p.ReqI = reqi;
  p.PLID = plid;
  std::memcpy(p.PName, name.data(), std::min(name.size(), sizeof(p.PName)));
  std::memcpy(p.CName, "XRT", 3);
  return p;
}

inline IS_PLL pll(byte plid) {
  IS_PLL p = zeroed<IS_PLL>();
  p.Size = sizeof(IS_PLL);
  p.Type = ISP_PLL;
  p.PLID = plid;
  return p;
}

inline IS_PLP plp(byte plid) {
  IS_PLP p = zeroed<IS_PLP>();
  p.Size = sizeof(IS_PLP);
  p.Type = ISP_PLP;
  p.PLID = plid;
  return p;
}

inline IS_PLA pla(byte plid, byte fact) {
  IS_PLA p = zeroed<IS_PLA>();
  p.Size = sizeof(IS_PLA);
  p.Type = ISP_PLA;
  p.PLID = plid;
  p.Fact = fact;
  return p;
}

// A contact closing at |closing| tenths of a m/s.
inline IS_CON con(byte a, byte b, word closing) {
  IS_CON c = zeroed<IS_CON>();
  c.Size = sizeof(IS_CON);
  c.Type = ISP_CON;
  c.SpClose = closing;
  c.A.PLID = a;
  c.B.PLID = b;
  return c;
}

inline IS_RST rst(byte laps, word nodes, word finish, byte reqi = 0,
                  const char* track = "BL1") {
  IS_RST r = zeroed<IS_RST>();
  r.Size = sizeof(IS_RST);
  r.Type = ISP_RST;
  r.ReqI = reqi;
  r.RaceLaps = laps;
  std::memcpy(r.Track, track, std::min<std::size_t>(std::strlen(track), 6));
  r.NumNodes = nodes;
  r.Finish = finish;
  return r;
}

// A log made by hand, as the logger would make it.
class LogBuilder {
 public:
  LogBuilder& set(ReplayCs time, const std::vector<CompCar>& cars) {
    log_.addSet(time, cars);
    return *this;
  }
  LogBuilder& event(ReplayCs time, LogEventKind kind, byte plid,
                    byte fact = 0) {
    LogEvent e;
    e.time = time;
    e.kind = kind;
    e.plid = plid;
    e.fact = fact;
    log_.events.push_back(e);
    return *this;
  }
  LogBuilder& joined(ReplayCs time, byte plid, const std::string& name,
                     bool listing = false) {
    event(time, LogEventKind::kJoined, plid);
    log_.events.back().npl = npl(plid, name, listing ? 1 : 0);
    log_.events.back().listing = listing;
    return *this;
  }
  LogBuilder& start(ReplayCs time, const IS_RST& r) {
    event(time, LogEventKind::kStart, 0);
    log_.events.back().rst = r;
    log_.events.back().listing = r.ReqI != 0;
    return *this;
  }
  LogBuilder& contact(ReplayCs time, byte a, byte b, word closing) {
    event(time, LogEventKind::kContact, a);
    log_.events.back().con = con(a, b, closing);
    return *this;
  }
  // A stretch recorded from |first| to |last|, both included, as the
  // logger records one and the file writes it.
  LogBuilder& covered(ReplayCs first, ReplayCs last) {
    addCovered(&log_.covered, TimeSpan{first, last + 1});
    return *this;
  }
  // The log, its events in time order, covering from its first set to its
  // last when nothing is said of what it covers.
  RaceLog build() {
    RaceLog log = log_;
    std::stable_sort(
        log.events.begin(), log.events.end(),
        [](const LogEvent& a, const LogEvent& b) { return a.time < b.time; });
    if (log.covered.empty() && !log.sets.empty())
      log.covered = {TimeSpan{log.sets.front().time, log.sets.back().time + 1}};
    describeFromEvents(&log);
    return log;
  }

 private:
  RaceLog log_;
};

}  // namespace race_test

#endif  // SHOTWRIGHT_RACE_TEST_RECORDS_H_
