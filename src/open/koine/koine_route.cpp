// The "koine:" route: the importer a named format, the file name or the
// extension chooses, and the refusals that point to the reading that does
// take a file.
#include <array>

#include "core/encoding/encoding.h"
#include "core/io/read_file.h"
#include "core/target/path_parts.h"
#include "open/koine/imported.h"
#include "open/koine/routes.h"
#include "open/opened_model.h"
#include "open/source_text.h"

namespace tolvo {

namespace {

struct FormatKey {
    std::string_view key;
    std::string_view importer;  // the importer the key selects, by its own key
};

// The keys `format=` takes; the XML vocabularies select themselves.
constexpr std::array<FormatKey, 22> kFormatKeys{{
    {"md", "md"},       {"markdown", "md"}, {"html", "html"},   {"rst", "rst"},           {"org", "org"},
    {"dj", "djot"},     {"djot", "djot"},   {"vmd", "vmd"},     {"vmk", "vmd"},           {"dsl", "dsl"},
    {"docx", "docx"},   {"sfm", "usfm"},    {"usfm", "usfm"},   {"tei", "tei"},           {"usx", "usx"},
    {"fb2", "fb2"},     {"rnc", "rnc"},     {"jats", "jats"},   {"osis", "osis"},         {"proiel", "proiel"},
    {"opencorpora", "opencorpora"}, {"docbook", "docbook"},
}};

// The extensions that choose an importer without `format=`; for "xml" the
// text names its vocabulary. The XML vocabularies with an extension of their
// own go straight to their importer, as their `format=` key would.
constexpr std::array<FormatKey, 19> kExtensions{{
    {"md", "md"},     {"markdown", "md"}, {"dj", "djot"}, {"djot", "djot"}, {"vmd", "vmd"},
    {"vmk", "vmd"},   {"sfm", "usfm"},    {"usfm", "usfm"}, {"fb2", "fb2"}, {"htm", "html"},
    {"html", "html"}, {"rst", "rst"},     {"org", "org"},   {"xml", "xml"}, {"docx", "docx"},
    {"usx", "usx"},   {"osis", "osis"},   {"tei", "tei"},   {"docbook", "docbook"},
}};

template <std::size_t N>
std::optional<std::string_view> importer_in(const std::array<FormatKey, N>& table, std::string_view key) {
    for (const FormatKey& row : table)
        if (row.key == key) return row.importer;
    return std::nullopt;
}

struct KoineTarget {
    std::string path;
    std::optional<std::string> format;
};

std::expected<KoineTarget, OpenError> parse_koine_target(std::string_view target, SourceOptions& source) {
    const std::size_t question = target.find('?');
    KoineTarget out{std::string(target.substr(0, question)), std::nullopt};
    if (question == std::string_view::npos) return out;
    OptionStep parsed = each_option_piece(target.substr(question + 1), [&](std::string_view piece) -> OptionStep {
        const std::size_t eq = piece.find('=');
        const std::string_view key = piece.substr(0, eq);
        const std::string value(eq == std::string_view::npos ? std::string_view() : piece.substr(eq + 1));
        if (eq != std::string_view::npos && key == "format") {
            out.format = value;
            return {};
        }
        if (eq != std::string_view::npos && key == "encoding") {
            if (!encoding_for_label(value)) return std::unexpected(OpenError("unknown encoding label " + value));
            source.encoding = value;
            return {};
        }
        if (eq != std::string_view::npos && key == "references") return set_reference_standard(value, source);
        return std::unexpected(OpenError("unknown koine option " + std::string(piece) +
                                         " — supported: format=, encoding=, references="));
    });
    if (!parsed) return std::unexpected(std::move(parsed.error()));
    return out;
}

// The file's text as the text importers take it: decoded by the target's
// label, without a leading byte-order mark.
std::expected<std::string, OpenError> read_as_text(const std::string& path, SourceOptions& source) {
    std::expected<std::string, OpenError> text = read_source_text(path, source);
    if (text) remove_byte_order_mark(*text);
    return text;
}

KoineResult import_text(std::string_view importer, std::string_view text) {
    if (importer == "md") return koine_from_markdown(text);
    if (importer == "html") return koine_from_html(text);
    if (importer == "rst") return koine_from_rst(text);
    if (importer == "org") return koine_from_org(text);
    if (importer == "djot") return koine_from_djot(text);
    return import_koine_format(text, importer);
}

// Runs the importer over the file, read as it needs it; read failures are
// returned as they are, import failures under `context`.
OpenedModel run_importer(std::string_view importer, const std::string& path, SourceOptions& source,
                         std::string_view context) {
    if (importer == "vmd") return imported(koine_from_vemra_file(path), context);
    if (importer == "dsl") return imported(koine_from_dsl(path, source.encoding), context);
    if (importer == "docx") {
        std::expected<std::string, OpenError> bytes = read_source_bytes(path);
        if (!bytes) return std::unexpected(std::move(bytes.error()));
        return imported(koine_from_docx(*bytes), context);
    }
    std::expected<std::string, OpenError> text = read_as_text(path, source);
    if (!text) return std::unexpected(std::move(text.error()));
    if (importer != "xml") return imported(import_text(importer, *text), context);
    const std::optional<std::string> key = detect_koine_format(*text);
    if (!key) {
        const std::string shown = display_path(path);
        return unopened(shown +
                        " declares no XML identity this route knows (no namespace, DOCTYPE, or unambiguous root) — "
                        "force one with koine:" +
                        shown + "?format=tei|docbook|jats|usx|osis|fb2|rnc|opencorpora|proiel");
    }
    return imported(import_koine_format(*text, *key), context);
}

}  // namespace

OpenedModel open_koine(std::string_view target, SourceOptions& source) {
    source.references.reset();
    std::expected<KoineTarget, OpenError> parsed = parse_koine_target(target, source);
    if (!parsed) return std::unexpected(std::move(parsed.error()));
    return open_koine_path(parsed->path, parsed->format, source);
}

OpenedModel open_koine_path(const std::string& path, const std::optional<std::string>& format, SourceOptions& source) {
    const std::string shown = display_path(path);
    const std::string as_vemra = "reading " + shown + " as an vemra document";
    if (format) {
        const std::optional<std::string_view> importer = importer_in(kFormatKeys, *format);
        // Refused before the file is read.
        if (!importer) return unopened(KoineError::unknown_format(*format).message());
        if (*importer == "vmd") return run_importer(*importer, path, source, as_vemra);
        return run_importer(*importer, path, source, "importing " + shown + " through vemra as " + *format);
    }
    if (is_dsl_path(path))
        return run_importer("dsl", path, source, "importing " + shown + " as a Lingvo DSL dictionary");
    const std::string extension = lower_extension(path).value_or("");
    if (extension == "pdf") return unopened("vemra cannot import a PDF — the print reading is text:" + shown);
    if (extension == "ofd") return unopened("vemra cannot import an OFD — the print reading is text:" + shown);
    const std::optional<std::string_view> importer = importer_in(kExtensions, extension);
    if (!importer) return unopened("no vemra import for this format yet — the native reading is text:" + shown);
    if (*importer == "vmd") return run_importer(*importer, path, source, as_vemra);
    return run_importer(*importer, path, source, "importing " + shown + " through vemra");
}

}  // namespace tolvo
