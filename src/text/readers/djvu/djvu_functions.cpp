// The DjVuLibre functions the decoder calls, found in the library on their first call (see
// core/loader/lazy_library.h), so that loading the program does not load DjVuLibre.

#include <libdjvu/ddjvuapi.h>
#include <libdjvu/miniexp.h>

#include "core/loader/lazy_library.h"

namespace {

constexpr tolvo::LazyLibrary kDjvu{"libdjvulibre.so.21", "libdjvulibre21"};

}  // namespace

TOLVO_LAZY_FUNCTION(kDjvu, ddjvu_context_t*, ddjvu_context_create, (const char* programname), (programname))
TOLVO_LAZY_FUNCTION(kDjvu, void, ddjvu_context_release, (ddjvu_context_t * context), (context))
TOLVO_LAZY_FUNCTION(kDjvu, ddjvu_document_t*, ddjvu_document_create,
                    (ddjvu_context_t * context, const char* url, int cache), (context, url, cache))
TOLVO_LAZY_FUNCTION(kDjvu, miniexp_t, ddjvu_document_get_anno, (ddjvu_document_t * document, int compat),
                    (document, compat))
TOLVO_LAZY_FUNCTION(kDjvu, ddjvu_status_t, ddjvu_document_get_fileinfo_imp,
                    (ddjvu_document_t * document, int fileno, ddjvu_fileinfo_t* info, unsigned int infosz),
                    (document, fileno, info, infosz))
TOLVO_LAZY_FUNCTION(kDjvu, int, ddjvu_document_get_filenum, (ddjvu_document_t * document), (document))
TOLVO_LAZY_FUNCTION(kDjvu, miniexp_t, ddjvu_document_get_outline, (ddjvu_document_t * document), (document))
TOLVO_LAZY_FUNCTION(kDjvu, ddjvu_status_t, ddjvu_document_get_pageinfo_imp,
                    (ddjvu_document_t * document, int pageno, ddjvu_pageinfo_t* info, unsigned int infosz),
                    (document, pageno, info, infosz))
TOLVO_LAZY_FUNCTION(kDjvu, int, ddjvu_document_get_pagenum, (ddjvu_document_t * document), (document))
TOLVO_LAZY_FUNCTION(kDjvu, miniexp_t, ddjvu_document_get_pagetext,
                    (ddjvu_document_t * document, int pageno, const char* maxdetail), (document, pageno, maxdetail))
TOLVO_LAZY_FUNCTION(kDjvu, ddjvu_document_type_t, ddjvu_document_get_type, (ddjvu_document_t * document),
                    (document))
TOLVO_LAZY_FUNCTION(kDjvu, ddjvu_job_t*, ddjvu_document_job, (ddjvu_document_t * document), (document))
TOLVO_LAZY_FUNCTION(kDjvu, void, ddjvu_job_release, (ddjvu_job_t * job), (job))
TOLVO_LAZY_FUNCTION(kDjvu, ddjvu_status_t, ddjvu_job_status, (ddjvu_job_t * job), (job))
TOLVO_LAZY_FUNCTION(kDjvu, ddjvu_message_t*, ddjvu_message_peek, (ddjvu_context_t * context), (context))
TOLVO_LAZY_FUNCTION(kDjvu, void, ddjvu_message_pop, (ddjvu_context_t * context), (context))
TOLVO_LAZY_FUNCTION(kDjvu, ddjvu_message_t*, ddjvu_message_wait, (ddjvu_context_t * context), (context))
TOLVO_LAZY_FUNCTION(kDjvu, void, ddjvu_miniexp_release, (ddjvu_document_t * document, miniexp_t expr),
                    (document, expr))
TOLVO_LAZY_FUNCTION(kDjvu, void, ddjvu_stream_close, (ddjvu_document_t * document, int streamid, int stop),
                    (document, streamid, stop))
TOLVO_LAZY_FUNCTION(kDjvu, void, ddjvu_stream_write,
                    (ddjvu_document_t * document, int streamid, const char* data, unsigned long datalen),
                    (document, streamid, data, datalen))
TOLVO_LAZY_FUNCTION(kDjvu, int, miniexp_stringp, (miniexp_t p), (p))
TOLVO_LAZY_FUNCTION(kDjvu, size_t, miniexp_to_lstr, (miniexp_t p, const char** sp), (p, sp))
TOLVO_LAZY_FUNCTION(kDjvu, const char*, miniexp_to_name, (miniexp_t p), (p))
TOLVO_LAZY_FUNCTION(kDjvu, void, ddjvu_message_set_callback,
                    (ddjvu_context_t * context, ddjvu_message_callback_t callback, void* closure),
                    (context, callback, closure))
TOLVO_LAZY_FUNCTION(kDjvu, miniexp_t, miniexp_symbol, (const char* name), (name))
