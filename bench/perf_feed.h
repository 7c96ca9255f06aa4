// The simulator's end of a loopback connection for the in-process
// benchmarks: it listens, takes the one connection, and keeps reading (and
// counting) whatever the program side sends, so that the program's writes
// never block. A feeder may also stream bytes toward the program side.
#ifndef SHOTWRIGHT_PERF_FEED_H_
#define SHOTWRIGHT_PERF_FEED_H_

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "sockcompat.h"

class PerfFeed {
 public:
  PerfFeed();
  ~PerfFeed();

  PerfFeed(const PerfFeed&) = delete;
  PerfFeed& operator=(const PerfFeed&) = delete;

  // The port to connect to; 0 when listening failed.
  std::uint16_t port() const { return port_; }

  // Accepts the connection made to port() and starts the drain. Returns
  // false when nobody connected within a few seconds.
  bool accept();

  // Streams |unit| toward the program side, over and over, from a thread of
  // its own, until the connection fails or stop() is called.
  void startStreaming(const std::vector<std::uint8_t>& unit);

  // Writes |bytes| toward the program side from the calling thread.
  bool send(const void* bytes, std::size_t len);

  // Bytes the program side has sent so far.
  std::uint64_t drained() const { return drained_.load(); }
  // Waits until the drain count has stayed put for 20 ms, and returns it.
  std::uint64_t settledDrained() const;

  // Ends the connection and joins the threads.
  void stop();

 private:
  sockcompat::Socket listener_ = sockcompat::kInvalid;
  sockcompat::Socket conn_ = sockcompat::kInvalid;
  std::uint16_t port_ = 0;
  std::atomic<std::uint64_t> drained_{0};
  std::atomic<bool> stopping_{false};
  std::thread drain_;
  std::thread writer_;
};

// The program's one connection, the program-wide `insim`, joined to a feed
// that drains it; made on the first call and shared by every benchmark
// after. Null when the loopback connection failed.
PerfFeed* programFeed();

#endif  // SHOTWRIGHT_PERF_FEED_H_
