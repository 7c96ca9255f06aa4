// SHA-256 with nettle.
#include <nettle/sha2.h>

#include "sha256.h"

std::array<unsigned char, 32> sha256(std::string_view data) {
  // Stops the build should nettle's digest size ever differ from the 32 bytes that the array holds
  // and sha256_digest fills.
  static_assert(SHA256_DIGEST_SIZE == 32);
  sha256_ctx context;
  sha256_init(&context);
  sha256_update(&context, data.size(),
                reinterpret_cast<const std::uint8_t*>(data.data()));
  std::array<unsigned char, 32> digest{};
  sha256_digest(&context, digest.size(), digest.data());
  return digest;
}
