// Opening a vemra text: parse, resolve, canonicalise, then flatten the
// document into the arena in document order, a node before its children.
#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "core/text/white_space.h"
#include "libs/vemra/adapter/adapter.h"
#include "libs/vemra/adapter/texts.h"
#include "libs/vemra/dialektos/resolve.h"
#include "libs/vemra/kanonizo/failure.h"
#include "libs/vemra/kanonizo/kanonize.h"
#include "libs/vemra/kanonizo/tables.h"
#include "libs/vemra/syntax/document.h"

namespace tolvo::vemra {

class VemraTreeBuilder {
public:
    VemraTreeBuilder(VemraAdapter& adapter, std::string base_dir, std::size_t max_nodes)
        : a_(adapter), base_dir_(std::move(base_dir)), max_nodes_(std::min(max_nodes, kMaxVemraNodes)) {}

    // Consumes the document: each block's nodes are freed once they are in
    // the arena, so that the document and the arena never both hold a whole
    // large table.
    // False when the document makes more than max_nodes nodes; the
    // adapter is then incomplete and is dropped.
    bool build(VemraDocument& document, const Dialektos& dialektos);

private:
    NodeId push(NodeId parent, VemraNode node);
    VemraNode sim_node(VemraNodeKind kind, const std::string& symbol, const Dialektos& dialektos);
    // The sims that the plain rows and cells among a table's or a row's
    // blocks stand for.
    struct TableSymbols {
        std::string row;
        std::string header_row;
        std::string cell;
    };
    void add_para(ParaNode& block, NodeId parent, const Dialektos& dialektos, const TableSymbols* table = nullptr);
    void add_blocks(std::vector<ParaNode>& blocks, NodeId parent, const Dialektos& dialektos,
                    const TableSymbols* table = nullptr);
    void add_plain_cell(const para::PlainCell& cell, NodeId parent, const TableSymbols* table,
                        const Dialektos& dialektos);
    void add_plain_row(std::vector<ParaNode>& cells, bool header, NodeId parent, const TableSymbols* table,
                       const Dialektos& dialektos);
    // The symbols for the plain rows or cells among the block's grammata; null when it has none.
    const TableSymbols* plain_symbols(const para::SimBlock& block, const Dialektos& dialektos);
    void add_endo(const EndoNode& node, NodeId parent, const Dialektos& dialektos);
    void add_endos(const std::vector<EndoNode>& nodes, NodeId parent, const Dialektos& dialektos);
    void add_part(NodeId parent, VemraNodeKind kind, const std::vector<EndoNode>& nodes, const Dialektos& dialektos);
    void add_englossis(para::Englossis& island, NodeId id, const Dialektos& dialektos);
    void index_refmira_keys(NodeId island);
    void resolve_references();

