// The WebSocket link against a real WebSocket server (websocketpp's own,
// in the test): text both ways, and each way a connection can end, as the
// recorder tells them apart. Built as C++17, as the link is.
#include "websocket_link.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include <websocketpp/config/asio_no_tls.hpp>
#include <websocketpp/server.hpp>

namespace {

using Server = websocketpp::server<websocketpp::config::asio>;

// What the server does once a client has connected.
using OnOpen = std::function<void(Server*, websocketpp::connection_hdl)>;

// A WebSocket server on 127.0.0.1, on a free port, on a thread of its own.
class TestServer {
 public:
  // The socket listens before the thread starts, so port() is valid once the constructor returns,
  // and a client may connect before run() has begun.
  explicit TestServer(OnOpen onOpen, bool refuseHandshake = false) {
    server_.clear_access_channels(websocketpp::log::alevel::all);
    server_.clear_error_channels(websocketpp::log::elevel::all);
    server_.init_asio();
    server_.set_reuse_addr(true);
    server_.set_open_handler([this, onOpen](websocketpp::connection_hdl hdl) {
      onOpen(&server_, hdl);
    });
    server_.set_message_handler(
        [this](websocketpp::connection_hdl hdl, Server::message_ptr message) {
          // The prefix tells the reply apart from the text the client sent.
          server_.send(hdl, "echo " + message->get_payload(),
                       websocketpp::frame::opcode::text);
        });
    // Returning false answers the upgrade request with an HTTP error, so the client's handshake
    // fails and onOpen is not called.
    server_.set_validate_handler(
        [refuseHandshake](websocketpp::connection_hdl) {
          return !refuseHandshake;
        });
    // Port 0 lets the system pick a free port; the local endpoint below tells which one it picked.
    server_.listen(asio::ip::tcp::endpoint(
        asio::ip::address::from_string("127.0.0.1"), 0));
    server_.start_accept();
    std::error_code ec;
    port_ = server_.get_local_endpoint(ec).port();
    thread_ = std::thread([this] { server_.run(); });
  }
  ~TestServer() {
    // stop() makes run() return, which join() waits for; the thread must be finished before
    // server_ is destroyed.
    server_.stop();
    thread_.join();
  }

  std::uint16_t port() const { return port_; }

 private:
  Server server_;
  std::uint16_t port_ = 0;
  std::thread thread_;
};

// What the link's handlers saw.
class Recorded {
 public:
  // The handlers capture this, so a Recorded must outlive the link that holds them. The tests
  // declare it before the link, whose destructor then joins its thread first.
  LinkHandlers handlers() {
    LinkHandlers h;
    h.opened = [this] { add("opened"); };
    h.text = [this](const std::string& text) { add("text " + text); };
    h.ended = [this](LinkEnd end, int code, const std::string&) {
      // The end and code are stored under the same lock as the event, so a test that has seen
      // "ended" reads the values that came with it.
      std::lock_guard<std::mutex> lock(mu_);
      end_ = end;
      code_ = code;
      events_.push_back("ended");
      changed_.notify_all();
    };
    return h;
  }

  // Waits until |event| was seen; false after 10 s.
  bool waitFor(const std::string& event) {
    // The predicate searches every event so far, so one that arrived before the call is found at
    // once and no wake-up can be missed.
    std::unique_lock<std::mutex> lock(mu_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] {
      for (const std::string& e : events_)
        if (e == event)
          return true;
      return false;
    });
  }

  LinkEnd end() {
    std::lock_guard<std::mutex> lock(mu_);
    return end_;
  }
  int code() {
    std::lock_guard<std::mutex> lock(mu_);
    return code_;
  }

 private:
  void add(const std::string& event) {
    std::lock_guard<std::mutex> lock(mu_);
    events_.push_back(event);
    changed_.notify_all();
  }

  std::mutex mu_;
  std::condition_variable changed_;
  std::vector<std::string> events_;
  // No test expects these starting values, so they cannot pass for a reported end.
  LinkEnd end_ = LinkEnd::kBroken;
  int code_ = -1;
};

constexpr std::size_t kLargest = 1024 * 1024;

// open() is posted because it touches the state the handlers use on the link's thread. The 3000 ms
// handshake limit is below the 10 s of waitFor, so a timeout would still be seen as "ended".
void openLink(WebSocketLink* link, std::uint16_t port) {
  link->post([link, port] {
    link->open("127.0.0.1", port, "obswebsocket.json", kLargest, 3000);
  });
}

// The link closes first here; the server's answering close frame repeats code 1000, a normal
// close, and that is the code reported.
TEST(WebSocketLinkTest, TextBothWaysThenANormalClose) {
  TestServer server([](Server*, websocketpp::connection_hdl) {});
  Recorded seen;
  WebSocketLink link(seen.handlers());
  openLink(&link, server.port());
  ASSERT_TRUE(seen.waitFor("opened"));
  link.post([&link] { link.send("hello"); });
  ASSERT_TRUE(seen.waitFor("text echo hello"));
  link.post([&link] { link.close(); });
  ASSERT_TRUE(seen.waitFor("ended"));
  EXPECT_EQ(LinkEnd::kClosed, seen.end());
  EXPECT_EQ(1000, seen.code());
}

// Each row gives the server's behaviour and the end expected from it. The code is the peer's own
// for kClosed and 0 for the other ends.
TEST(WebSocketLinkTest, EachWayAConnectionEnds) {
  const struct {
    const char* name;
    OnOpen onOpen;
    bool refuseHandshake;
    LinkEnd end;
    int code;
  } cases[] = {
      {"the peer closes with its own code",
       [](Server* s, websocketpp::connection_hdl hdl) {
         s->close(hdl, 4009, "Authentication failed.");
       },
       false, LinkEnd::kClosed, 4009},
      {"a message over the size allowed",
       [](Server* s, websocketpp::connection_hdl hdl) {
         // One byte over the limit: 1048577 against 1048576.
         s->send(hdl, std::string(kLargest + 1, 'x'),
                 websocketpp::frame::opcode::text);
       },
       false, LinkEnd::kTooLarge, 0},
      {"the handshake refused", [](Server*, websocketpp::connection_hdl) {},
       true, LinkEnd::kNotWebSocket, 0},
  };
  for (const auto& c : cases) {
    // Each case gets a fresh server, recorder and link, destroyed in reverse order, so the link is
    // gone before the recorder and server it uses.
    TestServer server(c.onOpen, c.refuseHandshake);
    Recorded seen;
    WebSocketLink link(seen.handlers());
    openLink(&link, server.port());
    ASSERT_TRUE(seen.waitFor("ended")) << c.name;
    EXPECT_EQ(c.end, seen.end()) << c.name;
    EXPECT_EQ(c.code, seen.code()) << c.name;
  }
}

TEST(WebSocketLinkTest, NothingListening) {
  // The port number is kept outside the inner scope, which destroys the server and its listening
  // socket before the link tries to connect.
  std::uint16_t port = 0;
  {
    // A port that was free a moment ago, and is closed again.
    TestServer server([](Server*, websocketpp::connection_hdl) {});
    port = server.port();
  }
  Recorded seen;
  WebSocketLink link(seen.handlers());
  openLink(&link, port);
  ASSERT_TRUE(seen.waitFor("ended"));
  EXPECT_EQ(LinkEnd::kRefused, seen.end());
}

}  // namespace
