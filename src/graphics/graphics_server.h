// The graphics server: the page that OBS's browser source draws over the
// film, and the feed that keeps it current, on 127.0.0.1 at one port, on a
// thread of its own. websocketpp (with standalone Asio) does HTTP, the
// handshake and the framing; this header shows none of it.
//
// Nothing of the caller ever waits for a client: publish() hands a message
// over and returns, a client that cannot keep up is dropped rather than
// queued for, and every other call reads a few atomics. The server says
// nothing on the console.
#ifndef SHOTWRIGHT_GRAPHICS_SERVER_H_
#define SHOTWRIGHT_GRAPHICS_SERVER_H_

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// The page built into the program (page_files.cc).
struct PageTexts {
  std::string_view html;
  std::string_view css;
  std::string_view js;
};

struct GraphicsServerOptions {
  std::uint16_t port = 29990;  // 0: any free port (tests)
  PageTexts builtIn;
  // The file that replaces a page file of the built-in page, by its name
  // (pageFileName), read on each request; none to serve the built-in one.
  // Asked only for the page's three names; null: none ever.
  std::function<std::optional<std::string>(std::string_view name)> replacement;
  // Whether the port may be bound again while connections of an earlier
  // listener linger (sockcompat::listenerMayReuseAddress).
  bool reuseAddress = false;
  // A port that is taken is tried again after this long.
  std::chrono::milliseconds retry{10000};
};

// At most this many feed clients at once; the next is refused (503).
constexpr std::size_t kMostFeedClients = 16;
// A client's frame larger than this ends its connection.
constexpr std::size_t kLargestClientFrame = 4096;
// A client with this many bytes of messages not yet taken is dropped.
constexpr std::size_t kMostUnsentBytes = 256 * 1024;
// The largest file that replaces a page file.
constexpr std::size_t kLargestPageFile = 1024 * 1024;
// The folder that holds them, in the folder the program runs in.
constexpr char kPageFolder[] = "graphics";

enum class ServerState {
  kStarting,   // not listening yet
  kListening,  // on the port
  kPortTaken,  // the port is taken: tried again every |retry|
  kFailed,     // the thread could not run
};

class GraphicsServer {
 public:
  // Starts the thread, which begins to listen at once.
  explicit GraphicsServer(GraphicsServerOptions options);
  // Closes every connection and joins the thread.
  ~GraphicsServer();

  GraphicsServer(const GraphicsServer&) = delete;
  GraphicsServer& operator=(const GraphicsServer&) = delete;

  // Sends |message| to every feed client, and to each client that connects
  // after it until the next. Returns at once.
  void publish(std::string message);

  ServerState state() const;
  // The port listened on (the one asked for, or the one given for 0); the
  // one asked for before it listens.
  std::uint16_t port() const;
  // The feed clients connected now.
  std::size_t feedClients() const;
  // How many feed clients have connected since the start: a change says a
  // new one came.
  std::uint64_t feedClientsJoined() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

#endif  // SHOTWRIGHT_GRAPHICS_SERVER_H_
