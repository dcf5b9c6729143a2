#include "open/compose/reading.h"

#include <array>

#include "code/model/code_model.h"
#include "code/tree/grammar.h"
#include "code/tree/syntax_tree.h"
#include "core/io/read_file.h"
#include "core/text/white_space.h"
#include "files/archive/archive.h"
#include "files/fs/adapter.h"
#include "formats/csv/adapter.h"
#include "formats/html/adapter.h"
#include "formats/json/adapter.h"
#include "formats/toml/reader.h"
#include "formats/xml/adapter.h"
#include "formats/yaml/reader.h"
#include "text/model/model.h"
#include "text/readers/html/html_text.h"
#include "text/readers/markdown/markdown.h"

namespace tolvo {

namespace {

constexpr std::array<std::string_view, 17> kDocumentExtensions{
    "md", "markdown", "xml", "svg", "xhtml", "fb2", "htm", "html", "yml",
    "yaml", "toml", "json", "jsonl", "ndjson", "txt", "csv", "tsv"};

template <class Result>
std::optional<GraftedDocument> reading_held(GraftKind kind, Result result) {
    if (!result) return std::nullopt;
    return GraftedDocument::of(kind, std::move(*result));
}

std::optional<GraftedDocument> read_csv_text(std::string_view text, char delimiter, const CsvOptions& options) {
    return reading_held(GraftKind::Csv, parse_csv(text, delimiter, options));
}

// A name without an extension says nothing of its format: only an
// unmistakable start makes it a document.
std::optional<GraftedDocument> read_by_content(std::string_view text) {
    const std::string_view rest = trim_leading_white_space(text);
    if (rest.starts_with('{') || rest.starts_with('[')) return reading_held(GraftKind::Json, parse_json(text, false));
    if (rest.starts_with("<?xml")) return reading_held(GraftKind::Xml, parse_xml(text));
    return std::nullopt;
}

}  // namespace

std::optional<std::string> graft_extension(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) return std::nullopt;
    std::string out(name.substr(dot + 1));
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool is_graft_candidate(std::string_view name) {
    const std::optional<std::string> extension = graft_extension(name);
    if (!extension) return true;
    if (extension->empty()) return false;
    for (std::string_view known : kDocumentExtensions)
        if (*extension == known) return true;
    return has_grammar(*extension);
}

bool is_archive_name(std::string_view name) {
    const std::optional<std::string> extension = graft_extension(name);
    return extension && is_archive_extension(*extension);
}

std::optional<GraftedDocument> read_grafted_document(std::string_view name, std::string_view text, bool code_models,
                                                     bool prose_readers, const CsvOptions& csv_options) {
    const std::optional<std::string> extension = graft_extension(name);
    if (!extension) return read_by_content(text);
    const std::string& e = *extension;
    if (e == "md" || e == "markdown") {
        if (prose_readers) return GraftedDocument::of(GraftKind::Text, read_markdown_text(text));
        return GraftedDocument::of(GraftKind::Html, parse_html(markdown_html(text)));
    }
    // The prose reading of FictionBook waits for its reader.
    if (e == "xml" || e == "svg" || e == "xhtml" || e == "fb2") return reading_held(GraftKind::Xml, parse_xml(text));
    if (e == "htm" || e == "html") {
        if (prose_readers) return GraftedDocument::of(GraftKind::Text, read_html_text(text));
        return GraftedDocument::of(GraftKind::Html, parse_html(text));
    }
    if (e == "yml" || e == "yaml") return reading_held(GraftKind::Json, parse_yaml(text, false));
    if (e == "toml") return reading_held(GraftKind::Json, parse_toml(text, false));
    if (e == "json") return reading_held(GraftKind::Json, parse_json(text, false));
    if (e == "jsonl" || e == "ndjson") return reading_held(GraftKind::Json, parse_json_lines(text, false));
    if (e == "txt") return GraftedDocument::of(GraftKind::Text, TextModel::from_plain_text(text));
    if (e == "csv") return read_csv_text(text, ',', csv_options);
    if (e == "tsv") return read_csv_text(text, '\t', csv_options);
    if (has_grammar(e)) {
        if (code_models) return reading_held(GraftKind::Code, build_code_model(text, e));
        return reading_held(GraftKind::SyntaxTree, parse_source_cached(text, e));
    }
    return read_by_content(text);
}

GraftFileRead read_graft_file(const std::string& path) {
    std::expected<std::string, FileReadError> bytes =
        read_regular_file_bytes(path, RegularFileLimits{kFsReadBound, kFsUnsizedReadBound});
    if (bytes) return GraftFileRead{GraftFileRead::Status::Read, std::move(*bytes)};
    const FileReadError::Kind kind = bytes.error().kind;
    const bool refused = kind == FileReadError::Kind::NotAFile || kind == FileReadError::Kind::TooLarge;
    return GraftFileRead{refused ? GraftFileRead::Status::Refused : GraftFileRead::Status::Failed, {}};
}

}  // namespace tolvo
