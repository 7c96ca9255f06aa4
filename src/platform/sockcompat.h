// The few socket operations the program and its stand-in simulator need,
// behind one interface. sockcompat_posix.cc implements them with BSD sockets,
// sockcompat_win32.cc with Winsock 2.2; nothing else in the code sees either.
//
// Every operation reports failure by its return value and never raises a
// signal: a send to a peer that has gone away returns false instead of ending
// the process through SIGPIPE.
#ifndef SHOTWRIGHT_SOCKCOMPAT_H_
#define SHOTWRIGHT_SOCKCOMPAT_H_

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace sockcompat {

// A socket handle wide enough for both platforms' handles.
typedef std::intptr_t Socket;
constexpr Socket kInvalid = -1;

// Starts the platform's socket layer where it needs one (Winsock 2.2 on
// Windows). Every successful startup is paired with one cleanup.
bool startup();
void cleanup();

Socket openTcp();
Socket openUdp();
void close(Socket s);

// Finds the IPv4 address of |host|: first as a host name (its first
// address), then as a dotted address. |addr| is in network byte order.
bool resolve(const char* host, std::uint32_t* addr);

// Returns true when connected. |addr| in network byte order.
bool connect(Socket s, std::uint32_t addr, std::uint16_t port);

// Binds to |port| on every local address.
bool bindAny(Socket s, std::uint16_t port);

// Whether a listening socket may ask for SO_REUSEADDR. On POSIX it only lets
// a port whose last connections linger in TIME_WAIT be bound again; on
// Windows it would let a second program take a port that one listens on.
bool listenerMayReuseAddress();

enum class Wait {
  kReadable,   // data, or the peer's close, can be read
  kTimeout,    // nothing happened within the limit
  kException,  // the socket reported an exceptional condition
  kError,      // the wait itself failed
};

// Waits until |s| is readable or reports an exceptional condition, for at
// most |seconds| and |micros|. A negative |seconds| waits without limit.
Wait waitReadable(Socket s, long seconds, long micros);

// Reads at most |len| bytes. Returns the count read, 0 when the peer closed
// the connection, -1 on failure.
long receive(Socket s, void* buf, std::size_t len);

// Writes all |len| bytes, however many writes it takes. Returns false when a
// write fails; then |reset|, when not null, says whether it failed because
// the peer reset or aborted the connection, after which nothing more can be
// sent on |s|.
bool sendAll(Socket s, const void* buf, std::size_t len, bool* reset = nullptr);

// Server side, for the stand-in simulator. Listens on 127.0.0.1:|port|
// (0 picks a free port); |boundPort| receives the port in use.
Socket listenLoopback(std::uint16_t port, std::uint16_t* boundPort);
// Accepts one connection, waiting at most |timeoutMs|. kInvalid when none.
Socket accept(Socket listener, int timeoutMs);
// Closes |s| so that the peer sees a connection reset rather than an
// orderly close.
void closeWithReset(Socket s);
// Ends both directions of |s| without releasing the handle, which wakes a
// thread blocked in a wait or read on it.
void shutdownBoth(Socket s);

// Sleeps the calling thread for |ms| milliseconds, or until |deadline|, with
// the finest timer resolution the platform offers.
void sleepMillis(int ms);
void sleepUntil(std::chrono::steady_clock::time_point deadline);

// True when standard input is a terminal (a person types), false when it
// is a file or a pipe.
bool stdinIsTerminal();

}  // namespace sockcompat

#endif  // SHOTWRIGHT_SOCKCOMPAT_H_
