// A target that is neither a directory nor a scheme is a file: its kind is
// chosen by its extension, its first bytes and, once read, its text.
#include <array>
#include <optional>
#include <utility>
#include <vector>

#include "code/tree/grammar.h"
#include "core/io/read_file.h"
#include "core/target/path_parts.h"
#include "open/compose/opening.h"
#include "open/content_tests.h"
#include "open/dispatch.h"
#include "open/readers.h"
#include "open/refs_file.h"
#include "open/source_text.h"

namespace tolvo {

namespace {

// The text readers chosen by the extension alone.
constexpr std::array<std::pair<std::string_view, std::string_view>, 14> kTextReaders{{
    {"md", "markdown"},
    {"markdown", "markdown"},
    {"yml", "yaml"},
    {"yaml", "yaml"},
    {"toml", "toml"},
    {"txt", "text"},
    {"vmd", "vemra"},
    {"vmk", "vemra"},
    {"sfm", "vemra"},
    {"usfm", "vemra"},
    {"jsonl", "jsonl"},
    {"ndjson", "jsonl"},
    {"conllu", "conllu"},
    {"conllup", "conllu"},
}};

// Document formats that no plain reader takes, only the text model: "text:"
// reads each, "koine:" some. Such a file that is no JSON either is refused
// with the targets that read it, not with the JSON reader's complaint.
struct TextModelFormat {
    std::string_view extension;
    bool koine;
};
constexpr std::array<TextModelFormat, 9> kTextModelFormats{{
    {"rst", true},
    {"org", true},
    {"dj", true},
    {"djot", true},
    {"fb2", true},
    {"tex", false},
    {"latex", false},
    {"rtf", false},
    {"bib", false},
}};

std::optional<OpenError> text_model_refusal(const std::string& path, std::string_view extension) {
    const std::vector<std::string> targets = text_model_targets(path);
    if (targets.empty()) return std::nullopt;
    std::string message = display_path(path) + ": no plain reader takes a ." + std::string(extension) +
                          " file; open it through the text model, " + targets.front();
    for (std::size_t i = 1; i < targets.size(); ++i) message += " or " + targets[i];
    return OpenError(std::move(message));
}

std::expected<OpenedSource, OpenError> open_bytes(std::string_view row, const std::string& path,
                                                  const OpenOptions& options, SourceOptions& source) {
    std::expected<std::string, OpenError> bytes = read_source_bytes(path);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    ReaderInput input = reader_input(*bytes, path, source, options);
    return open_with(row, input, display_path(path));
}

// A reader by extension and content for the text of the file; anything
// unrecognised is read as JSON, then as JSON Lines. CSV takes the text over
// (a mapping's passed pages go back as it reads), and JSON gives back the
// pages of a mapping it has passed, which JSON Lines then reads again from
// the file, as load() does; a string stays whole for the second reader.
std::expected<OpenedSource, OpenError> open_read_text(const std::string& path, const std::string& extension,
                                                      const OpenOptions& options, SourceOptions& source,
                                                      SourceBytes& bytes) {
    const std::string_view text = bytes.view();
    ReaderInput input = reader_input(text, path, source, options);
    input.utf8 = true;
    if (extension == "tolvo") return open_with("tolvo", input);
    if (extension == "lusp" || extension == "musp" || extension == "wusp") return open_with("lusp", input, extension);
    // USFM proper waits for its importer; a vemra text under these names opens.
    if ((extension == "sfm" || extension == "usfm") && !looks_like_vemra(text)) return open_with("usfm", input);
    for (const auto& [name, row] : kTextReaders)
        if (name == extension) return open_with(row, input);
    if (looks_like_vemra(text)) return open_with("vemra", input);
    if (std::optional<char> delimiter = delimiter_for_path(path)) {
        input.delimiter = *delimiter;
        input.consumed = true;
        input.owner = &bytes;
        return open_with("csv", input);
    }
    if (looks_like_xml(path, text)) return open_with("xml", input);
    if (looks_like_html(path, text)) return open_with("html", input);
    input.consumed = bytes.mapped();
    std::expected<OpenedSource, OpenError> opened = open_json_or_lines(input);
    if (!opened) {
        if (std::optional<OpenError> refusal = text_model_refusal(path, extension)) return std::unexpected(*refusal);
    }
    return opened;
}

// The text of the file, read as load() reads it, then its reader; a mapped
// file that only grew under the readers is read again and opened once more,
// one that changed otherwise fails as the change.
std::expected<OpenedSource, OpenError> open_text(const std::string& path, const std::string& extension,
                                                 const OpenOptions& options, SourceOptions& source) {
    std::expected<SourceText, OpenError> text = read_source_file_text(path, source);
    if (!text) return std::unexpected(std::move(text.error()));
    return read_standing(
        *text,
        [&](SourceText& read) {
            source.decoded = DecodingNote{read.encoding, read.replaced};
            return open_read_text(path, extension, options, source, read.text);
        },
        [&](const FileDecodeFailure& failure) { return source_text_failure(path, failure); });
}

}  // namespace

std::vector<std::string> text_model_targets(const std::string& path) {
    const std::string extension = lower_extension(path).value_or("");
    for (const TextModelFormat& format : kTextModelFormats) {
        if (format.extension != extension) continue;
        const std::string shown = display_path(path);
        if (format.koine) return {"koine:" + shown, "text:" + shown};
        return {"text:" + shown};
    }
    return {};
}

std::expected<OpenedSource, OpenError> dispatch_file(const std::string& path, const OpenOptions& options,
                                                     SourceOptions& source) {
    const std::string extension = lower_extension(path).value_or("");
    ReaderInput input = reader_input({}, path, source, options);
    if (has_grammar(extension)) return open_with("tree-sitter", input);
    if (extension == "xls" || extension == "ods" || extension == "xlsx") return open_with("xlsx", input);
    if (extension == "djv" || extension == "djvu") {
        const std::string shown = display_path(path);
        return std::unexpected(OpenError(shown + ": a DjVu reads through the text model \xE2\x80\x94 text:" + shown));
    }
    if (extension == "pdf") return open_bytes("pdf", path, options, source);
    if (looks_like_archive(path)) return open_archive_path(input, !options.no_graft);
    if (extension == "cbor") return open_bytes("cbor", path, options, source);
    if (looks_like_sqlite(path)) {
        std::expected<RefsConfig, OpenError> refs = read_refs_file(options.refs);
        if (!refs) return std::unexpected(std::move(refs.error()));
        input.refs = &*refs;
        return options.no_graft ? open_with("sqlite", input) : open_grafted_sqlite(input);
    }
    return open_text(path, extension, options, source);
}

}  // namespace tolvo
