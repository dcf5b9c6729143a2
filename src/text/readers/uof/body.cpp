// The body pass: paragraphs as headings, list items or paragraphs, tables
// with their header rows, and the note bodies at the end.
#include "core/text/white_space.h"
#include "text/readers/uof/parts.h"

namespace tolvo::uof {

namespace {

using xml::EventKind;

struct TableRow {
    bool header = false;
    std::vector<DraftCell> cells;
};

class BodyReader {
public:
    BodyReader(std::string_view text, const UofSets& sets) : reader_(text, xml::References::Lenient), body_{{}, {}, {}, sets, 0} {}

    std::expected<std::vector<DraftBlock>, UofError> run();

private:
    std::expected<void, UofError> paragraph();
    std::expected<void, UofError> table();
    std::expected<DraftCell, UofError> cell(std::vector<item::NoteRef>& callouts);
    void emit(const UofParagraph& p);
    void emit_items(const std::vector<ParagraphItem>& items);
    void close_list_level();
    void close_all_levels() {
        while (!body_.list_levels.empty()) close_list_level();
    }
    void open(ContainerKind kind) { body_.blocks.emplace_back(draft::Open{std::nullopt, std::move(kind)}); }
    void close() { body_.blocks.emplace_back(draft::Close{}); }

    Reader reader_;
    UofBody body_;
};

std::expected<std::vector<DraftBlock>, UofError> BodyReader::run() {
    bool in_body = false;
    xml::Event e;
    for (;;) {
        if (!reader_.next(e)) return std::unexpected(xml_error(reader_, "body"));
        if (e.kind == EventKind::End) break;
        const std::string_view n = xml::local_name(e.name);
        if (!in_body) {
            in_body = e.kind == EventKind::StartTag && n == "主体";
            continue;
        }
        if (e.kind == EventKind::StartTag && n == "段落") {
            if (std::expected<void, UofError> done = paragraph(); !done) return std::unexpected(std::move(done.error()));
        } else if (e.kind == EventKind::StartTag && n == "文字表") {
            if (std::expected<void, UofError> done = table(); !done) return std::unexpected(std::move(done.error()));
        } else if (e.kind == EventKind::EndTag && n == "主体") {
            break;
        }
    }
    close_all_levels();
    for (UofNote& note : body_.notes) {
        open(container::Note{note.label, false, static_cast<std::uint8_t>(note.endnote ? 1 : 0)});
        for (DraftBlock& b : note.blocks) body_.blocks.push_back(std::move(b));
        close();
    }
    return std::move(body_.blocks);
}

std::expected<void, UofError> BodyReader::paragraph() {
    std::expected<UofParagraph, UofError> p = read_uof_paragraph(reader_, body_, 0);
    if (!p) return std::unexpected(std::move(p.error()));
    emit(*p);
    return {};
}

void BodyReader::emit(const UofParagraph& p) {
    const std::string text(trim_white_space(p.text));
    std::vector<ListLevel>& levels = body_.list_levels;
    if (p.outline_level && *p.outline_level != 0) {
        close_all_levels();
        if (!text.empty()) body_.blocks.emplace_back(draft::Heading{*p.outline_level, text});
    } else if (p.numbering_ref) {
        const std::string& ref = *p.numbering_ref;
        const std::size_t depth = std::size_t{p.numbering_level} + 1;
        while (levels.size() > depth) close_list_level();
        if (levels.size() == depth && levels.back().numbering_id != ref) close_list_level();
        while (levels.size() < depth) {
            if (!levels.empty() && !levels.back().item_open) {
                open(container::Item{});
                levels.back().item_open = true;
            }
            const auto bullet = body_.sets.numbering_bullets.find(ref);
            if (bullet != body_.sets.numbering_bullets.end() && bullet->second) open(container::UnorderedList{});
            else open(container::OrderedList{1});
            levels.push_back(ListLevel{ref, false});
        }
        if (levels.back().item_open) close();
        open(container::Item{});
        levels.back().item_open = true;
        if (!text.empty()) body_.blocks.emplace_back(draft::Text{text});
    } else {
        close_all_levels();
        if (!text.empty() || holds_item<item::NoteRef>(p.items)) body_.blocks.emplace_back(draft::Paragraph{text});
    }
    emit_items(p.items);
}

void BodyReader::emit_items(const std::vector<ParagraphItem>& items) {
    for (const ParagraphItem& it : items) {
        if (const auto* ref = std::get_if<item::NoteRef>(&it)) {
            body_.blocks.emplace_back(draft::Callout{static_cast<std::uint8_t>(ref->endnote ? 1 : 0), false, ref->offset, ref->label});
        } else if (const auto* link = std::get_if<item::Link>(&it)) {
            std::optional<std::string> text;
            if (!link->text.empty()) text = link->text;
            body_.blocks.emplace_back(draft::Ref{static_cast<std::uint8_t>(link->internal ? 1 : 0), std::move(text), link->target});
        } else if (const auto* anchor = std::get_if<item::Anchor>(&it)) {
            body_.blocks.emplace_back(draft::Anchor{anchor->name});
        }
    }
}

void BodyReader::close_list_level() {
    const bool item_open = body_.list_levels.back().item_open;
    body_.list_levels.pop_back();
    if (item_open) close();
    close();
}

std::expected<void, UofError> BodyReader::table() {
    std::vector<TableRow> rows;
    std::vector<item::NoteRef> callouts;
    std::size_t depth = 0;
    xml::Event e;
    for (;;) {
        if (!reader_.next(e)) return std::unexpected(xml_error(reader_, "table"));
        if (e.kind == EventKind::End) break;
        const std::string_view n = xml::local_name(e.name);
        if (e.kind == EventKind::StartTag && n == "文字表") {
            ++depth;
            continue;
        }
        if (e.kind == EventKind::EndTag && n == "文字表") {
            if (depth == 0) break;
            --depth;
            continue;
        }
        if (depth > 0 || (e.kind != EventKind::StartTag && e.kind != EventKind::EmptyTag)) continue;
        if (n == "行") {
            rows.emplace_back();
        } else if (n == "表头行") {
            if (!rows.empty()) rows.back().header = uof_attribute(reader_, "值") == "true";
        } else if (n == "单元格") {
            DraftCell c;
            if (e.kind == EventKind::StartTag) {
                std::expected<DraftCell, UofError> read = cell(callouts);
                if (!read) return std::unexpected(std::move(read.error()));
                c = std::move(*read);
            }
            if (!rows.empty()) rows.back().cells.push_back(std::move(c));
        }
    }
    std::optional<std::vector<std::string>> header;
    if (rows.size() > 1 && rows.front().header && !rows.front().cells.empty()) {
        header.emplace();
        for (DraftCell& c : rows.front().cells) header->push_back(std::move(c.text));
        rows.erase(rows.begin());
    }
    if (header || !rows.empty()) {
        close_all_levels();
        draft::Table t{std::nullopt, std::move(header), {}};
        for (TableRow& r : rows) t.rows.push_back(std::move(r.cells));
        body_.blocks.emplace_back(std::move(t));
    }
    // The table is never the current block, so references to notes met in
    // its cells join the block before it.
    for (item::NoteRef& ref : callouts)
        body_.blocks.emplace_back(draft::Callout{static_cast<std::uint8_t>(ref.endnote ? 1 : 0), false, std::nullopt, std::move(ref.label)});
    return {};
}

// A cell ends at its own end tag: a table inside it gives its paragraphs'
// texts to the cell.
std::expected<DraftCell, UofError> BodyReader::cell(std::vector<item::NoteRef>& callouts) {
    std::string text;
    std::size_t depth = 0;
    xml::Event e;
    for (;;) {
        if (!reader_.next(e)) return std::unexpected(xml_error(reader_, "cell"));
        if (e.kind == EventKind::End) break;
        if (e.kind != EventKind::StartTag && e.kind != EventKind::EndTag) continue;
        const std::string_view n = xml::local_name(e.name);
        if (n == "单元格") {
            if (e.kind == EventKind::StartTag) ++depth;
            else if (depth-- == 0) break;
            continue;
        }
        if (e.kind != EventKind::StartTag || n != "段落") continue;
        std::expected<UofParagraph, UofError> p = read_uof_paragraph(reader_, body_, 0);
        if (!p) return std::unexpected(std::move(p.error()));
        const std::string_view piece = trim_white_space(p->text);
        if (!piece.empty()) {
            if (!text.empty()) text.push_back(' ');
            text += piece;
        }
        for (ParagraphItem& it : p->items)
            if (auto* ref = std::get_if<item::NoteRef>(&it)) callouts.push_back(std::move(*ref));
    }
    return DraftCell::plain(text);
}

}  // namespace

std::expected<std::vector<DraftBlock>, UofError> read_uof_body(std::string_view text, const UofSets& sets) {
    return BodyReader(text, sets).run();
}

}  // namespace tolvo::uof
