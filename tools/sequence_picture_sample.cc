// Writes pictures of made-up camera sequences into a folder, for a person to
// look at the drawing (tools/render_svg.sh turns them into PNG files):
//   ten.svg      ten cameras round an oval, with a cut and each warning
//   hundred.svg  a hundred cameras, some close together in place and time
//   crowd.svg    a hundred cameras on one spot within six seconds
//   clean.svg    four cameras with nothing to warn about
//   one.svg      a single camera
//
// Usage: sequence_picture_sample FOLDER
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "sequence_picture.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

savedCamera MakeCamera(std::uint32_t stamp, double xMetres, double yMetres,
                       double headingTurns, bool cut = false) {
  savedCamera cam{};
  cam.timeStamp = stamp;
  cam.CPP.Size = sizeof(IS_CPP);
  cam.CPP.Type = ISP_CPP;
  cam.CPP.Pos.x = static_cast<std::int32_t>(std::lround(xMetres * 65536));
  cam.CPP.Pos.y = static_cast<std::int32_t>(std::lround(yMetres * 65536));
  cam.CPP.Pos.z = 6 * 65536;
  double turns = headingTurns - std::floor(headingTurns);
  cam.CPP.H = static_cast<word>(std::lround(turns * 65536) & 0xFFFF);
  cam.CPP.FOV = 50.0f;
  cam.CPP.Flags = 8192;
  cam.cut = cut;
  return cam;
}

// Heading that looks from (x, y) at the point (tx, ty): heading 0 looks
// along -Y, a quarter turn along +X.
double TurnsToward(double x, double y, double tx, double ty) {
  return std::atan2(tx - x, -(ty - y)) / (2 * kPi);
}

// A camera on an oval of 300 m by 140 m, at |fraction| of the way round,
// looking at the oval's centre line just ahead of it.
savedCamera OnOval(std::uint32_t stamp, double fraction, double outward,
                   bool cut = false) {
  double a = fraction * 2 * kPi;
  double x = (150 + outward) * std::cos(a);
  double y = (70 + outward) * std::sin(a);
  double tx = 150 * std::cos(a + 0.15);
  double ty = 70 * std::sin(a + 0.15);
  return MakeCamera(stamp, x, y, TurnsToward(x, y, tx, ty), cut);
}

std::vector<savedCamera> Ten() {
  return {
      OnOval(1200, 0.00, 20),        OnOval(2500, 0.08, 25),
      OnOval(4000, 0.17, -20, true),  // a cut across the infield
      OnOval(4030, 0.18, 20),         // 0.3 s after the one before
      OnOval(7000, 0.30, 30),        OnOval(6500, 0.38, 20),  // out of order
      OnOval(9800, 0.50, 25),        OnOval(12000, 0.62, -15, true),
      OnOval(13000, 0.75, 20),       OnOval(18000, 0.90, 30),
  };
}

std::vector<savedCamera> Hundred() {
  std::vector<savedCamera> cams;
  std::uint32_t stamp = 500;
  std::uint32_t seed = 12345;
  auto next = [&seed](std::uint32_t range) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % range;
  };
  for (int i = 0; i < 100; ++i) {
    // Bursts: now and then several cameras a fraction of a second apart.
    stamp += (i % 9 < 3) ? 20 + next(40) : 300 + next(900);
    double fraction = i / 100.0 + next(20) / 1000.0;
    double outward = 10.0 + next(30);
    // A third of the cameras crowd into one corner of the track.
    if (i % 3 == 0)
      fraction = 0.12 + next(10) / 1000.0;
    cams.push_back(OnOval(stamp, fraction, outward, i % 11 == 5));
  }
  return cams;
}

std::vector<savedCamera> Crowd() {
  std::vector<savedCamera> cams;
  for (int i = 0; i < 100; ++i) {
    cams.push_back(MakeCamera(3000 + static_cast<std::uint32_t>(i * 6), 12.5,
                              -40, i / 100.0, i % 4 == 0));
  }
  return cams;
}

std::vector<savedCamera> Clean() {
  return {OnOval(1000, 0.0, 20), OnOval(1200, 0.1, 25),
          OnOval(2000, 0.3, 20, true), OnOval(4000, 0.5, 30)};
}

bool Write(const std::string& path, const std::string& svg) {
  std::ofstream out(path, std::ios::binary);
  out << svg;
  out.close();
  if (!out) {
    std::cerr << "cannot write " << path << "\n";
    return false;
  }
  std::cout << path << "\n";
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: sequence_picture_sample FOLDER\n";
    return 2;
  }
  const std::string dir = argv[1];
  bool ok = true;
  ok &= Write(dir + "/ten.svg",
              sequencePictureSvg(Ten(), "Oval practice, \xe9tape 2",
                                 "cameras/Oval_practice.json"));
  ok &= Write(dir + "/hundred.svg",
              sequencePictureSvg(Hundred(), "Long race <final> & more",
                                 "cameras/Long_race.json"));
  ok &= Write(dir + "/crowd.svg",
              sequencePictureSvg(Crowd(), "Crowd", "cameras/Crowd.json"));
  ok &= Write(dir + "/clean.svg",
              sequencePictureSvg(Clean(), "Clean", "cameras/Clean.json"));
  ok &= Write(dir + "/one.svg", sequencePictureSvg({OnOval(100, 0.2, 10)},
                                                   "One", "cameras/One.json"));
  return ok ? 0 : 1;
}
