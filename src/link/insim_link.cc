#include "insim_link.h"

#include <algorithm>
#include <cstring>

#include "insim_util.h"

namespace {

constexpr std::uint32_t kBufferSize = 512;
// How long a read waits at a time before it looks whether a send has met
// the simulator's reset, in microseconds.
constexpr long kResetCheckUs = 200000;

}  // namespace

InsimLink::InsimLink() : using_udp(0) {
  std::memset(&lbuf, 0, sizeof(lbuf));
  std::memset(&udp_lbuf, 0, sizeof(udp_lbuf));
  std::memset(packet, 0, sizeof(packet));
  std::memset(udp_packet, 0, sizeof(udp_packet));
}

void InsimLink::releaseAll() {
  if (using_udp == 1)
    sockcompat::close(sockudp);
  sockcompat::close(sock);
  sockcompat::cleanup();
}

int InsimLink::init(const char* addr, word port, const char* product,
                    const char* admin, IS_VER* pack_ver, byte prefix,
                    word flags, word interval, word udpport) {
  if (!sockcompat::startup())
    return -1;

  sock = sockcompat::openTcp();
  if (sock == sockcompat::kInvalid) {
    sockcompat::cleanup();
    return -1;
  }

  std::uint32_t address = 0;
  if (!sockcompat::resolve(addr, &address) ||
      !sockcompat::connect(sock, address, port)) {
    sockcompat::close(sock);
    sock = sockcompat::kInvalid;
    sockcompat::cleanup();
    return -1;
  }

  if (udpport != 0) {
    sockudp = sockcompat::openUdp();
    if (sockudp == sockcompat::kInvalid) {
      sockcompat::close(sock);
      sock = sockcompat::kInvalid;
      sockcompat::cleanup();
      return -1;
    }
    // A failed bind shows up as silence on the channel, not as an error here.
    sockcompat::bindAny(sockudp, udpport);
    if (!sockcompat::connect(sockudp, address, port)) {
      sockcompat::close(sockudp);
      sockcompat::close(sock);
      sockudp = sock = sockcompat::kInvalid;
      sockcompat::cleanup();
      return -1;
    }
    using_udp = 1;
  }

  IS_ISI isi = zeroed<IS_ISI>();
  isi.Size = sizeof(IS_ISI);
  isi.Type = ISP_ISI;
  isi.ReqI = pack_ver != nullptr ? 1 : 0;
  isi.UDPPort = udpport;
  isi.Flags = flags;
  isi.Prefix = prefix;
  isi.Interval = interval;
  std::memcpy(isi.IName, product, textLength(product, sizeof(isi.IName) - 1));
  std::memcpy(isi.Admin, admin, textLength(admin, sizeof(isi.Admin)));

  if (send_packet(&isi) < 0) {
    releaseAll();
    return -1;
  }

  select_timeout = {5, 0};

  if (pack_ver == nullptr)
    return 0;

  if (next_packet() < 0 || peek_packet() != ISP_VER) {
    if (isclose() < 0)
      releaseAll();
    return -1;
  }
  std::memcpy(pack_ver, packet, sizeof(IS_VER));
  return 0;
}

int InsimLink::isclose() {
  IS_TINY close = makeTiny(0, TINY_CLOSE);
  if (send_packet(&close) < 0)
    return -1;
  releaseAll();
  return 0;
}

void InsimLink::dropFrontPacket() {
  std::uint32_t size = static_cast<byte>(lbuf.buffer[0]);
  if (lbuf.bytes == 0 || lbuf.bytes < size)
    return;
  // Move what follows the packet to the front and clear the tail, so that
  // an empty buffer starts with a zero Size byte.
  std::uint32_t rest = lbuf.bytes - size;
  std::memmove(lbuf.buffer, lbuf.buffer + size, rest);
  std::memset(lbuf.buffer + rest, 0, lbuf.bytes - rest);
  lbuf.bytes = rest;
}

int InsimLink::discardToTheEnd() {
  std::memset(&lbuf, 0, sizeof(lbuf));
  char scratch[kBufferSize];
  for (;;) {
    sockcompat::Wait wait = sockcompat::waitReadable(sock, 0, kResetCheckUs);
    // Under Wine a socket whose reset a send took may never show the end:
    // a quiet moment after the reset is the end.
    if (wait == sockcompat::Wait::kTimeout)
      return -1;
    if (wait != sockcompat::Wait::kReadable)
      return -1;
    long got = sockcompat::receive(sock, scratch, sizeof(scratch));
    if (got == 0)
      return -2;
    if (got < 0)
      return -1;
  }
}

