#include "settings_file.h"

#include <utility>

#include "file_header.h"
#include "filecompat.h"
#include "json_reader.h"

using Json = nlohmann::json;

namespace {

// A host name or an IPv4 address: letters, digits, '-' and '.', so that
// nothing in it can change the address a connection is made to.
bool plainHost(const std::string& host) {
  if (host.empty() || host.size() > 253)
    return false;
  for (char c : host) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                    (c >= '0' && c <= '9') || c == '-' || c == '.';
    if (!ok)
      return false;
  }
  return true;
}

// The member "obs" of |top| into |read|; false with |error| set when it is
// refused.
bool readObs(const MemberReader& top, ObsSettings* read, std::string* error) {
  if (!top.has("obs"))
    return true;
  MemberReader obs = top.memberReader("obs");
  if (!obs.isObject())
    return false;
  // A person edits this file by hand: each refusal says what the member
  // should hold, whatever the reader found wrong with it.
  if (!obs.optionalText("host", &read->host) || !plainHost(read->host)) {
    *error = "obs.host is not a host name or an IPv4 address";
    return false;
  }
  if (!obs.optionalInteger("port", 1, 65535, &read->port)) {
    *error = "obs.port is not a whole number from 1 to 65535";
    return false;
  }
  if (!obs.optionalText("password", &read->password)) {
    *error = "obs.password is not text";
    return false;
  }
  return true;
}

// The member "graphics" of |top| into |read|, as readObs.
bool readGraphics(const MemberReader& top, GraphicsSettings* read,
                  std::string* error) {
  if (!top.has("graphics"))
    return true;
  MemberReader graphics = top.memberReader("graphics");
  if (!graphics.isObject())
    return false;
  if (!graphics.optionalInteger("port", 1, 65535, &read->port)) {
    *error = "graphics.port is not a whole number from 1 to 65535";
    return false;
  }
  return true;
}

}  // namespace

bool parseSettings(const std::string& text, Settings* out, std::string* error) {
  Json doc;
  std::string why;
  if (!parseJsonText(text, &doc, &why)) {
    *error = why;
    return false;
  }
  if (!doc.is_object()) {
    *error = "not a JSON object";
    return false;
  }
  Settings read;
  MemberReader top(doc, "", error);
  if (!readObs(top, &read.obs, error) ||
      !readGraphics(top, &read.graphics, error))
    return false;
  *out = std::move(read);
  return true;
}

bool readSettings(const std::string& path, Settings* out, std::string* error) {
  std::string text;
  std::string reason;
  switch (filecompat::readWholeFile(path, kMaxSettingsBytes, &text, &reason)) {
    case filecompat::ReadResult::kRead:
      break;
    case filecompat::ReadResult::kMissing:
      *out = Settings();
      return true;
    case filecompat::ReadResult::kTooLarge:
      *error = path + ": too large, not read";
      return false;
    case filecompat::ReadResult::kFailed:
      *error = reason;
      return false;
  }
  if (!parseSettings(text, out, &reason)) {
    *error = path + ": " + reason;
    return false;
  }
  return true;
}
