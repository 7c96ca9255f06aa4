/*
 * Fetches members of a JSON object, checks their type and range, and words the refusals. Required
 * reads go through member(), which refuses a missing key, while optional ones ask has() first and
 * leave the value alone. Integers pass through readInteger and fitInteger, strings through text()
 * and, for the simulator's bytes, bytes(). A member's refusal ends in refuse(), which returns
 * false, so callers can chain reads and stop at the first fault.
 */
#include "json_reader.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <utility>

#include "insim_util.h"
#include "json_writer.h"

using Json = nlohmann::json;

IntegerFit fitInteger(const Json& value, std::int64_t low, std::int64_t high,
                      std::int64_t* out) {
  if (!value.is_number_integer())
    return IntegerFit::kNotInteger;
  if (value.is_number_unsigned()) {
    // Above the largest int64_t, an unsigned JSON integer is past every
    // range this reader is given.
    const auto u = value.get<std::uint64_t>();
    // A negative |high| is ruled out first, since -1 cast to unsigned would be
    // 18446744073709551615 and let any value through. Once u is at most |high| it fits int64_t, so
    // the cast for |low| is exact.
    if (high < 0 || u > static_cast<std::uint64_t>(high) ||
        static_cast<std::int64_t>(u) < low)
      return IntegerFit::kOutOfRange;
    *out = static_cast<std::int64_t>(u);
    return IntegerFit::kFits;
  }
  const auto v = value.get<std::int64_t>();
  if (v < low || v > high)
    return IntegerFit::kOutOfRange;
  *out = v;
  return IntegerFit::kFits;
}

MemberReader::MemberReader(const Json& object, std::string name,
                           std::string* error)
    : object_(object), name_(std::move(name)), error_(error) {}

bool MemberReader::isObject() {
  if (object_.is_object())
    return true;
  *error_ = name_ + " is not an object";
  return false;
}

bool MemberReader::has(const char* key) const { return object_.contains(key); }

const Json* MemberReader::member(const char* key) {
  // find also gives end() for a value that is no object, so unless isObject() is asked first, a
  // list is reported as lacking the member.
  auto found = object_.find(key);
  if (found == object_.end()) {
    refuse(key, "missing");
    return nullptr;
  }
  return &*found;
}

// The new reader refers into the same document and writes to the same |error|, so a refusal inside
// the member needs no passing on.
MemberReader MemberReader::memberReader(const char* key) const {
  return MemberReader(*object_.find(key), nameOf(key), error_);
}

bool MemberReader::integers(const char* key, std::size_t count,
                            std::int64_t low, std::int64_t high,
                            std::int64_t* values) {
  const Json* found = member(key);
  if (found == nullptr)
    return false;
  if (!found->is_array() || found->size() != count) {
    return refuse(key,
                  "is not a list of " + std::to_string(count) + " integers");
  }
  for (std::size_t i = 0; i < count; ++i) {
    // Earlier items are already stored when a later one is refused, so |values| may be partly
    // overwritten after false.
    if (!readInteger(&(*found)[i], key, low, high, &values[i]))
      return false;
  }
  return true;
}

bool MemberReader::finiteFloat(const char* key, float* value) {
  const Json* found = member(key);
  if (found == nullptr)
    return false;
  if (!found->is_number())
    return refuse(key, "is not a number");
  const auto d = found->get<double>();
  // This is 2^128 - 2^103, halfway between FLT_MAX, 2^128 - 2^104, and 2^128; from here on,
  // rounding to the nearest float gives infinity.
  const double kRoundsToInfinity = std::ldexp(2.0 - std::ldexp(1.0, -24), 127);
  if (!std::isfinite(d) || std::fabs(d) >= kRoundsToInfinity)
    return refuse(key, "is " + found->dump() + ", out of range");
  // 3.4028235e+38, the shortest text of FLT_MAX, is a little above it as a double. Such values are
  // clamped, so that the result does not rest on a cast from beyond the float range.
  if (std::fabs(d) > FLT_MAX)
    *value = d > 0 ? FLT_MAX : -FLT_MAX;
  else
    *value = static_cast<float>(d);
  return true;
}

bool MemberReader::optionalBoolean(const char* key, bool* value) {
  if (!has(key))
    return true;
  // has() was true, so member() cannot return null here.
  const Json* found = member(key);
  if (!found->is_boolean())
    return refuse(key, "is not true or false");
  *value = found->get<bool>();
  return true;
}

bool MemberReader::text(const char* key, std::string* value) {
  const Json* found = member(key);
  if (found == nullptr)
    return false;
  if (!found->is_string())
    return refuse(key, "is not a string");
  *value = found->get<std::string>();
  return true;
}

bool MemberReader::optionalText(const char* key, std::string* value) {
  return !has(key) || text(key, value);
}

bool MemberReader::bytes(const char* key, std::string* value) {
  std::string read;
  if (!text(key, &read))
    return false;
  *value = utf8ToBytes(read);
  return true;
}

bool MemberReader::bytes(const char* key, std::size_t most,
                         std::string* value) {
  std::string read;
  if (!bytes(key, &read))
    return false;
  // The limit counts the converted bytes, not those of the UTF-8 in the file. |value| is assigned
  // after this check, so a refusal leaves it unchanged.
  if (read.size() > most) {
    return refuse(key,
                  "is longer than " + std::to_string(most) + " characters");
  }
  *value = std::move(read);
  return true;
}

bool MemberReader::optionalBytes(const char* key, std::string* value) {
  return !has(key) || bytes(key, value);
}

bool MemberReader::optionalBytes(const char* key, std::size_t most,
                                 std::string* value) {
  return !has(key) || bytes(key, most, value);
}

bool MemberReader::bytesField(const char* key, char* field, std::size_t size) {
  std::string read;
  if (!bytes(key, size, &read))
    return false;
  // bytes() has held the text to |size|, so the copy cannot overrun. A text of exactly |size|
  // bytes fills the field and leaves no terminating zero.
  std::memset(field, 0, size);
  std::memcpy(field, read.data(), read.size());
  return true;
}

bool MemberReader::list(const char* key, const Json** value) {
  const Json* found = member(key);
  if (found == nullptr)
    return false;
  if (!found->is_array())
    return refuse(key, "is not a list");
  *value = found;
  return true;
}

// Replaces what |error| held, so reading on after a refusal could lose the first fault.
bool MemberReader::refuse(const char* key, const std::string& what) {
  *error_ = nameOf(key) + " " + what;
  return false;
}

bool MemberReader::readInteger(const Json* found, const char* key,
                               std::int64_t low, std::int64_t high,
                               std::int64_t* value) {
  // Null comes from member(), which has already written the refusal as missing.
  if (found == nullptr)
    return false;
  switch (fitInteger(*found, low, high, value)) {
    case IntegerFit::kFits:
      return true;
    case IntegerFit::kNotInteger:
      return refuse(key, "is not an integer");
    case IntegerFit::kOutOfRange:
      break;
  }
  return refuse(key, "is " + found->dump() + ", out of range " +
                         std::to_string(low) + " to " + std::to_string(high));
}

// Names nest through memberReader: the member "view" of shot 2 is named shot 2: "view", and "roll"
// within it shot 2: "view": "roll".
std::string MemberReader::nameOf(const char* key) const {
  if (name_.empty())
    return quotedKey(key);
  return name_ + ": " + quotedKey(key);
}
