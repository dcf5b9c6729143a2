#include "text/readers/html/tree.h"

#include <algorithm>
#include <array>

#include "core/text/white_space.h"
#include "unicode/utf8_text.h"

namespace tolvo::html_text {

namespace {

constexpr std::array<std::string_view, 26> kSkipped{
    "nav", "svg", "img", "map", "col", "head", "form", "style", "aside", "input", "label", "video", "audio",
    "script", "header", "footer", "button", "select", "iframe", "canvas", "object", "picture", "noscript",
    "template", "textarea", "colgroup"};

constexpr std::array<std::string_view, 7> kParagraphLike{"p", "dt", "dd", "figcaption", "summary", "legend", "caption"};

constexpr std::array<std::string_view, 18> kContainers{
    "div", "section", "article", "main", "hgroup", "details", "dialog", "address", "fieldset",
    "center", "html", "body", "tbody", "thead", "tfoot", "tr", "td", "th"};

// The elements whose header is their own introduction, not the page's.
constexpr std::array<std::string_view, 5> kSectioning{"article", "section", "aside", "nav", "main"};

// Whole-value roles of landmarks and chrome that carry no prose.
constexpr std::array<std::string_view, 10> kHiddenRoles{
    "menu", "none", "banner", "search", "menubar", "toolbar", "navigation", "contentinfo", "presentation",
    "complementary"};

template <std::size_t N>
bool among(const std::array<std::string_view, N>& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

WalkClass class_of(std::string_view name) {
    if (among(kSkipped, name)) return WalkClass::Skipped;
    if (name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6') return WalkClass::Heading;
    if (among(kParagraphLike, name)) return WalkClass::ParagraphLike;
    if (among(kContainers, name)) return WalkClass::Container;
    if (name == "pre") return WalkClass::Pre;
    if (name == "table") return WalkClass::Table;
    if (name == "blockquote") return WalkClass::Blockquote;
    if (name == "figure") return WalkClass::Figure;
    if (name == "ul") return WalkClass::UnorderedList;
    if (name == "ol") return WalkClass::OrderedList;
    if (name == "li") return WalkClass::Item;
    if (name == "dl") return WalkClass::DefinitionList;
    if (name == "hr") return WalkClass::Rule;
    if (name == "br") return WalkClass::LineBreak;
    if (name == "math") return WalkClass::Math;
    return WalkClass::Other;
}

// The fragment a note reference points at: after the first "#", up to the next one.
std::string reference_label(std::optional<std::string_view> href) {
    if (!href) return {};
    const std::size_t hash = href->find('#');
    if (hash == std::string_view::npos) return {};
    const std::string_view rest = href->substr(hash + 1);
    return std::string(rest.substr(0, rest.find('#')));
}

}  // namespace

std::vector<std::string_view> white_space_tokens(std::string_view list) {
    std::vector<std::string_view> tokens;
    std::size_t i = 0;
    while (i < list.size()) {
        if (const std::size_t w = white_space_prefix(list.substr(i))) {
            i += w;
            continue;
        }
        const std::size_t start = i;
        while (i < list.size() && white_space_prefix(list.substr(i)) == 0) next_code_point(list, i);
        tokens.push_back(list.substr(start, i - start));
    }
    return tokens;
}

bool has_token(std::string_view list, std::string_view token) {
    if (list.find(token) == std::string_view::npos) return false;
    const std::vector<std::string_view> tokens = white_space_tokens(list);
    return std::find(tokens.begin(), tokens.end(), token) != tokens.end();
}

HtmlTree::HtmlTree(const html::HtmlDocument& doc) : doc_(doc) {
    classes_.reserve(doc.names.size());
    for (std::uint32_t id = 0; id < doc.names.size(); ++id) classes_.push_back(class_of(doc.names.text(id)));
}

std::string_view HtmlTree::name(std::uint32_t node) const {
    const std::uint32_t id = doc_.nodes[node].name;
    return id == html::kNoName ? std::string_view() : std::string_view(doc_.names.text(id));
}

WalkClass HtmlTree::walk_class(std::uint32_t node) const {
    const std::uint32_t id = doc_.nodes[node].name;
    if (id >= classes_.size()) return WalkClass::Other;
    // A header introduces its nearest sectioning element and a footer ends it: a chapter's
    // header holds its title, an article's footer its notes and references. Only the page's own
    // header and footer, outside all of them, are chrome.
    if (classes_[id] == WalkClass::Skipped && (name(node) == "header" || name(node) == "footer") &&
        in_sectioning_element(node))
        return WalkClass::Container;
    return classes_[id];
}

bool HtmlTree::in_sectioning_element(std::uint32_t node) const {
    for (std::uint32_t up = doc_.nodes[node].parent; up != html::kNoNode; up = doc_.nodes[up].parent)
        if (among(kSectioning, name(up))) return true;
    return false;
}

std::optional<std::string_view> HtmlTree::attribute(std::uint32_t node, std::string_view name) const {
    for (const html::HtmlAttribute& a : doc_.attributes(doc_.nodes[node]))
        if (doc_.names.text(a.name) == name) return doc_.value_of(a);
    return std::nullopt;
}

std::optional<std::string_view> HtmlTree::trimmed_attribute(std::uint32_t node, std::string_view name) const {
    const std::optional<std::string_view> value = attribute(node, name);
    if (!value) return std::nullopt;
    const std::string_view trimmed = trim_white_space(*value);
    if (trimmed.empty()) return std::nullopt;
    return trimmed;
}

NoteRole HtmlTree::note_role(std::uint32_t node) const {
    const std::string_view type = attribute(node, "epub:type").value_or("");
    const std::string_view role = attribute(node, "role").value_or("");
    if (type.empty() && role.empty()) return {};
    if (has_token(type, "noteref") || has_token(role, "doc-noteref"))
        return NoteRole{NoteRole::Reference, reference_label(attribute(node, "href")), 0};
    const bool marginal = has_token(type, "marginalia");
    const bool endnote = has_token(type, "rearnote") || has_token(type, "endnote");
    const bool role_endnote = has_token(role, "doc-endnote");
    if (!(marginal || endnote || has_token(type, "footnote") || role_endnote || has_token(role, "doc-footnote")))
        return {};
    const std::uint8_t kind = marginal ? 2 : (endnote || role_endnote) ? 1 : 0;
    return NoteRole{NoteRole::Body, std::string(attribute(node, "id").value_or("")), kind};
}

bool HtmlTree::is_hidden(std::uint32_t node) const {
    if (attribute(node, "aria-hidden") == std::optional<std::string_view>("true")) return true;
    const std::optional<std::string_view> role = attribute(node, "role");
    return role && among(kHiddenRoles, *role);
}

std::string HtmlTree::math_text(std::uint32_t math) const {
    if (const std::optional<std::string_view> alt = trimmed_attribute(math, "alttext")) return std::string(*alt);
    std::string out;
    struct Frame {
        std::uint32_t node;
        std::uint64_t next = 0;
    };
    std::vector<Frame> stack{Frame{math}};
    while (!stack.empty()) {
        Frame& f = stack.back();
        const std::span<const html::HtmlContentItem> items = doc_.items(doc_.nodes[f.node]);
        if (f.next == items.size()) {
            stack.pop_back();
            continue;
        }
        const html::HtmlContentItem& item = items[f.next++];
        if (!item.is_element()) {
            out.append(doc_.run_of(item));
            continue;
        }
        const std::uint32_t child = doc_.children(doc_.nodes[f.node])[item.begin];
        const std::string_view child_name = name(child);
        if (child_name == "annotation" || child_name == "annotation-xml") continue;
        stack.push_back(Frame{child});
    }
    return out;
}

bool HtmlTree::holds_prose_blocks(std::uint32_t node) const {
    // Per node: bit 2 when a heading stands below it, and how many paragraphs do (up to 3).
    constexpr std::uint8_t kHeading = 4;
    constexpr std::uint8_t kParagraphs = 3;
    auto merge = [](std::uint8_t into, std::uint8_t more) {
        const int paragraphs = std::min<int>((into & kParagraphs) + (more & kParagraphs), kParagraphs);
        return static_cast<std::uint8_t>((into | more) & kHeading) | static_cast<std::uint8_t>(paragraphs);
    };
    if (prose_blocks_.empty()) {
        // One pass over the whole page, children before their parent.
        prose_blocks_.assign(doc_.nodes.size(), 0);
        struct Frame {
            std::uint32_t node;
            std::size_t next = 0;
        };
        std::vector<Frame> stack{Frame{0}};
        while (!stack.empty()) {
            Frame& f = stack.back();
            const std::span<const std::uint32_t> kids = children(f.node);
            if (f.next < kids.size()) {
                const std::uint32_t child = kids[f.next++];
                const WalkClass cls = walk_class(child);
                if (cls != WalkClass::Skipped && cls != WalkClass::Math && !is_hidden(child)) stack.push_back(Frame{child});
                continue;
            }
            const std::uint32_t done = f.node;
            stack.pop_back();
            if (stack.empty()) break;
            std::uint8_t own = prose_blocks_[done];
            if (walk_class(done) == WalkClass::Heading) own |= kHeading;
            else if (name(done) == "p") own = merge(own, 1);
            std::uint8_t& parent = prose_blocks_[stack.back().node];
            parent = merge(parent, own);
        }
    }
    if (node >= prose_blocks_.size()) return false;
    return (prose_blocks_[node] & kHeading) != 0 || (prose_blocks_[node] & kParagraphs) >= 2;
}

InlineContent HtmlTree::collect_inline(std::uint32_t node, bool pieces) const {
    // One pass over the descendants. Each note below opens a text of its own, so the text of a
    // link is the stretch its descendants add to the text it stands in; pieces inside a note
    // belong to the note, whose own pieces are dropped.
    static constexpr std::size_t kNoPiece = SIZE_MAX;
    enum class End : std::uint8_t { None, Link, Note };
    struct Frame {
        std::uint32_t node;
        std::uint64_t next = 0;
        End end = End::None;
        std::size_t piece = kNoPiece;
        std::size_t start = 0;
        bool block = false;
    };
    InlineContent out;
    std::vector<std::string> note_texts;
    auto text = [&]() -> std::string& { return note_texts.empty() ? out.text : note_texts.back(); };
    auto add = [&](InlinePiece piece) {
        if (!pieces || !note_texts.empty()) return kNoPiece;
        out.pieces.push_back(std::move(piece));
        return out.pieces.size() - 1;
    };
    // Set where a block element begins or ends: the texts on either side of it are apart, so
    // the blocks of a table cell never glue their words. A blank goes in only between two
    // texts that would otherwise touch.
    bool gap = false;
    auto append = [&](std::string_view run) {
        if (run.empty()) return;
        std::string& to = text();
        if (gap && !to.empty() && trim_trailing_white_space(to).size() == to.size() && white_space_prefix(run) == 0)
            to.push_back(' ');
        gap = false;
        to.append(run);
    };
    std::vector<Frame> stack{Frame{node}};
    while (!stack.empty()) {
        Frame& f = stack.back();
        const std::span<const html::HtmlContentItem> items = doc_.items(doc_.nodes[f.node]);
        if (f.next == items.size()) {
            const Frame done = f;
            stack.pop_back();
            if (done.block) gap = true;
            if (done.end == End::Note) {
                std::string own = std::move(note_texts.back());
                note_texts.pop_back();
                if (done.piece != kNoPiece) out.pieces[done.piece].text = std::move(own);
            } else if (done.end == End::Link && done.piece != kNoPiece) {
                out.pieces[done.piece].text = text().substr(done.start);
            }
            continue;
        }
        const html::HtmlContentItem& item = items[f.next++];
        if (!item.is_element()) {
            append(doc_.run_of(item));
            continue;
        }
        const std::uint32_t child = doc_.children(doc_.nodes[f.node])[item.begin];
        NoteRole role = note_role(child);
        if (role.role == NoteRole::Reference) {
            add(InlinePiece{InlinePiece::NoteMarker, std::move(role.label), {}, 0});
            continue;
        }
        if (role.role == NoteRole::Body) {
            const std::size_t at = add(InlinePiece{InlinePiece::InlineNote, std::move(role.label), {}, role.note_kind});
            note_texts.emplace_back();
            stack.push_back(Frame{child, 0, End::Note, at, 0});
            continue;
        }
        const WalkClass cls = walk_class(child);
        if (cls == WalkClass::Skipped || is_hidden(child)) continue;
        if (cls == WalkClass::Math) {
            append(math_text(child));
            continue;
        }
        if (const std::optional<std::string_view> id = trimmed_attribute(child, "id"))
            add(InlinePiece{InlinePiece::IdMarker, std::string(*id), {}, 0});
        Frame next{child};
        if (name(child) == "a") {
            if (const std::optional<std::string_view> href = trimmed_attribute(child, "href")) {
                next.end = End::Link;
                next.piece = add(InlinePiece{InlinePiece::Link, std::string(*href), {}, 0});
                next.start = text().size();
            }
        }
        // A line break parts the words on either side of it.
        if (cls == WalkClass::LineBreak) text().push_back(' ');
        next.block = cls != WalkClass::Other && cls != WalkClass::LineBreak;
        gap = gap || next.block;
        stack.push_back(next);
    }
    return out;
}

}  // namespace tolvo::html_text
