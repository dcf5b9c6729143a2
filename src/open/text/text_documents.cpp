#include "open/text/text_documents.h"

#include <array>

#include "core/io/read_file.h"
#include "core/target/path_parts.h"
#include "core/text/ascii_case.h"
#include "core/text/white_space.h"
#include "open/koine/imported.h"
#include "text/readers/koine/driver.h"
#include "open/source_text.h"
#include "text/readers/rtf/rtf.h"
#include "text/readers/docx/docx.h"
#include "text/readers/epub/epub.h"
#include "text/readers/html/html_text.h"
#include "text/readers/markdown/markdown.h"
#include "text/readers/latex/latex.h"
#include "text/readers/conllu/parse.h"
#include "text/readers/odt/odt.h"
#include "text/readers/uof/uof.h"
#include "text/readers/doc/doc.h"
#include "text/readers/hwpx/hwp5.h"
#include "text/readers/hwpx/hwpx.h"

namespace tolvo {

namespace {

std::string last_component(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

struct KindReader {
    std::string_view kind;
    std::string_view phrase;
};

constexpr std::array<KindReader, 8> kKindReaders{{
    {"docx", "as Word"},
    {"hwpx", "as Hangul Word Processor"},
    {"dsl", "as a Lingvo DSL dictionary"},
    {"odt", "as OpenDocument"},
    {"hwp", "as Hangul Word Processor 5"},
    {"uof", "as Uniform Office Format"},
    {"doc", "as Word 97"},
    {"epub", "as EPUB"},
}};

bool zip_or_uof(std::string_view bytes) { return bytes.starts_with("PK\x03\x04") || sniff_uof(bytes); }

// A treebank read as a text document: its sentences, no tokens.
std::expected<TextModel, OpenError> treebank_document(std::string_view text) {
    std::expected<TextModel, std::string> model = TextModel::from_conllu(text);
    if (!model) return std::unexpected(OpenError("reading CoNLL-U: " + model.error()));
    return std::move(*model);
}

constexpr std::string_view kNoIdentity =
    "the file declares no XML identity the text model knows (no namespace, DOCTYPE, or unambiguous root) — name "
    "the vocabulary with koine:FILE?format=tei|docbook|jats|usx|osis|fb2|rnc|opencorpora|proiel, or read the markup "
    "itself with xml:FILE";

// A scholarly XML text in the vocabulary it declares.
std::expected<TextModel, OpenError> xml_vocabulary(std::string_view text, const std::string& format) {
    return imported_after(import_koine_format(text, format), "reading " + format + " through the koine route: ");
}

}  // namespace

std::optional<std::string> document_kind_of(const std::string& path) {
    const std::string name = ascii_lower(last_component(path));
    if (name.ends_with(".dsl") || name.ends_with(".dsl.dz")) return "dsl";
    const std::optional<std::string> extension = lower_extension(path);
    if (!extension) return std::nullopt;
    const std::string& e = *extension;
    if (e == "odt" || e == "sxw" || e == "fodt") return "odt";
    if (e == "docx" || e == "epub" || e == "hwpx") return e;
    bool (*probe)(std::string_view) = nullptr;
    std::string kind;
    // A package or compound file under the kind's own name is the kind's
    // reader's to refuse, damaged or not.
    if (e == "uot" || e == "uof") probe = &zip_or_uof, kind = "uof";
    else if (e == "hwp") probe = &cfb::has_cfb_signature, kind = "hwp";
    else if (e == "doc") probe = &cfb::has_cfb_signature, kind = "doc";
    else if (e == "zip") probe = &sniff_odt, kind = "odt";
    if (probe == nullptr) return std::nullopt;
    std::expected<std::string, FileReadError> bytes = read_file_bytes(path, source_size_cap());
    if (!bytes || !probe(*bytes)) return std::nullopt;
    return kind;
}

std::expected<TextModel, OpenError> open_document_of_kind(std::string_view kind, std::string_view bytes,
                                                          const std::string& path, const SourceOptions& options) {
    const KindReader* reader = &kKindReaders.back();
    for (const KindReader& r : kKindReaders)
        if (r.kind == kind) reader = &r;
    // The reader's own failure after the phrase that names the kind.
    auto displayed = [&](auto model) -> std::expected<TextModel, OpenError> {
        if (!model) return std::unexpected(OpenError(std::string(reader->phrase) + ": " + model.error().display()));
        return std::move(*model);
    };
    if (reader->kind == "uof") return displayed(read_uof_text(bytes, std::nullopt));
    if (reader->kind == "dsl")
        return imported_after(koine_from_dsl(path, options.encoding), std::string(reader->phrase) + ": ");
    if (reader->kind == "doc") return displayed(read_doc_text(bytes));
    std::expected<DecodeOptions, OpenError> settings = document_decoding(options);
    if (!settings) return std::unexpected(std::move(settings.error()));
    auto phrased = [&](auto model) -> std::expected<TextModel, OpenError> {
        if (!model) return std::unexpected(OpenError(std::string(reader->phrase) + ": " + model.error().message));
        return std::move(*model);
    };
    if (reader->kind == "docx") {
        std::expected<TextModel, OpenError> model = phrased(read_docx_text(bytes, settings->label));
        // Its bibliography answers by refmira's field names in every language.
        if (model) attach_refmira_names(*model);
        return model;
    }
    if (reader->kind == "odt") return phrased(read_odt_text(bytes, settings->label));
    if (reader->kind == "hwpx") return displayed(hwp::read_hwpx_text(bytes));
    if (reader->kind == "hwp") return displayed(hwp::read_hwp5_text(bytes));
    return phrased(read_epub_text(bytes, settings->label));
}

std::expected<TextModel, OpenError> apply_reference_standard(TextModel model, const SourceOptions& options) {
    if (!options.references) return model;
    std::expected<std::size_t, std::string> found = model.find_references(*options.references);
    if (!found) return std::unexpected(OpenError(std::move(found.error())));
    return model;
}

std::expected<TextModel, OpenError> read_text_document(std::string_view text, std::optional<std::string_view> path) {
    std::string extension;
    if (path) extension = lower_extension(*path).value_or("");
    if (extension == "md" || extension == "markdown") return read_markdown_text(text);
    if (extension == "htm" || extension == "html") return read_html_text(text);
    if (extension == "tex" || extension == "latex") return read_latex_text(text);
    if (extension == "txt") return TextModel::from_plain_text(text);
    if (extension == "rtf") {
        std::expected<TextModel, NotRtfError> model = read_rtf_text(text);
        if (!model) return std::unexpected(OpenError("reading RTF: " + std::string(model.error().display())));
        return std::move(*model);
    }
    if (extension == "sfm" || extension == "usfm")
        return imported_after(import_koine_format(text, "usfm"), "reading USFM: ");
    if (extension == "fb2") return imported_after(import_koine_format(text, "fb2"), "reading FictionBook: ");
    if (extension == "xml" || extension == "tei") {
        const std::optional<std::string> format = detect_koine_format(text);
        if (!format) return std::unexpected(OpenError(std::string(kNoIdentity)));
        return xml_vocabulary(text, *format);
    }
    if (extension == "conllu" || extension == "conllup") return treebank_document(text);
    if (trim_leading_white_space(text).starts_with('<')) {
        const std::optional<std::string> format = detect_koine_format(text);
        return format ? xml_vocabulary(text, *format) : read_html_text(text);
    }
    if ((!path || !lower_extension(*path)) && looks_like_conllu(text)) return treebank_document(text);
    return TextModel::from_plain_text(text);
}

}  // namespace tolvo
