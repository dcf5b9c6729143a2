#include "python/formats.h"

#include <array>

#include "core/encoding/encoding.h"
#include "core/target/path_parts.h"
#include "open/dispatch.h"
#include "open/formats.h"
#include "python/source_files.h"

namespace tolvo::py {

namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 14> kExtensions{{
    {"json", "json"},
    {"jsonl", "jsonl"},
    {"ndjson", "jsonl"},
    {"yaml", "yaml"},
    {"yml", "yaml"},
    {"toml", "toml"},
    {"csv", "csv"},
    {"tsv", "tsv"},
    {"xml", "xml"},
    {"html", "html"},
    {"htm", "html"},
    {"md", "markdown"},
    {"markdown", "markdown"},
    {"txt", "text"},
}};

}  // namespace

std::expected<std::unique_ptr<Adapter>, PyFailure> parse_document(SourceBytes text, std::string_view format,
                                                                 bool whole_file, const CsvOptions* csv) {
    const std::string path = text.path();
    SourceText source{std::move(text), {}, 0};
    return read_standing(
        source,
        [&](SourceText& read) -> std::expected<std::unique_ptr<Adapter>, PyFailure> {
            std::expected<std::unique_ptr<Adapter>, std::string> adapter =
                read_document_text(read.text.view(), format, &read.text, whole_file, csv);
            if (!adapter) return std::unexpected(PyFailure::value_error(std::move(adapter.error())));
            return std::move(*adapter);
        },
        [&](const FileDecodeFailure& failure) { return file_text_failure(path, failure); });
}

std::expected<std::unique_ptr<Adapter>, PyFailure> parse_document(std::string text, std::string_view format,
                                                                 bool whole_file, const CsvOptions* csv) {
    return parse_document(SourceBytes(std::move(text)), format, whole_file, csv);
}

std::optional<std::string> infer_format(std::string_view path) {
    const std::optional<std::string> extension = lower_extension(path);
    if (!extension) return std::nullopt;
    for (const auto& [ext, format] : kExtensions)
        if (ext == *extension) return std::string(format);
    return std::nullopt;
}

std::optional<std::string> inferred_format(const std::string& path) {
    std::optional<std::string> format = infer_format(path);
    if (format) return format;
    std::string message = "cannot infer format from extension: " + decode_with_label(path, "utf-8").value_or(std::string());
    // A document format that only the text model reads: say which opens read it.
    const std::vector<std::string> targets = text_model_targets(path);
    for (std::size_t i = 0; i < targets.size(); ++i)
        message += (i == 0 ? "; only the text model reads it: open(\"" : " or open(\"") + targets[i] + "\")";
    PyFailure::value_error(std::move(message)).raise();
    return std::nullopt;
}

}  // namespace tolvo::py
