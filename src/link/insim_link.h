// InsimLink is the program's one link to the simulator: a TCP connection
// with the InSim handshake, framing of the byte stream into whole packets,
// keep-alive answers, and sends serialised under a mutex so that two threads
// may send through it.
//
// Threads: one thread receives (next_packet, peek_packet, get_packet and the
// UDP receive operations); any thread may call send_packet. No operation
// prints anything or throws; failures are negative return values.
#ifndef SHOTWRIGHT_INSIM_LINK_H_
#define SHOTWRIGHT_INSIM_LINK_H_

#include <atomic>
#include <cstdint>
#include <mutex>

#include "insim.h"
#include "sockcompat.h"

// A receive buffer with its fill count.
struct packBuffer {
  char buffer[512];     // received bytes, from the front
  std::uint32_t bytes;  // number of valid bytes at the front of buffer
};

class InsimLink {
 public:
  InsimLink();
  ~InsimLink() = default;

  InsimLink(const InsimLink&) = delete;
  InsimLink& operator=(const InsimLink&) = delete;

  // Connects to |addr|:|port|, opens a UDP channel beside it when |udpport| is
  // not 0, and sends IS_ISI. When |pack_ver| is not null it asks for the
  // simulator's version and waits for the IS_VER, copied into |pack_ver|.
  // Returns 0 when connected and greeted, -1 on any failure, with nothing
  // left open.
  int init(const char* addr, word port, const char* product, const char* admin,
           IS_VER* pack_ver, byte prefix, word flags, word interval,
           word udpport);

  // Sends TINY_CLOSE and releases everything. Returns -1, leaving the link
  // open, when the close cannot be sent.
  int isclose();

  // Waits for the next whole packet that is not a keep-alive; keep-alives are
  // answered here. Returns 0 when a packet is ready, -1 on a socket failure
  // or a Size byte below 4, -2 when the simulator closed the connection.
  // Once a send has met the simulator's reset of the connection, it hands
  // out nothing more: it reads away what the socket still holds, which came
  // before the reset and can no longer be answered, and returns -1 or -2 as
  // the stream's end gives.
  // REQUIRES: the receiving thread.
  int next_packet();

  // Type byte of the current packet.
  char peek_packet() const;

  // The current packet, valid until the next call of next_packet; null until
  // a packet has arrived. Only its first Size bytes are defined.
  void* get_packet();

  // Sends the record |s_packet|. IS_MTC and IS_BTN are cut after their text
  // and their Size is written into the caller's record; others go out with
  // the Size the caller wrote. Returns 0 when written, -1 when the text does
  // not fit its field (nothing sent) or the write failed.
  int send_packet(void* s_packet);

  // UDP receiving, used only when init opened the UDP channel.
  int udp_next_packet();
  char udp_peek_packet() const;
  void* udp_get_packet();

 private:
  // Readiness-wait limit, armed afresh for every wait.
  struct Interval {
    long sec;
    long usec;
  };

  // Closes the sockets and releases the socket layer; used on the ways out
  // of init and by isclose.
  void releaseAll();
  // Removes the packet at the front of lbuf.
  void dropFrontPacket();
  // Reads and drops everything up to the end of the stream; returns -2 at
  // its end, -1 on a failure.
  int discardToTheEnd();

  sockcompat::Socket sock =
      sockcompat::kInvalid;  // TCP connection to the simulator
  sockcompat::Socket sockudp =
      sockcompat::kInvalid;            // UDP socket, when one is used
  byte using_udp;                      // 1 once the UDP socket is open
  packBuffer lbuf;                     // TCP bytes: current packet first
  char packet[512];                    // copy of the current packet
  Interval select_timeout = {5, 0};    // limit of every readiness wait
  packBuffer udp_lbuf;                 // UDP receive buffer
  char udp_packet[512];                // copy of the current UDP packet
  std::mutex ismutex;                  // held by send_packet for a send
  std::atomic<bool> peerReset{false};  // a send met the simulator's reset
};

#endif  // SHOTWRIGHT_INSIM_LINK_H_
