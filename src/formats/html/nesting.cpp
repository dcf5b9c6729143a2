#include "formats/html/nesting.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

namespace tolvo::html {

namespace {

// What the tree builder's closing rules need to know of a tag name.
enum : std::uint16_t {
    kVoid = 1,          // never open: no end tag, no content
    kIgnored = 2,       // html, head, body: merged into the elements the builder always has
    kRawText = 4,       // content up to the element's own end tag is text
    kSpecial = 8,       // stops the closing of list items and of ordinary end tags
    kBoundary = 16,     // bounds the scope an end tag or a paragraph's closing looks in
    kTableScope = 32,   // bounds the table scope
    kMarker = 64,       // cells, captions and the like: formatting elements do not reach past them
    kClosesP = 128,     // a start tag that closes an open paragraph first
    kFormatting = 256,  // closed out of place rather than with what was opened inside them
    kHeading = 512,
    kListScope = 1024,  // ol, ul: bound the list item scope
    kItemStop = 2048,   // special but for address, div and p: a list item does not close past it
    kTablePart = 4096,  // read only inside a table
    kForeign = 8192,    // an element of svg or math content, not one of HTML
};

struct TagKind {
    std::string_view name;
    std::uint16_t flags;
};

constexpr std::uint16_t kNestingBlock = kSpecial | kClosesP;

constexpr TagKind kKinds[] = {
    {"a", kFormatting},
    {"address", kSpecial | kClosesP},
    {"applet", kSpecial | kBoundary | kMarker},
    {"area", kVoid},
    {"article", kNestingBlock},
    {"aside", kNestingBlock},
    {"b", kFormatting},
    {"base", kVoid},
    {"basefont", kVoid},
    {"bgsound", kVoid},
    {"big", kFormatting},
    {"blockquote", kNestingBlock},
    {"body", kIgnored},
    {"br", kVoid},
    {"button", kSpecial},
    {"caption", kSpecial | kBoundary | kMarker | kTablePart},
    {"center", kNestingBlock},
    {"code", kFormatting},
    {"col", kVoid},
    {"colgroup", kSpecial | kTablePart},
    {"dd", kNestingBlock},
    {"details", kNestingBlock},
    {"dialog", kClosesP},
    {"dir", kNestingBlock},
    {"div", kNestingBlock},
    {"dl", kNestingBlock},
    {"dt", kNestingBlock},
    {"em", kFormatting},
    {"embed", kVoid},
    {"fieldset", kNestingBlock},
    {"figcaption", kNestingBlock},
    {"figure", kNestingBlock},
    {"font", kFormatting},
    {"footer", kNestingBlock},
    {"form", kNestingBlock},
    {"frame", kVoid},
    {"frameset", kSpecial},
    {"h1", kNestingBlock | kHeading},
    {"h2", kNestingBlock | kHeading},
    {"h3", kNestingBlock | kHeading},
    {"h4", kNestingBlock | kHeading},
    {"h5", kNestingBlock | kHeading},
    {"h6", kNestingBlock | kHeading},
    {"head", kIgnored},
    {"header", kNestingBlock},
    {"hgroup", kNestingBlock},
    {"hr", kVoid},
    {"html", kIgnored},
    {"i", kFormatting},
    {"iframe", kRawText},
    {"image", kVoid},
    {"img", kVoid},
    {"input", kVoid},
    {"keygen", kVoid},
    {"li", kNestingBlock},
    {"link", kVoid},
    {"listing", kNestingBlock},
    {"main", kNestingBlock},
    {"marquee", kSpecial | kBoundary | kMarker},
    {"menu", kNestingBlock},
    {"meta", kVoid},
    {"nav", kNestingBlock},
    {"nobr", kFormatting},
    {"noembed", kRawText},
    {"noframes", kRawText},
    {"object", kSpecial | kBoundary | kMarker},
    {"ol", kNestingBlock | kListScope},
    {"p", kNestingBlock},
    {"param", kVoid},
    {"pre", kNestingBlock},
    {"s", kFormatting},
    {"script", kRawText},
    {"search", kNestingBlock},
    {"section", kNestingBlock},
    {"select", kSpecial},
    {"small", kFormatting},
    {"source", kVoid},
    {"strike", kFormatting},
    {"strong", kFormatting},
    {"style", kRawText},
    {"summary", kNestingBlock},
    {"table", kSpecial | kBoundary | kTableScope},
    {"tbody", kSpecial | kTablePart},
    {"td", kSpecial | kBoundary | kMarker | kTablePart},
    {"template", kSpecial | kBoundary | kTableScope | kMarker},
    {"textarea", kRawText},
    {"tfoot", kSpecial | kTablePart},
    {"th", kSpecial | kBoundary | kMarker | kTablePart},
    {"thead", kSpecial | kTablePart},
    {"title", kRawText},
    {"tr", kSpecial | kTablePart},
    {"track", kVoid},
    {"tt", kFormatting},
    {"u", kFormatting},
    {"ul", kNestingBlock | kListScope},
    {"wbr", kVoid},
    {"xmp", kRawText | kClosesP},
};

static_assert(std::ranges::is_sorted(kKinds, {}, &TagKind::name));

std::uint16_t flags_of(std::string_view name) {
    const auto* at = std::lower_bound(std::begin(kKinds), std::end(kKinds), name,
                                      [](const TagKind& k, std::string_view n) { return k.name < n; });
    if (at == std::end(kKinds) || at->name != name) return 0;
    const bool stop = (at->flags & kSpecial) && name != "address" && name != "div" && name != "p";
    return static_cast<std::uint16_t>(at->flags | (stop ? kItemStop : 0));
}

bool is_space(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

constexpr std::size_t kNone = std::string_view::npos;

// The offset just past the `>` that ends the tag whose attributes start at `at`, and whether
// it is written self-closing; kNone when the text ends first (the tokenizer then drops it).
std::size_t tag_end(std::string_view text, std::size_t at, bool& self_closing) {
    self_closing = false;
    while (at < text.size()) {
        const char c = text[at];
        if (c == '>') return at + 1;
        if (is_space(c)) {
            ++at;
            continue;
        }
        if (c == '/') {
            self_closing = at + 1 < text.size() && text[at + 1] == '>';
            ++at;
            continue;
        }
        ++at;  // a name's first character may be "="
        while (at < text.size() && !is_space(text[at]) && text[at] != '/' && text[at] != '>' && text[at] != '=') ++at;
        while (at < text.size() && is_space(text[at])) ++at;
        if (at >= text.size() || text[at] != '=') continue;
        ++at;
        while (at < text.size() && is_space(text[at])) ++at;
        if (at >= text.size()) return kNone;
        if (text[at] == '"' || text[at] == '\'') {
            const std::size_t close = text.find(text[at], at + 1);
            if (close == kNone) return kNone;
            at = close + 1;
        } else {
            while (at < text.size() && !is_space(text[at]) && text[at] != '>') ++at;
        }
    }
    return kNone;
}

// Where a comment that opens at `at` (its "<!--") ends.
std::size_t comment_end(std::string_view text, std::size_t at) {
    std::size_t from = at + 4;
    if (text.substr(from).starts_with(">")) return from + 1;
    if (text.substr(from).starts_with("->")) return from + 2;
    for (std::size_t dash = text.find("--", from); dash != kNone; dash = text.find("--", dash + 1)) {
        if (dash + 2 < text.size() && text[dash + 2] == '>') return dash + 3;
        if (dash + 3 < text.size() && text[dash + 2] == '!' && text[dash + 3] == '>') return dash + 4;
    }
    return text.size();
}

// The offset of the end tag `</name` (ASCII case ignored) that closes a raw text from `from`.
std::size_t raw_text_close(std::string_view text, std::size_t from, std::string_view name) {
    for (std::size_t at = text.find("</", from); at != kNone; at = text.find("</", at + 2)) {
        const std::size_t after = at + 2 + name.size();
        if (after > text.size()) break;
        bool same = true;
        for (std::size_t i = 0; i < name.size() && same; ++i) same = lower(text[at + 2 + i]) == name[i];
        if (same && (after == text.size() || is_space(text[after]) || text[after] == '/' || text[after] == '>'))
            return at;
    }
    return text.size();
}

// The stack of open elements as far as the closing rules need it. A name's open elements and
// each kind's open elements are kept as stacks of positions, so every rule is a comparison of
// the latest positions. Formatting elements closed by another element's closing are opened
// again, as the tree builder does, before the next text or inline start tag.
class OpenElements {
public:
    std::size_t depth() const { return stack_.size(); }

    std::uint32_t id_of(const std::string& name) {
        auto [it, added] = ids_.try_emplace(name, static_cast<std::uint32_t>(names_.size()));
        if (added) names_.push_back({flags_of(name), {}, 0, name});
        return it->second;
    }
    std::uint16_t flags(std::uint32_t id) const { return names_[id].flags; }
    std::string_view name_of(std::uint32_t id) const { return names_[id].name; }
    std::uint32_t& dropped(std::uint32_t id) { return names_[id].dropped; }

    // The latest open element of that name or kind, or -1.
    long latest(std::uint32_t id) const { return last(names_[id].open); }
    long latest_kind(std::uint16_t flag) const {
        long best = -1;
        for (std::size_t k = 0; k < kKindCount; ++k)
            if (flag & (1u << k)) best = std::max(best, last(kinds_[k]));
        return best;
    }
    bool top_has(std::uint16_t flag) const { return !stack_.empty() && (stack_.back().flags & flag); }
    std::uint32_t top() const { return stack_.back().id; }
    bool empty() const { return stack_.empty(); }

    // Opens an element; one of foreign content has no flags.
    // `key` tells apart the attributes of formatting elements.
    void push(std::uint32_t id, std::uint16_t flags, std::size_t key = 0) {
        const long at = static_cast<long>(stack_.size());
        stack_.push_back({id, flags, key});
        names_[id].open.push_back(at);
        for (std::size_t k = 0; k < kKindCount; ++k)
            if (flags & (1u << k)) kinds_[k].push_back(at);
        if (flags & kMarker) reopen_.push_back({kMarkerEntry, 0});
    }

    // Closes the element at `at` and every one opened after it.
    void pop_to(long at) {
        while (static_cast<long>(stack_.size()) > at) {
            const Entry e = stack_.back();
            const long pos = static_cast<long>(stack_.size()) - 1;
            Name& n = names_[e.id];
            if (!n.open.empty() && n.open.back() == pos) n.open.pop_back();
            for (std::size_t k = 0; k < kKindCount; ++k)
                if ((e.flags & (1u << k)) && !kinds_[k].empty() && kinds_[k].back() == pos) kinds_[k].pop_back();
            stack_.pop_back();
            if ((e.flags & kFormatting) && pos != at) wait(e);
            if (e.flags & kMarker) {
                while (!reopen_.empty() && reopen_.back().id != kMarkerEntry) reopen_.pop_back();
                if (!reopen_.empty()) reopen_.pop_back();
            }
        }
    }

    // Opens again the formatting elements closed since the last marker.
    void reopen() {
        std::size_t from = reopen_.size();
        while (from > 0 && reopen_[from - 1].id != kMarkerEntry) --from;
        if (from == reopen_.size()) return;
        const std::vector<Waiting> waiting(reopen_.begin() + static_cast<long>(from), reopen_.end());
        reopen_.resize(from);
        for (const Waiting& w : waiting) push(w.id, names_[w.id].flags, w.key);
    }

    // Forgets the latest formatting element of that name waiting to be opened again; false
    // when there is none since the last marker.
    bool forget(std::uint32_t id) {
        for (std::size_t i = reopen_.size(); i > 0 && reopen_[i - 1].id != kMarkerEntry; --i) {
            if (reopen_[i - 1].id != id) continue;
            reopen_.erase(reopen_.begin() + static_cast<long>(i - 1));
            return true;
        }
        return false;
    }

private:
    static constexpr std::size_t kKindCount = 14;
    static constexpr std::uint32_t kMarkerEntry = 0xFFFFFFFFu;
    struct Entry {
        std::uint32_t id;
        std::uint16_t flags;
        std::size_t key;
    };
    struct Waiting {
        std::uint32_t id;
        std::size_t key;
    };

    // Keeps a closed formatting element to open again; of the ones with the same name and
    // attributes since the last marker only the last three are kept, as the tree builder does.
    void wait(const Entry& e) {
        reopen_.push_back({e.id, e.key});
        std::size_t same = 0, i = reopen_.size();
        for (; i > 0 && reopen_[i - 1].id != kMarkerEntry; --i)
            if (reopen_[i - 1].id == e.id && reopen_[i - 1].key == e.key && ++same > 3) break;
        if (same > 3) reopen_.erase(reopen_.begin() + static_cast<long>(i - 1));
    }
    struct Name {
        std::uint16_t flags;
        std::vector<long> open;
        std::uint32_t dropped;
        std::string name;
    };

    static long last(const std::vector<long>& v) { return v.empty() ? -1 : v.back(); }

    std::vector<Entry> stack_;
    std::vector<Name> names_;
    std::unordered_map<std::string, std::uint32_t> ids_;
    std::vector<long> kinds_[kKindCount];
    std::vector<Waiting> reopen_;  // formatting elements to open again, and markers
};

// Tags that end foreign content: the svg or math element and all inside it close first.
bool leaves_foreign_content(std::string_view name) {
    static constexpr std::string_view kNames[] = {
        "b", "big", "blockquote", "body", "br", "center", "code", "dd", "div", "dl", "dt", "em", "embed",
        "h1", "h2", "h3", "h4", "h5", "h6", "head", "hr", "i", "img", "li", "listing", "menu", "meta",
        "nobr", "ol", "p", "pre", "ruby", "s", "small", "span", "strike", "strong", "sub", "sup",
        "table", "tt", "u", "ul", "var"};
    return std::find(std::begin(kNames), std::end(kNames), name) != std::end(kNames);
}

class Bounder {
public:
    Bounder(std::string_view text, std::size_t max_depth) : text_(text), max_depth_(max_depth) {}

    std::optional<std::string> run() {
        std::size_t at = 0;
        while (at < text_.size()) {
            const std::size_t lt = text_.find('<', at);
            if (lt == kNone || lt + 1 >= text_.size()) break;
            if (lt > at) open_.reopen();
            at = step(lt);
            if (at == kNone) break;
        }
        if (!changed_) return std::nullopt;
        out_.append(text_.substr(copied_));
        return std::move(out_);
    }

private:
    // Reads the markup at the `<` at `lt`; the offset to go on from, kNone to stop.
    std::size_t step(std::size_t lt) {
        const char next = text_[lt + 1];
        if (next == '!') {
            if (text_.substr(lt).starts_with("<!--")) return comment_end(text_, lt);
            return past_gt(lt + 2);
        }
        if (next == '?') return past_gt(lt + 2);
        if (next == '/') {
            if (lt + 2 >= text_.size()) return kNone;
            if (text_[lt + 2] == '>') return lt + 3;
            if (!is_letter(text_[lt + 2])) return past_gt(lt + 2);
            return end_tag(lt);
        }
        if (!is_letter(next)) return lt + 1;
        return start_tag(lt);
    }

    std::size_t past_gt(std::size_t from) const {
        const std::size_t gt = text_.find('>', from);
        return gt == kNone ? kNone : gt + 1;
    }

    std::size_t read_name(std::size_t from) {
        name_.clear();
        while (from < text_.size() && !is_space(text_[from]) && text_[from] != '/' && text_[from] != '>')
            name_.push_back(lower(text_[from++]));
        return from;
    }

    void drop(std::size_t begin, std::size_t end) {
        out_.append(text_.substr(copied_, begin - copied_));
        copied_ = end;
        changed_ = true;
    }

    std::size_t start_tag(std::size_t lt) {
        bool self_closing = false;
        const std::size_t attributes = read_name(lt + 1);
        const std::size_t end = tag_end(text_, attributes, self_closing);
        if (end == kNone) return kNone;
        key_ = std::hash<std::string_view>{}(text_.substr(attributes, end - attributes));
        const std::uint32_t id = open_.id_of(name_);
        const std::uint16_t flags = open_.flags(id);
        if (in_foreign_content()) {
            // Inside svg or math every tag opens an element, unless it closes itself.
            if (!leaves_foreign_content(name_)) return self_closing ? end : open(lt, end, id, foreign_flags());
            while (in_foreign_content()) open_.pop_to(static_cast<long>(open_.depth()) - 1);
        }
        if (name_ == "svg" || name_ == "math") return self_closing ? end : open(lt, end, id, kForeign);
        if (flags & kVoid) {
            open_.reopen();
            return end;
        }
        if (flags & kIgnored) return end;
        if (flags & kRawText) return raw_text_close(text_, end, name_);
        if (name_ == "plaintext") return kNone;
        // Table parts outside a table are not elements.
        if ((flags & kTablePart) && open_.latest(open_.id_of("table")) < 0 && open_.latest(open_.id_of("template")) < 0)
            return end;
        close_before(id, flags);
        if (name_ == "form") {
            // A form inside a form is no element; one closed out of place stays on the stack
            // here, though no longer the form.
            if (form_open_) return end;
            form_open_ = true;
        }
        if (!(flags & (kClosesP | kTablePart)) && name_ != "table") open_.reopen();
        return open(lt, end, id, flags);
    }

    // The svg and math elements whose content is HTML; they bound scopes as cells do.
    static bool has_html_inside(std::string_view name) {
        static constexpr std::string_view kNames[] = {"mi", "mo", "mn", "ms", "mtext", "annotation-xml",
                                                      "foreignobject", "desc", "title"};
        return std::find(std::begin(kNames), std::end(kNames), name) != std::end(kNames);
    }

    std::uint16_t foreign_flags() const {
        return has_html_inside(name_) ? kForeign | kSpecial | kItemStop | kBoundary : kForeign;
    }

    // Whether the current element is of svg or math content, and not one whose content is HTML.
    bool in_foreign_content() const {
        return !open_.empty() && open_.top_has(kForeign) && !has_html_inside(open_.name_of(open_.top()));
    }

    // Opens the element of the start tag at [lt, end), or leaves the tag out past the bound.
    std::size_t open(std::size_t lt, std::size_t end, std::uint32_t id, std::uint16_t flags) {
        if (open_.depth() >= max_depth_) {
            drop(lt, end);
            ++open_.dropped(id);
        } else {
            open_.push(id, flags, key_);
        }
        return end;
    }

    // The elements a start tag closes before it opens its own.
    void close_before(std::uint32_t id, std::uint16_t flags) {
        const long boundary = open_.latest_kind(kBoundary);
        if (name_ == "li" || name_ == "dd" || name_ == "dt") {
            long item = open_.latest(id);
            if (name_ != "li") item = std::max(open_.latest(open_.id_of("dd")), open_.latest(open_.id_of("dt")));
            if (item >= 0 && item >= open_.latest_kind(kItemStop)) open_.pop_to(item);
        }
        if (flags & kClosesP) {
            const long p = open_.latest(open_.id_of("p"));
            if (p >= 0 && p > std::max(boundary, open_.latest(open_.id_of("button")))) open_.pop_to(p);
        }
        if ((flags & kHeading) && !open_.empty() && open_.top_has(kHeading)) open_.pop_to(open_.latest(open_.top()));
        const long table_scope = open_.latest_kind(kTableScope);
        if (name_ == "td" || name_ == "th") {
            const long cell = std::max(open_.latest(open_.id_of("td")), open_.latest(open_.id_of("th")));
            if (cell > table_scope) open_.pop_to(cell);
        } else if (name_ == "tr" || name_ == "tbody" || name_ == "thead" || name_ == "tfoot") {
            long row = open_.latest(open_.id_of("tr"));
            if (name_ != "tr")
                row = std::max({row, open_.latest(open_.id_of("tbody")), open_.latest(open_.id_of("thead")),
                                open_.latest(open_.id_of("tfoot"))});
            if (row > table_scope) open_.pop_to(row);
        } else if (name_ == "table") {
            const long table = open_.latest(id);
            if (table >= 0 && table > open_.latest_kind(kMarker)) open_.pop_to(table);
        } else if (name_ == "a" || name_ == "nobr") {
            // An open one closes, with what is inside it, unless a block opened inside it: then
            // the tree builder moves it rather than closing it.
            const long same = open_.latest(id);
            const long bound = name_ == "a" ? open_.latest_kind(kMarker) : boundary;
            if (same >= 0 && same > bound && open_.latest_kind(kSpecial) < same) open_.pop_to(same);
        } else if (name_ == "button") {
            const long button = open_.latest(id);
            if (button >= 0 && button > boundary) open_.pop_to(button);
        } else if (name_ == "option" || name_ == "optgroup") {
            if (!open_.empty() && name_of_top("option")) open_.pop_to(open_.latest(open_.top()));
            // Outside a select an optgroup nests in another.
            const bool in_select = open_.latest(open_.id_of("select")) > open_.latest_kind(kMarker);
            if (name_ == "optgroup" && in_select && !open_.empty() && name_of_top("optgroup"))
                open_.pop_to(open_.latest(open_.top()));
        } else if ((name_ == "rb" || name_ == "rp" || name_ == "rt" || name_ == "rtc") &&
                   open_.latest(open_.id_of("ruby")) > boundary) {
            // Elements whose end tag may be left out close, down to the ruby.
            static constexpr std::string_view kImplied[] = {"dd", "dt", "li", "optgroup", "option", "p", "rb", "rp", "rt", "rtc"};
            const bool keep_rtc = name_ == "rp" || name_ == "rt";
            while (!open_.empty()) {
                const std::string_view top = open_.name_of(open_.top());
                if ((keep_rtc && top == "rtc") || std::find(std::begin(kImplied), std::end(kImplied), top) == std::end(kImplied))
                    break;
                open_.pop_to(static_cast<long>(open_.depth()) - 1);
            }
        }
    }

    bool name_of_top(const std::string& name) { return open_.top() == open_.id_of(name); }

    std::size_t end_tag(std::size_t lt) {
        bool self_closing = false;
        const std::size_t end = tag_end(text_, read_name(lt + 2), self_closing);
        if (end == kNone) return kNone;
        const std::uint32_t id = open_.id_of(name_);
        std::uint32_t& dropped = open_.dropped(id);
        if (dropped > 0) {
            --dropped;
            drop(lt, end);
            return end;
        }
        const std::uint16_t flags = open_.flags(id);
        if ((flags & kFormatting) && open_.forget(id)) return end;
        const long at = open_.latest(id);
        if (at < 0) return end;
        const long special = open_.latest_kind(kSpecial);
        if (name_ == "form") {
            form_open_ = false;
            if (open_.top() == id) open_.pop_to(at);
        } else if (flags & kFormatting) {
            // With a block opened inside it, the element moves rather than closes.
            if (special < at) open_.pop_to(at);
        } else if (flags & kSpecial) {
            long scope = open_.latest_kind(kBoundary);
            if (name_ == "table" || name_ == "tbody" || name_ == "thead" || name_ == "tfoot" || name_ == "tr" ||
                name_ == "td" || name_ == "th")
                scope = open_.latest_kind(kTableScope);
            else if (name_ == "li")
                scope = std::max(scope, open_.latest_kind(kListScope));
            else if (name_ == "p")
                scope = std::max(scope, open_.latest(open_.id_of("button")));
            if (at >= scope) open_.pop_to(at);
        } else if (special <= at) {
            open_.pop_to(at);
        }
        return end;
    }

    std::string_view text_;
    std::size_t max_depth_;
    OpenElements open_;
    std::string name_;
    std::string out_;
    std::size_t copied_ = 0;
    bool changed_ = false;
    bool form_open_ = false;
    std::size_t key_ = 0;  // the attributes of the start tag being read
};

}  // namespace

std::optional<std::string> bound_nesting(std::string_view text, std::size_t max_depth) {
    return Bounder(text, max_depth).run();
}

}  // namespace tolvo::html
