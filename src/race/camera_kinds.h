// The simulator's in-game camera kinds by the words a user types for them.
#ifndef SHOTWRIGHT_CAMERA_KINDS_H_
#define SHOTWRIGHT_CAMERA_KINDS_H_

#include <cstddef>
#include <string>
#include <vector>

#include "insim.h"

// Camera kinds in a cycle, at most.
constexpr std::size_t kMostCameraKinds = 8;

// The camera kinds of a comma-separated list of 1 to kMostCameraKinds of
// tv, heli, follow, driver, custom (blanks around each allowed). False, and
// |kinds| untouched, for anything else.
bool parseCameraKinds(const std::string& list, std::vector<byte>* kinds);
// The list's word for a camera kind; "?" for a kind with no word.
const char* cameraKindName(byte kind);

#endif  // SHOTWRIGHT_CAMERA_KINDS_H_
