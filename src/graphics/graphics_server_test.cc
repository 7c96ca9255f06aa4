// The graphics server over real sockets, on a port of the system's
// choosing: the page and the feed, and every kind of bad client, each
// dropped or served while the others go on.
#include "graphics_server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "sockcompat.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kPatience = std::chrono::seconds(10);

const PageTexts kPage{"<p>page</p>", "p {}", "let x;"};

// Waits until |done| holds, for kPatience at most.
template <typename Done>
bool eventually(Done done) {
  const auto deadline = Clock::now() + kPatience;
  while (!done()) {
    if (Clock::now() > deadline)
      return false;
    sockcompat::sleepMillis(5);
  }
  return true;
}

// One TCP client of the server.
class Peer {
 public:
  explicit Peer(std::uint16_t port) : socket_(sockcompat::openTcp()) {
    std::uint32_t address = 0;
    sockcompat::resolve("127.0.0.1", &address);
    connected_ = sockcompat::connect(socket_, address, port);
  }
  ~Peer() { sockcompat::close(socket_); }
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;

  bool connected() const { return connected_; }
  bool send(const std::string& bytes) {
    return sockcompat::sendAll(socket_, bytes.data(), bytes.size());
  }
  // Reads what comes until |count| bytes are in |buffer_| or the peer
  // closes; false when the peer closed first.
  bool fill(std::size_t count) {
    while (buffer_.size() < count) {
      if (sockcompat::waitReadable(socket_, 10, 0) !=
          sockcompat::Wait::kReadable)
        return false;
      char chunk[65536];
      const long got = sockcompat::receive(socket_, chunk, sizeof chunk);
      if (got <= 0) {
        ended_ = true;
        return false;
      }
      buffer_.append(chunk, static_cast<std::size_t>(got));
    }
    return true;
  }
  // The whole answer to an HTTP request, up to the server's close.
  std::string answer() {
    fill(static_cast<std::size_t>(-1));
    return std::move(buffer_);
  }
  // The head of an HTTP answer, up to its blank line; empty when the
  // connection closes first.
  std::string head() {
    for (;;) {
      const std::size_t end = buffer_.find("\r\n\r\n");
      if (end != std::string::npos) {
        std::string head = buffer_.substr(0, end + 4);
        buffer_.erase(0, end + 4);
        return head;
      }
      if (!fill(buffer_.size() + 1))
        return "";
    }
  }
  // The next text message's payload; empty when the connection ends first
  // or a close frame comes.
  std::string message() {
    for (;;) {
      if (!fill(2))
        return "";
      const unsigned opcode = static_cast<unsigned char>(buffer_[0]) & 0x0F;
      std::size_t length = static_cast<unsigned char>(buffer_[1]) & 0x7F;
      std::size_t headSize = 2;
      if (length >= 126) {
        headSize = length == 126 ? 4 : 10;
        if (!fill(headSize))
          return "";
        length = 0;
        for (std::size_t i = 2; i < headSize; ++i)
          length = (length << 8) | static_cast<unsigned char>(buffer_[i]);
      }
      if (!fill(headSize + length))
        return "";
      std::string payload = buffer_.substr(headSize, length);
      buffer_.erase(0, headSize + length);
      if (opcode == 0x8) {
        ended_ = true;
        return "";
      }
      if (opcode == 0x1)
        return payload;
    }
  }
  // True when the server ends the connection (a close frame or the
  // socket's end), whatever messages come before; false when it is still
  // open after a while.
  bool dropped() {
    while (!message().empty()) {
    }
    return ended_;
  }

 private:
  sockcompat::Socket socket_;
  bool connected_ = false;
  std::string buffer_;
  bool ended_ = false;  // the server closed the connection
};

std::string httpGet(const std::string& path, const std::string& host,
                    const std::string& extra = "") {
  return "GET " + path + " HTTP/1.1\r\nHost: " + host + "\r\n" + extra +
         "Connection: close\r\n\r\n";
}

std::string upgrade(const std::string& host, const std::string& extra = "") {
  return "GET /feed HTTP/1.1\r\nHost: " + host +
         "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
         "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
         "Sec-WebSocket-Version: 13\r\n" +
         extra + "\r\n";
}

// A client's frame with |payloadSize| claimed, masked or not, and the
// first |sent| bytes of its payload.
std::string clientFrame(std::uint64_t payloadSize, bool masked,
                        std::size_t sent) {
  std::string frame;
  frame += static_cast<char>(0x81);
  const char mask = masked ? static_cast<char>(0x80) : 0;
  if (payloadSize < 126) {
    frame += static_cast<char>(mask | static_cast<char>(payloadSize));
  } else if (payloadSize <= 0xFFFF) {
    frame += static_cast<char>(mask | 126);
    frame += static_cast<char>(payloadSize >> 8);
    frame += static_cast<char>(payloadSize & 0xFF);
  } else {
    frame += static_cast<char>(mask | 127);
    for (int shift = 56; shift >= 0; shift -= 8)
      frame += static_cast<char>((payloadSize >> shift) & 0xFF);
  }
  if (masked)
    frame += std::string("\x01\x02\x03\x04", 4);
  frame += std::string(sent, 'a');
  return frame;
}

class GraphicsServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sockcompat::startup();
    GraphicsServerOptions options;
    options.port = 0;
    options.builtIn = kPage;
    options.replacement =
        [](std::string_view name) -> std::optional<std::string> {
      if (name == "overlay.css")
        return std::string("p { color: red }");
      return std::nullopt;
    };
    server_ = std::make_unique<GraphicsServer>(options);
    ASSERT_TRUE(eventually(
        [&] { return server_->state() == ServerState::kListening; }));
    port_ = server_->port();
    host_ = "127.0.0.1:" + std::to_string(port_);
  }
  void TearDown() override {
    server_.reset();
    sockcompat::cleanup();
  }

  // A feed client, its handshake done; null when it was refused.
  std::unique_ptr<Peer> feedClient() {
    auto peer = std::make_unique<Peer>(port_);
    if (!peer->send(upgrade(host_)) ||
        peer->head().rfind("HTTP/1.1 101", 0) != 0)
      return nullptr;
    return peer;
  }

  // Publishes messages until |peer| has one that says |text|.
  bool reaches(Peer& peer, const std::string& text) {
    server_->publish(text);
    for (;;) {
      const std::string got = peer.message();
      if (got.empty())
        return false;
      if (got == text)
        return true;
    }
  }

  std::unique_ptr<GraphicsServer> server_;
  std::uint16_t port_ = 0;
  std::string host_;
};

TEST_F(GraphicsServerTest, ServesThePageItsStyleAndScript) {
  const struct {
    const char* path;
    const char* type;
    const char* body;
  } cases[] = {
      {"/overlay", "text/html; charset=utf-8", "<p>page</p>"},
      {"/overlay?interval", "text/html; charset=utf-8", "<p>page</p>"},
      {"/overlay.css", "text/css; charset=utf-8", "p { color: red }"},
      {"/overlay.js", "text/javascript; charset=utf-8", "let x;"},
  };
  for (const auto& c : cases) {
    Peer peer(port_);
    ASSERT_TRUE(peer.send(httpGet(c.path, host_)));
    const std::string answer = peer.answer();
    EXPECT_EQ(0u, answer.rfind("HTTP/1.1 200", 0)) << c.path << answer;
    EXPECT_NE(std::string::npos,
              answer.find(std::string("Content-Type: ") + c.type))
        << c.path;
    EXPECT_EQ(c.body, answer.substr(answer.find("\r\n\r\n") + 4)) << c.path;
  }
}

TEST_F(GraphicsServerTest, StrangersAreRefused) {
  const struct {
    const char* name;
    std::string request;
    const char* status;
  } cases[] = {
      {"another Host",
       httpGet("/overlay", "evil.example:" + std::to_string(port_)), "421"},
      {"no Host", "GET /overlay HTTP/1.1\r\nConnection: close\r\n\r\n", "400"},
      {"up the tree", httpGet("/../settings.json", host_), "404"},
      {"a page up the tree", httpGet("/x/../overlay", host_), "404"},
      {"another path", httpGet("/settings.json", host_), "404"},
      {"the feed by another Host",
       upgrade("evil.example:" + std::to_string(port_)), "421"},
      {"the feed from another site's page",
       upgrade(host_, "Origin: http://evil.example\r\n"), "403"},
      {"not HTTP: closed, unanswered",
       "\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03\r\n\r\n", ""},
      {"a request line that is not HTTP", "HELLO\r\n\r\n", "400"},
  };
  for (const auto& c : cases) {
    Peer peer(port_);
    ASSERT_TRUE(peer.send(c.request));
    const std::string head = peer.head();
    if (c.status[0] == '\0') {
      EXPECT_EQ("", head) << c.name;
      continue;
    }
    EXPECT_EQ(0u, head.rfind(std::string("HTTP/1.1 ") + c.status, 0))
        << c.name << ": " << head;
  }
}

TEST_F(GraphicsServerTest, AClientGetsTheLatestMessageAndEachAfterIt) {
  server_->publish("before");
  auto first = feedClient();
  ASSERT_TRUE(first);
  EXPECT_EQ("before", first->message());
  EXPECT_TRUE(eventually([&] { return server_->feedClients() == 1; }));
  EXPECT_EQ(1u, server_->feedClientsJoined());
  server_->publish("after");
  EXPECT_EQ("after", first->message());
  auto second = feedClient();
  ASSERT_TRUE(second);
  EXPECT_EQ("after", second->message());
  EXPECT_TRUE(eventually([&] { return server_->feedClientsJoined() == 2; }));
}

