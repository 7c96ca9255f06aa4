#include "shot_optimiser.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace {

constexpr double kNone = -std::numeric_limits<double>::infinity();

// Who a state's last shot shows, besides a car's index.
constexpr int kViewShot = -1;
constexpr int kStretchStart = -2;  // nothing shown yet in the stretch
constexpr int kNobody = -3;

// The two best states at one bound and turn, of different shots: the
// second stands in when the best may not come before the next car.
struct TopTwo {
  double v1 = kNone;
  int id1 = kNobody;
  double v2 = kNone;
  int id2 = kNobody;

  void add(double v, int id) {
    if (v > v1) {
      v2 = v1;
      id2 = id1;
      v1 = v;
      id1 = id;
    } else if (v > v2) {
      v2 = v;
      id2 = id;
    }
  }
};

// A sliding window maximum: shot beginnings by bound, with their worth,
// worth falling from front to back.
class Window {
 public:
  void reset(std::size_t capacity) {
    s_.assign(capacity, 0);
    v_.assign(capacity, kNone);
    head_ = 0;
    size_ = 0;
  }
  void push(std::size_t s, double v) {
    // Equal worth keeps the earlier beginning: the longer shot.
    while (size_ > 0 && v_[at(size_ - 1)] < v)
      --size_;
    s_[at(size_)] = s;
    v_[at(size_)] = v;
    ++size_;
  }
  void dropBefore(std::size_t lo) {
    while (size_ > 0 && s_[head_] < lo) {
      head_ = (head_ + 1) % s_.size();
      --size_;
    }
  }
  bool empty() const { return size_ == 0; }
  std::size_t frontS() const { return s_[head_]; }
  double frontV() const { return v_[head_]; }

 private:
  std::size_t at(std::size_t i) const { return (head_ + i) % s_.size(); }
  std::vector<std::size_t> s_;
  std::vector<double> v_;
  std::size_t head_ = 0;
  std::size_t size_ = 0;
};

// How the camera cycle bears on the search. Where every turn changes the
// kind, or none does, the turn of a shot never matters and one state per
// car does; otherwise a state per car and turn.
struct Turns {
  std::size_t count;  // turn states kept
  bool full;          // the states are the cycle's turns
  bool allSame;       // (not full) each turn keeps the kind of the one before
};

Turns turnsOf(const std::vector<byte>& kinds) {
  const std::size_t k = kinds.size();
  bool anySame = false;
  bool allSame = true;
  for (std::size_t i = 0; i < k; ++i) {
    const bool same = kinds[i] == kinds[(i + k - 1) % k];
    anySame = anySame || same;
    allSame = allSame && same;
  }
  const bool full = anySame && !allSame;
  return Turns{full ? k : 1, full, allSame};
}

class Search {
 public:
  explicit Search(const ShotProblem& p)
      : p_(p),
        steps_(p.steps()),
        cars_(p.cars),
        turns_(turnsOf(p.kinds)),
        t_(turns_.count) {}

