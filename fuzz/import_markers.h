// Whether an imported document still holds one of the importers' internal
// markers: a sim whose name has U+0000 in it (the title marker), or the
// node kind that carries the line break and that no importer emits.
#pragma once

#include <string>
#include <vector>

#include "libs/vemra/model/document.h"

namespace fuzz_markers {

using namespace tolvo::vemra;

inline bool has_nul(const std::string& text) { return text.find('\0') != std::string::npos; }

inline bool holds_marker(const std::vector<EndoNode>& run) {
    for (const EndoNode& node : run) {
        if (std::holds_alternative<endo::AxiomaRef>(node.node)) return true;
        if (const auto* sim = std::get_if<endo::SimSpan>(&node.node)) {
            if (has_nul(sim->sim) || holds_marker(sim->grammata)) return true;
        }
    }
    return false;
}

inline bool holds_marker(const std::vector<ParaNode>& blocks) {
    for (const ParaNode& block : blocks) {
        if (const auto* paragraph = std::get_if<para::Paragraph>(&block.node)) {
            if (holds_marker(paragraph->content)) return true;
        } else if (const auto* sim = std::get_if<para::SimBlock>(&block.node)) {
            if (holds_marker(sim->lemma) || holds_marker(sim->grammata) || holds_marker(sim->hypograph)) return true;
        } else if (const auto* verse = std::get_if<para::StichoiBlock>(&block.node)) {
            if (holds_marker(verse->lemma) || holds_marker(verse->hypograph)) return true;
            for (const Strophe& strophe : verse->strophes) {
                for (const Stichos& line : strophe) {
                    if (holds_marker(line)) return true;
                }
            }
        } else if (const auto* embedded = std::get_if<para::Englossis>(&block.node)) {
            if (holds_marker(embedded->blocks)) return true;
        }
    }
    return false;
}

}  // namespace fuzz_markers
