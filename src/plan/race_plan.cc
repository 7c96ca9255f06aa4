#include "race_plan.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>

#include "camera_kinds.h"
#include "driver_names.h"
#include "file_header.h"
#include "insim_util.h"
#include "svg.h"

namespace {

using Json = nlohmann::json;

constexpr char kCameraWords[] = "tv, heli, follow, driver, custom";

std::string at(ReplayCs time) {
  return picture::clockHundredths(static_cast<std::uint64_t>(time) * 10);
}

// ---- Writing ----

// The field of view as a JSON number that reads back as the same float: the
// float's shortest decimal form where it does, otherwise its exact value.
Json fovNumber(float fov) {
  if (!std::isfinite(fov))
    return Json(0.0);
  char digits[32];
  auto printed = std::to_chars(digits, digits + sizeof(digits), fov);
  double shortest = 0;
  auto read = std::from_chars(digits, printed.ptr, shortest);
  const auto back = static_cast<float>(shortest);
  if (printed.ec == std::errc() && read.ec == std::errc() &&
      std::memcmp(&back, &fov, sizeof(fov)) == 0)
    return Json(shortest);
  return Json(static_cast<double>(fov));
}

void appendMember(std::string* line, const char* key, const std::string& json) {
  if (line->size() > 1)
    *line += ", ";
  *line += '"';
  *line += key;
  *line += "\": ";
  *line += json;
}

void appendMember(std::string* line, const char* key, const Json& value) {
  appendMember(line, key, value.dump());
}

std::string viewObject(const IS_CPP& v) {
  std::string line = "{";
  appendMember(&line, "x", Json(v.Pos.x));
  appendMember(&line, "y", Json(v.Pos.y));
  appendMember(&line, "z", Json(v.Pos.z));
  appendMember(&line, "heading", Json(v.H));
  appendMember(&line, "pitch", Json(v.P));
  appendMember(&line, "roll", Json(v.R));
  appendMember(&line, "fov", fovNumber(v.FOV));
  appendMember(&line, "viewPLID", Json(v.ViewPLID));
  appendMember(&line, "inGameCam", Json(v.InGameCam));
  appendMember(&line, "flags", Json(v.Flags));
  return line + "}";
}

std::string shotLine(const PlanShot& shot) {
  std::string line = "{";
  appendMember(&line, "time", Json(shot.time));
  if (shot.free) {
    appendMember(&line, "view", viewObject(shot.view));
  } else {
    appendMember(&line, "plid", Json(shot.plid));
    appendMember(&line, "driver", Json(bytesToUtf8(shot.driver)));
    appendMember(&line, "camera", Json(cameraKindName(shot.camera)));
  }
  appendMember(&line, "why", Json(bytesToUtf8(shot.why)));
  return line + "}";
}

std::string stretchLine(const Stretch& s) {
  std::string line = "{";
  appendMember(&line, "from", Json(s.from));
  appendMember(&line, "to", Json(s.to));
  return line + "}";
}

void appendList(std::string* text, const char* key,
                const std::vector<std::string>& items, bool last) {
  *text += "  \"";
  *text += key;
  *text += "\": [";
  for (std::size_t i = 0; i < items.size(); ++i) {
    *text += i == 0 ? "\n    " : ",\n    ";
    *text += items[i];
  }
  *text += items.empty() ? "]" : "\n  ]";
  *text += last ? "\n" : ",\n";
}

// ---- Reading ----

// Reads the members of one JSON object, composing the refusal for the first
// one at fault. |where| is put before a member's name in the message, such
// as "shot 3: ".
class MemberReader {
 public:
  MemberReader(const Json& object, std::string where, std::string* error)
      : object_(object), where_(std::move(where)), error_(error) {}

  bool has(const char* key) const { return object_.contains(key); }

  // The member |key| as an integer within [low, high].
  bool integer(const char* key, std::int64_t low, std::int64_t high,
               std::int64_t* value) {
    const Json* member = find(key);
    if (member == nullptr)
      return false;
    if (!member->is_number_integer())
      return refuse(key, "is not an integer");
    bool inRange;
    if (member->is_number_unsigned()) {
      const auto u = member->get<std::uint64_t>();
      inRange = high >= 0 && u <= static_cast<std::uint64_t>(high) &&
                static_cast<std::int64_t>(u) >= low;
      *value = inRange ? static_cast<std::int64_t>(u) : 0;
    } else {
      *value = member->get<std::int64_t>();
      inRange = *value >= low && *value <= high;
    }
    if (!inRange) {
      return refuse(key, "is " + member->dump() + ", out of range " +
                             std::to_string(low) + " to " +
                             std::to_string(high));
    }
    return true;
  }