  ShotSolution run() {
    prepare();
    std::vector<double> current(cars_ * t_, kNone);
    std::vector<double> currentView(t_, kNone);
    std::size_t pushed = 0;  // beginnings up to here are in the windows
    bool anyPushed = false;
    std::size_t lenLo = 0;   // the earliest beginning not too long ago
    std::size_t viewAt = 0;  // views_ before this begin before e
    std::vector<std::size_t> blockedUntil(cars_, 0);

    for (std::size_t e = 1; e <= steps_; ++e) {
      // Beginnings now long enough ago for a shot ending at e.
      const ReplayCs end = p_.bounds[e];
      std::size_t hi = e;  // e means none
      {
        std::size_t s = anyPushed ? pushed + 1 : 0;
        while (s < e && end - p_.bounds[s] >= p_.leastShotCs) {
          pushBeginning(s);
          pushed = s;
          anyPushed = true;
          ++s;
        }
        if (anyPushed)
          hi = pushed;
      }
      while (end - p_.bounds[lenLo] > p_.longestShotCs)
        ++lenLo;
      while (viewAt < p_.views.size() && p_.views[viewAt] < e)
        ++viewAt;
      const std::size_t viewFloor = viewAt > 0 ? p_.views[viewAt - 1] + 1 : 0;

      for (std::size_t c = 0; c < cars_; ++c) {
        if (!p_.allowed[c * steps_ + e - 1])
          blockedUntil[c] = e;
        const std::size_t lo = std::max({lenLo, blockedUntil[c], viewFloor});
        for (std::size_t k = 0; k < t_; ++k) {
          Window& w = windows_[c * t_ + k];
          w.dropBefore(lo);
          double best = w.empty() ? kNone : w.frontV();
          std::size_t bestS = w.empty() ? e : w.frontS();
          if (e == steps_ && p_.lastMayBeShort) {
            // The last shot may be shorter than the least.
            const std::size_t from = hi == e ? lo : std::max(lo, hi + 1);
            for (std::size_t s = from; s < e; ++s) {
              if (isView_[s])
                continue;
              const double v = beginWorth(s, k, c);
              if (v > best) {
                best = v;
                bestS = s;
              }
            }
          }
          const double f =
              best == kNone ? kNone : prefix(c, e) + best - p_.cutCost;
          current[c * t_ + k] = f;
          back_[(e * cars_ + c) * t_ + k] =
              static_cast<std::uint32_t>(e - bestS);
        }
      }

      // A framed view's shot ending at e.
      std::fill(currentView.begin(), currentView.end(), kNone);
      if (viewAt > 0) {
        const std::size_t vi = viewAt - 1;
        const std::size_t v = p_.views[vi];
        const std::size_t stop =
            vi + 1 < p_.views.size() ? p_.views[vi + 1] : steps_;
        const ReplayCs length = end - p_.bounds[v];
        if (e <= stop && length <= p_.longestShotCs &&
            (length >= p_.leastShotCs || e == stop)) {
          for (std::size_t k = 0; k < t_; ++k) {
            const double h = viewEntry_[vi * t_ + k].v1;
            currentView[k] = h == kNone ? kNone : h - p_.cutCost;
          }
        }
      }

      for (std::size_t k = 0; k < t_; ++k) {
        TopTwo top;
        for (std::size_t c = 0; c < cars_; ++c)
          top.add(current[c * t_ + k], static_cast<int>(c));
        top.add(currentView[k], kViewShot);
        tops_[e * t_ + k] = top;
      }
      if (e < steps_ && isView_[e]) {
        const std::size_t vi = viewIndex(e);
        for (std::size_t k = 0; k < t_; ++k)
          viewEntry_[vi * t_ + k] = tops_[e * t_ + k];
      }
    }

    // The best state at the last bound.
    double best = kNone;
    int bestId = kNobody;
    std::size_t bestK = 0;
    for (std::size_t k = 0; k < t_; ++k) {
      const TopTwo& top = tops_[steps_ * t_ + k];
      if (top.v1 > best) {
        best = top.v1;
        bestId = top.id1;
        bestK = k;
      }
    }
    ShotSolution out;
    if (best == kNone)
      return out;
    out.found = true;
    out.value = best + p_.cutCost;  // the first shot is no cut
    walkBack(steps_, bestId, bestK, &out.shots);
    std::size_t turn = p_.firstKind % p_.kinds.size();
    for (PlannedShot& shot : out.shots) {
      if (shot.car >= 0) {
        shot.turn = turn;
        turn = (turn + 1) % p_.kinds.size();
      }
    }
    out.nextKind = turn;
    return out;
  }

