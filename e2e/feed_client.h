// A client of the program's graphics feed (ws://127.0.0.1:PORT/feed) for the
// tests and the benchmarks: it opens the WebSocket by hand over a plain
// socket, as a browser would, and keeps every text message it receives on a
// thread of its own.
#ifndef SHOTWRIGHT_FEED_CLIENT_H_
#define SHOTWRIGHT_FEED_CLIENT_H_

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sockcompat.h"

class FeedClient {
 public:
  FeedClient() = default;
  ~FeedClient();
  FeedClient(const FeedClient&) = delete;
  FeedClient& operator=(const FeedClient&) = delete;

  // Connects and opens the feed, trying for |timeoutMs| (the program may
  // not listen yet); false when it could not. Without |reads|, the client
  // reads nothing after the handshake, as a client that cannot keep up,
  // and receives no messages.
  bool open(std::uint16_t port, int timeoutMs, bool reads = true);
  // The text messages received so far, oldest first.
  std::vector<std::string> messages() const;
  std::size_t count() const;
  // The connection ended (the server closed it).
  bool ended() const { return ended_; }

 private:
  void readLoop();

  sockcompat::Socket socket_ = sockcompat::kInvalid;
  std::thread reader_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> ended_{false};
  mutable std::mutex mutex_;
  std::vector<std::string> messages_;
  std::string pending_;  // bytes after the handshake not yet a whole frame
};

#endif  // SHOTWRIGHT_FEED_CLIENT_H_
