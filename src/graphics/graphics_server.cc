// websocketpp 0.8 does not build as C++20 (see websocket_link.cc), so this
// file alone is built as C++17; its header keeps websocketpp out of every
// other.
#include "graphics_server.h"

#include <atomic>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <utility>
#include <websocketpp/config/asio_no_tls.hpp>
#include <websocketpp/server.hpp>

#include "graphics_request.h"

namespace {

using Server = websocketpp::server<websocketpp::config::asio>;
using Handle = websocketpp::connection_hdl;

// A client that has not finished its request (or its WebSocket handshake)
// in this long is closed, so that one that never does holds no place.
constexpr long kHandshakeMs = 5000;
constexpr long kCloseMs = 1000;

std::string_view builtInText(const PageTexts& texts, PageFile page) {
  switch (page) {
    case PageFile::kHtml:
      return texts.html;
    case PageFile::kCss:
      return texts.css;
    case PageFile::kJs:
      return texts.js;
  }
  return {};
}

std::optional<std::string_view> optionalHeader(const std::string& value) {
  if (value.empty())
    return std::nullopt;
  return std::string_view(value);
}

}  // namespace

struct GraphicsServer::Impl {
  GraphicsServerOptions options;
  Server server;
  std::thread thread;
  // Made once the server has its Asio context.
  std::unique_ptr<asio::steady_timer> retryTimer;

  std::atomic<ServerState> state{ServerState::kStarting};
  std::atomic<std::uint16_t> port{0};
  std::atomic<std::size_t> clientCount{0};
  std::atomic<std::uint64_t> joined{0};

  // The feed clients: touched on the server's thread only.
  std::set<Handle, std::owner_less<Handle>> clients;

  // The latest message, handed over by publish(); |broadcastDue| while a
  // broadcast of it is posted and not yet run.
  std::mutex latestMutex;
  std::shared_ptr<const std::string> latest;
  bool broadcastDue = false;

  std::shared_ptr<const std::string> latestMessage() {
    std::lock_guard<std::mutex> hold(latestMutex);
    return latest;
  }

  // Sends |message| to |connection|, unless the client is so far behind
  // that it is dropped instead.
  void sendTo(const Server::connection_ptr& connection,
              const std::string& message) {
    if (connection->get_buffered_amount() + message.size() > kMostUnsentBytes) {
      connection->terminate(
          websocketpp::error::make_error_code(websocketpp::error::general));
      return;
    }
    // A failed send shows as the connection's end.
    connection->send(message, websocketpp::frame::opcode::text);
  }

  void broadcast() {
    std::shared_ptr<const std::string> message;
    {
      std::lock_guard<std::mutex> hold(latestMutex);
      broadcastDue = false;
      message = latest;
    }
    if (message == nullptr)
      return;
    // A dropped client leaves the set in its own handler, later.
    const std::vector<Handle> now(clients.begin(), clients.end());
    for (const Handle& hdl : now) {
      std::error_code ec;
      Server::connection_ptr connection = server.get_con_from_hdl(hdl, ec);
      if (!ec && connection->get_state() == websocketpp::session::state::open)
        sendTo(connection, *message);
    }
  }

  GraphicsRequest requestOf(const Server::connection_ptr& connection,
                            bool webSocket, std::string* host,
                            std::string* origin) {
    const auto& request = connection->get_request();
    *host = request.get_header("Host");
    *origin = request.get_header("Origin");
    GraphicsRequest judged;
    judged.method = request.get_method();
    judged.host = *host;
    judged.path = request.get_uri();
    judged.webSocket = webSocket;
    judged.origin = optionalHeader(*origin);
    return judged;
  }

  void answerHttp(Handle hdl) {
    Server::connection_ptr connection = server.get_con_from_hdl(hdl);
    std::string host;
    std::string origin;
    const GraphicsRequest request =
        requestOf(connection, false, &host, &origin);
    const RequestVerdict verdict = judgeRequest(request, port.load());
    connection->append_header("Cache-Control", "no-store");
    if (verdict.answer != RequestAnswer::kPage) {
      connection->set_status(static_cast<websocketpp::http::status_code::value>(
          statusOf(verdict.answer)));
      connection->append_header("Content-Type", "text/plain; charset=utf-8");
      connection->set_body(websocketpp::http::status_code::get_string(
                               connection->get_response_code()) +
                           "\n");
      return;
    }
    // Only the page's own three names are ever read; nothing of the path.
    std::optional<std::string> text;
    if (options.replacement)
      text = options.replacement(pageFileName(verdict.page));
    if (!text)
      text = std::string(builtInText(options.builtIn, verdict.page));
    connection->set_status(websocketpp::http::status_code::ok);
    connection->append_header("Content-Type",
                              std::string(pageContentType(verdict.page)));
    connection->set_body(std::move(*text));
  }

