// Car reports (IS_MCI) come from the simulator only while this connection
// has asked for them with a non-zero interval: the handshake asks for none.
// Every feature that reads them says here whether it wants them, and the
// interval packet goes out only when the answer to "does anyone want them"
// changes, so features come and go without stopping each other's reports.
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
