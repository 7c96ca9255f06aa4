#include "race_generator.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "insim_ids.h"
#include "insim_util.h"
#include "race_logger.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kLapMetres = 4000;
constexpr int kNodes = 400;
constexpr ReplayCs kReportCs = 5;    // 20 reports a second of replay
constexpr ReplayCs kStartCs = 1000;  // the lights go out at 0:10
constexpr double kPitLaneIn = 0.90;  // of a lap
constexpr double kPitLaneOut = 0.98;
constexpr double kPitSpeed = 20;  // m/s
constexpr ReplayCs kPitStopCs = 1500;

// Numbers that come out the same with every compiler (splitmix64).
class Numbers {
 public:
  explicit Numbers(std::uint64_t seed) : state_(seed) {}
  double unit() {  // in [0, 1)
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return static_cast<double>(z >> 11) / 9007199254740992.0;
  }

 private:
  std::uint64_t state_;
};

struct Car {
  byte plid;
  double pace;       // m/s
  double progress;   // metres from the start line, lap 1 begins at 0
  double speed = 0;  // m/s, now
  int pitLap;        // the lap it stops at the end of
  bool inPitLane = false;
  ReplayCs stoppedUntil = 0;  // standing in its box, or spun
  bool pitted = false;
  bool yellow = false;
  bool gone = false;
  bool finished = false;
  ReplayCs attackUntil = 0;  // making a move on the car ahead
  int lapsDone = 0;
  ReplayCs lapFrom = 0;  // when its lap began
  std::uint32_t bestMs = 0;
  std::uint32_t totalMs = 0;  // its race time, once finished
  bool stopTold = false;      // IS_PSF sent for its stop
  // A spin: from |spinFrom| the car slides for kSpinCs, its nose turning
  // away from its motion, down to |spinSpeed| (0: stopped, under a yellow
  // flag for a while).
  ReplayCs spinFrom = -1;
  double spinSpeed = 0;
};

constexpr ReplayCs kSpinCs = 250;
constexpr double kSpinTurnPerCs = 65536.0 * 1.2 / kSpinCs;  // 1.2 turns

// The loop: a wobbly ellipse, some 4 km round, in metres.
void pointAt(double progress, double* x, double* y) {
  const double a = 2 * kPi * progress / kLapMetres;
  *x = 700 * std::cos(a) + 120 * std::cos(3 * a);
  *y = 450 * std::sin(a) + 80 * std::sin(2 * a);
}

word angleAt(double progress) {
  double x0, y0, x1, y1;
  pointAt(progress, &x0, &y0);
  pointAt(progress + 1, &x1, &y1);
  // 0 along +Y, anticlockwise seen from above.
  const double a = std::atan2(-(x1 - x0), y1 - y0);
  return static_cast<word>(
      static_cast<std::int64_t>(std::lround(a / (2 * kPi) * 65536)) & 0xFFFF);
}

CompCar report(const Car& c, byte position, ReplayCs now) {
  CompCar r = zeroed<CompCar>();
  const double lapped = std::max(c.progress, -kLapMetres + 1);
  const int lap = lapped < 0 ? 0 : static_cast<int>(lapped / kLapMetres) + 1;
  const double along = std::fmod(lapped + kLapMetres, kLapMetres);
  r.Node = static_cast<word>(along / kLapMetres * kNodes) % kNodes;
  r.Lap = static_cast<word>(lap);
  r.PLID = c.plid;
  r.Position = position;
  r.Info = c.yellow ? kCciYellow : 0;
  double x, y;
  pointAt(c.progress, &x, &y);
  if (c.inPitLane)
    y -= 12;  // the lane runs beside the track
  r.X = static_cast<std::int32_t>(x * kUnitsPerMetre);
  r.Y = static_cast<std::int32_t>(y * kUnitsPerMetre);
  r.Z = static_cast<std::int32_t>(3 * std::sin(c.progress / 300) *
                                  kUnitsPerMetre);
  r.Speed = static_cast<word>(std::min(c.speed * kSpeedUnitsPerMps, 65535.0));
  r.Direction = angleAt(c.progress);
  r.Heading = r.Direction;
  if (c.spinFrom >= 0 && now >= c.spinFrom && now < c.spinFrom + kSpinCs) {
    r.Heading = static_cast<word>(
        (r.Direction +
         static_cast<std::int64_t>((now - c.spinFrom) * kSpinTurnPerCs)) &
        0xFFFF);
  }
  return r;
}

