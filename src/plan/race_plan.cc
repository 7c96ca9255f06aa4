/*
 * Turns a plan into JSON text and back, and checks or measures a plan already in memory. Reading
 * runs from parseJsonFile to readDocument, which checks the header, fills a local plan through
 * readStretch and readShot, and runs checkOrder last because that compares elements with each
 * other. The helpers write their message through one error pointer, and parsePlan puts the file
 * name in front. checkPlanCars is a separate step since it needs the race's players, which the
 * plan's text does not hold.
 */
#include "race_plan.h"

#include <algorithm>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>

#include "camera_kinds.h"
#include "camera_view.h"
#include "driver_names.h"
#include "file_header.h"
#include "insim_util.h"
#include "json_reader.h"
#include "json_writer.h"

namespace {

using Json = nlohmann::json;

// Used just for the refusal message in readShot. What is accepted is decided by parseCameraKinds,
// so a new camera word has to be added here by hand as well.
constexpr char kCameraWords[] = "tv, heli, follow, driver, custom";

std::string at(ReplayCs time) { return clockHundredthsText(time); }

// ---- Writing ----

std::string viewObject(const IS_CPP& v) {
  std::string line = "{";
  appendCameraView(&line, v);
  return line + "}";
}

std::string shotLine(const PlanShot& shot) {
  std::string line = "{";
  appendMember(&line, "time", Json(shot.time));
  // The two forms share no members but time and why. readShot tells them apart by the presence of
  // "view" and refuses it beside "plid", so writing both would give a file that does not read
  // back.
  if (shot.free) {
    // viewObject returns finished JSON text, so it goes in as it is; wrapped in Json it would
    // become a quoted string.
    appendMemberText(&line, "view", viewObject(shot.view));
  } else {
    appendMember(&line, "plid", Json(shot.plid));
    appendMember(&line, "driver", Json(shot.driver));
    appendMember(&line, "camera", Json(cameraKindName(shot.camera)));
  }
  appendMember(&line, "why", Json(shot.why));
  return line + "}";
}

std::string stretchLine(const TimeSpan& s) {
  std::string line = "{";
  appendMember(&line, "from", Json(s.from));
  appendMember(&line, "to", Json(s.to));
  return line + "}";
}

// ---- Reading ----

bool readShot(const Json& element, std::size_t index, PlanShot* shot,
              std::string* error) {
  MemberReader reader(element, "shot " + std::to_string(index), error);
  // Filled locally and moved out at the end, so a shot refused halfway leaves the caller's
  // untouched.
  PlanShot read;
  if (!reader.isObject() ||
      !reader.integer("time", 0, kLatestReplayCs, &read.time))
    return false;
  if (reader.has("view")) {
    if (reader.has("plid"))
      return reader.refuse("view",
                           "and \"plid\" both given: one shot shows "
                           "a car or a free view");
    read.free = true;
    MemberReader view = reader.memberReader("view");
    if (!view.isObject() || !readCameraView(view, &read.view))
      return false;
  } else {
    std::string camera;
    if (!reader.integer("plid", 1, UINT8_MAX, &read.plid) ||
        !reader.text("driver", &read.driver) ||
        !reader.bytes("camera", &camera))
      return false;
    std::vector<byte> kinds;
    // A shot has one camera, but parseCameraKinds fills a list. The comma test comes first so that
    // "tv, heli" is refused rather than cut down to its first kind.
    if (camera.find(',') != std::string::npos ||
        !parseCameraKinds(camera, &kinds)) {
      return reader.refuse("camera", "is " + Json(bytesToUtf8(camera)).dump() +
                                         ", not one of " + kCameraWords);
    }
    read.camera = kinds.front();
  }
  if (!reader.optionalText("why", &read.why))
    return false;
  *shot = std::move(read);
  return true;
}

bool readStretch(const Json& element, std::size_t index, TimeSpan* stretch,
                 std::string* error) {
  MemberReader reader(element, "stretch " + std::to_string(index), error);
  TimeSpan s{};
  if (!reader.isObject() ||
      !reader.integer("from", 0, kLatestReplayCs, &s.from) ||
      !reader.integer("to", 0, kLatestReplayCs, &s.to))
    return false;
  // An empty stretch is refused too: with from and to both 1200 no time lies inside it, so no shot
  // could begin it.
  if (s.to <= s.from) {
    return reader.refuse("to", "is " + std::to_string(s.to) +
                                   ", not after \"from\" " +
                                   std::to_string(s.from));
  }
  *stretch = s;
  return true;
}

// The order of a read plan: stretches apart in replay order, shots in time
// order, each in a stretch, each stretch beginning with one.
bool checkOrder(const RacePlan& plan, std::string* error) {
  const auto& stretches = plan.stretches;
  for (std::size_t i = 1; i < stretches.size(); ++i) {
    // Touching stretches pass: after 1200 to 7200, a stretch from 7200 is fine and one from 7199
    // is refused.
    if (stretches[i].from < stretches[i - 1].to) {
      *error = "stretch " + std::to_string(i) + " (from " +
               at(stretches[i].from) + ") overlaps or comes before stretch " +
               std::to_string(i - 1) + " (to " + at(stretches[i - 1].to) + ")";
      return false;
    }
  }
  // Shot times rise strictly, so this index only moves forward and one pass serves all shots. With
  // stretches 1200 to 7200 and 9000 to 12000, a shot at 7200 steps past the first, whose end is
  // exclusive, and is refused as earlier than 9000.
  std::size_t stretch = 0;
  for (std::size_t i = 0; i < plan.shots.size(); ++i) {
    const ReplayCs time = plan.shots[i].time;
    if (i > 0 && time <= plan.shots[i - 1].time) {
      *error = "shot " + std::to_string(i) + " at " + at(time) +
               " is not after shot " + std::to_string(i - 1) + " at " +
               at(plan.shots[i - 1].time) + ": shots go in time order";
      return false;
    }
    while (stretch < stretches.size() && stretches[stretch].to <= time)
      ++stretch;
    if (stretch == stretches.size() || time < stretches[stretch].from) {
      *error =
          "shot " + std::to_string(i) + " at " + at(time) + " is in no stretch";
      return false;
    }
  }
  // Every stretch's first moment is some shot's time.
  std::size_t shot = 0;
  for (std::size_t i = 0; i < stretches.size(); ++i) {
    while (shot < plan.shots.size() &&
           plan.shots[shot].time < stretches[i].from)
      ++shot;
    // The loop stops at the first shot at or after the stretch's start, which must match it
    // exactly: for a start of 9000, a first shot at 9100 is refused. Running out of shots fails as
    // well.
    if (shot == plan.shots.size() ||
        plan.shots[shot].time != stretches[i].from) {
      *error = "stretch " + std::to_string(i) + " (" + at(stretches[i].from) +
               " to " + at(stretches[i].to) + ") does not begin with a shot";
      return false;
    }
  }
  return true;
}

bool readDocument(const Json& doc, RacePlan* plan, std::string* error) {
  if (!checkFileHeader(doc, kPlanFormat, kPlanVersion, "plan", error))
    return false;

  RacePlan read;
  MemberReader top(doc, "", error);
  const Json* stretches = nullptr;
  const Json* shots = nullptr;
  if (!top.optionalBytes("race", &read.race) ||
      !top.optionalText("replay", &read.replay) ||
      !top.optionalText("follows", &read.follows) ||
      !top.list("stretches", &stretches) || !top.list("shots", &shots))
    return false;
  // An empty "shots" needs no test of its own here: with at least one stretch, checkOrder finds no
  // shot to begin it.
  if (stretches->empty()) {
    *error = "\"stretches\" is empty: nothing to film";
    return false;
  }
  read.stretches.resize(stretches->size());
  for (std::size_t i = 0; i < stretches->size(); ++i) {
    if (!readStretch((*stretches)[i], i, &read.stretches[i], error))
      return false;
  }
  read.shots.resize(shots->size());
  for (std::size_t i = 0; i < shots->size(); ++i) {
    if (!readShot((*shots)[i], i, &read.shots[i], error))
      return false;
  }
  if (!checkOrder(read, error))
    return false;
  *plan = std::move(read);
  return true;
}

}  // namespace

