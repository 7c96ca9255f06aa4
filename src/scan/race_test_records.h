// Records for the race tests, built field by field from zero as the
// simulator would send them, and a small log builder: the tests of the
// logger, the file, the analysis and the chart share them.
#ifndef SHOTWRIGHT_RACE_TEST_RECORDS_H_
#define SHOTWRIGHT_RACE_TEST_RECORDS_H_

#include <algorithm>
#include <cmath>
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

// The same car moving at |mps| metres a second in |direction|, its nose to
// |heading| (65536 to a turn).
inline CompCar moving(CompCar c, double mps, word direction, word heading) {
  c.Speed = static_cast<word>(std::lround(mps * kSpeedUnitsPerMps));
  c.Direction = direction;
  c.Heading = heading;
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

// A lap of |lapMs| ending |elapsedMs| into the race, the car's |lapsDone|th.
inline IS_LAP lap(byte plid, word lapsDone, std::uint32_t lapMs,
                  std::uint32_t elapsedMs) {
  IS_LAP l = zeroed<IS_LAP>();
  l.Size = sizeof(IS_LAP);
  l.Type = ISP_LAP;
  l.PLID = plid;
  l.LTime = lapMs;
  l.ETime = elapsedMs;
  l.LapsDone = lapsDone;
  return l;
}

inline IS_FIN fin(byte plid, std::uint32_t totalMs, std::uint32_t bestMs,
                  word laps) {
  IS_FIN f = zeroed<IS_FIN>();
  f.Size = sizeof(IS_FIN);
  f.Type = ISP_FIN;
  f.PLID = plid;
  f.TTime = totalMs;
  f.BTime = bestMs;
  f.LapsDone = laps;
  return f;
}

// The result of the car at |position| (1 the winner).
inline IS_RES res(byte plid, int position, std::uint32_t totalMs,
                  std::uint32_t bestMs, word laps,
                  byte confirm = kConfirmConfirmed, byte reqi = 0) {
  IS_RES r = zeroed<IS_RES>();
  r.Size = sizeof(IS_RES);
  r.Type = ISP_RES;
  r.ReqI = reqi;
  r.PLID = plid;
  std::memcpy(r.PName, "Ann", 3);
  std::memcpy(r.CName, "XRT", 3);
  r.TTime = totalMs;
  r.BTime = bestMs;
  r.Confirm = confirm;
  r.LapsDone = laps;
  r.ResultNum = static_cast<byte>(position - 1);
  return r;
}

inline IS_PSF psf(byte plid, std::uint32_t stopMs) {
  IS_PSF p = zeroed<IS_PSF>();
  p.Size = sizeof(IS_PSF);
  p.Type = ISP_PSF;
  p.PLID = plid;
  p.STime = stopMs;
  return p;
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
  LogBuilder& lap(ReplayCs time, const IS_LAP& l) {
    event(time, LogEventKind::kLap, l.PLID);
    log_.events.back().lap = l;
    return *this;
  }
  LogBuilder& finish(ReplayCs time, const IS_FIN& f) {
    event(time, LogEventKind::kFinish, f.PLID);
    log_.events.back().fin = f;
    return *this;
  }
  LogBuilder& result(ReplayCs time, const IS_RES& r) {
    event(time, LogEventKind::kResult, r.PLID);
    log_.events.back().res = r;
    return *this;
  }
  LogBuilder& pitStop(ReplayCs time, const IS_PSF& p) {
    event(time, LogEventKind::kPitStop, p.PLID);
    log_.events.back().psf = p;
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
