// Reading the members of a JSON object, for every file format of the
// program: a member required or optional, its type, a range closed at both
// ends, and a refusal that says where the fault is, so that a person can
// mend a file by hand. A format reads its objects member by member, in the
// order its file lists them, and stops at the first fault.
//
// A refusal names the object as the format calls it ("camera 3", "shot 2:
// \"view\"", "event 12 (left)"; nothing for a file's top level), then the
// member, then the fault:
//   camera 3: "x" is 2147483648, out of range -2147483648 to 2147483647
//   shot 2: "view": "roll" missing
//   "cameras" is not a list
#ifndef SHOTWRIGHT_JSON_READER_H_
#define SHOTWRIGHT_JSON_READER_H_

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

// How a JSON value fits a range of integers.
enum class IntegerFit {
  kFits,        // an integer within the range
  kNotInteger,  // not a JSON integer (1.0, 1e2, beyond 64 bits, "1", null)
  kOutOfRange,  // an integer outside the range
};

// How |value| fits [low, high]; when it fits, |out| holds it (otherwise
// |out| is unchanged). Either bound may be negative.
IntegerFit fitInteger(const nlohmann::json& value, std::int64_t low,
                      std::int64_t high, std::int64_t* out);

// Reads the members of one JSON value that should be an object, composing
// the refusal for the first one at fault into |error|. Every reading member
// returns true when the member was read, false with |error| set when not. A
// required member that is missing is refused; an optional one that is
// missing leaves its value as the caller set it, so the caller sets the
// default first. Members the format does not read are ignored.
class MemberReader {
 public:
  // Reads |object|, which refusals call |name| (empty for a file's top
  // level). |object| and |error| must outlive the reader.
  MemberReader(const nlohmann::json& object, std::string name,
               std::string* error);

  // True when the value read is an object; otherwise false, refused as
  // "camera 3 is not an object".
  bool isObject();

  // True when the object has the member |key|, of any type.
  bool has(const char* key) const;

  // The member |key|, of any type; null, refused as missing, when there is
  // none.
  const nlohmann::json* member(const char* key);

  // A reader of the member |key|, which must be there (has), named after it
  // ("shot 2: \"view\""); its isObject() checks its type.
  MemberReader memberReader(const char* key) const;

  // The member |key| as an integer within [low, high], into an integer
  // field of a type that holds that range.
  template <typename T>
  bool integer(const char* key, std::int64_t low, std::int64_t high, T* value) {
    std::int64_t read = 0;
    if (!readInteger(member(key), key, low, high, &read))
      return false;
    *value = static_cast<T>(read);
    return true;
  }
  template <typename T>
  bool optionalInteger(const char* key, std::int64_t low, std::int64_t high,
                       T* value) {
    return !has(key) || integer(key, low, high, value);
  }

  // The member |key| as a byte (0 to 255) or a word (0 to 65535) of the
  // simulator's records.
  template <typename T>
  bool byteField(const char* key, T* value) {
    return integer(key, 0, UINT8_MAX, value);
  }
  template <typename T>
  bool wordField(const char* key, T* value) {
    return integer(key, 0, UINT16_MAX, value);
  }

  // The member |key| as an integer within [low, high], or null for none.
  template <typename T>
  bool integerOrNull(const char* key, std::int64_t low, std::int64_t high,
                     std::optional<T>* value) {
    const nlohmann::json* found = member(key);
    if (found != nullptr && found->is_null()) {
      value->reset();
      return true;
    }
    std::int64_t read = 0;
    if (!readInteger(found, key, low, high, &read))
      return false;
    *value = static_cast<T>(read);
    return true;
  }

  // The member |key| as a list of exactly |count| integers, each within
  // [low, high], into |values|.
  bool integers(const char* key, std::size_t count, std::int64_t low,
                std::int64_t high, std::int64_t* values);

  // The member |key| as a finite number that a float holds. A number past
  // the largest float by less than half a step reads as the largest float,
  // as the shortest text of the largest float itself does.
  bool finiteFloat(const char* key, float* value);

  // The member |key| as true or false.
  bool optionalBoolean(const char* key, bool* value);

  // The member |key| as a string, UTF-8 as the file holds it.
  bool text(const char* key, std::string* value);
  bool optionalText(const char* key, std::string* value);

  // The member |key| as the simulator's bytes, which the file holds as
  // bytesToUtf8 writes them; at most |most| of them when given.
  bool bytes(const char* key, std::string* value);
  bool bytes(const char* key, std::size_t most, std::string* value);
  bool optionalBytes(const char* key, std::string* value);
  bool optionalBytes(const char* key, std::size_t most, std::string* value);
  // The same, into a char field of the simulator's records, |size| bytes
  // that it fills with zeros after the text.
  bool bytesField(const char* key, char* field, std::size_t size);

  // The member |key| as a list.
  bool list(const char* key, const nlohmann::json** value);

  // Refuses the member |key| with |what|: "camera 3: \"x\" " + |what|.
  // Returns false, for "return reader.refuse(...)".
  bool refuse(const char* key, const std::string& what);

 private:
  bool readInteger(const nlohmann::json* member, const char* key,
                   std::int64_t low, std::int64_t high, std::int64_t* value);
  // The name of the member |key| in a refusal: "camera 3: \"x\"".
  std::string nameOf(const char* key) const;

  const nlohmann::json& object_;
  std::string name_;
  std::string* error_;
};

#endif  // SHOTWRIGHT_JSON_READER_H_
