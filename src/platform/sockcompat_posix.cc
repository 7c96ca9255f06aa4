/*
 * Provides TCP and UDP sockets, waits and sleeps on top of BSD sockets and the standard thread
 * library. Descriptors travel as the wider Socket type and are narrowed again by fdOf for each
 * system call. Addresses stay in network byte order from resolve to connect, while ports are in
 * host order until makeAddress converts them. A server calls listenLoopback and then accept, which
 * uses waitReadable to limit its wait. Failures come back as return values, and the caller closes
 * the sockets it was given.
 */
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "sockcompat.h"

namespace sockcompat {

namespace {

int fdOf(Socket s) { return static_cast<int>(s); }

sockaddr_in makeAddress(std::uint32_t addr, std::uint16_t port) {
  sockaddr_in sa;
  std::memset(&sa, 0, sizeof(sa));
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = addr;
  sa.sin_port = htons(port);
  return sa;
}

}  // namespace

// BSD sockets need no set-up, so the pair does nothing here; callers still pair the calls for the
// platform that does.
bool startup() { return true; }

void cleanup() {}

Socket openTcp() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0)
    return kInvalid;
  // Camera packets are small and must not wait for Nagle's timer.
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
  return fd;
}

Socket openUdp() {
  int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  return fd < 0 ? kInvalid : fd;
}

void close(Socket s) {
  if (s != kInvalid)
    ::close(fdOf(s));
}

bool resolve(const char* host, std::uint32_t* addr) {
  addrinfo hints;
  std::memset(&hints, 0, sizeof(hints));
  // Restricting the lookup to IPv4 is what makes the cast to sockaddr_in below valid.
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host, nullptr, &hints, &found) == 0 && found != nullptr) {
    *addr = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
    ::freeaddrinfo(found);
    return true;
  }
  in_addr parsed;
  if (::inet_pton(AF_INET, host, &parsed) == 1) {
    *addr = parsed.s_addr;
    return true;
  }
  return false;
}

bool connect(Socket s, std::uint32_t addr, std::uint16_t port) {
  sockaddr_in sa = makeAddress(addr, port);
  int rc;
  do {
    rc = ::connect(fdOf(s), reinterpret_cast<sockaddr*>(&sa), sizeof(sa));
  } while (rc < 0 && errno == EINTR);
  return rc == 0;
}

bool listenerMayReuseAddress() { return true; }

bool bindAny(Socket s, std::uint16_t port) {
  sockaddr_in sa = makeAddress(htonl(INADDR_ANY), port);
  return ::bind(fdOf(s), reinterpret_cast<sockaddr*>(&sa), sizeof(sa)) == 0;
}

Wait waitReadable(Socket s, long seconds, long micros) {
  for (;;) {
    // select overwrites the sets, and may overwrite the timeout, so they are built afresh for each
    // try.
    fd_set readfd;
    fd_set exceptfd;
    FD_ZERO(&readfd);
    FD_ZERO(&exceptfd);
    FD_SET(fdOf(s), &readfd);
    FD_SET(fdOf(s), &exceptfd);
    timeval timeout;
    timeout.tv_sec = seconds;
    timeout.tv_usec = micros;
    int rc = ::select(fdOf(s) + 1, &readfd, nullptr, &exceptfd,
                      seconds < 0 ? nullptr : &timeout);
    if (rc < 0 && errno == EINTR)
      continue;
    if (rc < 0)
      return Wait::kError;
    if (rc == 0)
      return Wait::kTimeout;
    // Tested first, so a socket that is both readable and exceptional is reported as kException.
    if (FD_ISSET(fdOf(s), &exceptfd))
      return Wait::kException;
    return Wait::kReadable;
  }
}

long receive(Socket s, void* buf, std::size_t len) {
  for (;;) {
    ssize_t n = ::recv(fdOf(s), buf, len, 0);
    if (n < 0 && errno == EINTR)
      continue;
    // Zero passes through unchanged, since it means the peer closed the connection.
    return n < 0 ? -1 : static_cast<long>(n);
  }
}

bool sendAll(Socket s, const void* buf, std::size_t len, bool* reset) {
  const char* p = static_cast<const char*>(buf);
  while (len > 0) {
    // MSG_NOSIGNAL: a closed peer gives EPIPE, not a SIGPIPE that ends us.
    ssize_t n = ::send(fdOf(s), p, len, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0) {
      // Written only on failure; after a successful send the caller's flag keeps its earlier
      // value.
      if (reset != nullptr)
        *reset = n < 0 && (errno == ECONNRESET || errno == ECONNABORTED);
      return false;
    }
    // send may take only part of the data; the rest goes out in the next round.
    p += n;
    len -= static_cast<std::size_t>(n);
  }
  return true;
}

Socket listenLoopback(std::uint16_t port, std::uint16_t* boundPort) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0)
    return kInvalid;
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
  sockaddr_in sa = makeAddress(htonl(INADDR_LOOPBACK), port);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof(sa)) != 0 ||
      ::listen(fd, 4) != 0) {
    ::close(fd);
    return kInvalid;
  }
  // With port 0 the system has picked one, so the real number is read back from the socket.
  socklen_t saLen = sizeof(sa);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &saLen);
  if (boundPort != nullptr)
    *boundPort = ntohs(sa.sin_port);
  return fd;
}

Socket accept(Socket listener, int timeoutMs) {
  // Splits the limit into the two parts select wants: 2500 ms becomes 2 s and 500000 microseconds.
  if (waitReadable(listener, timeoutMs / 1000, (timeoutMs % 1000) * 1000L) !=
      Wait::kReadable)
    return kInvalid;
  int fd;
  do {
    fd = ::accept(fdOf(listener), nullptr, nullptr);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0)
    return kInvalid;
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
  return fd;
}

void closeWithReset(Socket s) {
  if (s == kInvalid)
    return;
  // Lingering switched on with a time of zero makes close drop unsent data and send a reset
  // instead of the usual orderly ending.
  linger lg;
  lg.l_onoff = 1;
  lg.l_linger = 0;
  ::setsockopt(fdOf(s), SOL_SOCKET, SO_LINGER, &lg, sizeof(lg));
  ::close(fdOf(s));
}

// The descriptor stays open, so its number cannot be handed to a new socket while another thread
// still uses it; close must still follow.
void shutdownBoth(Socket s) {
  if (s != kInvalid)
    ::shutdown(fdOf(s), SHUT_RDWR);
}

void sleepMillis(int ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// A deadline already past returns at once, so a caller running late does not wait.
void sleepUntil(std::chrono::steady_clock::time_point deadline) {
  std::this_thread::sleep_until(deadline);
}

bool stdinIsTerminal() { return ::isatty(STDIN_FILENO) != 0; }

}  // namespace sockcompat
