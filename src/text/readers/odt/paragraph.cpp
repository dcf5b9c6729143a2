// One paragraph's running text with white space collapsed, and what it
// holds: note citations (their bodies lifted out), links, references,
// bookmarks, index terms, and code and emphasis spans.
#include "core/text/white_space.h"
#include "formats/xml/helpers.h"
#include "text/readers/odt/parts.h"

namespace tolvo::odt {

namespace {

// Notes inside notes recurse; past this many the document is refused.
constexpr unsigned kMaxNoteNesting = 64;

struct OpenMark {
    std::string target;
    bool internal = false;
    std::size_t start = 0;
};

struct SpanEntry {
    std::optional<std::string> style;
    std::size_t start = 0;
};

void append_collapsed(std::string& text, std::string_view piece) {
    while (!piece.empty()) {
        const std::size_t blank = white_space_prefix(piece);
        if (blank > 0) {
            if (!text.empty() && text.back() != ' ') text.push_back(' ');
            piece.remove_prefix(blank);
            continue;
        }
        text.push_back(piece.front());
        piece.remove_prefix(1);
    }
}

std::uint32_t trimmed_length(std::string_view text) {
    return static_cast<std::uint32_t>(trim_trailing_white_space(text).size());
}

std::string trimmed_from(const std::string& text, std::size_t start) {
    return std::string(trim_white_space(std::string_view(text).substr(std::min(start, text.size()))));
}

void add_anchor(OdtParagraph& p, const std::optional<std::string>& name) {
    if (!name || name->empty()) return;
    if (trim_white_space(p.text).empty() && !p.anchor) p.anchor = *name;
    else p.items.emplace_back(item::Anchor{*name});
}

std::pair<std::string, bool> split_link_target(const std::string& href) {
    if (!href.starts_with('#')) return {href, false};
    const std::size_t bar = href.find('|');
    return {href.substr(1, bar == std::string::npos ? std::string::npos : bar - 1), true};
}

class ParagraphReader {
public:
    ParagraphReader(OdtBuilder& builder, xml::Reader& reader, unsigned nesting)
        : builder_(builder), reader_(reader), nesting_(nesting) {}

    std::expected<OdtParagraph, OdtError> run(std::string_view name);

private:
    std::expected<void, OdtError> start(std::string_view name);
    void empty(std::string_view name);
    void end(std::string_view name);
    void close_index_mark() {
        if (!index_start_) return;
        std::string term = trimmed_from(p_.text, *index_start_);
        if (!term.empty()) p_.items.emplace_back(item::IndexTerm{std::move(term)});
        index_start_.reset();
    }

