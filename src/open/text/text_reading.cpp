// The "text:" prefix: a path read as documents in the text model, whatever
// its format; the first step that takes the path decides.

#include "core/io/read_file.h"
#include "core/target/path_parts.h"
#include "open/compose/opening.h"
#include "open/content_tests.h"
#include "open/koine/imported.h"
#include "open/koine/routes.h"
#include "open/source_text.h"
#include "open/text/text_documents.h"
#include "text/readers/ofd/ofd_text.h"
#include "text/readers/djvu/djvu_text.h"
#include "text/readers/pdf/pdf_text.h"

namespace tolvo {

namespace {

using Read = std::expected<ReadAdapter, OpenError>;
using Opened = std::expected<OpenedSource, OpenError>;

Read failed(OpenError error) { return std::unexpected(std::move(error)); }

// The outline sections or pages of a PDF's text, from the file's bytes.
Read read_pdf_text(const std::string& path, const std::string& shown) {
    std::expected<std::string, OpenError> bytes = read_source_bytes(path);
    if (!bytes) return failed(std::move(bytes.error()));
    std::expected<PdfText, std::string> text = PdfText::open(*bytes);
    if (!text) return failed(OpenError(std::move(text.error())).within("reading " + shown + " as PDF"));
    return ReadAdapter(std::move(*text));
}

// The outline sections or pages of an OFD document's lines, from the file's bytes.
Read read_ofd_text(const std::string& path, const std::string& shown) {
    std::expected<std::string, OpenError> bytes = read_source_bytes(path);
    if (!bytes) return failed(std::move(bytes.error()));
    std::expected<OfdText, OfdError> text = OfdText::open(*bytes);
    if (!text) return failed(OpenError(text.error().display()).within("reading " + shown + " as OFD"));
    return ReadAdapter(std::move(*text));
}

Opened boxed(Read read, std::string_view qualified) {
    if (!read) return std::unexpected(std::move(read.error()));
    return std::move(*read).boxed(qualified);
}

Opened boxed_model(std::expected<TextModel, OpenError> model) {
    if (!model) return std::unexpected(std::move(model.error()));
    return ReadAdapter(std::move(*model)).boxed(reader_row("text-reading").qualified);
}

}  // namespace

std::expected<OpenedSource, OpenError> open_text_path(const std::string& path, const OpenOptions& open,
                                                      SourceOptions& options) {
    const std::string shown = display_path(path);
    const std::string extension = lower_extension(path).value_or("");
    if (extension == "ofd") return boxed(read_ofd_text(path, shown), "tolvo_text_ofd::OfdText");
    const std::optional<std::string> kind = document_kind_of(path);
    // An archive that is no document shows its members' documents grafted
    // under them, whatever the open says of grafting: that is this reading.
    if (!kind && looks_like_archive(path)) return open_archive_path(reader_input({}, path, options, open), true);
    if (extension == "vmd" || extension == "vmk") {
        std::expected<TextModel, OpenError> model = open_koine_path(path, std::nullopt, options);
        if (!model) return std::unexpected(std::move(model.error()));
        return boxed_model(apply_reference_standard(std::move(*model), options));
    }
    if (extension == "pdf") return boxed(read_pdf_text(path, shown), "tolvo_text_pdf::PdfText");
    if (extension == "djv" || extension == "djvu") {
        std::expected<DjvuText, std::string> text = DjvuText::open(path);
        if (!text) return std::unexpected(OpenError(std::move(text.error())).within("reading " + shown + " as DjVu"));
        return ReadAdapter(std::move(*text)).boxed("tolvo_text_djvu::DjvuText");
    }
    if (kind) {
        std::expected<std::string, OpenError> bytes = read_source_bytes(path);
        if (!bytes) return std::unexpected(std::move(bytes.error()));
        std::expected<TextModel, OpenError> model = open_document_of_kind(*kind, *bytes, path, options);
        if (!model) return std::unexpected(std::move(model.error()).within("reading " + shown));
        return boxed_model(std::move(model));
    }
    std::expected<std::string, OpenError> text = read_document_text(path, options);
    if (!text) return std::unexpected(std::move(text.error()));
    if (extension == "bib")
        return boxed_model(imported(koine_from_bibtex(*text), "reading " + shown + " as BibTeX through refmira"));
    std::expected<TextModel, OpenError> model = read_text_document(*text, path);
    if (!model) return std::unexpected(std::move(model.error()));
    return boxed_model(apply_reference_standard(std::move(*model), options));
}

}  // namespace tolvo
