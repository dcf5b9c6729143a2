// The libarchive and CHM library functions the archive readers call, found in the libraries on
// their first call (see core/loader/lazy_library.h), so that loading the program loads neither.

#include <cstdarg>
#include <cstdio>

#include <archive.h>
#include <archive_entry.h>
#include <chm_lib.h>

#include "core/loader/lazy_library.h"

namespace {

constexpr tolvo::LazyLibrary kArchive{"libarchive.so.13", "libarchive13"};
constexpr tolvo::LazyLibrary kChm{"libchm.so.1", "libchm1"};

}  // namespace

TOLVO_LAZY_FUNCTION(kArchive, __LA_MODE_T, archive_entry_filetype, (archive_entry * entry), (entry))
TOLVO_LAZY_FUNCTION(kArchive, int, archive_entry_is_encrypted, (archive_entry * entry), (entry))
TOLVO_LAZY_FUNCTION(kArchive, const char*, archive_entry_hardlink, (archive_entry * entry), (entry))
TOLVO_LAZY_FUNCTION(kArchive, const char*, archive_entry_pathname, (archive_entry * entry), (entry))
TOLVO_LAZY_FUNCTION(kArchive, const char*, archive_entry_pathname_utf8, (archive_entry * entry), (entry))
TOLVO_LAZY_FUNCTION(kArchive, la_int64_t, archive_entry_size, (archive_entry * entry), (entry))
TOLVO_LAZY_FUNCTION(kArchive, int, archive_entry_size_is_set, (archive_entry * entry), (entry))
TOLVO_LAZY_FUNCTION(kArchive, int, archive_entry_sparse_count, (archive_entry * entry), (entry))
TOLVO_LAZY_FUNCTION(kArchive, const char*, archive_error_string, (archive * a), (a))
TOLVO_LAZY_FUNCTION(kArchive, la_ssize_t, archive_read_data, (archive * a, void* buffer, size_t size),
                    (a, buffer, size))
TOLVO_LAZY_FUNCTION(kArchive, int, archive_read_free, (archive * a), (a))
TOLVO_LAZY_FUNCTION(kArchive, archive*, archive_read_new, (void), ())
TOLVO_LAZY_FUNCTION(kArchive, int, archive_read_next_header, (archive * a, archive_entry** entry), (a, entry))
TOLVO_LAZY_FUNCTION(kArchive, int, archive_read_open,
                    (archive * a, void* client, archive_open_callback* opener, archive_read_callback* reader,
                     archive_close_callback* closer),
                    (a, client, opener, reader, closer))
TOLVO_LAZY_FUNCTION(kArchive, int, archive_read_open_filename, (archive * a, const char* filename, size_t block),
                    (a, filename, block))
TOLVO_LAZY_FUNCTION(kArchive, int, archive_read_open_memory, (archive * a, const void* buffer, size_t size),
                    (a, buffer, size))
TOLVO_LAZY_FUNCTION(kArchive, int, archive_read_support_format_7zip, (archive * a), (a))
TOLVO_LAZY_FUNCTION(kArchive, int, archive_read_support_format_empty, (archive * a), (a))
TOLVO_LAZY_FUNCTION(kArchive, int, archive_read_support_format_gnutar, (archive * a), (a))
TOLVO_LAZY_FUNCTION(kArchive, int, archive_read_support_format_rar, (archive * a), (a))
TOLVO_LAZY_FUNCTION(kArchive, int, archive_read_support_format_rar5, (archive * a), (a))
TOLVO_LAZY_FUNCTION(kArchive, int, archive_read_support_format_tar, (archive * a), (a))

// The message is formatted here and handed on whole.
extern "C" void archive_set_error(archive* a, int error, const char* format, ...) {
    using Function = void (*)(archive*, int, const char*, ...);
    static const auto resolved = reinterpret_cast<Function>(tolvo::lazy_function(kArchive, "archive_set_error"));
    char message[1024];
    va_list values;
    va_start(values, format);
    std::vsnprintf(message, sizeof message, format, values);
    va_end(values);
    resolved(a, error, "%s", message);
}

TOLVO_LAZY_FUNCTION(kChm, chmFile*, chm_open, (const char* filename), (filename))
TOLVO_LAZY_FUNCTION(kChm, void, chm_close, (chmFile * h), (h))
TOLVO_LAZY_FUNCTION(kChm, int, chm_enumerate, (chmFile * h, int what, CHM_ENUMERATOR e, void* context),
                    (h, what, e, context))
TOLVO_LAZY_FUNCTION(kChm, LONGINT64, chm_retrieve_object,
                    (chmFile * h, chmUnitInfo* ui, unsigned char* buf, LONGUINT64 addr, LONGINT64 len),
                    (h, ui, buf, addr, len))
