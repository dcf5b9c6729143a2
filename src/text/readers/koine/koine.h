// Documents the vemra markup library can import, read into the text model:
// one entry per input kind, each picking its importer and handing the
// imported document to the one conversion. Nothing is kept between calls.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "libs/vemra/model/error.h"
#include "text/model/model.h"
#include "text/readers/koine/detect.h"

namespace tolvo {

// The error of every entry, in this order: the markup library's own error,
// a dialektos definition given where a document was expected, a file that
// could not be read or unpacked, and a format key no importer answers to.
struct KoineError {
    struct Definition {};
    struct Io {
        std::string text;  // the system's (or the decoder's) own text
    };
    struct UnknownFormat {
        std::string key;
    };
    std::variant<vemra::VemraError, Definition, Io, UnknownFormat> value;

    static KoineError vemra(vemra::VemraError error) { return KoineError{std::move(error)}; }
    static KoineError definition() { return KoineError{Definition{}}; }
    static KoineError io(std::string text) { return KoineError{Io{std::move(text)}}; }
    static KoineError unknown_format(std::string_view key) { return KoineError{UnknownFormat{std::string(key)}}; }

    // The display text.
    std::string message() const;
    // The next link of an error chain: the system error an `Io` carries;
    // none for the other variants.
    std::optional<std::string> cause() const;
};

using KoineResult = std::expected<TextModel, KoineError>;

// By format key ("tei", "fb2", "usx", "rnc", "usfm", "osis", "proiel",
// "opencorpora", "jats", "docbook"; exact case); any other key fails with
// `UnknownFormat` before anything is imported.
KoineResult import_koine_format(std::string_view text, std::string_view key);
// The literary reading of the same keys but "jats" and "docbook"; the
// scheme, when given, is applied to the document and recorded on the model.
KoineResult lit_import(std::string_view text, std::string_view key, std::optional<std::string_view> scheme);

KoineResult koine_from_djot(std::string_view text);
KoineResult koine_from_html(std::string_view text);
KoineResult koine_from_markdown(std::string_view text);
KoineResult koine_from_org(std::string_view text);
KoineResult koine_from_rst(std::string_view text);
// The bytes of a DOCX package.
KoineResult koine_from_docx(std::string_view bytes);
// A Lingvo DSL dictionary file, gzip-compressed or not, with the companion
// file its "#INCLUDE" header names; an `encoding` label (known to be valid)
// decodes both files in place of the dictionary's own rules.
KoineResult koine_from_dsl(const std::string& path, std::optional<std::string_view> encoding);
// A bibliography read through the dialektos refmira.
KoineResult koine_from_bibtex(std::string_view text);

// A vemra document file; its dialektos is looked for beside it.
KoineResult koine_from_vemra_file(const std::string& path);
// The same, read literary, with the scheme applied and recorded when given.
KoineResult lit_from_vemra_file(const std::string& path, std::optional<std::string_view> scheme);

// Whether the path's last component ends with ".dsl" or ".dsl.dz" in any
// ASCII case.
bool is_dsl_path(std::string_view path);
// The whole file, gunzipped when its extension is "dz" (any case) or it
// begins with the gzip magic bytes; a failure to read or unpack is `Io`.
std::expected<std::string, KoineError> read_maybe_gzip(const std::string& path);

}  // namespace tolvo
