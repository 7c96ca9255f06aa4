#include "sequence_file.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>

#include "file_header.h"
#include "insim_util.h"

namespace {

using Json = nlohmann::json;

// The field of view as a JSON number that reads back as the same float: the
// float's shortest decimal form where it does (90.0, not 90.00000762939453
// for a float that holds 90.0000076), otherwise the float's exact value.
Json fovNumber(float fov) {
  if (!std::isfinite(fov))
    return Json(0.0);
  char digits[32];
  auto printed = std::to_chars(digits, digits + sizeof(digits), fov);
  double shortest = 0;
  auto read = std::from_chars(digits, printed.ptr, shortest);
  float back = static_cast<float>(shortest);
  if (printed.ec == std::errc() && read.ec == std::errc() &&
      std::memcmp(&back, &fov, sizeof(fov)) == 0)
    return Json(shortest);
  return Json(static_cast<double>(fov));
}

void appendMember(std::string* line, const char* key, const Json& value) {
  if (line->size() > 1)
    *line += ", ";
  *line += Json(key).dump();
  *line += ": ";
  *line += value.dump();
}

std::string cameraLine(const savedCamera& camera) {
  const IS_CPP& cpp = camera.CPP;
  std::string line = "{";
  appendMember(&line, "time", Json(camera.timeStamp));
  appendMember(&line, "x", Json(cpp.Pos.x));
  appendMember(&line, "y", Json(cpp.Pos.y));
  appendMember(&line, "z", Json(cpp.Pos.z));
  appendMember(&line, "heading", Json(cpp.H));
  appendMember(&line, "pitch", Json(cpp.P));
  appendMember(&line, "roll", Json(cpp.R));
  appendMember(&line, "fov", fovNumber(cpp.FOV));
  appendMember(&line, "viewPLID", Json(cpp.ViewPLID));
  appendMember(&line, "inGameCam", Json(cpp.InGameCam));
  appendMember(&line, "flags", Json(cpp.Flags));
  if (camera.cut)
    appendMember(&line, "cut", Json(true));
  return line + "}";
}

// Reads the members of one JSON object, composing the refusal for the first
// one at fault. |where| is put before a member's name in the message, such
// as "camera 3: ".
class MemberReader {
 public:
  MemberReader(const Json& object, std::string where, std::string* error)
      : object_(object), where_(std::move(where)), error_(error) {}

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
      auto u = member->get<std::uint64_t>();
      inRange = high >= 0 && u <= static_cast<std::uint64_t>(high);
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

