#include "insim_util.h"

IS_TINY makeTiny(byte reqi, byte subt) {
  IS_TINY tiny = zeroed<IS_TINY>();
  tiny.Size = sizeof(IS_TINY);
  tiny.Type = ISP_TINY;
  tiny.ReqI = reqi;
  tiny.SubT = subt;
  return tiny;
}

IS_CPP makeCpp(byte reqi, const CameraSetting& setting) {
  IS_CPP cpp = zeroed<IS_CPP>();
  cpp.Size = sizeof(IS_CPP);
  cpp.Type = ISP_CPP;
  cpp.ReqI = reqi;
  cpp.Zero = 0;
  cpp.Pos = setting.pos;
  cpp.H = setting.heading;
  cpp.P = setting.pitch;
  cpp.R = setting.roll;
  cpp.ViewPLID = setting.viewPLID;
  cpp.InGameCam = setting.inGameCam;
  cpp.FOV = setting.fov;
  cpp.Time = setting.time;
  cpp.Flags = setting.flags;
  return cpp;
}

std::size_t textLength(const char* field, std::size_t max) {
  const void* zero = std::memchr(field, 0, max);
  return zero == nullptr
             ? max
             : static_cast<std::size_t>(static_cast<const char*>(zero) - field);
}

std::string textOf(const char* field, std::size_t max) {
  return std::string(field, textLength(field, max));
}

bool sameView(const IS_CPP& a, const IS_CPP& b) {
  return a.Pos.x == b.Pos.x && a.Pos.y == b.Pos.y && a.Pos.z == b.Pos.z &&
         a.H == b.H && a.P == b.P && a.R == b.R && a.FOV == b.FOV;
}

SizeRange sentSizes(byte type) {
  switch (type) {
    case ISP_ISI:
      return {sizeof(IS_ISI), sizeof(IS_ISI)};
    case ISP_TINY:
      return {sizeof(IS_TINY), sizeof(IS_TINY)};
    case ISP_SMALL:
      return {sizeof(IS_SMALL), sizeof(IS_SMALL)};
    case ISP_SCC:
      return {sizeof(IS_SCC), sizeof(IS_SCC)};
    case ISP_CPP:
      return {sizeof(IS_CPP), sizeof(IS_CPP)};
    case ISP_RIP:
      return {sizeof(IS_RIP), sizeof(IS_RIP)};
    case ISP_BFN:
      return {sizeof(IS_BFN), sizeof(IS_BFN)};
    case ISP_MSL:
      return {sizeof(IS_MSL), sizeof(IS_MSL)};
    case ISP_BTN:
      return {offsetof(IS_BTN, Text), sizeof(IS_BTN)};
    case ISP_MTC:
      return {offsetof(IS_MTC, Text) + 4, sizeof(IS_MTC)};
    default:
      return {0, 0};
  }
}
