// One paragraph of WordprocessingML: its visible text, its properties and
// the items inside it (note references, bookmarks, links, index entries,
// citations), with simple and complex fields.
#include "core/ooxml/wordml.h"
#include "core/text/white_space.h"
#include "formats/xml/helpers.h"
#include "text/readers/docx/parts.h"

namespace tolvo::docx {

namespace {

constexpr std::string_view kNoBreakHyphen = "\xE2\x80\x91";

class ParagraphReader {
public:
    ParagraphReader(xml::Reader& reader, const RelationshipTable& relationships, FieldState& fields,
                    std::optional<std::string_view> text)
        : reader_(reader), relationships_(relationships), fields_(fields), text_(text) {}

    // False on an XML error.
    bool run();
    DocxParagraph take() {
        if (out_.num_id && (out_.num_id->empty() || *out_.num_id == "0")) out_.num_id.reset();
        return std::move(out_);
    }

private:
    void start(const xml::Event& e);
    void empty(const xml::Event& e);
    void end(const xml::Event& e);
    void character_data(std::string_view text);
    void bookmark();
    void hyperlink();
    void field_items(std::string_view instruction);
    void field_mark(std::string_view type);
    void finish_link(std::optional<PendingLink>& pending);
    void passed_over(const xml::Event& e);

