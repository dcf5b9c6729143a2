#include <array>

#include "core/encoding/encoding.h"
#include "libs/vemra/syntax/document.h"
#include "text/readers/koine/driver.h"
#include "text/readers/koine/files.h"
#include "text/readers/koine/importers.h"
#include "text/readers/koine/koine.h"

namespace tolvo {
namespace {

struct KeyRow {
    std::string_view key;
    KoineFormat format;
    bool literary;  // whether the `lit:` reading takes it
};

constexpr std::array<KeyRow, 10> kKeys{{
    {"tei", KoineFormat::Tei, true},
    {"fb2", KoineFormat::Fb2, true},
    {"usx", KoineFormat::Usx, true},
    {"rnc", KoineFormat::Rnc, true},
    {"usfm", KoineFormat::Usfm, true},
    {"osis", KoineFormat::Osis, true},
    {"proiel", KoineFormat::Proiel, true},
    {"opencorpora", KoineFormat::OpenCorpora, true},
    {"jats", KoineFormat::Jats, false},
    {"docbook", KoineFormat::Docbook, false},
}};

const KeyRow* key_row(std::string_view key, bool literary) {
    for (const KeyRow& row : kKeys)
        if (row.key == key) return literary && !row.literary ? nullptr : &row;
    return nullptr;
}

KoineResult koine_from_import(VemraImport document) {
    if (!document) return std::unexpected(KoineError::vemra(std::move(document.error())));
    return koine_from_document(std::move(*document), false);
}

KoineResult from_text(KoineFormat format, std::string_view text) {
    return koine_from_import(import_with(format, text, std::nullopt));
}

KoineResult from_vemra_file(const std::string& path, bool literary, std::optional<std::string_view> scheme) {
    vemra::ParsedText parsed = vemra::load_vemra_file(path);
    if (auto* error = std::get_if<vemra::VemraError>(&parsed))
        return std::unexpected(KoineError::vemra(std::move(*error)));
    if (std::holds_alternative<vemra::Dialektos>(parsed)) return std::unexpected(KoineError::definition());
    return koine_from_loaded_document(std::move(std::get<vemra::VemraDocument>(parsed)), koine_parent_dir(path),
                                      literary, scheme);
}

}  // namespace

KoineResult import_koine_format(std::string_view text, std::string_view key) {
    const KeyRow* row = key_row(key, false);
    if (row == nullptr) return std::unexpected(KoineError::unknown_format(key));
    return from_text(row->format, text);
}

KoineResult lit_import(std::string_view text, std::string_view key, std::optional<std::string_view> scheme) {
    const KeyRow* row = key_row(key, true);
    if (row == nullptr) return std::unexpected(KoineError::unknown_format(key));
    VemraImport document = import_with(row->format, text, row->format == KoineFormat::Tei ? scheme : std::nullopt);
    if (!document) return std::unexpected(KoineError::vemra(std::move(document.error())));
    if (scheme) {
        if (auto applied = apply_scheme(*document, *scheme); !applied)
            return std::unexpected(KoineError::vemra(std::move(applied.error())));
    }
    return koine_from_document(std::move(*document), true, scheme);
}

KoineResult koine_from_djot(std::string_view text) { return from_text(KoineFormat::Djot, text); }
KoineResult koine_from_html(std::string_view text) { return from_text(KoineFormat::Html, text); }
KoineResult koine_from_markdown(std::string_view text) { return from_text(KoineFormat::Markdown, text); }
KoineResult koine_from_org(std::string_view text) { return from_text(KoineFormat::Org, text); }
KoineResult koine_from_rst(std::string_view text) { return from_text(KoineFormat::Rst, text); }
KoineResult koine_from_docx(std::string_view bytes) { return from_text(KoineFormat::Docx, bytes); }

namespace {

// The file's bytes, decompressed, and decoded to UTF-8 when a label is given.
std::expected<std::string, KoineError> read_dsl_file(const std::string& path,
                                                     std::optional<std::string_view> encoding) {
    std::expected<std::string, KoineError> bytes = read_maybe_gzip(path);
    if (!bytes || !encoding) return bytes;
    std::optional<std::string> text = decode_with_label(*bytes, *encoding);
    if (text) return std::move(*text);
    return bytes;
}

}  // namespace

KoineResult koine_from_dsl(const std::string& path, std::optional<std::string_view> encoding) {
    std::expected<std::string, KoineError> bytes = read_dsl_file(path, encoding);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    std::expected<DslHeader, vemra::VemraError> header = read_dsl_header(*bytes);
    if (!header) return std::unexpected(KoineError::vemra(std::move(header.error())));
    if (!header->include) return koine_from_import(import_dsl_bytes(*bytes, std::nullopt));
    std::expected<std::string, KoineError> companion_path = dsl_companion_path(path, *header->include);
    if (!companion_path) return std::unexpected(std::move(companion_path.error()));
    std::expected<std::string, KoineError> companion = read_dsl_file(*companion_path, encoding);
    if (!companion) return std::unexpected(std::move(companion.error()));
    return koine_from_import(import_dsl_bytes(*bytes, *companion));
}

KoineResult koine_from_vemra_file(const std::string& path) { return from_vemra_file(path, false, std::nullopt); }

KoineResult lit_from_vemra_file(const std::string& path, std::optional<std::string_view> scheme) {
    return from_vemra_file(path, true, scheme);
}

}  // namespace tolvo
