/*
 * Checks a camera list for three timing faults and words a warning for each, along with small
 * helpers for naming cameras and faults in the SVG. The order and overlap checks compare
 * neighbours in the list, while the close check compares neighbours in time. The result is
 * therefore grouped by fault, not sorted by camera.
 */
#include <algorithm>

#include "sequence_picture_parts.h"

namespace sequence_picture {

const char* faultClass(Fault f) {
  switch (f) {
    case Fault::kOrder:
      return "warning-order";
    case Fault::kClose:
      return "warning-close";
    case Fault::kOverlap:
      return "warning-overlap";
  }
  return "";
}

std::string cam(std::size_t i) { return "cam " + std::to_string(i); }

std::vector<Warning> findWarnings(const std::vector<savedCamera>& cameras,
                                  const std::vector<PlayStep>& steps) {
  std::vector<Warning> warnings;
  // Only direct neighbours are compared: with stamps 100, 300, 200, 250 just camera 2 is reported,
  // though camera 3 is also earlier than camera 1.
  for (std::size_t i = 1; i < cameras.size(); ++i) {
    if (cameras[i].timeStamp < cameras[i - 1].timeStamp) {
      warnings.push_back({Fault::kOrder, i, i - 1,
                          cam(i) + " at " + clockHundredths(steps[i].stampMs) +
                              " is earlier than " + cam(i - 1) + " at " +
                              clockHundredths(steps[i - 1].stampMs) +
                              " before it in the list"});
    }
  }

  std::vector<std::size_t> byTime(cameras.size());
  for (std::size_t i = 0; i < byTime.size(); ++i)
    byTime[i] = i;
  std::stable_sort(byTime.begin(), byTime.end(),
                   [&](std::size_t a, std::size_t b) {
                     return cameras[a].timeStamp < cameras[b].timeStamp;
                   });
  for (std::size_t k = 1; k < byTime.size(); ++k) {
    std::size_t a = byTime[k - 1];
    std::size_t b = byTime[k];
    // The sort puts b at or after a, so the difference cannot go below zero. Equal stamps count as
    // close.
    if (cameras[b].timeStamp - cameras[a].timeStamp <= kCloseHundredths) {
      warnings.push_back({Fault::kClose, a, b,
                          cam(a) + " and " + cam(b) + " are " +
                              seconds(steps[b].stampMs - steps[a].stampMs) +
                              " apart, at " +
                              clockHundredths(steps[a].stampMs)});
    }
  }

  // Written as i + 1 < size because size - 1 would wrap round on an empty list.
  for (std::size_t i = 0; i + 1 < cameras.size(); ++i) {
    // A pair out of order already has its own warning, and an overlap between the two would only
    // repeat it.
    if (cameras[i + 1].timeStamp < cameras[i].timeStamp)
      continue;
    // A move ending exactly when the next camera is sent is no overlap. One ending at 3000 ms with
    // the next sent at 2500 is reported as running on for 500 ms.
    if (steps[i].moveMs > 0 && steps[i].endMs > steps[i + 1].sendMs) {
      warnings.push_back({Fault::kOverlap, i, i + 1,
                          "the move to " + cam(i) + " (" +
                              seconds(steps[i].moveMs) + ") still runs " +
                              seconds(steps[i].endMs - steps[i + 1].sendMs) +
                              " after " + cam(i + 1) + " is sent"});
    }
  }
  return warnings;
}

std::string cameraAttr(std::size_t index) {
  return attr("data-camera", std::to_string(index));
}

}  // namespace sequence_picture
