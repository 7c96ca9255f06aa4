// Small helpers for the packet records, shared by the program, the stand-in
// simulator, the tests and the fuzzers: a zeroed record, a record read from
// a packet's bytes, the four-byte IS_TINY, an IS_CPP that sets the view, the
// text of a char field, the simulator's text in a JSON file, two camera
// views compared, and the sizes at which the program sends records.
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
IS_TINY makeTiny(byte reqi, byte subt);

// What an IS_CPP that sets the view says, member by member.
struct CameraSetting {
  Vec pos = {0, 0, 0};  // 1/65536 m
  word heading = 0;     // 65536 to a turn
  word pitch = 0;
  word roll = 0;
  byte viewPLID = 0;   // the car viewed; kViewUnchanged keeps it
  byte inGameCam = 0;  // the in-game camera; kViewUnchanged keeps it
  float fov = 0;       // degrees
  word time = 0;       // the move's length in ms; 0 cuts
  word flags = 0;      // camera state bits
};

// The IS_CPP with |reqi| that sets |setting|.
IS_CPP makeCpp(byte reqi, const CameraSetting& setting);

// Length of the text in the |max| bytes at |field|: up to its zero byte, or
// all |max| when none of them is zero. Nothing past |max| is read.
std::size_t textLength(const char* field, std::size_t max);

// The text in the |max| bytes at |field|, as textLength bounds it.
std::string textOf(const char* field, std::size_t max);

// The simulator's texts (names of replays, players, tracks) are bytes in
// its code page, which need not be UTF-8, and the program's files are JSON,
// whose strings are UTF-8. Every byte is written as the code point of the
// same number (Latin-1 to UTF-8) and read back the same way, which gives
// back every byte string exactly; ASCII reads as it is. This keeps bytes,
// code page switches and colours included; the text a person reads is
// simulatorToUtf8's (race's driver_names.h).
std::string bytesToUtf8(const std::string& bytes);
// The bytes of |text|, valid UTF-8 (the JSON reader refuses anything else),
// read back as bytesToUtf8 wrote them. A text holding a code point above
// U+00FF was not written so; a hand-edited one is kept as its UTF-8 bytes.
std::string utf8ToBytes(const std::string& text);

// True when two camera views show the same: position, heading, pitch, roll
// and field of view alike. ReqI, the viewed car, the camera kind, Time and
// Flags do not count.
bool sameView(const IS_CPP& a, const IS_CPP& b);

// The sizes a record has on the wire when the program sends it, from |least|
// to |most| bytes.
struct SizeRange {
  std::size_t least;  // the shortest
  std::size_t most;   // the longest; 0 for a type the program never sends
};

// The whole record for every type the program sends, but IS_BTN and IS_MTC,
// which go cut after their text: an IS_BTN from its bare head on, an IS_MTC
// from its head and the four bytes that hold at least the terminating zero.
SizeRange sentSizes(byte type);

#endif  // SHOTWRIGHT_INSIM_UTIL_H_
