// A bare InSim client for the stand-in's tests: it plays the program's end
// of the connection over a real socket, sending records and reading framed
// packets with a time limit, so a test never hangs on a missing answer.
#ifndef SHOTWRIGHT_STANDIN_TEST_CLIENT_H_
#define SHOTWRIGHT_STANDIN_TEST_CLIENT_H_

#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "insim.h"
#include "insim_util.h"
#include "sockcompat.h"

class TestClient {
 public:
  typedef std::vector<std::uint8_t> Bytes;

  TestClient() : started_(sockcompat::startup()) {}
  ~TestClient() {
    sockcompat::close(s_);
    if (started_)
      sockcompat::cleanup();
  }
  TestClient(const TestClient&) = delete;
  TestClient& operator=(const TestClient&) = delete;

  bool connect(std::uint16_t port) {
    std::uint32_t addr = 0;
    if (!sockcompat::resolve("127.0.0.1", &addr))
      return false;
    s_ = sockcompat::openTcp();
    return s_ != sockcompat::kInvalid && sockcompat::connect(s_, addr, port);
  }

  // Sends the IS_ISI a director sends, asking for the version.
  bool hello(const char* name = "Shotwright!") {
    IS_ISI isi = zeroed<IS_ISI>();
    isi.Size = sizeof(isi);
    isi.Type = ISP_ISI;
    isi.ReqI = 1;
    isi.Flags = 100;
    isi.Prefix = '!';
    std::strncpy(isi.IName, name, sizeof(isi.IName) - 1);
    return sendRecord(isi);
  }

  bool sendBytes(const Bytes& bytes) {
    return sockcompat::sendAll(s_, bytes.data(), bytes.size());
  }
  template <typename T>
  bool sendRecord(const T& record) {
    return sockcompat::sendAll(
        s_, &record, reinterpret_cast<const std::uint8_t*>(&record)[0]);
  }
  bool sendTiny(byte subt, byte reqi) {
    return sendRecord(makeTiny(reqi, subt));
  }

  // The next whole packet within |timeout_ms|; empty on time-out or close.
  Bytes next(int timeout_ms) {
    auto deadline = std::chrono::steady_clock::now() +
                    std::chrono::milliseconds(timeout_ms);
    for (;;) {
      if (!held_.empty() && held_[0] >= 4 && held_.size() >= held_[0]) {
        Bytes packet(held_.begin(), held_.begin() + held_[0]);
        held_.erase(held_.begin(), held_.begin() + held_[0]);
        return packet;
      }
      auto left = std::chrono::duration_cast<std::chrono::microseconds>(
                      deadline - std::chrono::steady_clock::now())
                      .count();
      if (left <= 0)
        return Bytes();
      if (sockcompat::waitReadable(s_, left / 1000000, left % 1000000) !=
          sockcompat::Wait::kReadable)
        return Bytes();
      std::uint8_t buf[1024];
      long got = sockcompat::receive(s_, buf, sizeof(buf));
      if (got <= 0) {
        closed_ = true;
        return Bytes();
      }
      held_.insert(held_.end(), buf, buf + got);
    }
  }

  // The next packet that matches |pred| within |timeout_ms|, skipping
  // others; empty when none came.
  Bytes nextMatching(const std::function<bool(const Bytes&)>& pred,
                     int timeout_ms) {
    auto deadline = std::chrono::steady_clock::now() +
                    std::chrono::milliseconds(timeout_ms);
    for (;;) {
      int left = static_cast<int>(
          std::chrono::duration_cast<std::chrono::milliseconds>(
              deadline - std::chrono::steady_clock::now())
              .count());
      if (left <= 0)
        return Bytes();
      Bytes p = next(left);
      if (p.empty() || pred(p))
        return p;
    }
  }
  Bytes nextOfType(byte type, int timeout_ms) {
    return nextMatching([type](const Bytes& p) { return p[1] == type; },
                        timeout_ms);
  }

  // True once the stand-in has ended the connection (a read saw its end).
  bool closedWithin(int timeout_ms) {
    auto deadline = std::chrono::steady_clock::now() +
                    std::chrono::milliseconds(timeout_ms);
    while (!closed_ && std::chrono::steady_clock::now() < deadline)
      next(50);
    return closed_;
  }

  void close() {
    sockcompat::close(s_);
    s_ = sockcompat::kInvalid;
  }

  template <typename T>
  static T As(const Bytes& bytes) {
    return recordFrom<T>(bytes.data(), bytes.size());
  }

 private:
  bool started_;
  sockcompat::Socket s_ = sockcompat::kInvalid;
  Bytes held_;
  bool closed_ = false;
};

#endif  // SHOTWRIGHT_STANDIN_TEST_CLIENT_H_
