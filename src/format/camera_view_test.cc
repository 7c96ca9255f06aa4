/*
 * Checks that a view survives the trip to JSON text and back. aView builds a record of awkward
 * values, which one test compares as text, another parses back and compares byte by byte, and the
 * last uses as the record a refused read must not touch. The field of view has a table of its own.
 */
#include "camera_view.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>

#include "insim_util.h"

namespace {

using Json = nlohmann::json;

TEST(CameraViewTest, FieldOfViewWrittenSoThatItReadsBackTheSame) {
  struct Row {
    float fov;
    const char* text;
  } rows[] = {
      {90.0f, "90.0"},
      {62.5f, "62.5"},
      {-0.0f, "-0.0"},
      {0.1f, "0.1"},  // the float's shortest text, not 0.10000000149011612
      {1.0f / 3.0f, "0.33333334"},
      {FLT_MAX, "3.4028235e+38"},
      {std::numeric_limits<float>::denorm_min(), "1e-45"},
      {std::numeric_limits<float>::quiet_NaN(), "0.0"},
      {std::numeric_limits<float>::infinity(), "0.0"},
      {-std::numeric_limits<float>::infinity(), "0.0"},
  };
  for (const Row& row : rows)
    EXPECT_EQ(row.text, fovNumber(row.fov).dump()) << row.fov;
}

// R at 32768 and Flags at 0x8001 would come out negative if taken as signed 16-bit, and FOV is the
// next float above 90, so that a lost last bit shows.
IS_CPP aView() {
  IS_CPP v = zeroed<IS_CPP>();
  v.Size = sizeof(IS_CPP);
  v.Type = ISP_CPP;
  v.Pos = {INT32_MIN, INT32_MAX, -1};
  v.H = 65535;
  v.P = 1;
  v.R = 32768;
  v.FOV = std::nextafter(90.0f, 100.0f);
  v.ViewPLID = 255;
  v.InGameCam = 4;
  v.Flags = 0x8001;
  return v;
}

TEST(CameraViewTest, TenMembersInTheirOrder) {
  std::string line = "{";
  IS_CPP v = aView();
  v.FOV = 50.0f;
  appendCameraView(&line, v);
  // The brace stays open, as only members are appended.
  EXPECT_EQ(
      "{\"x\": -2147483648, \"y\": 2147483647, \"z\": -1, \"heading\": 65535, "
      "\"pitch\": 1, \"roll\": 32768, \"fov\": 50.0, \"viewPLID\": 255, "
      "\"inGameCam\": 4, \"flags\": 32769",
      line);
}

TEST(CameraViewTest, AViewReadsBackAsTheSameBytes) {
  IS_CPP sent = aView();
  sent.ReqI = 7;  // a capture's reply: neither is kept
  sent.Time = 1234;
  std::string line = "{";
  appendCameraView(&line, sent);
  const Json object = Json::parse(line + "}");
  std::string error;
  MemberReader reader(object, "camera 1", &error);
  IS_CPP back = zeroed<IS_CPP>();
  // The record starts as 0xAB throughout, so a field that readCameraView did not set would show in
  // the comparison.
  std::memset(&back, 0xAB, sizeof(back));
  ASSERT_TRUE(readCameraView(reader, &back)) << error;
  IS_CPP want = sent;
  want.ReqI = 0;
  want.Time = 0;
  EXPECT_EQ(0, std::memcmp(&want, &back, sizeof(IS_CPP)));
  EXPECT_EQ(sizeof(IS_CPP), back.Size);
  EXPECT_EQ(ISP_CPP, back.Type);
}

// Only the last member is at fault, one past a word's 65535, so nine have been read by the time of
// the refusal.
TEST(CameraViewTest, ARefusedViewLeavesTheRecord) {
  const Json object = Json::parse(
      R"({"x": 1, "y": 2, "z": 3, "heading": 4, "pitch": 5, "roll": 6,
          "fov": 90, "viewPLID": 7, "inGameCam": 8, "flags": 65536})");
  std::string error;
  MemberReader reader(object, "shot 2: \"view\"", &error);
  IS_CPP view = aView();
  EXPECT_FALSE(readCameraView(reader, &view));
  EXPECT_EQ("shot 2: \"view\": \"flags\" is 65536, out of range 0 to 65535",
            error);
  const IS_CPP before = aView();
  EXPECT_EQ(0, std::memcmp(&before, &view, sizeof(IS_CPP)));
}

}  // namespace
