// Replay time: how the program counts the time of a replay.
//
// The live race and the director's estimate count in milliseconds
// (ReplayMs); what is scanned and planned counts in the simulator's
// hundredths (ReplayCs), as the race log holds them.
#ifndef SHOTWRIGHT_REPLAY_TIME_H_
#define SHOTWRIGHT_REPLAY_TIME_H_

#include <cstdint>

// Replay time in milliseconds, as the director estimates it.
using ReplayMs = std::int64_t;

// Replay time in hundredths of a second, as the simulator counts it. A
// replay time lies within 0 to kLatestReplayCs.
using ReplayCs = std::int64_t;
constexpr ReplayCs kLatestReplayCs = UINT32_MAX;

// The replay time |ms| (milliseconds, as the role's replay estimate gives
// it) in hundredths, rounded down; -1, which no record takes, for a time
// that is none: negative, not a number, or past kLatestReplayCs.
ReplayCs replayCsOf(double ms);

#endif  // SHOTWRIGHT_REPLAY_TIME_H_