  // The member |key| as a finite number that a float holds.
  bool finiteFloat(const char* key, float* value) {
    const Json* member = find(key);
    if (member == nullptr)
      return false;
    if (!member->is_number())
      return refuse(key, "is not a number");
    auto d = member->get<double>();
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

  // The member |key| as true or false; false when the object has none.
  bool optionalBoolean(const char* key, bool* value) {
    auto found = object_.find(key);
    if (found == object_.end()) {
      *value = false;
      return true;
    }
    if (!found->is_boolean())
      return refuse(key, "is not true or false");
    *value = found->get<bool>();
    return true;
  }

 private:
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

  const Json& object_;
  std::string where_;
  std::string* error_;
};

// One element of "cameras", at |index|. On a refusal, |error| names the
// camera and the member.
bool readCamera(const Json& element, std::size_t index, savedCamera* camera,
                std::string* error) {
  std::string where = "camera " + std::to_string(index);
  if (!element.is_object()) {
    *error = where + " is not an object";
    return false;
  }
  MemberReader reader(element, where + ": ", error);
  std::int64_t time = 0, x = 0, y = 0, z = 0, heading = 0, pitch = 0, roll = 0,
               viewPLID = 0, inGameCam = 0, flags = 0;
  float fov = 0;
  bool cut = false;
  constexpr std::int64_t kInt32Min = INT32_MIN;
  constexpr std::int64_t kInt32Max = INT32_MAX;
  if (!reader.integer("time", 0, UINT32_MAX, &time) ||
      !reader.integer("x", kInt32Min, kInt32Max, &x) ||
      !reader.integer("y", kInt32Min, kInt32Max, &y) ||
      !reader.integer("z", kInt32Min, kInt32Max, &z) ||
      !reader.integer("heading", 0, UINT16_MAX, &heading) ||
      !reader.integer("pitch", 0, UINT16_MAX, &pitch) ||
      !reader.integer("roll", 0, UINT16_MAX, &roll) ||
      !reader.finiteFloat("fov", &fov) ||
      !reader.integer("viewPLID", 0, UINT8_MAX, &viewPLID) ||
      !reader.integer("inGameCam", 0, UINT8_MAX, &inGameCam) ||
      !reader.integer("flags", 0, UINT16_MAX, &flags) ||
      !reader.optionalBoolean("cut", &cut))
    return false;

  IS_CPP cpp = zeroed<IS_CPP>();
  cpp.Size = sizeof(IS_CPP);
  cpp.Type = ISP_CPP;
  cpp.ReqI = 0;
  cpp.Zero = 0;
  cpp.Pos.x = static_cast<std::int32_t>(x);
  cpp.Pos.y = static_cast<std::int32_t>(y);
  cpp.Pos.z = static_cast<std::int32_t>(z);
  cpp.H = static_cast<word>(heading);
  cpp.P = static_cast<word>(pitch);
  cpp.R = static_cast<word>(roll);
  cpp.ViewPLID = static_cast<byte>(viewPLID);
  cpp.InGameCam = static_cast<byte>(inGameCam);
  cpp.FOV = fov;
  cpp.Time = 0;
  cpp.Flags = static_cast<word>(flags);
  *camera = savedCamera{static_cast<std::uint32_t>(time), cpp};
  camera->cut = cut;
  return true;
}

// The document's members other than the cameras' own. On a refusal,
// |error| says what is wrong, without the file's name.
bool readDocument(const Json& doc, SequenceData* data, std::string* error) {
  if (!checkFileHeader(doc, kSequenceFormat, kSequenceVersion,
                       "camera sequence", error))
    return false;

  auto replay = doc.find("replay");
  if (replay != doc.end() && !replay->is_string()) {
    *error = "\"replay\" is not a string";
    return false;
  }
  auto cameras = doc.find("cameras");
  if (cameras == doc.end()) {
    *error = "\"cameras\" missing";
    return false;
  }
  if (!cameras->is_array()) {
    *error = "\"cameras\" is not a list";
    return false;
  }
  if (cameras->size() > kMaxSequenceCameras) {
    *error = "more than " + std::to_string(kMaxSequenceCameras) + " cameras (" +
             std::to_string(cameras->size()) + ")";
    return false;
  }

  SequenceData read;
  if (replay != doc.end())
    read.replayName = utf8ToBytes(replay->get<std::string>());
  read.cameras.resize(cameras->size());
  for (std::size_t i = 0; i < cameras->size(); ++i) {
    if (!readCamera((*cameras)[i], i, &read.cameras[i], error))
      return false;
  }
  std::stable_sort(read.cameras.begin(), read.cameras.end(),
                   [](const savedCamera& a, const savedCamera& b) {
                     return a.timeStamp < b.timeStamp;
                   });
  *data = std::move(read);
  return true;
}

}  // namespace

std::string sequenceToJson(const std::vector<savedCamera>& cameras,
                           const std::string& replayName) {
  std::string text = "{\n";
  text += "  \"format\": " + Json(kSequenceFormat).dump() + ",\n";
  text += "  \"version\": " + std::to_string(kSequenceVersion) + ",\n";
  text += "  \"replay\": " + Json(bytesToUtf8(replayName)).dump() + ",\n";
  if (cameras.empty()) {
    text += "  \"cameras\": []\n";
  } else {
    text += "  \"cameras\": [\n";
    for (std::size_t i = 0; i < cameras.size(); ++i) {
      text += "    " + cameraLine(cameras[i]);
      text += i + 1 < cameras.size() ? ",\n" : "\n";
    }
    text += "  ]\n";
  }
  text += "}\n";
  return text;
}

bool parseSequence(const std::string& text, const std::string& fileName,
                   SequenceData* out, std::string* error) {
  std::string why;
  Json doc;
  if (text.size() > kMaxSequenceFileBytes) {
    why = "larger than 1 MiB";
  } else if (parseJsonText(text, &doc, &why) && readDocument(doc, out, &why)) {
    return true;
  }
  *error = fileName + ": " + why;
  return false;
}
