// The body walk: an explicit stack of work items, so the depth of nesting never grows the
// call stack. Loose text gathers in `pending` and becomes container text when a block begins.
#include <charconv>

#include "core/text/white_space.h"
#include "text/readers/html/blocks.h"
#include "text/readers/html/html_text.h"
#include "text/readers/html/tree.h"

namespace tolvo {

namespace {

using html_text::HtmlTree;
using html_text::InlinePiece;
using html_text::NoteRole;
using html_text::WalkClass;

struct WalkItem {
    enum Kind : std::uint8_t { Visit, AppendText, Flush, OpenContainer, CloseContainer } kind = Visit;
    std::uint32_t node = 0;
    std::string_view text;                 // a text to append
    std::optional<std::string> words;      // a container's title or attribution
};

// A list start as a signed decimal; one the model cannot number from (below zero) starts at 1.
std::uint64_t list_start(std::optional<std::string_view> value) {
    if (!value) return 1;
    std::string_view digits = *value;
    const bool plus = digits.starts_with('+');
    if (plus) digits.remove_prefix(1);
    if (digits.empty() || (plus && digits.front() == '-')) return 1;
    std::int64_t start = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), start);
    if (ec != std::errc() || end != digits.data() + digits.size() || start < 0) return 1;
    return static_cast<std::uint64_t>(start);
}

class BodyWalk {
public:
    explicit BodyWalk(const html::HtmlDocument& doc) : tree_(doc) {}

    std::vector<DraftBlock> run() {
        if (tree_.doc().nodes.size() > 1) stack_.push_back(WalkItem{WalkItem::Visit, 1, {}, {}});
        while (!stack_.empty()) {
            WalkItem item = std::move(stack_.back());
            stack_.pop_back();
            switch (item.kind) {
                case WalkItem::Visit: visit(item.node); break;
                case WalkItem::AppendText: pending_.append(item.text); break;
                case WalkItem::Flush: flush(); break;
                case WalkItem::OpenContainer:
                    flush();
                    out_.push_back(draft::Open{std::move(item.words), container::Item{}});
                    break;
                case WalkItem::CloseContainer:
                    flush();
                    out_.push_back(draft::Close{std::move(item.words)});
                    break;
            }
        }
        flush();
        return std::move(out_);
    }

private:
    void flush() {
        if (!trim_white_space(pending_).empty()) out_.push_back(draft::Text{pending_});
        pending_.clear();
    }

    // The node's child nodes, pushed so that they are taken in document order; the content
    // item `except` is left out.
    void push_children(std::uint32_t node, std::optional<std::uint64_t> except = std::nullopt) {
        const html::HtmlDocument& doc = tree_.doc();
        const std::span<const html::HtmlContentItem> items = doc.items(doc.nodes[node]);
        for (std::uint64_t i = items.size(); i-- > 0;) {
            if (i == except) continue;
            if (items[i].is_element())
                stack_.push_back(WalkItem{WalkItem::Visit, tree_.children(node)[items[i].begin], {}, {}});
            else
                stack_.push_back(WalkItem{WalkItem::AppendText, 0, doc.run_of(items[i]), {}});
        }
    }

    void close_later(std::optional<std::string> attribution = std::nullopt) {
        stack_.push_back(WalkItem{WalkItem::CloseContainer, 0, {}, std::move(attribution)});
    }

    template <class Kind>
    void open(Kind kind) {
        flush();
        out_.push_back(draft::Open{std::nullopt, kind});
    }

    void emit_element_id(std::uint32_t node) {
        if (std::optional<std::string_view> id = tree_.trimmed_attribute(node, "id")) out_.push_back(draft::Id{std::string(*id)});
    }

    std::string aside_label(std::string label) {
        if (label.empty()) label = "m" + std::to_string(++aside_counter_);
        out_.push_back(draft::Callout{2, false, std::nullopt, label});
        return label;
    }

    void emit_inline_pieces(std::vector<InlinePiece>& pieces) {
        for (InlinePiece& piece : pieces) {
            switch (piece.kind) {
                case InlinePiece::NoteMarker:
                    out_.push_back(draft::Callout{kNoteKindOpen, false, std::nullopt, std::move(piece.label)});
                    break;
                case InlinePiece::InlineNote: {
                    std::string label = piece.note_kind == 2 ? aside_label(std::move(piece.label)) : std::move(piece.label);
                    out_.push_back(draft::Open{std::nullopt, container::Note{std::move(label), false, piece.note_kind}});
                    std::string text = normalize_space(piece.text);
                    if (!text.empty()) out_.push_back(draft::Text{std::move(text)});
                    out_.push_back(draft::Close{});
                    break;
                }
                case InlinePiece::Link: {
                    std::string text = normalize_space(piece.text);
                    const std::uint8_t internal = piece.label.starts_with('#') ? 1 : 0;
                    out_.push_back(draft::Ref{internal, text.empty() ? std::nullopt : std::optional(std::move(text)),
                                              std::move(piece.label)});
                    break;
                }
                case InlinePiece::IdMarker: out_.push_back(draft::Anchor{std::move(piece.label)}); break;
            }
        }
    }

