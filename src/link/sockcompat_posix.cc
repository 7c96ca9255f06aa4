/*
 * Implements the socket layer with POSIX calls, along with sleeping and the terminal check. A
 * socket is a file descriptor carried in a Socket, and Fd() turns it back for the system calls.
 * Addresses travel in network byte order as Resolve() yields them, ports in host order until
 * MakeAddress() converts them. Accept() builds on WaitReadable(), and calls that a signal
 * interrupts are mostly retried here rather than reported.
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

namespace sock {

namespace {

int Fd(Socket s) { return static_cast<int>(s); }

sockaddr_in MakeAddress(std::uint32_t addr, std::uint16_t port) {
  sockaddr_in sa;
  std::memset(&sa, 0, sizeof(sa));
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = addr;
  sa.sin_port = htons(port);
  return sa;
}

}  // namespace

// POSIX sockets need no process-wide setup, so starts and cleanups nest without a count.
bool Startup() { return true; }

void Cleanup() {}

Socket OpenTcp() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0)
    return kInvalid;
  // Camera packets are small and must not wait for Nagle's timer.
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
  return fd;
}

Socket OpenUdp() {
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  return fd < 0 ? kInvalid : fd;
}

void Close(Socket s) {
  if (s != kInvalid)
    close(Fd(s));
}

bool Resolve(const char* host, std::uint32_t* addr) {
  addrinfo hints;
  std::memset(&hints, 0, sizeof(hints));
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  // With AF_INET hints the results are IPv4 only, which makes the cast to sockaddr_in valid. The
  // first one is taken, and the list must be freed after the copy.
  if (getaddrinfo(host, nullptr, &hints, &found) == 0 && found != nullptr) {
    *addr = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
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
  int rc;
  do {
    rc = connect(Fd(s), reinterpret_cast<sockaddr*>(&sa), sizeof(sa));
  } while (rc < 0 && errno == EINTR);
  return rc == 0;
}

bool BindAny(Socket s, std::uint16_t port) {
  sockaddr_in sa = MakeAddress(htonl(INADDR_ANY), port);
  return bind(Fd(s), reinterpret_cast<sockaddr*>(&sa), sizeof(sa)) == 0;
}

Wait WaitReadable(Socket s, long seconds, long micros) {
  for (;;) {
    // select() overwrites both sets and may change the timeout, so all are built afresh on each
    // try. An interrupted wait therefore starts again with its full length.
    fd_set readfd;
    fd_set exceptfd;
    FD_ZERO(&readfd);
    FD_ZERO(&exceptfd);
    FD_SET(Fd(s), &readfd);
    FD_SET(Fd(s), &exceptfd);
    timeval timeout;
    timeout.tv_sec = seconds;
    timeout.tv_usec = micros;
    // Negative |seconds| waits without limit; zero for both parts only polls.
    int rc = select(Fd(s) + 1, &readfd, nullptr, &exceptfd,
                    seconds < 0 ? nullptr : &timeout);
    if (rc < 0 && errno == EINTR)
      continue;
    if (rc < 0)
      return Wait::kError;
    if (rc == 0)
      return Wait::kTimeout;
    // Tested before readability, so a socket that is both reports kException.
    if (FD_ISSET(Fd(s), &exceptfd))
      return Wait::kException;
    return Wait::kReadable;
  }
}

// Returns the bytes read, which may be fewer than |len|, 0 when a TCP peer has closed its side, or
// -1 on an error.
long Receive(Socket s, void* buf, std::size_t len) {
  for (;;) {
    ssize_t n = recv(Fd(s), buf, len, 0);
    if (n < 0 && errno == EINTR)
      continue;
    return n < 0 ? -1 : static_cast<long>(n);
  }
}

bool SendAll(Socket s, const void* buf, std::size_t len) {
  const char* p = static_cast<const char*>(buf);
  while (len > 0) {
    // MSG_NOSIGNAL: a closed peer gives EPIPE, not a SIGPIPE that ends us.
    ssize_t n = send(Fd(s), p, len, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return false;
    // send() may take only part: after 300 of 1000 bytes the next try starts at byte 300 with 700
    // left.
    p += n;
    len -= static_cast<std::size_t>(n);
  }
  return true;
}

Socket ListenLoopback(std::uint16_t port, std::uint16_t* bound_port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0)
    return kInvalid;
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
  sockaddr_in sa = MakeAddress(htonl(INADDR_LOOPBACK), port);
  if (bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof(sa)) != 0 ||
      listen(fd, 4) != 0) {
    close(fd);
    return kInvalid;
  }
  // With |port| 0 the system picks a free port, so the real number has to be read back.
  socklen_t sa_len = sizeof(sa);
  getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &sa_len);
  if (bound_port != nullptr)
    *bound_port = ntohs(sa.sin_port);
  return fd;
}

Socket Accept(Socket listener, int timeout_ms) {
  // Splits the milliseconds for select(): 1500 becomes 1 second and 500000 microseconds.
  if (WaitReadable(listener, timeout_ms / 1000, (timeout_ms % 1000) * 1000L) !=
      Wait::kReadable)
    return kInvalid;
  int fd;
  do {
    fd = accept(Fd(listener), nullptr, nullptr);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0)
    return kInvalid;
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
  return fd;
}

void CloseWithReset(Socket s) {
  if (s == kInvalid)
    return;
  // Lingering on with a time of zero makes close() drop unsent data and reset the TCP connection
  // instead of ending it in order.
  linger lg;
  lg.l_onoff = 1;
  lg.l_linger = 0;
  setsockopt(Fd(s), SOL_SOCKET, SO_LINGER, &lg, sizeof(lg));
  close(Fd(s));
}

// Ends traffic both ways but keeps the descriptor, which still has to go through Close().
void ShutdownBoth(Socket s) {
  if (s != kInvalid)
    shutdown(Fd(s), SHUT_RDWR);
}

void SleepMillis(int ms) {
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void SleepUntil(std::chrono::steady_clock::time_point deadline) {
  std::this_thread::sleep_until(deadline);
}

bool StdinIsTerminal() { return isatty(STDIN_FILENO) != 0; }

}  // namespace sock
