// Citation milestones: the node a "milestone" element gives, the line
// milestones a citation scheme adds, and the normalisation over the whole
// body that completes line numbers and removes repeats.
#include <algorithm>
#include <utility>

#include "core/text/ascii_case.h"
#include "core/text/white_space.h"
#include "libs/vemra/import/tei/convert.h"
#include "libs/vemra/import/tei/passes.h"
#include "libs/vemra/text/helpers.h"
#include "libs/vemra/text/names.h"
#include "unicode/utf8_text.h"

namespace tolvo::vemra::tei {
namespace {

void replace_all(std::string& text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

std::string milestone_value(std::string_view n) {
    std::string value = sanitise_name_chars(trim_white_space(n));
    replace_all(value, ".-", "-");
    replace_all(value, "-.", "-");
    std::string collapsed;
    for (char c : value) {
        if (c != '-' || collapsed.empty() || collapsed.back() != '-') collapsed += c;
    }
    return collapsed;
}

bool all_digits(std::string_view text) {
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

struct LineMilestones {
    std::string_view scheme;
    // Per open division: the book number, when it is a numbered book.
    std::vector<std::optional<std::uint32_t>> divisions;

    std::optional<std::uint32_t> book() const {
        for (auto it = divisions.rbegin(); it != divisions.rend(); ++it) {
            if (*it) return *it;
        }
        return std::nullopt;
    }
};

std::optional<std::uint32_t> parse_u32(std::string_view text) {
    auto value = parse_unsigned(trim_white_space(text));
    if (!value || *value > UINT32_MAX) return std::nullopt;
    return static_cast<std::uint32_t>(*value);
}

std::optional<std::uint32_t> book_number(const XmlOpen& open) {
    auto type = attr_value(open, "type");
    auto subtype = attr_value(open, "subtype");
    const bool book = (type && ascii_lower(*type) == "book") || (subtype && ascii_lower(*subtype) == "book");
    auto n = attr_value(open, "n");
    if (!book || !n) return std::nullopt;
    return parse_u32(*n);
}

}  // namespace

std::optional<EndoNode> milestone_of(const XmlOpen& open) {
    auto n = attr_value(open, "n");
    if (!n || code_points(trim_white_space(*n)).size() > 24) return std::nullopt;
    return tei_milestone_node(*n, open);
}

std::optional<EndoNode> tei_milestone_node(std::string_view n, const XmlOpen& open) {
    std::optional<std::string> scheme;
    if (auto resp = attr_value(open, "resp")) {
        scheme = kebab_slug(*resp);
    } else if (auto ed = attr_value(open, "ed"); ed && ed->size() > 1) {
        scheme = kebab_slug(*ed);
    }
    std::optional<std::string> unit = attr_value(open, "unit");
    if (unit) {
        *unit = ascii_lower(*unit);
        for (char& c : *unit) {
            if (c == '_') c = '-';
        }
    }
    std::string name = scheme ? *scheme : unit ? *unit : "milestone";
    Genoses params;
    if (scheme && unit) params.push_back(*unit);
    std::string value = milestone_value(n);
    if (name == "card") {
        name = "perseus";
        value = "card:" + value;
        params = {"card"};
    }
    if (!is_name_list(value)) return std::nullopt;
    return milestone_node(std::move(name), std::move(value), std::move(params));
}

std::vector<XmlToken> insert_line_milestones(std::vector<XmlToken> tokens, std::string_view scheme) {
    LineMilestones state{scheme, {}};
    std::vector<XmlToken> out;
    out.reserve(tokens.size());
    for (XmlToken& token : tokens) {
        std::optional<XmlToken> milestone;
        if (const XmlOpen* open = as_open(token)) {
            if (open->name == "div" && !open->self_closing) state.divisions.push_back(book_number(*open));
            auto n = open->name == "l" ? attr_value(*open, "n") : std::nullopt;
            auto line = n ? parse_u32(*n) : std::nullopt;
            if (line && (*line == 1 || *line % 5 == 0)) {
                std::string text = std::to_string(*line);
                if (auto book = state.book()) text = std::to_string(*book) + "." + text;
                milestone = XmlOpen{"milestone", {{"unit", std::string(scheme)}, {"n", std::move(text)}}, true};
            }
        } else if (is_close_named(token, "div") && !state.divisions.empty()) {
            state.divisions.pop_back();
        }
        out.push_back(std::move(token));
        if (milestone) out.push_back(std::move(*milestone));
    }
    return out;
}

void normalize_milestones_in_run(std::vector<EndoNode>& run, MilestoneState& state) {
    for (EndoNode& node : run) {
        if (auto* sim = node.node.get_if<endo::SimSpan>()) {
            normalize_milestones_in_run(sim->grammata, state);
            continue;
        }
        if (auto* diaphane = node.node.get_if<endo::Diaphane>()) {
            normalize_milestones_in_run(diaphane->content, state);
            continue;
        }
        auto* milestone = node.node.get_if<endo::Milestone>();
        if (!milestone) continue;
        if (milestone->scheme == "bekker") {
            if (all_digits(milestone->value)) {
                if (!state.page.empty()) milestone->value = state.page + milestone->value;
            } else {
                state.page = milestone->value;
                state.page_scheme = "bekker";
            }
        } else if (std::find(milestone->genoses.begin(), milestone->genoses.end(), "page") != milestone->genoses.end()) {
            state.page = milestone->value;
            state.page_scheme = milestone->scheme;
        } else if (milestone->scheme == "section" && !state.page_scheme.empty() &&
                   milestone->value.starts_with(state.page)) {
            milestone->scheme = state.page_scheme;
        }
        // Only a repeat of the milestone just before is dropped: line and
        // section numbers come back on every page and in every book.
        std::string key = milestone->scheme + ":" + milestone->value;
        if (state.previous && *state.previous == key) {
            node = text_node(" ");
        } else {
            state.previous = std::move(key);
        }
    }
}

}  // namespace tolvo::vemra::tei
