#include "race_reel.h"

#include <algorithm>
#include <numeric>
#include <utility>

namespace {

// Stretches being chosen, grown and trimmed: in time order, apart, once
// normalised.
using Pieces = std::vector<TimeSpan>;

// |pieces| in time order, those that overlap or touch merged into one.
Pieces sortedAndMerged(Pieces pieces) {
  return TimeSpans::unionOf(std::move(pieces)).spans();
}

class Reel {
 public:
  explicit Reel(const ReelInput& in) : in_(in) {
    sums_.reserve(in.interest.size() + 1);
    sums_.push_back(0);
    for (std::size_t i = 0; i + 1 < in.interest.size(); ++i) {
      sums_.push_back(sums_.back() +
                      in.interest[i].value *
                          static_cast<double>(in.interest[i + 1].time -
                                              in.interest[i].time));
    }
  }

  ReelChoice choose() {
    ReelChoice out;
    out.taken.assign(in_.wanted.size(), false);
    Pieces chosen;
    for (std::size_t i = 0; i < in_.wanted.size(); ++i) {
      if (tryAdd(&chosen, in_.wanted[i]))
        out.taken[i] = true;
    }
    Pieces protectedTime = clipped(chosen);
    fill(&chosen);
    out.stretches = normalise(chosen);
    adjust(&out.stretches, protectedTime);
    out.length = total(out.stretches);
    return out;
  }

 private:
  // |piece| with |chosen| when they still fit the length.
  bool tryAdd(Pieces* chosen, const TimeSpan& piece) const {
    if (piece.to <= piece.from)
      return false;
    chosen->push_back(piece);
    if (total(normalise(*chosen)) <= in_.length)
      return true;
    chosen->pop_back();
    return false;
  }

  // Windows of the most interesting usable time, while they fit.
  void fill(Pieces* chosen) const {
    struct Window {
      TimeSpan span;
      double interest;
    };
    std::vector<Window> windows;
    for (const TimeSpan& u : in_.usable) {
      for (ReplayCs from = u.from; from < u.to; from += kFillSpacingCs) {
        const TimeSpan w{from, std::min(from + kFillWindowCs, u.to)};
        windows.push_back(Window{w, interest(w)});
        if (w.to == u.to)
          break;
      }
    }
    std::stable_sort(windows.begin(), windows.end(),
                     [](const Window& a, const Window& b) {
                       return a.interest > b.interest;
                     });
    for (const Window& w : windows) {
      if (total(normalise(*chosen)) >= in_.length)
        break;
      tryAdd(chosen, w.span);
    }
  }

  // The usable piece that holds |time|, or none.
  std::size_t usableAt(ReplayCs time) const {
    const TimeSpan* u = in_.usable.at(time);
    return u == nullptr ? in_.usable.size() : in_.usable.indexOf(u);
  }

  // |pieces| cut to the usable time, in time order, overlaps merged.
  Pieces clipped(const Pieces& pieces) const {
    Pieces out;
    for (const TimeSpan& p : pieces) {
      for (const TimeSpan& u : in_.usable) {
        const TimeSpan c{std::max(p.from, u.from), std::min(p.to, u.to)};
        if (c.from < c.to)
          out.push_back(c);
      }
    }
    return sortedAndMerged(std::move(out));
  }

  // The stretches |pieces| make: cut to the usable time, joined where less
  // than kJoinGapCs apart within one usable piece, each at least
  // kLeastReelStretchCs (grown about its middle within its usable piece,
  // or dropped where the piece is shorter).
  Pieces normalise(const Pieces& pieces) const {
    Pieces out = clipped(pieces);
    for (bool changed = true; changed;) {
      changed = false;
      Pieces joined;
      for (const TimeSpan& s : out) {
        if (!joined.empty() && s.from - joined.back().to < kJoinGapCs &&
            usableAt(s.from) == usableAt(joined.back().from)) {
          joined.back().to = std::max(joined.back().to, s.to);
          changed = true;
        } else {
          joined.push_back(s);
        }
      }
      out.clear();
      for (TimeSpan s : joined) {
        const ReplayCs length = s.to - s.from;
        if (length >= kLeastReelStretchCs) {
          out.push_back(s);
          continue;
        }
        const TimeSpan& u = in_.usable[usableAt(s.from)];
        changed = true;
        if (u.to - u.from < kLeastReelStretchCs)
          continue;
        const ReplayCs grow = kLeastReelStretchCs - length;
        s.from = std::max(u.from, s.from - grow / 2);
        s.to = std::min(u.to, s.from + kLeastReelStretchCs);
        s.from = s.to - kLeastReelStretchCs;
        out.push_back(s);
      }
      // Growing may have made two overlap: merge them at once.
      out = sortedAndMerged(std::move(out));
    }
    return out;
  }

  static ReplayCs total(const Pieces& pieces) {
    ReplayCs sum = 0;
    for (const TimeSpan& s : pieces)
      sum += s.to - s.from;
    return sum;
  }

