#include "film_chapters.h"

#include <algorithm>

#include "film_cursor.h"

namespace {

// |text| with its first letter a capital.
std::string capitalised(std::string text) {
  if (!text.empty() && text[0] >= 'a' && text[0] <= 'z')
    text[0] = static_cast<char>(text[0] - 'a' + 'A');
  return text;
}

// |text| (a plan's, UTF-8) as one line: a control character, such as a
// line break in a hand-edited reason, is a blank.
std::string oneLine(const std::string& text) {
  std::string line;
  for (char c : text)
    line += static_cast<unsigned char>(c) < 0x20 ? ' ' : c;
  return line;
}

// The event |shot| shows, as a chapter's title; empty when none.
std::string eventTitle(const PlanShot& shot) {
  const std::string& why = shot.why;
  if (shot.free)
    return "";
  if (why == "the start")
    return "Start";
  if (why == "the finish")
    return "Finish";
  if (why == "yellow flag")
    return "Yellow flag: " + shot.driver;
  if (why == "spin")
    return "Spin: " + shot.driver;
  constexpr std::string_view kIncident = "incident with ";
  if (why.starts_with(kIncident))
    return "Incident: " + shot.driver + " and " + why.substr(kIncident.size());
  if (why.starts_with("passes ") || why.starts_with("passed by ")) {
    const std::size_t place = why.rfind(" for ");
    if (place != std::string::npos)
      return "Overtake" + why.substr(place);
  }
  return "";
}

// The title of a chapter that shows no event: what the shot shows.
std::string plainTitle(const PlanShot& shot) {
  if (shot.free)
    return shot.why.empty() ? "View" : capitalised(shot.why);
  if (shot.why.starts_with("battle for ")) {
    const std::size_t gap = shot.why.find(" (");
    return capitalised(shot.why.substr(0, gap));
  }
  if (shot.why == "leader")
    return shot.driver + " leads";
  return shot.driver.empty() ? "Car " + std::to_string(unsigned{shot.plid})
                             : shot.driver;
}

// Whether |shot| is the first of its stretch.
bool beginsStretch(const RacePlan& plan, const PlanShot& shot) {
  return std::any_of(plan.stretches.begin(), plan.stretches.end(),
                     [&](const TimeSpan& s) { return s.from == shot.time; });
}

}  // namespace

std::vector<FilmChapter> chaptersOf(const RacePlan& plan) {
  std::vector<FilmChapter> chapters;
  bool lastHasEvent = false;
  for (std::size_t i = 0; i < plan.shots.size(); ++i) {
    const PlanShot& shot = plan.shots[i];
    const std::string event = eventTitle(shot);
    if (chapters.empty()) {
      chapters.push_back({i, 0, oneLine(event.empty() ? "Start" : event)});
      lastHasEvent = !event.empty();
      continue;
    }
    FilmChapter& last = chapters.back();
    const bool newStretch = beginsStretch(plan, shot);
    if (!newStretch && (event.empty() || oneLine(event) == last.title))
      continue;
    const ReplayCs time = filmTimeOf(plan, shot.time);
    if (time - last.time < kShortestChapterCs) {
      if (!event.empty() && !lastHasEvent) {
        last.title = oneLine(event);
        lastHasEvent = true;
      }
      continue;
    }
    chapters.push_back(
        {i, time, oneLine(event.empty() ? plainTitle(shot) : event)});
    lastHasEvent = !event.empty();
  }
  return chapters;
}

std::string chaptersText(const std::vector<FilmChapter>& chapters) {
  std::string text;
  ReplayCs before = 0;  // whole seconds, in hundredths
  for (const FilmChapter& chapter : chapters) {
    const ReplayCs time = std::max(before, chapter.time / 100 * 100);
    text += clockText(time) + " " + chapter.title + "\n";
    before = time;
  }
  return text;
}
