#include "text/readers/koine/driver.h"

#include <algorithm>

#include "libs/vemra/dialektos/resolve.h"
#include "libs/vemra/kanonizo/kanonize.h"
#include "text/readers/koine/converter.h"
#include "text/readers/koine/importers.h"

namespace tolvo {
namespace {

// `apply` is applied once the dialektos is known; `record` goes on the model.
KoineResult convert_resolved(vemra::VemraDocument& document, const vemra::DialektosSource& source, bool literary,
                             std::optional<std::string_view> apply, std::optional<std::string_view> record) {
    std::expected<vemra::Dialektos, vemra::VemraError> dialektos =
        vemra::resolve_dialektos_in(source, document.dialektos);
    if (!dialektos) return std::unexpected(KoineError::vemra(std::move(dialektos.error())));
    if (apply) {
        if (auto applied = apply_scheme(document, *apply); !applied)
            return std::unexpected(KoineError::vemra(std::move(applied.error())));
    }
    if (auto done = vemra::kanonize_document_in(document, *dialektos, source); !done)
        return std::unexpected(KoineError::vemra(std::move(done.error())));
    DocumentMeta meta = koine_document_meta(document.blocks, dialektos->sims);
    std::vector<DraftBlock> drafts = convert_koine_blocks(document, *dialektos, literary);
    // A conversion the user stopped gives nothing; the caller raises the interrupt.
    if (std::optional<vemra::VemraError> stopped = vemra::interrupted_now())
        return std::unexpected(KoineError::vemra(std::move(*stopped)));
    const bool has_bib = std::any_of(drafts.begin(), drafts.end(),
                                     [](const DraftBlock& d) { return std::holds_alternative<draft::Bib>(d); });
    TextModel model = TextModel::build(std::move(drafts));
    if (std::optional<vemra::VemraError> stopped = vemra::interrupted_now())
        return std::unexpected(KoineError::vemra(std::move(*stopped)));
    if (has_bib) attach_refmira_names(model);
    model.set_meta(std::move(meta));
    if (record) model.set_cite_scheme(*record);
    return model;
}

}  // namespace

const vemra::DialektosSource& embedded_dialektoi() {
    static const vemra::MemorySource none;
    return none;
}

KoineResult koine_from_document(vemra::VemraDocument document, bool literary,
                                std::optional<std::string_view> applied_scheme) {
    return convert_resolved(document, embedded_dialektoi(), literary, std::nullopt, applied_scheme);
}

KoineResult koine_from_loaded_document(vemra::VemraDocument document, const std::string& base_dir, bool literary,
                                       std::optional<std::string_view> scheme) {
    const vemra::DirectorySource source(base_dir);
    return convert_resolved(document, source, literary, scheme, scheme);
}

std::unordered_map<std::string, std::string> refmira_name_map(
    const std::map<std::string, vemra::Vocabulary>& vocabularies) {
    std::unordered_map<std::string, std::string> map;
    for (std::string_view table : {"campi", "genera"}) {
        const auto found = vocabularies.find(std::string(table));
        if (found == vocabularies.end()) continue;
        // Both maps are ordered, so the later insertion wins as it should.
        for (const auto& [canonical, aliases] : found->second)
            for (const std::string& alias : aliases) map[alias] = canonical;
    }
    return map;
}

void attach_refmira_names(TextModel& model) {
    std::expected<vemra::Dialektos, vemra::VemraError> refmira =
        vemra::resolve_dialektos_in(embedded_dialektoi(), "refmira");
    if (refmira) model.set_bib_aliases(refmira_name_map(refmira->vocabularies));
}

KoineResult koine_from_bibtex(std::string_view text) {
    VemraImport document = import_with(KoineFormat::Bibtex, text, std::nullopt);
    if (!document) return std::unexpected(KoineError::vemra(std::move(document.error())));
    std::expected<vemra::Dialektos, vemra::VemraError> refmira =
        vemra::resolve_dialektos_in(embedded_dialektoi(), "refmira");
    if (!refmira) return std::unexpected(KoineError::vemra(std::move(refmira.error())));
    std::vector<DraftBlock> drafts;
    for (const vemra::ParaNode& block : document->blocks)
        if (std::optional<DraftBlock> entry = bib_entry_draft(block, refmira->vocabularies))
            drafts.push_back(std::move(*entry));
    TextModel model = TextModel::build(std::move(drafts));
    model.set_bib_aliases(refmira_name_map(refmira->vocabularies));
    return model;
}

}  // namespace tolvo
