// The body as drafts: headings by outline level, paragraphs, block quotes
// from quotation styles, nested lists by their list styles, tables, and the
// note bodies at the end.
#include <array>

#include "core/text/white_space.h"
#include "text/readers/odt/parts.h"

namespace tolvo::odt {

namespace {

constexpr std::array<std::string_view, 23> kSkipped{
    "draw:g", "draw:rect", "draw:path", "draw:line", "draw:frame", "draw:control", "draw:polygon", "draw:ellipse",
    "draw:polyline", "draw:connector", "draw:custom-shape", "office:forms", "office:annotation",
    "office:annotation-end", "text:index-body", "text:index-title", "text:page-sequence", "text:sequence-decls",
    "text:variable-decls", "text:user-field-decls", "text:dde-connection-decls", "text:tracked-changes",
    "text:alphabetical-index-auto-mark-file",
};

struct ListFrame {
    std::string style_name;
    bool item_open = false;
};

class BodyReader {
public:
    BodyReader(std::string_view content, const OdtStyles& styles) : reader_(content, xml::References::Lenient), builder_{{}, {}, styles} {}

    std::expected<std::vector<DraftBlock>, OdtError> run();

private:
    void emit_paragraph(const OdtParagraph& p);
    void open(ContainerKind kind) {
        builder_.blocks.emplace_back(draft::Open{std::nullopt, std::move(kind)});
        container_lengths_.push_back(0);
    }
    void close() {
        builder_.blocks.emplace_back(draft::Close{});
        if (!container_lengths_.empty()) container_lengths_.pop_back();
    }
    void close_quotation() {
        if (builder_.quotation_open) close();
        builder_.quotation_open = false;
    }
    // Appends a paragraph's text to the innermost container, which joins it
    // to what the container holds with one blank; answers where it starts.
    std::uint32_t container_text(const std::string& text) {
        std::uint32_t shift = 0;
        if (!container_lengths_.empty()) {
            std::size_t& length = container_lengths_.back();
            if (length > 0) shift = static_cast<std::uint32_t>(length + 1);
            length = shift + normalize_space(text).size();
        }
        builder_.blocks.emplace_back(draft::Text{text});
        return shift;
    }

    xml::Reader reader_;
    OdtBuilder builder_;
    std::vector<ListFrame> lists_;
    std::vector<std::size_t> container_lengths_;
};

std::expected<std::vector<DraftBlock>, OdtError> BodyReader::run() {
    bool in_text = false;
    std::size_t skip_depth = 0;
    xml::Event e;
    for (;;) {
        if (!reader_.next(e)) return std::unexpected(xml_error(reader_, kContent));
        if (e.kind == xml::EventKind::End) break;
        if (!in_text) {
            in_text = e.kind == xml::EventKind::StartTag && e.name == "office:text";
            continue;
        }
        if (e.kind == xml::EventKind::StartTag) {
            if (skip_depth > 0 || is_skipped_element(e.name)) {
                ++skip_depth;
            } else if (e.name == "text:p" || e.name == "text:h") {
                std::expected<OdtParagraph, OdtError> p = read_odt_paragraph(builder_, reader_, e.name, 0);
                if (!p) return std::unexpected(std::move(p.error()));
                emit_paragraph(*p);
            } else if (e.name == "text:list") {
                close_quotation();
                std::string style = attr(reader_, "text:style-name").value_or(lists_.empty() ? "" : lists_.back().style_name);
                const auto level = static_cast<std::uint8_t>(lists_.size() + 1);
                if (builder_.styles.list_level_ordered(style, level)) open(container::OrderedList{1});
                else open(container::UnorderedList{});
                lists_.push_back(ListFrame{std::move(style), false});
            } else if (e.name == "text:list-item" || e.name == "text:list-header") {
                if (!lists_.empty()) {
                    open(container::Item{});
                    lists_.back().item_open = true;
                }
            } else if (e.name == "table:table") {
                close_quotation();
                std::expected<std::optional<draft::Table>, OdtError> table = read_odt_table(builder_, reader_);
                if (!table) return std::unexpected(std::move(table.error()));
                if (*table) builder_.blocks.emplace_back(std::move(**table));
            }
        } else if (e.kind == xml::EventKind::EndTag) {
            if (skip_depth > 0) {
                --skip_depth;
            } else if (e.name == "text:list") {
                if (lists_.empty()) continue;
                if (lists_.back().item_open) close();
                lists_.pop_back();
                close();
            } else if (e.name == "text:list-item" || e.name == "text:list-header") {
                if (!lists_.empty() && lists_.back().item_open) {
                    close();
                    lists_.back().item_open = false;
                }
            } else if (e.name == "office:text") {
                break;
            }
        }
    }
    close_quotation();
    for (OdtNote& note : builder_.notes) {
        builder_.blocks.emplace_back(draft::Open{std::nullopt, container::Note{note.id, false, static_cast<std::uint8_t>(note.endnote ? 1 : 0)}});
        for (DraftBlock& b : note.blocks) builder_.blocks.push_back(std::move(b));
        builder_.blocks.emplace_back(draft::Close{});
    }
    return std::move(builder_.blocks);
}

void BodyReader::emit_paragraph(const OdtParagraph& p) {
    const std::string text(trim_white_space(p.text));
    std::optional<std::uint8_t> level = p.outline_level;
    if (!level && p.style_name) level = builder_.styles.paragraph_outline_level(*p.style_name);
    const bool in_list = !lists_.empty();
    std::uint32_t shift = 0;
    if (level && *level != 0) {
        close_quotation();
        // Inside a list a heading stays in its place as a paragraph of the
        // item, so what follows it still belongs to the item.
        if (!text.empty()) {
            if (in_list) builder_.blocks.emplace_back(draft::Paragraph{text});
            else builder_.blocks.emplace_back(draft::Heading{*level, text});
        }
    } else if (in_list) {
        if (!text.empty()) shift = container_text(text);
    } else if (p.style_name && (*p.style_name == "Quotations" || builder_.styles.paragraph_is_quotation(*p.style_name))) {
        if (!builder_.quotation_open) {
            open(container::Blockquote{});
            builder_.quotation_open = true;
        }
        if (!text.empty()) shift = container_text(text);
    } else {
        close_quotation();
        if (!text.empty() || holds_item<item::NoteRef>(p.items)) builder_.blocks.emplace_back(draft::Paragraph{text});
    }
    emit_paragraph_items(builder_.blocks, p, shift);
}

}  // namespace

bool is_skipped_element(std::string_view name) {
    for (std::string_view s : kSkipped)
        if (s == name) return true;
    return false;
}

std::expected<std::vector<DraftBlock>, OdtError> read_odt_body(const OdtPackage& package) {
    OdtStyles styles;
    if (package.styles) {
        if (std::expected<void, OdtError> r = read_odt_styles(*package.styles, "styles.xml", styles); !r)
            return std::unexpected(std::move(r.error()));
    }
    if (std::expected<void, OdtError> r = read_odt_styles(package.content, kContent, styles); !r)
        return std::unexpected(std::move(r.error()));
    return BodyReader(package.content, styles).run();
}

}  // namespace tolvo::odt
