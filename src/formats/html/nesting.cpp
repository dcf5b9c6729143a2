#include "formats/html/nesting.h"

#include <algorithm>
#include <cstdint>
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
};

struct TagKind {
    std::string_view name;
    std::uint16_t flags;
};

constexpr std::uint16_t kBlock = kSpecial | kClosesP;

constexpr TagKind kKinds[] = {
    {"a", kFormatting},
    {"address", kSpecial | kClosesP},
    {"applet", kSpecial | kBoundary | kMarker},
    {"area", kVoid},
    {"article", kBlock},
    {"aside", kBlock},
    {"b", kFormatting},
    {"base", kVoid},
    {"basefont", kVoid},
    {"bgsound", kVoid},
    {"big", kFormatting},
    {"blockquote", kBlock},
    {"body", kIgnored},
    {"br", kVoid},
    {"button", kSpecial},
    {"caption", kSpecial | kBoundary | kMarker | kTablePart},
    {"center", kBlock},
    {"code", kFormatting},
    {"col", kVoid},
    {"colgroup", kSpecial | kTablePart},
    {"dd", kBlock},
    {"details", kBlock},
    {"dialog", kClosesP},
    {"dir", kBlock},
    {"div", kBlock},
    {"dl", kBlock},
    {"dt", kBlock},
    {"em", kFormatting},
    {"embed", kVoid},
    {"fieldset", kBlock},
    {"figcaption", kBlock},
    {"figure", kBlock},
    {"font", kFormatting},
    {"footer", kBlock},
    {"form", kBlock},
    {"frame", kVoid},
    {"frameset", kIgnored},
    {"h1", kBlock | kHeading},
    {"h2", kBlock | kHeading},
    {"h3", kBlock | kHeading},
    {"h4", kBlock | kHeading},
    {"h5", kBlock | kHeading},
    {"h6", kBlock | kHeading},
    {"head", kIgnored},
    {"header", kBlock},
    {"hgroup", kBlock},
    {"hr", kVoid},
    {"html", kIgnored},
    {"i", kFormatting},
    {"iframe", kRawText},
    {"image", kVoid},
    {"img", kVoid},
    {"input", kVoid},
    {"keygen", kVoid},
    {"li", kBlock},
    {"link", kVoid},
    {"listing", kBlock},
    {"main", kBlock},
    {"marquee", kSpecial | kBoundary | kMarker},
    {"menu", kBlock},
    {"meta", kVoid},
    {"nav", kBlock},
    {"nobr", kFormatting},
    {"noembed", kRawText},
    {"noframes", kRawText},
    {"object", kSpecial | kBoundary | kMarker},
    {"ol", kBlock | kListScope},
    {"p", kBlock},
    {"param", kVoid},
    {"pre", kBlock},
    {"s", kFormatting},
    {"script", kRawText},
    {"search", kBlock},
    {"section", kBlock},
    {"select", kSpecial},
    {"small", kFormatting},
    {"source", kVoid},
    {"strike", kFormatting},
    {"strong", kFormatting},
    {"style", kRawText},
    {"summary", kBlock},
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
    {"ul", kBlock | kListScope},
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
// the latest positions. An element closed out of place stays as a dead entry until the ones
// above it close; the top entry is always live.
class OpenElements {
public:
    std::size_t depth() const { return depth_; }

    std::uint32_t id_of(const std::string& name) {
        auto [it, added] = ids_.try_emplace(name, static_cast<std::uint32_t>(names_.size()));
        if (added) names_.push_back({flags_of(name), {}, 0});
        return it->second;
    }
    std::uint16_t flags(std::uint32_t id) const { return names_[id].flags; }
    std::uint32_t& dropped(std::uint32_t id) { return names_[id].dropped; }

    // The latest open element of that name or kind, or -1.
    long latest(std::uint32_t id) const { return last(names_[id].open); }
    long latest_kind(std::uint16_t flag) const {
        long best = -1;
        for (std::size_t k = 0; k < kKindCount; ++k)
            if (flag & (1u << k)) best = std::max(best, last(kinds_[k]));
        return best;
    }
    bool top_has(std::uint16_t flag) const { return !stack_.empty() && (names_[stack_.back().id].flags & flag); }
    std::uint32_t top() const { return stack_.back().id; }
    bool empty() const { return stack_.empty(); }

    void push(std::uint32_t id) {
        const long at = static_cast<long>(stack_.size());
        stack_.push_back({id, true});
        names_[id].open.push_back(at);
        for (std::size_t k = 0; k < kKindCount; ++k)
            if (names_[id].flags & (1u << k)) kinds_[k].push_back(at);
        ++depth_;
    }

    // Closes the element at `at` and every one opened after it.
    void pop_to(long at) {
        while (static_cast<long>(stack_.size()) > at) pop();
        trim();
    }

    // Closes only the element at `at`, the latest of its name, leaving the ones above open.
    void remove(long at) {
        Entry& e = stack_[static_cast<std::size_t>(at)];
        if (!e.live) return;
        unlink(static_cast<std::size_t>(at));
        e.live = false;
        trim();
    }

private:
    static constexpr std::size_t kKindCount = 13;
    struct Entry {
        std::uint32_t id;
        bool live;
    };
    struct Name {
        std::uint16_t flags;
        std::vector<long> open;
        std::uint32_t dropped;
    };

    static long last(const std::vector<long>& v) { return v.empty() ? -1 : v.back(); }

    void unlink(std::size_t at) {
        Name& n = names_[stack_[at].id];
        const long pos = static_cast<long>(at);
        if (!n.open.empty() && n.open.back() == pos) n.open.pop_back();
        for (std::size_t k = 0; k < kKindCount; ++k)
            if ((n.flags & (1u << k)) && !kinds_[k].empty() && kinds_[k].back() == pos) kinds_[k].pop_back();
        --depth_;
    }

    void pop() {
        if (stack_.back().live) unlink(stack_.size() - 1);
        stack_.pop_back();
    }

    void trim() {
        while (!stack_.empty() && !stack_.back().live) stack_.pop_back();
    }

    std::vector<Entry> stack_;
    std::vector<Name> names_;
    std::unordered_map<std::string, std::uint32_t> ids_;
    std::vector<long> kinds_[kKindCount];
    std::size_t depth_ = 0;
};

class Bounder {
public:
    Bounder(std::string_view text, std::size_t max_depth) : text_(text), max_depth_(max_depth) {}

    std::optional<std::string> run() {
        std::size_t at = 0;
        while (at < text_.size()) {
            const std::size_t lt = text_.find('<', at);
            if (lt == kNone || lt + 1 >= text_.size()) break;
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
        const std::size_t end = tag_end(text_, read_name(lt + 1), self_closing);
        if (end == kNone) return kNone;
        const std::uint32_t id = open_.id_of(name_);
        const std::uint16_t flags = open_.flags(id);
        // Inside svg or math a tag may close itself.
        const bool foreign = open_.latest(open_.id_of("svg")) >= 0 || open_.latest(open_.id_of("math")) >= 0;
        if (flags & (kVoid | kIgnored)) return end;
        if ((flags & kRawText) && !foreign) {
            if (name_ == "plaintext") return kNone;
            return raw_text_close(text_, end, name_);
        }
        if (name_ == "plaintext") return kNone;
        if (self_closing && (foreign || name_ == "svg" || name_ == "math")) return end;
        // Table parts outside a table are not elements.
        if ((flags & kTablePart) && open_.latest(open_.id_of("table")) < 0 && open_.latest(open_.id_of("template")) < 0)
            return end;
        close_before(id, flags);
        if (name_ == "form" && open_.latest(id) >= 0) return end;
        if (open_.depth() >= max_depth_) {
            drop(lt, end);
            ++open_.dropped(id);
            return end;
        }
        open_.push(id);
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
        } else if (name_ == "a") {
            const long a = open_.latest(id);
            if (a >= 0 && a > open_.latest_kind(kMarker)) open_.remove(a);
        } else if (name_ == "nobr") {
            const long nobr = open_.latest(id);
            if (nobr >= 0 && nobr > boundary) open_.remove(nobr);
        } else if (name_ == "button") {
            const long button = open_.latest(id);
            if (button >= 0 && button > boundary) open_.pop_to(button);
        } else if (name_ == "option" || name_ == "optgroup") {
            if (!open_.empty() && name_of_top("option")) open_.pop_to(open_.latest(open_.top()));
            // Outside a select an optgroup nests in another.
            const bool in_select = open_.latest(open_.id_of("select")) > open_.latest_kind(kMarker);
            if (name_ == "optgroup" && in_select && !open_.empty() && name_of_top("optgroup"))
                open_.pop_to(open_.latest(open_.top()));
        } else if (name_ == "rb" || name_ == "rp" || name_ == "rt" || name_ == "rtc") {
            if (!open_.empty() && (name_of_top("rb") || name_of_top("rp") || name_of_top("rt") || name_of_top("rtc")))
                open_.pop_to(open_.latest(open_.top()));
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
        const long at = open_.latest(id);
        if (at < 0) return end;
        const std::uint16_t flags = open_.flags(id);
        const long special = open_.latest_kind(kSpecial);
        if (flags & kFormatting) {
            if (special > at) open_.remove(at);
            else open_.pop_to(at);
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
};

}  // namespace

std::optional<std::string> bound_nesting(std::string_view text, std::size_t max_depth) {
    return Bounder(text, max_depth).run();
}

}  // namespace tolvo::html
