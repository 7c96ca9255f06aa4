// Times the running shotwright program against the stand-in simulator on
// 127.0.0.1:29999 and prints its figures as rows of the performance table:
//
//   tracking latency   stand-in's write of an IS_MCI to its read of the
//                      camera move, beside a minimal loopback echo measured
//                      in the same run, sample for sample;
//   cut lateness       play mode, replay clock in real time, cameras 1 s
//                      apart: from the moment the replay reaches a stamp to
//                      the arrival of the next camera, beside what the tick
//                      design allows;
//   cost               CPU time a second idle in edit mode, and in play mode
//                      with tracking on and 40 cars reported 100 times a
//                      second; peak resident memory; connect to first button;
//   autosave           cut lateness and the tick period as above while a
//                      camera is re-captured on every tick, so that every
//                      tick changes the list and the autosave writer is
//                      busy all the while, beside the same without captures;
//   memory             peak resident memory once 1000 cameras are loaded,
//                      saved, sorted and autosaved, beside the same program
//                      before;
//   path               the tick's lateness in path mode, beside play mode,
//                      one program switched between the two every 2 s
//                      while the replay plays through cameras 1 s apart, so
//                      that both send a camera on nearly every tick;
//   film               a film of a plan with shots 1 s apart, replay clock
//                      in real time: from the moment the replay reaches a
//                      shot's time to the arrival of its IS_SCC (a shot
//                      may go out up to half a tick early);
//   feed               cut lateness and the tick period as above while the
//                      graphics' feed has four clients that read it and one
//                      that never reads, and 40 cars are reported for it,
//                      beside the same without clients.
//
//   shotwright_perftest [--quick]
//                       [--only=tracking|cost|cuts|autosave|memory|path|film|
//                               feed]
//
// POSIX only (it spawns the program and reads /proc). Run it where nothing
// else uses port 29999; tools/bench.sh runs it in a network namespace of its
// own.
#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "feed_client.h"
#include "insim_ids.h"
#include "insim_util.h"
#include "packet_builders.h"
#include "perf_table.h"
#include "process_runner.h"
#include "race_plan.h"
#include "replay_model.h"
#include "sequence_file.h"
#include "sockcompat.h"
#include "standin_cars.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr std::uint16_t kPort = 29999;
constexpr int kWait = 10000;  // generous: the machine may be loaded

