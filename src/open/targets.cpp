#include "open/targets.h"

#include <sys/stat.h>

#include "core/encoding/encoding.h"
#include "core/target/display_target.h"
#include "core/syntax/token.h"

namespace tolvo {

namespace {

bool entry_exists(std::string_view path) {
    struct stat info {};
    return ::stat(std::string(path).c_str(), &info) == 0;
}

// The key and value of one option piece; none for a piece without '='.
std::optional<std::pair<std::string_view, std::string_view>> split_piece(std::string_view piece) {
    const std::size_t eq = piece.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    return std::pair{piece.substr(0, eq), piece.substr(eq + 1)};
}

// Applies `apply` to every non-empty piece between '&'s, left to right,
// stopping at the first refusal.
template <class Apply>
std::expected<void, OpenError> for_each_piece(std::string_view options, Apply apply) {
    std::size_t start = 0;
    while (start <= options.size()) {
        const std::size_t amp = options.find('&', start);
        const std::size_t end = amp == std::string_view::npos ? options.size() : amp;
        const std::string_view piece = options.substr(start, end - start);
        if (!piece.empty()) {
            if (std::expected<void, OpenError> applied = apply(piece); !applied) return applied;
        }
        start = end + 1;
    }
    return {};
}

std::string unknown_option(std::string_view piece, std::string_view path, std::string_view takes) {
    return "unknown option " + debug_quote_text(display_target(piece)) + " on " + display_path(path) +
           " \xE2\x80\x94 " + std::string(takes);
}

std::expected<void, OpenError> set_csv(std::expected<CsvOptions, CsvError> set, SourceOptions& options) {
    if (!set) return std::unexpected(OpenError(std::move(set.error().message)));
    options.csv = *set;
    return {};
}

}  // namespace

bool has_scheme(std::string_view target) {
    const std::size_t colon = target.find(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    for (char c : target.substr(0, colon)) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                             c == '+' || c == '-' || c == '.';
        if (!allowed) return false;
    }
    return true;
}

std::string_view without_options(std::string_view target) {
    const std::size_t question = target.rfind('?');
    if (question == std::string_view::npos || entry_exists(target)) return target;
    return target.substr(0, question);
}

std::expected<std::string, OpenError> parse_source_spec(std::string_view target, SourceOptions& options) {
    options.encoding.reset();
    options.csv = CsvOptions{};
    const std::size_t question = target.rfind('?');
    if (!is_utf8(target) || entry_exists(target) || question == std::string_view::npos || has_scheme(target))
        return std::string(target);
    const std::string_view path = target.substr(0, question);
    std::expected<void, OpenError> read =
        for_each_piece(target.substr(question + 1), [&](std::string_view piece) -> std::expected<void, OpenError> {
            const auto pair = split_piece(piece);
            if (pair && pair->first == "encoding") {
                if (encoding_for_label(pair->second) == nullptr) {
                    return std::unexpected(OpenError(display_target(target) + ": unknown encoding label " +
                                                     debug_quote_text(pair->second)));
                }
                options.encoding = std::string(pair->second);
                return {};
            }
            if (pair && pair->first == "delimiter") return set_csv(set_csv_delimiter_option(options.csv, pair->second), options);
            if (pair && pair->first == "decimal") return set_csv(set_csv_decimal_option(options.csv, pair->second), options);
            return std::unexpected(
                OpenError(unknown_option(piece, path, "a file or folder takes encoding=, delimiter=, decimal=")));
        });
    if (!read) return std::unexpected(std::move(read.error()));
    return std::string(path);
}

namespace {

// The options after the last '?' of a scheme's rest that names no existing
// entry: `encoding=`, and `references=` where the reader takes it.
std::expected<std::string, OpenError> parse_rest_options(std::string_view rest, SourceOptions& options,
                                                         bool references, std::string_view takes) {
    options.references.reset();
    const std::size_t question = rest.rfind('?');
    if (entry_exists(rest) || question == std::string_view::npos) return std::string(rest);
    const std::string_view path = rest.substr(0, question);
    std::expected<void, OpenError> read =
        for_each_piece(rest.substr(question + 1), [&](std::string_view piece) -> std::expected<void, OpenError> {
            const auto pair = split_piece(piece);
            if (pair && pair->first == "encoding") {
                if (encoding_for_label(pair->second) == nullptr)
                    return std::unexpected(OpenError("unknown encoding label " + debug_quote_text(pair->second)));
                options.encoding = std::string(pair->second);
                return {};
            }
            if (references && pair && pair->first == "references") return set_reference_standard(pair->second, options);
            return std::unexpected(OpenError(unknown_option(piece, path, takes)));
        });
    if (!read) return std::unexpected(std::move(read.error()));
    return std::string(path);
}

}  // namespace

std::expected<std::string, OpenError> parse_reader_spec(std::string_view rest, SourceOptions& options) {
    return parse_rest_options(rest, options, true, "this reader takes encoding=, references=");
}

std::expected<std::string, OpenError> parse_encoding_spec(std::string_view rest, SourceOptions& options) {
    return parse_rest_options(rest, options, false, "this source takes encoding=");
}

std::expected<void, OpenError> set_reference_standard(std::string_view value, SourceOptions& options) {
    if (value != "gost" && value != "gb7714" && value != "cmos" && value != "ams") {
        return std::unexpected(OpenError("references=" + display_target(value) +
                                         " \xE2\x80\x94 references= takes gost, gb7714, cmos, ams"));
    }
    options.references = std::string(value);
    return {};
}

}  // namespace tolvo
