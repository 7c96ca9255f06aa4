// Packets as the simulator sends them, built for the end-to-end tests and
// the benchmark driver, and filters and readers over the packets the
// stand-in recorded from the program.
#ifndef SHOTWRIGHT_PACKET_BUILDERS_H_
#define SHOTWRIGHT_PACKET_BUILDERS_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "insim.h"
#include "standin_sim.h"

// The |size| bytes of |record|, as they go on the wire.
std::vector<std::uint8_t> bytesOf(const void* record, std::size_t size);

// A camera view whose fields are all set from |seed|, so that a test can tell
// views apart byte by byte.
IS_CPP makeView(std::uint32_t seed);

// Packets the simulator sends.
bool sendSta(StandInSim& sim, word flags, byte viewPlid, float replaySpeed);
bool sendMso(StandInSim& sim, const std::string& text, byte userType = MSO_O);
// The chat line that sendMso sends, cut after its text.
IS_MSO makeMso(const std::string& text, byte userType = MSO_O);
bool sendBtc(StandInSim& sim, byte clickId, byte cFlags);
// The click report that sendBtc sends, with |reqi|.
IS_BTC makeBtc(byte clickId, byte cFlags, byte reqi = 0);
bool sendCpp(StandInSim& sim, byte reqi, const IS_CPP& view);
bool sendRip(StandInSim& sim, byte reqi, std::uint32_t cTime);

// Filters over recorded packets.
bool isReplayTimeRequest(const SimPacket& p);  // a tick's TINY_RIP
bool isButton(const SimPacket& p);
bool isClear(const SimPacket& p);
bool isCameraSend(const SimPacket& p);  // a saved camera sent back

// The text of a recorded IS_BTN or IS_MSL, up to its zero byte.
std::string buttonText(const SimPacket& p);
std::string messageText(const SimPacket& p);

#endif  // SHOTWRIGHT_PACKET_BUILDERS_H_