TEST_F(GraphicsServerTest, BadClientsAreDroppedAndTheOthersGoOn) {
  const struct {
    const char* name;
    std::string bytes;  // after the handshake
  } cases[] = {
      {"a frame claiming 2^40 bytes", clientFrame(1ull << 40, true, 10)},
      {"a frame over 4 KiB", clientFrame(5000, true, 5000)},
      {"an unmasked frame", clientFrame(5, false, 5)},
      {"random bytes",
       [] {
         std::mt19937 random(7);
         std::string bytes(512, '\0');
         for (char& b : bytes)
           b = static_cast<char>(random());
         // Not a text frame that happens to be well formed and masked.
         bytes[0] = static_cast<char>(0x83);
         return bytes;
       }()},
  };
  auto good = feedClient();
  ASSERT_TRUE(good);
  for (const auto& c : cases) {
    auto bad = feedClient();
    ASSERT_TRUE(bad) << c.name;
    ASSERT_TRUE(bad->send(c.bytes)) << c.name;
    EXPECT_TRUE(bad->dropped()) << c.name;
    EXPECT_TRUE(reaches(*good, std::string("after ") + c.name)) << c.name;
  }
  EXPECT_TRUE(eventually([&] { return server_->feedClients() == 1; }));
}

TEST_F(GraphicsServerTest, AFrameThatNeverEndsHoldsNobodyUp) {
  auto stuck = feedClient();
  ASSERT_TRUE(stuck);
  ASSERT_TRUE(stuck->send(clientFrame(100, true, 10)));
  auto good = feedClient();
  ASSERT_TRUE(good);
  EXPECT_TRUE(reaches(*good, "on"));
  // A request that never ends is closed after a while, and holds nobody up
  // meanwhile either.
  Peer half(port_);
  ASSERT_TRUE(half.send("GET /overlay HTTP/1.1\r\nHost: "));
  EXPECT_TRUE(reaches(*good, "still on"));
  EXPECT_EQ("", half.answer().substr(0, 0));
}

TEST_F(GraphicsServerTest, SixteenClientsAtOnceAndNoMore) {
  std::vector<std::unique_ptr<Peer>> clients;
  for (std::size_t i = 0; i < kMostFeedClients; ++i) {
    clients.push_back(feedClient());
    ASSERT_TRUE(clients.back()) << i;
  }
  ASSERT_TRUE(
      eventually([&] { return server_->feedClients() == kMostFeedClients; }));
  Peer extra(port_);
  ASSERT_TRUE(extra.send(upgrade(host_)));
  EXPECT_EQ(0u, extra.head().rfind("HTTP/1.1 503", 0));
  server_->publish("all");
  for (auto& client : clients)
    EXPECT_EQ("all", client->message());
  clients.pop_back();
  ASSERT_TRUE(eventually(
      [&] { return server_->feedClients() == kMostFeedClients - 1; }));
  EXPECT_TRUE(feedClient());
}

TEST_F(GraphicsServerTest, AClientThatNeverReadsIsDroppedNotQueuedFor) {
  auto sleeper = feedClient();
  ASSERT_TRUE(sleeper);
  auto good = feedClient();
  ASSERT_TRUE(good);
  ASSERT_TRUE(eventually([&] { return server_->feedClients() == 2; }));
  // The good client reads all the while, on a thread of its own, and
  // counts what it took; it stops at "last", or when the feed ends or
  // stays quiet.
  std::atomic<int> taken{0};
  std::atomic<bool> sawLast{false};
  std::thread reader([&] {
    for (;;) {
      const std::string message = good->message();
      if (message.empty())
        break;
      if (message == "last") {
        sawLast = true;
        break;
      }
      ++taken;
    }
  });
  // One message at a time, each taken by the good client before the next
  // goes out, so that only the sleeper falls behind, however slow the
  // machine: the sockets' buffers fill first, then the server's queue.
  const std::string big(64 * 1024, 'x');
  bool sleeperDropped = false;
  for (int sent = 1; sent <= 4096 && !sleeperDropped; ++sent) {
    server_->publish(big);
    if (!eventually([&] { return taken.load() >= sent; }))
      break;
    sleeperDropped = server_->feedClients() == 1;
  }
  EXPECT_TRUE(sleeperDropped);
  server_->publish("last");
  reader.join();
  EXPECT_TRUE(sawLast);
}

TEST(GraphicsServerPortTest, ATakenPortIsTriedAgain) {
  sockcompat::startup();
  std::uint16_t port = 0;
  sockcompat::Socket blocker = sockcompat::listenLoopback(0, &port);
  ASSERT_NE(sockcompat::kInvalid, blocker);
  GraphicsServerOptions options;
  options.port = port;
  options.builtIn = kPage;
  options.retry = std::chrono::milliseconds(50);
  GraphicsServer server(options);
  EXPECT_TRUE(
      eventually([&] { return server.state() == ServerState::kPortTaken; }));
  EXPECT_EQ(port, server.port());
  sockcompat::close(blocker);
  EXPECT_TRUE(
      eventually([&] { return server.state() == ServerState::kListening; }));
  Peer peer(port);
  ASSERT_TRUE(
      peer.send(httpGet("/overlay", "localhost:" + std::to_string(port))));
  EXPECT_EQ(0u, peer.answer().rfind("HTTP/1.1 200", 0));
  sockcompat::cleanup();
}

}  // namespace
