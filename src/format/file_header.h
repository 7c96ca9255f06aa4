// What every file format of the program shares: its text is one JSON value,
// read here, the one place that catches the JSON reader's exceptions; and
// its head, a JSON object whose "format" names the kind of file and whose
// "version" says which version of it the file holds. Header only: the
// formats' readers bring nlohmann/json.
#ifndef SHOTWRIGHT_FILE_HEADER_H_
#define SHOTWRIGHT_FILE_HEADER_H_

#include <cstddef>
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

// "line L, column C" of byte |offset| (counted from 1) of |text|.
inline std::string jsonPosition(const std::string& text, std::size_t offset) {
  std::size_t line = 1;
  std::size_t column = 1;
  for (std::size_t i = 0; i + 1 < offset && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  // Built by appending: g++ 12 at -O3 misreads a literal before a
  // std::string as an overlapping copy (-Wrestrict).
  std::string position = "line ";
  position += std::to_string(line);
  position += ", column ";
  position += std::to_string(column);
  return position;
}

// Reads |text| into |doc|, passing each value to |callback| when given (see
// nlohmann::json::parser_callback_t). Returns false with |error| set when
// |text| is not one JSON value.
inline bool parseJsonText(
    const std::string& text, nlohmann::json* doc, std::string* error,
    const nlohmann::json::parser_callback_t& callback = nullptr) {
  try {
    *doc = nlohmann::json::parse(text, callback);
  } catch (const nlohmann::json::parse_error& e) {
    if (e.byte > text.size())
      *error = "cut short: the JSON text ends early";
    else
      *error = "not JSON, at " + jsonPosition(text, e.byte);
    return false;
  } catch (const nlohmann::json::exception&) {
    *error = "not readable: a number is too large";
    return false;
  }
  return true;
}

#endif  // SHOTWRIGHT_FILE_HEADER_H_
