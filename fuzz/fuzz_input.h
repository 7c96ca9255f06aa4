// The layout of a fuzz input shared by the fuzz targets and their seed
// corpus: a header byte, the read chunk entries, then the byte stream that
// the simulator sends.
//
//   byte 0      bit 7: the handshake asks for the version (IS_VER first);
//               bits 0-3: number of read entries minus one
//   entries     one byte each, as sockcompat::fuzz::script takes them
//   the rest    the stream
#ifndef SHOTWRIGHT_FUZZ_INPUT_H_
#define SHOTWRIGHT_FUZZ_INPUT_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

// A fuzz target's invariant: when it fails, the fuzzer stops on this input.
#define CHECK(cond)                                                         \
  do {                                                                      \
    if (!(cond)) {                                                          \
      std::fprintf(stderr, "%s:%d: CHECK failed: %s\n", __FILE__, __LINE__, \
                   #cond);                                                  \
      std::abort();                                                         \
    }                                                                       \
  } while (0)

struct FuzzInput {
  bool askVersion = false;               // init waits for an IS_VER
  std::vector<std::uint8_t> reads;       // read chunk entries
  const std::uint8_t* stream = nullptr;  // the simulator's bytes
  std::size_t length = 0;                // size of stream
};

inline FuzzInput parseFuzzInput(const std::uint8_t* data, std::size_t size) {
  FuzzInput in;
  if (size == 0)
    return in;
  in.askVersion = (data[0] & 0x80) != 0;
  std::size_t entries = std::min<std::size_t>((data[0] & 0x0f) + 1, size - 1);
  in.reads.assign(data + 1, data + 1 + entries);
  in.stream = data + 1 + entries;
  in.length = size - 1 - entries;
  return in;
}

#endif  // SHOTWRIGHT_FUZZ_INPUT_H_