double toMs(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// The |q| quantile (0..1) of |v|, nearest rank.
double quantile(std::vector<double> v, double q) {
  if (v.empty())
    return 0;
  std::sort(v.begin(), v.end());
  std::size_t rank = static_cast<std::size_t>(q * v.size() + 0.999999);
  rank = std::clamp<std::size_t>(rank, 1, v.size());
  return v[rank - 1];
}

// CPU time, in nanoseconds, that every thread of |pid| has run so far: the
// scheduler's own count, far finer than the clock ticks of /proc/PID/stat.
std::uint64_t cpuNanos(pid_t pid) {
  std::string dir = "/proc/" + std::to_string(pid) + "/task";
  std::uint64_t total = 0;
  DIR* tasks = opendir(dir.c_str());
  if (tasks == nullptr)
    return 0;
  while (dirent* entry = readdir(tasks)) {
    if (entry->d_name[0] == '.')
      continue;
    std::ifstream in(dir + "/" + entry->d_name + "/schedstat");
    std::uint64_t ns = 0;
    if (in >> ns)
      total += ns;
  }
  closedir(tasks);
  return total;
}

// A field of /proc/PID/status in kB (VmHWM, VmRSS), or -1.
long statusKiB(pid_t pid, const char* field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  std::string prefix = std::string(field) + ":";
  while (std::getline(in, line)) {
    if (line.compare(0, prefix.size(), prefix) == 0)
      return std::atol(line.c_str() + prefix.size());
  }
  return -1;
}

// Arrival times of the packets the driver waits on, noted by the stand-in's
// reader thread as each packet is framed.
class Arrivals {
 public:
  void note(int key, Clock::time_point at) {
    {
      std::lock_guard<std::mutex> lock(mu_);
      seen_.push_back({key, at});
    }
    cv_.notify_all();
  }
  // Waits for a packet of |key| that arrived at |after| or later; returns
  // its arrival, or a default time_point after kWait.
  Clock::time_point wait(int key, Clock::time_point after) {
    std::unique_lock<std::mutex> lock(mu_);
    Clock::time_point found{};
    std::size_t next = 0;
    cv_.wait_for(lock, milliseconds(kWait), [&] {
      for (; next < seen_.size(); ++next) {
        if (seen_[next].key == key && seen_[next].at >= after) {
          found = seen_[next].at;
          return true;
        }
      }
      return false;
    });
    return found;
  }
  std::vector<Clock::time_point> all(int key) const {
    std::lock_guard<std::mutex> lock(mu_);
    std::vector<Clock::time_point> out;
    for (const Seen& s : seen_) {
      if (s.key == key)
        out.push_back(s.at);
    }
    return out;
  }
  void clear() {
    std::lock_guard<std::mutex> lock(mu_);
    seen_.clear();
  }

 private:
  struct Seen {
    int key;
    Clock::time_point at;
  };
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::vector<Seen> seen_;
};

// Keys for Arrivals.
constexpr int kMoveKey = -1;     // tracking move
constexpr int kRequestKey = -2;  // replay-time request of a tick
constexpr int kKeepAliveKey = -3;
constexpr int kPathKey = -4;  // a view of path mode
constexpr int kFilmKey = -5;  // a film's shot (IS_SCC)
constexpr int kFilmSeekKey = -6;
constexpr int kReportsKey = -7;  // SMALL_NLI asking for car reports
// A camera sent by play mode is keyed by the seed of its view (0 and up).

// The view of the camera re-captured on every tick.
constexpr std::uint32_t kRecaptureSeed = 9999;

// The seed of a view made by makeView, from its X position.
int seedOf(const IS_CPP& cpp) { return (cpp.Pos.x - 1) / 65536; }

// The graphics' port, as the program serves it without settings.
constexpr std::uint16_t kGraphicsPort = 29990;
// The field the feed's load reports, and the names of its players: each of
// the simulator's longest, 23 bytes.
constexpr int kFeedCars = 40;
std::string feedDriverName(int plid) {
  std::string name = "Driver 00 Longfamilyxyz";
  name[7] = static_cast<char>('0' + plid / 10 % 10);
  name[8] = static_cast<char>('0' + plid % 10);
  return name;
}

// The program, connected to a stand-in that answers its replay-time requests
// from the stand-in's replay clock and notes the arrivals of what it sends.
class Session {
 public:
  bool start() {
    if (!sim_.listen(kPort)) {
      std::fprintf(stderr, "port %u is taken\n", kPort);
      return false;
    }
    sim_.setRecording(false);
    sim_.setResponder([this](StandInSim& sim, const SimPacket& p) {
      if (p.isTiny(TINY_RIP)) {
        arrivals_.note(kRequestKey, p.received);
        sendRip(sim, p.reqi(), clock_.now());
        int reqi = recaptureReqI_.load();
        if (reqi != 0)
          sendCpp(sim, static_cast<byte>(reqi), makeView(kRecaptureSeed));
      } else if (p.isTiny(TINY_NONE)) {
        arrivals_.note(kKeepAliveKey, p.received);
      } else if (p.type() == ISP_CPP && p.reqi() == kTrackingMoveReqI) {
        arrivals_.note(kMoveKey, p.received);
      } else if (p.type() == ISP_CPP && p.reqi() == kPathViewReqI &&
                 p.as<IS_CPP>().ViewPLID == kViewUnchanged) {
        arrivals_.note(kPathKey, p.received);
      } else if (p.type() == ISP_CPP && p.reqi() == kSavedCameraReqI) {
        arrivals_.note(seedOf(p.as<IS_CPP>()), p.received);
      } else if (p.type() == ISP_BTN) {
        std::lock_guard<std::mutex> lock(mu_);
        if (firstButton_ == Clock::time_point{})
          firstButton_ = p.received;
      } else if (p.type() == ISP_MSL) {
        arrivals_.note(ISP_MSL + 1000, p.received);
      } else if (p.type() == ISP_SCC) {
        arrivals_.note(kFilmKey, p.received);
      } else if (p.type() == ISP_RIP && p.reqi() == kFilmSeekReqI) {
        // A film's move: as if the user unpaused at once, the replay plays
        // on from there either way.
        clock_.playFrom(p.as<IS_RIP>().CTime);
        sendRip(sim, kFilmSeekReqI, p.as<IS_RIP>().CTime);
        arrivals_.note(kFilmSeekKey, p.received);
      } else if (p.isTiny(TINY_PING)) {
        sim.sendRecord(makeTiny(p.reqi(), TINY_REPLY));
      } else if (p.isTiny(TINY_NPL) && p.reqi() != 0) {
        for (int plid = 1; plid <= players_.load(); ++plid)
          sendPlayer(sim, p.reqi(), static_cast<byte>(plid));
      } else if (p.type() == ISP_SMALL && p.byte3() == SMALL_NLI &&
                 p.as<IS_SMALL>().UVal != 0) {
        arrivals_.note(kReportsKey, p.received);
      }
    });
    Clock::time_point accepted;
    if (!program_.start() ||
        !sim_.accept(kWait, [&] { accepted = Clock::now(); })) {
      std::fprintf(stderr, "the program did not connect\n");
      return false;
    }
    // Start-up ends with the greeting.
    if (arrivals_.wait(ISP_MSL + 1000, accepted) == Clock::time_point{})
      return false;
    std::lock_guard<std::mutex> lock(mu_);
    connectToButtonMs_ = toMs(firstButton_ - accepted);
    return true;
  }

  // Returns once the program has handled everything sent to it so far: it
  // answers a keep-alive only after every packet before it.
  bool barrier() {
    Clock::time_point from = Clock::now();
    sim_.sendRecord(makeTiny(0, TINY_NONE));
    return arrivals_.wait(kKeepAliveKey, from) != Clock::time_point{};
  }

  bool command(const std::string& text) {
    return sendMso(sim_, text) && barrier();
  }

  // Files camera |seed| at replay time |t|, in edit mode: the replay stands
  // at |t| until two ticks have asked for it, so the program holds it.
  bool capture(int seed, std::uint32_t t) {
    clock_.standAt(t);
    Clock::time_point from = Clock::now();
    Clock::time_point first = arrivals_.wait(kRequestKey, from);
    if (first == Clock::time_point{} ||
        arrivals_.wait(kRequestKey, first + std::chrono::microseconds(1)) ==
            Clock::time_point{}) {
      return false;
    }
    return sendCpp(sim_, 0, makeView(static_cast<std::uint32_t>(seed))) &&
           barrier();
  }

  // The viewed car, replay playing.
  bool viewCar(byte plid) { return sendSta(sim_, 0, plid, 1.0f) && barrier(); }

  // From now on every replay-time request of a tick is followed by the
  // capture reply for camera |index|, as if the user re-captured it on
  // every tick; -1 stops it.
  void recaptureEveryTick(int index) { recaptureReqI_.store(index + 1); }

  // From now on the player list asked for (TINY_NPL) holds |count| players,
  // PLIDs 1 up, named by feedDriverName.
  void answerPlayers(int count) { players_.store(count); }

  StandInSim& sim() { return sim_; }
  SteadyReplayClock& clock() { return clock_; }
  Arrivals& arrivals() { return arrivals_; }
  pid_t pid() const { return program_.pid(); }
  const std::string& folder() const { return program_.workingDirectory(); }
  double connectToButtonMs() {
    std::lock_guard<std::mutex> lock(mu_);
    return connectToButtonMs_;
  }

 private:
  static void sendPlayer(StandInSim& sim, byte reqi, byte plid) {
    IS_NPL npl = zeroed<IS_NPL>();
    npl.Size = sizeof(IS_NPL);
    npl.Type = ISP_NPL;
    npl.ReqI = reqi;
    npl.PLID = plid;
    npl.UCID = plid;
    npl.PType = 4;
    std::snprintf(npl.PName, sizeof(npl.PName), "%s",
                  feedDriverName(plid).c_str());
    npl.NumP = static_cast<byte>(kFeedCars);
    sim.sendRecord(npl);
  }

  // The responder uses everything above sim_, so sim_ goes first: its
  // reader thread is joined before they are.
  SteadyReplayClock clock_;
  Arrivals arrivals_;
  std::mutex mu_;
  Clock::time_point firstButton_;
  double connectToButtonMs_ = 0;
  std::atomic<int> recaptureReqI_{0};  // 0: no capture with the requests
  std::atomic<int> players_{0};        // in the answer to TINY_NPL
  ProcessRunner program_;
  StandInSim sim_;
};

// The echo baseline's peer, a process of its own like the program: it reads
// each report whole and writes a 32-byte camera record back at once.
void echoLoop(std::uint32_t loopback, std::uint16_t port) {
  sockcompat::Socket s = sockcompat::openTcp();
  if (s == sockcompat::kInvalid || !sockcompat::connect(s, loopback, port))
    _exit(1);
  IS_CPP reply = zeroed<IS_CPP>();
  reply.Size = sizeof(IS_CPP);
  reply.Type = ISP_CPP;
  reply.ReqI = kTrackingMoveReqI;
  std::uint8_t buf[512];
  std::size_t held = 0;
  for (;;) {
    if (sockcompat::waitReadable(s, -1, 0) != sockcompat::Wait::kReadable)
      _exit(0);
    long got = sockcompat::receive(s, buf + held, sizeof(buf) - held);
    if (got <= 0)
      _exit(0);
    held += static_cast<std::size_t>(got);
    while (held > 0 && held >= buf[0]) {
      if (buf[0] < 4)
        _exit(1);
      std::size_t size = buf[0];
      if (!sockcompat::sendAll(s, &reply, sizeof(reply)))
        _exit(0);
      std::memmove(buf, buf + size, held - size);
      held -= size;
    }
  }
}

// Cut lateness and the tick period of one play-mode run.
struct CutFigures {
  std::vector<double> cutMs, cutOnTicksMs;
  std::vector<double> tickMs;  // from one replay-time request to the next
  // With the feed's load: the messages each reading client took a second,
  // and the size of the last.
  std::vector<double> feedRates;
  std::size_t feedBytes = 0;
};

// The graphics' feed at work on the program of |session|: kFeedReaders
// clients that take every message, one that never reads (which the server
// must drop rather than queue for), and, once the program asks for car
// reports for them, a round of kFeedCars every 50 ms, as the simulator
// sends them; the program asks for the players, and is told kFeedCars.
class FeedLoad {
 public:
  static constexpr int kFeedReaders = 4;

  explicit FeedLoad(Session* session) : s_(session) {}
  ~FeedLoad() {
    reporting_ = false;
    if (reporter_.joinable())
      reporter_.join();
  }
  FeedLoad(const FeedLoad&) = delete;
  FeedLoad& operator=(const FeedLoad&) = delete;

  // Connects the clients and starts the reports once they are asked for;
  // false when the feed or the request for reports did not come.
  bool start() {
    s_->answerPlayers(kFeedCars);
    const Clock::time_point from = Clock::now();
    for (FeedClient& reader : readers_) {
      if (!reader.open(kGraphicsPort, kWait))
        return false;
    }
    if (!sleeper_.open(kGraphicsPort, kWait, false))
      return false;
    if (s_->arrivals().wait(kReportsKey, from) == Clock::time_point{})
      return false;
    reporting_ = true;
    reporter_ = std::thread([this] {
      CarPath cars(kFeedCars);
      Clock::time_point next = Clock::now();
      while (reporting_) {
        std::vector<IS_MCI> round = cars.reportRound(s_->clock().now());
        round.front().Info[0].Info |= kCciFirst;
        round.back().Info[round.back().NumC - 1].Info |= kCciLast;
        for (const IS_MCI& mci : round)
          s_->sim().sendRecord(mci);
        next += milliseconds(kCarReportIntervalMs);
        sockcompat::sleepUntil(next);
      }
    });
    started_ = Clock::now();
    for (const FeedClient& reader : readers_)
      countedFrom_.push_back(reader.count());
    return true;
  }

  // Each reading client's messages a second since start(), and the size of
  // the first client's latest message.
  void collect(CutFigures* out) const {
    const double seconds =
        std::chrono::duration<double>(Clock::now() - started_).count();
    for (std::size_t i = 0; i < std::size(readers_); ++i) {
      out->feedRates.push_back(
          static_cast<double>(readers_[i].count() - countedFrom_[i]) / seconds);
    }
    const std::vector<std::string> messages = readers_[0].messages();
    out->feedBytes = messages.empty() ? 0 : messages.back().size();
  }

 private:
  Session* const s_;
  FeedClient readers_[kFeedReaders];
  FeedClient sleeper_;
  std::atomic<bool> reporting_{false};
  std::thread reporter_;
  Clock::time_point started_;
  std::vector<std::size_t> countedFrom_;
};

// What else loads the program while the cuts are measured.
enum class CutLoad {
  kNone,
  kCapturing,  // a camera re-captured on every tick
  kFeed,       // the graphics' feed (FeedLoad)
};

// The tick's lateness in each mode, ms: how much later than the earliest
// tick of the run each replay-time request arrived, counted from its own
// mark of the 25 ms grid.
struct PathFigures {
  std::vector<double> playLateMs, pathLateMs;
  std::size_t pathTicks = 0, pathViews = 0;  // in path mode's stretches
};

struct Figures {
  std::vector<double> connectToButton;
  std::vector<double> trackMs, echoMs;
  CutFigures cuts, cutsCapturing, cutsFeeding;
  double idleCpu = -1, idleFloor = -1, workCpu = -1;
  long peakKiB = -1;
  long peakBeforeKiB = -1, peak1000KiB = -1;
  PathFigures path;
  std::vector<double> filmMs;  // shot lateness, signed
};

// CPU share of one core that |pid| uses over |seconds|, running |work|
// repeatedly meanwhile (each call may sleep).
template <typename Work>
double cpuShare(pid_t pid, double seconds, Work work) {
  Clock::time_point start = Clock::now();
  std::uint64_t before = cpuNanos(pid);
  Clock::time_point end = start + std::chrono::duration_cast<Clock::duration>(
                                      std::chrono::duration<double>(seconds));
  while (Clock::now() < end)
    work(end);
  std::uint64_t used = cpuNanos(pid) - before;
  double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  return static_cast<double>(used) / 1e9 / elapsed;
}

// The floor for the idle figure: a bare 40 Hz request cycle, the least a
// process can do for the tick design, in a process of its own. A thread
// sleeps to a 25 ms grid and writes a 4-byte request; a second thread reads
// the 80-byte answer, which a peer process writes back: three system calls
// a tick, where the program's link makes four (it waits with select before
// each read).
//
// It is measured side by side with the program, over the same seconds, so
// that the shared machine's noise falls on both alike. The process is forked
// before the program's session starts threads here, and waits for go().
class IdleFloor {
 public:
  // Forks the floor's process; false when it could not be started.
  bool start(double seconds) {
    int go[2], result[2];
    if (pipe(go) != 0 || pipe(result) != 0)
      return false;
    child_ = fork();
    if (child_ < 0)
      return false;
    if (child_ == 0) {
      close(go[1]);
      close(result[0]);
      runChild(seconds, go[0], result[1]);
    }
    close(go[0]);
    close(result[1]);
    go_ = go[1];
    result_ = result[0];
    return true;
  }

  // Starts the measurement: half a second of warm-up, then |seconds|.
  void go() {
    char byte = 1;
    ssize_t ignored = write(go_, &byte, 1);
    (void)ignored;
  }

  // The floor's CPU share of one core, or -1.
  double finish() {
    double share = -1;
    if (read(result_, &share, sizeof(share)) != sizeof(share))
      share = -1;
    close(result_);
    close(go_);
    int status;
    waitpid(child_, &status, 0);
    return share;
  }

 private:
  [[noreturn]] static void runChild(double seconds, int go, int result) {
    std::uint16_t port = 0;
    std::uint32_t loopback = htonl(INADDR_LOOPBACK);
    sockcompat::Socket listener = sockcompat::listenLoopback(0, &port);
    sockcompat::Socket conn = sockcompat::openTcp();
    if (!sockcompat::connect(conn, loopback, port))
      _exit(1);
    sockcompat::Socket peer = sockcompat::accept(listener, kWait);
    if (fork() == 0) {
      // Only the peer's end stays open here, so that it sees the measured
      // process close its end and ends too.
      sockcompat::close(conn);
      sockcompat::close(listener);
      close(result);
      close(go);
      char request[4];
      char answer[80] = {80, ISP_RIP};
      while (sockcompat::receive(peer, request, sizeof(request)) > 0)
        sockcompat::sendAll(peer, answer, sizeof(answer));
      _exit(0);
    }
    char byte;
    if (read(go, &byte, 1) != 1)
      _exit(1);
    std::thread reader([conn] {
      char buf[512];
      while (sockcompat::receive(conn, buf, sizeof(buf)) > 0) {
      }
    });
    reader.detach();
    const pid_t self = getpid();
    Clock::time_point mark = Clock::now() + milliseconds(500);
    sockcompat::sleepUntil(mark);
    double share = cpuShare(self, seconds, [&](Clock::time_point) {
      mark += milliseconds(25);
      sockcompat::sleepUntil(mark);
      const char request[4] = {4, ISP_TINY, 0, TINY_RIP};
      sockcompat::sendAll(conn, request, sizeof(request));
    });
    ssize_t ignored = write(result, &share, sizeof(share));
    (void)ignored;
    _exit(0);
  }

  pid_t child_ = -1;
  int go_ = -1;      // write end: one byte starts the measurement
  int result_ = -1;  // read end: the share, a double
};

bool measureCost(bool quick, Figures* f) {
  const double seconds = quick ? 2 : 10;
  IdleFloor floor;
  if (!floor.start(seconds))
    return false;
  Session s;
  if (!s.start() || !s.viewCar(1)) {
    floor.go();
    floor.finish();
    return false;
  }
  f->connectToButton.push_back(s.connectToButtonMs());

  // Idle in edit mode: the ticks and their answers, nothing else, over the
  // same seconds as the floor.
  s.clock().standAt(500);
  floor.go();
  sockcompat::sleepMillis(500);
  f->idleCpu = cpuShare(s.pid(), seconds, [](Clock::time_point end) {
    sockcompat::sleepUntil(end);
  });
  f->idleFloor = floor.finish();

  // At work: cameras 1 s apart along the measured stretch, play mode,
  // tracking on, 40 cars reported 100 times a second.
  const int cameras = static_cast<int>(seconds) + 3;
  for (int i = 0; i < cameras; ++i) {
    if (!s.capture(i, 1000 + 100 * i))
      return false;
  }
  if (!s.command("starttracking") || !s.command("play"))
    return false;
  s.clock().playFrom(950);
  CarPath cars(40);
  Clock::time_point next = Clock::now();
  auto report = [&](Clock::time_point end) {
    for (const IS_MCI& mci : cars.reportRound(s.clock().now()))
      s.sim().sendRecord(mci);
    next += milliseconds(10);
    sockcompat::sleepUntil(std::min(next, end));
  };
  Clock::time_point warm = Clock::now() + milliseconds(500);
  while (Clock::now() < warm)
    report(warm);
  f->workCpu = cpuShare(s.pid(), seconds, report);
  f->peakKiB = statusKiB(s.pid(), "VmHWM");
  return true;
}

bool measureTracking(bool quick, Figures* f) {
  // The echo peer first, before this process has threads to fork. The
  // responder's arrivals outlive the stand-in's reader thread.
  Arrivals echoArrivals;
  StandInSim echoSim;
  std::uint32_t loopback = 0;
  if (!echoSim.listen(0) || !sockcompat::resolve("127.0.0.1", &loopback))
    return false;
  pid_t echo = fork();
  if (echo < 0)
    return false;
  if (echo == 0)
    echoLoop(loopback, echoSim.port());
  echoSim.setRecording(false);
  echoSim.setResponder([&](StandInSim&, const SimPacket& p) {
    if (p.type() == ISP_CPP)
      echoArrivals.note(kMoveKey, p.received);
  });
  bool ok = echoSim.accept(kWait);

  Session s;
  ok = ok && s.start() && s.viewCar(1) && s.command("starttracking");
  if (ok) {
    f->connectToButton.push_back(s.connectToButtonMs());
    CarPath cars(8);
    const int samples = quick ? 100 : 1000;
    Clock::time_point next = Clock::now();
    // Program and echo take turns, each 5 ms after the last sample and in
    // alternating order, so that both meet the machine in the same state
    // (an idle core takes longer to wake than a busy one).
    auto sample = [&](StandInSim& sim, Arrivals& arrivals, const IS_MCI& mci,
                      std::vector<double>* out) {
      next += milliseconds(5);
      sockcompat::sleepUntil(next);
      Clock::time_point sent = Clock::now();
      sim.sendRecord(mci);
      Clock::time_point got = arrivals.wait(kMoveKey, sent);
      if (got == Clock::time_point{})
        return false;
      out->push_back(toMs(got - sent));
      return true;
    };
    for (int i = 0; i < samples && ok; ++i) {
      IS_MCI mci = cars.reportRound(static_cast<std::uint32_t>(i))[0];
      if (i % 2 == 0) {
        ok = sample(s.sim(), s.arrivals(), mci, &f->trackMs) &&
             sample(echoSim, echoArrivals, mci, &f->echoMs);
      } else {
        ok = sample(echoSim, echoArrivals, mci, &f->echoMs) &&
             sample(s.sim(), s.arrivals(), mci, &f->trackMs);
      }
    }
  }
  kill(echo, SIGKILL);
  int status;
  waitpid(echo, &status, 0);
  return ok;
}

// Play mode over cameras 1 s apart, the replay clock in real time, under
// |load|. Capturing, a camera parked past the measured ones is re-captured
// on every tick: the list changes, and an autosave is posted, every 25 ms.
bool measureCuts(bool quick, CutLoad load, Figures* f, CutFigures* out) {
  const bool capturing = load == CutLoad::kCapturing;
  Session s;
  if (!s.start() || !s.viewCar(1))
    return false;
  f->connectToButton.push_back(s.connectToButtonMs());
  const int cuts = quick ? 5 : 100;
  for (int i = 0; i <= cuts; ++i) {
    if (!s.capture(i, 1000 + 100 * i))
      return false;
  }
  // The parked camera: play mode reaches it only after the measured ones.
  const int parked = cuts + 1;
  if (capturing && !s.capture(parked, 1000 + 100 * (cuts + 10)))
    return false;
  // The feed's clients come in edit mode, where the replay standing past
  // the stamps meanwhile sends no camera.
  FeedLoad feed(&s);
  if (load == CutLoad::kFeed && !feed.start())
    return false;
  if (!s.command("play"))
    return false;
  if (capturing)
    s.recaptureEveryTick(parked);
  s.clock().playFrom(850);
  Clock::time_point start = Clock::now();
  std::mt19937 random(29999);
  std::uniform_int_distribution<int> phase(0, 24999);
  for (int i = 0; i < cuts; ++i) {
    std::uint32_t stamp = 1000 + 100 * i;
    Clock::time_point reached = s.clock().reaches(stamp);
    Clock::time_point arrived = s.arrivals().wait(i + 1, reached);
    if (arrived == Clock::time_point{})
      return false;
    out->cutMs.push_back(toMs(arrived - reached));
    // What the ticks as they fell allowed: the first request answered past
    // the stamp is the first tick after the replay counted stamp + 1; the
    // camera is due at the tick after it.
    std::vector<Clock::time_point> ticks = s.arrivals().all(kRequestKey);
    Clock::time_point counted = reached + milliseconds(10);
    auto first = std::lower_bound(ticks.begin(), ticks.end(), counted);
    if (first != ticks.end() && first + 1 != ticks.end())
      out->cutOnTicksMs.push_back(toMs(*(first + 1) - reached));
    // A new phase between the ticks and the replay clock for the next cut,
    // so that the cuts sample every phase rather than one.
    s.clock().holdBack(std::chrono::microseconds(phase(random)));
  }
  s.recaptureEveryTick(-1);
  if (load == CutLoad::kFeed)
    feed.collect(out);
  std::vector<Clock::time_point> ticks = s.arrivals().all(kRequestKey);
  for (std::size_t i = 1; i < ticks.size(); ++i) {
    if (ticks[i - 1] >= start)
      out->tickMs.push_back(toMs(ticks[i] - ticks[i - 1]));
  }
  return true;
}

// Play mode and path mode by turns, 2 s each, over cameras 1 s apart with
// the replay clock in real time. The first 200 ms of each stretch, while the
// mode changes, are left out.
bool measurePath(bool quick, Figures* f) {
  Session s;
  if (!s.start() || !s.viewCar(1))
    return false;
  f->connectToButton.push_back(s.connectToButtonMs());
  const int pairs = quick ? 2 : 8;
  const int cameras = pairs * 4 + 4;
  for (int i = 0; i < cameras; ++i) {
    if (!s.capture(i, 1000 + 100 * i))
      return false;
  }
  s.clock().playFrom(950);
  struct Stretch {
    bool path;
    Clock::time_point from, to;
  };
  std::vector<Stretch> stretches;
  for (int i = 0; i < 2 * pairs; ++i) {
    // Each pair in the other order, so that neither mode always comes
    // second.
    bool path = (i % 2 == 0) == (i / 2 % 2 == 0);
    if (!s.command(path ? "path" : "play"))
      return false;
    Clock::time_point start = Clock::now();
    sockcompat::sleepUntil(start + milliseconds(2000));
    stretches.push_back({path, start + milliseconds(200), Clock::now()});
  }
  if (!s.command("edit"))
    return false;

  std::vector<Clock::time_point> ticks = s.arrivals().all(kRequestKey);
  std::vector<Clock::time_point> views = s.arrivals().all(kPathKey);
  if (ticks.empty())
    return false;
  // Each request's place on the 25 ms grid, from the first, counted from
  // where most requests fall: no tick wakes much before its mark, so a
  // place up to 2.5 ms before that is early, and one later is late, by up to
  // 22.5 ms (the mark after that would count it as early).
  std::vector<double> offset;
  for (Clock::time_point t : ticks) {
    double ms = toMs(t - ticks.front());
    offset.push_back(ms - std::round(ms / 25.0) * 25.0);
  }
  const double typical = quantile(offset, 0.5);
  for (double& o : offset) {
    o -= typical;
    if (o < -2.5)
      o += 25;
    else if (o >= 22.5)
      o -= 25;
  }
  double earliest = *std::min_element(offset.begin(), offset.end());
  for (const Stretch& st : stretches) {
    std::vector<double>* out =
        st.path ? &f->path.pathLateMs : &f->path.playLateMs;
    for (std::size_t i = 0; i < ticks.size(); ++i) {
      if (ticks[i] >= st.from && ticks[i] < st.to) {
        out->push_back(offset[i] - earliest);
        if (st.path)
          ++f->path.pathTicks;
      }
    }
    if (st.path) {
      for (Clock::time_point v : views)
        f->path.pathViews += v >= st.from && v < st.to ? 1 : 0;
    }
  }
  return true;
}

// A film of a plan with one stretch and shots 1 s apart, cars 1 and 2 by
// turns, the replay clock in real time from the film's first move on.
bool measureFilm(bool quick, Figures* f) {
  Session s;
  if (!s.start() || !s.viewCar(1))
    return false;
  f->connectToButton.push_back(s.connectToButtonMs());
  const int shots = quick ? 6 : 60;
  RacePlan plan;
  plan.race = "bench";
  plan.stretches.push_back(TimeSpan{1000, 1000 + 100 * (shots + 1)});
  for (int i = 0; i <= shots; ++i) {
    PlanShot shot;
    shot.time = 1000 + 100 * i;
    shot.plid = static_cast<byte>(1 + i % 2);
    shot.camera = kViewTv;
    plan.shots.push_back(shot);
  }
  const std::string folder = s.folder() + "/plans";
  if (mkdir(folder.c_str(), 0755) != 0)
    return false;
  std::ofstream(folder + "/bench.json") << planToJson(plan);
  const Clock::time_point start = Clock::now();
  if (!s.command("film bench"))
    return false;
  // The first shot goes out once the move is answered and the ping after
  // the player list; the rest as the replay reaches them.
  if (s.arrivals().wait(kFilmSeekKey, start) == Clock::time_point{} ||
      s.arrivals().wait(kFilmKey, start) == Clock::time_point{})
    return false;
  // The clock plays on from the first move until the last.
  std::vector<Clock::time_point> reached;
  for (const PlanShot& shot : plan.shots)
    reached.push_back(s.clock().reaches(static_cast<std::uint32_t>(shot.time)));
  // The film ends with a move at its stretch's end, up to half a tick
  // early.
  const Clock::time_point end = s.clock().reaches(plan.stretches.back().to);
  std::this_thread::sleep_until(end);
  if (s.arrivals().wait(kFilmSeekKey, end - milliseconds(50)) ==
      Clock::time_point{})
    return false;
  std::vector<Clock::time_point> arrived = s.arrivals().all(kFilmKey);
  if (arrived.size() != plan.shots.size())
    return false;
  for (std::size_t i = 1; i < plan.shots.size(); ++i)
    f->filmMs.push_back(toMs(arrived[i] - reached[i]));
  return true;
}

// The program's peak memory before and after 1000 cameras are loaded from
// a file, saved, sorted and autosaved.
bool measureMemory(Figures* f) {
  Session s;
  if (!s.start() || !s.viewCar(1))
    return false;
  f->connectToButton.push_back(s.connectToButtonMs());
  std::vector<savedCamera> cameras;
  for (std::uint32_t i = 0; i < kMaxSequenceCameras; ++i) {
    IS_CPP view = makeView(i);
    view.Time = 0;
    cameras.push_back(savedCamera{1000 + 100 * i, view});
  }
  std::string folder = s.folder() + "/cameras";
  if (mkdir(folder.c_str(), 0755) != 0)
    return false;
  std::ofstream(folder + "/big.json") << sequenceToJson(cameras, "bench");
  sockcompat::sleepMillis(200);
  f->peakBeforeKiB = statusKiB(s.pid(), "VmHWM");
  // Each command is handled, and its autosave posted, before the next; the
  // last autosave is written well within the wait after them.
  if (!s.command("load big") || !s.command("save big2") || !s.command("sort") ||
      !s.command("save big3"))
    return false;
  sockcompat::sleepMillis(500);
  f->peak1000KiB = statusKiB(s.pid(), "VmHWM");
  return true;
}

void printFigures(const Figures& f) {
  char m[48];
  char b[48];
  char goal[64];
  if (!f.filmMs.empty()) {
    double median = quantile(f.filmMs, 0.5);
    double p99 = quantile(f.filmMs, 0.99);
    std::snprintf(m, sizeof(m), "%.2f ms", median);
    std::snprintf(goal, sizeof(goal), "< 30 ms: %s",
                  median < 30 ? "met" : "MISSED");
    printPerfRow("film shot lateness, median", m, "", 0, goal);
    std::snprintf(m, sizeof(m), "%.2f ms", p99);
    printPerfRow("film shot lateness, p99", m, "", 0, "");
  }
  for (double q : {0.5, 0.99}) {
    double track = quantile(f.trackMs, q);
    double echo = quantile(f.echoMs, q);
    double ratio = echo > 0 ? track / echo : 0;
    std::snprintf(m, sizeof(m), "%.3f ms", track);
    std::snprintf(b, sizeof(b), "%.3f ms", echo);
    std::snprintf(goal, sizeof(goal), "<= 1.5: %s",
                  ratio <= 1.5 ? "met" : "MISSED");
    printPerfRow(q == 0.5 ? "tracking latency, median (vs echo)"
                          : "tracking latency, p99 (vs echo)",
                 m, b, ratio, goal);
  }
  // The design: the replay counts stamp + 1 10 ms after reaching the stamp;
  // the next tick's request sees it, 0 to 25 ms later; the tick after sends
  // the camera, 25 ms later. Uniform over the phase: 35 to 60 ms.
  double median = quantile(f.cuts.cutMs, 0.5);
  double p99 = quantile(f.cuts.cutMs, 0.99);
  std::snprintf(m, sizeof(m), "%.2f ms", median);
  std::snprintf(goal, sizeof(goal), "within 5 ms of 47.5: %s",
                std::abs(median - 47.5) <= 5 ? "met" : "MISSED");
  printPerfRow("cut lateness, median (vs design)", m, "47.50 ms", median / 47.5,
               goal);
  std::snprintf(m, sizeof(m), "%.2f ms", p99);
  std::snprintf(goal, sizeof(goal), "< 60 ms: %s", p99 < 60 ? "met" : "MISSED");
  printPerfRow("cut lateness, p99 (vs design limit)", m, "60.00 ms", p99 / 60,
               goal);
  double onTicks = quantile(f.cuts.cutOnTicksMs, 0.5);
  std::snprintf(m, sizeof(m), "%.2f ms", median);
  std::snprintf(b, sizeof(b), "%.2f ms", onTicks);
  printPerfRow("cut lateness, median (vs ticks as they fell)", m, b,
               onTicks > 0 ? median / onTicks : 0, "");

  // The same with a capture on every tick, beside the run without.
  struct Pair {
    const char* figure;
    const std::vector<double>* with;
    const std::vector<double>* without;
    double q;
  } pairs[] = {
      {"cut lateness, median, capture every tick", &f.cutsCapturing.cutMs,
       &f.cuts.cutMs, 0.5},
      {"cut lateness, p99, capture every tick", &f.cutsCapturing.cutMs,
       &f.cuts.cutMs, 0.99},
      {"tick period, median, capture every tick", &f.cutsCapturing.tickMs,
       &f.cuts.tickMs, 0.5},
      {"tick period, p99, capture every tick", &f.cutsCapturing.tickMs,
       &f.cuts.tickMs, 0.99},
      {"tick period, max, capture every tick", &f.cutsCapturing.tickMs,
       &f.cuts.tickMs, 1.0},
      {"cut lateness, median, 5 feed clients", &f.cutsFeeding.cutMs,
       &f.cuts.cutMs, 0.5},
      {"cut lateness, p99, 5 feed clients", &f.cutsFeeding.cutMs, &f.cuts.cutMs,
       0.99},
      {"tick period, median, 5 feed clients", &f.cutsFeeding.tickMs,
       &f.cuts.tickMs, 0.5},
      {"tick period, p99, 5 feed clients", &f.cutsFeeding.tickMs,
       &f.cuts.tickMs, 0.99},
      {"tick period, max, 5 feed clients", &f.cutsFeeding.tickMs,
       &f.cuts.tickMs, 1.0},
  };
  for (const Pair& pair : pairs) {
    if (pair.with->empty() || pair.without->empty())
      continue;
    double with = quantile(*pair.with, pair.q);
    double without = quantile(*pair.without, pair.q);
    std::snprintf(m, sizeof(m), "%.2f ms", with);
    std::snprintf(b, sizeof(b), "%.2f ms", without);
    printPerfRow(pair.figure, m, b, without > 0 ? with / without : 0, "");
  }
  if (!f.cutsFeeding.feedRates.empty()) {
    // The feed sends ten messages a second while the replay plays.
    const double slowest = *std::min_element(f.cutsFeeding.feedRates.begin(),
                                             f.cutsFeeding.feedRates.end());
    std::snprintf(m, sizeof(m), "%.2f /s", slowest);
    printPerfRow("feed messages a second, slowest reader", m, "10.00 /s",
                 slowest / 10, "");
    std::snprintf(m, sizeof(m), "%zu B", f.cutsFeeding.feedBytes);
    printPerfRow("feed message, 40 cars, 23-byte names", m, "", 0, "");
  }

  std::snprintf(m, sizeof(m), "%.3f %%", f.idleCpu * 100);
  std::snprintf(b, sizeof(b), "%.3f %%", f.idleFloor * 100);
  const double idleRatio = f.idleFloor > 0 ? f.idleCpu / f.idleFloor : 0;
  printPerfRow(
      "CPU idle, edit mode (vs bare 40 Hz cycle)", m, b, idleRatio,
      f.idleFloor > 0 && idleRatio <= 1.5 ? "<= 1.5: met" : "<= 1.5: MISSED");
  std::snprintf(m, sizeof(m), "%.3f %%", f.workCpu * 100);
  printPerfRow("CPU play+tracking, 40 cars x 100/s", m, "", 0, "");
  std::snprintf(m, sizeof(m), "%ld KiB", f.peakKiB);
  printPerfRow(
      "peak resident memory", m, "", 0,
      f.peakKiB >= 0 && f.peakKiB < 4096 ? "< 4 MiB: met" : "< 4 MiB: MISSED");
  if (f.peak1000KiB >= 0) {
    std::snprintf(m, sizeof(m), "%ld KiB", f.peak1000KiB);
    std::snprintf(b, sizeof(b), "%ld KiB", f.peakBeforeKiB);
    printPerfRow("peak resident memory, 1000 cameras (vs none)", m, b,
                 f.peakBeforeKiB > 0 ? static_cast<double>(f.peak1000KiB) /
                                           static_cast<double>(f.peakBeforeKiB)
                                     : 0,
                 "");
  }
  if (!f.path.pathLateMs.empty() && !f.path.playLateMs.empty()) {
    for (double q : {0.5, 0.99}) {
      double path = quantile(f.path.pathLateMs, q);
      double play = quantile(f.path.playLateMs, q);
      std::snprintf(m, sizeof(m), "%.3f ms", path);
      std::snprintf(b, sizeof(b), "%.3f ms", play);
      // Noise: the two medians of one run differ by a few hundredths of a
      // millisecond on an idle machine.
      std::snprintf(goal, sizeof(goal), "<= play + 0.1 ms: %s",
                    path <= play + 0.1 ? "met" : "MISSED");
      printPerfRow(q == 0.5 ? "tick lateness, median, path mode (vs play)"
                            : "tick lateness, p99, path mode (vs play)",
                   m, b, play > 0 ? path / play : 0, q == 0.5 ? goal : "");
    }
    std::snprintf(m, sizeof(m), "%zu views", f.path.pathViews);
    std::snprintf(b, sizeof(b), "%zu ticks", f.path.pathTicks);
    printPerfRow("path mode: views sent (vs ticks)", m, b,
                 f.path.pathTicks > 0
                     ? static_cast<double>(f.path.pathViews) /
                           static_cast<double>(f.path.pathTicks)
                     : 0,
                 "");
  }
  std::snprintf(m, sizeof(m), "%.2f ms", quantile(f.connectToButton, 0.5));
  std::snprintf(b, sizeof(b), "max %.2f ms", quantile(f.connectToButton, 1.0));
  printPerfRow("connect to first button, median", m, b, 0, "");
}

}  // namespace

