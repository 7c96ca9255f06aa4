/*
 * Implements the program's small socket layer on Winsock. Startup must succeed before any other
 * socket call, and Cleanup ends the use of the library. Handles are converted at the edges, so
 * callers test for kInvalid and do not see INVALID_SOCKET. IPv4 addresses pass through in network
 * byte order, as Resolve yields them, while ports are in host order and are swapped here.
 */
#include <winsock2.h>
#include <ws2tcpip.h>

#include <io.h>

#include <cstdio>
#include <cstring>
#include <thread>

#include "sockcompat.h"

namespace sock {

namespace {

SOCKET Handle(Socket s) { return static_cast<SOCKET>(s); }

// Maps the failure value explicitly, so callers have one value to test whatever the two types'
// widths.
Socket FromHandle(SOCKET h) {
  return h == INVALID_SOCKET ? kInvalid : static_cast<Socket>(h);
}

sockaddr_in MakeAddress(std::uint32_t addr, std::uint16_t port) {
  sockaddr_in sa;
  std::memset(&sa, 0, sizeof(sa));
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = addr;
  sa.sin_port = htons(port);
  return sa;
}

}  // namespace

bool Startup() {
  WSADATA data;
  return WSAStartup(MAKEWORD(2, 2), &data) == 0;
}

void Cleanup() { WSACleanup(); }

Socket OpenTcp() {
  SOCKET h = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (h != INVALID_SOCKET) {
    // Turns off Nagle's algorithm, so small writes go out at once instead of waiting for earlier
    // data to be acknowledged.
    BOOL one = TRUE;
    setsockopt(h, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one),
               sizeof(one));
  }
  return FromHandle(h);
}

Socket OpenUdp() { return FromHandle(socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP)); }

void Close(Socket s) {
  if (s != kInvalid)
    closesocket(Handle(s));
}

// Takes the first IPv4 result of the system lookup, or else reads the host as a dotted address. On
// failure it returns false and leaves the output untouched.
bool Resolve(const char* host, std::uint32_t* addr) {
  addrinfo hints;
  std::memset(&hints, 0, sizeof(hints));
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host, nullptr, &hints, &found) == 0 && found != nullptr) {
    *addr = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
    // The list belongs to the caller of getaddrinfo; the address was copied out above, before it
    // is freed.
    freeaddrinfo(found);
    return true;
  }
  in_addr parsed;
  if (inet_pton(AF_INET, host, &parsed) == 1) {
    *addr = parsed.s_addr;
    return true;
  }
  return false;
}

bool Connect(Socket s, std::uint32_t addr, std::uint16_t port) {
  sockaddr_in sa = MakeAddress(addr, port);
  return connect(Handle(s), reinterpret_cast<sockaddr*>(&sa), sizeof(sa)) == 0;
}

bool BindAny(Socket s, std::uint16_t port) {
  sockaddr_in sa = MakeAddress(htonl(INADDR_ANY), port);
  return bind(Handle(s), reinterpret_cast<sockaddr*>(&sa), sizeof(sa)) == 0;
}

// Waits for one socket. Negative seconds mean no time limit, and zero for both parts polls without
// waiting.
Wait WaitReadable(Socket s, long seconds, long micros) {
  fd_set readfd;
  fd_set exceptfd;
  FD_ZERO(&readfd);
  FD_ZERO(&exceptfd);
  FD_SET(Handle(s), &readfd);
  FD_SET(Handle(s), &exceptfd);
  timeval timeout;
  timeout.tv_sec = seconds;
  timeout.tv_usec = micros;
  // Winsock ignores the first argument, which on other systems is the highest descriptor plus one.
  int rc = select(0, &readfd, nullptr, &exceptfd,
                  seconds < 0 ? nullptr : &timeout);
  if (rc == SOCKET_ERROR)
    return Wait::kError;
  if (rc == 0)
    return Wait::kTimeout;
  // Tested before readability, so a socket that is both reports the exception.
  if (FD_ISSET(Handle(s), &exceptfd))
    return Wait::kException;
  return Wait::kReadable;
}

// Returns the bytes read, which may be fewer than asked for, 0 once the peer has closed its side,
// or -1 on error.
long Receive(Socket s, void* buf, std::size_t len) {
  int n = recv(Handle(s), static_cast<char*>(buf), static_cast<int>(len), 0);
  return n == SOCKET_ERROR ? -1 : n;
}

bool SendAll(Socket s, const void* buf, std::size_t len) {
  const char* p = static_cast<const char*>(buf);
  // One send may take only part of the data, so the loop moves on by what was accepted. After a
  // failure the caller cannot tell how much went out.
  while (len > 0) {
    int n = send(Handle(s), p, static_cast<int>(len), 0);
    if (n == SOCKET_ERROR || n == 0)
      return false;
    p += n;
    len -= static_cast<std::size_t>(n);
  }
  return true;
}

Socket ListenLoopback(std::uint16_t port, std::uint16_t* bound_port) {
  SOCKET h = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (h == INVALID_SOCKET)
    return kInvalid;
  // Exclusive use: on Windows SO_REUSEADDR would let two listeners share the
  // port.
  BOOL one = TRUE;
  setsockopt(h, SOL_SOCKET, SO_EXCLUSIVEADDRUSE,
             reinterpret_cast<const char*>(&one), sizeof(one));
  sockaddr_in sa = MakeAddress(htonl(INADDR_LOOPBACK), port);
  if (bind(h, reinterpret_cast<sockaddr*>(&sa), sizeof(sa)) != 0 ||
      listen(h, 4) != 0) {
    closesocket(h);
    return kInvalid;
  }
  // Port 0 lets the system pick a free port, so the real one has to be read back from the socket.
  int sa_len = sizeof(sa);
  getsockname(h, reinterpret_cast<sockaddr*>(&sa), &sa_len);
  if (bound_port != nullptr)
    *bound_port = ntohs(sa.sin_port);
  return FromHandle(h);
}

Socket Accept(Socket listener, int timeout_ms) {
  // Splits the timeout into seconds and microseconds: 2500 ms becomes 2 s and 500000 µs. A
  // timeout, an error and an exception all end in kInvalid.
  if (WaitReadable(listener, timeout_ms / 1000, (timeout_ms % 1000) * 1000L) !=
      Wait::kReadable)
    return kInvalid;
  SOCKET h = accept(Handle(listener), nullptr, nullptr);
  if (h != INVALID_SOCKET) {
    BOOL one = TRUE;
    setsockopt(h, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one),
               sizeof(one));
  }
  return FromHandle(h);
}

void CloseWithReset(Socket s) {
  if (s == kInvalid)
    return;
  linger lg;
  // Lingering for zero seconds makes closesocket drop unsent data and reset the connection instead
  // of closing it in order.
  lg.l_onoff = 1;
  lg.l_linger = 0;
  setsockopt(Handle(s), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&lg),
             sizeof(lg));
  closesocket(Handle(s));
}

// Ends traffic both ways but keeps the handle, which must still be closed.
void ShutdownBoth(Socket s) {
  if (s != kInvalid)
    shutdown(Handle(s), SD_BOTH);
}

void SleepMillis(int ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void SleepUntil(std::chrono::steady_clock::time_point deadline) {
  std::this_thread::sleep_until(deadline);
}

bool StdinIsTerminal() {
  return _isatty(_fileno(stdin)) != 0;
}

}  // namespace sock
