#include "driver_names.h"

#include <algorithm>

#include "text.h"

namespace {

char lowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

std::string withoutColours(const std::string& name) {
  std::string out;
  out.reserve(name.size());
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (name[i] == '^' && i + 1 < name.size() && name[i + 1] >= '0' &&
        name[i + 1] <= '9') {
      ++i;
      continue;
    }
    out.push_back(name[i]);
  }
  return out;
}

std::string lowerWithoutColours(const std::string& text) {
  std::string out = withoutColours(text);
  std::transform(out.begin(), out.end(), out.begin(), lowerAscii);
  return out;
}

bool nameMatches(const std::string& typed, const std::string& playerName) {
  const std::string part = lowerWithoutColours(trimBlanks(typed));
  return !part.empty() &&
         lowerWithoutColours(playerName).find(part) != std::string::npos;
}