int main(int argc, char** argv) {
  bool quick = false;
  std::string only;  // one part alone, by its name above
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--quick") == 0)
      quick = true;
    else if (std::strncmp(argv[i], "--only=", 7) == 0)
      only = argv[i] + 7;
  }
  Figures f;
  // Each part runs its own program; they follow one another on the port.
  if ((only.empty() || only == "tracking") && !measureTracking(quick, &f)) {
    std::fprintf(stderr, "tracking latency: the run failed\n");
    return 1;
  }
  if ((only.empty() || only == "cost") && !measureCost(quick, &f)) {
    std::fprintf(stderr, "cost: the run failed\n");
    return 1;
  }
  if ((only.empty() || only == "cuts" || only == "autosave" ||
       only == "feed") &&
      !measureCuts(quick, CutLoad::kNone, &f, &f.cuts)) {
    std::fprintf(stderr, "cut lateness: the run failed\n");
    return 1;
  }
  if ((only.empty() || only == "autosave") &&
      !measureCuts(quick, CutLoad::kCapturing, &f, &f.cutsCapturing)) {
    std::fprintf(stderr, "cut lateness with captures: the run failed\n");
    return 1;
  }
  if ((only.empty() || only == "feed") &&
      !measureCuts(quick, CutLoad::kFeed, &f, &f.cutsFeeding)) {
    std::fprintf(stderr, "cut lateness with feed clients: the run failed\n");
    return 1;
  }
  if ((only.empty() || only == "memory") && !measureMemory(&f)) {
    std::fprintf(stderr, "memory with 1000 cameras: the run failed\n");
    return 1;
  }
  if ((only.empty() || only == "path") && !measurePath(quick, &f)) {
    std::fprintf(stderr, "path mode's tick lateness: the run failed\n");
    return 1;
  }
  if ((only.empty() || only == "film") && !measureFilm(quick, &f)) {
    std::fprintf(stderr, "film shot lateness: the run failed\n");
    return 1;
  }
  printFigures(f);
  return 0;
}
