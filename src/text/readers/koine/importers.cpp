#include "text/readers/koine/importers.h"

#include <array>

#include "libs/vemra/import/bibtex/bibtex.h"
#include "libs/vemra/import/djot/djot.h"
#include "libs/vemra/import/dsl/dsl.h"
#include "libs/vemra/import/epimerismos/epimerismos.h"
#include "libs/vemra/import/errors.h"
#include "libs/vemra/import/fb2/fb2.h"
#include "libs/vemra/import/markdown/markdown.h"
#include "libs/vemra/import/org/org.h"
#include "libs/vemra/import/osis/osis.h"
#include "libs/vemra/import/rst/rst.h"
#include "libs/vemra/import/scripture/references.h"
#include "libs/vemra/import/tei/tei.h"
#include "libs/vemra/import/usfm/usfm.h"
#include "libs/vemra/import/usx/usx.h"

namespace tolvo {
namespace {

using vemra::Importer;
using vemra::VemraDocument;
using vemra::VemraError;

using ImportFn = VemraImport (*)(std::string_view input, std::optional<std::string_view> second);

// A one-input importer enters its row through this, which drops `second`.
template <VemraImport (*Import)(std::string_view)>
VemraImport one_input(std::string_view input, std::optional<std::string_view>) {
    return Import(input);
}

struct ImporterRow {
    std::string_view name;
    std::optional<Importer> known;  // the library's error row, when it has one
    ImportFn import;                // none while the importer is not built
};

// One row per format, in the enum's order.
constexpr std::array<ImporterRow, 17> kImporters{{
    {"markdown", Importer::Markdown, one_input<vemra::import_markdown>},
    {"html", Importer::Html, nullptr},
    {"rst", Importer::Rst, one_input<vemra::import_rst>},
    {"org", Importer::Org, one_input<vemra::import_org>},
    {"djot", Importer::Djot, one_input<vemra::import_djot>},
    {"tei", Importer::Tei, vemra::import_tei},
    {"fb2", Importer::Fb2, one_input<vemra::import_fb2>},
    {"docbook", Importer::Docbook, nullptr},
    {"jats", Importer::Jats, nullptr},
    {"usx", Importer::Usx, one_input<vemra::import_usx>},
    {"usfm", Importer::Usfm, one_input<vemra::import_usfm>},
    {"osis", Importer::Osis, one_input<vemra::import_osis>},
    {"rnc", std::nullopt, one_input<vemra::import_rnc>},
    {"proiel", std::nullopt, one_input<vemra::import_proiel>},
    {"opencorpora", std::nullopt, one_input<vemra::import_opencorpora>},
    {"bibtex", Importer::Bibtex, one_input<vemra::import_bibtex>},
    {"docx", std::nullopt, nullptr},
}};

constexpr std::string_view kNotBuilt = "the importer is not available yet";

VemraError not_built(const ImporterRow& row) {
    return row.known ? vemra::import_error(*row.known, std::string(kNotBuilt))
                     : format_import_error(row.name, std::string(kNotBuilt));
}

}  // namespace

VemraError format_import_error(std::string_view format, std::string detail) {
    std::string text(format);
    text += " import: ";
    text += detail;
    return vemra::vemra_error(vemra::VemraErrorKind::text(vemra::VemraErrorCode::MissingResource, std::move(text)));
}

VemraImport import_with(KoineFormat format, std::string_view input, std::optional<std::string_view> second) {
    const ImporterRow& row = kImporters[static_cast<std::size_t>(format)];
    if (row.import == nullptr) return std::unexpected(not_built(row));
    return row.import(input, second);
}

std::expected<void, VemraError> apply_scheme(VemraDocument& document, std::string_view scheme) {
    vemra::load_usfm_dialektos(document, scheme);
    return {};
}

std::expected<DslHeader, VemraError> read_dsl_header(std::string_view bytes) {
    auto include = vemra::dsl_header(bytes);
    if (!include) return std::unexpected(include.error());
    return DslHeader{std::move(*include)};
}

VemraImport import_dsl_bytes(std::string_view bytes, std::optional<std::string_view> companion) {
    return companion ? vemra::import_dsl_with_companion(bytes, *companion) : vemra::import_dsl(bytes);
}

}  // namespace tolvo
