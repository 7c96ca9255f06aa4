/*
 * Maps a plan's name to three files told apart by suffix alone and hands all disk work to one
 * NamedFolder. Reading adds a step: the text goes through parsePlan, so a plan reaches the caller
 * once it has passed the format and order checks. Failures come back as false with a message in
 * the caller's error string.
 */
#include "plan_store.h"

#include <utility>

namespace {

constexpr char kPlanSuffix[] = ".json";
constexpr char kPictureSuffix[] = ".svg";
constexpr char kChaptersSuffix[] = ".chapters.txt";

}  // namespace

PlanStore::PlanStore(std::string folder) : files_(std::move(folder)) {}

std::string PlanStore::planPath(const std::string& name) const {
  return files_.path(name, kPlanSuffix);
}

std::string PlanStore::picturePath(const std::string& name) const {
  return files_.path(name, kPictureSuffix);
}

std::string PlanStore::chaptersPath(const std::string& name) const {
  return files_.path(name, kChaptersSuffix);
}

bool PlanStore::writeChapters(const std::string& name, const std::string& text,
                              std::string* error) const {
  return files_.write(name, kChaptersSuffix, text, error);
}

bool PlanStore::write(const std::string& name, const std::string& json,
                      const std::string& svg, std::string* error) const {
  // False can also mean that the plan was written and just its picture failed; the first write is
  // not undone.
  return files_.write(name, kPlanSuffix, json, error) &&
         files_.write(name, kPictureSuffix, svg, error);
}

bool PlanStore::read(const std::string& name, RacePlan* out,
                     std::string* error) const {
  std::string text;
  return files_.read(name, kPlanSuffix, kMaxPlanFileBytes, &text, error) &&
         parsePlan(text, planPath(name), out, error);
}

bool PlanStore::list(std::vector<std::string>* names,
                     std::string* error) const {
  return files_.list(kPlanSuffix, names, error);
}
