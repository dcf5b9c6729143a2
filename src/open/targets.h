// Reading a target before any source is touched: where its path ends, and
// the options after a '?' that land in the per-open record.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "core/adapter/holding.h"
#include "formats/csv/options.h"
#include "open/open_error.h"

namespace tolvo {

// One open's options, shared by the target parser, the dispatcher and every
// reader of that open.
struct SourceOptions {
    std::optional<std::string> encoding;    // an `encoding=` label as written, known to be valid
    std::optional<std::string> references;  // gost, gb7714, cmos or ams
    std::optional<DecodingNote> decoded;    // how the source text was decoded, once it was
    CsvOptions csv;                         // `delimiter=` and `decimal=`
};

// The caller's options of one open.
struct OpenOptions {
    std::optional<std::string> refs;  // a JSON document naming reference fields
    bool hidden = false;              // directory walks include hidden entries
    bool no_ignore = false;           // directory walks ignore no ignore files
    bool graft = false;               // a plain directory grafts the documents it holds
    bool no_graft = false;            // containers open plain; "code:" is refused
    bool allow_shell = false;         // annotator commands may run
};

// Whether the text begins with a scheme: a colon, not first, with only ASCII
// letters, digits, '+', '-' and '.' before it (a drive letter counts).
bool has_scheme(std::string_view target);

// A target less its options: up to its last '?' when the whole names no
// existing entry, else the whole target.
std::string_view without_options(std::string_view target);

// The file grammar: `encoding=`, `delimiter=`, `decimal=` after the last '?'
// of a target that names no existing entry, is valid UTF-8 and has no
// scheme. Gives the path; the options go into `options`.
std::expected<std::string, OpenError> parse_source_spec(std::string_view target, SourceOptions& options);

// The reader grammar of the rest after "lines:", "json2:", "text:" and
// "code:": `encoding=` and `references=`.
std::expected<std::string, OpenError> parse_reader_spec(std::string_view rest, SourceOptions& options);

// The grammar of the rest after "git:" and "mail:", and of an IMAP target:
// `encoding=` alone.
std::expected<std::string, OpenError> parse_encoding_spec(std::string_view rest, SourceOptions& options);

// Accepts exactly "gost", "gb7714", "cmos" or "ams".
std::expected<void, OpenError> set_reference_standard(std::string_view value, SourceOptions& options);

}  // namespace tolvo
