// The document body as drafts: headings from outline levels, paragraphs,
// block quotes from quote styles, nested lists from numbering, and the items
// each paragraph holds.
#include "core/ooxml/wordml.h"
#include "formats/xml/helpers.h"
#include "text/readers/docx/parts.h"
#include "text/readers/docx/table.h"

namespace tolvo::docx {

namespace {

// Text boxes in text boxes are read apart this deep; deeper ones are text of their paragraph.
constexpr std::size_t kTextBoxDepth = 8;

struct ListLevel {
    std::string num_id;
    bool item_open = false;
};

class BodyReader {
public:
    BodyReader(std::string_view text, std::string_view member, const StyleTable& styles,
               const NumberingTables& numbering, const RelationshipTable& relationships, std::size_t boxes = 0)
        : text_(text), reader_(text, xml::References::Lenient), member_(member), styles_(styles), numbering_(numbering),
          relationships_(relationships), boxes_(boxes) {}

    std::expected<std::vector<DraftBlock>, DocxError> run();

private:
    void paragraph(DocxParagraph p);
    // The blocks of a paragraph's text boxes, after it.
    std::expected<void, DocxError> text_boxes(const std::vector<std::string_view>& boxes);
    void close_lists(std::size_t depth);
    void close_quote() {
        if (quote_open_) blocks_.emplace_back(draft::Close{});
        quote_open_ = false;
    }
    void items(DocxParagraph& p, std::optional<std::string> bookmark);

