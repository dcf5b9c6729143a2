#include "libs/vemra/adapter/texts.h"

namespace tolvo::vemra {
namespace {

// Appends a non-empty piece after a line feed when the text so far has one.
void append_line(std::string& out, const std::string& piece) {
    if (piece.empty()) return;
    if (!out.empty()) out += '\n';
    out += piece;
}

void append_endo(std::string& out, const std::vector<EndoNode>& nodes) {
    for (const EndoNode& node : nodes) {
        if (const auto* t = node.node.get_if<endo::Text>()) out += t->text;
        if (const auto* v = node.node.get_if<endo::Verbatim>()) out += v->text;
        if (const auto* s = node.node.get_if<endo::SimSpan>()) append_endo(out, s->grammata);
        if (const auto* d = node.node.get_if<endo::Diaphane>()) append_endo(out, d->content);
        if (const auto* x = node.node.get_if<endo::Axioma>()) append_endo(out, x->content);
    }
}

std::string block_text(const ParaNode& block) {
    if (const auto* p = block.node.get_if<para::Paragraph>()) return endo_text(p->content);
    if (const auto* c = block.node.get_if<para::PlainCell>()) return endo_text(c->content);
    if (const auto* r = block.node.get_if<para::PlainRow>()) return blocks_text(r->cells);
    if (const auto* h = block.node.get_if<para::PlainHeaderRow>()) return blocks_text(h->cells);
    if (const auto* b = block.node.get_if<para::SimBlock>()) return sim_block_text(*b);
    if (const auto* s = block.node.get_if<para::StichoiBlock>()) return stichoi_text(*s);
    if (const auto* d = block.node.get_if<para::Diaphane>()) return blocks_text(d->blocks);
    if (const auto* e = block.node.get_if<para::Englossis>()) return blocks_text(e->blocks);
    if (const auto* x = block.node.get_if<para::Axioma>()) return blocks_text(x->blocks);
    if (const auto* v = block.node.get_if<para::Verbatim>()) return v->text;
    return {};
}

}  // namespace

std::string endo_text(const std::vector<EndoNode>& nodes) {
    std::string out;
    append_endo(out, nodes);
    return out;
}

std::string blocks_text(const std::vector<ParaNode>& blocks) {
    std::string out;
    for (const ParaNode& block : blocks) append_line(out, block_text(block));
    return out;
}

std::string sim_block_text(const para::SimBlock& block) {
    std::string out;
    append_line(out, endo_text(block.lemma()));
    append_line(out, blocks_text(block.grammata));
    append_line(out, endo_text(block.hypograph()));
    return out;
}

std::string stichoi_text(const para::StichoiBlock& block) {
    std::string out = endo_text(block.lemma);
    for (const Strophe& strophe : block.strophes) {
        for (const Stichos& line : strophe) append_line(out, endo_text(line));
    }
    append_line(out, endo_text(block.hypograph));
    return out;
}

}  // namespace tolvo::vemra
