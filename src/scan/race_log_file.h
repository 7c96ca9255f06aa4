// A recorded race as a JSON file (races/NAME.json): pure functions from a
// RaceLog to the file's text and back, no file access.
//
// A file, version 2, in brief (docs/file-format.md has it whole):
//   {
//     "format": "shotwright-race",
//     "version": 2,
//     "replay": "Final race", "track": "BL1", "laps": 5,
//     "players": [{"plid": 3, "name": "Ann", "car": "XRT",
//                  "joined": 120, "left": null}, ...],
//     "covered": [[0, 29800], [36000, 51000]],
//     "events": [
//       {"time": 140, "kind": "contact", "a": 3, "b": 7, "closing": 31,
//        "cars": [[...], [...]]},
//       {"time": 9310, "kind": "lap", "plid": 3, "lap": 1, "lapTime": 91230,
//        "elapsed": 92100},
//       ...
//     ],
//     "sets": [
//       {"time": 100, "cars": "<base64 of the set's 28-byte CompCar records>"},
//       ...
//     ]
//   }
// with one player, event or set per line. Times are replay hundredths; the
// times of laps, finishes, results and pit stops are the simulator's own,
// in milliseconds.
// Names are the simulator's bytes, each written as the code point of its
// number (bytesToUtf8). A set's cars are the simulator's own records, byte
// for byte, base64: an hour of 40 cars takes 26 MB so, against 40 MB as
// one flat list of numbers a set, and reads in half the time.
#ifndef SHOTWRIGHT_RACE_LOG_FILE_H_
#define SHOTWRIGHT_RACE_LOG_FILE_H_

#include <cstddef>
#include <string>

#include "race_log.h"

constexpr char kRaceLogFormat[] = "shotwright-race";
// Version 2 adds the events of laps, finishes, results and pit stops; a
// log without them is written as version 1, which every Shotwright reads.
constexpr int kRaceLogVersion = 2;
// The largest file read: more than the most a logger keeps
// (race_logger.h's kMostKeptCars) takes.
constexpr std::size_t kMaxRaceLogBytes = 160u * 1024 * 1024;

// The file text for |log|; ends with a newline. Every byte string of a name
// reads back as it was; the record fields that the file leaves out (spares,
// IS_CON Time and the bits of SpClose above the closing speed, and all of
// IS_LAP, IS_FIN, IS_RES and IS_PSF but the members the file names) read
// back as zero. The version is the lowest that holds the log's events.
std::string raceLogToJson(const RaceLog& log);

// Reads the file text |text| into |out|, events and sets in time order
// (equal times in file order) and the covered stretches joined where they
// overlap (addCovered). A stretch [from, to] of the file, both ends
// included, is the TimeSpan {from, to + 1}, and is written back so. Returns
// false with |error| set, and |out| untouched, when the file is refused; the
// message begins with |fileName| and names the player, stretch, event or set
// (counted from 0) and the member at fault.
bool parseRaceLog(const std::string& text, const std::string& fileName,
                  RaceLog* out, std::string* error);

#endif  // SHOTWRIGHT_RACE_LOG_FILE_H_
