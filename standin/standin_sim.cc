/*
 * Runs one program's connection at a time, with a reader thread that turns the byte stream into
 * packets. accept() stores the socket and starts readLoop(), which cuts out whole packets and
 * passes each to deliver(); that records it, wakes the waiting methods, answers the handshake and
 * calls the responder. mu_ covers the recorded packets and state flags, while send_mu_ covers
 * writes and changes of conn_, so a slow write does not hold up the waiters. To serve another
 * program, call dropConnection() before the next accept().
 */
#include "standin_sim.h"

#include <algorithm>

namespace {

// How long the reader waits for data before it checks whether to stop.
constexpr long kReaderPollMicros = 50 * 1000;

}  // namespace

StandInSim::StandInSim()
    : socket_layer_(sockcompat::startup()),
      handshake_(versionPacket("0.7F", INSIM_VERSION)) {}

StandInSim::~StandInSim() {
  // The reader uses conn_ without a lock, so it has to end before the socket is closed. The socket
  // layer is shut down last, after both sockets.
  stopReader();
  sockcompat::close(conn_);
  sockcompat::close(listener_);
  if (socket_layer_)
    sockcompat::cleanup();
}

std::vector<std::uint8_t> StandInSim::versionPacket(const char* version,
                                                    word insim_ver) {
  IS_VER ver;
  std::memset(&ver, 0, sizeof(ver));
  ver.Size = sizeof(IS_VER);
  ver.Type = ISP_VER;
  ver.ReqI = 1;
  // The copy stops at the field's size, and the memset above supplies the zero bytes after a
  // shorter text. A version that fills the field has no closing zero.
  std::memcpy(ver.Version, version,
              std::min(std::strlen(version), sizeof(ver.Version)));
  std::memcpy(ver.Product, "S3", 2);
  ver.InSimVer = insim_ver;
  const std::uint8_t* p = reinterpret_cast<const std::uint8_t*>(&ver);
  return std::vector<std::uint8_t>(p, p + sizeof(ver));
}

bool StandInSim::listen(std::uint16_t port) {
  listener_ = sockcompat::listenLoopback(port, &port_);
  return listener_ != sockcompat::kInvalid;
}

bool StandInSim::accept(int timeout_ms) { return accept(timeout_ms, nullptr); }

bool StandInSim::accept(int timeout_ms,
                        const std::function<void()>& on_accepted) {
  if (listener_ == sockcompat::kInvalid)
    return false;
  sockcompat::Socket conn = sockcompat::accept(listener_, timeout_ms);
  if (conn == sockcompat::kInvalid)
    return false;
  {
    // send() may already be trying from another thread.
    std::lock_guard<std::mutex> lock(send_mu_);
    conn_ = conn;
  }
  {
    std::lock_guard<std::mutex> lock(mu_);
    connected_ = true;
  }
  // No lock is held here and connected_ is already true, so the callback may call send() or
  // connected().
  if (on_accepted)
    on_accepted();
  // Assigning to a std::thread that is still joinable terminates the process, even if its function
  // has returned. dropConnection() joins the old reader first.
  reader_ = std::thread(&StandInSim::readLoop, this);
  return true;
}

void StandInSim::setRecording(bool on) {
  std::lock_guard<std::mutex> lock(mu_);
  recording_ = on;
}

bool StandInSim::refuseNewcomer(int timeout_ms) {
  if (listener_ == sockcompat::kInvalid)
    return false;
  sockcompat::Socket newcomer = sockcompat::accept(listener_, timeout_ms);
  if (newcomer == sockcompat::kInvalid)
    return false;
  sockcompat::close(newcomer);
  return true;
}

void StandInSim::dropConnection() {
  // The reader must be joined before stopping_ is cleared below, or it could miss the request and
  // run on. Recorded packets, the handshake reply and the responder carry over to the next
  // program.
  stopReader();
  {
    std::lock_guard<std::mutex> lock(send_mu_);
    sockcompat::close(conn_);
    conn_ = sockcompat::kInvalid;
  }
  std::lock_guard<std::mutex> lock(mu_);
  stopping_ = false;
  peer_closed_ = false;
  protocol_error_ = false;
  connected_ = false;
}

bool StandInSim::connected() const {
  std::lock_guard<std::mutex> lock(mu_);
  return connected_;
}

void StandInSim::setHandshakeReply(const std::vector<std::uint8_t>& bytes) {
  std::lock_guard<std::mutex> lock(mu_);
  handshake_ = bytes;
}

void StandInSim::setResponder(Responder responder) {
  std::lock_guard<std::mutex> lock(mu_);
  responder_ = std::move(responder);
}

bool StandInSim::send(const void* data, std::size_t len) {
  std::lock_guard<std::mutex> lock(send_mu_);
  if (conn_ == sockcompat::kInvalid)
    return false;
  return sockcompat::sendAll(conn_, data, len);
}