 private:
  void prepare() {
    prefix_.assign(cars_ * (steps_ + 1), 0.0);
    for (std::size_t c = 0; c < cars_; ++c) {
      for (std::size_t i = 0; i < steps_; ++i)
        prefix_[c * (steps_ + 1) + i + 1] =
            prefix_[c * (steps_ + 1) + i] + p_.gain[c * steps_ + i];
    }
    isView_.assign(steps_ + 1, 0);
    for (std::size_t v : p_.views)
      isView_[v] = 1;
    // The most beginnings a window holds at once.
    std::size_t widest = 1;
    std::size_t lo = 0;
    for (std::size_t e = 1; e <= steps_; ++e) {
      while (p_.bounds[e] - p_.bounds[lo] > p_.longestShotCs)
        ++lo;
      widest = std::max(widest, e - lo + 1);
    }
    windows_.resize(cars_ * t_);
    for (Window& w : windows_)
      w.reset(widest + 1);
    back_.assign((steps_ + 1) * cars_ * t_, 0);
    tops_.assign((steps_ + 1) * t_, TopTwo{});
    viewEntry_.assign(p_.views.size() * t_, TopTwo{});
    startTurn_ = turns_.full
                     ? (p_.firstKind + p_.kinds.size() - 1) % p_.kinds.size()
                     : 0;
    if (!p_.views.empty() && p_.views.front() == 0)
      viewEntry_[startTurn_].add(0.0, kStretchStart);
  }

  double prefix(std::size_t c, std::size_t i) const {
    return prefix_[c * (steps_ + 1) + i];
  }

  std::size_t viewIndex(std::size_t bound) const {
    return static_cast<std::size_t>(
        std::lower_bound(p_.views.begin(), p_.views.end(), bound) -
        p_.views.begin());
  }

  // True when a car shot of turn-state |k| may not follow the state |id| of
  // turn-state |kp|: the same car in the same kind.
  bool clashes(std::size_t kp, int id, std::size_t car) const {
    if (id != static_cast<int>(car))
      return false;
    return turns_.full ? p_.kinds[kp] == p_.kinds[(kp + 1) % p_.kinds.size()]
                       : turns_.allSame;
  }

  // The best worth of the states at bound |s| that a shot of car |c| in
  // turn-state |k| may follow.
  double before(std::size_t s, std::size_t k, std::size_t c, int* id) const {
    const std::size_t kp = (k + t_ - 1) % t_;
    if (s == 0) {
      *id = kStretchStart;
      return kp == startTurn_ ? 0.0 : kNone;
    }
    const TopTwo& top = tops_[s * t_ + kp];
    if (clashes(kp, top.id1, c)) {
      *id = top.id2;
      return top.v2;
    }
    *id = top.id1;
    return top.v1;
  }

  // The worth of beginning a shot of car |c| in turn-state |k| at |s|,
  // less the car's gains before |s|.
  double beginWorth(std::size_t s, std::size_t k, std::size_t c) const {
    int id = kNobody;
    const double g = before(s, k, c, &id);
    return g == kNone ? kNone : g - prefix(c, s);
  }

  void pushBeginning(std::size_t s) {
    if (isView_[s])
      return;
    for (std::size_t c = 0; c < cars_; ++c) {
      for (std::size_t k = 0; k < t_; ++k) {
        const double v = beginWorth(s, k, c);
        if (v != kNone)
          windows_[c * t_ + k].push(s, v);
      }
    }
  }

  void walkBack(std::size_t e, int id, std::size_t k,
                std::vector<PlannedShot>* shots) const {
    while (e > 0) {
      if (id == kViewShot) {
        const std::size_t vi = viewIndex(e) - 1;
        const std::size_t v = p_.views[vi];
        shots->push_back(PlannedShot{v, e, -1, vi});
        id = viewEntry_[vi * t_ + k].id1;
        e = v;
        continue;
      }
      const auto c = static_cast<std::size_t>(id);
      const std::size_t s = e - back_[(e * cars_ + c) * t_ + k];
      shots->push_back(PlannedShot{s, e, id, 0});
      int prior = kNobody;
      before(s, k, c, &prior);
      id = prior;
      k = (k + t_ - 1) % t_;
      e = s;
    }
    std::reverse(shots->begin(), shots->end());
  }

