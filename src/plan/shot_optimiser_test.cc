#include "shot_optimiser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "insim_ids.h"

namespace {

// Every valid run of shots of |p|, tried one by one: the worth of the best,
// or false when there is none.
class BruteForce {
 public:
  explicit BruteForce(const ShotProblem& p) : p_(p) {}

  bool best(double* value) {
    found_ = false;
    shots_.clear();
    extend(0, p_.firstKind % p_.kinds.size(), 0);
    *value = best_;
    return found_;
  }

 private:
  void extend(std::size_t at, std::size_t turn, std::size_t view) {
    if (at == p_.steps()) {
      double v = 0;
      std::string why;
      if (shotsValue(p_, shots_, &v, &why) && (!found_ || v > best_)) {
        found_ = true;
        best_ = v;
      }
      return;
    }
    const bool viewHere = view < p_.views.size() && p_.views[view] == at;
    for (std::size_t to = at + 1; to <= p_.steps(); ++to) {
      const ReplayCs length = p_.bounds[to] - p_.bounds[at];
      if (length > p_.longestShotCs)
        break;
      // Runs with a short shot before their end are invalid whatever
      // follows: not worth trying on.
      const bool cutByView = view + (viewHere ? 1 : 0) < p_.views.size() &&
                             p_.views[view + (viewHere ? 1 : 0)] == to;
      if (length < p_.leastShotCs && to < p_.steps() &&
          !(viewHere && cutByView))
        continue;
      if (viewHere) {
        shots_.push_back(PlannedShot{at, to, -1, view});
        extend(to, turn, view + 1);
        shots_.pop_back();
        continue;
      }
      for (std::size_t c = 0; c < p_.cars; ++c) {
        shots_.push_back(PlannedShot{at, to, static_cast<int>(c), turn});
        extend(to, (turn + 1) % p_.kinds.size(), view);
        shots_.pop_back();
      }
    }
  }