    // A heading or a paragraph-like element: its inline text, its id, then what it holds.
    template <class Draft>
    void text_block(std::uint32_t node, Draft block) {
        flush();
        html_text::InlineContent content = tree_.collect_inline(node, true);
        block.text = normalize_space(content.text);
        out_.push_back(std::move(block));
        emit_element_id(node);
        emit_inline_pieces(content.pieces);
    }

    // A figure made of a quote and its caption: the first child blockquote and figcaption.
    std::optional<std::pair<std::uint32_t, std::uint32_t>> quote_figure(std::uint32_t figure) const {
        std::optional<std::uint32_t> quote, caption;
        for (std::uint32_t child : tree_.children(figure)) {
            const std::string_view name = tree_.name(child);
            if (name == "blockquote" && !quote) quote = child;
            if (name == "figcaption" && !caption) caption = child;
        }
        if (!quote || !caption) return std::nullopt;
        return std::pair{*quote, *caption};
    }

    void visit(std::uint32_t node) {
        NoteRole role = tree_.note_role(node);
        if (role.role == NoteRole::Reference) {
            flush();
            out_.push_back(draft::Callout{kNoteKindOpen, false, std::nullopt, std::move(role.label)});
            return;
        }
        if (role.role == NoteRole::Body) {
            flush();
            std::string label = role.note_kind == 2 ? aside_label(std::move(role.label)) : std::move(role.label);
            out_.push_back(draft::Open{std::nullopt, container::Note{std::move(label), false, role.note_kind}});
            close_later();
            push_children(node);
            return;
        }
        const WalkClass cls = tree_.walk_class(node);
        if (cls == WalkClass::Skipped || tree_.is_hidden(node)) return;
        switch (cls) {
            case WalkClass::Heading:
                text_block(node, draft::Heading{static_cast<std::uint8_t>(tree_.name(node)[1] - '0'), {}});
                return;
            case WalkClass::ParagraphLike: text_block(node, draft::Paragraph{}); return;
            case WalkClass::Pre:
                flush();
                out_.push_back(draft::Verbatim{html_text::code_language(tree_, node), tree_.inline_text(node)});
                emit_element_id(node);
                return;
            case WalkClass::Table:
                // A table that lays out a page holds its prose: its rows and cells are walked
                // as containers.
                if (html_text::is_layout_table(tree_, node)) break;
                flush();
                out_.push_back(html_text::read_html_table(tree_, node));
                return;
            case WalkClass::Blockquote: {
                open(container::Blockquote{});
                emit_element_id(node);
                html_text::QuoteParts parts = html_text::split_quote_attribution(tree_, node);
                close_later(std::move(parts.attribution));
                push_children(node, parts.attribution_item);
                return;
            }
            case WalkClass::Figure:
                if (const auto figure = quote_figure(node)) {
                    open(container::Blockquote{});
                    html_text::QuoteParts parts = html_text::split_quote_attribution(tree_, figure->first);
                    if (!parts.attribution || parts.attribution->empty())
                        parts.attribution = normalize_space(tree_.inline_text(figure->second));
                    close_later(std::move(parts.attribution));
                    push_children(figure->first, parts.attribution_item);
                    return;
                }
                break;
            case WalkClass::UnorderedList:
            case WalkClass::OrderedList:
            case WalkClass::Item:
                if (cls == WalkClass::UnorderedList) open(container::UnorderedList{});
                else if (cls == WalkClass::OrderedList) open(container::OrderedList{list_start(tree_.attribute(node, "start"))});
                else open(container::Item{});
                close_later();
                push_children(node);
                return;
            case WalkClass::DefinitionList: definition_list(node); return;
            case WalkClass::Rule: flush(); return;
            case WalkClass::LineBreak: pending_.push_back(' '); return;
            case WalkClass::Skipped: return;
            case WalkClass::Container: break;
            case WalkClass::Other: pending_ += tree_.inline_text(node); return;
            case WalkClass::Math: pending_ += tree_.math_text(node); return;
        }
        // A container flushes where it begins; loose text after it joins its last loose text.
        push_children(node);
        stack_.push_back(WalkItem{WalkItem::Flush, 0, {}, {}});
    }

    void definition_list(std::uint32_t node) {
        open(container::UnorderedList{});
        close_later();
        std::vector<html_text::DefinitionEntry> entries = html_text::group_definition_list(tree_, node);
        for (std::size_t e = entries.size(); e-- > 0;) {
            close_later();
            for (std::size_t d = entries[e].definitions.size(); d-- > 0;) {
                push_children(entries[e].definitions[d]);
                stack_.push_back(WalkItem{WalkItem::Flush, 0, {}, {}});
            }
            stack_.push_back(WalkItem{WalkItem::OpenContainer, 0, {}, std::move(entries[e].term)});
        }
    }

    HtmlTree tree_;
    std::vector<DraftBlock> out_;
    std::string pending_;
    std::vector<WalkItem> stack_;
    std::uint32_t aside_counter_ = 0;
};

}  // namespace

std::vector<DraftBlock> walk_html_body(const html::HtmlDocument& doc) { return BodyWalk(doc).run(); }

}  // namespace tolvo
