// The names of the files the user names (sequences, race logs, plans): a
// plain file name on every platform, which can reach no other folder.
#ifndef SHOTWRIGHT_FILE_NAMES_H_
#define SHOTWRIGHT_FILE_NAMES_H_

#include <cstddef>
#include <string>
#include <vector>

// The longest name.
constexpr std::size_t kMaxSequenceNameLength = 40;

// What a name may hold, short enough for one line on the simulator's screen.
constexpr char kSequenceNameRule[] =
    "a name is 1 to 40 of A-Z a-z 0-9 - _ . , not starting with . , "
    "without .. and not a device name such as CON";

// True when |name| may name a sequence: 1 to 40 characters from A-Z, a-z,
// 0-9, '-', '_' and '.', not beginning with '.', without "..", and not a
// Windows device name (CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9 in any
// letter case, alone or before a '.'). Such a name is a plain file name on
// every platform: it can reach no other folder.
bool isValidSequenceName(const std::string& name);

// The name a sequence of replay |replayName| gets when the user gives none:
// each byte outside the name's characters becomes '_', leading dots go, a
// dot that follows a dot becomes '_', and the rest is cut to 40 characters.
// "cameras" when that leaves no letter or digit, or no valid name.
std::string defaultSequenceName(const std::string& replayName);

// The same for |text| as a person reads it (UTF-8), such as a driver's
// name, counted in characters: each character outside the name's
// characters (any but ASCII, and each byte that is not UTF-8) becomes '_',
// and the rest is cut to |most| characters, at most 40. Empty when that
// leaves no letter or digit, or no valid name: "Kai Moreno" is
// "Kai_Moreno", "Łukasz Müller" "_ukasz_M_ller".
std::string textAsName(const std::string& text, std::size_t most);

// The names NAME of the files NAME|suffix| in |folder| that are valid
// names, newest first (equal times by name); none when there is no such
// folder. False with |error| when the folder cannot be read.
bool listNamedFiles(const std::string& folder, const std::string& suffix,
                    std::vector<std::string>* names, std::string* error);

#endif  // SHOTWRIGHT_FILE_NAMES_H_