  const ShotProblem& p_;
  std::vector<PlannedShot> shots_;
  bool found_ = false;
  double best_ = 0;
};

struct RandomShape {
  const char* name;
  std::size_t cars;
  std::size_t steps;
  std::vector<byte> kinds;
  std::size_t views;    // framed views placed at random bounds
  double blockedShare;  // of the steps a car is not allowed in
  bool unevenSteps;     // steps of 0.5, 1 and 1.5 s, else all 1 s
};

ShotProblem randomProblem(const RandomShape& shape, std::uint32_t seed) {
  std::mt19937 random(seed);
  ShotProblem p;
  p.cars = shape.cars;
  p.kinds = shape.kinds;
  p.leastShotCs = 400;
  p.longestShotCs = 900;
  p.cutCost = 0.7;
  p.bounds.push_back(1000);
  for (std::size_t i = 0; i < shape.steps; ++i) {
    const ReplayCs step = shape.unevenSteps ? 50 * (1 + random() % 3) : 100;
    p.bounds.push_back(p.bounds.back() + step);
  }
  std::uniform_real_distribution<double> worth(0.0, 3.0);
  std::uniform_real_distribution<double> share(0.0, 1.0);
  for (std::size_t c = 0; c < shape.cars; ++c) {
    for (std::size_t i = 0; i < shape.steps; ++i) {
      p.gain.push_back(worth(random));
      p.allowed.push_back(share(random) >= shape.blockedShare ? 1 : 0);
    }
  }
  p.firstKind = random() % shape.kinds.size();
  for (std::size_t v = 0; v < shape.views; ++v)
    p.views.push_back(random() % shape.steps);
  std::sort(p.views.begin(), p.views.end());
  p.views.erase(std::unique(p.views.begin(), p.views.end()), p.views.end());
  return p;
}

TEST(ShotOptimiserTest, FindsTheBestRunThatTryingEveryRunFinds) {
  const RandomShape shapes[] = {
      {"one car, two kinds", 1, 16, {kViewTv, kViewHeli}, 0, 0.0, false},
      {"two cars, one kind", 2, 20, {kViewTv}, 0, 0.0, false},
      {"three cars, two kinds, some steps barred",
       3,
       16,
       {kViewTv, kViewHeli},
       0,
       0.15,
       false},
      {"two cars, a cycle with a repeat",
       2,
       18,
       {kViewTv, kViewTv, kViewHeli},
       0,
       0.1,
       false},
      {"two cars, uneven steps", 2, 20, {kViewTv, kViewFollow}, 0, 0.1, true},
      {"framed views among the shots", 2, 18, {kViewTv}, 2, 0.05, false},
      {"views and a cycle with a repeat, uneven steps",
       2,
       18,
       {kViewHeli, kViewTv, kViewTv},
       2,
       0.1,
       true},
      {"cars barred often: often no run at all",
       3,
       14,
       {kViewTv},
       0,
       0.25,
       false},
  };
  for (const RandomShape& shape : shapes) {
    int found = 0;
    for (std::uint32_t seed = 1; seed <= 25; ++seed) {
      const ShotProblem p = randomProblem(shape, seed);
      double expected = 0;
      const bool exists = BruteForce(p).best(&expected);
      const ShotSolution got = optimiseShots(p);
      ASSERT_EQ(exists, got.found) << shape.name << ", seed " << seed;
      if (!exists)
        continue;
      ++found;
      EXPECT_NEAR(expected, got.value, 1e-9) << shape.name << ", seed " << seed;
      double value = 0;
      std::string why;
      EXPECT_TRUE(shotsValue(p, got.shots, &value, &why))
          << shape.name << ", seed " << seed << ": " << why;
      EXPECT_NEAR(got.value, value, 1e-9) << shape.name << ", seed " << seed;
    }
    EXPECT_GT(found, 0) << shape.name << ": no case had a valid run";
  }
}

// A stretch of |seconds| 1 s steps and |cars| cars allowed everywhere, worth
// 1 a second each unless a row says otherwise.
ShotProblem flat(std::size_t cars, std::size_t seconds) {
  ShotProblem p;
  p.cars = cars;
  p.kinds = {kViewTv};
  p.leastShotCs = 400;
  p.longestShotCs = 2000;
  p.cutCost = 0.5;
  for (std::size_t i = 0; i <= seconds; ++i)
    p.bounds.push_back(static_cast<ReplayCs>(i) * 100);
  p.gain.assign(cars * seconds, 1.0);
  p.allowed.assign(cars * seconds, 1);
  return p;
}

std::vector<std::size_t> cuts(const ShotSolution& s) {
  std::vector<std::size_t> at;
  for (std::size_t i = 1; i < s.shots.size(); ++i)
    at.push_back(s.shots[i].from);
  return at;
}

TEST(ShotOptimiserTest, ShotLengthsAtTheirEdges) {
  struct Row {
    const char* name;
    std::size_t seconds;
    void (*change)(ShotProblem*);
    std::vector<std::size_t> cuts;
  } rows[] = {
      // Car 1 is worth much from 4 s, nothing before: car 0 takes exactly
      // the least.
      {"a first shot of exactly 4 s",
       12,
       [](ShotProblem* p) {
         for (std::size_t i = 0; i < 12; ++i)
           p->gain[12 + i] = i >= 4 ? 5 : 0;
       },
       {4}},
      // From 3 s: a 3 s shot is too short, so car 1 shows from the start.
      {"no shot of 3 s",
       12,
       [](ShotProblem* p) {
         for (std::size_t i = 0; i < 12; ++i)
           p->gain[12 + i] = i >= 3 ? 5 : 0;
       },
       {}},
      {"20 s in one shot", 20, [](ShotProblem*) {}, {}},
      // 21 s: one cut; the worth is the same wherever it falls from 4 s on
      // (the last shot may be short), and the longer later shot is kept.
      {"21 s need a cut", 21, [](ShotProblem*) {}, {4}},
      // The last shot may be shorter: car 1 is worth much in the last 2 s
      // only.
      {"a last shot of 2 s",
       12,
       [](ShotProblem* p) {
         for (std::size_t i = 0; i < 12; ++i)
           p->gain[12 + i] = i >= 10 ? 5 : 0;
       },
       {10}},
  };
  for (const Row& row : rows) {
    ShotProblem p = flat(2, row.seconds);
    row.change(&p);
    const ShotSolution s = optimiseShots(p);
    ASSERT_TRUE(s.found) << row.name;
    EXPECT_EQ(row.cuts, cuts(s)) << row.name;
  }
}

TEST(ShotOptimiserTest, CameraCycleAndRepeats) {
  struct Row {
    const char* name;
    std::vector<byte> kinds;
    std::size_t firstKind;
    std::vector<int> cars;    // of the shots found
    std::vector<byte> shown;  // their kinds
    std::size_t nextKind;
  } rows[] = {
      // One car, one kind, 30 s: it cannot follow itself, so no run.
      {"one kind: no second shot of the car", {kViewTv}, 0, {}, {}, 0},
      // Two kinds: the car again through the other kind.
      {"two kinds take turns",
       {kViewTv, kViewHeli},
       0,
       {0, 0},
       {kViewTv, kViewHeli},
       0},
      {"the cycle goes on from its turn",
       {kViewTv, kViewHeli, kViewFollow},
       2,
       {0, 0},
       {kViewFollow, kViewTv},
       1},
      // Turns 0 and 1 are both tv: the car cannot follow itself there...
      {"a kind twice in a row in the cycle",
       {kViewTv, kViewTv, kViewHeli},
       0,
       {},
       {},
       0},
      // ... but from turn 1 the kind changes.
      {"the cycle's repeat passed",
       {kViewTv, kViewTv, kViewHeli},
       1,
       {0, 0},
       {kViewTv, kViewHeli},
       0},
  };
  for (const Row& row : rows) {
    ShotProblem p = flat(1, 30);
    p.kinds = row.kinds;
    p.firstKind = row.firstKind;
    const ShotSolution s = optimiseShots(p);
    EXPECT_EQ(!row.cars.empty(), s.found) << row.name;
    std::vector<int> cars;
    std::vector<byte> shown;
    for (const PlannedShot& shot : s.shots) {
      cars.push_back(shot.car);
      shown.push_back(p.kinds[shot.turn]);
    }
    EXPECT_EQ(row.cars, cars) << row.name;
    EXPECT_EQ(row.shown, shown) << row.name;
    if (s.found) {
      EXPECT_EQ(row.nextKind, s.nextKind) << row.name;
    }
  }
}

TEST(ShotOptimiserTest, FramedViewsBeginAtTheirBound) {
  ShotProblem p = flat(2, 30);
  p.views = {10, 24};
  const ShotSolution s = optimiseShots(p);
  ASSERT_TRUE(s.found);
  std::vector<std::size_t> viewFrom;
  for (const PlannedShot& shot : s.shots) {
    if (shot.car < 0) {
      viewFrom.push_back(shot.from);
      // A view gains nothing: it lasts the least, or to the stretch's end.
      EXPECT_TRUE(shot.to - shot.from == 4 || shot.to == 30) << shot.from;
    }
  }
  EXPECT_EQ((std::vector<std::size_t>{10, 24}), viewFrom);
}

}  // namespace
