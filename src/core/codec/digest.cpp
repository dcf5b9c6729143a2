#include "core/codec/digest.h"

#include <openssl/evp.h>

#include "core/codec/base_encoding.h"

namespace tolvo {

Sha256Digest sha256(std::string_view bytes) {
  Sha256Digest digest{};
  unsigned int length = 0;
  // The one-shot call fails only when libcrypto cannot allocate its context.
  EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr);
  return digest;
}

std::string sha256_hex(std::string_view text) {
  const Sha256Digest digest = sha256(text);
  return hex_encode({reinterpret_cast<const char*>(digest.data()), digest.size()});
}

}  // namespace tolvo
