// stub until the tracking camera lands
#include "director.h"

void placeCamera(const IS_CPP&) {}

void mci_message() {}

void calculateNewCameraPos(std::int32_t, std::int32_t) {}

// Returns 0 whatever the points, so to a caller any two of them seem to coincide.
float distance(std::int32_t, std::int32_t, std::int32_t, std::int32_t) {
  return 0.0f;
}

void moveCamera(std::int32_t, std::int32_t, std::int32_t, word, word, word,
                float, word) {}
