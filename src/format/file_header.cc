/*
 * Turns the text of a file into a JSON value and checks that a value is of the kind and version
 * asked for. parseJsonFile checks the size and hands over to parseJsonText, which turns the
 * parser's exceptions into messages; checkFileHeader works on a value already parsed. Each stops
 * at the first fault and returns false with |error| set.
 */
#include "file_header.h"

#include <cstdint>

using Json = nlohmann::json;

namespace {

// "line L, column C" of byte |offset| (counted from 1) of |text|.
std::string jsonPosition(const std::string& text, std::size_t offset) {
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

}  // namespace

bool checkFileHeader(const Json& doc, const char* format, int version,
                     const char* what, std::string* error) {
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
  // Compared unsigned, and ahead of the signed check below, where 18446744073709551615 would turn
  // into -1 and be reported as no version at all.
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

bool parseJsonText(const std::string& text, Json* doc, std::string* error,
                   const Json::parser_callback_t& callback) {
  // A throw skips the assignment, so |doc| keeps its earlier value.
  try {
    *doc = Json::parse(text, callback);
  } catch (const Json::parse_error& e) {
    // The parser counts bytes from 1 and puts the end of the input one past the last byte, so an
    // empty text fails at byte 1, above its size of 0.
    if (e.byte > text.size())
      *error = "cut short: the JSON text ends early";
    else
      *error = "not JSON, at " + jsonPosition(text, e.byte);
    return false;
  } catch (const Json::exception&) {
    *error = "not readable: a number is too large";
    return false;
  }
  return true;
}

bool parseJsonFile(const std::string& text, std::size_t maxBytes, Json* doc,
                   std::string* error,
                   const Json::parser_callback_t& callback) {
  if (text.size() > maxBytes) {
    *error = "larger than " + std::to_string(maxBytes / (1024 * 1024)) + " MiB";
    return false;
  }
  return parseJsonText(text, doc, error, callback);
}
