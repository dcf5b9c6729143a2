#include "text/readers/koine/importers.h"

#include <array>

#include "libs/vemra/import/bibtex/bibtex.h"
#include "libs/vemra/import/djot/djot.h"
#include "libs/vemra/import/docbook/docbook.h"
#include "libs/vemra/import/dsl/dsl.h"
#include "libs/vemra/import/epimerismos/epimerismos.h"
#include "libs/vemra/import/errors.h"
#include "libs/vemra/import/fb2/fb2.h"
#include "libs/vemra/import/html/html.h"
#include "libs/vemra/import/jats/jats.h"
#include "libs/vemra/import/markdown/markdown.h"
#include "libs/vemra/import/org/org.h"
#include "libs/vemra/import/osis/osis.h"
#include "libs/vemra/import/rst/rst.h"
#include "libs/vemra/import/scripture/references.h"
#include "libs/vemra/import/tei/tei.h"
#include "libs/vemra/import/usfm/usfm.h"
#include "libs/vemra/import/usx/usx.h"
#include "text/readers/koine_docx/import.h"

namespace tolvo {
namespace {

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
    ImportFn import;
};

// One row per format, in the enum's order.
constexpr std::array<ImporterRow, 17> kImporters{{
    {"markdown", one_input<vemra::import_markdown>},
    {"html", one_input<vemra::import_html>},
    {"rst", one_input<vemra::import_rst>},
    {"org", one_input<vemra::import_org>},
    {"djot", one_input<vemra::import_djot>},
    {"tei", vemra::import_tei},
    {"fb2", one_input<vemra::import_fb2>},
    {"docbook", one_input<vemra::import_docbook>},
    {"jats", one_input<vemra::import_jats>},
    {"usx", one_input<vemra::import_usx>},
    {"usfm", one_input<vemra::import_usfm>},
    {"osis", one_input<vemra::import_osis>},
    {"rnc", one_input<vemra::import_rnc>},
    {"proiel", one_input<vemra::import_proiel>},
    {"opencorpora", one_input<vemra::import_opencorpora>},
    {"bibtex", one_input<vemra::import_bibtex>},
    {"docx", one_input<vemra::import_docx>},
}};

}  // namespace

VemraImport import_with(KoineFormat format, std::string_view input, std::optional<std::string_view> second) {
    const ImporterRow& row = kImporters[static_cast<std::size_t>(format)];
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
