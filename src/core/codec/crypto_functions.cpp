// The OpenSSL functions the digests and request signatures call, found in libcrypto on their
// first call (see core/loader/lazy_library.h), so that loading the program does not load it.

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include "core/loader/lazy_library.h"

namespace {

constexpr tolvo::LazyLibrary kCrypto{"libcrypto.so.3", "libssl3"};

}  // namespace

TOLVO_LAZY_FUNCTION(kCrypto, const EVP_MD*, EVP_sha256, (void), ())
TOLVO_LAZY_FUNCTION(kCrypto, int, EVP_Digest,
                    (const void* data, size_t count, unsigned char* md, unsigned int* size, const EVP_MD* type,
                     ENGINE* impl),
                    (data, count, md, size, type, impl))
TOLVO_LAZY_FUNCTION(kCrypto, unsigned char*, HMAC,
                    (const EVP_MD* evp_md, const void* key, int key_len, const unsigned char* data, size_t data_len,
                     unsigned char* md, unsigned int* md_len),
                    (evp_md, key, key_len, data, data_len, md, md_len))
