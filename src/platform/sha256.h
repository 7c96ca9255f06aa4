// SHA-256, from the system's own library: nettle on POSIX (sha256_posix.cc),
// Windows' CNG on Windows (sha256_win32.cc), so that the Windows program
// imports only what every Windows ships.
#ifndef SHOTWRIGHT_SHA256_H_
#define SHOTWRIGHT_SHA256_H_

#include <array>
#include <string_view>

// The 32 bytes of the digest of |data|. Never fails: where the system
// cannot hash (never seen), the digest is all zeros, which no peer accepts.
std::array<unsigned char, 32> sha256(std::string_view data);

#endif  // SHOTWRIGHT_SHA256_H_
