// SHA-256 with Windows' CNG (bcrypt.dll).
#include <windows.h>
// windows.h first: bcrypt.h needs its types.
#include <bcrypt.h>

#include "sha256.h"

std::array<unsigned char, 32> sha256(std::string_view data) {
  std::array<unsigned char, 32> digest{};
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  if (BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr,
                                  0) != 0)
    return digest;
  BCRYPT_HASH_HANDLE hash = nullptr;
  // With no buffer given for the hash object, CNG allocates it itself, and BCryptDestroyHash
  // releases it.
  bool ok = BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0) == 0;
  // BCryptHashData takes a ULONG: feed a long input in pieces.
  std::string_view rest = data;
  // Empty input skips the loop and is still finished into a proper digest. An input of 2.5 GiB
  // takes three rounds, of 1, 1 and 0.5 GiB.
  while (ok && !rest.empty()) {
    const ULONG piece = static_cast<ULONG>(
        rest.size() < 0x40000000u ? rest.size() : 0x40000000u);
    ok = BCryptHashData(
             hash, reinterpret_cast<PUCHAR>(const_cast<char*>(rest.data())),
             piece, 0) == 0;
    rest.remove_prefix(piece);
  }
  if (ok)
    ok = BCryptFinishHash(hash, digest.data(),
                          static_cast<ULONG>(digest.size()), 0) == 0;
  // The hash goes before the provider it was created from.
  if (hash != nullptr)
    BCryptDestroyHash(hash);
  BCryptCloseAlgorithmProvider(algorithm, 0);
  // Clears whatever a failed finish may have left in the array.
  if (!ok)
    digest.fill(0);
  return digest;
}
