/*
 * Turns typed camera words into kinds and back through one shared table, so both directions agree.
 */
#include "camera_kinds.h"

#include "insim_ids.h"
#include "text.h"

namespace {

struct CameraKindWord {
  const char* word;
  byte kind;
};
constexpr CameraKindWord kCameraKindWords[] = {
    {"tv", kViewTv},         {"heli", kViewHeli},     {"follow", kViewFollow},
    {"driver", kViewDriver}, {"custom", kViewCustom},
};

}  // namespace

bool parseCameraKinds(const std::string& list, std::vector<byte>* kinds) {
  std::vector<byte> parsed;
  std::size_t at = 0;
  for (;;) {
    const std::size_t comma = list.find(',', at);
    // With no comma left, npos - at is at least the length remaining, so substr takes the rest.
    const std::string word = trimBlanks(list.substr(at, comma - at));
    const CameraKindWord* found = nullptr;
    for (const CameraKindWord& w : kCameraKindWords) {
      if (word == w.word)
        found = &w;
    }
    // "tv," fails here: its last item is empty and matches no word. A ninth word fails too,
    // repeats counted.
    if (found == nullptr || parsed.size() == kMostCameraKinds)
      return false;
    parsed.push_back(found->kind);
    if (comma == std::string::npos)
      break;
    at = comma + 1;
  }
  *kinds = parsed;
  return true;
}

const char* cameraKindName(byte kind) {
  for (const CameraKindWord& w : kCameraKindWords) {
    if (w.kind == kind)
      return w.word;
  }
  return "?";
}
