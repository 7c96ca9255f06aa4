// The Windows side of the platform layer: Winsock 2.2 sockets, sleeps with
// millisecond precision, and a console that receives the program's lines
// byte for byte. Nothing else in the program includes a Windows header.
#include <winsock2.h>
#include <ws2tcpip.h>
// After winsock2.h, which must come before windows.h.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "sockcompat.h"

// Windows 10 1803 and later; older headers do not name it.
#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace sockcompat {

namespace {

SOCKET handleOf(Socket s) { return static_cast<SOCKET>(s); }

Socket fromHandle(SOCKET h) {
  return h == INVALID_SOCKET ? kInvalid : static_cast<Socket>(h);
}

sockaddr_in makeAddress(std::uint32_t addr, std::uint16_t port) {
  sockaddr_in sa;
  std::memset(&sa, 0, sizeof(sa));
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = addr;
  sa.sin_port = htons(port);
  return sa;
}

// The console log leaves in binary mode: each line ends in "\n" alone, as on
// other platforms, where the C runtime's text mode would write "\r\n" into
// a pipe or a file. A console shows both alike. Buffering needs nothing:
// std::endl flushes down to the C runtime, whose buffer for a pipe or file
// holds a line only until the next flush, as on other platforms. Set up here,
// before main, because every program that talks InSim links this file.
struct BinaryStdout {
  BinaryStdout() { _setmode(_fileno(stdout), _O_BINARY); }
} binaryStdout;

}  // namespace

bool startup() {
  WSADATA data;
  if (::WSAStartup(MAKEWORD(2, 2), &data) != 0)
    return false;
  // A Winsock that cannot offer 2.2 still counts the start; undo it.
  if (LOBYTE(data.wVersion) != 2 || HIBYTE(data.wVersion) != 2) {
    ::WSACleanup();
    return false;
  }
  return true;
}

void cleanup() { ::WSACleanup(); }

Socket openTcp() {
  SOCKET h = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (h != INVALID_SOCKET) {
    BOOL one = TRUE;
    ::setsockopt(h, IPPROTO_TCP, TCP_NODELAY,
                 reinterpret_cast<const char*>(&one), sizeof(one));
  }
  return fromHandle(h);
}

Socket openUdp() {
  return fromHandle(::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP));
}

void close(Socket s) {
  if (s != kInvalid)
    ::closesocket(handleOf(s));
}

bool resolve(const char* host, std::uint32_t* addr) {
  addrinfo hints;
  std::memset(&hints, 0, sizeof(hints));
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
  return ::connect(handleOf(s), reinterpret_cast<sockaddr*>(&sa), sizeof(sa)) ==
         0;
}

bool listenerMayReuseAddress() { return false; }

bool bindAny(Socket s, std::uint16_t port) {
  sockaddr_in sa = makeAddress(htonl(INADDR_ANY), port);
  return ::bind(handleOf(s), reinterpret_cast<sockaddr*>(&sa), sizeof(sa)) == 0;
}

Wait waitReadable(Socket s, long seconds, long micros) {
  fd_set readfd;
  fd_set exceptfd;
  FD_ZERO(&readfd);
  FD_ZERO(&exceptfd);
  FD_SET(handleOf(s), &readfd);
  FD_SET(handleOf(s), &exceptfd);
  timeval timeout;
  timeout.tv_sec = seconds;
  timeout.tv_usec = micros;
  int rc = ::select(0, &readfd, nullptr, &exceptfd,
                    seconds < 0 ? nullptr : &timeout);
  if (rc == SOCKET_ERROR)
    return Wait::kError;
  if (rc == 0)
    return Wait::kTimeout;
  if (FD_ISSET(handleOf(s), &exceptfd))
    return Wait::kException;
  return Wait::kReadable;
}

long receive(Socket s, void* buf, std::size_t len) {
  int want = len > INT_MAX ? INT_MAX : static_cast<int>(len);
  int n = ::recv(handleOf(s), static_cast<char*>(buf), want, 0);
  if (n != SOCKET_ERROR)
    return n;
  // A datagram longer than |buf| fills it and fails with WSAEMSGSIZE, where
  // BSD sockets return the truncated datagram: do as they do.
  if (::WSAGetLastError() == WSAEMSGSIZE)
    return want;
  return -1;
}

bool sendAll(Socket s, const void* buf, std::size_t len, bool* reset) {
  const char* p = static_cast<const char*>(buf);
  while (len > 0) {
    // Winsock has no SIGPIPE: a send to a closed peer just fails.
    int chunk = len > INT_MAX ? INT_MAX : static_cast<int>(len);
    int n = ::send(handleOf(s), p, chunk, 0);
    if (n == SOCKET_ERROR || n == 0) {
      if (reset != nullptr) {
        int error = n == SOCKET_ERROR ? ::WSAGetLastError() : 0;
        *reset = error == WSAECONNRESET || error == WSAECONNABORTED;
      }
      return false;
    }
    p += n;
    len -= static_cast<std::size_t>(n);
  }
  return true;
}

Socket listenLoopback(std::uint16_t port, std::uint16_t* boundPort) {
  SOCKET h = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (h == INVALID_SOCKET)
    return kInvalid;
  // No socket option on purpose. SO_REUSEADDR would let a second listener
  // share the port, and SO_EXCLUSIVEADDRUSE refuses the bind while closed
  // connections of the port linger in TIME_WAIT, which would fail the next
  // run on the same port. Windows' default refuses a second listener and
  // allows the rebind.
  sockaddr_in sa = makeAddress(htonl(INADDR_LOOPBACK), port);
  if (::bind(h, reinterpret_cast<sockaddr*>(&sa), sizeof(sa)) != 0 ||
      ::listen(h, 4) != 0) {
    ::closesocket(h);
    return kInvalid;
  }
  int saLen = sizeof(sa);
  ::getsockname(h, reinterpret_cast<sockaddr*>(&sa), &saLen);
  if (boundPort != nullptr)
    *boundPort = ntohs(sa.sin_port);
  return fromHandle(h);
}