  // The interest summed over [from, to), in value x hundredths.
  double interest(const TimeSpan& s) const {
    return before(s.to) - before(s.from);
  }

  double before(ReplayCs time) const {
    const auto& samples = in_.interest;
    auto it = std::upper_bound(
        samples.begin(), samples.end(), time,
        [](ReplayCs t, const InterestSample& x) { return t < x.time; });
    if (it == samples.begin())
      return 0;
    const auto i = static_cast<std::size_t>(it - samples.begin() - 1);
    return sums_[i] +
           samples[i].value * static_cast<double>(time - samples[i].time);
  }

  // Grows or trims the ends of the least interesting stretches until they
  // add up to the length; never into |keep| (the wanted pieces taken).
  void adjust(Pieces* stretches, const Pieces& keep) const {
    for (int pass = 0; pass < 1000; ++pass) {
      const ReplayCs need = in_.length - total(*stretches);
      if (need == 0)
        return;
      std::vector<std::size_t> order(stretches->size());
      std::iota(order.begin(), order.end(), 0);
      std::stable_sort(order.begin(), order.end(),
                       [&](std::size_t a, std::size_t b) {
                         return mean((*stretches)[a]) < mean((*stretches)[b]);
                       });
      bool moved = false;
      for (std::size_t i : order) {
        moved = need > 0 ? grow(stretches, i, need, false)
                         : trim(stretches, i, -need, keep);
        if (moved)
          break;
      }
      // Every end is held by a join it would need: join the nearest pair
      // whole, and trim what that adds too much.
      if (!moved && need > 0) {
        for (std::size_t i : order) {
          if (grow(stretches, i, need, true)) {
            moved = true;
            break;
          }
        }
      }
      if (!moved)
        return;
    }
  }

  double mean(const TimeSpan& s) const {
    return interest(s) / static_cast<double>(s.to - s.from);
  }

  // Grows stretch |i| by up to |need| at one end: up to the end of its
  // usable piece, or kJoinGapCs short of the next stretch, or onto it when
  // |need| closes the gap (or when |overshoot|, whatever the gap).
  bool grow(Pieces* stretches, std::size_t i, ReplayCs need,
            bool overshoot) const {
    Pieces& st = *stretches;
    const TimeSpan& u = in_.usable[usableAt(st[i].from)];
    const std::size_t piece = usableAt(st[i].from);
    // Later end.
    if (i + 1 < st.size() && usableAt(st[i + 1].from) == piece) {
      const ReplayCs gap = st[i + 1].from - st[i].to;
      if (need >= gap || overshoot) {
        st[i].to = st[i + 1].to;
        st.erase(st.begin() + static_cast<std::ptrdiff_t>(i) + 1);
        return true;
      }
      if (gap - kJoinGapCs > 0) {
        st[i].to += std::min(need, gap - kJoinGapCs);
        return true;
      }
    } else if (u.to > st[i].to && !overshoot) {
      st[i].to += std::min(need, u.to - st[i].to);
      return true;
    }
    // Earlier end.
    if (i > 0 && usableAt(st[i - 1].from) == piece) {
      const ReplayCs gap = st[i].from - st[i - 1].to;
      if (need >= gap || overshoot) {
        st[i - 1].to = st[i].to;
        st.erase(st.begin() + static_cast<std::ptrdiff_t>(i));
        return true;
      }
      if (gap - kJoinGapCs > 0) {
        st[i].from -= std::min(need, gap - kJoinGapCs);
        return true;
      }
    } else if (st[i].from > u.from && !overshoot) {
      st[i].from -= std::min(need, st[i].from - u.from);
      return true;
    }
    return false;
  }

  // Trims stretch |i| by up to |excess| at one end, keeping it at least
  // kLeastReelStretchCs and off the pieces of |keep|.
  bool trim(Pieces* stretches, std::size_t i, ReplayCs excess,
            const Pieces& keep) const {
    TimeSpan& s = (*stretches)[i];
    ReplayCs keepFrom = s.to;
    ReplayCs keepTo = s.from;
    for (const TimeSpan& k : keep) {
      if (k.to > s.from && k.from < s.to) {
        keepFrom = std::min(keepFrom, std::max(k.from, s.from));
        keepTo = std::max(keepTo, std::min(k.to, s.to));
      }
    }
    const ReplayCs laterLimit = std::max(s.from + kLeastReelStretchCs, keepTo);
    if (s.to > laterLimit) {
      s.to -= std::min(excess, s.to - laterLimit);
      return true;
    }
    const ReplayCs earlierLimit =
        std::min(s.to - kLeastReelStretchCs, keepFrom);
    if (s.from < earlierLimit) {
      s.from += std::min(excess, earlierLimit - s.from);
      return true;
    }
    return false;
  }

  const ReelInput& in_;
  std::vector<double> sums_;  // the interest before each sample
};

}  // namespace

ReelChoice chooseReel(const ReelInput& input) { return Reel(input).choose(); }
