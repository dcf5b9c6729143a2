#include "python/formats.h"

#include <array>

#include "formats/json/adapter.h"

namespace tolvo::py {

namespace {

using JsonReader = std::expected<JsonAdapter, json::JsonError> (*)(std::string_view, bool, const json::ReadBehind&);

// The readers of value trees hold their whole text until the tree is built.
template <std::expected<JsonAdapter, json::JsonError> (*read)(std::string_view, bool)>
std::expected<JsonAdapter, json::JsonError> holding_whole_text(std::string_view text, bool json2,
                                                               const json::ReadBehind&) {
    return read(text, json2);
}

struct JsonFormat {
    std::string_view name;
    JsonReader reader;
    bool json2;
    std::string_view prefix;
};

constexpr std::array<JsonFormat, 6> kJsonFormats{{
    {"json", parse_json, false, "parsing JSON: "},
    {"json2", parse_json, true, "parsing JSON: "},
    {"jsonl", parse_json_lines, false, "parsing JSONL: "},
    {"ndjson", parse_json_lines, false, "parsing JSONL: "},
    {"yaml", holding_whole_text<parse_yaml>, false, "parsing YAML: "},
    {"toml", holding_whole_text<parse_toml>, false, "parsing TOML: "},
}};

// Format names whose readers are completed by later work.
constexpr std::array<std::string_view, 17> kLaterFormats{
    "csv",    "tsv",         "xml",         "html",            "markdown",      "text",
    "text-html", "text-markdown", "conllu", "corpus",          "corpus-html",   "corpus-markdown",
    "corpus-conllu", "code-c",   "code-rust", "code-python", "code-javascript",
};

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

std::expected<std::unique_ptr<Adapter>, std::string> parse_document(std::string_view text, std::string_view format,
                                                                    const json::ReadBehind& behind) {
    for (const JsonFormat& f : kJsonFormats) {
        if (f.name != format) continue;
        std::expected<JsonAdapter, json::JsonError> adapter = f.reader(text, f.json2, behind);
        if (!adapter) return std::unexpected(std::string(f.prefix) + adapter.error().text());
        return std::make_unique<JsonAdapter>(std::move(*adapter));
    }
    for (std::string_view later : kLaterFormats)
        if (later == format) return std::unexpected("format '" + std::string(format) + "' is not available yet");
    return std::unexpected("unknown format: " + std::string(format));
}

std::optional<std::string> infer_format(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    const std::string_view file = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const std::size_t dot = file.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == file.size()) return std::nullopt;
    std::string extension(file.substr(dot + 1));
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    for (const auto& [ext, format] : kExtensions)
        if (ext == extension) return std::string(format);
    return std::nullopt;
}

}  // namespace tolvo::py
