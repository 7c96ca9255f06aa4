// The sequence picture, read back as XML: what a person must be able to see
// in it (markers, warnings, cuts, moves to scale) and that any input gives a
// well-formed document with no text drawn over other text.
#include "sequence_picture.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "camera_path.h"
#include "svg_test_reader.h"
#include "tracking_maths.h"

namespace {

using svg_test::HasClass;
using svg_test::IsXmlUtf8;
using svg_test::TextBox;
using svg_test::TextBoxes;
using tinyxml2::XMLDocument;
using tinyxml2::XMLElement;

savedCamera Camera(std::uint32_t stamp, std::int32_t x = 0, std::int32_t y = 0,
                   word heading = 0, bool cut = false) {
  savedCamera cam{};
  cam.timeStamp = stamp;
  cam.CPP.Size = sizeof(IS_CPP);
  cam.CPP.Type = ISP_CPP;
  cam.CPP.Pos.x = x;
  cam.CPP.Pos.y = y;
  cam.CPP.H = heading;
  cam.CPP.FOV = 60.0f;
  cam.cut = cut;
  return cam;
}

constexpr std::int32_t kMetre = 65536;

std::vector<savedCamera> AtStamps(const std::vector<std::uint32_t>& stamps,
                                  const std::set<std::size_t>& cuts = {}) {
  std::vector<savedCamera> cams;
  for (std::size_t i = 0; i < stamps.size(); ++i) {
    cams.push_back(Camera(stamps[i], static_cast<std::int32_t>(i) * 10 * kMetre,
                          0, 0, cuts.count(i) != 0));
  }
  return cams;
}

// The picture, with what tells its cameras apart.
class Picture : public svg_test::Picture {
 public:
  using svg_test::Picture::Picture;

  // data-camera of every element with class |token|, sorted.
  std::vector<int> CamerasOf(const std::string& token) const {
    std::vector<int> out;
    for (const XMLElement* e : WithClass(token))
      out.push_back(e->IntAttribute("data-camera", -1));
    std::sort(out.begin(), out.end());
    return out;
  }

