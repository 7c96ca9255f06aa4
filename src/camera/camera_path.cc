/*
 * Turns saved cameras into a path that can be asked for a view at any replay time, and rounds such
 * views to wire values. The constructor does the lasting work: it sorts, splits into segments,
 * unwraps angles and then sets slopes, which need both neighbours in place. Lookups change
 * nothing; they find a segment, then the pair of keyframes around the time, and blend these.
 */
#include "camera_path.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "saved_camera.h"

namespace {

// Indices into Key's value and slope; they must stay below kChannels.
constexpr int kX = 0, kY = 1, kZ = 2, kHeading = 3, kPitch = 4, kRoll = 5,
              kFov = 6;

// Applied to each keyframe and again to the blended value, since a cubic can overshoot the
// keyframes it joins.
double heldFov(double fov) {
  // NaN fails both tests and takes the narrow end, like any value below it.
  if (!(fov >= kPathMinFov))
    return kPathMinFov;
  return fov > kPathMaxFov ? kPathMaxFov : fov;
}

// |raw| taken within half a turn of the unwrapped angle |previous|, whose
// wire value was |previousRaw|.
double unwrapAngle(word raw, word previousRaw, double previous) {
  // The difference wraps to 16 bits and is read as signed, -32768 to 32767. From 65535 to 1 it is
  // 2, so the angle goes on to 65537.
  return previous +
         static_cast<std::int16_t>(static_cast<word>(raw - previousRaw));
}

}  // namespace

std::int32_t pathPosition(double units) {
  if (!std::isfinite(units))
    return 0;
  double r = std::nearbyint(units);
  // Limits are tested as doubles, because casting an out-of-range double to an integer is
  // undefined.
  if (r <= std::numeric_limits<std::int32_t>::min())
    return std::numeric_limits<std::int32_t>::min();
  if (r >= std::numeric_limits<std::int32_t>::max())
    return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(r);
}

word pathAngle(double units) {
  if (!std::isfinite(units))
    return 0;
  // Rounding comes first: 65535.6 becomes 65536 and then 0. After the modulo it could round up to
  // 65536, which a word can't hold.
  double turns = std::fmod(std::nearbyint(units), 65536.0);
  // fmod keeps its argument's sign, so -1 stays -1 and needs a turn added to become 65535.
  if (turns < 0)
    turns += 65536.0;
  return static_cast<word>(turns);
}

CameraPath::CameraPath(const std::vector<savedCamera>& cameras) {
  // Sorting indices leaves the caller's list as it is.
  std::vector<std::size_t> order(cameras.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) {
                     return cameras[a].timeStamp < cameras[b].timeStamp;
                   });

  times_.reserve(cameras.size());
  keys_.reserve(cameras.size());
  for (std::size_t k = 0; k < order.size(); ++k) {
    const savedCamera& c = cameras[order[k]];
    const IS_CPP& v = c.CPP;
    // Converted before multiplying, as 4000000000 * 10 exceeds 32 bits.
    double t = static_cast<double>(c.timeStamp) * 10.0;
    bool starts = k == 0;
    if (!starts) {
      const savedCamera& before = cameras[order[k - 1]];
      starts = c.cut || c.timeStamp == before.timeStamp ||
               v.Flags != before.CPP.Flags;
    }
    Key key{};
    key.value[kX] = v.Pos.x;
    key.value[kY] = v.Pos.y;
    key.value[kZ] = v.Pos.z;
    if (starts) {
      segmentBegin_.push_back(k);
      segmentStart_.push_back(t);
      key.value[kHeading] = v.H;
      key.value[kPitch] = v.P;
      key.value[kRoll] = v.R;
    } else {
      // b holds the wire angles and prev the unwrapped ones of the same keyframe; unwrapAngle
      // needs both.
      const IS_CPP& b = cameras[order[k - 1]].CPP;
      const Key& prev = keys_.back();
      key.value[kHeading] = unwrapAngle(v.H, b.H, prev.value[kHeading]);
      key.value[kPitch] = unwrapAngle(v.P, b.P, prev.value[kPitch]);
      key.value[kRoll] = unwrapAngle(v.R, b.R, prev.value[kRoll]);
    }
    key.value[kFov] = heldFov(v.FOV);
    key.flags = v.Flags;
    times_.push_back(t);
    keys_.push_back(key);
  }
  // The end mark lets segment s run from segmentBegin_[s] up to segmentBegin_[s + 1], the last one
  // included.
  segmentBegin_.push_back(keys_.size());

  // Slopes: 0 at a segment's ends, the parabola's inside it. Within a
  // segment stamps strictly increase, so no gap is 0.
  for (std::size_t s = 0; s + 1 < segmentBegin_.size(); ++s) {
    for (std::size_t k = segmentBegin_[s] + 1; k + 1 < segmentBegin_[s + 1];
         ++k) {
      double d0 = times_[k] - times_[k - 1];
      double d1 = times_[k + 1] - times_[k];
      for (int c = 0; c < kChannels; ++c) {
        double s0 = (keys_[k].value[c] - keys_[k - 1].value[c]) / d0;
        double s1 = (keys_[k + 1].value[c] - keys_[k].value[c]) / d1;
        // The nearer neighbour weighs more: gaps of 100 and 300 with slopes 4 and 0 give (300 * 4
        // + 100 * 0) / 400 = 3.
        keys_[k].slope[c] = (d1 * s0 + d0 * s1) / (d0 + d1);
      }
    }
  }
}

