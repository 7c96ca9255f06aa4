/*
 * Compares the InSim records in memory with literal sizes, numbers and byte patterns, with no
 * connection involved. This matters because InsimLink sends a record's memory as it stands and
 * copies a received IS_VER straight over the struct, so a changed layout would corrupt the stream.
 */
#include "insim.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "insim_util.h"

namespace {

// Copies sizeof(T) bytes rather than trusting the record's Size byte, so a record whose Size is
// still zero can be inspected too.
template <typename T>
std::vector<std::uint8_t> Bytes(const T& record) {
  const std::uint8_t* p = reinterpret_cast<const std::uint8_t*>(&record);
  return std::vector<std::uint8_t>(p, p + sizeof(T));
}

TEST(InsimRecords, SizesMatchTheWire) {
  struct Row {
    const char* name;
    std::size_t size;
    std::size_t expected;
  };
  // The IS_BTN and IS_MTC sizes are also the largest that send_packet cuts to: 239 letters give 12
  // + 240 = 252, and 127 give 12 + 124 = 136.
  const Row rows[] = {
      {"IS_ISI", sizeof(IS_ISI), 44},   {"IS_VER", sizeof(IS_VER), 20},
      {"IS_TINY", sizeof(IS_TINY), 4},  {"IS_STA", sizeof(IS_STA), 28},
      {"IS_MSO", sizeof(IS_MSO), 136},  {"IS_MSL", sizeof(IS_MSL), 132},
      {"IS_MTC", sizeof(IS_MTC), 136},  {"IS_MCI", sizeof(IS_MCI), 228},
      {"CompCar", sizeof(CompCar), 28}, {"IS_CPP", sizeof(IS_CPP), 32},
      {"IS_RIP", sizeof(IS_RIP), 80},   {"IS_BFN", sizeof(IS_BFN), 8},
      {"IS_BTN", sizeof(IS_BTN), 252},  {"IS_BTC", sizeof(IS_BTC), 8},
      {"Vec", sizeof(Vec), 12},
  };
  for (const Row& row : rows)
    EXPECT_EQ(row.size, row.expected) << row.name;
}

TEST(InsimRecords, ProtocolNumbering) {
  EXPECT_EQ(ISP_ACR, 55);
  EXPECT_EQ(ISP_CPP, 9);
  EXPECT_EQ(ISP_MCI, 38);
  EXPECT_EQ(ISP_MSL, 40);
  EXPECT_EQ(ISP_BTN, 45);
  EXPECT_EQ(ISP_RIP, 48);
  EXPECT_EQ(TINY_SCP, 6);
  EXPECT_EQ(TINY_RIP, 22);
  EXPECT_EQ(MSO_O, 3);
  EXPECT_EQ(BFN_CLEAR, 1);
}

TEST(InsimRecords, KeepAliveReplyAndCloseBytes) {
  IS_TINY tiny = zeroed<IS_TINY>();
  tiny.Size = 4;
  tiny.Type = ISP_TINY;
  tiny.SubT = TINY_NONE;
  EXPECT_EQ(Bytes(tiny), (std::vector<std::uint8_t>{4, 3, 0, 0}));
  tiny.SubT = TINY_CLOSE;
  EXPECT_EQ(Bytes(tiny), (std::vector<std::uint8_t>{4, 3, 0, 2}));
}

TEST(InsimRecords, MultiByteFieldsAreLittleEndian) {
  IS_RIP rip = zeroed<IS_RIP>();
  rip.CTime = 12345;
  std::vector<std::uint8_t> bytes = Bytes(rip);
  // 12345 is 48 * 256 + 57, so the low byte 57 comes first, at offset 8.
  EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + 8, bytes.begin() + 12),
            (std::vector<std::uint8_t>{57, 48, 0, 0}));

  IS_CPP cpp = zeroed<IS_CPP>();
  // In two's complement -2 is 0xFFFFFFFE, which puts 0xFE first.
  cpp.Pos.x = -2;
  cpp.Time = 0x1234;
  bytes = Bytes(cpp);
  EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + 4, bytes.begin() + 8),
            (std::vector<std::uint8_t>{0xFE, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(bytes[28], 0x34);
  EXPECT_EQ(bytes[29], 0x12);
}

}  // namespace