  const XMLElement* First(const std::string& token, int camera) const {
    for (const XMLElement* e : WithClass(token)) {
      if (e->IntAttribute("data-camera", -1) == camera)
        return e;
    }
    return nullptr;
  }
};

std::vector<int> Range(int n) {
  std::vector<int> out;
  for (int i = 0; i < n; ++i)
    out.push_back(i);
  return out;
}

// Every number the picture places things with is finite.
void ExpectFiniteGeometry(const Picture& p) {
  static const char* const kNumeric[] = {"x",  "y",     "x1",     "y1",
                                         "x2", "y2",    "cx",     "cy",
                                         "r",  "width", "height", "font-size"};
  for (const XMLElement* e : p.elements()) {
    for (const char* name : kNumeric) {
      const char* v = e->Attribute(name);
      if (v == nullptr)
        continue;
      char* end = nullptr;
      double d = std::strtod(v, &end);
      EXPECT_TRUE(end != v && *end == '\0' && std::isfinite(d))
          << e->Name() << " " << name << "=" << v;
    }
    if (const char* d = e->Attribute("d")) {
      std::string path = d;
      EXPECT_EQ(std::string::npos, path.find("nan")) << path;
      EXPECT_EQ(std::string::npos, path.find("inf")) << path;
    }
  }
}

struct Centre {
  double x, y;
};

// The centre of a camera's dot on the map.
Centre MapDot(const XMLElement* marker) {
  for (const XMLElement* e = marker->FirstChildElement(); e != nullptr;
       e = e->NextSiblingElement()) {
    if (std::strcmp(e->Name(), "circle") == 0)
      return {e->DoubleAttribute("cx"), e->DoubleAttribute("cy")};
    if (std::strcmp(e->Name(), "rect") == 0) {
      return {e->DoubleAttribute("x") + e->DoubleAttribute("width") / 2,
              e->DoubleAttribute("y") + e->DoubleAttribute("height") / 2};
    }
  }
  ADD_FAILURE() << "marker without a dot";
  return {0, 0};
}

TEST(SequencePictureTest, OneMarkerPerCameraOnTheMapAndTheStrip) {
  std::vector<savedCamera> hundred;
  for (std::uint32_t i = 0; i < 100; ++i) {
    hundred.push_back(Camera(500 + i * 37,
                             static_cast<std::int32_t>(i % 10) * 25 * kMetre,
                             static_cast<std::int32_t>(i / 10) * 9 * kMetre,
                             static_cast<word>(i * 655)));
  }
  constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  constexpr std::uint32_t kLast = std::numeric_limits<std::uint32_t>::max();
  savedCamera oddView = Camera(300, 5, 5, 65535);
  oddView.CPP.FOV = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    std::vector<savedCamera> cameras;
  } cases[] = {
      {"empty", {}},
      {"one camera", {Camera(1234, 3 * kMetre, -2 * kMetre, 16384)}},
      {"all at one point and one time",
       {Camera(100), Camera(100), Camera(100)}},
      {"extreme positions and stamps",
       {Camera(0, kMin, kMin), Camera(kLast, kMax, kMax, 0, true),
        Camera(kLast / 2, kMin, kMax), Camera(1, kMax, kMin)}},
      {"on one line in x", {Camera(0, 0), Camera(10, 800 * kMetre)}},
      {"a view with no usable field of view", {oddView}},
      {"a hundred", hundred},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Picture p(sequencePictureSvg(c.cameras, "Replay", "cameras/Replay.json"));
    ASSERT_TRUE(p.ok()) << p.doc().ErrorStr();
    EXPECT_TRUE(IsXmlUtf8(p.svg()));
    const int n = static_cast<int>(c.cameras.size());
    EXPECT_EQ(Range(n), p.CamerasOf("map-marker"));
    EXPECT_EQ(Range(n), p.CamerasOf("strip-marker"));
    EXPECT_EQ(Range(n), p.CamerasOf("map-label"));
    EXPECT_EQ(Range(n), p.CamerasOf("strip-label"));
    ExpectFiniteGeometry(p);

    const XMLElement* root = p.doc().RootElement();
    EXPECT_EQ(1200, root->DoubleAttribute("width"));
    EXPECT_GT(root->DoubleAttribute("height"), 0);
    // Every dot lies on the map's panel.
    std::vector<const XMLElement*> panels = p.WithClass("panel");
    if (n == 0) {
      EXPECT_TRUE(panels.empty());
      continue;
    }
    ASSERT_EQ(1u, panels.size());
    const XMLElement* panel = panels[0];
    for (const XMLElement* m : p.WithClass("map-marker")) {
      Centre d = MapDot(m);
      EXPECT_GE(d.x, panel->DoubleAttribute("x"));
      EXPECT_LE(d.x,
                panel->DoubleAttribute("x") + panel->DoubleAttribute("width"));
      EXPECT_GE(d.y, panel->DoubleAttribute("y"));
      EXPECT_LE(d.y,
                panel->DoubleAttribute("y") + panel->DoubleAttribute("height"));
    }
  }
}

// The picture's title names the replay, the number of cameras and the file.
TEST(SequencePictureTest, TitleNamesReplayCountAndFile) {
  Picture p(sequencePictureSvg(AtStamps({100, 900, 2000}), "Final race",
                               "cameras/Final_race.json"));
  ASSERT_TRUE(p.ok());
  ASSERT_EQ(1u, p.WithClass("title").size());
  EXPECT_STREQ("Final race", p.WithClass("title")[0]->GetText());
  ASSERT_EQ(1u, p.WithClass("subtitle").size());
  std::string subtitle = p.WithClass("subtitle")[0]->GetText();
  EXPECT_NE(std::string::npos, subtitle.find("3 cameras")) << subtitle;
  EXPECT_NE(std::string::npos, subtitle.find("cameras/Final_race.json"))
      << subtitle;
}

// The replay's name is the simulator's text: its code pages switched in
// and its escapes read, as the simulator shows it.
TEST(SequencePictureTest, TitleShowsTheReplayNameAsTheSimulatorDoes) {
  Picture p(sequencePictureSvg(AtStamps({100, 900}),
                               "^E\xa3ukasz ^v ^LM\xfcller",
                               "cameras/ukasz_M_ller.json"));
  ASSERT_TRUE(p.ok());
  ASSERT_EQ(1u, p.WithClass("title").size());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(u8"Łukasz | Müller")),
            p.WithClass("title")[0]->GetText());
}

