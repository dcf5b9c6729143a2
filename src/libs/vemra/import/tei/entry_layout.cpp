#include "libs/vemra/import/tei/entry_layout.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "libs/vemra/import/xml/tokenizer.h"

namespace tolvo::vemra::tei {
namespace {

using Range = std::pair<std::size_t, std::size_t>;  // an element's tokens, end exclusive

constexpr std::size_t kUnclosed = 0;

// For each start tag, the index just past the end tag that closes it (an
// element of the same name nested in it closes first), kUnclosed for none;
// one pass, so that entries nested deep are laid out in linear time.
std::vector<std::size_t> element_ends(Tokens tokens) {
    std::vector<std::size_t> ends(tokens.size(), kUnclosed);
    std::unordered_map<std::string_view, std::vector<std::size_t>> open_by_name;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        if (const XmlOpen* open = as_open(tokens[i])) {
            if (open->self_closing) ends[i] = i + 1;
            else open_by_name[open->name].push_back(i);
        } else if (const auto* close = std::get_if<XmlClose>(&tokens[i])) {
            const auto found = open_by_name.find(close->name);
            if (found == open_by_name.end() || found->second.empty()) continue;
            ends[found->second.back()] = i + 1;
            found->second.pop_back();
        }
    }
    return ends;
}

bool needs_layout(Tokens tokens) {
    std::size_t depth = 0;
    for (const XmlToken& token : tokens) {
        if (const XmlOpen* open = as_open(token)) {
            if (open->name == "superEntry") return true;
            if (open->name != "entry") continue;
            if (depth > 0) return true;
            if (!open->self_closing) ++depth;
        } else if (depth > 0 && is_close_named(token, "entry")) {
            --depth;
        }
    }
    return false;
}

class Layout {
public:
    explicit Layout(Tokens tokens) : tokens_(tokens), ends_(element_ends(tokens)) {}

    std::vector<XmlToken> run() {
        for (std::size_t i = 0; i < tokens_.size();) {
            const XmlOpen* open = as_open(tokens_[i]);
            const std::optional<std::size_t> end =
                open && (open->name == "entry" || open->name == "superEntry") ? element_end(i) : std::nullopt;
            if (!end) {
                out_.push_back(tokens_[i++]);
                continue;
            }
            if (open->name == "entry") entry_with_nested({i, *end}, {});
            else super_entry({i, *end});
            i = *end;
        }
        return std::move(out_);
    }

private:
    // The index just past the element whose start tag stands at `at`; none
    // when it is never closed (the entry reader then reports it).
    std::optional<std::size_t> element_end(std::size_t at) const {
        if (ends_[at] == kUnclosed) return std::nullopt;
        return ends_[at];
    }

    void copy(Range range) {
        for (std::size_t i = range.first; i < range.second; ++i) out_.push_back(tokens_[i]);
    }

    // The direct children of an element, each an element's range or one token.
    template <class Visit>
    void for_each_child(Range element, Visit visit) const {
        const std::size_t close = element.second - 1;
        for (std::size_t i = element.first + 1; i < close;) {
            std::optional<std::size_t> end = as_open(tokens_[i]) ? element_end(i) : std::nullopt;
            const std::size_t next = end ? *end : i + 1;
            visit(Range{i, next}, end.has_value());
            i = next;
        }
    }

    bool writes_form(Range entry) const {
        bool form = false;
        for_each_child(entry, [&](Range child, bool element) {
            if (element && as_open(tokens_[child.first])->name == "form") form = true;
        });
        return form;
    }

    // The entry, with the forms it borrows after its start tag and without
    // the entries nested in it, which follow it in the order they begin.
    void entry_with_nested(Range entry, const std::vector<Range>& borrowed) {
        std::vector<Range> pending{entry};  // a stack: the next entry to write on top
        bool first = true;
        while (!pending.empty()) {
            const Range range = pending.back();
            pending.pop_back();
            out_.push_back(tokens_[range.first]);
            if (as_open(tokens_[range.first])->self_closing) continue;
            if (first) {
                for (const Range& form : borrowed) copy(form);
                first = false;
            }
            const std::size_t nested_from = pending.size();
            for (std::size_t i = range.first + 1; i < range.second;) {
                if (is_open_named(tokens_[i], "entry")) {
                    if (const std::optional<std::size_t> end = element_end(i)) {
                        pending.push_back({i, *end});
                        i = *end;
                        continue;
                    }
                }
                out_.push_back(tokens_[i++]);
            }
            // The first entry nested in this one is written next, before those after it.
            std::reverse(pending.begin() + static_cast<std::ptrdiff_t>(nested_from), pending.end());
        }
    }

    // A super-entry's own forms name the entries it groups that write none.
    void super_entry(Range super) {
        if (as_open(tokens_[super.first])->self_closing) {
            copy(super);
            return;
        }
        std::vector<Range> forms;
        bool borrowing = false;
        for_each_child(super, [&](Range child, bool element) {
            if (!element) return;
            const std::string& name = as_open(tokens_[child.first])->name;
            if (name == "form") forms.push_back(child);
            if (name == "entry" && !writes_form(child)) borrowing = true;
        });
        if (forms.empty()) borrowing = false;
        out_.push_back(tokens_[super.first]);
        for_each_child(super, [&](Range child, bool element) {
            const XmlOpen* open = element ? as_open(tokens_[child.first]) : nullptr;
            if (open && open->name == "entry") {
                entry_with_nested(child, writes_form(child) ? std::vector<Range>{} : forms);
            } else if (!(borrowing && open && open->name == "form")) {
                copy(child);
            }
        });
        out_.push_back(tokens_[super.second - 1]);
    }

    Tokens tokens_;
    std::vector<std::size_t> ends_;
    std::vector<XmlToken> out_;
};

}  // namespace

std::optional<std::vector<XmlToken>> lay_out_entries(Tokens tokens) {
    if (!needs_layout(tokens)) return std::nullopt;
    return Layout(tokens).run();
}

}  // namespace tolvo::vemra::tei