int InsimLink::next_packet() {
  for (;;) {
    // A send has met the simulator's reset. What is still to read came
    // before the reset, and the kernel hands it out before it reports the
    // reset: handing it on would keep the program answering into a dead
    // connection, for seconds after a flood under Wine.
    if (peerReset)
      return discardToTheEnd();
    dropFrontPacket();

    std::uint32_t size = static_cast<byte>(lbuf.buffer[0]);
    // A packet of fewer than four bytes has no type and would stall the
    // framing: the stream is broken.
    if (lbuf.bytes > 0 && size < 4)
      return -1;
    while (lbuf.bytes == 0 || lbuf.bytes < size) {
      // The timer thread's send may meet the reset while this waits: under
      // Wine the wait then never wakes, since the send took the socket's
      // error. So the wait is cut in slices, and the reset checked after
      // each.
      sockcompat::Wait wait = sockcompat::waitReadable(
          sock, 0,
          std::min<long>(kResetCheckUs,
                         select_timeout.sec * 1000000L + select_timeout.usec));
      if (wait == sockcompat::Wait::kTimeout) {
        if (peerReset)
          return discardToTheEnd();
        continue;
      }
      if (wait != sockcompat::Wait::kReadable)
        return -1;
      long got = sockcompat::receive(sock, lbuf.buffer + lbuf.bytes,
                                     kBufferSize - lbuf.bytes);
      if (got == 0)
        return -2;
      if (got < 0)
        return -1;
      lbuf.bytes += static_cast<std::uint32_t>(got);
      size = static_cast<byte>(lbuf.buffer[0]);
      if (size < 4)
        return -1;
    }

    std::memcpy(packet, lbuf.buffer, size);

    const IS_TINY* tiny = reinterpret_cast<const IS_TINY*>(packet);
    if (tiny->Type != ISP_TINY || tiny->SubT != TINY_NONE)
      return 0;

    IS_TINY reply = makeTiny(0, TINY_NONE);
    if (send_packet(&reply) < 0)
      return -1;
  }
}

char InsimLink::peek_packet() const { return packet[1]; }

void* InsimLink::get_packet() { return packet[1] == 0 ? nullptr : packet; }

int InsimLink::send_packet(void* s_packet) {
  std::lock_guard<std::mutex> lock(ismutex);
  byte* bytes = static_cast<byte*>(s_packet);
  switch (bytes[1]) {
    case ISP_MTC: {
      IS_MTC* mtc = static_cast<IS_MTC*>(s_packet);
      std::size_t len = textLength(mtc->Text, sizeof(mtc->Text));
      if (len >= sizeof(mtc->Text))
        return -1;
      // Cut after the group of four bytes that holds the terminating zero.
      mtc->Size = static_cast<byte>(12 + 4 * (len / 4));
      break;
    }
    case ISP_BTN: {
      IS_BTN* btn = static_cast<IS_BTN*>(s_packet);
      std::size_t len = textLength(btn->Text, sizeof(btn->Text));
      if (len >= sizeof(btn->Text))
        return -1;
      // Rounded up to whole groups of four; a text whose length is a
      // multiple of four goes without its terminating zero.
      btn->Size = static_cast<byte>(12 + (len + 3) / 4 * 4);
      break;
    }
    default:
      break;
  }
  bool reset = false;
  if (sockcompat::sendAll(sock, s_packet, bytes[0], &reset))
    return 0;
  if (reset)
    peerReset = true;
  return -1;
}

int InsimLink::udp_next_packet() {
  std::memset(&udp_lbuf, 0, sizeof(udp_lbuf));
  while (udp_lbuf.bytes == 0) {
    sockcompat::Wait wait = sockcompat::waitReadable(
        sockudp, select_timeout.sec, select_timeout.usec);
    if (wait == sockcompat::Wait::kTimeout)
      continue;
    if (wait != sockcompat::Wait::kReadable)
      return -1;
    long got = sockcompat::receive(sockudp, udp_lbuf.buffer, kBufferSize);
    if (got < 0)
      return -1;
    udp_lbuf.bytes += static_cast<std::uint32_t>(got);
  }
  // Bytes past the end of a datagram shorter than its Size byte come from
  // the cleared buffer, so they are zero, never stale.
  std::memcpy(udp_packet, udp_lbuf.buffer,
              static_cast<byte>(udp_lbuf.buffer[0]));
  return 0;
}

char InsimLink::udp_peek_packet() const { return udp_packet[1]; }

void* InsimLink::udp_get_packet() { return udp_packet; }
