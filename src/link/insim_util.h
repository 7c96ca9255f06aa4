// Small helpers for the packet records, shared by the program, the stand-in
// simulator, the tests and the fuzzers: a zeroed record, a record read from
// a packet's bytes, the four-byte IS_TINY, the text of a char field, two
// camera views compared, and the sizes at which the program sends records.
#ifndef SHOTWRIGHT_INSIM_UTIL_H_
#define SHOTWRIGHT_INSIM_UTIL_H_

#include <cstddef>
#include <cstring>
#include <string>

#include "insim.h"

// A record of type T with every byte zero, to be filled field by field.
template <typename T>
T zeroed() {
  T record;
  std::memset(&record, 0, sizeof(record));
  return record;
}

// Record T read from the first |size| bytes at |bytes|: its bytes past them
// are zero, never left over from anything else.
template <typename T>
T recordFrom(const void* bytes, std::size_t size) {
  T record = zeroed<T>();
  std::memcpy(&record, bytes, size < sizeof(T) ? size : sizeof(T));
  return record;
}

// The IS_TINY with |reqi| and subtype |subt|.
inline IS_TINY makeTiny(byte reqi, byte subt) {
  IS_TINY tiny = zeroed<IS_TINY>();
  tiny.Size = sizeof(IS_TINY);
  tiny.Type = ISP_TINY;
  tiny.ReqI = reqi;
  tiny.SubT = subt;
  return tiny;
}

// Length of the text in the |max| bytes at |field|: up to its zero byte, or
// all |max| when none of them is zero. Nothing past |max| is read.
inline std::size_t textLength(const char* field, std::size_t max) {
  const void* zero = std::memchr(field, 0, max);
  return zero == nullptr
             ? max
             : static_cast<std::size_t>(static_cast<const char*>(zero) - field);
}

// The text in the |max| bytes at |field|, as textLength bounds it.
inline std::string textOf(const char* field, std::size_t max) {
  return std::string(field, textLength(field, max));
}

// True when two camera views show the same: position, heading, pitch, roll
// and field of view alike. ReqI, the viewed car, the camera kind, Time and
// Flags do not count.
inline bool sameView(const IS_CPP& a, const IS_CPP& b) {
  return a.Pos.x == b.Pos.x && a.Pos.y == b.Pos.y && a.Pos.z == b.Pos.z &&
         a.H == b.H && a.P == b.P && a.R == b.R && a.FOV == b.FOV;
}

// The sizes a record has on the wire when the program sends it, from |least|
// to |most| bytes.
struct SizeRange {
  std::size_t least;  // the shortest
  std::size_t most;   // the longest; 0 for a type the program never sends
};

// The whole record for every type the program sends, but IS_BTN and IS_MTC,
// which go cut after their text: an IS_BTN from its bare head on, an IS_MTC
// from its head and the four bytes that hold at least the terminating zero.
inline SizeRange sentSizes(byte type) {
  switch (type) {
    case ISP_ISI:
      return {sizeof(IS_ISI), sizeof(IS_ISI)};
    case ISP_TINY:
      return {sizeof(IS_TINY), sizeof(IS_TINY)};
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

#endif  // SHOTWRIGHT_INSIM_UTIL_H_