    OdtBuilder& builder_;
    xml::Reader& reader_;
    unsigned nesting_;
    OdtParagraph p_;
    std::size_t depth_ = 1;
    std::size_t skip_depth_ = 0;
    std::optional<OpenMark> link_;
    std::optional<OpenMark> reference_;
    std::vector<SpanEntry> spans_;
    std::optional<OdtNote> note_;
    bool in_note_body_ = false;
    std::optional<std::size_t> index_start_;
};

std::expected<OdtParagraph, OdtError> ParagraphReader::run(std::string_view name) {
    p_.style_name = attr(reader_, "text:style-name");
    if (name == "text:h") p_.outline_level = small_number(attr(reader_, "text:outline-level"));
    xml::Event e;
    while (depth_ > 0) {
        if (!reader_.next(e)) return std::unexpected(xml_error(reader_, kContent));
        switch (e.kind) {
        case xml::EventKind::End: return std::move(p_);
        case xml::EventKind::StartTag:
            if (skip_depth_ > 0 || is_skipped_element(e.name) || e.name == "text:note-citation") {
                ++skip_depth_;
                ++depth_;
            } else if (std::expected<void, OdtError> s = start(e.name); !s) {
                return std::unexpected(std::move(s.error()));
            }
            break;
        case xml::EventKind::EndTag:
            if (skip_depth_ > 0) --skip_depth_;
            else end(e.name);
            --depth_;
            break;
        case xml::EventKind::EmptyTag:
            if (skip_depth_ == 0) empty(e.name);
            break;
        case xml::EventKind::Text:
            if (skip_depth_ == 0 && !in_note_body_) append_collapsed(p_.text, e.text);
            break;
        case xml::EventKind::Reference:
            if (skip_depth_ == 0 && !in_note_body_) {
                std::string piece;
                xml::append_reference(piece, e);
                append_collapsed(p_.text, piece);
            }
            break;
        case xml::EventKind::CData: break;
        }
    }
    return std::move(p_);
}

void ParagraphReader::empty(std::string_view name) {
    if (name == "text:s") {
        const std::optional<std::string> c = attr(reader_, "text:c");
        bool zero = false;
        if (c && !c->empty() && c->find_first_not_of("0123456789") == std::string::npos)
            zero = c->find_first_not_of('0') == std::string::npos;
        if (!zero) append_collapsed(p_.text, " ");
    } else if (name == "text:tab" || name == "text:line-break" || name == "text:soft-page-break") {
        append_collapsed(p_.text, " ");
    } else if (name == "text:bookmark" || name == "text:bookmark-start" || name == "text:reference-mark" ||
               name == "text:reference-mark-start") {
        add_anchor(p_, attr(reader_, "text:name"));
    } else if (name == "text:bookmark-ref" || name == "text:reference-ref") {
        if (std::optional<std::string> ref = attr(reader_, "text:ref-name"))
            p_.items.emplace_back(item::Link{std::move(*ref), "", true});
    } else if (name == "text:alphabetical-index-mark") {
        if (std::optional<std::string> term = attr(reader_, "text:string-value"))
            p_.items.emplace_back(item::IndexTerm{std::move(*term)});
    } else if (name == "text:alphabetical-index-mark-start") {
        index_start_ = p_.text.size();
    } else if (name == "text:alphabetical-index-mark-end") {
        close_index_mark();
    }
}

std::expected<void, OdtError> ParagraphReader::start(std::string_view name) {
    if (in_note_body_ && (name == "text:p" || name == "text:h")) {
        if (nesting_ >= kMaxNoteNesting)
            return std::unexpected(OdtError{"malformed ODF XML in content.xml: notes nested deeper than 64 levels"});
        std::expected<OdtParagraph, OdtError> inner = ParagraphReader(builder_, reader_, nesting_ + 1).run(name);
        if (!inner) return std::unexpected(std::move(inner.error()));
        if (!note_) return {};
        const std::string text(trim_white_space(inner->text));
        if (!text.empty()) note_->blocks.emplace_back(draft::Paragraph{text});
        emit_paragraph_items(note_->blocks, *inner, 0);
        return {};
    }
    ++depth_;
    if (name == "text:a") {
        if (std::optional<std::string> href = attr(reader_, "xlink:href")) {
            auto [target, internal] = split_link_target(*href);
            link_ = OpenMark{std::move(target), internal, p_.text.size()};
        }
    } else if (name == "text:span") {
        spans_.push_back(SpanEntry{attr(reader_, "text:style-name"), p_.text.size()});
    } else if (name == "text:note") {
        note_ = OdtNote{attr(reader_, "text:id").value_or(""), trimmed_length(p_.text),
                        attr(reader_, "text:note-class") == "endnote", {}};
    } else if (name == "text:note-body") {
        in_note_body_ = true;
    } else if (name == "text:bookmark-ref" || name == "text:reference-ref") {
        if (std::optional<std::string> ref = attr(reader_, "text:ref-name"))
            reference_ = OpenMark{std::move(*ref), true, p_.text.size()};
    } else if (name == "text:bookmark-start" || name == "text:reference-mark-start") {
        add_anchor(p_, attr(reader_, "text:name"));
    } else if (name == "text:alphabetical-index-mark-start") {
        index_start_ = p_.text.size();
    }
    return {};
}

void ParagraphReader::end(std::string_view name) {
    if (name == "text:a") {
        if (link_) p_.items.emplace_back(item::Link{std::move(link_->target), trimmed_from(p_.text, link_->start), link_->internal});
        link_.reset();
    } else if (name == "text:span") {
        if (spans_.empty()) return;
        SpanEntry entry = std::move(spans_.back());
        spans_.pop_back();
        if (!entry.style) return;
        const std::uint32_t to = trimmed_length(p_.text);
        const auto from = static_cast<std::uint32_t>(entry.start);
        if (builder_.styles.style_is_code(*entry.style)) p_.items.emplace_back(item::Span{"code", from, to});
        else if (builder_.styles.style_is_emphasis(*entry.style)) p_.items.emplace_back(item::Span{"emphasis", from, to});
    } else if (name == "text:note") {
        if (!note_) return;
        p_.items.emplace_back(item::NoteRef{note_->id, note_->offset, note_->endnote});
        builder_.notes.push_back(std::move(*note_));
        note_.reset();
    } else if (name == "text:note-body") {
        in_note_body_ = false;
    } else if (name == "text:bookmark-ref" || name == "text:reference-ref") {
        if (reference_) p_.items.emplace_back(item::Link{std::move(reference_->target), trimmed_from(p_.text, reference_->start), true});
        reference_.reset();
    } else if (name == "text:alphabetical-index-mark-start") {
        close_index_mark();
    }
}

}  // namespace

std::expected<OdtParagraph, OdtError> read_odt_paragraph(OdtBuilder& builder, xml::Reader& reader,
                                                         std::string_view name, unsigned nesting) {
    return ParagraphReader(builder, reader, nesting).run(name);
}

void emit_paragraph_items(std::vector<DraftBlock>& out, const OdtParagraph& p, std::uint32_t shift) {
    if (p.anchor) out.emplace_back(draft::Id{*p.anchor});
    const std::uint32_t bound = trimmed_length(p.text);
    for (const ParagraphItem& it : p.items) {
        if (const auto* n = std::get_if<item::NoteRef>(&it)) {
            out.emplace_back(draft::Callout{static_cast<std::uint8_t>(n->endnote ? 1 : 0), false,
                                            std::min(n->offset, bound) + shift, n->id});
        } else if (const auto* t = std::get_if<item::IndexTerm>(&it)) {
            out.emplace_back(draft::IndexMark{t->term});
        } else if (const auto* l = std::get_if<item::Link>(&it)) {
            out.emplace_back(draft::Ref{static_cast<std::uint8_t>(l->internal ? 1 : 0),
                                        l->text.empty() ? std::nullopt : std::optional<std::string>(l->text), l->target});
        } else if (const auto* a = std::get_if<item::Anchor>(&it)) {
            out.emplace_back(draft::Anchor{a->name});
        } else if (const auto* s = std::get_if<item::Span>(&it)) {
            const std::uint32_t start = std::min(s->start, bound);
            const std::uint32_t end = std::min(s->end, bound);
            if (start < end) out.emplace_back(draft::Span{start + shift, end + shift, s->name, {}, {}});
        }
    }
}

}  // namespace tolvo::odt