  const ShotProblem& p_;
  std::size_t steps_;
  std::size_t cars_;
  Turns turns_;
  std::size_t t_;
  std::size_t startTurn_ = 0;
  std::vector<double> prefix_;
  std::vector<char> isView_;
  std::vector<Window> windows_;
  std::vector<std::uint32_t> back_;  // per bound, car and turn: the length
                                     // in steps of the best shot ending there
  std::vector<TopTwo> tops_;         // per bound and turn
  std::vector<TopTwo> viewEntry_;    // per view and turn: the best state at
                                     // its bound, whatever it shows
};

}  // namespace

ShotSolution optimiseShots(const ShotProblem& problem) {
  if (problem.bounds.size() < 2 || problem.kinds.empty())
    return ShotSolution{};
  return Search(problem).run();
}

bool shotsValue(const ShotProblem& p, const std::vector<PlannedShot>& shots,
                double* value, std::string* why) {
  const std::size_t steps = p.steps();
  const std::size_t kinds = p.kinds.size();
  if (shots.empty()) {
    *why = "no shots";
    return false;
  }
  double total = 0;
  std::size_t turn = p.firstKind % kinds;
  int lastCar = -1;
  byte lastKind = 0;
  std::size_t at = 0;
  std::size_t nextView = 0;
  for (std::size_t n = 0; n < shots.size(); ++n) {
    const PlannedShot& shot = shots[n];
    const std::string name = "shot " + std::to_string(n);
    if (shot.from != at || shot.to <= shot.from || shot.to > steps) {
      *why = name + " does not follow on";
      return false;
    }
    const bool viewHere =
        nextView < p.views.size() && p.views[nextView] == shot.from;
    if (nextView < p.views.size() && p.views[nextView] > shot.from &&
        p.views[nextView] < shot.to) {
      *why = name + " spans a view";
      return false;
    }
    const ReplayCs length = p.bounds[shot.to] - p.bounds[shot.from];
    const bool last = shot.to == steps;
    if (length > p.longestShotCs) {
      *why = name + " is too long";
      return false;
    }
    if (shot.car < 0) {
      if (!viewHere || shot.turn != nextView) {
        *why = name + " is a view not at its bound";
        return false;
      }
      ++nextView;
      const bool cutByView =
          nextView < p.views.size() && p.views[nextView] == shot.to;
      if (length < p.leastShotCs && !last && !cutByView) {
        *why = name + " is too short";
        return false;
      }
      lastCar = -1;
    } else {
      if (viewHere) {
        *why = name + " is a car where a view begins";
        return false;
      }
      if (length < p.leastShotCs && !(last && p.lastMayBeShort)) {
        *why = name + " is too short";
        return false;
      }
      const auto c = static_cast<std::size_t>(shot.car);
      if (c >= p.cars || shot.turn != turn) {
        *why = name + " has a car or turn out of place";
        return false;
      }
      const byte kind = p.kinds[turn];
      if (lastCar == shot.car && lastKind == kind) {
        *why = name + " repeats the shot before";
        return false;
      }
      for (std::size_t i = shot.from; i < shot.to; ++i) {
        if (!p.allowed[c * steps + i]) {
          *why = name + " shows a car not allowed";
          return false;
        }
        total += p.gain[c * steps + i];
      }
      lastCar = shot.car;
      lastKind = kind;
      turn = (turn + 1) % kinds;
    }
    if (n > 0)
      total -= p.cutCost;
    at = shot.to;
  }
  if (at != steps || nextView != p.views.size()) {
    *why = "the shots end early or miss a view";
    return false;
  }
  *value = total;
  return true;
}
