// websocketpp 0.8 does not build as C++20 (its class templates spell their
// constructors with template arguments, which C++20 forbids), so this file
// alone is built as C++17; its header keeps websocketpp out of every other.
#include "websocket_link.h"

#include <thread>
#include <utility>
#include <websocketpp/client.hpp>
#include <websocketpp/config/asio_no_tls_client.hpp>

namespace {

using Client = websocketpp::client<websocketpp::config::asio_client>;

// The close codes of a connection that ended without a close frame.
bool endedWithoutClose(websocketpp::close::status::value code) {
  return code == websocketpp::close::status::abnormal_close ||
         code == websocketpp::close::status::no_status;
}

}  // namespace

struct WebSocketLink::Impl {
  LinkHandlers handlers;
  Client client;
  std::thread thread;
  Client::connection_ptr current;  // the open or opening connection

  // Whether |hdl| is the current connection (handlers of a dropped one are
  // ignored).
  bool isCurrent(websocketpp::connection_hdl hdl) const {
    return current != nullptr && !hdl.owner_before(current) &&
           !std::weak_ptr<void>(current).owner_before(hdl);
  }

  void failed(websocketpp::connection_hdl hdl) {
    if (!isCurrent(hdl))
      return;
    Client::connection_ptr connection = std::move(current);
    current.reset();
    // The transport's own error shows in one or the other, by version.
    const std::error_code transport = connection->get_transport_ec();
    const std::error_code ec = connection->get_ec();
    auto either = [&](auto error) { return transport == error || ec == error; };
    LinkEnd end = LinkEnd::kNotWebSocket;
    std::string detail = ec.message();
    if (either(asio::error::connection_refused)) {
      end = LinkEnd::kRefused;
    } else if (either(websocketpp::error::open_handshake_timeout) ||
               either(asio::error::timed_out) ||
               either(websocketpp::transport::error::timeout)) {
      end = LinkEnd::kNoAnswer;
    } else if (transport || ec.category() == asio::system_category()) {
      end = LinkEnd::kBroken;
      detail = transport ? transport.message() : ec.message();
    }
    handlers.ended(end, 0, detail);
  }

  void closed(websocketpp::connection_hdl hdl) {
    if (!isCurrent(hdl))
      return;
    Client::connection_ptr connection = std::move(current);
    current.reset();
    const auto local = connection->get_local_close_code();
    const auto remote = connection->get_remote_close_code();
    if (local == websocketpp::close::status::message_too_big) {
      handlers.ended(LinkEnd::kTooLarge, 0, "message too big");
      return;
    }
    if (endedWithoutClose(remote)) {
      const std::error_code transport = connection->get_transport_ec();
      handlers.ended(LinkEnd::kBroken, 0,
                     transport ? transport.message()
                               : std::string("closed without a close frame"));
      return;
    }
    handlers.ended(LinkEnd::kClosed, static_cast<int>(remote),
                   connection->get_remote_close_reason());
  }
};

WebSocketLink::WebSocketLink(LinkHandlers handlers) : impl_(new Impl) {
  impl_->handlers = std::move(handlers);
  Client& client = impl_->client;
  // websocketpp logs to the console by default; the caller says what
  // matters.
  client.clear_access_channels(websocketpp::log::alevel::all);
  client.clear_error_channels(websocketpp::log::elevel::all);
  client.init_asio();
  client.start_perpetual();
  impl_->thread = std::thread([impl = impl_.get()] {
    for (;;) {
      try {
        impl->client.run();
        return;
      } catch (...) {
        // A handler threw (out of memory, say): the link keeps running.
      }
    }
  });
}

WebSocketLink::~WebSocketLink() {
  impl_->client.stop_perpetual();
  impl_->client.stop();
  impl_->thread.join();
}

void WebSocketLink::open(const std::string& host, std::uint16_t port,
                         const std::string& subprotocol,
                         std::size_t largestMessage, int handshakeTimeoutMs) {
  Impl& impl = *impl_;
  if (impl.current != nullptr) {
    Client::connection_ptr dropped = std::move(impl.current);
    impl.current.reset();
    std::error_code ignored;
    dropped->close(websocketpp::close::status::going_away, "", ignored);
  }
  impl.client.set_open_handshake_timeout(handshakeTimeoutMs);
  std::error_code ec;
  Client::connection_ptr connection = impl.client.get_connection(
      "ws://" + host + ":" + std::to_string(port) + "/", ec);
  if (ec) {
    impl.handlers.ended(LinkEnd::kNotWebSocket, 0, ec.message());
    return;
  }
  connection->add_subprotocol(subprotocol, ec);
  connection->set_max_message_size(largestMessage);
  connection->set_open_handler([&impl](websocketpp::connection_hdl hdl) {
    if (impl.isCurrent(hdl))
      impl.handlers.opened();
  });
  connection->set_message_handler(
      [&impl](websocketpp::connection_hdl hdl, Client::message_ptr message) {
        if (impl.isCurrent(hdl) &&
            message->get_opcode() == websocketpp::frame::opcode::text)
          impl.handlers.text(message->get_payload());
      });
  connection->set_fail_handler(
      [&impl](websocketpp::connection_hdl hdl) { impl.failed(hdl); });
  connection->set_close_handler(
      [&impl](websocketpp::connection_hdl hdl) { impl.closed(hdl); });
  impl.current = connection;
  impl.client.connect(connection);
}

void WebSocketLink::send(const std::string& text) {
  if (impl_->current == nullptr ||
      impl_->current->get_state() != websocketpp::session::state::open)
    return;
  // A failed send shows as the connection's end.
  impl_->current->send(text, websocketpp::frame::opcode::text);
}

void WebSocketLink::close() {
  Impl& impl = *impl_;
  if (impl.current == nullptr)
    return;
  std::error_code ec;
  impl.current->close(websocketpp::close::status::normal, "", ec);
  if (ec) {
    // Not open yet (or closing already): no close handler will say so.
    impl.current.reset();
    impl.handlers.ended(LinkEnd::kClosed, websocketpp::close::status::normal,
                        "closed before it opened");
  }
}

void WebSocketLink::post(std::function<void()> work) {
  asio::post(impl_->client.get_io_service(), std::move(work));
}
