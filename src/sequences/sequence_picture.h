// A picture of a camera sequence, for a person to see it whole: where the
// cameras stand on the track, how play mode moves between them in time, how
// path mode's camera flies through them, and what in the sequence needs a
// look.
#ifndef SHOTWRIGHT_SEQUENCE_PICTURE_H_
#define SHOTWRIGHT_SEQUENCE_PICTURE_H_

#include <string>
#include <vector>

#include "saved_camera.h"

// A standalone SVG document (UTF-8, 1200 px wide, as tall as it needs) of
// |cameras| in list order:
// - a title with |replayName|, the number of cameras and |fileName|;
// - a legend;
// - a top-down map, to scale with a scale bar: each camera a numbered marker
//   (its index in the list) with a wedge in its heading, a line to the next
//   (play mode), and path mode's flight (camera_path.h), each segment a
//   curve sampled at least every 0.1 s of replay time, a dotted jump between
//   segments;
// - a time strip: each camera's stamp, each move as play mode sends it (from
//   the look-ahead send, for the transition time of the look-ahead move),
//   each camera sent without a move as a cut, and path mode's segments from
//   their first stamp to their last;
// - the warnings, drawn where they apply and listed as text below.
//
// |replayName| and |fileName| are bytes in the simulator's code page
// (Windows-1252 and Latin-1); any bytes give well-formed XML.
//
// Elements a reader (or a test) can find by class, each carrying
// data-camera (the camera's index) or data-cameras (two indices):
//   map-marker, map-label, map-path   a camera on the map, its number, the
//                                     line to it from the camera before
//   strip-marker, strip-label         a camera's stamp on the time strip
//   move, cut                         how play mode reaches a camera: a
//                                     bar for a move, a cut for Time 0
//                                     (also cut-marked when the camera is
//                                     marked as a cut)
// and, with data-segment (a path segment's index, in time order):
//   map-curve                         a segment's flight on the map, a path
//                                     through every one of its cameras
//   map-curve-jump                    the jump into a segment from the end
//                                     of the one before
//   path-segment, path-jump           a segment on the time strip, and the
//                                     jump at its start
//   warning warning-order             a stamp earlier than the one before it
//   warning warning-close             two stamps within 0.5 s of each other
//   warning warning-overlap           a move still running when the next
//                                     camera is sent
//   warning-note warning-<kind>       the same warning as a line of text
//
// Pure: no I/O and no director state.
std::string sequencePictureSvg(const std::vector<savedCamera>& cameras,
                               const std::string& replayName,
                               const std::string& fileName);

#endif  // SHOTWRIGHT_SEQUENCE_PICTURE_H_
