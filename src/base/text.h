// Small text tools that several parts share.
#ifndef SHOTWRIGHT_TEXT_H_
#define SHOTWRIGHT_TEXT_H_

#include <string>

// |text| without the blanks (spaces) at its start and end.
inline std::string trimBlanks(const std::string& text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos)
    return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

#endif  // SHOTWRIGHT_TEXT_H_
