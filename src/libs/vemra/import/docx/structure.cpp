// Word's flat run of paragraphs and tables as a nested block tree: sections
// by heading level, lists by list level, runs of quotation paragraphs as one
// quotation, pictures and tables joined with their captions.
#include <optional>
#include <utility>

#include "libs/vemra/import/docx/context.h"

namespace tolvo::vemra::docx {
namespace {

struct SectionFrame {
    std::uint8_t level = 0;
    para::SimBlock section;
};

struct ListFrame {
    bool ordered = false;
    std::uint8_t level = 0;
    std::vector<ParaNode> items;
};

std::string_view section_symbol(std::uint8_t level) {
    switch (level) {
        case 0: return "#";
        case 1: return "##";
        case 2: return "###";
        default: return "####";
    }
}

// An anchor alone in a plain paragraph: a bookmark standing before a block.
std::optional<std::string> bookmark_paragraph_onym(const ParaNode& block) {
    const auto* paragraph = block.node.get_if<para::Paragraph>();
    if (paragraph == nullptr || paragraph->content.size() != 1) return std::nullopt;
    const auto* anchor = paragraph->content.front().node.get_if<endo::Anchor>();
    if (anchor == nullptr) return std::nullopt;
    return anchor->onym;
}

class Structurer {
public:
    explicit Structurer(std::vector<DocxBlock> input) : input_(std::move(input)) {}

    std::vector<ParaNode> run() {
        for (std::size_t i = 0; i < input_.size(); ++i) {
            if (auto* block = std::get_if<ParaNode>(&input_[i])) {
                finished(std::move(*block));
            } else {
                auto& paragraph = std::get<DocxParagraph>(input_[i]);
                const bool table_follows = i + 1 < input_.size() && std::holds_alternative<ParaNode>(input_[i + 1]);
                if (paragraph.kind != ParagraphKind::Caption || !caption(paragraph, table_follows)) ordinary(paragraph);
                after_finished_ = false;
            }
        }
        flush_quotation();
        close_lists(0);
        release_held();
        while (!sections_.empty()) pop_section();
        return std::move(output_);
    }

private:
    std::vector<ParaNode>& container() { return sections_.empty() ? output_ : sections_.back().section.grammata; }
    void emit(ParaNode block) { container().push_back(std::move(block)); }
    void emit_all(std::vector<ParaNode> blocks) {
        for (ParaNode& block : blocks) emit(std::move(block));
    }

    void flush_quotation() {
        if (quotation_.empty()) return;
        emit(docx_para_sim("\"", std::move(quotation_)));
        quotation_.clear();
    }

    void close_lists(std::size_t depth) {
        while (lists_.size() > depth) {
            ListFrame frame = std::move(lists_.back());
            lists_.pop_back();
            ParaNode list = docx_para_sim(frame.ordered ? ".." : "--", std::move(frame.items));
            if (lists_.empty()) {
                emit(std::move(list));
            } else if (lists_.back().items.empty()) {
                lists_.back().items.push_back(std::move(list));
            } else {
                lists_.back().items.back().node.get<para::SimBlock>().grammata.push_back(std::move(list));
            }
        }
    }

    void release_held() {
        if (!held_) return;
        emit(std::move(*held_));
        held_.reset();
    }

    void pop_section() {
        ParaNode block{std::move(sections_.back().section)};
        sections_.pop_back();
        emit(std::move(block));
    }

    void finished(ParaNode block) {
        flush_quotation();
        close_lists(0);
        release_held();
        if (pending_caption_) {
            if (auto* sim = block.node.get_if<para::SimBlock>()) sim->set_lemma(std::move(*pending_caption_));
            pending_caption_.reset();
        }
        emit(std::move(block));
        after_finished_ = true;
    }

    // A caption joined to the block beside it; false when it stands alone.
    bool caption(DocxParagraph& paragraph, bool table_follows) {
        if (paragraph.inline_nodes.empty()) {
            if (!held_) return false;
            std::vector<ParaNode> children;
            children.push_back(std::move(*held_));
            held_.reset();
            emit(docx_para_sim("<", std::move(children), false));
            return true;
        }
        std::vector<ParaNode>& here = container();
        if (after_finished_ && !here.empty() && here.back().node.holds_alternative<para::SimBlock>()) {
            here.back().node.get<para::SimBlock>().set_hypograph(std::move(paragraph.inline_nodes));
        } else if (held_) {
            std::vector<ParaNode> children;
            children.push_back(std::move(*held_));
            children.push_back(plain_paragraph(std::move(paragraph.inline_nodes)));
            held_.reset();
            emit(docx_para_sim("<", std::move(children), false));
        } else if (table_follows) {
            pending_caption_ = std::move(paragraph.inline_nodes);
        } else {
            return false;
        }
        return true;
    }

