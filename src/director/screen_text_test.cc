// The texts on the simulator's screen: a message Shotwright composes (UTF-8,
// with the simulator's colour codes) goes out in the simulator's code pages,
// cut between two characters to what a message holds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "director.h"
#include "linked_director_test.h"

namespace {

using Bytes = LinkedDirectorTest::Bytes;
using ScreenTextTest = LinkedDirectorTest;

std::string utf8(const char8_t* text) {
  return reinterpret_cast<const char*>(text);
}

// |before|, then |n| times |text|, then |after|. Built by appending: g++ 12
// at -O2 misreads a literal before a std::string (-Warray-bounds).
std::string repeated(const char* before, std::size_t n, const std::string& text,
                     const char* after) {
  std::string out = before;
  for (std::size_t i = 0; i < n; ++i)
    out += text;
  out += after;
  return out;
}

TEST_F(ScreenTextTest, FittedMessagesInTheSimulatorsCodePages) {
  struct Row {
    const char* name;
    std::string text;   // as composed
    std::string bytes;  // the message's Msg
  } rows[] = {
      {"ASCII as it is", "^1film: plans/x.json: shot 2",
       "^1film: plans/x.json: shot 2"},
      {"a long ASCII text cut to 123 and ...", repeated("", 200, "a", ""),
       repeated("", 123, "a", "...")},
      {"a name in another code page",
       utf8(u8"^1film: PLID 4 is Дмитрий, not Ann"),
       "^1film: PLID 4 is ^C\xC4\xEC\xE8\xF2\xF0\xE8\xE9^L, not Ann"},
      // 58 of them, their page switched in and back, and "...": 125 bytes.
      {"a long text of double-byte characters, cut between two",
       repeated("^1", 80, utf8(u8"タ"), ""),
       repeated("^1^J", 58, "\x83\x5E", "^L...")},
      {"a byte that is not UTF-8", "caf\xE9", "caf?"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    sendFittedMessage(row.text);
    const std::vector<Bytes> packets = sent();
    ASSERT_EQ(1u, packets.size());
    ASSERT_EQ(ISP_MSL, packets[0][1]);
    EXPECT_EQ(row.bytes,
              textOf(reinterpret_cast<const char*>(packets[0].data() + 4),
                     packets[0].size() - 4));
    EXPECT_LE(row.bytes.size(), kMessageRoom);
  }
}

}  // namespace
