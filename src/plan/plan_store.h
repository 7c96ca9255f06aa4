// The folder of plans, "plans" in the folder Shotwright runs in: each plan
// is NAME.json (race_plan.h) with its picture NAME.svg beside it, and the
// chapters of its film, NAME.chapters.txt, once it was filmed. Names are
// checked before the disk is touched, and writes replace a file whole or
// not at all.
#ifndef SHOTWRIGHT_PLAN_STORE_H_
#define SHOTWRIGHT_PLAN_STORE_H_

#include <string>
#include <vector>

#include "named_folder.h"
#include "race_plan.h"

constexpr char kPlansFolder[] = "plans";

class PlanStore {
 public:
  explicit PlanStore(std::string folder);

  const std::string& folder() const { return files_.folder(); }
  std::string planPath(const std::string& name) const;
  std::string picturePath(const std::string& name) const;
  // NAME.chapters.txt: the chapters of the film of plan |name|.
  std::string chaptersPath(const std::string& name) const;

  // Writes the plan's file text |json| and its picture |svg| as plan
  // |name|; the picture only when the plan is written.
  bool write(const std::string& name, const std::string& json,
             const std::string& svg, std::string* error) const;

  // Writes the chapters |text| of the film of plan |name|.
  bool writeChapters(const std::string& name, const std::string& text,
                     std::string* error) const;

  // Reads plan |name| whole; |out| changes only when the file is good.
  bool read(const std::string& name, RacePlan* out, std::string* error) const;

  // The plans of the folder, newest first; none when there is no folder.
  bool list(std::vector<std::string>* names, std::string* error) const;

 private:
  NamedFolder files_;
};

#endif  // SHOTWRIGHT_PLAN_STORE_H_
