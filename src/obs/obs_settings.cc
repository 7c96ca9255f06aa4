/*
 * Turns a JSON settings text or file into an ObsSettings, checking each field before taking it.
 * readSettings reads the file within a size limit and hands its text to parseSettings, which fills
 * a local copy and writes *out once the whole check has passed. A missing file, "obs" object or
 * field counts as success and leaves the defaults; on failure *out keeps what it held and *error
 * says why.
 */
#include "obs_settings.h"

#include "file_header.h"
#include "filecompat.h"

using Json = nlohmann::json;

namespace {

// A host name or an IPv4 address: letters, digits, '-' and '.', so that
// nothing in it can change the address a connection is made to.
bool plainHost(const std::string& host) {
  if (host.empty() || host.size() > 253)
    return false;
  for (char c : host) {
    // ':' and '/' fail here, so "host:80" is refused: the port has a setting of its own.
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                    (c >= '0' && c <= '9') || c == '-' || c == '.';
    if (!ok)
      return false;
  }
  return true;
}

}  // namespace

bool parseSettings(const std::string& text, ObsSettings* out,
                   std::string* error) {
  Json doc;
  std::string why;
  if (!parseJsonText(text, &doc, &why)) {
    *error = why;
    return false;
  }
  // find() on an array or a number just returns end(), so without this check a text such as []
  // would pass as settings without "obs".
  if (!doc.is_object()) {
    *error = "not a JSON object";
    return false;
  }
  ObsSettings read;
  auto obs = doc.find("obs");
  if (obs == doc.end()) {
    *out = read;
    return true;
  }
  if (!obs->is_object()) {
    *error = "\"obs\" is not an object";
    return false;
  }
  if (auto host = obs->find("host"); host != obs->end()) {
    if (!host->is_string() || !plainHost(host->get<std::string>())) {
      *error = "obs.host is not a host name or an IPv4 address";
      return false;
    }
    read.host = host->get<std::string>();
  }
  if (auto port = obs->find("port"); port != obs->end()) {
    // 4455.0 is refused, being a floating-point number in JSON terms. The range is checked before
    // the cast below, which would turn 65536 into 0.
    if (!port->is_number_integer() || port->get<std::int64_t>() < 1 ||
        port->get<std::int64_t>() > 65535) {
      *error = "obs.port is not a whole number from 1 to 65535";
      return false;
    }
    read.port = static_cast<std::uint16_t>(port->get<std::int64_t>());
  }
  if (auto password = obs->find("password"); password != obs->end()) {
    if (!password->is_string()) {
      *error = "obs.password is not text";
      return false;
    }
    read.password = password->get<std::string>();
  }
  *out = std::move(read);
  return true;
}

bool readSettings(const std::string& path, ObsSettings* out,
                  std::string* error) {
  std::string text;
  std::string reason;
  switch (filecompat::readWholeFile(path, kMaxSettingsBytes, &text, &reason)) {
    case filecompat::ReadResult::kRead:
      break;
    case filecompat::ReadResult::kMissing:
      *out = ObsSettings();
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