bool StandInSim::sendChunked(const std::vector<std::uint8_t>& bytes,
                             const std::vector<std::size_t>& chunk_sizes,
                             int pause_ms) {
  std::size_t at = 0;
  for (std::size_t i = 0; at < bytes.size(); ++i) {
    // Bytes beyond the listed chunks go out in one last write: 10 bytes with chunks {3, 4} are
    // sent as 3, 4 and 3. The lock is taken for each chunk, so another thread's send() can fall
    // between two of them.
    std::size_t n = i < chunk_sizes.size() ? chunk_sizes[i] : bytes.size() - at;
    n = std::min(n, bytes.size() - at);
    if (i > 0 && pause_ms > 0)
      sockcompat::sleepMillis(pause_ms);
    if (!send(bytes.data() + at, n))
      return false;
    at += n;
  }
  return true;
}

void StandInSim::closeConnection() {
  std::lock_guard<std::mutex> lock(send_mu_);
  sockcompat::shutdownBoth(conn_);
}

void StandInSim::resetConnection() {
  // This leaves stopping_ set, so a reader started later would return at once unless
  // dropConnection() clears it first.
  stopReader();
  std::lock_guard<std::mutex> lock(send_mu_);
  sockcompat::closeWithReset(conn_);
  conn_ = sockcompat::kInvalid;
}

std::vector<SimPacket> StandInSim::packets() const {
  std::lock_guard<std::mutex> lock(mu_);
  return packets_;
}

std::size_t StandInSim::packetCount() const {
  std::lock_guard<std::mutex> lock(mu_);
  return packets_.size();
}

void StandInSim::clearPackets() {
  std::lock_guard<std::mutex> lock(mu_);
  packets_.clear();
}

long StandInSim::waitFor(const std::function<bool(const SimPacket&)>& pred,
                         int timeout_ms, std::size_t from) const {
  std::unique_lock<std::mutex> lock(mu_);
  long found = -1;
  std::size_t next = from;
  // The position is kept between wake-ups, so the scan resumes where it left off. pred runs with
  // mu_ held and must not call methods that lock it, such as packets() or connected().
  cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] {
    for (; next < packets_.size(); ++next) {
      if (pred(packets_[next])) {
        found = static_cast<long>(next);
        return true;
      }
    }
    return false;
  });
  return found;
}

bool StandInSim::waitForCount(std::size_t count, int timeout_ms) const {
  std::unique_lock<std::mutex> lock(mu_);
  return cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                      [&] { return packets_.size() >= count; });
}

bool StandInSim::waitForPeerClose(int timeout_ms) const {
  std::unique_lock<std::mutex> lock(mu_);
  return cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                      [&] { return peer_closed_; });
}

bool StandInSim::peerClosed() const {
  std::lock_guard<std::mutex> lock(mu_);
  return peer_closed_;
}

bool StandInSim::protocolError() const {
  std::lock_guard<std::mutex> lock(mu_);
  return protocol_error_;
}

void StandInSim::stopReader() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    stopping_ = true;
  }
  // A responder may end the connection from the reader thread itself, which
  // cannot join itself; it stops at its next turn and is joined later.
  if (reader_.joinable() && reader_.get_id() != std::this_thread::get_id())
    reader_.join();
}

void StandInSim::deliver(const SimPacket& packet) {
  std::vector<std::uint8_t> handshake;
  Responder responder;
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (recording_)
      packets_.push_back(packet);
    // Both are copied so that they can be used after the lock is released; a responder that calls
    // packets() or setResponder() would otherwise deadlock on mu_.
    handshake = handshake_;
    responder = responder_;
  }
  cv_.notify_all();
  if (packet.type() == ISP_ISI && packet.reqi() != 0 && !handshake.empty())
    send(handshake);
  if (responder)
    responder(*this, packet);
}

void StandInSim::readLoop() {
  // A packet is at most 255 bytes, so at most 254 unfinished bytes are carried over and at least
  // 770 stay free. receive() is thus never asked for zero bytes, whose result of 0 would look like
  // the end of the stream.
  std::uint8_t buf[1024];
  std::size_t held = 0;
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(mu_);
      if (stopping_)
        return;
    }
    sockcompat::Wait wait =
        sockcompat::waitReadable(conn_, 0, kReaderPollMicros);
    if (wait == sockcompat::Wait::kTimeout)
      continue;
    long got = wait == sockcompat::Wait::kReadable
                   ? sockcompat::receive(conn_, buf + held, sizeof(buf) - held)
                   : -1;
    // A failed wait or read counts as the peer closing, just like an orderly end of stream.
    if (got <= 0) {
      {
        std::lock_guard<std::mutex> lock(mu_);
        peer_closed_ = true;
      }
      cv_.notify_all();
      return;
    }
    held += static_cast<std::size_t>(got);

    std::size_t at = 0;
    while (held - at >= 1) {
      std::size_t size = buf[at];
      // A size of 0 would never move the position forward, and after a bad size the next packet's
      // start is unknown, so reading ends here.
      if (size < 4) {
        {
          std::lock_guard<std::mutex> lock(mu_);
          protocol_error_ = true;
        }
        cv_.notify_all();
        return;
      }
      if (held - at < size)
        break;
      SimPacket packet;
      packet.bytes.assign(buf + at, buf + at + size);
      packet.received = std::chrono::steady_clock::now();
      deliver(packet);
      at += size;
    }
    // The start of an unfinished packet moves to the front: with 6 bytes held and a 4-byte packet
    // delivered, 2 remain. The ranges may overlap, which memcpy does not allow.
    std::memmove(buf, buf + at, held - at);
    held -= at;
  }
}
