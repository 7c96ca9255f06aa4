// Path mode's arithmetic, apart from the director state: the camera path
// through the saved views, and the replay time between two reports of it.
// The role that uses them (path_mode.cc) reads the packets, keeps the
// clock and sends; everything here takes plain values and returns them.
//
// The path. Keyframes are the saved cameras in time order (a stable sort:
// equal stamps keep their list order). They fall into segments; a new
// segment begins at a camera marked as a cut, at a camera whose stamp
// equals the one before, and at a camera whose Flags differ from the one
// before. Within a segment, each channel (X, Y, Z, heading, pitch, roll,
// FOV) is a cubic Hermite function of the replay time between two
// keyframes. The slope at a keyframe inside a segment is that of the
// parabola through it and its two neighbours, (d1*s0 + d0*s1) / (d0 + d1)
// with d0, d1 the time gaps to the neighbours before and after and s0, s1
// the chord slopes; it is 0 at a segment's first and last keyframe, so the
// camera eases out of the first view and into the last. Each keyframe's
// angles are taken within half a turn of the keyframe before it in the
// segment, so a turn goes the short way round. FOV is held to 1..179.
//
// Before the first stamp the first view holds; after a segment's last
// keyframe its view holds until the next segment's first stamp, where the
// path jumps to that segment's first view.
//
// Units: replay time in milliseconds (a stamp of h hundredths is at 10 h),
// positions in 1/65536 m, angles in InSim units (65536 to a turn), FOV in
// degrees.
#ifndef SHOTWRIGHT_CAMERA_PATH_H_
#define SHOTWRIGHT_CAMERA_PATH_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "insim.h"

struct savedCamera;

// The field of view a path view is held to.
constexpr double kPathMinFov = 1;
constexpr double kPathMaxFov = 179;

// One view on the path, before it is rounded for the wire.
struct PathView {
  double x, y, z;               // position, 1/65536 m
  double heading, pitch, roll;  // InSim units, unwrapped: any real value
  double fov;                   // degrees, 1 to 179
  word flags;                   // IS_CPP Flags of the view's segment
};

// The wire value of a position: rounded to the nearest unit, saturating at
// the signed 32-bit limits; 0 when not finite.
std::int32_t pathPosition(double units);
// The wire value of an unwrapped angle: rounded to the nearest unit and
// taken modulo a turn; 0 when not finite.
word pathAngle(double units);

class CameraPath {
 public:
  // A path through no cameras.
  CameraPath() = default;
  // The path through |cameras|; the list itself is not reordered.
  explicit CameraPath(const std::vector<savedCamera>& cameras);

  bool empty() const { return times_.empty(); }
  std::size_t segmentCount() const { return segmentStart_.size(); }
  // The first and the last stamp of segment |s|, in ms.
  // REQUIRES: s < segmentCount().
  double segmentStartMs(std::size_t s) const { return segmentStart_[s]; }
  double segmentEndMs(std::size_t s) const;
  // The stamps of segment |s|'s keyframes, in ms, in time order.
  std::vector<double> segmentStampsMs(std::size_t s) const;

  // The segment whose view the path shows at replay time |ms|: the last one
  // whose first stamp is at or before |ms|; segment 0 before every stamp.
  // Found by binary search. REQUIRES: !empty().
  std::size_t segmentAt(double ms) const;
  // The view of segment |s| at |ms|: its first view before its first stamp,
  // its last view after its last stamp, the curve between. Found by binary
  // search. REQUIRES: s < segmentCount().
  PathView viewIn(std::size_t s, double ms) const;
  // The view the path shows at |ms|. REQUIRES: !empty().
  PathView viewAt(double ms) const { return viewIn(segmentAt(ms), ms); }

 private:
  static constexpr int kChannels = 7;  // x, y, z, heading, pitch, roll, fov

  struct Key {
    double value[kChannels];  // angles unwrapped within the segment
    double slope[kChannels];  // per ms
    word flags;
  };

  PathView viewOfKey(std::size_t k) const;

  std::vector<double> times_;  // keyframe stamps in ms, in time order
  std::vector<Key> keys_;      // beside times_
  // Index in times_ of each segment's first keyframe, and one past the last
  // keyframe at the end.
  std::vector<std::size_t> segmentBegin_;
  std::vector<double> segmentStart_;  // each segment's first stamp, ms
};

#endif  // SHOTWRIGHT_CAMERA_PATH_H_
