// The OpenSSL functions the TLS sockets call, found in libssl and libcrypto on their first call
// (see core/loader/lazy_library.h), so that loading the program does not load them.

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>

#include "core/loader/lazy_library.h"

namespace {

constexpr tolvo::LazyLibrary kSsl{"libssl.so.3", "libssl3"};
constexpr tolvo::LazyLibrary kCrypto{"libcrypto.so.3", "libssl3"};

}  // namespace

TOLVO_LAZY_FUNCTION(kSsl, const SSL_METHOD*, TLS_client_method, (void), ())
TOLVO_LAZY_FUNCTION(kSsl, SSL_CTX*, SSL_CTX_new, (const SSL_METHOD* method), (method))
TOLVO_LAZY_FUNCTION(kSsl, void, SSL_CTX_free, (SSL_CTX * context), (context))
TOLVO_LAZY_FUNCTION(kSsl, long, SSL_CTX_ctrl, (SSL_CTX * context, int command, long number, void* pointer),
                    (context, command, number, pointer))
TOLVO_LAZY_FUNCTION(kSsl, int, SSL_CTX_set_default_verify_paths, (SSL_CTX * context), (context))
TOLVO_LAZY_FUNCTION(kSsl, void, SSL_CTX_set_verify, (SSL_CTX * context, int mode, SSL_verify_cb callback),
                    (context, mode, callback))
TOLVO_LAZY_FUNCTION(kSsl, SSL*, SSL_new, (SSL_CTX * context), (context))
TOLVO_LAZY_FUNCTION(kSsl, void, SSL_free, (SSL * session), (session))
TOLVO_LAZY_FUNCTION(kSsl, long, SSL_ctrl, (SSL * session, int command, long number, void* pointer),
                    (session, command, number, pointer))
TOLVO_LAZY_FUNCTION(kSsl, X509_VERIFY_PARAM*, SSL_get0_param, (SSL * session), (session))
TOLVO_LAZY_FUNCTION(kSsl, int, SSL_set1_host, (SSL * session, const char* host), (session, host))
TOLVO_LAZY_FUNCTION(kSsl, void, SSL_set_bio, (SSL * session, BIO* in, BIO* out), (session, in, out))
TOLVO_LAZY_FUNCTION(kSsl, int, SSL_connect, (SSL * session), (session))
TOLVO_LAZY_FUNCTION(kSsl, int, SSL_read, (SSL * session, void* data, int size), (session, data, size))
TOLVO_LAZY_FUNCTION(kSsl, int, SSL_write, (SSL * session, const void* data, int size), (session, data, size))
TOLVO_LAZY_FUNCTION(kSsl, int, SSL_get_error, (const SSL* session, int result), (session, result))
TOLVO_LAZY_FUNCTION(kSsl, long, SSL_get_verify_result, (const SSL* session), (session))

TOLVO_LAZY_FUNCTION(kCrypto, const BIO_METHOD*, BIO_s_mem, (void), ())
TOLVO_LAZY_FUNCTION(kCrypto, BIO*, BIO_new, (const BIO_METHOD* method), (method))
TOLVO_LAZY_FUNCTION(kCrypto, int, BIO_free, (BIO * bio), (bio))
TOLVO_LAZY_FUNCTION(kCrypto, int, BIO_read, (BIO * bio, void* data, int size), (bio, data, size))
TOLVO_LAZY_FUNCTION(kCrypto, int, BIO_write, (BIO * bio, const void* data, int size), (bio, data, size))
TOLVO_LAZY_FUNCTION(kCrypto, void, ERR_clear_error, (void), ())
TOLVO_LAZY_FUNCTION(kCrypto, unsigned long, ERR_get_error, (void), ())
TOLVO_LAZY_FUNCTION(kCrypto, void, ERR_error_string_n, (unsigned long code, char* text, size_t size),
                    (code, text, size))
TOLVO_LAZY_FUNCTION(kCrypto, int, X509_VERIFY_PARAM_set1_ip_asc, (X509_VERIFY_PARAM * check, const char* address),
                    (check, address))
TOLVO_LAZY_FUNCTION(kCrypto, const char*, X509_verify_cert_error_string, (long code), (code))