// A replay name is bytes in the simulator's code page: whatever they are,
// the document stays well-formed and shows them as characters.
TEST(SequencePictureTest, AnyReplayNameIsShownEscaped) {
  struct Case {
    std::string name;   // bytes
    std::string shown;  // UTF-8
  } cases[] = {
      {"<&>\"'", "<&>\"'"},
      {"</text></svg>", "</text></svg>"},
      {"]]><!--", "]]><!--"},
      {"\xe9t\xe9 \xa0\xff", "\u00e9t\u00e9 \u00a0\u00ff"},
      // Windows-1252's upper half, and its five holes.
      {"\x80\x85\x8a\x99\x9f", "\u20ac\u2026\u0160\u2122\u0178"},
      {"\x81\x8d\x8f\x90\x9d", "\ufffd\ufffd\ufffd\ufffd\ufffd"},
      {std::string("a\x01"
                   "b\x1b"
                   "c\td\ne\x7f"
                   "f\0g",
                   13),
       "a\ufffdb\ufffdc\ufffdd\ufffde\ufffdf\ufffdg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    for (const std::string& file : {std::string("cameras/x.json"), c.name}) {
      std::string svg = sequencePictureSvg(AtStamps({100, 300}), c.name, file);
      EXPECT_TRUE(IsXmlUtf8(svg));
      Picture p(svg);
      ASSERT_TRUE(p.ok()) << p.doc().ErrorStr();
      ASSERT_EQ(1u, p.WithClass("title").size());
      EXPECT_EQ(c.shown, p.WithClass("title")[0]->GetText());
      std::string subtitle = p.WithClass("subtitle")[0]->GetText();
      if (file == c.name) {
        EXPECT_NE(std::string::npos, subtitle.find(c.shown)) << subtitle;
      }
    }
  }
  // Every byte at once, too long for the title: cut short, still well-formed.
  std::string all;
  for (int b = 0; b < 256; ++b)
    all += static_cast<char>(b);
  std::string svg = sequencePictureSvg(AtStamps({100}), all, all);
  EXPECT_TRUE(IsXmlUtf8(svg));
  Picture p(svg);
  ASSERT_TRUE(p.ok()) << p.doc().ErrorStr();
}

struct Expected {
  const char* kind;  // warning-order, warning-close or warning-overlap
  int camera;
};

bool operator<(const Expected& a, const Expected& b) {
  int c = std::strcmp(a.kind, b.kind);
  return c != 0 ? c < 0 : a.camera < b.camera;
}
bool operator==(const Expected& a, const Expected& b) {
  return std::strcmp(a.kind, b.kind) == 0 && a.camera == b.camera;
}
std::ostream& operator<<(std::ostream& os, const Expected& e) {
  return os << e.kind << " " << e.camera;
}

// The warnings drawn, each as its kind and the camera it is about (the
// earlier camera of a close pair).
std::vector<Expected> DrawnWarnings(const Picture& p) {
  static const char* const kKinds[] = {"warning-order", "warning-close",
                                       "warning-overlap"};
  std::vector<Expected> out;
  for (const XMLElement* e : p.WithClass("warning")) {
    const char* kind = nullptr;
    for (const char* k : kKinds) {
      if (HasClass(e, k))
        kind = k;
    }
    EXPECT_NE(nullptr, kind) << "a warning of no known kind";
    if (kind == nullptr)
      continue;
    int camera = e->IntAttribute("data-camera", -1);
    if (const char* pair = e->Attribute("data-cameras"))
      camera = std::atoi(pair);
    out.push_back({kind, camera});
  }
  std::sort(out.begin(), out.end());
  return out;
}