IS_PLA pitLane(byte plid, byte fact) {
  IS_PLA p = zeroed<IS_PLA>();
  p.Size = sizeof(IS_PLA);
  p.Type = ISP_PLA;
  p.PLID = plid;
  p.Fact = fact;
  return p;
}

IS_NPL joining(byte plid, const std::string& name) {
  IS_NPL p = zeroed<IS_NPL>();
  p.Size = sizeof(IS_NPL);
  p.Type = ISP_NPL;
  p.PLID = plid;
  p.UCID = plid;
  std::memcpy(p.PName, name.data(), std::min(name.size(), sizeof(p.PName) - 1));
  std::memcpy(p.CName, plid % 3 ? "FXR" : "XRR", 3);
  return p;
}

}  // namespace

RaceLog generateRace(const GeneratedRaceShape& shape) {
  Numbers numbers(shape.seed);
  RaceLogger recorder;
  recorder.setReplayName("Generated race of " + std::to_string(shape.cars) +
                         " cars");
  const ReplayCs end = kStartCs + static_cast<ReplayCs>(shape.minutes) * 6000;
  // Laps that the leader finishes some 40 s before the end.
  const int laps = std::clamp(
      static_cast<int>((end - kStartCs - 4000) / 100.0 * 46 / kLapMetres), 1,
      250);

  std::vector<Car> cars;
  static const char* const kFirst[] = {"Ann", "Bob", "Cy",  "Di",  "Ed",
                                       "Flo", "Gus", "Hal", "Ivy", "Jo"};
  for (int i = 0; i < shape.cars; ++i) {
    Car c{};
    c.plid = static_cast<byte>(i + 1);
    // Faster cars start ahead, mostly.
    c.pace = 48 - 6.0 * (i + 6 * numbers.unit()) / (shape.cars + 6);
    c.progress = -8.0 * (i + 1);  // on the grid behind the line
    c.pitLap = std::max(1, laps / 2 + static_cast<int>(numbers.unit() * 6) - 3);
    cars.push_back(c);
  }
  IS_RST start = zeroed<IS_RST>();
  start.Size = sizeof(IS_RST);
  start.Type = ISP_RST;
  start.RaceLaps = static_cast<byte>(laps);
  start.NumP = static_cast<byte>(shape.cars);
  std::memcpy(start.Track, "GEN1", 4);
  start.NumNodes = kNodes;
  start.Finish = 0;

  // The spins: one that stops under a yellow flag, and a few that carry on.
  const ReplayCs spinAt = kStartCs + (end - kStartCs) / 5;
  const std::size_t spinner = cars.size() / 3;
  cars[spinner].spinFrom = spinAt;
  for (int k = 1; k <= 3 && static_cast<std::size_t>(k * 7) < cars.size();
       ++k) {
    Car& c = cars[static_cast<std::size_t>(k * 7) % cars.size()];
    if (&c == &cars[spinner])
      continue;
    c.spinFrom = kStartCs + (end - kStartCs) * (2 * k + 1) / 9 + k * 130;
    c.spinSpeed = 8;
  }
  const ReplayCs retireAt = kStartCs + (end - kStartCs) * 3 / 5;
  const ReplayCs gapFrom = kStartCs + (end - kStartCs) * 2 / 5;
  const ReplayCs gapTo = gapFrom + 12000;
  const std::size_t retirer = cars.size() * 2 / 3;
  bool leaderFinished = false;

  std::vector<std::size_t> order(cars.size());
  std::vector<CompCar> reports;
  for (ReplayCs t = 0; t <= end; t += kReportCs) {
    const bool playing = !shape.withGap || t < gapFrom || t >= gapTo;
    if (shape.withGap && t == gapTo)
      recorder.replayJumped(t);
    if (t == 0) {
      for (const Car& c : cars) {
        const int i = c.plid - 1;
        recorder.newPlayer(t, joining(c.plid, std::string(i % 4 ? "^7" : "^1") +
                                                  kFirst[i % 10] + " " +
                                                  std::to_string(100 + i * 7)));
      }
    }
    if (t == kStartCs && playing)
      recorder.raceStart(t, start);
    const double dt = kReportCs / 100.0;
    for (std::size_t i = 0; i < cars.size(); ++i) {
      Car& c = cars[i];
      if (c.gone)
        continue;
      if (t < kStartCs) {
        c.speed = 0;
        continue;
      }
      const double along = std::fmod(std::max(c.progress, 0.0), kLapMetres);
      const int lap =
          c.progress < 0 ? 0 : static_cast<int>(c.progress / kLapMetres) + 1;
      // The pit lane, once, at the end of its lap.
      if (!c.pitted && !c.finished && lap == c.pitLap &&
          along >= kPitLaneIn * kLapMetres && !c.inPitLane) {
        c.inPitLane = true;
        if (playing)
          recorder.pitLane(t, pitLane(c.plid, kPitLaneEnter));
      }
      if (c.inPitLane && !c.pitted &&
          along >= (kPitLaneIn + kPitLaneOut) / 2 * kLapMetres) {
        c.pitted = true;
        c.stoppedUntil = t + kPitStopCs;
      }
      if (c.pitted && !c.stopTold && t >= c.stoppedUntil) {
        c.stopTold = true;
        IS_PSF p = zeroed<IS_PSF>();
        p.Size = sizeof(IS_PSF);
        p.Type = ISP_PSF;
        p.PLID = c.plid;
        p.STime = static_cast<std::uint32_t>(kPitStopCs * 10);
        if (playing)
          recorder.pitStop(t, p);
      }
      if (c.inPitLane && c.pitted && t >= c.stoppedUntil &&
          (along >= kPitLaneOut * kLapMetres || along < 100)) {
        c.inPitLane = false;
        if (playing)
          recorder.pitLane(t, pitLane(c.plid, kPitLaneExit));
      }
      // The spinner's spin ends stopped where it is dangerous, for eight
      // seconds.
      if (i == spinner && t == spinAt + kSpinCs)
        c.stoppedUntil = t + 800;
      c.yellow =
          i == spinner && t >= spinAt + kSpinCs && t < spinAt + kSpinCs + 800;
      // A retirement: crawling under a yellow flag, then gone.
      if (i == retirer && t >= retireAt) {
        c.yellow = true;
        if (t >= retireAt + 1000) {
          c.gone = true;
          IS_PLL p = zeroed<IS_PLL>();
          p.Size = sizeof(IS_PLL);
          p.Type = ISP_PLL;
          p.PLID = c.plid;
          if (playing)
            recorder.playerLeft(t, p);
          continue;
        }
      }
      double v = c.pace;
      // Close behind a slower car a car is held up, until it makes its move
      // (now and then), which gains it 3 m/s for four seconds.
      if (t >= c.attackUntil) {
        for (const Car& ahead : cars) {
          const double gap = ahead.progress - c.progress;
          if (&ahead == &c || ahead.gone || ahead.inPitLane || gap <= 0 ||
              gap > 12)
            continue;
          if (c.pace > ahead.pace && numbers.unit() < 0.003)
            c.attackUntil = t + 400;
          else
            v = std::min(v, ahead.speed);
        }
      }
      if (t < c.attackUntil)
        v += 3;
      if (c.finished)
        v *= 0.6;
      if (c.inPitLane)
        v = kPitSpeed;
      if (c.spinFrom >= 0 && t >= c.spinFrom && t < c.spinFrom + kSpinCs) {
        // Sliding, slower and slower.
        const double share =
            static_cast<double>(t - c.spinFrom) / static_cast<double>(kSpinCs);
        v = c.speed + (c.spinSpeed - c.speed) * share;
      }
      if (t < c.stoppedUntil && (c.inPitLane || i == spinner))
        v = 0;
      if (i == retirer && t >= retireAt)
        v = 5;
      c.speed = v;
      c.progress += v * dt;
      // Over the line: a lap done, and the race for a car past its laps or
      // behind a leader who has finished.
      const int done =
          c.progress < 0 ? 0 : static_cast<int>(c.progress / kLapMetres);
      if (done > c.lapsDone && !c.finished) {
        c.lapsDone = done;
        const auto lapMs = static_cast<std::uint32_t>((t - c.lapFrom) * 10);
        c.lapFrom = t;
        if (c.bestMs == 0 || lapMs < c.bestMs)
          c.bestMs = lapMs;
        IS_LAP l = zeroed<IS_LAP>();
        l.Size = sizeof(IS_LAP);
        l.Type = ISP_LAP;
        l.PLID = c.plid;
        l.LTime = lapMs;
        l.ETime = static_cast<std::uint32_t>((t - kStartCs) * 10);
        l.LapsDone = static_cast<word>(done);
        if (playing)
          recorder.lap(t, l);
        if (done >= laps || leaderFinished) {
          c.finished = true;
          leaderFinished = true;
          c.totalMs = l.ETime;
          IS_FIN f = zeroed<IS_FIN>();
          f.Size = sizeof(IS_FIN);
          f.Type = ISP_FIN;
          f.PLID = c.plid;
          f.TTime = c.totalMs;
          f.BTime = c.bestMs;
          f.LapsDone = l.LapsDone;
          if (playing)
            recorder.finish(t, f);
        }
      }
      if (t == kStartCs)
        c.lapFrom = t;
    }
    // Contacts between cars close together, now and then.
    for (std::size_t i = 0; i + 1 < cars.size() && playing && t > kStartCs;
         ++i) {
      const Car& a = cars[i];
      const Car& b = cars[i + 1];
      if (a.gone || b.gone || std::fabs(a.progress - b.progress) > 4)
        continue;
      if (numbers.unit() < 0.002) {
        IS_CON con = zeroed<IS_CON>();
        con.Size = sizeof(IS_CON);
        con.Type = ISP_CON;
        con.SpClose = static_cast<word>(5 + numbers.unit() * 50);
        con.A.PLID = std::min(a.plid, b.plid);
        con.B.PLID = std::max(a.plid, b.plid);
        con.A.Speed = static_cast<byte>(a.speed);
        con.B.Speed = static_cast<byte>(b.speed);
        recorder.contact(t, con);
      }
    }
    if (!playing)
      continue;
    // A set of reports, in packets of eight as the simulator sends them.
    order.clear();
    for (std::size_t i = 0; i < cars.size(); ++i) {
      if (!cars[i].gone)
        order.push_back(i);
    }
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) {
                       return cars[a].progress > cars[b].progress;
                     });
    reports.clear();
    for (std::size_t k = 0; k < order.size(); ++k)
      reports.push_back(report(cars[order[k]], static_cast<byte>(k + 1), t));
    if (reports.empty())
      continue;
    reports.front().Info |= kCciFirst;
    reports.back().Info |= kCciLast;
    for (std::size_t k = 0; k < reports.size(); k += 8) {
      recorder.carReports(t, reports.data() + k,
                          std::min<std::size_t>(8, reports.size() - k));
    }
  }
  // The result at the end, as the simulator answers TINY_RES: the finished
  // cars by laps done and race time.
  std::vector<const Car*> finishers;
  for (const Car& c : cars) {
    if (c.finished)
      finishers.push_back(&c);
  }
  std::stable_sort(
      finishers.begin(), finishers.end(), [](const Car* a, const Car* b) {
        return a->lapsDone != b->lapsDone ? a->lapsDone > b->lapsDone
                                          : a->totalMs < b->totalMs;
      });
  for (std::size_t k = 0; k < finishers.size(); ++k) {
    const Car& c = *finishers[k];
    IS_RES r = zeroed<IS_RES>();
    r.Size = sizeof(IS_RES);
    r.Type = ISP_RES;
    r.PLID = c.plid;
    r.TTime = c.totalMs;
    r.BTime = c.bestMs;
    r.Confirm = kConfirmMentioned | kConfirmConfirmed;
    r.LapsDone = static_cast<word>(c.lapsDone);
    r.ResultNum = static_cast<byte>(k);
    r.NumRes = static_cast<byte>(finishers.size());
    recorder.result(end, r);
  }
  return recorder.log();
}