std::string planToJson(const RacePlan& plan) {
  JsonFileWriter file(kPlanFormat, kPlanVersion);
  // The race name is converted from bytes, while the replay and driver names are held as UTF-8
  // already. readDocument mirrors this with optionalBytes for the race and optionalText for the
  // others.
  file.member("race", Json(bytesToUtf8(plan.race)));
  file.member("replay", Json(plan.replay));
  if (!plan.follows.empty())
    file.member("follows", Json(plan.follows));
  file.beginList("stretches");
  for (const TimeSpan& s : plan.stretches)
    *file.item() += stretchLine(s);
  file.endList();
  file.beginList("shots");
  for (const PlanShot& shot : plan.shots)
    *file.item() += shotLine(shot);
  file.endList();
  return file.finish();
}

bool parsePlan(const std::string& text, const std::string& fileName,
               RacePlan* out, std::string* error) {
  // Collects the message apart from the caller's string, which is therefore written only on
  // failure.
  std::string why;
  Json doc;
  if (parseJsonFile(text, kMaxPlanFileBytes, &doc, &why) &&
      readDocument(doc, out, &why))
    return true;
  *error = fileName + ": " + why;
  return false;
}

bool checkPlanCars(const RacePlan& plan, const std::vector<RacePlayer>& players,
                   const std::string& fileName, std::string* error) {
  for (std::size_t i = 0; i < plan.shots.size(); ++i) {
    const PlanShot& shot = plan.shots[i];
    if (shot.free)
      continue;
    const RacePlayer* samePlid = nullptr;
    bool found = false;
    for (const RacePlayer& p : players) {
      // The search goes on after a PLID match with another name, because several players may carry
      // the same PLID and one fitting name is enough.
      if (p.plid != shot.plid)
        continue;
      samePlid = &p;
      if (sameDriver(shot.driver, p.name))
        found = true;
    }
    if (found)
      continue;
    std::string what = "shot " + std::to_string(i) + " at " + at(shot.time) +
                       ": unknown car: ";
    if (samePlid == nullptr) {
      what += "no player of the race has PLID " + std::to_string(shot.plid);
    } else {
      // The player's name is in the simulator's bytes and must be decoded to stand beside the
      // shot's driver, which is readable text already.
      what += "PLID " + std::to_string(shot.plid) + " is " +
              simulatorToUtf8(samePlid->name) + ", not " + shot.driver;
    }
    *error = fileName + ": " + what;
    return false;
  }
  return true;
}

ReplayCs planLength(const RacePlan& plan) {
  // Gaps between stretches do not count: 1200 to 7200 and 9000 to 12000 give 6000 + 3000 = 9000,
  // or 90 seconds.
  ReplayCs total = 0;
  for (const TimeSpan& s : plan.stretches)
    total += s.length();
  return total;
}

const TimeSpan* planStretchAt(const RacePlan& plan, ReplayCs time) {
  // The result points into the plan's own stretches, so it must not outlive the plan or a change
  // to that list.
  return spanAt(plan.stretches, time);
}
