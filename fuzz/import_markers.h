// Whether an imported document still holds one of the importers' internal
// markers: a sim whose name has U+0000 in it (the title and head markers),
// or the node kind that carries the line break and that no importer emits;
// and the check every XML importer's fuzz target makes of an import.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "libs/vemra/import/nesting.h"
#include "libs/vemra/model/document.h"
#include "libs/vemra/model/error.h"

namespace fuzz_markers {

using namespace tolvo::vemra;

inline bool has_nul(const std::string& text) { return text.find('\0') != std::string::npos; }

inline bool holds_marker(const std::vector<EndoNode>& run) {
    for (const EndoNode& node : run) {
        if (node.node.holds_alternative<endo::AxiomaRef>()) return true;
        if (const auto* sim = node.node.get_if<endo::SimSpan>()) {
            if (has_nul(sim->sim) || holds_marker(sim->grammata)) return true;
        } else if (const auto* diaphane = node.node.get_if<endo::Diaphane>()) {
            if (holds_marker(diaphane->content)) return true;
        }
    }
    return false;
}

inline bool holds_marker(const std::vector<ParaNode>& blocks) {
    for (const ParaNode& block : blocks) {
        if (const auto* paragraph = block.node.get_if<para::Paragraph>()) {
            if (holds_marker(paragraph->content)) return true;
        } else if (const auto* sim = block.node.get_if<para::SimBlock>()) {
            if (holds_marker(sim->lemma()) || holds_marker(sim->grammata) || holds_marker(sim->hypograph())) return true;
        } else if (const auto* verse = block.node.get_if<para::StichoiBlock>()) {
            if (holds_marker(verse->lemma) || holds_marker(verse->hypograph)) return true;
            for (const Strophe& strophe : verse->strophes) {
                for (const Stichos& line : strophe) {
                    if (holds_marker(line)) return true;
                }
            }
        } else if (const auto* embedded = block.node.get_if<para::Englossis>()) {
            if (holds_marker(embedded->blocks)) return true;
        } else if (const auto* group = block.node.get_if<para::Diaphane>()) {
            if (holds_marker(group->blocks)) return true;
        }
    }
    return false;
}

// An import of `text`: a document of one of `dialektoi` that holds no marker,
// or an error whose display begins with one of `prefixes`; either way the
// thread's nesting count is back at zero.
template <class Imported>
int check_marked_import(const Imported& imported, std::initializer_list<std::string_view> dialektoi,
                        std::initializer_list<std::string_view> prefixes) {
    if (nesting_depth() != 0) __builtin_trap();
    if (!imported) {
        const std::string shown = vemra_error_display(imported.error());
        for (std::string_view prefix : prefixes) {
            if (shown.starts_with(prefix)) return 0;
        }
        __builtin_trap();
    }
    bool known = false;
    for (std::string_view name : dialektoi) known = known || imported->dialektos == name;
    if (!known || holds_marker(imported->blocks)) __builtin_trap();
    return 0;
}

}  // namespace fuzz_markers
