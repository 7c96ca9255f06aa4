/*
 * Builds the packet records the program sends, moves text between fixed char fields, the
 * simulator's bytes and UTF-8, and gives the sizes a sent record may have. The functions share no
 * state and none depends on an earlier call. Both makers start from a zeroed record, so a field
 * they do not set goes out as zero.
 */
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

// The length is passed explicitly, so a field without a zero byte still gives a bounded string.
std::string textOf(const char* field, std::size_t max) {
  return std::string(field, textLength(field, max));
}

std::string bytesToUtf8(const std::string& bytes) {
  std::string text;
  text.reserve(bytes.size());
  for (char c : bytes) {
    auto b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      text += c;
    } else {
      // A byte from 0x80 up becomes two: 0xE9 gives 0xC0 | 3 = 0xC3, then 0x80 | 0x29 = 0xA9.
      text += static_cast<char>(0xC0 | (b >> 6));
      text += static_cast<char>(0x80 | (b & 0x3F));
    }
  }
  return text;
}

std::string utf8ToBytes(const std::string& text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      bytes += text[i];
    } else if ((b == 0xC2 || b == 0xC3) && i + 1 < text.size()) {
      auto next = static_cast<unsigned char>(text[i + 1]);
      // Joins the pair again: 0xC3 0xA9 gives 0xC0 | 0x29 = 0xE9. Only leads 0xC2 and 0xC3 encode
      // U+0080 to U+00FF.
      bytes += static_cast<char>(((b & 0x03) << 6) | (next & 0x3F));
      ++i;
    } else {
      // The bytes gathered so far are dropped, so the result is never half converted.
      return text;
    }
  }
  return bytes;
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
