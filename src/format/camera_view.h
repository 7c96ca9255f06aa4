// A camera view as the files keep it: the simulator's IS_CPP of a capture,
// under ten members in this order,
//   "x", "y", "z"                    Pos, 1/65536 m, signed 32-bit
//   "heading", "pitch", "roll"       H, P, R, 0 to 65535 a full turn
//   "fov"                            FOV, degrees, a finite number
//   "viewPLID", "inGameCam"          ViewPLID, InGameCam, 0 to 255
//   "flags"                          Flags, 0 to 65535
// so that a view reads back as the same bytes. A camera sequence's cameras
// and a plan's free views are written and read here.
#ifndef SHOTWRIGHT_CAMERA_VIEW_H_
#define SHOTWRIGHT_CAMERA_VIEW_H_

#include <nlohmann/json.hpp>
#include <string>

#include "insim.h"
#include "json_reader.h"

// The field of view as a JSON number that reads back as the same float: the
// float's shortest decimal form where it does (90.0, not 90.00000762939453
// for a float that holds 90.0000076), otherwise the float's exact value. A
// non-finite one, which the simulator never reports, is 0 so that the file
// still reads.
nlohmann::json fovNumber(float fov);

// Appends the view's ten members to |object| (see appendMember).
void appendCameraView(std::string* object, const IS_CPP& view);

// Reads the ten members of a view with |reader| into |view|: an IS_CPP with
// Size and Type set, ReqI, Zero and Time 0, ready to send. |view| is
// untouched when a member is refused.
bool readCameraView(MemberReader& reader, IS_CPP* view);

#endif  // SHOTWRIGHT_CAMERA_VIEW_H_