    std::string_view text_;
    xml::Reader reader_;
    std::string_view member_;
    const StyleTable& styles_;
    const NumberingTables& numbering_;
    const RelationshipTable& relationships_;
    const std::size_t boxes_;  // the text boxes this body is inside
    std::vector<DraftBlock> blocks_;
    std::vector<ListLevel> lists_;
    bool quote_open_ = false;
    std::optional<std::string> pending_bookmark_;
    FieldState fields_;
};

std::expected<std::vector<DraftBlock>, DocxError> BodyReader::run() {
    xml::Event e;
    for (;;) {
        if (!reader_.next(e)) return std::unexpected(xml_error(reader_, member_));
        if (e.kind == xml::EventKind::End) break;
        const bool tag = e.kind == xml::EventKind::StartTag || e.kind == xml::EventKind::EmptyTag;
        if (e.kind == xml::EventKind::StartTag && e.name == "w:p") {
            std::expected<DocxParagraph, DocxError> p =
                read_docx_paragraph(reader_, member_, relationships_, fields_,
                                    boxes_ < kTextBoxDepth ? std::optional<std::string_view>(text_) : std::nullopt);
            if (!p) return std::unexpected(std::move(p.error()));
            const std::vector<std::string_view> boxes = std::move(p->text_boxes);
            paragraph(std::move(*p));
            if (std::expected<void, DocxError> read = text_boxes(boxes); !read) return std::unexpected(std::move(read.error()));
        } else if (e.kind == xml::EventKind::StartTag && e.name == "w:tbl") {
            close_lists(0);
            close_quote();
            std::expected<std::optional<draft::Table>, DocxError> table = read_docx_table(reader_, member_, relationships_);
            if (!table) return std::unexpected(std::move(table.error()));
            // The text ended inside the table: the table is dropped, the body ends.
            if (!*table) break;
            if (!(*table)->rows.empty() || (*table)->header) blocks_.emplace_back(std::move(**table));
        } else if (tag && e.name == "w:bookmarkStart") {
            std::optional<std::string> name = attr(reader_, "w:name");
            if (name && *name != "_GoBack") pending_bookmark_ = std::move(name);
        }
    }
    close_lists(0);
    close_quote();
    return std::move(blocks_);
}

std::expected<void, DocxError> BodyReader::text_boxes(const std::vector<std::string_view>& boxes) {
    if (boxes.empty()) return {};
    close_lists(0);
    close_quote();
    for (std::string_view box : boxes) {
        std::expected<std::vector<DraftBlock>, DocxError> blocks =
            BodyReader(box, member_, styles_, numbering_, relationships_, boxes_ + 1).run();
        if (!blocks) return std::unexpected(std::move(blocks.error()));
        for (DraftBlock& block : *blocks) blocks_.push_back(std::move(block));
    }
    return {};
}

void BodyReader::close_lists(std::size_t depth) {
    while (lists_.size() > depth) {
        if (lists_.back().item_open) blocks_.emplace_back(draft::Close{});
        blocks_.emplace_back(draft::Close{});
        lists_.pop_back();
    }
}

void BodyReader::paragraph(DocxParagraph p) {
    std::optional<std::string> bookmark = p.bookmark ? std::move(p.bookmark) : std::move(pending_bookmark_);
    pending_bookmark_.reset();
    std::string text = normalize_space(p.text);
    std::optional<std::uint8_t> outline = p.outline_level;
    if (!outline && p.style) outline = style_outline_level(styles_, *p.style);
    if (outline && *outline <= 8) {
        close_lists(0);
        close_quote();
        if (!text.empty()) blocks_.emplace_back(draft::Heading{static_cast<std::uint8_t>(*outline + 1), std::move(text)});
    } else if (p.num_id) {
        close_quote();
        const std::size_t depth = std::size_t{p.level} + 1;
        close_lists(std::min(lists_.size(), depth));
        if (lists_.size() == depth && lists_[p.level].num_id != *p.num_id) close_lists(p.level);
        while (lists_.size() < depth) {
            const auto level = static_cast<std::uint8_t>(lists_.size());
            if (list_is_ordered(numbering_, *p.num_id, level))
                blocks_.emplace_back(draft::Open{std::nullopt, container::OrderedList{1}});
            else
                blocks_.emplace_back(draft::Open{std::nullopt, container::UnorderedList{}});
            lists_.push_back(ListLevel{*p.num_id, false});
        }
        if (lists_.back().item_open) blocks_.emplace_back(draft::Close{});
        blocks_.emplace_back(draft::Open{std::nullopt, container::Item{}});
        lists_.back().item_open = true;
        if (!text.empty()) blocks_.emplace_back(draft::Text{std::move(text)});
    } else if (p.style && style_is_quote(styles_, *p.style)) {
        close_lists(0);
        if (!quote_open_) blocks_.emplace_back(draft::Open{std::nullopt, container::Blockquote{}});
        quote_open_ = true;
        if (!text.empty()) blocks_.emplace_back(draft::Text{std::move(text)});
    } else {
        close_lists(0);
        close_quote();
        if (!text.empty() || holds_item<item::NoteRef>(p.items)) blocks_.emplace_back(draft::Paragraph{std::move(text)});
    }
    items(p, std::move(bookmark));
}

void BodyReader::items(DocxParagraph& p, std::optional<std::string> bookmark) {
    if (bookmark) blocks_.emplace_back(draft::Id{std::move(*bookmark)});
    for (ParagraphItem& it : p.items) {
        if (auto* n = std::get_if<item::NoteRef>(&it)) {
            blocks_.emplace_back(draft::Callout{static_cast<std::uint8_t>(n->endnote ? 1 : 0), false, std::nullopt, std::move(n->id)});
        } else if (auto* x = std::get_if<item::IndexEntry>(&it)) {
            blocks_.emplace_back(draft::IndexMark{std::move(x->term)});
        } else if (auto* l = std::get_if<item::Link>(&it)) {
            std::optional<std::string> text;
            if (!l->text.empty()) text = std::move(l->text);
            blocks_.emplace_back(draft::Ref{static_cast<std::uint8_t>(l->internal ? 1 : 0), std::move(text), std::move(l->target)});
        } else if (auto* b = std::get_if<item::Bookmark>(&it)) {
            blocks_.emplace_back(draft::Anchor{std::move(b->name)});
        } else if (auto* c = std::get_if<item::Citation>(&it)) {
            blocks_.emplace_back(draft::Cit{std::move(c->page), std::move(c->tag)});
        }
    }
}

}  // namespace

std::expected<std::vector<DraftBlock>, DocxError> read_docx_body(std::string_view text, std::string_view member,
                                                                 const StyleTable& styles,
                                                                 const NumberingTables& numbering,
                                                                 const RelationshipTable& relationships) {
    return BodyReader(text, member, styles, numbering, relationships).run();
}

std::expected<void, DocxError> read_docx_notes(std::string_view text, std::string_view member,
                                               std::string_view note_element, std::uint8_t note_kind,
                                               std::vector<DraftBlock>& blocks) {
    xml::Reader reader(text, xml::References::Lenient);
    xml::Event e;
    bool open = false;
    const RelationshipTable none;
    for (;;) {
        if (!reader.next(e)) return std::unexpected(xml_error(reader, member));
        if (e.kind == xml::EventKind::End) return {};
        if (e.kind == xml::EventKind::StartTag && e.name == note_element) {
            const bool text_note = ooxml::is_text_note(attr(reader, "w:type"));
            std::string id = attr(reader, "w:id").value_or("");
            // A note tag inside an open note closes it, so no note holds another.
            if (open) blocks.emplace_back(draft::Close{});
            open = text_note && !id.empty();
            if (open) blocks.emplace_back(draft::Open{std::nullopt, container::Note{std::move(id), false, note_kind}});
        } else if (e.kind == xml::EventKind::StartTag && e.name == "w:p" && open) {
            FieldState fresh;
            std::expected<DocxParagraph, DocxError> p = read_docx_paragraph(reader, member, none, fresh);
            if (!p) return std::unexpected(std::move(p.error()));
            if (std::string t = normalize_space(p->text); !t.empty()) blocks.emplace_back(draft::Paragraph{std::move(t)});
        } else if (e.kind == xml::EventKind::EndTag && e.name == note_element && open) {
            blocks.emplace_back(draft::Close{});
            open = false;
        }
    }
}

}  // namespace tolvo::docx
