// Control of the in-memory socket layer in sockcompat_fuzz.cc, which the
// fuzz targets link in place of the platform's. Every socket it hands out is
// the same scripted peer: reads are served from a byte stream in the chunk
// sizes the script gives, and every write is captured whole.
//
// REQUIRES: one thread; the fuzz targets run single-threaded.
#ifndef SHOTWRIGHT_SOCKCOMPAT_FUZZ_H_
#define SHOTWRIGHT_SOCKCOMPAT_FUZZ_H_

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sockcompat {
namespace fuzz {

// Replaces the script. |stream| is what the peer sends, in order; it is not
// copied and must outlive the reads. Each read takes the next entry of
// |reads| (cycling): its low seven bits are the most it delivers (0 means
// 256), and a set top bit makes the wait before it time out once first.
// When |stream| is used up, reads return 0: the peer closed.
void script(const std::uint8_t* stream, std::size_t length,
            const std::vector<std::uint8_t>& reads);

// Number of stream bytes that reads have delivered so far.
std::size_t delivered();

// Every sendAll since the last script, one entry per call, whole.
const std::vector<std::vector<std::uint8_t>>& writes();

}  // namespace fuzz
}  // namespace sockcompat

#endif  // SHOTWRIGHT_SOCKCOMPAT_FUZZ_H_
