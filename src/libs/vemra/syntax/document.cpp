#include "libs/vemra/syntax/document.h"

#include <algorithm>
#include <filesystem>

#include "core/encoding/encoding.h"
#include "core/io/read_file.h"
#include "core/text/white_space.h"
#include "libs/vemra/dialektos/resolve.h"
#include "libs/vemra/dialektos/source.h"
#include "libs/vemra/syntax/para.h"
#include "libs/vemra/text/lines.h"
#include "libs/vemra/text/names.h"
#include "unicode/normalize.h"
#include "unicode/utf8_text.h"

namespace tolvo::vemra {
namespace {

// One or two runs of ASCII digits joined by one ".".
bool is_version(std::string_view text) {
    std::size_t dot = text.find('.');
    auto digits = [](std::string_view run) {
        return !run.empty() && std::all_of(run.begin(), run.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    if (dot == std::string_view::npos) return digits(text);
    return digits(text.substr(0, dot)) && digits(text.substr(dot + 1));
}

}  // namespace

std::expected<VemraDocument, VemraError> parse_vemra_document(std::string_view text, std::string_view source_name) {
    if (text.size() > 2 && text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    std::string base_dir = dialektos_base_dir(std::filesystem::path(std::string(source_name)).parent_path().string());
    BlockState state;
    state.lines = split_document_lines(text);
    state.source_name = std::string(source_name);
    state.base_dir = base_dir;
    std::size_t at = state.lines.size() > 0 && state.lines[0].size() >= 2 && state.lines[0].starts_with("#!") ? 1 : 0;
    if (at >= state.lines.size()) {
        return std::unexpected(vemra_error(VemraErrorKind::bare(VemraErrorCode::MissingDeclaration)));
    }
    const std::string& line = state.lines[at];
    auto fail_at_line = [&](VemraErrorKind kind) {
        return std::unexpected(vemra_error_at(std::move(kind), state.source_name, at + 1));
    };
    if (line.size() < 4 || (!line.starts_with("@@@!") && !line.starts_with("\\\\\\!"))) {
        return fail_at_line(VemraErrorKind::bare(VemraErrorCode::MissingDeclaration));
    }
    state.backslash = line[0] == '\\';
    std::string declared(trim_trailing_white_space(std::string_view(line).substr(4)));
    std::size_t sep = declared.find('@');
    std::string name = declared.substr(0, sep);
    std::optional<std::string> version;
    if (sep != std::string::npos) version = declared.substr(sep + 1);
    if (!is_dialektos_name(name) || (version && !is_version(*version))) {
        return fail_at_line(VemraErrorKind::text(VemraErrorCode::InvalidDeclaration, declared));
    }
    if (name == "vemra") {
        return fail_at_line(VemraErrorKind::text(
            VemraErrorCode::InvalidDeclaration,
            "`vemra` declares a dialektos definition file, not a document; process it as a definition"));
    }
    DirectorySource source(base_dir);
    auto dialektos = resolve_dialektos_in(source, name);
    if (!dialektos) return std::unexpected(std::move(dialektos.error()));
    // The emptied lines keep every later line at its number.
    for (std::size_t k = 0; k <= at; ++k) state.lines[k].clear();
    state.line = at + 1;
    auto blocks = parse_blocks(state, *dialektos, {});
    if (!blocks) return std::unexpected(std::move(blocks.error()));
    return VemraDocument{std::move(name), std::move(*blocks), std::move(version)};
}

ParsedText parse_vemra_text(std::string_view text, std::string_view file_name) {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    if (is_definition_text(text)) {
        auto definition = parse_vemra_definition_text(text, file_name);
        if (!definition) return std::move(definition.error());
        return std::move(*definition);
    }
    auto document = parse_vemra_document(nfc_text(text), file_name);
    if (!document) return std::move(document.error());
    return std::move(*document);
}

ParsedText load_vemra_file(std::string_view path) {
    auto bytes = read_file_bytes(std::string(path), source_size_cap());
    if (!bytes) {
        return vemra_error(
            VemraErrorKind::text(VemraErrorCode::MissingResource, std::string(path) + ": " + bytes.error().message()));
    }
    if (!is_utf8(*bytes)) return vemra_error(VemraErrorKind::bare(VemraErrorCode::InvalidUtf8));
    return parse_vemra_text(*bytes, path);
}

}  // namespace tolvo::vemra