  template <typename T>
  bool field(const char* key, std::int64_t low, std::int64_t high, T* value) {
    std::int64_t v = 0;
    if (!integer(key, low, high, &v))
      return false;
    *value = static_cast<T>(v);
    return true;
  }

  // The member |key| as a finite number that a float holds.
  bool finiteFloat(const char* key, float* value) {
    const Json* member = find(key);
    if (member == nullptr)
      return false;
    if (!member->is_number())
      return refuse(key, "is not a number");
    const auto d = member->get<double>();
    // Past FLT_MAX, up to half a step beyond it, a number still rounds to
    // FLT_MAX, as the shortest text of FLT_MAX itself does.
    const double kRoundsToInfinity =
        std::ldexp(2.0 - std::ldexp(1.0, -24), 127);
    if (!std::isfinite(d) || std::fabs(d) >= kRoundsToInfinity)
      return refuse(key, "is " + member->dump() + ", out of range");
    if (std::fabs(d) > FLT_MAX)
      *value = d > 0 ? FLT_MAX : -FLT_MAX;
    else
      *value = static_cast<float>(d);
    return true;
  }

  // The member |key| as the bytes of a string; |optional| reads a missing
  // one as empty.
  bool text(const char* key, bool optional, std::string* value) {
    if (optional && !has(key)) {
      value->clear();
      return true;
    }
    const Json* member = find(key);
    if (member == nullptr)
      return false;
    if (!member->is_string())
      return refuse(key, "is not a string");
    *value = utf8ToBytes(member->get<std::string>());
    return true;
  }

  const Json* find(const char* key) {
    auto found = object_.find(key);
    if (found == object_.end()) {
      refuse(key, "missing");
      return nullptr;
    }
    return &*found;
  }

  bool refuse(const char* key, const std::string& what) {
    *error_ = where_ + "\"" + key + "\" " + what;
    return false;
  }

 private:
  const Json& object_;
  std::string where_;
  std::string* error_;
};

bool readView(const Json& element, const std::string& where, IS_CPP* view,
              std::string* error) {
  if (!element.is_object()) {
    *error = where + "\"view\" is not an object";
    return false;
  }
  MemberReader reader(element, where + "\"view\": ", error);
  IS_CPP v = zeroed<IS_CPP>();
  v.Size = sizeof(IS_CPP);
  v.Type = ISP_CPP;
  if (!reader.field("x", INT32_MIN, INT32_MAX, &v.Pos.x) ||
      !reader.field("y", INT32_MIN, INT32_MAX, &v.Pos.y) ||
      !reader.field("z", INT32_MIN, INT32_MAX, &v.Pos.z) ||
      !reader.field("heading", 0, UINT16_MAX, &v.H) ||
      !reader.field("pitch", 0, UINT16_MAX, &v.P) ||
      !reader.field("roll", 0, UINT16_MAX, &v.R) ||
      !reader.finiteFloat("fov", &v.FOV) ||
      !reader.field("viewPLID", 0, UINT8_MAX, &v.ViewPLID) ||
      !reader.field("inGameCam", 0, UINT8_MAX, &v.InGameCam) ||
      !reader.field("flags", 0, UINT16_MAX, &v.Flags))
    return false;
  *view = v;
  return true;
}

bool readShot(const Json& element, std::size_t index, PlanShot* shot,
              std::string* error) {
  const std::string where = "shot " + std::to_string(index);
  if (!element.is_object()) {
    *error = where + " is not an object";
    return false;
  }
  MemberReader reader(element, where + ": ", error);
  PlanShot read;
  if (!reader.field("time", 0, kLatestReplayCs, &read.time))
    return false;
  if (reader.has("view")) {
    if (reader.has("plid"))
      return reader.refuse("view",
                           "and \"plid\" both given: one shot shows "
                           "a car or a free view");
    read.free = true;
    if (!readView(element["view"], where + ": ", &read.view, error))
      return false;
  } else {
    std::string camera;
    if (!reader.field("plid", 1, UINT8_MAX, &read.plid) ||
        !reader.text("driver", false, &read.driver) ||
        !reader.text("camera", false, &camera))
      return false;
    std::vector<byte> kinds;
    if (camera.find(',') != std::string::npos ||
        !parseCameraKinds(camera, &kinds)) {
      return reader.refuse("camera", "is " + Json(bytesToUtf8(camera)).dump() +
                                         ", not one of " + kCameraWords);
    }
    read.camera = kinds.front();
  }
  if (!reader.text("why", true, &read.why))
    return false;
  *shot = std::move(read);
  return true;
}

bool readStretch(const Json& element, std::size_t index, Stretch* stretch,
                 std::string* error) {
  const std::string where = "stretch " + std::to_string(index);
  if (!element.is_object()) {
    *error = where + " is not an object";
    return false;
  }
  MemberReader reader(element, where + ": ", error);
  Stretch s{};
  if (!reader.field("from", 0, kLatestReplayCs, &s.from) ||
      !reader.field("to", 0, kLatestReplayCs, &s.to))
    return false;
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
    if (stretches[i].from < stretches[i - 1].to) {
      *error = "stretch " + std::to_string(i) + " (from " +
               at(stretches[i].from) + ") overlaps or comes before stretch " +
               std::to_string(i - 1) + " (to " + at(stretches[i - 1].to) + ")";
      return false;
    }
  }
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
    if (shot == plan.shots.size() ||
        plan.shots[shot].time != stretches[i].from) {
      *error = "stretch " + std::to_string(i) + " (" + at(stretches[i].from) +
               " to " + at(stretches[i].to) + ") does not begin with a shot";
      return false;
    }
  }
  return true;
}