  bool validate(Handle hdl) {
    Server::connection_ptr connection = server.get_con_from_hdl(hdl);
    std::string host;
    std::string origin;
    const GraphicsRequest request = requestOf(connection, true, &host, &origin);
    const RequestVerdict verdict = judgeRequest(request, port.load());
    if (verdict.answer != RequestAnswer::kFeed) {
      connection->set_status(static_cast<websocketpp::http::status_code::value>(
          statusOf(verdict.answer)));
      return false;
    }
    if (clients.size() >= kMostFeedClients) {
      connection->set_status(
          websocketpp::http::status_code::service_unavailable);
      return false;
    }
    return true;
  }

  void opened(Handle hdl) {
    clients.insert(hdl);
    clientCount = clients.size();
    ++joined;
    std::shared_ptr<const std::string> message = latestMessage();
    std::error_code ec;
    Server::connection_ptr connection = server.get_con_from_hdl(hdl, ec);
    if (message != nullptr && !ec)
      sendTo(connection, *message);
  }

  void ended(Handle hdl) {
    clients.erase(hdl);
    clientCount = clients.size();
  }

  void listen() {
    std::error_code ec;
    server.listen(
        asio::ip::tcp::endpoint(asio::ip::address_v4::loopback(), options.port),
        ec);
    if (!ec)
      server.start_accept(ec);
    if (ec) {
      state = ServerState::kPortTaken;
      retryTimer->expires_after(options.retry);
      retryTimer->async_wait([this](const std::error_code& waited) {
        if (!waited)
          listen();
      });
      return;
    }
    asio::error_code local;
    const auto bound = server.get_local_endpoint(local);
    if (!local)
      port = bound.port();
    state = ServerState::kListening;
  }
};

GraphicsServer::GraphicsServer(GraphicsServerOptions options)
    : impl_(new Impl) {
  Impl& impl = *impl_;
  impl.options = std::move(options);
  impl.port = impl.options.port;
  Server& server = impl.server;
  server.clear_access_channels(websocketpp::log::alevel::all);
  server.clear_error_channels(websocketpp::log::elevel::all);
  std::error_code ec;
  server.init_asio(ec);
  if (ec) {
    impl.state = ServerState::kFailed;
    return;
  }
  impl.retryTimer =
      std::make_unique<asio::steady_timer>(server.get_io_service());
  server.set_reuse_addr(impl.options.reuseAddress);
  server.set_user_agent("Shotwright");
  server.set_open_handshake_timeout(kHandshakeMs);
  server.set_close_handshake_timeout(kCloseMs);
  server.set_max_message_size(kLargestClientFrame);
  server.set_max_http_body_size(kLargestClientFrame);
  server.set_http_handler([&impl](Handle hdl) { impl.answerHttp(hdl); });
  server.set_validate_handler(
      [&impl](Handle hdl) { return impl.validate(hdl); });
  server.set_open_handler([&impl](Handle hdl) { impl.opened(hdl); });
  server.set_close_handler([&impl](Handle hdl) { impl.ended(hdl); });
  // What a client sends is read only to see that it is well framed.
  server.set_message_handler([](Handle, Server::message_ptr) {});
  server.start_perpetual();
  asio::post(server.get_io_service(), [&impl] { impl.listen(); });
  try {
    impl.thread = std::thread([&impl] {
      for (;;) {
        try {
          impl.server.run();
          return;
        } catch (...) {
          // A handler threw (out of memory, say): the server keeps running.
        }
      }
    });
  } catch (const std::system_error&) {
    // No thread could be started: nothing is served in this run.
    impl.state = ServerState::kFailed;
  }
}

GraphicsServer::~GraphicsServer() {
  Impl& impl = *impl_;
  if (!impl.thread.joinable())
    return;
  impl.server.stop_perpetual();
  impl.server.stop();
  impl.thread.join();
}

void GraphicsServer::publish(std::string message) {
  Impl& impl = *impl_;
  auto shared = std::make_shared<const std::string>(std::move(message));
  {
    std::lock_guard<std::mutex> hold(impl.latestMutex);
    impl.latest = std::move(shared);
    if (impl.broadcastDue)
      return;
    impl.broadcastDue = true;
  }
  asio::post(impl.server.get_io_service(), [&impl] { impl.broadcast(); });
}

ServerState GraphicsServer::state() const { return impl_->state.load(); }

std::uint16_t GraphicsServer::port() const { return impl_->port.load(); }

std::size_t GraphicsServer::feedClients() const {
  return impl_->clientCount.load();
}

std::uint64_t GraphicsServer::feedClientsJoined() const {
  return impl_->joined.load();
}
