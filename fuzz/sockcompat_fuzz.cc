// The socket layer of the fuzz targets: no system calls, one scripted peer
// served from memory, so that a run is fast and repeats exactly.
#include "sockcompat_fuzz.h"

#include <algorithm>

#include "sockcompat.h"

namespace sockcompat {

namespace {

// The peer's script and what has happened to it.
struct Peer {
  const std::uint8_t* stream = nullptr;           // bytes the peer sends
  std::size_t length = 0;                         // size of stream
  std::size_t delivered = 0;                      // bytes read so far
  std::vector<std::uint8_t> reads;                // read chunk entries, cycled
  std::size_t nextRead = 0;                       // entry of the next read
  bool timedOut = false;                          // the pending wait timed out
  std::vector<std::vector<std::uint8_t>> writes;  // captured sends
};

Peer& thePeer() {
  static Peer peer;
  return peer;
}

std::uint8_t currentEntry() {
  const Peer& peer = thePeer();
  return peer.reads.empty() ? 0 : peer.reads[peer.nextRead % peer.reads.size()];
}

constexpr Socket kPeerSocket = 3;

}  // namespace

namespace fuzz {

void script(const std::uint8_t* stream, std::size_t length,
            const std::vector<std::uint8_t>& reads) {
  Peer& peer = thePeer();
  peer.stream = stream;
  peer.length = length;
  peer.delivered = 0;
  peer.reads = reads;
  peer.nextRead = 0;
  peer.timedOut = false;
  peer.writes.clear();
}

std::size_t delivered() { return thePeer().delivered; }

const std::vector<std::vector<std::uint8_t>>& writes() {
  return thePeer().writes;
}

}  // namespace fuzz

bool startup() { return true; }

void cleanup() {}

Socket openTcp() { return kPeerSocket; }

Socket openUdp() { return kPeerSocket; }

void close(Socket) {}

bool resolve(const char*, std::uint32_t* addr) {
  *addr = 0x0100007f;
  return true;
}

bool connect(Socket, std::uint32_t, std::uint16_t) { return true; }

bool bindAny(Socket, std::uint16_t) { return true; }

bool listenerMayReuseAddress() { return true; }

Wait waitReadable(Socket, long, long) {
  Peer& peer = thePeer();
  if ((currentEntry() & 0x80) != 0 && !peer.timedOut) {
    peer.timedOut = true;
    return Wait::kTimeout;
  }
  return Wait::kReadable;
}

long receive(Socket, void* buf, std::size_t len) {
  Peer& peer = thePeer();
  std::size_t limit = currentEntry() & 0x7f;
  if (limit == 0)
    limit = 256;
  ++peer.nextRead;
  peer.timedOut = false;
  std::size_t n = std::min({len, limit, peer.length - peer.delivered});
  std::copy_n(peer.stream + peer.delivered, n, static_cast<std::uint8_t*>(buf));
  peer.delivered += n;
  return static_cast<long>(n);
}

bool sendAll(Socket, const void* buf, std::size_t len, bool*) {
  const std::uint8_t* p = static_cast<const std::uint8_t*>(buf);
  thePeer().writes.emplace_back(p, p + len);
  return true;
}

Socket listenLoopback(std::uint16_t, std::uint16_t*) { return kInvalid; }

Socket accept(Socket, int) { return kInvalid; }

void closeWithReset(Socket) {}

void shutdownBoth(Socket) {}

void sleepMillis(int) {}

void sleepUntil(std::chrono::steady_clock::time_point) {}

}  // namespace sockcompat