bool readList(const Json& doc, const char* key, const Json** list,
              std::string* error) {
  auto found = doc.find(key);
  if (found == doc.end()) {
    *error = std::string("\"") + key + "\" missing";
    return false;
  }
  if (!found->is_array()) {
    *error = std::string("\"") + key + "\" is not a list";
    return false;
  }
  *list = &*found;
  return true;
}

bool readDocument(const Json& doc, RacePlan* plan, std::string* error) {
  if (!checkFileHeader(doc, kPlanFormat, kPlanVersion, "plan", error))
    return false;

  RacePlan read;
  MemberReader top(doc, "", error);
  if (!top.text("race", true, &read.race) ||
      !top.text("replay", true, &read.replay))
    return false;
  const Json* stretches = nullptr;
  const Json* shots = nullptr;
  if (!readList(doc, "stretches", &stretches, error) ||
      !readList(doc, "shots", &shots, error))
    return false;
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
  std::string text = "{\n";
  text += "  \"format\": " + Json(kPlanFormat).dump() + ",\n";
  text += "  \"version\": " + std::to_string(kPlanVersion) + ",\n";
  text += "  \"race\": " + Json(bytesToUtf8(plan.race)).dump() + ",\n";
  text += "  \"replay\": " + Json(bytesToUtf8(plan.replay)).dump() + ",\n";
  std::vector<std::string> lines;
  lines.reserve(plan.stretches.size());
  for (const Stretch& s : plan.stretches)
    lines.push_back(stretchLine(s));
  appendList(&text, "stretches", lines, false);
  lines.clear();
  lines.reserve(plan.shots.size());
  for (const PlanShot& shot : plan.shots)
    lines.push_back(shotLine(shot));
  appendList(&text, "shots", lines, true);
  text += "}\n";
  return text;
}

bool parsePlan(const std::string& text, const std::string& fileName,
               RacePlan* out, std::string* error) {
  std::string why;
  Json doc;
  if (text.size() > kMaxPlanFileBytes) {
    why = "larger than " + std::to_string(kMaxPlanFileBytes / (1024 * 1024)) +
          " MiB";
  } else if (parseJsonText(text, &doc, &why) && readDocument(doc, out, &why)) {
    return true;
  }
  *error = fileName + ": " + why;
  return false;
}

bool checkPlanCars(const RacePlan& plan, const std::vector<RacePlayer>& players,
                   const std::string& fileName, std::string* error) {
  for (std::size_t i = 0; i < plan.shots.size(); ++i) {
    const PlanShot& shot = plan.shots[i];
    if (shot.free)
      continue;
    const std::string driver = withoutColours(shot.driver);
    const RacePlayer* samePlid = nullptr;
    bool found = false;
    for (const RacePlayer& p : players) {
      if (p.plid != shot.plid)
        continue;
      samePlid = &p;
      if (withoutColours(p.name) == driver)
        found = true;
    }
    if (found)
      continue;
    std::string what = "shot " + std::to_string(i) + " at " + at(shot.time) +
                       ": unknown car: ";
    if (samePlid == nullptr) {
      what += "no player of the race has PLID " + std::to_string(shot.plid);
    } else {
      what += "PLID " + std::to_string(shot.plid) + " is " +
              withoutColours(samePlid->name) + ", not " + driver;
    }
    *error = fileName + ": " + what;
    return false;
  }
  return true;
}

ReplayCs planLength(const RacePlan& plan) {
  ReplayCs total = 0;
  for (const Stretch& s : plan.stretches)
    total += s.to - s.from;
  return total;
}

const Stretch* planStretchAt(const RacePlan& plan, ReplayCs time) {
  auto it =
      std::upper_bound(plan.stretches.begin(), plan.stretches.end(), time,
                       [](ReplayCs t, const Stretch& s) { return t < s.from; });
  if (it == plan.stretches.begin() || time >= (it - 1)->to)
    return nullptr;
  return &*(it - 1);
}
