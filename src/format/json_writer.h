// Writing the program's files, for every file format: the file is one JSON
// object with a member a line, "format" and "version" first, and each list
// with an item a line, so that a person can edit one item and a diff reads
// well:
//   {
//     "format": "shotwright-plan",
//     "version": 1,
//     "race": "Final_race",
//     "stretches": [
//       {"from": 1200, "to": 7200},
//       {"from": 15000, "to": 21000}
//     ],
//     "shots": []
//   }
// An item is a JSON value on one line, an object made with appendMember.
// Members are written in the order they are given.
#ifndef SHOTWRIGHT_JSON_WRITER_H_
#define SHOTWRIGHT_JSON_WRITER_H_

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

// |key| as JSON text: "x", with the escapes a JSON string needs. Refusals
// name a member so too.
std::string quotedKey(const char* key);

// Appends the member |key| of |value| to |object|, the text of an object on
// one line from its "{" on: {"time": 100, "x": 1. The caller closes it.
void appendMember(std::string* object, const char* key,
                  const nlohmann::json& value);
// The same for a value already written as JSON text, such as an object.
void appendMemberText(std::string* object, const char* key,
                      const std::string& json);

// The text of a file, written from its head to its end.
class JsonFileWriter {
 public:
  // Begins the file of |format| at |version|, with room for |bytes|.
  JsonFileWriter(const char* format, int version, std::size_t bytes = 0);

  // The member |key| of |value| on a line of its own.
  void member(const char* key, const nlohmann::json& value);

  // The member |key|, a list of |items|, each already JSON text.
  void list(const char* key, const std::vector<std::string>& items);

  // The member |key|, a list written an item at a time where the items are
  // most of the file: after beginList, each item() is the text to append
  // the next item to, up to endList.
  void beginList(const char* key);
  std::string* item();
  void endList();

  // The whole text; ends with a newline. The writer is spent.
  std::string finish();

 private:
  void beginMember(const char* key);

  std::string text_;
  std::size_t items_ = 0;  // items of the list being written
};

#endif  // SHOTWRIGHT_JSON_WRITER_H_
