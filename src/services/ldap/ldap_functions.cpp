// The libldap and liblber functions the connection calls, found in the libraries on their first
// call (see core/loader/lazy_library.h), so that loading the program does not load them.

#include <ldap.h>

#include "core/loader/lazy_library.h"

namespace {

constexpr tolvo::LazyLibrary kLdap{"libldap-2.5.so.0", "libldap-2.5-0"};
constexpr tolvo::LazyLibrary kLber{"liblber-2.5.so.0", "libldap-2.5-0"};

}  // namespace

TOLVO_LAZY_FUNCTION(kLdap, int, ldap_initialize, (LDAP * *ldp, const char* url), (ldp, url))
TOLVO_LAZY_FUNCTION(kLdap, int, ldap_connect, (LDAP * ld), (ld))
TOLVO_LAZY_FUNCTION(kLdap, int, ldap_set_option, (LDAP * ld, int option, const void* invalue),
                    (ld, option, invalue))
TOLVO_LAZY_FUNCTION(kLdap, int, ldap_get_option, (LDAP * ld, int option, void* outvalue), (ld, option, outvalue))
TOLVO_LAZY_FUNCTION(kLdap, int, ldap_sasl_bind,
                    (LDAP * ld, const char* dn, const char* mechanism, struct berval* cred,
                     LDAPControl** serverctrls, LDAPControl** clientctrls, int* msgidp),
                    (ld, dn, mechanism, cred, serverctrls, clientctrls, msgidp))
TOLVO_LAZY_FUNCTION(kLdap, int, ldap_search_ext,
                    (LDAP * ld, const char* base, int scope, const char* filter, char** attrs, int attrsonly,
                     LDAPControl** serverctrls, LDAPControl** clientctrls, struct timeval* timeout, int sizelimit,
                     int* msgidp),
                    (ld, base, scope, filter, attrs, attrsonly, serverctrls, clientctrls, timeout, sizelimit, msgidp))
TOLVO_LAZY_FUNCTION(kLdap, int, ldap_result,
                    (LDAP * ld, int msgid, int all, struct timeval* timeout, LDAPMessage** result),
                    (ld, msgid, all, timeout, result))
TOLVO_LAZY_FUNCTION(kLdap, int, ldap_msgtype, (LDAPMessage * lm), (lm))
TOLVO_LAZY_FUNCTION(kLdap, int, ldap_msgid, (LDAPMessage * lm), (lm))
TOLVO_LAZY_FUNCTION(kLdap, int, ldap_parse_result,
                    (LDAP * ld, LDAPMessage* res, int* errcodep, char** matcheddnp, char** diagmsgp, char*** referralsp,
                     LDAPControl*** serverctrls, int freeit),
                    (ld, res, errcodep, matcheddnp, diagmsgp, referralsp, serverctrls, freeit))
TOLVO_LAZY_FUNCTION(kLdap, int, ldap_msgfree, (LDAPMessage * lm), (lm))
TOLVO_LAZY_FUNCTION(kLdap, void, ldap_memfree, (void* p), (p))
TOLVO_LAZY_FUNCTION(kLdap, int, ldap_unbind_ext_s, (LDAP * ld, LDAPControl** serverctrls, LDAPControl** clientctrls),
                    (ld, serverctrls, clientctrls))
TOLVO_LAZY_FUNCTION(kLdap, char*, ldap_err2string, (int err), (err))
TOLVO_LAZY_FUNCTION(kLdap, int, ldap_bv2escaped_filter_value, (struct berval * in, struct berval* out), (in, out))
TOLVO_LAZY_FUNCTION(kLber, void, ber_free, (BerElement * ber, int freebuf), (ber, freebuf))
TOLVO_LAZY_FUNCTION(kLber, void, ber_memfree, (void* p), (p))
TOLVO_LAZY_FUNCTION(kLdap, int, ldap_get_dn_ber, (LDAP * ld, LDAPMessage* e, BerElement** berout, struct berval* dn),
                    (ld, e, berout, dn))
TOLVO_LAZY_FUNCTION(kLdap, int, ldap_get_attribute_ber,
                    (LDAP * ld, LDAPMessage* e, BerElement* ber, struct berval* attr, struct berval** vals),
                    (ld, e, ber, attr, vals))
TOLVO_LAZY_FUNCTION(kLber, int, ber_sockbuf_ctrl, (Sockbuf * sb, int opt, void* arg), (sb, opt, arg))
TOLVO_LAZY_FUNCTION(kLber, int, ber_sockbuf_add_io, (Sockbuf * sb, Sockbuf_IO* sbio, int layer, void* arg),
                    (sb, sbio, layer, arg))
TOLVO_LAZY_FUNCTION(kLber, int, ber_sockbuf_remove_io, (Sockbuf * sb, Sockbuf_IO* sbio, int layer), (sb, sbio, layer))
TOLVO_LAZY_FUNCTION(kLber, int, ber_get_option, (void* item, int option, void* outvalue), (item, option, outvalue))
TOLVO_LAZY_FUNCTION(kLdap, struct berval**, ldap_get_values_len, (LDAP * ld, LDAPMessage* entry, const char* target),
                    (ld, entry, target))
TOLVO_LAZY_FUNCTION(kLdap, void, ldap_value_free_len, (struct berval * *vals), (vals))
TOLVO_LAZY_FUNCTION(kLdap, int, ldap_create_page_control,
                    (LDAP * ld, ber_int_t pagesize, struct berval* cookie, int iscritical, LDAPControl** ctrlp),
                    (ld, pagesize, cookie, iscritical, ctrlp))
TOLVO_LAZY_FUNCTION(kLdap, int, ldap_parse_pageresponse_control,
                    (LDAP * ld, LDAPControl* ctrl, ber_int_t* count, struct berval* cookie), (ld, ctrl, count, cookie))
TOLVO_LAZY_FUNCTION(kLdap, LDAPControl*, ldap_control_find,
                    (const char* oid, LDAPControl** ctrls, LDAPControl*** nextctrlp), (oid, ctrls, nextctrlp))
TOLVO_LAZY_FUNCTION(kLdap, void, ldap_control_free, (LDAPControl * ctrl), (ctrl))
TOLVO_LAZY_FUNCTION(kLdap, void, ldap_controls_free, (LDAPControl * *ctrls), (ctrls))
