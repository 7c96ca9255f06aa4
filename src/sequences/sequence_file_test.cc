/*
 * Checks the camera sequence text from both sides: the exact layout written, and what parsing
 * gives back or refuses. Round-trip tests build records with makeCpp and captured, write them,
 * parse the text through mustParse and compare whole records byte for byte against asLoaded.
 * Refusal and limit tests start instead from JSON text, where fileWithThirdCamera places one
 * altered camera after two good ones, so that a message must name camera 2. The expected messages
 * are spelled out in full, so a change of wording in the reader shows up here.
 */
#include "sequence_file.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "insim_util.h"

namespace {

// Starts from a zeroed record, so the members not set below, ReqI, Zero and Time among them, are
// 0. The result therefore already equals a loaded record and can be compared with one directly.
IS_CPP makeCpp(std::int32_t x, std::int32_t y, std::int32_t z, word h, word p,
               word r, float fov, byte viewPLID, byte inGameCam, word flags) {
  IS_CPP cpp = zeroed<IS_CPP>();
  cpp.Size = sizeof(IS_CPP);
  cpp.Type = ISP_CPP;
  cpp.Pos.x = x;
  cpp.Pos.y = y;
  cpp.Pos.z = z;
  cpp.H = h;
  cpp.P = p;
  cpp.R = r;
  cpp.ViewPLID = viewPLID;
  cpp.InGameCam = inGameCam;
  cpp.FOV = fov;
  cpp.Flags = flags;
  return cpp;
}

// A camera as a capture files it: the reply's ReqI and a transition time
// are in the record, and neither is saved.
savedCamera captured(std::uint32_t time, IS_CPP cpp, bool cut = false) {
  // Nonzero on purpose: if either value reached the file and came back, the comparison with
  // asLoaded would fail.
  cpp.ReqI = 7;
  cpp.Time = 1234;
  savedCamera camera{time, cpp};
  camera.cut = cut;
  return camera;
}

// The record a load gives for |camera|: the same but ReqI, Zero and Time 0.
IS_CPP asLoaded(const savedCamera& camera) {
  IS_CPP cpp = camera.CPP;
  cpp.ReqI = 0;
  cpp.Zero = 0;
  cpp.Time = 0;
  return cpp;
}

// Compares memory rather than values, so -0.0f and 0.0f count as different, and a field missing
// from the file cannot go unnoticed when its value was nonzero.
bool sameBytes(const IS_CPP& a, const IS_CPP& b) {
  return std::memcmp(&a, &b, sizeof(IS_CPP)) == 0;
}

// EXPECT_TRUE does not stop the test, and ASSERT_TRUE cannot be used in a function that returns a
// value. After a failed parse the caller gets an empty sequence, so tests assert the number of
// cameras before indexing.
SequenceData mustParse(const std::string& text) {
  SequenceData data;
  std::string error;
  EXPECT_TRUE(parseSequence(text, "seq.json", &data, &error)) << error;
  return data;
}

// Pins the text character by character: member order, indentation, the comma between cameras and
// none after the last. The first camera is not cut and has no "cut" member; the second ends with
// it. A whole field of view keeps its fraction, as in 90.0.
TEST(SequenceFileTest, WrittenOneCameraPerLine) {
  std::vector<savedCamera> cameras = {
      captured(12345, makeCpp(65536, -131072, 393216, 16384, 0, 0, 90.0f, 3,
                              255, 8192)),
      captured(20000, makeCpp(-1, 0, 1, 65535, 1, 2, 62.5f, 0, 4, 0), true),
  };
  EXPECT_EQ(
      "{\n"
      "  \"format\": \"shotwright-cameras\",\n"
      "  \"version\": 1,\n"
      "  \"replay\": \"Final race\",\n"
      "  \"cameras\": [\n"
      "    {\"time\": 12345, \"x\": 65536, \"y\": -131072, \"z\": 393216, "
      "\"heading\": 16384, \"pitch\": 0, \"roll\": 0, \"fov\": 90.0, "
      "\"viewPLID\": 3, \"inGameCam\": 255, \"flags\": 8192},\n"
      "    {\"time\": 20000, \"x\": -1, \"y\": 0, \"z\": 1, "
      "\"heading\": 65535, \"pitch\": 1, \"roll\": 2, \"fov\": 62.5, "
      "\"viewPLID\": 0, \"inGameCam\": 4, \"flags\": 0, \"cut\": true}\n"
      "  ]\n"
      "}\n",
      sequenceToJson(cameras, "Final race"));
  // With no cameras the list closes on its own line as [], and an empty replay name is still
  // written as a member.
  EXPECT_EQ(
      "{\n"
      "  \"format\": \"shotwright-cameras\",\n"
      "  \"version\": 1,\n"
      "  \"replay\": \"\",\n"
      "  \"cameras\": []\n"
      "}\n",
      sequenceToJson({}, ""));
}

// Sends the extremes of each integer field and awkward floats through text and back. Camera 1 has
// the largest time, so the result also shows that loading sorts.
TEST(SequenceFileTest, EveryFieldRoundTripsByteExact) {
  std::vector<savedCamera> cameras = {
      captured(0, makeCpp(0, 0, 0, 0, 0, 0, 0.0f, 0, 0, 0)),
      captured(4294967295u,
               makeCpp(INT32_MIN, INT32_MAX, -1, 65535, 65535, 65535, 0.1f, 255,
                       255, 65535),
               true),
      captured(100, makeCpp(INT32_MAX, INT32_MIN, 1, 1, 32768, 12345, 63.2f, 17,
                            3, 0x8001)),
  };
  // Values that lose bits if written with too few digits or read carelessly: negative zero, the
  // float just above 90, the smallest normal and denormal numbers, and the largest of either sign.
  // The literal 16777217 is 2^24 + 1, which a float cannot hold, so it is already 16777216 here.
  float odd[] = {
      -0.0f,       1e-7f,    std::nextafter(90.0f, 100.0f),
      16777217.0f, FLT_MIN,  std::numeric_limits<float>::denorm_min(),
      FLT_MAX,     -FLT_MAX, 3.14159274f,
      1.0f / 3.0f};
  for (float fov : odd) {
    // These cameras all share time 200, so their order after loading depends on the stable sort.
    // The size is 3 at the first one and grows by one each time, so "cut" alternates, starting
    // with true.
    cameras.push_back(captured(200, makeCpp(5, 6, 7, 8, 9, 10, fov, 11, 12, 13),
                               cameras.size() % 2));
  }

  SequenceData data = mustParse(sequenceToJson(cameras, "r"));
  ASSERT_EQ(cameras.size(), data.cameras.size());
  // Time order: the camera at 4294967295 goes last, the others keep theirs.
  std::vector<std::size_t> order = {0, 2};
  // The times are 0 for camera 0, 100 for camera 2, 200 for cameras 3 to 12 and the maximum for
  // camera 1, which gives the order 0, 2, 3 to 12, 1.
  for (std::size_t i = 3; i < cameras.size(); ++i)
    order.push_back(i);
  order.push_back(1);
  for (std::size_t i = 0; i < order.size(); ++i) {
    const savedCamera& want = cameras[order[i]];
    const savedCamera& got = data.cameras[i];
    EXPECT_EQ(want.timeStamp, got.timeStamp) << i;
    EXPECT_EQ(want.cut, got.cut) << i;
    // The bytes are compared instead of the field of view alone, since a plain float comparison
    // would accept 0.0 for -0.0.
    EXPECT_TRUE(sameBytes(asLoaded(want), got.CPP))
        << i << ": fov " << want.CPP.FOV << " came back as " << got.CPP.FOV;
  }
}

TEST(SequenceFileTest, NonFiniteFieldOfViewStillLoads) {
  // JSON has no notation for NaN or the infinities, so each has to be replaced when written for
  // the text to parse again.
  float bad[] = {std::numeric_limits<float>::quiet_NaN(),
                 std::numeric_limits<float>::infinity(),
                 -std::numeric_limits<float>::infinity()};
  for (float fov : bad) {
    SequenceData data = mustParse(sequenceToJson(
        {captured(1, makeCpp(1, 2, 3, 4, 5, 6, fov, 7, 8, 9))}, "r"));
    ASSERT_EQ(1u, data.cameras.size());
    EXPECT_EQ(0.0f, data.cameras[0].CPP.FOV);
    // The position must survive too: only the field of view is replaced, not the camera.
    EXPECT_EQ(1, data.cameras[0].CPP.Pos.x);
  }
}

TEST(SequenceFileTest, ReplayNameBytesRoundTrip) {
  // Built byte by byte because the first byte is 0, which would end a C string literal. The name
  // also holds the control characters, the quote and the backslash, all of which JSON must escape.
  std::string everyByte;
  for (int b = 0; b < 256; ++b)
    everyByte += static_cast<char>(b);
  // The bytes 0x80 to 0xFF in a row are not valid UTF-8, so they could not stand in a JSON string
  // unconverted.
  std::string high;
  for (int b = 0x80; b < 0x100; ++b)
    high += static_cast<char>(b);
  std::string names[] = {
      "",
      "Final race",
      high,
      everyByte,
      "\xc3\xa9",  // bytes that read as UTF-8 stay two bytes
      "^1Red \"quoted\" \\ back",
  };
  for (const std::string& name : names) {
    std::string text = sequenceToJson({}, name);
    EXPECT_EQ(name, mustParse(text).replayName) << text;
  }
}

TEST(SequenceFileTest, ReplayNameAsWrittenByHand) {
  struct Case {
    std::string member;  // the "replay" member, or none
    std::string bytes;
  } cases[] = {
      {"", ""},
      {"\"replay\": \"Final race\", ", "Final race"},
      {"\"replay\": \"caf\xc3\xa9\", ", "caf\xe9"},
      {"\"replay\": \"caf\\u00e9\", ", "caf\xe9"},
      // Beyond U+00FF it cannot be the simulator's bytes: kept as UTF-8.
      {"\"replay\": \"\xd0\xa4\xd0\xb8\", ", "\xd0\xa4\xd0\xb8"},
  };
  for (const Case& c : cases) {
    std::string text = "{\"format\": \"shotwright-cameras\", \"version\": 1, " +
                       c.member + "\"cameras\": []}";
    EXPECT_EQ(c.bytes, mustParse(text).replayName) << text;
  }
}

TEST(SequenceFileTest, CamerasComeBackInStableTimeOrder) {
  // Enough cameras that an unstable sort would mix equal times up.
  std::string text =
      "{\"format\": \"shotwright-cameras\", \"version\": 1, \"cameras\": [\n";
  // The index modulo 4 gives the times 300, 200, 100, 0 over and over, so 15 cameras share each
  // time. Every camera carries its index in "x", which lets the result show where it came from.
  std::vector<std::uint32_t> times;
  for (int i = 0; i < 60; ++i)
    times.push_back(static_cast<std::uint32_t>(300 - 100 * (i % 4)));
  for (std::size_t i = 0; i < times.size(); ++i) {
    // The comma goes before every camera but the first, since JSON allows none after the last.
    text += std::string(i ? ",\n" : "") +
            "{\"time\": " + std::to_string(times[i]) +
            ", \"x\": " + std::to_string(i) +
            ", \"y\": 0, \"z\": 0, \"heading\": 0, \"pitch\": 0, "
            "\"roll\": 0, \"fov\": 90, \"viewPLID\": 0, \"inGameCam\": 0, "
            "\"flags\": 0}";
  }
  text += "]}";
  SequenceData data = mustParse(text);
  ASSERT_EQ(times.size(), data.cameras.size());
  std::vector<std::int32_t> want;
  // Counts down 3, 2, 1, 0; the test before the decrement keeps the unsigned step from wrapping in
  // the body. Step 3 has time 0 and comes first: 3, 7, 11 up to 59, then 2, 6, 10 and so on,
  // ending with the cameras of time 300.
  for (std::size_t step = 4; step-- > 0;) {
    for (std::size_t i = step; i < times.size(); i += 4)
      want.push_back(static_cast<std::int32_t>(i));
  }
  std::vector<std::int32_t> got;
  for (const savedCamera& camera : data.cameras)
    got.push_back(camera.CPP.Pos.x);
  EXPECT_EQ(want, got);
}

// Extra members are passed over both at the top level and inside a camera, whether they hold a
// string, a list or an object. A person's notes therefore do not stop a file from loading.
TEST(SequenceFileTest, UnknownMembersAreIgnored) {
  SequenceData data = mustParse(
      "{\"format\": \"shotwright-cameras\", \"version\": 1, \"note\": [1, 2],"
      " \"cameras\": [{\"time\": 5, \"x\": 1, \"y\": 2, \"z\": 3, "
      "\"heading\": 4, \"pitch\": 5, \"roll\": 6, \"fov\": 90, \"viewPLID\": "
      "7, \"inGameCam\": 8, \"flags\": 9, \"label\": \"start\", \"speed\": "
      "{\"x\": 1}}]}");
  ASSERT_EQ(1u, data.cameras.size());
  EXPECT_TRUE(sameBytes(makeCpp(1, 2, 3, 4, 5, 6, 90.0f, 7, 8, 9),
                        data.cameras[0].CPP));
  EXPECT_EQ(5u, data.cameras[0].timeStamp);
  EXPECT_FALSE(data.cameras[0].cut);
}

// The limit itself must load and one more must not. At well under 200 bytes a line, 1001 cameras
// stay far below the size limit, so the refusal comes from the count.
TEST(SequenceFileTest, AtMostAThousandCameras) {
  std::vector<savedCamera> cameras(
      kMaxSequenceCameras, captured(1, makeCpp(1, 2, 3, 4, 5, 6, 7, 8, 9, 10)));
  EXPECT_EQ(kMaxSequenceCameras,
            mustParse(sequenceToJson(cameras, "r")).cameras.size());

  cameras.push_back(cameras.back());
  SequenceData data;
  std::string error;
  EXPECT_FALSE(
      parseSequence(sequenceToJson(cameras, "r"), "seq.json", &data, &error));
  EXPECT_EQ("seq.json: more than 1000 cameras (1001)", error);
}

// The members of a good camera, as JSON texts.
std::map<std::string, std::string> goodCamera() {
  return {{"time", "100"},   {"x", "1"},         {"y", "2"},    {"z", "3"},
          {"heading", "4"},  {"pitch", "5"},     {"roll", "6"}, {"fov", "90.0"},
          {"viewPLID", "7"}, {"inGameCam", "8"}, {"flags", "9"}};
}

// The text holds only the brace before the first member, so a size above 1 means a comma is due.
// The map yields its keys in alphabetical order, so these cameras start with "flags" and "fov"
// rather than "time", and reading must not depend on the writer's order.
std::string objectText(const std::map<std::string, std::string>& members) {
  std::string text = "{";
  for (const auto& [key, value] : members)
    text += (text.size() > 1 ? ", \"" : "\"") + key + "\": " + value;
  return text + "}";
}

// A file whose camera 2 is |camera|, between two good ones.
std::string fileWithThirdCamera(const std::string& camera) {
  std::string good = objectText(goodCamera());
  return "{\"format\": \"shotwright-cameras\", \"version\": 1, \"cameras\": [" +
         good + ", " + good + ", " + camera + "]}";
}

// Camera 2 with member |key| set to |value|, or without it when |value| is
// empty.
std::string cameraWith(const std::string& key, const std::string& value) {
  // Assigning through the key also adds a member that goodCamera lacks, which is how the "cut"
  // cases get theirs.
  std::map<std::string, std::string> members = goodCamera();
  if (value.empty())
    members.erase(key);
  else
    members[key] = value;
  return fileWithThirdCamera(objectText(members));
}

// Wraps top-level members into a whole document, so a case can leave out or spoil one of them and
// still be well-formed JSON.
std::string header(const std::string& members) { return "{" + members + "}"; }

// Each case has one fault in an otherwise good file, so the message can only come from the check
// meant. The cases follow the reading order: JSON syntax, header, top-level members, then the
// members of a camera, with values just past each end of a range where that matters.
TEST(SequenceFileTest, RefusedFilesSayWhereAndWhy) {
  const std::string cams = "\"cameras\": []";
  struct Case {
    std::string text;
    std::string message;  // after "seq.json: "
  } cases[] = {
      {"{\"format\": \"shotwright-cameras\", \"version\": 1, \"cameras\": [",
       "cut short: the JSON text ends early"},
      {"cameras = []", "not JSON, at line 1, column 1"},
      {"[]", "not a camera sequence (not a JSON object)"},
      {header("\"format\": \"other\", \"version\": 1, " + cams),
       "not a camera sequence (\"format\" is not \"shotwright-cameras\")"},
      {header("\"format\": \"shotwright-cameras\", \"version\": 2, " + cams),
       "made by a newer Shotwright (version 2; this one reads version 1)"},
      {header("\"format\": \"shotwright-cameras\", \"version\": 1, "
              "\"replay\": 5, " +
              cams),
       "\"replay\" is not a string"},
      {header("\"format\": \"shotwright-cameras\", \"version\": 1"),
       "\"cameras\" missing"},
      {header("\"format\": \"shotwright-cameras\", \"version\": 1, "
              "\"cameras\": {}"),
       "\"cameras\" is not a list"},
      {fileWithThirdCamera("5"), "camera 2 is not an object"},
      {cameraWith("time", ""), "camera 2: \"time\" missing"},
      {cameraWith("time", "-1"),
       "camera 2: \"time\" is -1, out of range 0 to 4294967295"},
      {cameraWith("time", "4294967296"),
       "camera 2: \"time\" is 4294967296, out of range 0 to 4294967295"},
      {cameraWith("time", "100.0"), "camera 2: \"time\" is not an integer"},
      {cameraWith("x", ""), "camera 2: \"x\" missing"},
      {cameraWith("x", "2147483648"),
       "camera 2: \"x\" is 2147483648, out of range -2147483648 to 2147483647"},
      {cameraWith("x", "-2147483649"),
       "camera 2: \"x\" is -2147483649, out of range -2147483648 to "
       "2147483647"},
      {cameraWith("y", "true"), "camera 2: \"y\" is not an integer"},
      {cameraWith("heading", "65536"),
       "camera 2: \"heading\" is 65536, out of range 0 to 65535"},
      {cameraWith("pitch", "-1"),
       "camera 2: \"pitch\" is -1, out of range 0 to 65535"},
      {cameraWith("roll", "1.5"), "camera 2: \"roll\" is not an integer"},
      {cameraWith("fov", ""), "camera 2: \"fov\" missing"},
      {cameraWith("fov", "\"90\""), "camera 2: \"fov\" is not a number"},
      {cameraWith("fov", "1e39"),
       "camera 2: \"fov\" is 1e+39, out of range"},  // beyond a float
      {cameraWith("viewPLID", "256"),
       "camera 2: \"viewPLID\" is 256, out of range 0 to 255"},
      {cameraWith("inGameCam", "-1"),
       "camera 2: \"inGameCam\" is -1, out of range 0 to 255"},
      {cameraWith("flags", "65536"),
       "camera 2: \"flags\" is 65536, out of range 0 to 65535"},
      {cameraWith("flags", ""), "camera 2: \"flags\" missing"},
      {cameraWith("cut", "1"), "camera 2: \"cut\" is not true or false"},
  };
  for (const Case& c : cases) {
    SequenceData data;
    // Set beforehand to show that a refusal writes nothing, even when the fault is in the last
    // camera and the two before it were read without trouble.
    data.replayName = "untouched";
    std::string error;
    EXPECT_FALSE(parseSequence(c.text, "seq.json", &data, &error)) << c.text;
    EXPECT_EQ("seq.json: " + c.message, error) << c.text;
    EXPECT_EQ("untouched", data.replayName);
    EXPECT_TRUE(data.cameras.empty());
  }
}

// The accepting side of the ranges above. A field of view may be written as the integer 90,
// although an integer member refuses 100.0. A value too small for a float, such as 1e-50, is
// accepted, while 1e39, too large for one, is refused.
TEST(SequenceFileTest, GoodValuesAtTheLimits) {
  struct Case {
    std::string key;
    std::string value;
  } cases[] = {
      {"time", "0"},        {"time", "4294967295"},
      {"x", "-2147483648"}, {"z", "2147483647"},
      {"heading", "65535"}, {"fov", "90"},
      {"fov", "-0.0"},      {"fov", "1e-50"},
      {"viewPLID", "255"},  {"inGameCam", "0"},
      {"flags", "65535"},   {"cut", "false"},
      {"cut", "true"},      {"x", "-0"},
  };
  for (const Case& c : cases) {
    SequenceData data = mustParse(cameraWith(c.key, c.value));
    // Three, because the altered camera follows two good ones.
    EXPECT_EQ(3u, data.cameras.size()) << c.key << " " << c.value;
  }
}

TEST(SequenceFileTest, TextOverOneMebibyteIsRefused) {
  std::string text = sequenceToJson({}, "r");
  // Pads the document to exactly 1048576 bytes. Spaces after the closing brace are legal JSON
  // whitespace, so the text stays valid and only its length is tested.
  text.resize(kMaxSequenceFileBytes, ' ');
  mustParse(text);
  // One byte over the limit; the content is otherwise what was just accepted.
  text += ' ';
  SequenceData data;
  std::string error;
  EXPECT_FALSE(parseSequence(text, "seq.json", &data, &error));
  EXPECT_EQ("seq.json: larger than 1 MiB", error);
}

}  // namespace
