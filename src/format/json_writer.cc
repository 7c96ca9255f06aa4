#include "json_writer.h"

#include <utility>

using Json = nlohmann::json;

namespace {

// Appends |key| as quotedKey writes it.
void appendKey(std::string* text, const char* key) {
  // Most keys need no escape: they go as they are, without a JSON value.
  for (const char* c = key; *c != '\0'; ++c) {
    const auto u = static_cast<unsigned char>(*c);
    if (u < 0x20 || u >= 0x7f || u == '"' || u == '\\') {
      *text += Json(key).dump(-1, ' ', false, Json::error_handler_t::replace);
      return;
    }
  }
  *text += '"';
  *text += key;
  *text += '"';
}

// |value| as JSON text on one line. A string that is not UTF-8 (every
// format writes UTF-8) has U+FFFD for each byte at fault, rather than an
// exception.
std::string dumped(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

std::string quotedKey(const char* key) {
  std::string quoted;
  appendKey(&quoted, key);
  return quoted;
}

void appendMemberText(std::string* object, const char* key,
                      const std::string& json) {
  if (object->size() > 1)
    *object += ", ";
  appendKey(object, key);
  *object += ": ";
  *object += json;
}

void appendMember(std::string* object, const char* key, const Json& value) {
  appendMemberText(object, key, dumped(value));
}

JsonFileWriter::JsonFileWriter(const char* format, int version,
                               std::size_t bytes) {
  text_.reserve(bytes);
  text_ += "{\n";
  member("format", Json(format));
  member("version", Json(version));
}

void JsonFileWriter::beginMember(const char* key) {
  // The first member follows the "{" line; each other one ends the line of
  // the member before it.
  text_ += text_.size() > 2 ? ",\n  " : "  ";
  appendKey(&text_, key);
  text_ += ": ";
}

void JsonFileWriter::member(const char* key, const Json& value) {
  beginMember(key);
  text_ += dumped(value);
}

void JsonFileWriter::list(const char* key,
                          const std::vector<std::string>& items) {
  beginList(key);
  for (const std::string& text : items)
    *item() += text;
  endList();
}

void JsonFileWriter::beginList(const char* key) {
  beginMember(key);
  text_ += '[';
  items_ = 0;
}

std::string* JsonFileWriter::item() {
  text_ += items_ == 0 ? "\n    " : ",\n    ";
  ++items_;
  return &text_;
}

void JsonFileWriter::endList() { text_ += items_ == 0 ? "]" : "\n  ]"; }

std::string JsonFileWriter::finish() {
  text_ += "\n}\n";
  return std::move(text_);
}
