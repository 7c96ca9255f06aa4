/*
 * Decides which strings may serve as file names, turns other text into such names, and lists the
 * files of a folder that carry them. It all rests on isValidSequenceName: defaultSequenceName and
 * textAsName share asName, which builds a candidate and then puts it to that check, and
 * listNamedFiles drops the files whose stem fails it. No state is kept between calls.
 */
#include "file_names.h"

#include <algorithm>

#include "filecompat.h"
#include "utf8.h"

namespace {

// The ranges are spelled out, so the locale has no say, and a byte above 0x7f is refused whether
// char is signed or not.
bool isNameCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
         (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
}

bool isLetterOrDigit(char c) {
  return isNameCharacter(c) && c != '-' && c != '_' && c != '.';
}

// Windows opens the device, not a file, for these names with any extension.
bool isDeviceName(const std::string& name) {
  // Without a dot, find gives npos and the whole name is the stem; "nul.tar.gz" gives "nul".
  std::string stem = name.substr(0, name.find('.'));
  for (char& c : stem) {
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 'a' + 'A');
  }
  if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL")
    return true;
  // The size test keeps stem[3] in range and lets "LPT10" pass; "COM0" passes by its digit.
  return stem.size() == 4 &&
         (stem.starts_with("COM") || stem.starts_with("LPT")) &&
         stem[3] >= '1' && stem[3] <= '9';
}

}  // namespace

bool isValidSequenceName(const std::string& name) {
  if (name.empty() || name.size() > kMaxSequenceNameLength || name[0] == '.')
    return false;
  if (!std::all_of(name.begin(), name.end(), isNameCharacter))
    return false;
  return name.find("..") == std::string::npos && !isDeviceName(name);
}

namespace {

// The name |characters| make, each one a byte or a '\0' for a character
// that no name holds, as defaultSequenceName says; empty when none.
std::string asName(const std::string& characters, std::size_t most) {
  std::string name;
  for (char c : characters) {
    // Counts what has been kept, so the leading dots skipped below use up no room.
    if (name.size() == most)
      break;
    if (name.empty() && c == '.')
      continue;
    // A dot right after a dot would make "..", which no name may hold.
    if (c == '.' && name.ends_with('.'))
      c = '_';
    name += isNameCharacter(c) ? c : '_';
  }
  // The full check is still needed here: "con" holds only name characters, yet is refused as a
  // device name.
  if (std::none_of(name.begin(), name.end(), isLetterOrDigit) ||
      !isValidSequenceName(name))
    return "";
  return name;
}

}  // namespace

std::string defaultSequenceName(const std::string& replayName) {
  const std::string name = asName(replayName, kMaxSequenceNameLength);
  return name.empty() ? "cameras" : name;
}

std::string textAsName(const std::string& text, std::size_t most) {
  std::string characters;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t from = at;
    nextCodePoint(text, &at);
    // A longer sequence adds a single '\0', which asName turns into one '_', so |most| counts
    // characters: the two bytes of "é" take one place.
    characters += at - from == 1 ? text[from] : '\0';
  }
  return asName(characters, std::min(most, kMaxSequenceNameLength));
}

bool listNamedFiles(const std::string& folder, const std::string& suffix,
                    std::vector<std::string>* names, std::string* error) {
  std::vector<filecompat::FileInfo> files;
  if (!filecompat::listFiles(folder, &files, error))
    return false;
  auto stem = [&suffix](const std::string& fileName) {
    // A file named just |suffix| gets an empty stem, which the name check then refuses.
    if (fileName.size() <= suffix.size() || !fileName.ends_with(suffix))
      return std::string();
    return fileName.substr(0, fileName.size() - suffix.size());
  };
  std::erase_if(files, [&stem](const filecompat::FileInfo& file) {
    return !isValidSequenceName(stem(file.name));
  });
  std::sort(files.begin(), files.end(),
            [](const filecompat::FileInfo& a, const filecompat::FileInfo& b) {
              if (a.modified != b.modified)
                return a.modified > b.modified;
              return a.name < b.name;
            });
  // Cleared only once the listing has succeeded; on failure |names| keeps what it held.
  names->clear();
  for (const filecompat::FileInfo& file : files)
    names->push_back(stem(file.name));
  return true;
}
