/*
 * Carries one loopback connection over a socket that two background threads share. The client
 * connects to port() first, then accept() picks up the waiting connection and starts the drain
 * thread; startStreaming() and send() write to that same socket, so they come after it. stop()
 * ends both threads before conn_ changes.
 */
#include "perf_feed.h"

#include "director.h"

PerfFeed::PerfFeed() {
  sockcompat::startup();
  listener_ = sockcompat::listenLoopback(0, &port_);
  if (listener_ == sockcompat::kInvalid)
    port_ = 0;
}

PerfFeed::~PerfFeed() {
  stop();
  sockcompat::close(listener_);
  sockcompat::cleanup();
}

bool PerfFeed::accept() {
  conn_ = sockcompat::accept(listener_, 5000);
  if (conn_ == sockcompat::kInvalid)
    return false;
  drain_ = std::thread([this] {
    char buf[4096];
    for (;;) {
      long got = sockcompat::receive(conn_, buf, sizeof(buf));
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
    // Whole copies only, so chunks join without splitting a packet: a 20000-byte unit gives four
    // copies, 80000 bytes. An empty |unit| would loop forever.
    while (chunk.size() < 64 * 1024)
      chunk.insert(chunk.end(), unit.begin(), unit.end());
    while (!stopping_.load()) {
      if (!sockcompat::sendAll(conn_, chunk.data(), chunk.size()))
        return;
    }
  });
}

bool PerfFeed::send(const void* bytes, std::size_t len) {
  return sockcompat::sendAll(conn_, bytes, len);
}

std::uint64_t PerfFeed::settledDrained() const {
  std::uint64_t last = drained_.load();
  for (;;) {
    sockcompat::sleepMillis(20);
    std::uint64_t now = drained_.load();
    if (now == last)
      return now;
    last = now;
  }
}

void PerfFeed::stop() {
  stopping_ = true;
  // Wakes both threads: a blocked write fails, a blocked read ends.
  sockcompat::shutdownBoth(conn_);
  if (writer_.joinable())
    writer_.join();
  if (drain_.joinable())
    drain_.join();
  // Closed only after the joins, because both threads use conn_ until they return.
  sockcompat::close(conn_);
  conn_ = sockcompat::kInvalid;
}

PerfFeed* programFeed() {
  // The initialiser runs once, so a failure is remembered too: later calls return null without
  // another try.
  static PerfFeed* feed = [] {
    PerfFeed* f = new PerfFeed;
    if (insim.init("127.0.0.1", f->port(), "bench", "", nullptr, '!', 100, 0,
                   0) != 0 ||
        !f->accept()) {
      delete f;
      return static_cast<PerfFeed*>(nullptr);
    }
    return f;
  }();
  return feed;
}
