// Feeds an arbitrary byte stream, cut into arbitrary reads, through
// InsimLink's framing and checks what it hands out against a model of the
// stream: every packet is the stream's bytes at that point and has arrived
// whole, keep-alives are answered with 4, 3, 0, 0 and never handed out, a
// Size below 4 ends the stream with -1, and the peer's close with -2.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fuzz_input.h"
#include "insim_link.h"
#include "sockcompat_fuzz.h"

namespace {

enum class Outcome { kPacket, kBroken, kClosed };

// What next_packet must do with the stream from |*pos| on. Skips and counts
// keep-alives; for a packet, |*start| is where it begins and |*pos| moves
// past it.
Outcome expect(const FuzzInput& in, std::size_t* pos, std::size_t* start,
               std::size_t* keepAlives) {
  for (;;) {
    if (*pos == in.length)
      return Outcome::kClosed;
    std::size_t size = in.stream[*pos];
    if (size < 4)
      return Outcome::kBroken;
    if (*pos + size > in.length)
      return Outcome::kClosed;
    const std::uint8_t* p = in.stream + *pos;
    if (p[1] == ISP_TINY && p[3] == TINY_NONE) {
      ++*keepAlives;
      *pos += size;
      continue;
    }
    *start = *pos;
    *pos += size;
    return Outcome::kPacket;
  }
}

int expectedResult(Outcome outcome) {
  switch (outcome) {
    case Outcome::kPacket:
      return 0;
    case Outcome::kBroken:
      return -1;
    case Outcome::kClosed:
      return -2;
  }
  return 1;
}

// The writes after the IS_ISI are keep-alive answers, one for each
// keep-alive the stream held so far.
void checkAnswers(std::size_t keepAlives) {
  const auto& writes = sockcompat::fuzz::writes();
  CHECK(writes.size() == 1 + keepAlives);
  CHECK(writes.front().size() == sizeof(IS_ISI));
  for (std::size_t i = 1; i < writes.size(); ++i)
    CHECK((writes[i] == std::vector<std::uint8_t>{4, ISP_TINY, 0, TINY_NONE}));
}

// The current packet of |link| is the stream's packet at |start|.
void checkPacket(InsimLink& link, const FuzzInput& in, std::size_t start) {
  const std::uint8_t* expected = in.stream + start;
  std::size_t size = expected[0];
  CHECK(start + size <= sockcompat::fuzz::delivered());
  CHECK(static_cast<std::uint8_t>(link.peek_packet()) == expected[1]);
  const void* got = link.get_packet();
  if (expected[1] == 0) {
    CHECK(got == nullptr);
    return;
  }
  CHECK(got != nullptr);
  CHECK(std::memcmp(got, expected, size) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  FuzzInput in = parseFuzzInput(data, size);
  std::size_t pos = 0;
  std::size_t start = 0;
  std::size_t keepAlives = 0;
  InsimLink link;
  sockcompat::fuzz::script(in.stream, in.length, in.reads);

  if (in.askVersion) {
    IS_VER ver;
    std::memset(&ver, 0, sizeof(ver));
    int rc = link.init("127.0.0.1", 29999, "fuzz", "", &ver, '!', 100, 0, 0);
    Outcome outcome = expect(in, &pos, &start, &keepAlives);
    if (outcome != Outcome::kPacket || in.stream[start + 1] != ISP_VER) {
      // Refused: the close request goes out last, after any answers.
      CHECK(rc == -1);
      const auto& writes = sockcompat::fuzz::writes();
      CHECK((writes.back() ==
             std::vector<std::uint8_t>{4, ISP_TINY, 0, TINY_CLOSE}));
      return 0;
    }
    CHECK(rc == 0);
    checkAnswers(keepAlives);
    CHECK(std::memcmp(&ver, in.stream + start,
                      std::min<std::size_t>(in.stream[start], sizeof(ver))) ==
          0);
  } else {
    CHECK(link.init("127.0.0.1", 29999, "fuzz", "", nullptr, '!', 100, 0, 0) ==
          0);
  }

  for (;;) {
    Outcome outcome = expect(in, &pos, &start, &keepAlives);
    int rc = link.next_packet();
    CHECK(rc == expectedResult(outcome));
    checkAnswers(keepAlives);
    if (rc != 0)
      return 0;
    checkPacket(link, in, start);
  }
}
