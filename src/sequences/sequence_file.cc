/*
 * Turns a list of cameras into JSON text and back. Writing emits the format, version and replay
 * name, then one line per camera through cameraLine. Reading goes in stages and stops at the first
 * fault: parse the text under the size limit, check the header, read the members, read the
 * cameras, sort them by time. readCamera and readDocument fill local values and hand them over
 * only on success, so a refusal leaves the caller's data alone; parseSequence then puts the file
 * name before the message.
 */
#include "sequence_file.h"

#include <algorithm>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>

#include "camera_view.h"
#include "file_header.h"
#include "insim_util.h"
#include "json_reader.h"
#include "json_writer.h"

namespace {

using Json = nlohmann::json;

std::string cameraLine(const savedCamera& camera) {
  std::string line = "{";
  appendMember(&line, "time", Json(camera.timeStamp));
  appendCameraView(&line, camera.CPP);
  // Written only when true; a camera without the member reads back as not cut.
  if (camera.cut)
    appendMember(&line, "cut", Json(true));
  return line + "}";
}

// One element of "cameras", at |index|. On a refusal, |error| names the
// camera and the member.
bool readCamera(const Json& element, std::size_t index, savedCamera* camera,
                std::string* error) {
  MemberReader reader(element, "camera " + std::to_string(index), error);
  savedCamera read{};
  if (!reader.isObject() ||
      !reader.integer("time", 0, UINT32_MAX, &read.timeStamp) ||
      !readCameraView(reader, &read.CPP) ||
      !reader.optionalBoolean("cut", &read.cut))
    return false;
  *camera = read;
  return true;
}

// The document's members other than the cameras' own. On a refusal,
// |error| says what is wrong, without the file's name.
bool readDocument(const Json& doc, SequenceData* data, std::string* error) {
  if (!checkFileHeader(doc, kSequenceFormat, kSequenceVersion,
                       "camera sequence", error))
    return false;

  SequenceData read;
  MemberReader top(doc, "", error);
  const Json* cameras = nullptr;
  if (!top.optionalBytes("replay", &read.replayName) ||
      !top.list("cameras", &cameras))
    return false;
  // Checked before the resize below, so an overlong list is refused without allocating its
  // cameras: 1000 pass, 1001 do not.
  if (cameras->size() > kMaxSequenceCameras) {
    *error = "more than " + std::to_string(kMaxSequenceCameras) + " cameras (" +
             std::to_string(cameras->size()) + ")";
    return false;
  }
  read.cameras.resize(cameras->size());
  for (std::size_t i = 0; i < cameras->size(); ++i) {
    if (!readCamera((*cameras)[i], i, &read.cameras[i], error))
      return false;
  }
  // Times may stand in any order in a hand-edited file. The sort has to be stable to keep cameras
  // of equal time in file order.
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
  JsonFileWriter file(kSequenceFormat, kSequenceVersion);
  // JSON strings must be valid UTF-8, which a lone name byte such as 0xE9 is not, so the bytes are
  // converted here and turned back by optionalBytes.
  file.member("replay", Json(bytesToUtf8(replayName)));
  file.beginList("cameras");
  for (const savedCamera& camera : cameras)
    *file.item() += cameraLine(camera);
  file.endList();
  return file.finish();
}

bool parseSequence(const std::string& text, const std::string& fileName,
                   SequenceData* out, std::string* error) {
  std::string why;
  Json doc;
  if (parseJsonFile(text, kMaxSequenceFileBytes, &doc, &why) &&
      readDocument(doc, out, &why))
    return true;
  *error = fileName + ": " + why;
  return false;
}
