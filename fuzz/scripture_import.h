// What every scripture importer must give for any text: a "ve-usfm"
// document that canonicalises and takes reference milestones, or one error
// of the importers' forms; the nesting guard given back on every way out,
// and no internal marker (a name holding U+0000) left in a document.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "libs/vemra/dialektos/resolve.h"
#include "libs/vemra/dialektos/source.h"
#include "libs/vemra/import/nesting.h"
#include "libs/vemra/import/scripture/references.h"
#include "libs/vemra/kanonizo/kanonize.h"
#include "libs/vemra/model/error.h"

namespace tolvo_fuzz {

using namespace tolvo::vemra;

inline bool holds_marker(const std::vector<EndoNode>& run) {
    for (const EndoNode& node : run) {
        if (const auto* sim = node.node.get_if<endo::SimSpan>()) {
            if (sim->sim.find('\0') != std::string::npos || holds_marker(sim->grammata)) return true;
        } else if (const auto* monosim = node.node.get_if<endo::Monosim>()) {
            if (monosim->sim.find('\0') != std::string::npos) return true;
        }
    }
    return false;
}

inline bool holds_marker(const std::vector<ParaNode>& blocks) {
    for (const ParaNode& block : blocks) {
        if (const auto* paragraph = block.node.get_if<para::Paragraph>()) {
            if (holds_marker(paragraph->content)) return true;
        } else if (const auto* sim = block.node.get_if<para::SimBlock>()) {
            if (holds_marker(sim->lemma()) || holds_marker(sim->grammata)) return true;
        } else if (const auto* verse = block.node.get_if<para::StichoiBlock>()) {
            for (const Strophe& strophe : verse->strophes) {
                for (const Stichos& line : strophe) {
                    if (holds_marker(line)) return true;
                }
            }
        }
    }
    return false;
}

using ScriptureImporter = std::expected<VemraDocument, VemraError> (*)(std::string_view);

// `prefix` is the importer's own; XML importers may also fail with the
// tokenizer's and the attribute parser's forms.
inline int check_scripture_import(ScriptureImporter import, std::string_view prefix, const std::uint8_t* data,
                                  std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto document = import(text);
    if (nesting_depth() != 0) __builtin_trap();
    if (!document) {
        const std::string shown = vemra_error_display(document.error());
        if (!shown.starts_with("missing or unreadable resource: " + std::string(prefix)) &&
            !shown.starts_with("missing or unreadable resource: tei import: ") &&
            !shown.starts_with("html import: ")) {
            __builtin_trap();
        }
        return 0;
    }
    if (document->dialektos != "ve-usfm" || holds_marker(document->blocks)) __builtin_trap();
    static const auto dialektos = resolve_dialektos_in(MemorySource{}, "ve-usfm");
    if (!dialektos) __builtin_trap();
    VemraDocument canonical = *document;
    if (!kanonize_document(canonical, *dialektos, ".")) __builtin_trap();
    load_usfm_dialektos(*document, "bible");
    return 0;
}

}  // namespace tolvo_fuzz