Socket accept(Socket listener, int timeoutMs) {
  if (waitReadable(listener, timeoutMs / 1000, (timeoutMs % 1000) * 1000L) !=
      Wait::kReadable)
    return kInvalid;
  SOCKET h = ::accept(handleOf(listener), nullptr, nullptr);
  if (h != INVALID_SOCKET) {
    BOOL one = TRUE;
    ::setsockopt(h, IPPROTO_TCP, TCP_NODELAY,
                 reinterpret_cast<const char*>(&one), sizeof(one));
  }
  return fromHandle(h);
}

void closeWithReset(Socket s) {
  if (s == kInvalid)
    return;
  linger lg;
  lg.l_onoff = 1;
  lg.l_linger = 0;
  ::setsockopt(handleOf(s), SOL_SOCKET, SO_LINGER,
               reinterpret_cast<const char*>(&lg), sizeof(lg));
  ::closesocket(handleOf(s));
}

void shutdownBoth(Socket s) {
  if (s != kInvalid)
    ::shutdown(handleOf(s), SD_BOTH);
}

namespace {

// Windows sleeps in steps of the system timer, about 15.6 ms unless a
// program asks for finer, which would turn a 25 ms sleep into 31 ms. Two ways
// to finer sleeps, tried in this order:
//  - a high-resolution waitable timer (Windows 10 1803 and later), one per
//    sleeping thread; it changes nothing for the rest of the system;
//  - otherwise a 1 ms system timer period, asked for once through winmm.dll
//    and given back at exit. winmm.dll is loaded only then, so that the .exe
//    itself imports nothing beyond KERNEL32, msvcrt and WS2_32.

class HighResolutionTimer {
 public:
  HighResolutionTimer()
      : handle_(::CreateWaitableTimerExW(nullptr, nullptr,
                                         CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                         TIMER_ALL_ACCESS)) {}
  ~HighResolutionTimer() {
    if (handle_ != nullptr)
      ::CloseHandle(handle_);
  }
  HighResolutionTimer(const HighResolutionTimer&) = delete;
  HighResolutionTimer& operator=(const HighResolutionTimer&) = delete;

  // Waits |length|. Returns false, without waiting, when this Windows has no
  // high-resolution timer.
  bool wait(std::chrono::nanoseconds length) {
    if (handle_ == nullptr)
      return false;
    LARGE_INTEGER due;
    // Negative: relative, in units of 100 ns, rounded up.
    due.QuadPart = -((length.count() + 99) / 100);
    if (!::SetWaitableTimer(handle_, &due, 0, nullptr, nullptr, FALSE))
      return false;
    return ::WaitForSingleObject(handle_, INFINITE) == WAIT_OBJECT_0;
  }

 private:
  HANDLE handle_;  // the thread's timer; null when none could be made
};

// Holds the system timer at a 1 ms period from the first fallback sleep to
// the process's exit.
class TimerPeriod {
 public:
  typedef UINT(WINAPI* PeriodFunction)(UINT);

  TimerPeriod() {
    winmm_ = ::LoadLibraryW(L"winmm.dll");
    if (winmm_ == nullptr)
      return;
    begin_ = function("timeBeginPeriod");
    end_ = function("timeEndPeriod");
    if (begin_ != nullptr && end_ != nullptr)
      held_ = begin_(1) == 0;  // TIMERR_NOERROR
  }
  ~TimerPeriod() {
    // winmm.dll stays loaded until the process ends.
    if (held_)
      end_(1);
  }
  TimerPeriod(const TimerPeriod&) = delete;
  TimerPeriod& operator=(const TimerPeriod&) = delete;

 private:
  PeriodFunction function(const char* name) {
    // Through void(*)(), the one function pointer type that GCC lets any
    // other be cast to and from without a warning.
    return reinterpret_cast<PeriodFunction>(
        reinterpret_cast<void (*)()>(::GetProcAddress(winmm_, name)));
  }

  HMODULE winmm_ = nullptr;         // winmm.dll, loaded at run time
  PeriodFunction begin_ = nullptr;  // timeBeginPeriod
  PeriodFunction end_ = nullptr;    // timeEndPeriod
  bool held_ = false;               // the 1 ms period was granted
};

void waitAtLeast(std::chrono::nanoseconds length) {
  thread_local HighResolutionTimer timer;
  if (timer.wait(length))
    return;
  static TimerPeriod period;
  auto ms = std::chrono::ceil<std::chrono::milliseconds>(length).count();
  ::Sleep(static_cast<DWORD>(ms));
}

}  // namespace

void sleepMillis(int ms) {
  if (ms <= 0)
    return;
  sleepUntil(std::chrono::steady_clock::now() + std::chrono::milliseconds(ms));
}

void sleepUntil(std::chrono::steady_clock::time_point deadline) {
  // A wait may end a little early by the timer's rounding; wait again for
  // the rest, so the sleep never ends before |deadline|.
  for (;;) {
    auto now = std::chrono::steady_clock::now();
    if (now >= deadline)
      return;
    waitAtLeast(deadline - now);
  }
}

bool stdinIsTerminal() { return _isatty(_fileno(stdin)) != 0; }

}  // namespace sockcompat
