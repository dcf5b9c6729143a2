// The libfyaml functions the YAML readers call, found in the library on their first call (see
// core/loader/lazy_library.h), so that loading the program does not load libfyaml.

#include <libfyaml.h>

#include "core/loader/lazy_library.h"

namespace {

constexpr tolvo::LazyLibrary kFyaml{"libfyaml.so.0", "libfyaml0"};

}  // namespace

TOLVO_LAZY_FUNCTION(kFyaml, void, fy_diag_cfg_default, (fy_diag_cfg * cfg), (cfg))
TOLVO_LAZY_FUNCTION(kFyaml, fy_diag*, fy_diag_create, (const fy_diag_cfg* cfg), (cfg))
TOLVO_LAZY_FUNCTION(kFyaml, void, fy_diag_destroy, (fy_diag * diag), (diag))
TOLVO_LAZY_FUNCTION(kFyaml, void, fy_diag_set_collect_errors, (fy_diag * diag, bool collect), (diag, collect))
TOLVO_LAZY_FUNCTION(kFyaml, fy_diag_error*, fy_diag_errors_iterate, (fy_diag * diag, void** prevp), (diag, prevp))
TOLVO_LAZY_FUNCTION(kFyaml, fy_parser*, fy_parser_create, (const fy_parse_cfg* cfg), (cfg))
TOLVO_LAZY_FUNCTION(kFyaml, void, fy_parser_destroy, (fy_parser * parser), (parser))
TOLVO_LAZY_FUNCTION(kFyaml, int, fy_parser_set_string, (fy_parser * parser, const char* text, size_t length),
                    (parser, text, length))
TOLVO_LAZY_FUNCTION(kFyaml, fy_event*, fy_parser_parse, (fy_parser * parser), (parser))
TOLVO_LAZY_FUNCTION(kFyaml, void, fy_parser_event_free, (fy_parser * parser, fy_event* event), (parser, event))
TOLVO_LAZY_FUNCTION(kFyaml, fy_token*, fy_event_get_token, (fy_event * event), (event))
TOLVO_LAZY_FUNCTION(kFyaml, fy_token*, fy_event_get_tag_token, (fy_event * event), (event))
TOLVO_LAZY_FUNCTION(kFyaml, fy_token*, fy_event_get_anchor_token, (fy_event * event), (event))
TOLVO_LAZY_FUNCTION(kFyaml, const fy_mark*, fy_event_start_mark, (fy_event * event), (event))
TOLVO_LAZY_FUNCTION(kFyaml, const char*, fy_token_get_text, (fy_token * token, size_t* length), (token, length))
TOLVO_LAZY_FUNCTION(kFyaml, fy_scalar_style, fy_token_scalar_style, (fy_token * token), (token))