// Stamps in hundredths. Play mode sends a camera 0.99 s before its stamp and
// moves to it for twice the gap to the camera before.
TEST(SequencePictureTest, WarnsWhereTheSequenceNeedsALook) {
  struct Case {
    const char* name;
    std::vector<std::uint32_t> stamps;
    std::set<std::size_t> cuts;
    std::vector<Expected> warnings;
  } cases[] = {
      // Moves: 4 s ending at 15.01 before 19.01; 16 s ending at 35.01
      // before 39.01.
      {"clean", {1000, 1200, 2000, 4000}, {}, {}},
      {"out of order", {1000, 3000, 2000, 9000}, {}, {{"warning-order", 2}}},
      {"two out of order",
       {500, 400, 300},
       {},
       {{"warning-order", 1}, {"warning-order", 2}}},
      {"within 0.5 s", {1000, 1040, 5000}, {}, {{"warning-close", 0}}},
      {"exactly 0.5 s", {1000, 1050, 5000}, {}, {{"warning-close", 0}}},
      {"just over 0.5 s", {1000, 1051, 5000}, {}, {}},
      {"close in time but apart in the list",
       {1000, 3000, 1020},
       {},
       {{"warning-close", 0}, {"warning-order", 2}}},
      // The move to camera 1 runs 19.01 to 39.01; camera 2 goes at 24.01.
      {"move still running", {1000, 2000, 2500}, {}, {{"warning-overlap", 1}}},
      // Camera 2 goes exactly as the move to camera 1 ends, or 0.1 s early.
      {"move done as the next is sent", {1000, 2000, 4000}, {}, {}},
      {"move done 0.1 s late",
       {1000, 2000, 3999},
       {},
       {{"warning-overlap", 1}}},
      {"a cut there has no move to run over", {1000, 2000, 2500}, {1}, {}},
      {"a cut next still cuts the move short",
       {1000, 2000, 2500},
       {2},
       {{"warning-overlap", 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Picture p(sequencePictureSvg(AtStamps(c.stamps, c.cuts), "R", "f.json"));
    ASSERT_TRUE(p.ok()) << p.doc().ErrorStr();
    std::vector<Expected> expected = c.warnings;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, DrawnWarnings(p));
    // The same warnings as lines of text, or the line that says there are
    // none.
    for (const char* kind :
         {"warning-order", "warning-close", "warning-overlap"}) {
      std::size_t drawn = static_cast<std::size_t>(std::count_if(
          expected.begin(), expected.end(),
          [&](const Expected& e) { return std::strcmp(e.kind, kind) == 0; }));
      std::size_t notes = 0;
      for (const XMLElement* e : p.WithClass("warning-note"))
        notes += HasClass(e, kind) ? 1 : 0;
      EXPECT_EQ(drawn, notes) << kind;
    }
    EXPECT_EQ(expected.empty() ? 1u : 0u, p.WithClass("no-warnings").size());
  }
}

// Reads the x of a strip label and of a move bar's ends.
double LabelX(const Picture& p, int camera) {
  const XMLElement* label = p.First("strip-label", camera);
  EXPECT_NE(nullptr, label) << camera;
  return label == nullptr ? 0 : label->DoubleAttribute("x");
}

// A camera that play mode sends with Time 0 has a cut and no move bar; every
// other camera has a bar as long as its move, starting 0.99 s before its
// stamp.
TEST(SequencePictureTest, MovesAreDrawnToScaleAndCutsAsCuts) {
  struct Case {
    std::uint32_t stamp;
    bool cut;
    double moveSeconds;  // 0: drawn as a cut
  } cases[] = {
      {1000, false, 0},  // camera 0 has no camera before it
      {1500, false, 10},     {2500, false, 20},
      {3000, true, 0},        // marked as a cut
      {7000, false, 65.535},  // 40 s apart: the longest move
      {6000, false, 0},       // its stamp is earlier than the one before
      {6000, false, 0},       // no gap to the one before
      {6400, false, 8},
  };
  std::vector<savedCamera> cams;
  for (const Case& c : cases)
    cams.push_back(Camera(c.stamp, 0, 0, 0, c.cut));
  Picture p(sequencePictureSvg(cams, "R", "f.json"));
  ASSERT_TRUE(p.ok()) << p.doc().ErrorStr();

  const double pxPerSecond = (LabelX(p, 4) - LabelX(p, 0)) / 60.0;
  ASSERT_GT(pxPerSecond, 0);
  for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
    SCOPED_TRACE(i);
    const Case& c = cases[i];
    const XMLElement* move = p.First("move", i);
    const XMLElement* cut = p.First("cut", i);
    if (c.moveSeconds == 0) {
      EXPECT_EQ(nullptr, move);
      EXPECT_NE(nullptr, cut);
      continue;
    }
    EXPECT_EQ(nullptr, cut);
    ASSERT_NE(nullptr, move);
    EXPECT_NEAR(LabelX(p, i) - 0.99 * pxPerSecond, move->DoubleAttribute("x"),
                0.3);
    EXPECT_NEAR(c.moveSeconds * pxPerSecond, move->DoubleAttribute("width"),
                0.3);
  }
  // The camera marked as a cut is shown so on the map too.
  const XMLElement* marked = p.First("map-marker", 3);
  ASSERT_NE(nullptr, marked);
  EXPECT_EQ(nullptr, marked->FirstChildElement("circle"));
  EXPECT_NE(nullptr, p.First("map-marker", 2)->FirstChildElement("circle"));
}

// The wedge points where the camera looks: a camera aimed at a point the
// way the tracking camera aims has its wedge toward that point's marker.
TEST(SequencePictureTest, WedgePointsWhereTheTrackingCameraWouldLook) {
  struct Case {
    double dx, dy;  // the target from the camera, metres
  } cases[] = {{0, 100},  {100, 0},  {0, -100},  {-100, 0}, {70, 70},
               {-70, 70}, {70, -70}, {-70, -70}, {100, 20}, {-30, -90}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.dx) + ", " + std::to_string(c.dy));
    const std::int32_t tx = static_cast<std::int32_t>(c.dx * kMetre);
    const std::int32_t ty = static_cast<std::int32_t>(c.dy * kMetre);
    const word heading = static_cast<word>(
        trackingHeading(0, 0, static_cast<float>(tx), static_cast<float>(ty)));
    Picture p(sequencePictureSvg(
        {Camera(100, 0, 0, heading), Camera(200, tx, ty)}, "R", "f.json"));
    ASSERT_TRUE(p.ok());
    const XMLElement* marker = p.First("map-marker", 0);
    ASSERT_NE(nullptr, marker);
    Centre from = MapDot(marker);
    Centre to = MapDot(p.First("map-marker", 1));
    const XMLElement* wedge = marker->FirstChildElement("path");
    ASSERT_NE(nullptr, wedge);
    double ax, ay, lx, ly, rx, ry;
    ASSERT_EQ(6, std::sscanf(wedge->Attribute("d"), "M%lf %lfL%lf %lfL%lf %lfZ",
                             &ax, &ay, &lx, &ly, &rx, &ry))
        << wedge->Attribute("d");
    const double wedgeAngle =
        std::atan2((ly + ry) / 2 - ay, (lx + rx) / 2 - ax);
    const double targetAngle = std::atan2(to.y - from.y, to.x - from.x);
    double diff =
        std::remainder(wedgeAngle - targetAngle, 2 * 3.14159265358979);
    EXPECT_LT(std::abs(diff), 0.01) << wedge->Attribute("d");
  }
}