    VemraAdapter& a_;
    std::string base_dir_;
    std::size_t max_nodes_;
    std::unordered_map<std::string, NodeId> axioma_index_;
    std::unordered_map<std::string, NodeId> key_index_;
    std::map<std::pair<std::string, std::string>, const SimSummary*> summaries_;
    // The last node added and its ancestors, the root first, each with its
    // last child so far (0 for none): nodes come in document order, so a new
    // node's parent is always one of them.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> open_;
    bool too_many_ = false;
    // plain_symbols's answers by dialektos and block sim.
    std::map<std::pair<const Dialektos*, std::string>, std::optional<TableSymbols>> table_symbols_;
};

namespace {

SimSummary sim_summary(const Dialektos& dialektos, const std::string& symbol) {
    SimSummary summary;
    summary.symbol = symbol;
    summary.name = symbol;
    auto it = dialektos.sims.find(symbol);
    if (it == dialektos.sims.end()) return summary;
    const Sim& sim = it->second;
    summary.name = sim.name;
    summary.short_description = sim.short_description;
    summary.long_description = sim.long_description;
    summary.bracket_matching = sim.bracket_matching;
    if (std::holds_alternative<SimForm::Endo>(sim.form.form)) summary.form = "endo";
    if (const auto* mono = std::get_if<SimForm::Mono>(&sim.form.form)) {
        summary.form = "mono";
        summary.parameter = mono->parameter;
    }
    if (const auto* shape = std::get_if<ParaShape>(&sim.form.form)) {
        summary.form = shape->stichos != 0 ? "stichoi" : "para";
        summary.autonym = shape->autonym != 0;
    }
    return summary;
}

// A detail only a node that has it pays for.
void set_if(VemraNode& node, std::optional<std::string> VemraNodeDetails::*field, const std::optional<std::string>& value) {
    if (value) node.more_mut().*field = value;
}

std::optional<std::string> non_empty(std::string text) {
    if (text.empty()) return std::nullopt;
    return text;
}

// A node named by the word of its kind.
VemraNode plain(VemraNodeKind kind) {
    VemraNode node;
    node.kind = kind;
    return node;
}

}  // namespace

NodeId VemraTreeBuilder::push(NodeId parent, VemraNode node) {
    // Past the budget nothing more is added; what is built goes unused.
    if (too_many_ || a_.nodes_.size() >= max_nodes_) {
        too_many_ = true;
        return parent;
    }
    const auto id = static_cast<std::uint32_t>(a_.nodes_.size());
    node.parent = static_cast<std::uint32_t>(parent);
    if (node.more().onym) a_.onym_index_.try_emplace(*node.more().onym, id);
    a_.nodes_.push_back(std::move(node));
    // The root stays at the bottom: every id is at least its own.
    while (open_.back().first > parent) open_.pop_back();
    if (open_.back().first != parent) throw std::logic_error("vemra tree: a node added out of document order");
    std::uint32_t& last = open_.back().second;
    if (last == 0) a_.nodes_[parent].first_child = id;
    else a_.nodes_[last].next_sibling = id;
    last = id;
    open_.emplace_back(id, 0);
    return id;
}

VemraNode VemraTreeBuilder::sim_node(VemraNodeKind kind, const std::string& symbol, const Dialektos& dialektos) {
    VemraNode node;
    node.kind = kind;
    auto [it_summary, added] = summaries_.try_emplace({dialektos.name, symbol});
    if (added) {
        a_.sims_.push_back(std::make_unique<const SimSummary>(sim_summary(dialektos, symbol)));
        it_summary->second = a_.sims_.back().get();
    }
    node.sim = it_summary->second;
    return node;
}

bool VemraTreeBuilder::build(VemraDocument& document, const Dialektos& dialektos) {
    a_.nodes_.push_back(VemraNode{});
    a_.nodes_[0].set_text(a_.nodes_.keep_text(blocks_text(document.blocks)));
    open_.emplace_back(0, 0);
    add_blocks(document.blocks, 0, dialektos);
    if (too_many_) return false;
    resolve_references();
    a_.dialektos_ = document.dialektos;
    a_.version_ = document.version;
    return true;
}

void VemraTreeBuilder::add_blocks(std::vector<ParaNode>& blocks, NodeId parent, const Dialektos& dialektos,
                                  const TableSymbols* table) {
    for (ParaNode& block : blocks) {
        add_para(block, parent, dialektos, table);
        block = ParaNode{};
    }
    std::vector<ParaNode>().swap(blocks);
}

void VemraTreeBuilder::add_endos(const std::vector<EndoNode>& nodes, NodeId parent, const Dialektos& dialektos) {
    for (const EndoNode& node : nodes) add_endo(node, parent, dialektos);
}

void VemraTreeBuilder::add_part(NodeId parent, VemraNodeKind kind, const std::vector<EndoNode>& nodes,
                                const Dialektos& dialektos) {
    if (nodes.empty()) return;
    VemraNode node = plain(kind);
    node.set_text(a_.nodes_.keep_text(endo_text(nodes)));
    NodeId id = push(parent, std::move(node));
    add_endos(nodes, id, dialektos);
}

const VemraTreeBuilder::TableSymbols* VemraTreeBuilder::plain_symbols(const para::SimBlock& block,
                                                                       const Dialektos& dialektos) {
    const bool plain = std::any_of(block.grammata.begin(), block.grammata.end(), [](const ParaNode& child) {
        return child.node.holds_alternative<para::PlainCell>() || child.node.holds_alternative<para::PlainRow>() ||
               child.node.holds_alternative<para::PlainHeaderRow>();
    });
    if (!plain) return nullptr;
    auto [at, added] = table_symbols_.try_emplace({&dialektos, block.sim});
    if (added) {
        // A table's own sims, or, for a row, those of the table it belongs to.
        auto sims = find_table_sims(dialektos, block.sim);
        if (!sims) {
            auto row = dialektos.sims.find(block.sim);
            if (row != dialektos.sims.end() && row->second.parent_symbol)
                sims = find_table_sims(dialektos, *row->second.parent_symbol);
        }
        if (sims) at->second = TableSymbols{sims->row_sim->symbol, sims->header_row_sim->symbol, sims->cell_sim->symbol};
    }
    return at->second ? &*at->second : nullptr;
}

// The cell node and, when the cell has content, its one paragraph, as for
// the sim block the plain cell stands for.
void VemraTreeBuilder::add_plain_cell(const para::PlainCell& cell, NodeId parent, const TableSymbols* table,
                                      const Dialektos& dialektos) {
    if (table == nullptr) throw std::logic_error("vemra tree: a plain cell outside a table");
    VemraNode node = sim_node(VemraNodeKind::Para, table->cell, dialektos);
    const std::string text = endo_text(cell.content);
    node.set_text(a_.nodes_.keep_text(text));
    NodeId id = push(parent, std::move(node));
    if (cell.content.empty()) return;
    VemraNode paragraph = plain(VemraNodeKind::Paragraph);
    paragraph.set_text(a_.nodes_.keep_text(text));
    add_endos(cell.content, push(id, std::move(paragraph)), dialektos);
}

// The row node and its cells, as for the sim block the plain row stands for.
void VemraTreeBuilder::add_plain_row(std::vector<ParaNode>& cells, bool header, NodeId parent,
                                     const TableSymbols* table, const Dialektos& dialektos) {
    if (table == nullptr) throw std::logic_error("vemra tree: a plain row outside a table");
    VemraNode node = sim_node(VemraNodeKind::Para, header ? table->header_row : table->row, dialektos);
    node.set_text(a_.nodes_.keep_text(blocks_text(cells)));
    add_blocks(cells, push(parent, std::move(node)), dialektos, table);
}

void VemraTreeBuilder::add_para(ParaNode& block, NodeId parent, const Dialektos& dialektos,
                                const TableSymbols* table) {
    if (const auto* cell = block.node.get_if<para::PlainCell>()) {
        add_plain_cell(*cell, parent, table, dialektos);
    } else if (auto* row = block.node.get_if<para::PlainRow>()) {
        add_plain_row(row->cells, false, parent, table, dialektos);
    } else if (auto* header = block.node.get_if<para::PlainHeaderRow>()) {
        add_plain_row(header->cells, true, parent, table, dialektos);
    } else if (const auto* p = block.node.get_if<para::Paragraph>()) {
        VemraNode node = plain(VemraNodeKind::Paragraph);
        node.set_text(a_.nodes_.keep_text(endo_text(p->content)));
        add_endos(p->content, push(parent, std::move(node)), dialektos);
    } else if (auto* b = block.node.get_if<para::SimBlock>()) {
        VemraNode node = sim_node(VemraNodeKind::Para, b->sim, dialektos);
        set_if(node, &VemraNodeDetails::onym, b->onym());
        if (!b->genoses().empty()) node.more_mut().genoses = b->genoses();
        if (b->taxis().state == TaxisSlot::State::Written) node.more_mut().taxis = b->taxis().number;
        set_if(node, &VemraNodeDetails::lemma, non_empty(endo_text(b->lemma())));
        set_if(node, &VemraNodeDetails::hypograph, non_empty(endo_text(b->hypograph())));
        node.set_text(a_.nodes_.keep_text(sim_block_text(*b)));
        NodeId id = push(parent, std::move(node));
        add_part(id, VemraNodeKind::Lemma, b->lemma(), dialektos);
        add_blocks(b->grammata, id, dialektos, plain_symbols(*b, dialektos));
        add_part(id, VemraNodeKind::Hypograph, b->hypograph(), dialektos);
    } else if (const auto* s = block.node.get_if<para::StichoiBlock>()) {
        VemraNode node = s->sim ? sim_node(VemraNodeKind::Stichoi, *s->sim, dialektos)
                                : plain(VemraNodeKind::Stichoi);
        set_if(node, &VemraNodeDetails::onym, s->onym);
        if (!s->genoses.empty()) node.more_mut().genoses = s->genoses;
        if (s->taxis.state == TaxisSlot::State::Written) node.more_mut().taxis = s->taxis.number;
        set_if(node, &VemraNodeDetails::lemma, non_empty(endo_text(s->lemma)));
        set_if(node, &VemraNodeDetails::hypograph, non_empty(endo_text(s->hypograph)));
        node.set_text(a_.nodes_.keep_text(stichoi_text(*s)));
        NodeId id = push(parent, std::move(node));
        add_part(id, VemraNodeKind::Lemma, s->lemma, dialektos);
        for (const Strophe& strophe : s->strophes) {
            VemraNode sn = plain(VemraNodeKind::Strophe);
            std::string strophe_text;
            for (std::size_t k = 0; k < strophe.size(); ++k) strophe_text += (k > 0 ? "\n" : "") + endo_text(strophe[k]);
            sn.set_text(a_.nodes_.keep_text(strophe_text));
            NodeId strophe_id = push(id, std::move(sn));
            for (const Stichos& line : strophe) {
                VemraNode ln = plain(VemraNodeKind::Stichos);
                ln.set_text(a_.nodes_.keep_text(endo_text(line)));
                add_endos(line, push(strophe_id, std::move(ln)), dialektos);
            }
        }
        add_part(id, VemraNodeKind::Hypograph, s->hypograph, dialektos);
    } else if (auto* d = block.node.get_if<para::Diaphane>()) {
        VemraNode node = plain(VemraNodeKind::Diaphane);
        set_if(node, &VemraNodeDetails::onym, d->onym);
        if (!d->genoses.empty()) node.more_mut().genoses = d->genoses;
        node.set_text(a_.nodes_.keep_text(blocks_text(d->blocks)));
        add_blocks(d->blocks, push(parent, std::move(node)), dialektos);
    } else if (const auto* v = block.node.get_if<para::Verbatim>()) {
        VemraNode node = plain(VemraNodeKind::Verbatim);
        set_if(node, &VemraNodeDetails::onym, v->onym);
        if (!v->genoses.empty()) node.more_mut().genoses = v->genoses;
        node.set_text(a_.nodes_.keep_text(v->text));
        push(parent, std::move(node));
    } else if (auto* e = block.node.get_if<para::Englossis>()) {
        VemraNode node = plain(VemraNodeKind::Englossis);
        set_if(node, &VemraNodeDetails::onym, e->onym);
        if (!e->genoses.empty()) node.more_mut().genoses = e->genoses;
        node.more_mut().param = e->dialektos;
        node.set_text(a_.nodes_.keep_text(blocks_text(e->blocks)));
        add_englossis(*e, push(parent, std::move(node)), dialektos);
    } else if (const auto* m = block.node.get_if<para::Enmedia>()) {
        VemraNode node = plain(VemraNodeKind::Enmedia);
        node.more_mut().param = m->source;
        push(parent, std::move(node));
    } else if (const auto* mv = block.node.get_if<para::EnmediaValue>()) {
        VemraNode node = plain(VemraNodeKind::Enmedia);
        node.more_mut().value = mv->value;
        push(parent, std::move(node));
    } else if (block.node.holds_alternative<para::Anaphor>() ||
               block.node.holds_alternative<para::AnaphorEnlexis>()) {
        const std::string& source = block.node.holds_alternative<para::Anaphor>()
                                        ? block.node.get<para::Anaphor>().source
                                        : block.node.get<para::AnaphorEnlexis>().source;
        VemraNode node = plain(VemraNodeKind::Anaphor);
        node.more_mut().param = source;
        node.more_mut().reference = VemraReference{false, 0, source, "anaphor", false};
        push(parent, std::move(node));
    } else if (auto* x = block.node.get_if<para::Axioma>()) {
        VemraNode node = plain(VemraNodeKind::Axioma);
        set_if(node, &VemraNodeDetails::onym, x->onym);
        node.set_text(a_.nodes_.keep_text(blocks_text(x->blocks)));
        NodeId id = push(parent, std::move(node));
        axioma_index_.try_emplace(x->onym, id);
        add_blocks(x->blocks, id, dialektos);
    } else if (const auto* r = block.node.get_if<para::AxiomaRef>()) {
        VemraNode node = plain(VemraNodeKind::AxiomaRef);
        node.more_mut().param = r->onym;
        node.more_mut().reference = VemraReference{false, 0, r->onym, "axioma", true};
        push(parent, std::move(node));
    }
}

// An island's blocks are named by its own dialektos when that resolves,
// else by the one in force.
void VemraTreeBuilder::add_englossis(para::Englossis& island, NodeId id, const Dialektos& dialektos) {
    if (island.dialektos == dialektos.name) {
        add_blocks(island.blocks, id, dialektos);
    } else if (auto own = resolve_dialektos(base_dir_, island.dialektos)) {
        add_blocks(island.blocks, id, *own);
    } else {
        add_blocks(island.blocks, id, dialektos);
    }
    if (island.dialektos == "refmira") index_refmira_keys(id);
}

void VemraTreeBuilder::index_refmira_keys(NodeId island) {
    for (NodeId child : a_.nodes_.children(island)) {
        const VemraNode& node = a_.nodes_[child];
        if (node.kind != VemraNodeKind::Para || !node.more().lemma) continue;
        key_index_.try_emplace(std::string(trim_white_space(*node.more().lemma)), child);
    }
}

void VemraTreeBuilder::add_endo(const EndoNode& inline_node, NodeId parent, const Dialektos& dialektos) {
    if (const auto* s = inline_node.node.get_if<endo::SimSpan>()) {
        VemraNode node = sim_node(VemraNodeKind::Endo, s->sim, dialektos);
        set_if(node, &VemraNodeDetails::onym, s->onym);
        if (!s->genoses.empty()) node.more_mut().genoses = s->genoses;
        node.set_text(a_.nodes_.keep_text(endo_text(s->grammata)));
        add_endos(s->grammata, push(parent, std::move(node)), dialektos);
    } else if (const auto* v = inline_node.node.get_if<endo::Verbatim>()) {
        VemraNode node = plain(VemraNodeKind::Verbatim);
        set_if(node, &VemraNodeDetails::onym, v->onym);
        if (!v->genoses.empty()) node.more_mut().genoses = v->genoses;
        node.set_text(a_.nodes_.keep_text(v->text));
        push(parent, std::move(node));
    } else if (const auto* d = inline_node.node.get_if<endo::Diaphane>()) {
        VemraNode node = plain(VemraNodeKind::Diaphane);
        set_if(node, &VemraNodeDetails::onym, d->onym);
        if (!d->genoses.empty()) node.more_mut().genoses = d->genoses;
        node.set_text(a_.nodes_.keep_text(endo_text(d->content)));
        add_endos(d->content, push(parent, std::move(node)), dialektos);
    } else if (const auto* m = inline_node.node.get_if<endo::Monosim>()) {
        VemraNode node = sim_node(VemraNodeKind::Mono, m->sim, dialektos);
        set_if(node, &VemraNodeDetails::onym, m->onym);
        if (!m->genoses.empty()) node.more_mut().genoses = m->genoses;
        node.more_mut().param = m->parameter;
        const std::optional<std::string>& keyword = node.sim->parameter;
        // Only an onym met earlier makes a plain monosim a reference.
        if (keyword == "onym" || keyword == "key" || a_.onym_index_.contains(m->parameter)) {
            node.more_mut().reference = VemraReference{false, 0, m->parameter, std::string(*node.name()), keyword == "onym"};
        }
        push(parent, std::move(node));
    } else if (const auto* a = inline_node.node.get_if<endo::Anchor>()) {
        VemraNode node = plain(VemraNodeKind::Anchor);
        set_if(node, &VemraNodeDetails::onym, a->onym);
        push(parent, std::move(node));
    } else if (const auto* ms = inline_node.node.get_if<endo::Milestone>()) {
        VemraNode node = plain(VemraNodeKind::Milestone);
        set_if(node, &VemraNodeDetails::onym, ms->onym);
        if (!ms->genoses.empty()) node.more_mut().genoses = ms->genoses;
        node.more_mut().scheme = ms->scheme;
        node.more_mut().value = ms->value;
        push(parent, std::move(node));
    } else if (const auto* dx = inline_node.node.get_if<endo::Deixis>()) {
        VemraNode node = sim_node(VemraNodeKind::Deixis, dx->sim, dialektos);
        if (!dx->genoses.empty()) node.more_mut().genoses = dx->genoses;
        node.more_mut().param = dx->target;
        node.more_mut().reference = VemraReference{false, 0, dx->target, std::string(*node.name()), true};
        push(parent, std::move(node));
    } else if (const auto* x = inline_node.node.get_if<endo::Axioma>()) {
        VemraNode node = plain(VemraNodeKind::Axioma);
        set_if(node, &VemraNodeDetails::onym, x->onym);
        node.set_text(a_.nodes_.keep_text(endo_text(x->content)));
        NodeId id = push(parent, std::move(node));
        axioma_index_.try_emplace(x->onym, id);
        add_endos(x->content, id, dialektos);
    } else if (const auto* r = inline_node.node.get_if<endo::AxiomaRef>()) {
        VemraNode node = plain(VemraNodeKind::AxiomaRef);
        node.more_mut().param = r->onym;
        node.more_mut().reference = VemraReference{false, 0, r->onym, "axioma", true};
        push(parent, std::move(node));
    }
}

void VemraTreeBuilder::resolve_references() {
    for (NodeId id = 0; id < a_.nodes_.size(); ++id) {
        VemraNode& node = a_.nodes_[id];
        if (!node.details || !node.details->reference || node.kind == VemraNodeKind::Anaphor) continue;
        VemraReference& ref = *node.details->reference;
        const auto& index = node.kind == VemraNodeKind::AxiomaRef                 ? axioma_index_
                            : node.sim && node.sim->parameter == "key" ? key_index_
                                                                                  : a_.onym_index_;
        auto found = index.find(ref.target_text);
        if (found == index.end()) continue;
        ref.resolved = true;
        ref.target = found->second;
        a_.backlink_index_[found->second].push_back(Link{ref.label, id});
        if (node.kind == VemraNodeKind::Deixis) a_.noted_nodes_.insert(found->second);
    }
}

std::string VemraOpenError::display() const {
    if (not_a_document) return "input is an vemra dialektos definition, not a document";
    return vemra_error_display(error);
}

std::expected<VemraAdapter, VemraOpenError> open_vemra_text(std::string_view text, std::string_view path,
                                                            std::size_t max_nodes, bool plain_cells) {
    std::string base_dir = std::filesystem::path(std::string(path)).parent_path().string();
    // Errors name the file opened; a text without a path has a name of its own.
    std::string file_name = path.empty() ? std::string("<memory>.vmd") : std::string(path);
    ParsedText parsed = parse_vemra_text(text, file_name);
    if (auto* error = std::get_if<VemraError>(&parsed)) return std::unexpected(VemraOpenError{false, std::move(*error)});
    if (std::holds_alternative<Dialektos>(parsed)) return std::unexpected(VemraOpenError{true, {}});
    VemraDocument& document = std::get<VemraDocument>(parsed);
    auto dialektos = resolve_dialektos(base_dir, document.dialektos);
    if (!dialektos) return std::unexpected(VemraOpenError{false, std::move(dialektos.error())});
    if (auto canonical = kanonize_document(document, *dialektos, base_dir, plain_cells); !canonical) {
        return std::unexpected(VemraOpenError{false, std::move(canonical.error())});
    }
    VemraAdapter adapter;
    if (!VemraTreeBuilder(adapter, base_dir, max_nodes).build(document, *dialektos))
        return std::unexpected(VemraOpenError{
            false, kanonizo_error("the document makes more than " + std::to_string(max_nodes) +
                                  " nodes, the most one document may have")});
    return adapter;
}

}  // namespace tolvo::vemra
