// Car reports (IS_MCI) come from the simulator only while this connection
// has asked for them with a non-zero interval: the handshake asks for none.
// Every feature that reads them says here whether it wants them, and the
// interval packet goes out only when the answer to "does anyone want them"
// changes, so features come and go without stopping each other's reports.
#include <algorithm>
#include <cstddef>
#include <cstring>

#include "director.h"

namespace {

unsigned userBit(CarReportUser user) {
  return 1u << static_cast<unsigned>(user);
}

void sendReportInterval(std::uint32_t ms) {
  IS_SMALL small = zeroed<IS_SMALL>();
  small.Size = sizeof(IS_SMALL);
  small.Type = ISP_SMALL;
  small.ReqI = 0;
  small.SubT = SMALL_NLI;
  small.UVal = ms;
  insim.send_packet(&small);
}

}  // namespace

void wantCarReports(CarReportUser user, bool wanted) {
  const bool before = carReportUsers != 0;
  if (wanted)
    carReportUsers |= userBit(user);
  else
    carReportUsers &= ~userBit(user);
  const bool after = carReportUsers != 0;
  if (before != after)
    sendReportInterval(after ? kCarReportIntervalMs : 0);
}

std::size_t currentCarReports(CompCar cars[8]) {
  const byte* packet = static_cast<const byte*>(insim.get_packet());
  if (packet == nullptr)
    return 0;
  // Only the packet's own Size bytes are defined: a record that does not lie
  // wholly inside them is not read, whatever NumC says.
  const std::size_t size = packet[0];
  const std::size_t count =
      std::min<std::size_t>(packet[offsetof(IS_MCI, NumC)], 8);
  std::size_t read = 0;
  for (; read < count; ++read) {
    const std::size_t begin = offsetof(IS_MCI, Info) + read * sizeof(CompCar);
    if (begin + sizeof(CompCar) > size)
      break;
    // Copied out: the receive buffer promises no alignment for int32 fields.
    std::memcpy(&cars[read], packet + begin, sizeof(CompCar));
  }
  return read;
}

void mci_message() {
  if (isPaused)
    return;
  CompCar cars[8];
  const std::size_t count = currentCarReports(cars);
  trackViewedCar(cars, count);
  raceState.carReports(cars, count);
  // A set that ends in this packet goes to the feed's live timing.
  for (std::size_t i = 0; i < count; ++i) {
    if (cars[i].Info & kCciLast) {
      graphicsFeed.live.cars(replayNow(), raceState.latestSet());
      break;
    }
  }
  if (raceScan.running)
    raceScan.logger.carReports(scanTime(), cars, count);
}
