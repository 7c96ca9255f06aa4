// StandInSim plays the simulator's end of an InSim connection over a real
// loopback socket, for tests, benchmarks and demonstrations where no
// simulator can run.
//
// It listens on 127.0.0.1, accepts one program, frames and records every
// packet the program sends, answers the handshake with an IS_VER, and sends
// whatever bytes the caller scripts, in whatever chunks the caller chooses.
// A responder callback, run on the reader thread for each received packet,
// lets a caller model more of the simulator (replay clock, camera, cars).
//
// Thread safety: every public method may be called from any thread.
#ifndef SHOTWRIGHT_STANDIN_SIM_H_
#define SHOTWRIGHT_STANDIN_SIM_H_

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "insim.h"
#include "insim_util.h"
#include "sockcompat.h"

// One packet received from the program, as it came off the wire.
struct SimPacket {
  std::vector<std::uint8_t> bytes;                 // Size bytes, whole
  std::chrono::steady_clock::time_point received;  // when framing ended

  std::uint8_t size() const { return bytes.empty() ? 0 : bytes[0]; }
  std::uint8_t type() const { return bytes.size() < 2 ? 0 : bytes[1]; }
  std::uint8_t reqi() const { return bytes.size() < 3 ? 0 : bytes[2]; }
  // Byte 3: SubT, UCID, Sound or Zero, depending on the record.
  std::uint8_t byte3() const { return bytes.size() < 4 ? 0 : bytes[3]; }

  // The packet viewed as record T; bytes past the packet's end read as zero.
  template <typename T>
  T as() const {
    return recordFrom<T>(bytes.data(), bytes.size());
  }

  // The text of the char field of |capacity| bytes at |offset|, up to its
  // zero byte, within the packet's bytes.
  std::string text(std::size_t offset, std::size_t capacity) const {
    if (bytes.size() <= offset)
      return "";
    std::size_t inPacket = bytes.size() - offset;
    return textOf(reinterpret_cast<const char*>(bytes.data()) + offset,
                  capacity < inPacket ? capacity : inPacket);
  }

  bool isTiny(std::uint8_t subt) const {
    return type() == ISP_TINY && byte3() == subt;
  }
};

class StandInSim {
 public:
  typedef std::function<void(StandInSim& sim, const SimPacket& packet)>
      Responder;

  StandInSim();
  ~StandInSim();

  StandInSim(const StandInSim&) = delete;
  StandInSim& operator=(const StandInSim&) = delete;

  // Listens on 127.0.0.1:|port|; 0 picks a free port. Returns false when the
  // port cannot be had.
  bool listen(std::uint16_t port);
  std::uint16_t port() const { return port_; }

  // Waits at most |timeout_ms| for the program to connect, then starts the
  // reader thread. Returns false when nobody connected.
  bool accept(int timeout_ms);
  // The same, running |on_accepted| once the program is accepted and before
  // any of its packets is read, so that what it says about the connection
  // comes before anything the responder says.
  bool accept(int timeout_ms, const std::function<void()>& on_accepted);

  // What the handshake is answered with. By default an IS_ISI asking for the
  // version gets an IS_VER with Version "0.7F", Product "S3", InSimVer 5.
  // |bytes| empty means: send nothing.
  void setHandshakeReply(const std::vector<std::uint8_t>& bytes);
  static std::vector<std::uint8_t> versionPacket(const char* version,
                                                 word insim_ver);

  // Called on the reader thread for every packet the program sends, after it
  // is recorded and after the built-in handshake answer.
  void setResponder(Responder responder);

  // Sends raw bytes. Returns false when no program is connected or the write
  // fails.
  bool send(const void* data, std::size_t len);
  bool send(const std::vector<std::uint8_t>& bytes) {
    return send(bytes.data(), bytes.size());
  }
  // Sends a packet record at the size written in its Size byte.
  template <typename T>
  bool sendRecord(const T& record) {
    return send(&record, reinterpret_cast<const std::uint8_t*>(&record)[0]);
  }
  // Sends |bytes| as the given chunks, one write each, |pause_ms| apart, so
  // that the program's reads see the stream cut where the caller chose.
  bool sendChunked(const std::vector<std::uint8_t>& bytes,
                   const std::vector<std::size_t>& chunk_sizes, int pause_ms);

  // Ends the connection: orderly (the program reads end of stream), or with
  // a reset.
  void closeConnection();
  void resetConnection();

  // Everything received so far, in order.
  std::vector<SimPacket> packets() const;
  std::size_t packetCount() const;
  void clearPackets();

  // Waits until a received packet at index |from| or later matches |pred|.
  // Returns its index, or -1 after |timeout_ms|.
  long waitFor(const std::function<bool(const SimPacket&)>& pred,
               int timeout_ms, std::size_t from = 0) const;
  // Waits until at least |count| packets have been received.
  bool waitForCount(std::size_t count, int timeout_ms) const;

  // Waits until the program has closed its end of the connection.
  bool waitForPeerClose(int timeout_ms) const;
  bool peerClosed() const;

  // True when the program sent a Size byte below 4, after which the reader
  // stops.
  bool protocolError() const;

  // A long-running stand-in (the shotwright-sim program) serves one program
  // after another on the same listening socket.

  // Whether received packets are kept for packets() and waitFor(). On by
  // default; a long session that only needs the responder turns it off so
  // that memory stays flat.
  void setRecording(bool on);
  // Accepts a connection waiting on the listener, if one arrives within
  // |timeout_ms|, and closes it at once. Returns true when one was refused.
  // Used while a program is connected so that a second one never mixes in.
  bool refuseNewcomer(int timeout_ms);
  // Ends the current connection, if any, and forgets its end-of-stream and
  // protocol-error state, so that accept() can take the next program.
  // REQUIRES: not called from the responder (it joins the reader thread).
  void dropConnection();
  // True between a successful accept() and dropConnection().
  bool connected() const;

 private:
  void readLoop();
  void deliver(const SimPacket& packet);
  void stopReader();

  sockcompat::Socket listener_ = sockcompat::kInvalid;  // listening socket
  sockcompat::Socket conn_ = sockcompat::kInvalid;      // the accepted program
  std::uint16_t port_ = 0;                              // port listened on
  bool socket_layer_ = false;                           // Startup() succeeded

  mutable std::mutex mu_;                // guards everything below
  mutable std::condition_variable cv_;   // signalled on each change
  std::vector<SimPacket> packets_;       // received packets, in order
  std::vector<std::uint8_t> handshake_;  // answer to IS_ISI with ReqI
  Responder responder_;                  // caller's model, may be empty
  bool peer_closed_ = false;             // the program closed its end
  bool protocol_error_ = false;          // a Size byte below 4 arrived
  bool stopping_ = false;                // the reader must end
  bool recording_ = true;                // packets_ grows on each packet
  bool connected_ = false;               // conn_ holds an accepted program

  std::mutex send_mu_;  // serialises writes to conn_
  std::thread reader_;  // runs readLoop
};

#endif  // SHOTWRIGHT_STANDIN_SIM_H_