    xml::Reader& reader_;
    const RelationshipTable& relationships_;
    FieldState& fields_;
    const std::optional<std::string_view> text_;
    std::vector<ooxml::AlternateContent> alternates_;
    std::optional<std::size_t> box_start_;  // where the text box being passed over starts
    DocxParagraph out_;
    std::size_t depth_ = 1;
    std::size_t skip_ = 0;
    bool in_text_ = false;
    bool in_instruction_ = false;
    std::string instruction_;
    std::optional<PendingLink> hyperlink_;
    std::optional<PendingLink> simple_link_;
    std::optional<PendingLink> complex_link_;
};

bool ParagraphReader::run() {
    xml::Event e;
    while (reader_.next(e)) {
        switch (e.kind) {
            case xml::EventKind::End: return true;
            case xml::EventKind::StartTag:
                ++depth_;
                if (skip_ > 0) ++skip_;
                else start(e);
                break;
            case xml::EventKind::EndTag:
                if (--depth_ == 0) return true;
                if (skip_ > 0) passed_over(e);
                else end(e);
                break;
            case xml::EventKind::EmptyTag:
                if (skip_ == 0) empty(e);
                break;
            case xml::EventKind::Text:
                if (skip_ == 0) character_data(e.text);
                break;
            case xml::EventKind::Reference:
                if (skip_ == 0) {
                    std::string resolved;
                    xml::append_reference(resolved, e);
                    if (in_instruction_) instruction_ += resolved;
                    else if (in_text_ && !fields_.suppressed()) out_.text += resolved;
                }
                break;
            default: break;
        }
    }
    return false;
}

void ParagraphReader::character_data(std::string_view text) {
    if (in_instruction_) xml::append_normalised_text(instruction_, text);
    else if (in_text_ && !fields_.suppressed()) xml::append_normalised_text(out_.text, text);
}

// At an end tag inside an element passed over; a text box's ends there.
void ParagraphReader::passed_over(const xml::Event& e) {
    if (--skip_ > 0 || !box_start_) return;
    const std::size_t close = text_->find('>', e.at);
    const std::size_t end = close == std::string_view::npos ? text_->size() : close + 1;
    out_.text_boxes.push_back(text_->substr(*box_start_, end - *box_start_));
    box_start_.reset();
}

void ParagraphReader::start(const xml::Event& e) {
    const std::string_view n = e.name;
    if (n == "w:del" || n == "w:moveFrom") skip_ = 1;
    else if (n == "mc:AlternateContent") alternates_.emplace_back();
    else if (n == "mc:Choice" || n == "mc:Fallback") {
        if (!alternates_.empty() && !alternates_.back().takes(n, attr(reader_, "Requires"))) skip_ = 1;
    } else if (n == "w:txbxContent" && text_) {
        box_start_ = e.at;
        skip_ = 1;
    }
    // An equation reads as its linear text, its runs in order.
    else if (n == "w:t" || n == "m:t") in_text_ = true;
    else if (n == "w:instrText") in_instruction_ = true;
    else if (n == "w:pStyle") out_.style = attr(reader_, "w:val");
    else if (n == "w:outlineLvl") out_.outline_level = small_number(attr(reader_, "w:val"));
    else if (n == "w:bookmarkStart") bookmark();
    else if (n == "w:hyperlink") hyperlink();
    else if (n == "w:fldSimple") {
        const std::string instruction = attr(reader_, "w:instr").value_or("");
        field_items(instruction);
        if (std::optional<LinkTarget> target = parse_link_field(instruction))
            simple_link_ = PendingLink{std::move(*target), out_.text.size()};
    }
}

void ParagraphReader::empty(const xml::Event& e) {
    const std::string_view n = e.name;
    if (n == "w:tab" || n == "w:br" || n == "w:cr") {
        out_.text += ' ';
    } else if (n == "w:noBreakHyphen") {
        // Word shows a hyphen that never ends a line; a soft hyphen shows only where it does.
        if (!fields_.suppressed()) out_.text += kNoBreakHyphen;
    } else if (n == "w:pStyle") {
        out_.style = attr(reader_, "w:val");
    } else if (n == "w:outlineLvl") {
        out_.outline_level = small_number(attr(reader_, "w:val"));
    } else if (n == "w:ilvl") {
        out_.level = small_number(attr(reader_, "w:val")).value_or(0);
        if (!out_.num_id) out_.num_id = std::string();
    } else if (n == "w:numId") {
        if (std::optional<std::string> value = attr(reader_, "w:val")) {
            if (!out_.num_id) out_.level = 0;
            out_.num_id = std::move(*value);
        }
    } else if (n == "w:bookmarkStart") {
        bookmark();
    } else if (n == "w:footnoteReference" || n == "w:endnoteReference") {
        if (std::optional<std::string> id = attr(reader_, "w:id"))
            out_.items.emplace_back(item::NoteRef{std::move(*id), n == "w:endnoteReference"});
    } else if (n == "w:fldSimple") {
        const std::string instruction = attr(reader_, "w:instr").value_or("");
        field_items(instruction);
        if (std::optional<LinkTarget> target = parse_link_field(instruction))
            out_.items.emplace_back(item::Link{std::move(target->target), "", target->internal});
    } else if (n == "w:fldChar") {
        field_mark(attr(reader_, "w:fldCharType").value_or(""));
    }
}

void ParagraphReader::end(const xml::Event& e) {
    const std::string_view n = e.name;
    if (n == "w:t" || n == "m:t") in_text_ = false;
    else if (n == "w:instrText") in_instruction_ = false;
    else if (n == "mc:AlternateContent" && !alternates_.empty()) alternates_.pop_back();
    else if (n == "w:hyperlink") finish_link(hyperlink_);
    else if (n == "w:fldSimple") finish_link(simple_link_);
}

void ParagraphReader::bookmark() {
    std::optional<std::string> name = attr(reader_, "w:name");
    if (!name || *name == "_GoBack") return;
    if (trim_white_space(out_.text).empty() && !out_.bookmark) out_.bookmark = std::move(*name);
    else out_.items.emplace_back(item::Bookmark{std::move(*name)});
}

void ParagraphReader::hyperlink() {
    hyperlink_.reset();
    if (std::optional<LinkTarget> target = hyperlink_target(reader_, relationships_))
        hyperlink_ = PendingLink{std::move(*target), out_.text.size()};
}

void ParagraphReader::finish_link(std::optional<PendingLink>& pending) {
    if (!pending) return;
    std::string text;
    if (pending->start <= out_.text.size())
        text = std::string(trim_white_space(std::string_view(out_.text).substr(pending->start)));
    out_.items.emplace_back(item::Link{std::move(pending->target.target), std::move(text), pending->target.internal});
    pending.reset();
}

void ParagraphReader::field_items(std::string_view instruction) {
    if (std::optional<std::string> term = parse_index_field(instruction))
        out_.items.emplace_back(item::IndexEntry{std::move(*term)});
    if (std::optional<CitationField> cit = parse_citation_field(instruction))
        out_.items.emplace_back(item::Citation{std::move(cit->tag), std::move(cit->page)});
}

// A field's separate mark names its keyword on the open-field stack, and
// its end mark takes it off; so a bibliography hides only its own result,
// also across paragraphs and around nested fields.
void ParagraphReader::field_mark(std::string_view type) {
    if (type == "begin") {
        fields_.open.push_back(FieldState::kUnseparated);
        return;
    }
    const bool separate = type == "separate";
    if (!separate && type != "end") return;
    const std::string instruction = std::move(instruction_);
    instruction_.clear();
    field_items(instruction);
    if (separate && !fields_.open.empty() && fields_.open.back() == FieldState::kUnseparated) {
        const bool bibliography = field_keyword(instruction) == "BIBLIOGRAPHY";
        fields_.open.back() = bibliography ? FieldState::kBibliography : FieldState::kOther;
        if (bibliography) ++fields_.bibliographies;
    }
    if (std::optional<LinkTarget> target = parse_link_field(instruction)) {
        if (separate) complex_link_ = PendingLink{std::move(*target), out_.text.size()};
        else out_.items.emplace_back(item::Link{std::move(target->target), "", target->internal});
    }
    if (separate) return;
    if (!fields_.open.empty()) {
        if (fields_.open.back() == FieldState::kBibliography) --fields_.bibliographies;
        fields_.open.pop_back();
    }
    finish_link(complex_link_);
}

}  // namespace

std::expected<DocxParagraph, DocxError> read_docx_paragraph(xml::Reader& reader, std::string_view member,
                                                            const RelationshipTable& relationships,
                                                            FieldState& fields, std::optional<std::string_view> text) {
    ParagraphReader paragraph(reader, relationships, fields, text);
    if (!paragraph.run()) return std::unexpected(xml_error(reader, member));
    return paragraph.take();
}

}  // namespace tolvo::docx
