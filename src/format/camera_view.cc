/*
 * Carries an IS_CPP to JSON members and back. appendCameraView adds to text whose brace the caller
 * opened and will close, and readCameraView takes the same keys through a MemberReader. The keys
 * and ranges must change in both together, or a view no longer reads back.
 */
#include "camera_view.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "insim_util.h"
#include "json_writer.h"

using Json = nlohmann::json;

Json fovNumber(float fov) {
  if (!std::isfinite(fov))
    return Json(0.0);
  char digits[32];
  auto printed = std::to_chars(digits, digits + sizeof(digits), fov);
  double shortest = 0;
  auto read = std::from_chars(digits, printed.ptr, shortest);
  // The text 0.1 for 0.1f becomes the double 0.1, which narrows to the same float, so that double
  // is written. Comparing bytes also tells -0.0 from 0.0.
  const auto back = static_cast<float>(shortest);
  if (printed.ec == std::errc() && read.ec == std::errc() &&
      std::memcmp(&back, &fov, sizeof(fov)) == 0)
    return Json(shortest);
  return Json(static_cast<double>(fov));
}

void appendCameraView(std::string* object, const IS_CPP& view) {
  appendMember(object, "x", Json(view.Pos.x));
  appendMember(object, "y", Json(view.Pos.y));
  appendMember(object, "z", Json(view.Pos.z));
  appendMember(object, "heading", Json(view.H));
  appendMember(object, "pitch", Json(view.P));
  appendMember(object, "roll", Json(view.R));
  appendMember(object, "fov", fovNumber(view.FOV));
  appendMember(object, "viewPLID", Json(view.ViewPLID));
  appendMember(object, "inGameCam", Json(view.InGameCam));
  appendMember(object, "flags", Json(view.Flags));
}

bool readCameraView(MemberReader& reader, IS_CPP* view) {
  // The members go into a local record, and the chain below stops at the first refusal, before the
  // copy to |view|.
  IS_CPP v = zeroed<IS_CPP>();
  v.Size = sizeof(IS_CPP);
  v.Type = ISP_CPP;
  if (!reader.integer("x", INT32_MIN, INT32_MAX, &v.Pos.x) ||
      !reader.integer("y", INT32_MIN, INT32_MAX, &v.Pos.y) ||
      !reader.integer("z", INT32_MIN, INT32_MAX, &v.Pos.z) ||
      !reader.wordField("heading", &v.H) || !reader.wordField("pitch", &v.P) ||
      !reader.wordField("roll", &v.R) || !reader.finiteFloat("fov", &v.FOV) ||
      !reader.byteField("viewPLID", &v.ViewPLID) ||
      !reader.byteField("inGameCam", &v.InGameCam) ||
      !reader.wordField("flags", &v.Flags))
    return false;
  *view = v;
  return true;
}
