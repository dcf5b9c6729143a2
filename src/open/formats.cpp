#include "open/formats.h"

#include <array>

#include "open/readers.h"

namespace tolvo {

namespace {

struct FormatName {
    std::string_view name;
    std::string_view reader;   // its row in the readers table
    std::string_view context;  // the layer over the reader's failures
    char delimiter = 0;
    bool member_keys = false;
    std::string_view extension;  // the code kinds: the language's extension
};

constexpr std::array<FormatName, 23> kFormats{{
    {"json", "json", "parsing JSON", 0, false, ""},
    {"json2", "json", "parsing JSON", 0, true, ""},
    {"jsonl", "jsonl", "parsing JSONL", 0, false, ""},
    {"ndjson", "jsonl", "parsing JSONL", 0, false, ""},
    {"yaml", "yaml", "parsing YAML", 0, false, ""},
    {"toml", "toml", "parsing TOML", 0, false, ""},
    {"csv", "csv", "parsing CSV", ',', false, ""},
    {"tsv", "csv", "parsing CSV", '\t', false, ""},
    {"xml", "xml", "parsing XML", 0, false, ""},
    {"html", "html", "", 0, false, ""},
    {"markdown", "markdown", "", 0, false, ""},
    {"text", "text", "", 0, false, ""},
    {"text-html", "text-html", "", 0, false, ""},
    {"text-markdown", "text-markdown", "", 0, false, ""},
    {"conllu", "conllu", "reading CoNLL-U", 0, false, ""},
    {"corpus", "corpus", "", 0, false, ""},
    {"corpus-html", "corpus-html", "", 0, false, ""},
    {"corpus-markdown", "corpus-markdown", "", 0, false, ""},
    {"corpus-conllu", "corpus-conllu", "reading CoNLL-U", 0, false, ""},
    {"code-c", "code", "parsing C at the code level", 0, false, "c"},
    {"code-rust", "code", "parsing Rust at the code level", 0, false, "rs"},
    {"code-python", "code", "parsing Python at the code level", 0, false, "py"},
    {"code-javascript", "code", "parsing JavaScript at the code level", 0, false, "js"},
}};

}  // namespace

std::expected<std::unique_ptr<Adapter>, std::string> read_document_text(std::string_view text,
                                                                        std::string_view format,
                                                                        SourceBytes* consumed,
                                                                        bool whole_file,
                                                                        const CsvOptions* csv) {
    SourceOptions source;
    if (csv) source.csv = *csv;
    for (const FormatName& f : kFormats) {
        if (f.name != format) continue;
        ReaderInput input;
        input.content = text;
        // A text given directly came from a string, or from a file read as text: valid UTF-8.
        input.utf8 = true;
        input.consumed = consumed != nullptr;
        input.owner = consumed;
        input.whole_file = whole_file;
        if (csv) input.source = &source;
        input.delimiter = f.delimiter;
        input.member_keys = f.member_keys;
        input.extension = f.extension;
        const ReaderRow row = reader_row(f.reader);
        std::expected<ReadAdapter, OpenError> read = run_reader(row, input, f.context);
        if (!read) return std::unexpected(read.error().display());
        // A code model is reached through the box, as an opened source is.
        if (!f.extension.empty()) return std::make_unique<BoxedAdapter>(std::move(*read).boxed(row.qualified).adapter);
        return std::move(*read).plain();
    }
    return std::unexpected("unknown format: " + std::string(format));
}

}  // namespace tolvo
