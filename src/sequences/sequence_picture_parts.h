// The parts of a sequence's picture (sequence_picture.h), one file each:
// the warnings, the map, the time strip, and the legend with the page
// around them. What they share of the page's layout stands here.
#ifndef SHOTWRIGHT_SEQUENCE_PICTURE_PARTS_H_
#define SHOTWRIGHT_SEQUENCE_PICTURE_PARTS_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "camera_path.h"
#include "play_timing.h"
#include "saved_camera.h"
#include "svg.h"

namespace sequence_picture {

using namespace picture;

// ---- Page layout, in SVG pixels ----

inline constexpr double kPageWidth = 1200;
inline constexpr double kMargin = 20;
inline constexpr double kContentWidth = kPageWidth - 2 * kMargin;

inline constexpr double kLabelFont = 11;  // camera numbers, ticks, captions
inline constexpr double kBarFont = 9;     // camera numbers inside move bars
inline constexpr double kLegendFont = 12;
inline constexpr double kNoteFont = 12;

// The map: markers keep this far from the panel's edge so that a label fits
// beside them; the band at the bottom holds the scale bar.
inline constexpr double kMapInset = 44;
inline constexpr double kMapBand = 30;
inline constexpr double kMapMaxDataHeight = 560;
inline constexpr double kMapMinHeight = 300;
inline constexpr double kMinExtentMetres =
    20;  // a lone camera is not a full page
inline constexpr double kMarkerRadius = 5;
inline constexpr double kWedgeLength = 24;

// The time strip: the plot runs between these x; camera numbers stand in
// lanes above the stamp axis, moves in lanes below it.
inline constexpr double kStripLeft = 90;
inline constexpr double kStripRight = 1160;
inline constexpr double kLaneHeight = 15;
inline constexpr double kBarHeight = 10;
inline constexpr std::int64_t kMinSpanMs = 10000;

// Path mode's curve is sampled at least this often in replay time, unless
// the path is so long that this would take more than kMaxCurveSamples
// views; then evenly over that many. Samples closer than kCurveMinPx to the
// last one drawn add nothing to the picture and are left out.
inline constexpr double kCurveStepMs = 100;
inline constexpr double kMaxCurveSamples = 100000;
inline constexpr double kCurveMinPx = 0.5;

// Warnings listed as text, at most, of each kind.
inline constexpr std::size_t kNotesPerKind = 20;

// Two stamps at most this far apart are too close: the view barely settles
// before the next camera is sent.
inline constexpr std::uint32_t kCloseHundredths = 50;

inline constexpr double kPi = 3.14159265358979323846;

// ---- Warnings ----

enum class Fault { kOrder, kClose, kOverlap };

// The class of a warning's elements.
const char* faultClass(Fault f);

struct Warning {
  Fault fault;
  std::size_t first;   // the camera the warning is about
  std::size_t second;  // the other camera: before it, or the close one
  std::string text;
};

// "cam 3" for camera index 3.
std::string cam(std::size_t i);

// The data-camera attribute of camera |index|.
std::string cameraAttr(std::size_t index);

// What in the list needs a look:
// - order: a camera whose stamp is earlier than that of the camera before
//   it in the list (play mode sends the list in its order);
// - close: two cameras, neighbours in time, whose stamps are at most 0.5 s
//   apart;
// - overlap: the move to camera i still runs when camera i + 1 is sent,
//   that is endMs of i is after sendMs of i + 1; not looked for where
//   i + 1 is out of order, which is its own warning.
std::vector<Warning> findWarnings(const std::vector<savedCamera>& cameras,
                                  const std::vector<PlayStep>& steps);

// ---- The parts, each drawn with its top at |top|, returning its height ----

// The map: each camera where it stands, play mode's moves, path mode's
// flight.
double drawMap(Svg& svg, const std::vector<savedCamera>& cameras,
               const std::vector<PlayStep>& steps, const CameraPath& path,
               double top);

// The time strip: stamps, moves, cuts, path segments and warnings.
double drawStrip(Svg& svg, const std::vector<savedCamera>& cameras,
                 const std::vector<PlayStep>& steps,
                 const std::vector<Warning>& warnings, const CameraPath& path,
                 double top);

}  // namespace sequence_picture

#endif  // SHOTWRIGHT_SEQUENCE_PICTURE_PARTS_H_
