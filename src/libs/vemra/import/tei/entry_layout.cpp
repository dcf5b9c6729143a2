#include "libs/vemra/import/tei/entry_layout.h"

#include <deque>
#include <utility>

#include "libs/vemra/import/xml/tokenizer.h"

namespace tolvo::vemra::tei {
namespace {

using Range = std::pair<std::size_t, std::size_t>;  // an element's tokens, end exclusive

// The index just past the element whose start tag stands at `at`; none when
// it is never closed (the entry reader then reports it).
std::optional<std::size_t> element_end(Tokens tokens, std::size_t at) {
    const XmlOpen& open = *as_open(tokens[at]);
    if (open.self_closing) return at + 1;
    auto end = find_matching_close(tokens, at + 1, open.name);
    if (!end) return std::nullopt;
    return *end;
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
    explicit Layout(Tokens tokens) : tokens_(tokens) {}

    std::vector<XmlToken> run() {
        for (std::size_t i = 0; i < tokens_.size();) {
            const XmlOpen* open = as_open(tokens_[i]);
            const std::optional<std::size_t> end =
                open && (open->name == "entry" || open->name == "superEntry") ? element_end(tokens_, i) : std::nullopt;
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
    void copy(Range range) {
        for (std::size_t i = range.first; i < range.second; ++i) out_.push_back(tokens_[i]);
    }

    // The direct children of an element, each an element's range or one token.
    template <class Visit>
    void for_each_child(Range element, Visit visit) const {
        const std::size_t close = element.second - 1;
        for (std::size_t i = element.first + 1; i < close;) {
            std::optional<std::size_t> end = as_open(tokens_[i]) ? element_end(tokens_, i) : std::nullopt;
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
        std::deque<Range> pending{entry};
        bool first = true;
        while (!pending.empty()) {
            const Range range = pending.front();
            pending.pop_front();
            out_.push_back(tokens_[range.first]);
            if (as_open(tokens_[range.first])->self_closing) continue;
            if (first) {
                for (const Range& form : borrowed) copy(form);
                first = false;
            }
            for (std::size_t i = range.first + 1; i < range.second;) {
                if (is_open_named(tokens_[i], "entry")) {
                    if (const std::optional<std::size_t> end = element_end(tokens_, i)) {
                        pending.push_back({i, *end});
                        i = *end;
                        continue;
                    }
                }
                out_.push_back(tokens_[i++]);
            }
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
    std::vector<XmlToken> out_;
};

}  // namespace

std::optional<std::vector<XmlToken>> lay_out_entries(Tokens tokens) {
    if (!needs_layout(tokens)) return std::nullopt;
    return Layout(tokens).run();
}

}  // namespace tolvo::vemra::tei
