// The head of every file format of the program: a JSON object whose
// "format" names the kind of file and whose "version" says which version of
// it the file holds. Header only: the formats' readers bring nlohmann/json.
#ifndef SHOTWRIGHT_FILE_HEADER_H_
#define SHOTWRIGHT_FILE_HEADER_H_

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

// True when |doc| is an object of |format| at a version from 1 to
// |version|. Otherwise false, with |error| saying what is wrong, without
// the file's name; |what| names the kind of file for a person ("camera
// sequence").
inline bool checkFileHeader(const nlohmann::json& doc, const char* format,
                            int version, const char* what, std::string* error) {
  if (!doc.is_object()) {
    *error = std::string("not a ") + what + " (not a JSON object)";
    return false;
  }
  auto found = doc.find("format");
  if (found == doc.end()) {
    *error = "\"format\" missing";
    return false;
  }
  if (!found->is_string() || found->get<std::string>() != format) {
    *error = std::string("not a ") + what + " (\"format\" is not \"" + format +
             "\")";
    return false;
  }
  auto number = doc.find("version");
  if (number == doc.end()) {
    *error = "\"version\" missing";
    return false;
  }
  if (!number->is_number_integer()) {
    *error = "\"version\" is not an integer";
    return false;
  }
  if (number->is_number_unsigned() &&
      number->get<std::uint64_t>() > static_cast<std::uint64_t>(version)) {
    *error = "made by a newer Shotwright (version " + number->dump() +
             "; this one reads version " + std::to_string(version) + ")";
    return false;
  }
  if (number->get<std::int64_t>() < 1) {
    *error = "\"version\" is " + number->dump() + ", not a version";
    return false;
  }
  return true;
}

#endif  // SHOTWRIGHT_FILE_HEADER_H_