// The points of a path's "d" made of M and L commands.
std::vector<Centre> Polyline(const XMLElement* path) {
  std::vector<Centre> out;
  const char* d = path->Attribute("d");
  if (d == nullptr)
    return out;
  while (*d == 'M' || *d == 'L') {
    char* end = nullptr;
    double x = std::strtod(d + 1, &end);
    if (end == d + 1 || *end != ' ')
      break;
    const char* yAt = end + 1;
    double y = std::strtod(yAt, &end);
    if (end == yAt)
      break;
    out.push_back({x, y});
    d = end;
  }
  EXPECT_EQ('\0', *d) << "at " << out.size() << " points";
  return out;
}

double DistanceToPolyline(Centre p, const std::vector<Centre>& line) {
  double best = std::numeric_limits<double>::infinity();
  for (std::size_t i = 0; i + 1 < line.size(); ++i) {
    Centre a = line[i];
    Centre b = line[i + 1];
    double dx = b.x - a.x, dy = b.y - a.y;
    double len2 = dx * dx + dy * dy;
    double u = len2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 0;
    u = std::clamp(u, 0.0, 1.0);
    best = std::min(best, std::hypot(a.x + u * dx - p.x, a.y + u * dy - p.y));
  }
  if (line.size() == 1)
    best = std::hypot(line[0].x - p.x, line[0].y - p.y);
  return best;
}

