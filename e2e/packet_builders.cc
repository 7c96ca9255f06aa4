#include "packet_builders.h"

#include <cstring>

#include "insim_ids.h"
#include "insim_util.h"

std::vector<std::uint8_t> bytesOf(const void* record, std::size_t size) {
  const std::uint8_t* p = static_cast<const std::uint8_t*>(record);
  return std::vector<std::uint8_t>(p, p + size);
}

// Seed 51 gives Pos.X 51 * 65536 + 1, H 151 and FOV 41. The casts keep only the low bits, so
// ViewPLID repeats after 256 seeds, and FOV after 50.
IS_CPP makeView(std::uint32_t seed) {
  IS_CPP view = zeroed<IS_CPP>();
  view.Size = sizeof(IS_CPP);
  view.Type = ISP_CPP;
  view.Pos = {static_cast<std::int32_t>(seed * 65536 + 1),
              static_cast<std::int32_t>(seed * 65536 + 2),
              static_cast<std::int32_t>(seed * 65536 + 3)};
  view.H = static_cast<word>(seed + 100);
  view.P = static_cast<word>(seed + 200);
  view.R = static_cast<word>(seed + 300);
  view.ViewPLID = static_cast<byte>(seed);
  view.InGameCam = 4;
  view.FOV = 40.0f + static_cast<float>(seed % 50);
  view.Time = 1234;  // a reply's own Time; a camera sent back replaces it
  view.Flags = 0x2000;
  return view;
}

bool sendSta(StandInSim& sim, word flags, byte viewPlid, float replaySpeed) {
  IS_STA sta = zeroed<IS_STA>();
  sta.Size = sizeof(IS_STA);
  sta.Type = ISP_STA;
  sta.ReplaySpeed = replaySpeed;
  sta.Flags = flags;
  sta.ViewPLID = viewPlid;
  return sim.sendRecord(sta);
}

bool sendMso(StandInSim& sim, const std::string& text, byte userType) {
  return sim.sendRecord(makeMso(text, userType));
}

IS_MSO makeMso(const std::string& text, byte userType) {
  IS_MSO mso = zeroed<IS_MSO>();
  // At most one byte less than Msg holds is copied, so the zeroed record always leaves a
  // terminating zero.
  std::size_t len =
      text.size() < sizeof(mso.Msg) - 1 ? text.size() : sizeof(mso.Msg) - 1;
  // The 8 bytes before the text, then the text with at least one zero, rounded up to a multiple of
  // 4: 7 characters give 16, 8 give 20.
  mso.Size = static_cast<byte>(8 + (len + 4) / 4 * 4);
  mso.Type = ISP_MSO;
  mso.UserType = userType;
  std::memcpy(mso.Msg, text.data(), len);
  return mso;
}

bool sendBtc(StandInSim& sim, byte clickId, byte cFlags) {
  return sim.sendRecord(makeBtc(clickId, cFlags));
}

IS_BTC makeBtc(byte clickId, byte cFlags, byte reqi) {
  IS_BTC btc = zeroed<IS_BTC>();
  btc.Size = sizeof(IS_BTC);
  btc.Type = ISP_BTC;
  btc.ReqI = reqi;
  btc.ClickID = clickId;
  btc.CFlags = cFlags;
  return btc;
}

bool sendCpp(StandInSim& sim, byte reqi, const IS_CPP& view) {
  // Works on a copy, so the caller's view keeps its own ReqI.
  IS_CPP cpp = view;
  cpp.Size = sizeof(IS_CPP);
  cpp.Type = ISP_CPP;
  cpp.ReqI = reqi;
  return sim.sendRecord(cpp);
}

bool sendRip(StandInSim& sim, byte reqi, std::uint32_t cTime) {
  IS_RIP rip = zeroed<IS_RIP>();
  rip.Size = sizeof(IS_RIP);
  rip.Type = ISP_RIP;
  rip.ReqI = reqi;
  rip.Paused = 0;
  rip.CTime = cTime;
  rip.TTime = 360000;
  return sim.sendRecord(rip);
}

bool isReplayTimeRequest(const SimPacket& p) {
  return p.isTiny(TINY_RIP) && p.reqi() == kReplayTimeReqI;
}

bool isButton(const SimPacket& p) { return p.type() == ISP_BTN; }

bool isClear(const SimPacket& p) {
  return p.type() == ISP_BFN && p.byte3() == BFN_CLEAR;
}

bool isCameraSend(const SimPacket& p) {
  return p.type() == ISP_CPP && p.reqi() == kSavedCameraReqI;
}

// Does not check the packet's type; combine it with isButton where other packets could match.
std::string buttonText(const SimPacket& p) {
  return p.text(offsetof(IS_BTN, Text), sizeof(IS_BTN::Text));
}

std::string messageText(const SimPacket& p) {
  return p.text(offsetof(IS_MSL, Msg), sizeof(IS_MSL::Msg));
}
