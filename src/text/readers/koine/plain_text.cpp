// The plain texts of vemra nodes and the small text tests the conversion
// shares.
#include <array>
#include <utility>

#include "core/text/white_space.h"
#include "text/readers/koine/converter.h"

namespace tolvo {

using namespace vemra;

namespace {

void append_plain(std::string& out, const std::vector<EndoNode>& nodes) {
    for (const EndoNode& node : nodes) {
        if (const auto* t = node.node.get_if<endo::Text>())
            out += t->text;
        else if (const auto* v = node.node.get_if<endo::Verbatim>())
            out += v->text;
        else if (const auto* s = node.node.get_if<endo::SimSpan>())
            append_plain(out, s->grammata);
        else if (const auto* d = node.node.get_if<endo::Diaphane>())
            append_plain(out, d->content);
        else if (const auto* a = node.node.get_if<endo::Axioma>())
            append_plain(out, a->content);
        else if (const auto* m = node.node.get_if<endo::Monosim>())
            out += m->parameter;
    }
}

void join_onto(std::string& out, std::string_view piece, std::string_view separator, bool& first) {
    if (!first) out += separator;
    out += piece;
    first = false;
}

}  // namespace

std::string endo_plain_text(const std::vector<EndoNode>& nodes) {
    std::string out;
    append_plain(out, nodes);
    return out;
}

std::string para_plain_text(const ParaNode& node) {
    if (const auto* p = node.node.get_if<para::Paragraph>()) return endo_plain_text(p->content);
    if (const auto* v = node.node.get_if<para::Verbatim>()) return v->text;
    std::string out;
    bool first = true;
    if (const auto* sim = node.node.get_if<para::SimBlock>()) {
        auto add = [&](const std::string& piece) {
            if (!piece.empty()) join_onto(out, piece, "\n", first);
        };
        add(endo_plain_text(sim->lemma()));
        for (const ParaNode& child : sim->grammata) add(para_plain_text(child));
        add(endo_plain_text(sim->hypograph()));
    } else if (const auto* verse = node.node.get_if<para::StichoiBlock>()) {
        for (const Strophe& strophe : verse->strophes) {
            std::string lines;
            bool first_line = true;
            for (const Stichos& line : strophe) join_onto(lines, endo_plain_text(line), "\n", first_line);
            join_onto(out, lines, "\n\n", first);
        }
    }
    return out;
}

void push_collapsed_text(std::string& buffer, std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t blank = white_space_prefix(text.substr(i));
        if (blank == 0) {
            buffer += text[i++];
            continue;
        }
        if (!buffer.empty() && buffer.back() != ' ') buffer += ' ';
        i += blank;
    }
}

bool is_rule_line(std::string_view text) {
    std::string_view rest = trim_white_space(text);
    if (rest.empty()) return false;
    while (!rest.empty()) {
        if (rest.front() == '-') {
            rest.remove_prefix(1);
            continue;
        }
        const std::size_t blank = white_space_prefix(rest);
        if (blank == 0) return false;
        rest.remove_prefix(blank);
    }
    return true;
}

bool is_editorial_sigil(std::string_view text) {
    return text.size() == 2 && text[0] == '!' && std::string_view("=/%&>-").find(text[1]) != std::string_view::npos;
}

std::string sim_canonical_name(const SimTable& sims, std::string_view name) {
    const auto found = sims.find(std::string(name));
    return found == sims.end() ? std::string(name) : found->second.name;
}

std::optional<DictionaryField> dictionary_field_label(std::string_view sim_name) {
    static constexpr std::array<std::pair<std::string_view, DictionaryField>, 11> kFields{{
        {"variant", {"variant", "kind"}},
        {"grammar", {"grammar", std::nullopt}},
        {"citation", {"citation", std::nullopt}},
        {"etymology", {"etymology", std::nullopt}},
        {"languages", {"languages", std::nullopt}},
        {"equivalent", {"equivalent", "lang"}},
        {"inflection", {"inflection", "kind"}},
        {"usage-label", {"label", "kind"}},
        {"pronunciation", {"pronunciation", "kind"}},
        {"grammar-label", {"grammar-label", std::nullopt}},
        {"syllabification", {"syllabification", std::nullopt}},
    }};
    for (const auto& [name, field] : kFields)
        if (name == sim_name) return field;
    return std::nullopt;
}

}  // namespace tolvo
