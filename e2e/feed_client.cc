/*
 * Upgrades a plain TCP connection to a WebSocket and collects the text messages that arrive. The
 * opening call retries the handshake until its deadline, then may start a reader thread that cuts
 * the byte stream into frames. That thread shares the message list with callers under a mutex,
 * while the end and stop flags are atomic.
 */
#include "feed_client.h"

#include <chrono>

namespace {

// A fixed key: the server's answer is not checked against it.
constexpr char kUpgrade[] =
    "GET /feed HTTP/1.1\r\nHost: 127.0.0.1:%PORT%\r\nUpgrade: websocket\r\n"
    "Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
    "Sec-WebSocket-Version: 13\r\n\r\n";

}  // namespace

FeedClient::~FeedClient() {
  stop_ = true;
  // The shutdown comes before the join so that a reader blocked in receive returns; the close
  // comes after it, so the reader never uses a closed socket.
  if (socket_ != sockcompat::kInvalid)
    sockcompat::shutdownBoth(socket_);
  if (reader_.joinable())
    reader_.join();
  if (socket_ != sockcompat::kInvalid)
    sockcompat::close(socket_);
}

bool FeedClient::open(std::uint16_t port, int timeoutMs, bool reads) {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  std::uint32_t address = 0;
  sockcompat::resolve("127.0.0.1", &address);
  std::string request = kUpgrade;
  request.replace(request.find("%PORT%"), 6, std::to_string(port));
  for (;;) {
    socket_ = sockcompat::openTcp();
    if (sockcompat::connect(socket_, address, port) &&
        sockcompat::sendAll(socket_, request.data(), request.size())) {
      std::string head;
      while (head.find("\r\n\r\n") == std::string::npos) {
        if (sockcompat::waitReadable(socket_, 5, 0) !=
            sockcompat::Wait::kReadable)
          break;
        char chunk[4096];
        const long got = sockcompat::receive(socket_, chunk, sizeof chunk);
        if (got <= 0)
          break;
        head.append(chunk, static_cast<std::size_t>(got));
      }
      const std::size_t end = head.find("\r\n\r\n");
      if (end != std::string::npos && head.rfind("HTTP/1.1 101", 0) == 0) {
        // Frames may arrive in the same chunk as the headers; they are kept here before the thread
        // starts, which then uses pending_ without a lock.
        pending_ = head.substr(end + 4);
        if (reads)
          reader_ = std::thread([this] { readLoop(); });
        return true;
      }
    }
    sockcompat::close(socket_);
    socket_ = sockcompat::kInvalid;
    // Checked only after a failed attempt, so even a timeout of 0 tries once.
    if (std::chrono::steady_clock::now() >= deadline)
      return false;
    sockcompat::sleepMillis(50);
  }
}

void FeedClient::readLoop() {
  std::string& buffer = pending_;
  for (;;) {
    // Whole frames first: the server's are unmasked.
    while (buffer.size() >= 2) {
      const unsigned opcode = static_cast<unsigned char>(buffer[0]) & 0x0F;
      std::size_t length = static_cast<unsigned char>(buffer[1]) & 0x7F;
      std::size_t head = 2;
      if (length >= 126) {
        // 126 means a 2-byte big-endian length follows, 127 an 8-byte one: 126, 0x01, 0x00 gives
        // head 4 and length 256, a frame of 260 bytes.
        head = length == 126 ? 4 : 10;
        if (buffer.size() < head)
          break;
        length = 0;
        for (std::size_t i = 2; i < head; ++i)
          length = (length << 8) | static_cast<unsigned char>(buffer[i]);
      }
      // A partial frame stays in the buffer until a later receive completes it.
      if (buffer.size() < head + length)
        break;
      if (opcode == 0x8) {
        ended_ = true;
        return;
      }
      if (opcode == 0x1) {
        std::lock_guard<std::mutex> hold(mutex_);
        messages_.push_back(buffer.substr(head, length));
      }
      buffer.erase(0, head + length);
    }
    if (stop_)
      return;
    char chunk[65536];
    const long got = sockcompat::receive(socket_, chunk, sizeof chunk);
    if (got <= 0) {
      ended_ = true;
      return;
    }
    buffer.append(chunk, static_cast<std::size_t>(got));
  }
}

std::vector<std::string> FeedClient::messages() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return messages_;
}

std::size_t FeedClient::count() const {
  std::lock_guard<std::mutex> hold(mutex_);
  return messages_.size();
}
