#include "film_cursor.h"

#include <algorithm>

namespace {

bool shotBefore(const PlanShot& shot, ReplayCs time) {
  return shot.time < time;
}

}  // namespace

std::vector<FilmAction> FilmCursor::begin() {
  shown_.reset();
  done_ = false;
  seeking_ = true;
  return {FilmAction{FilmAction::Kind::kSeekPaused, 0,
                     plan_->stretches.front().from}};
}

std::vector<FilmAction> FilmCursor::showFirstShot() {
  std::vector<FilmAction> actions;
  show(firstShotOf(plan_->stretches.front()), &actions);
  return actions;
}

std::vector<FilmAction> FilmCursor::advance(ReplayCs now, ReplayCs lead) {
  std::vector<FilmAction> actions;
  if (done_ || seeking_)
    return actions;
  const TimeSpan* stretch = planStretchAt(*plan_, now);
  if (stretch == nullptr) {
    jumpPast(now, &actions);
    return actions;
  }
  const ReplayCs ahead = now + lead;
  if (ahead < stretch->to) {
    show(shotAt(*stretch, ahead), &actions);
    return actions;
  }
  // The stretch ends within the lead: the next one goes on from there when
  // it begins where this one ends, and is jumped to otherwise.
  const TimeSpan* next = stretch + 1;
  if (next != plan_->stretches.data() + plan_->stretches.size() &&
      next->from == stretch->to) {
    show(firstShotOf(*next), &actions);
    return actions;
  }
  jumpPast(stretch->to - 1, &actions);
  return actions;
}

std::size_t FilmCursor::shotAt(const TimeSpan& stretch, ReplayCs time) const {
  const std::vector<PlanShot>& shots = plan_->shots;
  auto after = std::upper_bound(
      shots.begin(), shots.end(), time,
      [](ReplayCs t, const PlanShot& shot) { return t < shot.time; });
  std::size_t index = static_cast<std::size_t>(after - shots.begin());
  // Every stretch begins with a shot at its start, so one lies at or
  // before any time within it.
  return index == 0 ? firstShotOf(stretch) : index - 1;
}

std::size_t FilmCursor::firstShotOf(const TimeSpan& stretch) const {
  const std::vector<PlanShot>& shots = plan_->shots;
  return static_cast<std::size_t>(
      std::lower_bound(shots.begin(), shots.end(), stretch.from, shotBefore) -
      shots.begin());
}

void FilmCursor::show(std::size_t shot, std::vector<FilmAction>* actions) {
  if (shown_ == shot || shot >= plan_->shots.size())
    return;
  shown_ = shot;
  actions->push_back(FilmAction{FilmAction::Kind::kShow, shot, 0});
}

void FilmCursor::jumpPast(ReplayCs time, std::vector<FilmAction>* actions) {
  const std::vector<TimeSpan>& stretches = plan_->stretches;
  auto next = std::upper_bound(
      stretches.begin(), stretches.end(), time,
      [](ReplayCs t, const TimeSpan& s) { return t < s.from; });
  if (next == stretches.end()) {
    actions->push_back(
        FilmAction{FilmAction::Kind::kSeekPaused, 0, stretches.back().to});
    done_ = true;
    return;
  }
  // The shot goes first, so that the first frame after the jump has it.
  show(firstShotOf(*next), actions);
  actions->push_back(FilmAction{FilmAction::Kind::kSeekPlaying, 0, next->from});
  seeking_ = true;
}

ReplayCs filmTimeOf(const RacePlan& plan, ReplayCs time) {
  ReplayCs before = 0;
  for (const TimeSpan& s : plan.stretches) {
    if (time < s.from)
      break;
    if (time < s.to)
      return before + (time - s.from);
    before += s.to - s.from;
  }
  return before;
}
