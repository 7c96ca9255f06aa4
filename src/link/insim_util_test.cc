#include "insim_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "insim_ids.h"

namespace {

template <typename T>
std::vector<std::uint8_t> bytesOf(const T& record) {
  const std::uint8_t* p = reinterpret_cast<const std::uint8_t*>(&record);
  return std::vector<std::uint8_t>(p, p + sizeof(T));
}

// The bytes on the wire, spelled out: request identifier third, subtype
// fourth.
TEST(MakeTiny, BytesOnTheWire) {
  struct Row {
    byte reqi;
    byte subt;
    std::vector<std::uint8_t> bytes;
  } rows[] = {
      {0, TINY_NONE, {4, 3, 0, 0}},
      {0, TINY_CLOSE, {4, 3, 0, 2}},
      {kReplayTimeReqI, TINY_RIP, {4, 3, 154, 22}},
      {kPlaceCameraReqI, TINY_SCP, {4, 3, 177, 6}},
  };
  for (const Row& row : rows)
    EXPECT_EQ(bytesOf(makeTiny(row.reqi, row.subt)), row.bytes)
        << int{row.reqi} << "/" << int{row.subt};
}

// The text ends at its zero byte or at the end of the field, and nothing
// past either is read (under AddressSanitizer a read past |max| fails).
TEST(TextOf, EndsAtTheZeroByteOrTheField) {
  struct Row {
    const char* name;
    std::vector<char> field;
    std::size_t max;
    std::string text;
  } rows[] = {
      {"zero inside", {'h', 'e', 'l', 'p', 0, 'x', 'y'}, 7, "help"},
      {"zero first", {0, 'x'}, 2, ""},
      {"no zero: the whole field", {'a', 'b', 'c'}, 3, "abc"},
      {"zero past the field", {'a', 'b', 'c', 0}, 3, "abc"},
      {"empty field", {'a'}, 0, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A copy of exactly |max| bytes, so that a read past them is a fault.
    std::unique_ptr<char[]> field(new char[row.max]);
    std::copy_n(row.field.begin(), row.max, field.get());
    EXPECT_EQ(textLength(field.get(), row.max), row.text.size());
    EXPECT_EQ(textOf(field.get(), row.max), row.text);
  }
}

// A record read from fewer bytes than it has is zero past them, whatever
// the bytes after them in the buffer hold; more bytes than it has are cut.
TEST(RecordFrom, OnlyTheGivenBytes) {
  std::vector<std::uint8_t> buffer(64, 0xAB);
  buffer[0] = 8;
  buffer[1] = ISP_CPP;
  IS_CPP cut = recordFrom<IS_CPP>(buffer.data(), 8);
  EXPECT_EQ(cut.Size, 8);
  EXPECT_EQ(cut.Type, ISP_CPP);
  EXPECT_EQ(cut.Pos.y, 0);
  EXPECT_EQ(cut.Flags, 0);

  IS_TINY whole = recordFrom<IS_TINY>(buffer.data(), buffer.size());
  EXPECT_EQ(bytesOf(whole),
            (std::vector<std::uint8_t>{8, ISP_CPP, 0xAB, 0xAB}));
}

// The fields that make the picture count; those that say how it was asked
// for or sent do not.
TEST(SameView, ComparesThePictureOnly) {
  IS_CPP base = zeroed<IS_CPP>();
  base.Pos = {1, 2, 3};
  base.H = 4;
  base.P = 5;
  base.R = 6;
  base.FOV = 40.0f;
  struct Row {
    const char* name;
    void (*change)(IS_CPP*);
    bool same;
  } rows[] = {
      {"x", [](IS_CPP* v) { v->Pos.x += 1; }, false},
      {"y", [](IS_CPP* v) { v->Pos.y += 1; }, false},
      {"z", [](IS_CPP* v) { v->Pos.z += 1; }, false},
      {"heading", [](IS_CPP* v) { v->H += 1; }, false},
      {"pitch", [](IS_CPP* v) { v->P += 1; }, false},
      {"roll", [](IS_CPP* v) { v->R += 1; }, false},
      {"field of view", [](IS_CPP* v) { v->FOV += 1; }, false},
      {"ReqI", [](IS_CPP* v) { v->ReqI = kTrackingMoveReqI; }, true},
      {"viewed car", [](IS_CPP* v) { v->ViewPLID = 9; }, true},
      {"camera kind", [](IS_CPP* v) { v->InGameCam = 255; }, true},
      {"transition time", [](IS_CPP* v) { v->Time = 900; }, true},
      {"flags", [](IS_CPP* v) { v->Flags = kCppFreeView; }, true},
  };
  for (const Row& row : rows) {
    IS_CPP other = base;
    row.change(&other);
    EXPECT_EQ(sameView(base, other), row.same) << row.name;
  }
}

}  // namespace
