#include "perf_feed.h"

PerfFeed::PerfFeed() {
  sock::Startup();
  listener_ = sock::ListenLoopback(0, &port_);
  if (listener_ == sock::kInvalid)
    port_ = 0;
}

PerfFeed::~PerfFeed() {
  stop();
  sock::Close(listener_);
  sock::Cleanup();
}

bool PerfFeed::accept() {
  conn_ = sock::Accept(listener_, 5000);
  if (conn_ == sock::kInvalid)
    return false;
  drain_ = std::thread([this] {
    char buf[4096];
    for (;;) {
      long got = sock::Receive(conn_, buf, sizeof(buf));
      if (got <= 0)
        return;
      drained_ += static_cast<std::uint64_t>(got);
    }
  });
  return true;
}

void PerfFeed::startStreaming(const std::vector<std::uint8_t>& unit) {
  writer_ = std::thread([this, unit] {
    // Large writes, so that the feeder costs far less per byte than the
    // reader it feeds.
    std::vector<std::uint8_t> chunk;
    while (chunk.size() < 64 * 1024)
      chunk.insert(chunk.end(), unit.begin(), unit.end());
    while (!stopping_.load()) {
      if (!sock::SendAll(conn_, chunk.data(), chunk.size()))
        return;
    }
  });
}

bool PerfFeed::send(const void* bytes, std::size_t len) {
  return sock::SendAll(conn_, bytes, len);
}

std::uint64_t PerfFeed::settledDrained() const {
  std::uint64_t last = drained_.load();
  for (;;) {
    sock::SleepMillis(20);
    std::uint64_t now = drained_.load();
    if (now == last)
      return now;
    last = now;
  }
}

void PerfFeed::stop() {
  stopping_ = true;
  // Wakes both threads: a blocked write fails, a blocked read ends.
  sock::ShutdownBoth(conn_);
  if (writer_.joinable())
    writer_.join();
  if (drain_.joinable())
    drain_.join();
  sock::Close(conn_);
  conn_ = sock::kInvalid;
}
