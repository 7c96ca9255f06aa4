// The socket layer of the fuzz targets: no system calls, one scripted peer
// served from memory, so that a run is fast and repeats exactly.
#include "sockcompat_fuzz.h"

#include <algorithm>

#include "sockcompat.h"

namespace sock {

namespace {

// The peer's script and what has happened to it.
struct Peer {
  const std::uint8_t* stream = nullptr;           // bytes the peer sends
  std::size_t length = 0;                         // size of stream
  std::size_t delivered = 0;                      // bytes read so far
  std::vector<std::uint8_t> reads;                // read chunk entries, cycled
  std::size_t next_read = 0;                      // entry of the next read
  bool timed_out = false;                         // the pending wait timed out
  std::vector<std::vector<std::uint8_t>> writes;  // captured sends
};

Peer& ThePeer() {
  static Peer peer;
  return peer;
}

std::uint8_t CurrentEntry() {
  const Peer& peer = ThePeer();
  return peer.reads.empty() ? 0
                            : peer.reads[peer.next_read % peer.reads.size()];
}

constexpr Socket kPeerSocket = 3;

}  // namespace

namespace fuzz {

void Script(const std::uint8_t* stream, std::size_t length,
            const std::vector<std::uint8_t>& reads) {
  Peer& peer = ThePeer();
  peer.stream = stream;
  peer.length = length;
  peer.delivered = 0;
  peer.reads = reads;
  peer.next_read = 0;
  peer.timed_out = false;
  peer.writes.clear();
}

std::size_t Delivered() { return ThePeer().delivered; }

const std::vector<std::vector<std::uint8_t>>& Writes() {
  return ThePeer().writes;
}

}  // namespace fuzz

bool Startup() { return true; }

void Cleanup() {}

Socket OpenTcp() { return kPeerSocket; }

Socket OpenUdp() { return kPeerSocket; }

void Close(Socket) {}

bool Resolve(const char*, std::uint32_t* addr) {
  *addr = 0x0100007f;
  return true;
}

bool Connect(Socket, std::uint32_t, std::uint16_t) { return true; }

bool BindAny(Socket, std::uint16_t) { return true; }

Wait WaitReadable(Socket, long, long) {
  Peer& peer = ThePeer();
  if ((CurrentEntry() & 0x80) != 0 && !peer.timed_out) {
    peer.timed_out = true;
    return Wait::kTimeout;
  }
  return Wait::kReadable;
}

long Receive(Socket, void* buf, std::size_t len) {
  Peer& peer = ThePeer();
  std::size_t limit = CurrentEntry() & 0x7f;
  if (limit == 0)
    limit = 256;
  ++peer.next_read;
  peer.timed_out = false;
  std::size_t n = std::min({len, limit, peer.length - peer.delivered});
  std::copy_n(peer.stream + peer.delivered, n, static_cast<std::uint8_t*>(buf));
  peer.delivered += n;
  return static_cast<long>(n);
}

bool SendAll(Socket, const void* buf, std::size_t len) {
  const std::uint8_t* p = static_cast<const std::uint8_t*>(buf);
  ThePeer().writes.emplace_back(p, p + len);
  return true;
}

Socket ListenLoopback(std::uint16_t, std::uint16_t*) { return kInvalid; }

Socket Accept(Socket, int) { return kInvalid; }

void CloseWithReset(Socket) {}

void ShutdownBoth(Socket) {}

void SleepMillis(int) {}

void SleepUntil(std::chrono::steady_clock::time_point) {}

}  // namespace sock
