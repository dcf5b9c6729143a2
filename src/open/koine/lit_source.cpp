// The "lit:" opener: one literary edition imported through vemra and
// finished with the prose options; every other kind of file is refused with
// the route that reads it.
#include <array>

#include "core/io/read_file.h"
#include "core/target/path_parts.h"
#include "open/content_tests.h"
#include "open/koine/imported.h"
#include "open/koine/routes.h"
#include "open/opened_model.h"
#include "open/source_text.h"
#include "open/text/text_documents.h"

namespace tolvo {

namespace {

// The heads of the refusals; the lists differ between them.
constexpr std::string_view kEditions =
    "lit: reads TEI, USX, OSIS, USFM, FictionBook, RNC, OpenCorpora, PROIEL and solmira — ";
constexpr std::string_view kXmlEditions =
    "lit: reads TEI, USX, OSIS, FictionBook, RNC, OpenCorpora, PROIEL and solmira — ";

// The kinds the literary importers read from a text.
constexpr std::array<std::string_view, 8> kTextKinds{"tei", "usx", "fb2", "rnc", "osis", "usfm", "proiel",
                                                      "opencorpora"};

std::string describe(std::string_view kind) {
    if (kind == "doc") return "a Word 97 document";
    if (kind == "odt") return "an OpenDocument text";
    if (kind == "hwp" || kind == "hwpx") return "a Hangul Word Processor document";
    if (kind == "uof") return "a Uniform Office Format text";
    if (kind == "docx") return "a Word document";
    return "an EPUB";
}

// Files that are no literary edition, refused before anything is read.
std::optional<std::string> refusal(const std::string& path, const std::string& shown) {
    if (lower_extension(path).value_or("") == "ofd")
        return std::string(kEditions) + shown + " is an OFD, a fixed layout whose lines text:" + shown + " reads";
    if (path == "-") return std::nullopt;
    const std::optional<std::string> kind = document_kind_of(path);
    if (!kind && looks_like_archive(path))
        return "lit: over an archive is not supported yet — mount it as text:" + shown + ", or lit: one member";
    if (!kind) return std::nullopt;
    if (*kind == "dsl") {
        return std::string(kEditions) + shown + " is a dictionary, no literary edition; koine:" + shown +
               " reads it (text:" + shown + " and corpus:" + shown + " alike)";
    }
    return std::string(kEditions) + shown + " is " + describe(*kind) + ", whose prose corpus:" + shown +
           " reads (text:" + shown + " its structure)";
}

// The import kind the extension names, when it names one.
std::optional<std::string> kind_by_extension(const std::string& path) {
    const std::string e = lower_extension(path).value_or("");
    if (e == "vmd" || e == "vmk") return "vmd";
    if (e == "sfm" || e == "usfm") return "usfm";
    if (e == "usx" || e == "fb2") return e;
    return std::nullopt;
}

OpenedModel import_edition(const std::string& kind, const std::string& path, const std::string& shown,
                           std::optional<std::string> text, const CorpusOptions& o, SourceOptions& source) {
    const std::optional<std::string_view> scheme = o.scheme ? std::optional<std::string_view>(*o.scheme) : std::nullopt;
    if (kind == "vmd" || kind == "vmk")
        return imported(lit_from_vemra_file(path, scheme), "reading " + shown + " as an vemra document");
    bool read_by_text = false;
    for (std::string_view k : kTextKinds) read_by_text = read_by_text || k == kind;
    if (!read_by_text) {
        return unopened("lit: reads TEI, USX, OSIS, USFM, RNC, OpenCorpora, PROIEL and solmira — not " + kind +
                        " (koine:" + shown + " reads the other XML vocabularies)");
    }
    if (!text) {
        std::expected<std::string, OpenError> read = read_source_text(path, source);
        if (!read) return std::unexpected(std::move(read.error()));
        text = std::move(*read);
    }
    return imported(lit_import(*text, kind, scheme), "reading " + shown + " as " + kind);
}

}  // namespace

OpenedModel open_lit_source(std::string_view target, bool allow_shell, SourceOptions& source) {
    auto parsed = parse_lit_target(target, source);
    if (!parsed) return std::unexpected(std::move(parsed.error()));
    return open_lit_path(parsed->first, parsed->second, allow_shell, source);
}

OpenedModel open_lit_path(const std::string& path, const CorpusOptions& o, bool allow_shell, SourceOptions& source) {
    const std::string shown = display_path(path);
    if (std::optional<std::string> refused = refusal(path, shown)) return unopened(std::move(*refused));
    std::optional<std::string> kind = o.format ? o.format : kind_by_extension(path);
    // The text read to tell its vocabulary is the one imported: standard
    // input cannot be read twice.
    std::optional<std::string> text;
    if (!kind) {
        std::expected<std::string, OpenError> read = read_source_text(path, source);
        if (!read) return std::unexpected(std::move(read.error()));
        text = std::move(*read);
        kind = detect_koine_format(*text);
        if (!kind && looks_like_xml(path, *text))
            return unopened(std::string(kXmlEditions) + shown + " declares none of them (koine:" + shown +
                            " reads the other XML vocabularies)");
        if (!kind) return unopened(std::string(kXmlEditions) + "corpus:" + shown + " reads plain prose");
    }
    OpenedModel model = import_edition(*kind, path, shown, std::move(text), o, source);
    if (!model) return model;
    model->set_source_name(shown);
    return apply_corpus_options(std::move(*model), o, allow_shell, "lit", source);
}

}  // namespace tolvo
