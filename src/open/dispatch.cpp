#include "open/dispatch.h"

#include <array>
#include <memory>

#include <sys/stat.h>

#include "core/encoding/encoding.h"
#include "core/target/path_parts.h"
#include "core/time/text_digits.h"
#include "open/compose/opening.h"
#include "open/folders/folders.h"
#include "open/readers.h"
#include "open/refs_file.h"
#include "open/source_text.h"
#include "open/text/text_documents.h"
#include "stores/firebase/target.h"

namespace tolvo {

namespace {

using Route = std::expected<OpenedSource, OpenError> (*)(const std::string& rest, const OpenOptions& options,
                                                         SourceOptions& source);

// What a scheme hands its reader: the text after the prefix, or the whole
// target, which the reader parses itself.
enum class Pass : std::uint8_t { Rest, Whole };

struct SchemeRow {
    std::array<std::string_view, 3> prefixes;
    bool needs_rest;          // the prefix alone does not match
    Pass pass;
    std::string_view reader;  // the readers-table row it opens with
    Route route = nullptr;    // instead of the row: a reading of the rest of its own
};

bool is_directory(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

std::expected<OpenedSource, OpenError> open_lines(const std::string& rest, const OpenOptions& options,
                                                  SourceOptions& source) {
    std::expected<std::string, OpenError> path = parse_reader_spec(rest, source);
    if (!path) return std::unexpected(std::move(path.error()));
    std::expected<std::string, OpenError> text = read_source_text(*path, source);
    if (!text) return std::unexpected(std::move(text.error()));
    return open_with("lines", reader_input(*text, *path, source, options));
}

// The JSON family in the member-key mode, chosen by the extension.
std::expected<OpenedSource, OpenError> open_json2(const std::string& rest, const OpenOptions& options,
                                                  SourceOptions& source) {
    std::expected<std::string, OpenError> path = parse_reader_spec(rest, source);
    if (!path) return std::unexpected(std::move(path.error()));
    const std::string extension = lower_extension(*path).value_or("");
    if (extension == "cbor") {
        std::expected<std::string, OpenError> bytes = read_source_bytes(*path);
        if (!bytes) return std::unexpected(std::move(bytes.error()));
        ReaderInput input = reader_input(*bytes, *path, source, options);
        input.member_keys = true;
        return open_with("cbor", input);
    }
    std::expected<std::string, OpenError> text = read_source_text(*path, source);
    if (!text) return std::unexpected(std::move(text.error()));
    ReaderInput input = reader_input(*text, *path, source, options);
    input.member_keys = true;
    input.utf8 = true;
    if (extension == "yml" || extension == "yaml") return open_with("yaml", input);
    if (extension == "toml") return open_with("toml", input);
    if (extension == "jsonl" || extension == "ndjson") return open_with("jsonl", input);
    return open_json_or_lines(input);
}

// Documents read into the text model, whatever their format.
std::expected<OpenedSource, OpenError> open_text_reading(const std::string& rest, const OpenOptions& options,
                                                         SourceOptions& source) {
    std::expected<std::string, OpenError> path = parse_reader_spec(rest, source);
    if (!path) return std::unexpected(std::move(path.error()));
    if (is_directory(*path)) return open_text_directory(*path, options, source);
    return open_text_path(*path, options, source);
}

// A folder of prose documents opens as its document tree; anything else goes
// to the scheme's reader.
std::expected<OpenedSource, OpenError> open_lit_reading(const std::string& rest, const OpenOptions& options,
                                                        SourceOptions& source) {
    return open_prose_target("lit", "lit", rest, options, source);
}

std::expected<OpenedSource, OpenError> open_corpus_reading(const std::string& rest, const OpenOptions& options,
                                                           SourceOptions& source) {
    return open_prose_target("corpus", "corpus-source", rest, options, source);
}

// Source files read into the code model.
std::expected<OpenedSource, OpenError> open_code_reading(const std::string& rest, const OpenOptions& options,
                                                         SourceOptions& source) {
    std::expected<std::string, OpenError> path = parse_reader_spec(rest, source);
    if (!path) return std::unexpected(std::move(path.error()));
    if (options.no_graft) {
        return std::unexpected(OpenError(
            "--no-graft refuses the code: prefix: the prefix's whole meaning is the grafted code-level view"));
    }
    if (is_directory(*path)) return open_grafted_directory(*path, options, source, true);
    if (std::expected<DecodeOptions, OpenError> settings = document_decoding(source); !settings)
        return std::unexpected(std::move(settings.error()));
    return open_with("code", reader_input({}, *path, source, options), display_path(*path));
}

// A PostgreSQL database, its text cells holding documents grafted unless the open says not.
std::expected<OpenedSource, OpenError> open_postgres(const std::string& target, const OpenOptions& options,
                                                     SourceOptions& source) {
    const ReaderInput input = reader_input({}, target, source, options);
    return options.no_graft ? open_with("postgres", input) : open_grafted_postgres(input);
}

// A source whose rest may end in `?encoding=LABEL`, the label its texts decode by.
std::expected<OpenedSource, OpenError> open_with_encoding(std::string_view reader, const std::string& rest,
                                                          const OpenOptions& options, SourceOptions& source) {
    std::expected<std::string, OpenError> target = parse_encoding_spec(rest, source);
    if (!target) return std::unexpected(std::move(target.error()).within(reader_row(reader).context));
    return open_with(reader, reader_input({}, *target, source, options));
}

// A git repository, its blob texts decoded by the target's `encoding=`.
std::expected<OpenedSource, OpenError> open_git(const std::string& rest, const OpenOptions& options,
                                                SourceOptions& source) {
    return open_with_encoding("git", rest, options, source);
}

std::expected<OpenedSource, OpenError> open_mailbox(const std::string& rest, const OpenOptions& options,
                                                    SourceOptions& source) {
    return open_with_encoding("maildir", rest, options, source);
}

std::expected<OpenedSource, OpenError> open_imap(const std::string& target, const OpenOptions& options,
                                                 SourceOptions& source) {
    return open_with_encoding("imap", target, options, source);
}

// A Firebase database, with the reference fields of the open's refs file when it names one.
std::expected<OpenedSource, OpenError> open_firebase(const std::string& target, const OpenOptions& options,
                                                     SourceOptions& source) {
    std::expected<std::optional<std::string>, OpenError> text = read_refs_text(options.refs);
    if (!text) return std::unexpected(std::move(text.error()));
    ReaderInput input = reader_input({}, target, source, options);
    if (!*text) return open_with("firebase", input);
    std::expected<firebase::FirebaseRefs, firebase::FirebaseError> refs = firebase::parse_refs_document(**text);
    if (!refs) return std::unexpected(OpenError(refs.error().display()).within("parsing refs"));
    input.container_refs = &*refs;
    return open_with("firebase", input);
}

std::expected<OpenedSource, OpenError> open_corvanel(const std::string& rest, const OpenOptions& options,
                                                     SourceOptions& source) {
    return open_with_encoding("corvanel", rest, options, source);
}

// The scheme prefixes in the order they are tried; a row that does not
// need a rest matches on its prefix alone.
constexpr std::array kSchemes{
    SchemeRow{{"serve:"}, false, Pass::Rest, "serve"},
    SchemeRow{{"lines:"}, true, Pass::Rest, {}, &open_lines},
    SchemeRow{{"koine:"}, true, Pass::Rest, "koine"},
    SchemeRow{{"web:"}, true, Pass::Rest, "web"},
    SchemeRow{{"lit:"}, true, Pass::Rest, "lit", &open_lit_reading},
    SchemeRow{{"json2:"}, true, Pass::Rest, {}, &open_json2},
    SchemeRow{{"corpus:"}, true, Pass::Rest, "corpus-source", &open_corpus_reading},
    SchemeRow{{"text:"}, true, Pass::Rest, {}, &open_text_reading},
    SchemeRow{{"code:"}, true, Pass::Rest, {}, &open_code_reading},
    SchemeRow{{"firestore://"}, false, Pass::Whole, "firestore"},
    SchemeRow{{"datastore://"}, false, Pass::Whole, "datastore"},
    SchemeRow{{"ldap://", "ldaps://"}, false, Pass::Whole, "ldap"},
    SchemeRow{{"github:"}, false, Pass::Whole, "github"},
    SchemeRow{{"gitlab:"}, false, Pass::Whole, "gitlab"},
    SchemeRow{{"k8s:", "kubernetes:"}, false, Pass::Whole, "kubernetes"},
    SchemeRow{{"gcl:", "gcplogs:"}, false, Pass::Whole, "gcplogs"},
    SchemeRow{{"cwl:", "cloudwatch:"}, false, Pass::Whole, "cwlogs"},
    SchemeRow{{"ddl:", "datadog:"}, false, Pass::Whole, "ddlogs"},
    SchemeRow{{"azl:", "azlogs:"}, false, Pass::Whole, "azlogs"},
    SchemeRow{{"cfl:", "cflogs:"}, false, Pass::Whole, "cflogs"},
    SchemeRow{{"neo4j://", "neo4j+s://"}, false, Pass::Whole, "neo4j"},
    SchemeRow{{"dynamodb:"}, false, Pass::Whole, "dynamodb"},
    SchemeRow{{"neptune://"}, false, Pass::Whole, "neptune"},
    SchemeRow{{"redis://", "rediss://"}, false, Pass::Whole, "redis"},
    SchemeRow{{"falkor://", "falkors://"}, false, Pass::Whole, "falkordb"},
    SchemeRow{{"memgraph://", "memgraph+s://"}, false, Pass::Whole, "memgraph"},
    SchemeRow{{"arango://", "arango+s://"}, false, Pass::Whole, "arangodb"},
    SchemeRow{{"sparql:"}, false, Pass::Whole, "sparql"},
    SchemeRow{{"age://"}, false, Pass::Whole, "age"},
    SchemeRow{{"kafka:"}, false, Pass::Whole, "kafka"},
    SchemeRow{{"cosmos://"}, false, Pass::Whole, "cosmos"},
    SchemeRow{{"git:"}, false, Pass::Rest, "git", &open_git},
    SchemeRow{{"corvanel:", "cv:"}, false, Pass::Rest, "corvanel", &open_corvanel},
    SchemeRow{{"firebase://"}, false, Pass::Whole, "firebase", &open_firebase},
    SchemeRow{{"postgres://", "postgresql://", "host="}, false, Pass::Whole, "postgres", &open_postgres},
    SchemeRow{{"mail:"}, false, Pass::Rest, "maildir", &open_mailbox},
    SchemeRow{{"gsheet://"}, false, Pass::Whole, "gsheet"},
    SchemeRow{{"gs://", "s3://", "az://"}, false, Pass::Whole, "objstore"},
    SchemeRow{{"imap://", "imaps://"}, false, Pass::Whole, "imap", &open_imap},
};

// The matching prefix of a row, if any.
std::optional<std::string_view> matching_prefix(const SchemeRow& row, std::string_view path) {
    for (std::string_view prefix : row.prefixes) {
        if (prefix.empty() || !path.starts_with(prefix)) continue;
        if (row.needs_rest && path.size() == prefix.size()) continue;
        return prefix;
    }
    return std::nullopt;
}

bool exists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

// A missing file whose name begins like a URI scheme ("mysql://", "redis:/host") was
// most likely meant as a target: say which form the scheme takes, or that there is none.
std::string scheme_hint(std::string_view path) {
    std::size_t colon = 0;
    while (colon < path.size() && (is_ascii_letter(path[colon]) || (colon > 0 && path[colon] >= '0' &&
                                   path[colon] <= '9') || (colon > 0 && (path[colon] == '+' || path[colon] == '-'))))
        ++colon;
    // One letter before the colon is a drive letter, not a scheme.
    if (colon < 2 || colon >= path.size() || path[colon] != ':') return {};
    std::string word(path.substr(0, colon));
    for (char& c : word) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
    for (const SchemeRow& row : kSchemes)
        for (std::string_view prefix : row.prefixes)
            if (prefix.size() > colon && prefix.substr(0, colon) == word && prefix[colon] == ':') {
                if (path.starts_with(prefix)) return {};
                return " (a target of this scheme begins '" + std::string(prefix) + "')";
            }
    return " ('" + word + ":' is not a scheme that open knows; help(_tolvo.open) lists the targets)";
}

std::expected<OpenedSource, OpenError> dispatch_source(const std::string& path, const OpenOptions& options,
                                                       SourceOptions& source) {
    if (is_directory(path)) {
        if (options.graft) return open_grafted_directory(path, options, source, false);
        return open_with("fs", reader_input({}, path, source, options));
    }
    // The prefixes are ASCII: the rest keeps a file name's bytes, UTF-8 or not.
    for (const SchemeRow& row : kSchemes) {
        const std::optional<std::string_view> prefix = matching_prefix(row, path);
        if (!prefix) continue;
        const std::string passed = row.pass == Pass::Rest ? path.substr(prefix->size()) : path;
        if (row.route != nullptr) return row.route(passed, options, source);
        return open_with(row.reader, reader_input({}, passed, source, options));
    }
    std::expected<OpenedSource, OpenError> opened = dispatch_file(path, options, source);
    if (!opened && !exists(path)) opened.error().layers.back() += scheme_hint(path);
    return opened;
}

}  // namespace

std::string_view scheme_rest(std::string_view target) {
    for (const SchemeRow& row : kSchemes) {
        if (row.pass != Pass::Rest) continue;
        if (const std::optional<std::string_view> prefix = matching_prefix(row, target))
            return target.substr(prefix->size());
    }
    return target;
}

std::expected<OpenedSource, OpenError> open_source(std::string_view target, const OpenOptions& options) {
    if (target.find('\0') != std::string_view::npos) return std::unexpected(OpenError("embedded null byte"));
    SourceOptions source;
    std::expected<std::string, OpenError> path = parse_source_spec(target, source);
    if (!path) return std::unexpected(std::move(path.error()));
    source.decoded.reset();
    std::expected<OpenedSource, OpenError> opened = dispatch_source(*path, options, source);
    if (!opened || !source.decoded) return opened;
    return OpenedSource{BoxedAdapter(std::make_unique<EncodedAdapter>(std::move(source.decoded->encoding),
                                                                      std::move(opened->adapter),
                                                                      source.decoded->replaced)),
                        std::move(opened->locator), opened->kind};
}

}  // namespace tolvo
