// Drivers' names as the simulator writes them, and as a person types them
// to name a driver.
#ifndef SHOTWRIGHT_DRIVER_NAMES_H_
#define SHOTWRIGHT_DRIVER_NAMES_H_

#include <string>
#include <string_view>

// |name| with the colour codes ^0 to ^9 removed.
std::string withoutColours(const std::string& name);
// |text| without colour codes, its ASCII letters in lower case: the key
// under which two names are the same name.
std::string lowerWithoutColours(const std::string& text);
// True when |typed|, without the blanks around it, is a part of
// |playerName|, ASCII letters in either case. Both are names as a person
// reads them (simulatorToUtf8, below): what the user typed decoded as the
// player's name is. Colour codes are left out of both all the same, as in a
// name written by hand. An empty |typed| matches nothing.
bool nameMatches(const std::string& typed, const std::string& playerName);

// The simulator's texts (players' names, the replay's name, chat) are bytes
// in Windows code pages, switched inside the text: ^L 1252 (where every
// text begins), ^G 1253, ^C 1251, ^J 932, ^E 1250, ^T 1254, ^B 1257,
// ^H 950, ^S 936, ^K 949, each lasting to the next. The escapes ^v ^a ^c
// ^d ^s ^q ^t ^l ^r ^h ^^ stand for | * : \ / ? " < > # ^, and ^0 to ^9
// are colours. The code pages are the system's own (platform's
// CodePageConverter), read once per page into tables.
//
// Not to be confused with bytesToUtf8 and utf8ToBytes (link's
// insim_util.h), which keep raw bytes in a JSON file by writing each byte
// as the code point of its number, so that they read back exactly: those
// are a storage of bytes; these are the text a person reads.

// |bytes| from the simulator as the UTF-8 text that a person reads on its
// screen: each code page decoded (in a double-byte page the byte after a
// lead byte belongs to its character, even a '^'), the escapes replaced,
// the colours left out. Any bytes give valid UTF-8 and the whole text: a
// byte or pair its page does not define (or defines only as a control
// character U+0080 to U+009F or a private-use character, Windows' stand-ins
// for undefined bytes) becomes U+FFFD, as does a lead byte that ends the
// text, cut inside its character. A '^' before anything but a code page,
// an escape or a colour is itself, as on the screen.
std::string simulatorToUtf8(std::string_view bytes);

// The way back: the bytes that show |text| (UTF-8) on the simulator's
// screen as written. Latin-1 (1252) where it holds a character; else the
// page in use if it does (ASCII is alike in every page), else the first of
// ^L ^G ^C ^J ^E ^T ^B ^H ^S ^K that does, switched in. The characters
// above that have escapes are written as their escapes, so that '^' is
// never read as a code. A character no page holds, and each byte of
// |text| that is not UTF-8, becomes '?'. The bytes begin in Latin-1 and
// end in the page the last character needed: encode a whole text, not
// pieces to be joined.
std::string utf8ToSimulator(std::string_view text);

// The same for a part of a text that other bytes follow, such as a name
// within a message: Latin-1 switched back in at its end when it left it, so
// that what follows reads as it would without it.
std::string utf8ToSimulatorPart(std::string_view text);

// The bytes that show |text|, a message Shotwright wrote for the
// simulator's screen (UTF-8, with the simulator's colour codes in it), as
// written: its ASCII as it is, so that ^1 stays a colour and "/" a "/",
// and each run of other characters as utf8ToSimulatorPart writes it. A
// name that may hold '^' or an escaped character goes in as
// utf8ToSimulatorPart writes it instead.
std::string messageToSimulator(std::string_view text);

// True when |driver|, a driver's name as a plan holds it, is the name of
// the player whose name the simulator sends as |playerName|: the name as a
// person reads it (simulatorToUtf8), or as plans wrote it before they held
// that: the bytes without colour codes, each byte the character of its
// number (bytesToUtf8).
bool sameDriver(const std::string& driver, const std::string& playerName);

#endif  // SHOTWRIGHT_DRIVER_NAMES_H_