// The elements of class |token| that belong to a path segment (the
// legend's samples do not), and their segments.
std::vector<const XMLElement*> OfSegments(const Picture& p,
                                          const std::string& token) {
  std::vector<const XMLElement*> out;
  for (const XMLElement* e : p.WithClass(token)) {
    if (e->Attribute("data-segment") != nullptr)
      out.push_back(e);
  }
  return out;
}

std::vector<int> SegmentsOf(const Picture& p, const std::string& token) {
  std::vector<int> out;
  for (const XMLElement* e : OfSegments(p, token))
    out.push_back(e->IntAttribute("data-segment", -1));
  return out;
}

// Path mode's flight on the map is the camera path itself: a curve for
// each segment through each of its cameras, within a pixel of where the
// camera will be at any moment, and a jump between segments.
TEST(SequencePictureTest, PathModesFlightIsDrawnAsTheCameraWillFlyIt) {
  std::vector<savedCamera> cams = {
      Camera(100, 0, 0),
      Camera(300, 30 * kMetre, 10 * kMetre),
      Camera(400, 60 * kMetre, 0),
      Camera(700, 100 * kMetre, 40 * kMetre, 0, true),  // a cut
      Camera(900, 120 * kMetre, 40 * kMetre),
      Camera(900, 130 * kMetre, 0),  // same stamp: a segment of its own
  };
  const std::vector<std::vector<int>> segments = {{0, 1, 2}, {3, 4}, {5}};
  Picture p(sequencePictureSvg(cams, "R", "f.json"));
  ASSERT_TRUE(p.ok()) << p.doc().ErrorStr();
  EXPECT_EQ((std::vector<int>{0, 1}), SegmentsOf(p, "map-curve"));
  EXPECT_EQ((std::vector<int>{1, 2}), SegmentsOf(p, "map-curve-jump"));
  EXPECT_EQ((std::vector<int>{0, 1, 2}), SegmentsOf(p, "path-segment"));
  EXPECT_EQ((std::vector<int>{1, 2}), SegmentsOf(p, "path-jump"));

  // The map's scale and origin, from two markers.
  Centre d0 = MapDot(p.First("map-marker", 0));
  Centre d2 = MapDot(p.First("map-marker", 2));
  const double scale = (d2.x - d0.x) / 60;  // px per metre
  ASSERT_GT(scale, 0);
  auto onMap = [&](const PathView& v) {
    return Centre{d0.x + v.x / kMetre * scale, d0.y - v.y / kMetre * scale};
  };

  std::vector<const XMLElement*> curves = OfSegments(p, "map-curve");
  ASSERT_EQ(2u, curves.size());
  const CameraPath path(cams);
  for (std::size_t s = 0; s < 2; ++s) {
    SCOPED_TRACE(s);
    std::vector<Centre> line = Polyline(curves[s]);
    ASSERT_GE(line.size(), 2u);
    for (int c : segments[s]) {
      Centre dot = MapDot(p.First("map-marker", c));
      EXPECT_LT(DistanceToPolyline(dot, line), 0.1) << "camera " << c;
    }
    // Where the camera is, every 10 ms of replay time.
    for (double t = path.segmentStartMs(s); t <= path.segmentEndMs(s);
         t += 10) {
      EXPECT_LT(DistanceToPolyline(onMap(path.viewIn(s, t)), line), 1.0)
          << "at " << t << " ms";
    }
  }
  // Each jump runs from the end of one segment to the start of the next.
  std::vector<const XMLElement*> jumps = OfSegments(p, "map-curve-jump");
  ASSERT_EQ(2u, jumps.size());
  Centre from = MapDot(p.First("map-marker", 2));
  Centre to = MapDot(p.First("map-marker", 3));
  EXPECT_NEAR(from.x, jumps[0]->DoubleAttribute("x1"), 0.1);
  EXPECT_NEAR(from.y, jumps[0]->DoubleAttribute("y1"), 0.1);
  EXPECT_NEAR(to.x, jumps[0]->DoubleAttribute("x2"), 0.1);
  EXPECT_NEAR(to.y, jumps[0]->DoubleAttribute("y2"), 0.1);

  // The legend tells play mode's lines from path mode's.
  std::string legend;
  for (const XMLElement* e : p.WithClass("legend-text"))
    legend += std::string(e->GetText()) + "\n";
  EXPECT_NE(std::string::npos, legend.find("play mode: to the next camera"))
      << legend;
  EXPECT_NE(std::string::npos, legend.find("path mode: the camera's flight"))
      << legend;
  EXPECT_NE(std::string::npos, legend.find("path mode: a jump")) << legend;
}