    void ordinary(DocxParagraph& paragraph) {
        const ParagraphKind kind = paragraph.kind;
        const bool item = kind == ParagraphKind::UnorderedItem || kind == ParagraphKind::OrderedItem;
        release_held();
        if (kind != ParagraphKind::BlockQuotation) flush_quotation();
        if (!item) close_lists(0);
        if (paragraph.inline_nodes.empty() && kind != ParagraphKind::Caption && paragraph.hoisted.size() == 1) {
            held_ = std::move(paragraph.hoisted.front());
            return;
        }
        switch (kind) {
            case ParagraphKind::Heading: heading(paragraph); break;
            case ParagraphKind::Title: emit(docx_sim_paragraph("=", std::move(paragraph.inline_nodes))); break;
            case ParagraphKind::Subtitle: emit(docx_sim_paragraph("=_", std::move(paragraph.inline_nodes))); break;
            case ParagraphKind::Author: emit(docx_sim_paragraph("=:", std::move(paragraph.inline_nodes))); break;
            case ParagraphKind::Abstract: emit(docx_para_sim("=\"", blocks_of(paragraph))); break;
            case ParagraphKind::BlockQuotation: {
                for (ParaNode& block : blocks_of(paragraph)) quotation_.push_back(std::move(block));
                break;
            }
            case ParagraphKind::CodeBlock:
                emit(ParaNode{para::Verbatim{inline_plain_text(paragraph.inline_nodes), {}, std::nullopt}});
                break;
            case ParagraphKind::UnorderedItem:
            case ParagraphKind::OrderedItem: list_item(paragraph); break;
            default: emit_all(blocks_of(paragraph)); break;
        }
    }

    static std::vector<ParaNode> blocks_of(DocxParagraph& paragraph) {
        return prepend_paragraph(std::move(paragraph.inline_nodes), std::move(paragraph.hoisted));
    }

    void heading(DocxParagraph& paragraph) {
        while (!sections_.empty() && sections_.back().level >= paragraph.level) pop_section();
        SectionFrame frame;
        frame.level = paragraph.level;
        frame.section.sim = std::string(section_symbol(paragraph.level));
        frame.section.set_lemma(std::move(paragraph.inline_nodes));
        std::vector<ParaNode>& here = container();
        if (!here.empty()) {
            if (auto onym = bookmark_paragraph_onym(here.back())) {
                frame.section.set_onym(std::move(onym));
                here.pop_back();
            }
        }
        frame.section.grammata = std::move(paragraph.hoisted);
        sections_.push_back(std::move(frame));
    }

    void list_item(DocxParagraph& paragraph) {
        const bool ordered = paragraph.kind == ParagraphKind::OrderedItem;
        const std::uint8_t level = paragraph.level;
        while (!lists_.empty() && lists_.back().level > level) close_lists(lists_.size() - 1);
        if (!lists_.empty() && lists_.back().level == level && lists_.back().ordered != ordered) {
            close_lists(lists_.size() - 1);
            lists_.push_back(ListFrame{ordered, level, {}});
        }
        if (lists_.empty() || lists_.back().level < level) lists_.push_back(ListFrame{ordered, level, {}});
        ParaNode item = docx_para_sim(ordered ? ".-" : "-", blocks_of(paragraph));
        if (ordered) item.node.get<para::SimBlock>().set_taxis(TaxisSlot::written(lists_.back().items.size() + 1));
        lists_.back().items.push_back(std::move(item));
    }

    std::vector<DocxBlock> input_;
    std::vector<ParaNode> output_;
    std::vector<SectionFrame> sections_;
    std::vector<ListFrame> lists_;
    std::vector<ParaNode> quotation_;
    std::optional<ParaNode> held_;
    std::optional<std::vector<EndoNode>> pending_caption_;
    bool after_finished_ = false;
};

}  // namespace

std::vector<ParaNode> structure_docx_blocks(std::vector<DocxBlock> blocks) { return Structurer(std::move(blocks)).run(); }

}  // namespace tolvo::vemra::docx
