// One WebSocket client connection at a time, on a thread of its own: the
// thread OBS's connection lives on. websocketpp (with standalone Asio) does
// the framing and the handshake; this header shows none of it.
//
// Every handler runs on the link's thread, one at a time; so does work
// given to post(). send() and close() belong on that thread too: call them
// from a handler or from posted work.
#ifndef SHOTWRIGHT_WEBSOCKET_LINK_H_
#define SHOTWRIGHT_WEBSOCKET_LINK_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

// How a connection ended, as the transport saw it.
enum class LinkEnd {
  kRefused,       // nothing listens at the address
  kNoAnswer,      // no WebSocket handshake within the time allowed
  kNotWebSocket,  // something answered, but refused or botched the handshake
  kClosed,        // the peer closed the WebSocket (with a close code)
  kTooLarge,      // the peer sent a message over the size allowed
  kBroken         // the connection broke (reset, ended without a close)
};

struct LinkHandlers {
  std::function<void()> opened;
  std::function<void(const std::string& text)> text;  // a text message
  // |closeCode| is the peer's close code (kClosed), else 0. |detail| is the
  // transport's own words, for the console.
  std::function<void(LinkEnd end, int closeCode, const std::string& detail)>
      ended;
};

class WebSocketLink {
 public:
  explicit WebSocketLink(LinkHandlers handlers);
  // Ends any connection and joins the thread; no handler runs after.
  ~WebSocketLink();

  WebSocketLink(const WebSocketLink&) = delete;
  WebSocketLink& operator=(const WebSocketLink&) = delete;

  // Opens ws://|host|:|port|/ asking for |subprotocol|; a connection already
  // open is dropped first, its end unreported. |host| must be a plain host
  // name or address (the caller checks it). Either opened or ended follows.
  // Messages over |largestMessage| bytes end the connection (kTooLarge).
  void open(const std::string& host, std::uint16_t port,
            const std::string& subprotocol, std::size_t largestMessage,
            int handshakeTimeoutMs);
  // Sends a text message on the open connection; nothing when none is open.
  void send(const std::string& text);
  // Closes the open connection, if any, with a normal close; ended follows.
  void close();
  // Runs |work| on the link's thread.
  void post(std::function<void()> work);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

#endif  // SHOTWRIGHT_WEBSOCKET_LINK_H_
