// Drivers' names as the simulator writes them, and as a person types them
// to name a driver.
#ifndef SHOTWRIGHT_DRIVER_NAMES_H_
#define SHOTWRIGHT_DRIVER_NAMES_H_

#include <string>

// |name| with the colour codes ^0 to ^9 removed.
std::string withoutColours(const std::string& name);
// |text| without colour codes, its ASCII letters in lower case: the key
// under which two names are the same name.
std::string lowerWithoutColours(const std::string& text);
// True when |typed|, without the blanks around it, is a case-insensitive
// part of |playerName|, both without colour codes. An empty |typed|
// matches nothing.
bool nameMatches(const std::string& typed, const std::string& playerName);

#endif  // SHOTWRIGHT_DRIVER_NAMES_H_
