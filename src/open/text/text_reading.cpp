// The "text:" prefix: a path read as documents in the text model, whatever
// its format; the first step that takes the path decides.

#include "core/target/path_parts.h"
#include "open/content_tests.h"
#include "open/read_file.h"
#include "open/source_text.h"
#include "open/text/text_documents.h"
#include "text/readers/ofd/ofd_text.h"
#include "text/readers/djvu/djvu_text.h"
#if TOLVO_WITH_PDF
#include "text/readers/pdf/pdf_text.h"
#endif

namespace tolvo {

namespace {

using Read = std::expected<ReadAdapter, OpenError>;

Read failed(OpenError error) { return std::unexpected(std::move(error)); }

Read not_built(std::string_view unit, std::string_view context) {
    return failed(OpenError("the " + std::string(unit) + " adapter is not available yet").within(context));
}

// The outline sections or pages of a PDF's text, from the file's bytes.
Read read_pdf_text(const std::string& path, const std::string& shown) {
    std::expected<std::string, OpenError> bytes = read_source_bytes(path);
    if (!bytes) return failed(std::move(bytes.error()));
#if TOLVO_WITH_PDF
    std::expected<PdfText, std::string> text = PdfText::open(*bytes);
    if (!text) return failed(OpenError(std::move(text.error())).within("reading " + shown + " as PDF"));
    return ReadAdapter(std::move(*text));
#else
    return not_built("text-pdf", "reading " + shown + " as PDF");
#endif
}

// The outline sections or pages of an OFD document's lines, from the file's bytes.
Read read_ofd_text(const std::string& path, const std::string& shown) {
    std::expected<std::string, OpenError> bytes = read_source_bytes(path);
    if (!bytes) return failed(std::move(bytes.error()));
    std::expected<OfdText, OfdError> text = OfdText::open(*bytes);
    if (!text) return failed(OpenError(text.error().display()).within("reading " + shown + " as OFD"));
    return ReadAdapter(std::move(*text));
}

// `boxed_as` is the adapter type's qualified name when the reading is not
// the text model.
Read read_text_path(const std::string& path, SourceOptions& options, std::string_view& boxed_as) {
    const std::string shown = display_path(path);
    const std::string extension = lower_extension(path).value_or("");
    if (extension == "ofd") {
        boxed_as = "tolvo_text_ofd::OfdText";
        return read_ofd_text(path, shown);
    }
    const std::optional<std::string> kind = document_kind_of(path);
    if (!kind && looks_like_archive(path)) {
        if (std::expected<DecodeOptions, OpenError> settings = document_decoding(options); !settings)
            return failed(std::move(settings.error()));
        return not_built("archive", "opening archive");
    }
    if (extension == "vmd" || extension == "vmk") return not_built("koine", "");
    if (extension == "pdf") {
        boxed_as = "tolvo_text_pdf::PdfText";
        return read_pdf_text(path, shown);
    }
    if (extension == "djv" || extension == "djvu") {
        boxed_as = "tolvo_text_djvu::DjvuText";
        std::expected<DjvuText, std::string> text = DjvuText::open(path);
        if (!text) return failed(OpenError(std::move(text.error())).within("reading " + shown + " as DjVu"));
        return ReadAdapter(std::move(*text));
    }
    if (kind) {
        std::expected<std::string, OpenError> bytes = read_source_bytes(path);
        if (!bytes) return failed(std::move(bytes.error()));
        std::expected<TextModel, OpenError> model = open_document_of_kind(*kind, *bytes, path, options);
        if (!model) return failed(std::move(model.error()).within("reading " + shown));
        return ReadAdapter(std::move(*model));
    }
    std::expected<std::string, OpenError> text = read_document_text(path, options);
    if (!text) return failed(std::move(text.error()));
    if (extension == "bib") return not_built("koine", "reading " + shown + " as BibTeX through refmira");
    std::expected<TextModel, OpenError> model = read_text_document(*text, path);
    if (!model) return failed(std::move(model.error()));
    std::expected<TextModel, OpenError> referenced = apply_reference_standard(std::move(*model), options);
    if (!referenced) return failed(std::move(referenced.error()));
    return ReadAdapter(std::move(*referenced));
}

}  // namespace

std::expected<OpenedSource, OpenError> open_text_path(const std::string& path, SourceOptions& options) {
    std::string_view boxed_as = reader_row("text-reading").qualified;
    Read read = read_text_path(path, options, boxed_as);
    if (!read) return std::unexpected(std::move(read.error()));
    return std::move(*read).boxed(boxed_as);
}

}  // namespace tolvo
