// Saved camera sequences as text: the rule for their names and the JSON file
// that holds one. Pure functions, no file access; sequence_store.h reads and
// writes the files.
//
// A file, version 1:
//   {
//     "format": "shotwright-cameras",
//     "version": 1,
//     "replay": "Final race",
//     "cameras": [
//       {"time": 12345, "x": 65536, "y": -131072, "z": 393216, ...},
//       ...
//     ]
//   }
// with one camera per line, so that a person can retime a camera by hand and
// a diff reads well.
#ifndef SHOTWRIGHT_SEQUENCE_FILE_H_
#define SHOTWRIGHT_SEQUENCE_FILE_H_

#include <cstddef>
#include <string>
#include <vector>

#include "file_names.h"
#include "saved_camera.h"

constexpr char kSequenceFormat[] = "shotwright-cameras";
constexpr int kSequenceVersion = 1;
// The most cameras in a file, and the largest file read.
constexpr std::size_t kMaxSequenceCameras = 1000;
constexpr std::size_t kMaxSequenceFileBytes = 1024 * 1024;

// A sequence as read from a file.
struct SequenceData {
  std::string replayName;            // the simulator's bytes; empty if none
  std::vector<savedCamera> cameras;  // in time order
};

// The file text for |cameras| in their list order, recorded for the replay
// |replayName|; ends with a newline. Never fails: any bytes of the replay
// name are stored so that parseSequence gives them back, and a camera's
// non-finite field of view, which the simulator never reports, is written
// as 0 so that the file still loads.
std::string sequenceToJson(const std::vector<savedCamera>& cameras,
                           const std::string& replayName);

// Reads the file text |text| into |out|. Each camera becomes the capture
// reply it was saved from: an IS_CPP with Size 32, Type ISP_CPP, ReqI, Zero
// and Time 0 and the file's fields, stamped with its time; the cameras come
// back in time order, cameras of equal time in file order. Returns false
// with |error| set, and |out| untouched, when the file is refused; the
// message begins with |fileName| and names the camera (counted from 0) and
// the member at fault.
bool parseSequence(const std::string& text, const std::string& fileName,
                   SequenceData* out, std::string* error);

#endif  // SHOTWRIGHT_SEQUENCE_FILE_H_