// A path that would take millions of samples at 0.1 s is drawn from at most
// a hundred thousand, so the picture of any sequence stays small.
TEST(SequencePictureTest, AVeryLongPathKeepsThePictureSmall) {
  std::vector<savedCamera> cams;
  for (std::uint32_t i = 0; i < 50; ++i) {
    cams.push_back(Camera(i * 80000000u,
                          static_cast<std::int32_t>(i % 7) * 40 * kMetre,
                          static_cast<std::int32_t>(i % 5) * 30 * kMetre));
  }
  std::string svg = sequencePictureSvg(cams, "R", "f.json");
  Picture p(svg);
  ASSERT_TRUE(p.ok());
  ASSERT_EQ(1u, OfSegments(p, "map-curve").size());
  EXPECT_LT(svg.size(), 2000000u);
  std::vector<Centre> line = Polyline(OfSegments(p, "map-curve")[0]);
  for (int c = 0; c < 50; ++c)
    EXPECT_LT(DistanceToPolyline(MapDot(p.First("map-marker", c)), line), 0.1)
        << c;
}

TEST(SequencePictureTest, NoTextOverlapsOtherTextWithAHundredCameras) {
  std::uint32_t seed = 7;
  auto next = [&seed](std::uint32_t range) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % range;
  };
  std::vector<savedCamera> samePlaceAndTime, oval, scattered, clustered;
  std::uint32_t stamp = 100;
  for (int i = 0; i < 100; ++i) {
    samePlaceAndTime.push_back(
        Camera(6000, 5 * kMetre, 5 * kMetre, static_cast<word>(i * 650)));
    double a = i * 2 * 3.14159265358979 / 100;
    oval.push_back(Camera(100 + static_cast<std::uint32_t>(i) * 300,
                          static_cast<std::int32_t>(300 * std::cos(a) * kMetre),
                          static_cast<std::int32_t>(120 * std::sin(a) * kMetre),
                          static_cast<word>(i * 977), i % 7 == 3));
    scattered.push_back(Camera(next(60000),
                               static_cast<std::int32_t>(next(2000)) * kMetre,
                               static_cast<std::int32_t>(next(2000)) * kMetre,
                               static_cast<word>(next(65536))));
    stamp += i % 10 < 7 ? 10 + next(30) : 2000 + next(3000);
    clustered.push_back(Camera(
        stamp,
        static_cast<std::int32_t>(i < 80 ? next(8) : 400 + next(100)) * kMetre,
        static_cast<std::int32_t>(i < 80 ? next(8) : next(300)) * kMetre,
        static_cast<word>(next(65536)), i % 5 == 0));
  }
  struct Case {
    const char* name;
    const std::vector<savedCamera>& cameras;
  } cases[] = {
      {"same place and time", samePlaceAndTime},
      {"round an oval every 3 s", oval},
      {"scattered at random", scattered},
      {"bursts in one small spot", clustered},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Picture p(sequencePictureSvg(c.cameras, "A replay with a longer name",
                                 "cameras/A_replay.json"));
    ASSERT_TRUE(p.ok());
    std::vector<TextBox> boxes = TextBoxes(p);
    ASSERT_GE(boxes.size(), 200u);
    for (const TextBox& b : boxes) {
      EXPECT_GE(b.x0, 0) << b.text;
      EXPECT_LE(b.x1, 1200) << b.text;
    }
    int overlaps = 0;
    for (std::size_t i = 0; i < boxes.size(); ++i) {
      for (std::size_t j = i + 1; j < boxes.size(); ++j) {
        const TextBox& a = boxes[i];
        const TextBox& b = boxes[j];
        if (a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1) {
          if (++overlaps <= 5) {
            ADD_FAILURE() << "\"" << a.text << "\" at (" << a.x0 << ", " << a.y0
                          << ") overlaps \"" << b.text << "\" at (" << b.x0
                          << ", " << b.y0 << ")";
          }
        }
      }
    }
    EXPECT_EQ(0, overlaps);
  }
}

}  // namespace
