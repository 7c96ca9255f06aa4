// Play mode's timing: when each saved camera is sent, and how long the
// simulator's camera takes to move to it. The playback role sends by it and
// the sequence picture draws it, so both tell the same story.
#ifndef SHOTWRIGHT_PLAY_TIMING_H_
#define SHOTWRIGHT_PLAY_TIMING_H_

#include <cstdint>
#include <vector>

#include "insim.h"
#include "saved_camera.h"

// Play mode sends the current camera once its stamp is at most kLookAhead
// hundredths ahead of the replay time, with the move of kLookAheadSpeedMulti.
constexpr std::int32_t kLookAhead = 99;
constexpr float kLookAheadSpeedMulti = 2.0f;

// Milliseconds for the move to a camera stamped |timeStamp| from the one
// stamped |previousStamp|: the gap in hundredths times 10 times |speedMulti|,
// truncated. A gap too long for 16 bits gives 65535, the longest move; a
// previous stamp later than this one gives 0.
word transitionTime(std::uint32_t previousStamp, std::uint32_t timeStamp,
                    float speedMulti);

// How play mode reaches one camera, in milliseconds of replay time. The
// camera is sent when the replay stands kLookAhead before its stamp (or at
// the replay's start), and the simulator then moves to it for moveMs: the
// look-ahead transition from the camera before. moveMs 0 is a cut: camera 0,
// a camera marked as a cut, and one whose stamp is not after the one before.
struct PlayStep {
  std::int64_t stampMs;
  std::int64_t sendMs;
  std::int64_t moveMs;
  std::int64_t endMs;  // the move is done
};

// The steps of |cameras| in list order.
std::vector<PlayStep> playSteps(const std::vector<savedCamera>& cameras);

#endif  // SHOTWRIGHT_PLAY_TIMING_H_