double CameraPath::segmentEndMs(std::size_t s) const {
  return times_[segmentBegin_[s + 1] - 1];
}

std::vector<double> CameraPath::segmentStampsMs(std::size_t s) const {
  return std::vector<double>(
      times_.begin() + static_cast<long>(segmentBegin_[s]),
      times_.begin() + static_cast<long>(segmentBegin_[s + 1]));
}

std::size_t CameraPath::segmentAt(double ms) const {
  // Finds the first start after ms, then steps back one; among segments with equal starts this
  // picks the last.
  auto after = std::upper_bound(segmentStart_.begin(), segmentStart_.end(), ms);
  if (after == segmentStart_.begin())
    return 0;
  return static_cast<std::size_t>(after - segmentStart_.begin()) - 1;
}

PathView CameraPath::viewOfKey(std::size_t k) const {
  const Key& key = keys_[k];
  return PathView{key.value[kX],       key.value[kY],     key.value[kZ],
                  key.value[kHeading], key.value[kPitch], key.value[kRoll],
                  key.value[kFov],     key.flags};
}

PathView CameraPath::viewIn(std::size_t s, double ms) const {
  const std::size_t first = segmentBegin_[s];
  const std::size_t last = segmentBegin_[s + 1] - 1;
  // Written negated so that NaN also gets the first view. A segment of one keyframe returns here
  // or just below.
  if (!(ms > times_[first]))
    return viewOfKey(first);
  if (ms >= times_[last])
    return viewOfKey(last);
  // times_[k] <= ms < times_[k + 1], both in the segment.
  auto after = std::upper_bound(times_.begin() + static_cast<long>(first),
                                times_.begin() + static_cast<long>(last), ms);
  std::size_t k = static_cast<std::size_t>(after - times_.begin()) - 1;
  const Key& a = keys_[k];
  const Key& b = keys_[k + 1];
  double h = times_[k + 1] - times_[k];
  double u = (ms - times_[k]) / h;
  double u2 = u * u;
  double u3 = u2 * u;
  double h00 = 2 * u3 - 3 * u2 + 1;
  double h10 = u3 - 2 * u2 + u;
  double h01 = -2 * u3 + 3 * u2;
  double h11 = u3 - u2;
  double v[kChannels];
  for (int c = 0; c < kChannels; ++c) {
    // Slopes are per ms while u runs from 0 to 1, hence the factor h.
    v[c] = h00 * a.value[c] + h10 * h * a.slope[c] + h01 * b.value[c] +
           h11 * h * b.slope[c];
  }
  return PathView{
      v[kX],  v[kY], v[kZ], v[kHeading], v[kPitch], v[kRoll], heldFov(v[kFov]),
      a.flags};
}
