// Any text through the TEI importer, with a citation scheme when the first
// byte is odd. An import gives a solmira or dexmira document or fails with
// one of the importers' error forms; the nesting guard is given back on
// every way out, and no internal head marker reaches a document.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "libs/vemra/import/nesting.h"
#include "libs/vemra/import/tei/tei.h"

namespace {

using namespace tolvo::vemra;

bool holds_marker(const std::vector<EndoNode>& run) {
    for (const EndoNode& node : run) {
        if (const auto* sim = std::get_if<endo::SimSpan>(&node.node)) {
            if (sim->sim.find('\0') != std::string::npos || holds_marker(sim->grammata)) return true;
        } else if (const auto* diaphane = std::get_if<endo::Diaphane>(&node.node)) {
            if (holds_marker(diaphane->content)) return true;
        }
    }
    return false;
}

bool holds_marker(const std::vector<ParaNode>& blocks) {
    for (const ParaNode& block : blocks) {
        if (const auto* paragraph = std::get_if<para::Paragraph>(&block.node)) {
            if (holds_marker(paragraph->content)) return true;
        } else if (const auto* sim = std::get_if<para::SimBlock>(&block.node)) {
            if (holds_marker(sim->lemma) || holds_marker(sim->grammata) || holds_marker(sim->hypograph)) return true;
        } else if (const auto* verse = std::get_if<para::StichoiBlock>(&block.node)) {
            for (const Strophe& strophe : verse->strophes) {
                for (const Stichos& line : strophe) {
                    if (holds_marker(line)) return true;
                }
            }
        } else if (const auto* group = std::get_if<para::Diaphane>(&block.node)) {
            if (holds_marker(group->blocks)) return true;
        }
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::optional<std::string_view> scheme = data[0] & 1 ? std::optional<std::string_view>("line") : std::nullopt;
    auto document = import_tei(text, scheme);
    if (nesting_depth() != 0) __builtin_trap();
    if (!document) {
        const std::string shown = vemra_error_display(document.error());
        if (!shown.starts_with("missing or unreadable resource: tei import: ") && !shown.starts_with("html import: ")) {
            __builtin_trap();
        }
        return 0;
    }
    if (document->dialektos != "solmira" && document->dialektos != "dexmira") __builtin_trap();
    if (holds_marker(document->blocks)) __builtin_trap();
    return 0;
}
