// Inline elements whose meaning rides in attributes: pointers, names and
// dates, speech, editorial choice, the critical apparatus, and annotated
// words and sentences. The printed text stays; the unseen facts become
// monosims beside it.
#include <algorithm>
#include <utility>

#include "libs/vemra/import/builders.h"
#include "libs/vemra/import/tei/convert.h"
#include "libs/vemra/import/xml/tokenizer.h"
#include "libs/vemra/nodes/nodes.h"
#include "libs/vemra/text/helpers.h"
#include "libs/vemra/text/names.h"

namespace tolvo::vemra::tei {
namespace {

// The nested content of the element at `at`, its blocks given to `out`.
Result<InlineResult> annotations_element_content(Tokens tokens, std::size_t at, TeiContext& context, InlineResult& out) {
    const XmlOpen& open = *as_open(tokens[at]);
    auto nested = convert_tei_content(tokens, at + 1, open.name, context);
    if (nested) append_blocks(out.blocks, std::move(nested->blocks));
    return nested;
}

// The ids of an internal target: every piece starts with "#".
std::optional<std::vector<std::string>> internal_ids(std::string_view target) {
    std::vector<std::string> ids;
    for (std::string_view piece : white_space_words(target)) {
        if (!piece.starts_with('#')) return std::nullopt;
        if (piece.size() > 1) ids.emplace_back(piece.substr(1));
    }
    return ids;
}

// Whether the pointer at `at` only calls out a note that follows it.
std::optional<std::size_t> note_callout_target(Tokens tokens, std::size_t at, const std::vector<std::string>& ids) {
    const XmlOpen& open = *as_open(tokens[at]);
    std::size_t i = at + 1;
    if (!open.self_closing) {
        while (i < tokens.size() && !is_close_named(tokens[i], open.name)) ++i;
        if (i >= tokens.size()) return std::nullopt;
        ++i;
    }
    i = skip_blanks(tokens, i);
    if (i >= tokens.size() || !is_open_named(tokens[i], "note")) return std::nullopt;
    auto id = attr_value(*as_open(tokens[i]), "xml:id");
    if (!id || std::find(ids.begin(), ids.end(), *id) == ids.end()) return std::nullopt;
    return i;
}

std::optional<std::string> name_key_attr(const XmlOpen& open) {
    if (auto ref = attr_value(open, "ref")) return ref;
    return attr_value(open, "key");
}

// The aphanes sim of an "rs" or "name" type.
std::string_view typed_name_sim(std::optional<std::string> type) {
    if (!type) return {};
    if (*type == "org" || *type == "orgName" || *type == "organisation" || *type == "organization") return "?&";
    if (*type == "pers" || *type == "person" || *type == "persName") return "?:";
    if (*type == "place" || *type == "placeName") return "?.";
    return {};
}

std::optional<std::string> date_value(const XmlOpen& open) {
    if (auto when = attr_value(open, "when")) return when;
    auto from = attr_value(open, "from");
    auto to = attr_value(open, "to");
    if (!from && !to) return std::nullopt;
    return from.value_or("") + "/" + to.value_or("");
}

std::vector<EndoNode> name_monosims(const XmlOpen& open) {
    std::vector<EndoNode> monosims;
    const std::string& name = open.name;
    auto key = name_key_attr(open);
    std::string_view sim;
    if (name == "orgName") sim = "?&";
    if (name == "persName") sim = "?:";
    if (name == "placeName") sim = "?.";
    if (name == "rs" || name == "name") sim = typed_name_sim(attr_value(open, "type"));
    if (!sim.empty() && key) monosims.push_back(make_slug_monosim(sim, *key));
    if (name == "date" || name == "dateRange") {
        if (auto value = date_value(open)) monosims.push_back(make_slug_monosim("?-", *value));
    }
    if (auto ana = attr_value(open, "ana")) append_run(monosims, endo_nodes_from_pieces(*ana));
    return monosims;
}

std::string name_params(std::string_view name) {
    if (name == "dateRange") return "date";
    std::string lower(name);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

// Parentheses read left to right never close more than they opened, and
// all are closed at the end.
bool parentheses_balance(std::string_view text) {
    std::size_t open = 0;
    for (char c : text) {
        if (c == '(') ++open;
        if (c == ')') {
            if (open == 0) return false;
            --open;
        }
    }
    return open == 0;
}

std::string joined_pieces(const std::vector<EndoNode>& run) {
    std::string plain;
    endo_plain_text(run, plain);
    std::string joined;
    for (std::string_view piece : white_space_words(plain)) {
        if (!joined.empty()) joined += ' ';
        joined += piece;
    }
    return joined;
}

}  // namespace

Result<std::size_t> convert_pointer(Tokens tokens, std::size_t at, TeiContext& context, InlineResult& out) {
    const XmlOpen& open = *as_open(tokens[at]);
    const std::string target = attr_value(open, "target").value_or("");
    const auto ids = internal_ids(target);
    if (ids && !ids->empty()) {
        if (auto note = note_callout_target(tokens, at, *ids)) return *note;
    }
    std::vector<EndoNode> content;
    std::size_t next = at + 1;
    if (!open.self_closing) {
        auto nested = annotations_element_content(tokens, at, context, out);
        if (!nested) return std::unexpected(nested.error());
        content = std::move(nested->run);
        next = nested->next;
    }
    if (ids && !ids->empty()) {
        const bool bibliographic = attr_value(open, "type") == "bibr";
        std::vector<EndoNode> monosims;
        for (const std::string& id : *ids)
            monosims.push_back(reference_monosim(bibliographic, context.bibliography_keys, id));
        // The content is what the reference shows; its targets ride before it.
        if (content.empty()) {
            append_run(out.run, std::move(monosims));
        } else {
            append_run(monosims, std::move(content));
            out.run.push_back(EndoNode{endo::Diaphane{std::move(monosims), {}, std::nullopt}});
        }
    } else if (target.empty()) {
        append_run(out.run, std::move(content));
    } else if (target.find_first_of(":/#") != std::string::npos) {
        EndoNode link = make_link_sim(target);
        if (content.empty()) {
            out.run.push_back(std::move(link));
        } else {
            append_run(out.run, std::move(content));
            out.run.push_back(text_node(" ("));
            out.run.push_back(std::move(link));
            out.run.push_back(text_node(")"));
        }
    } else {
        std::vector<EndoNode> children{make_slug_monosim("?>", target)};
        append_run(children, std::move(content));
        out.run.push_back(endo_sim(",", std::move(children), {"ref"}));
    }
    return next;
}

bool has_name_annotations(const XmlOpen& open) { return !name_monosims(open).empty(); }

Result<std::size_t> convert_name(Tokens tokens, std::size_t at, TeiContext& context, InlineResult& out) {
    const XmlOpen& open = *as_open(tokens[at]);
    if (open.self_closing) return at + 1;
    std::vector<EndoNode> children = name_monosims(open);
    auto nested = annotations_element_content(tokens, at, context, out);
    if (!nested) return std::unexpected(nested.error());
    append_run(children, std::move(nested->run));
    out.run.push_back(endo_sim(",", std::move(children), {name_params(open.name)}));
    return nested->next;
}

Genoses said_params(const XmlOpen& open, bool said) {
    Genoses params;
    if (said) params.emplace_back("said");
    if (attr_value(open, "direct") == "false") params.emplace_back("indirect");
    if (attr_value(open, "aloud") == "false") params.emplace_back("thought");
    return params;
}

std::vector<EndoNode> who_ana_monosims(const XmlOpen& open) {
    std::vector<EndoNode> monosims;
    if (auto who = attr_value(open, "who")) monosims.push_back(make_slug_monosim("?:", *who));
    if (auto ana = attr_value(open, "ana")) append_run(monosims, endo_nodes_from_pieces(*ana));
    return monosims;
}

Result<std::size_t> convert_speech(Tokens tokens, std::size_t at, TeiContext& context, InlineResult& out) {
    const XmlOpen& open = *as_open(tokens[at]);
    const bool said = open.name == "said" || attr_value(open, "who").has_value();
    std::vector<EndoNode> children = who_ana_monosims(open);
    auto nested = annotations_element_content(tokens, at, context, out);
    if (!nested) return std::unexpected(nested.error());
    append_run(children, std::move(nested->run));
    out.run.push_back(endo_sim(kQuotationSim, std::move(children), said_params(open, said)));
    return nested->next;
}

Result<std::size_t> convert_choice(Tokens tokens, std::size_t at, TeiContext& context, InlineResult& out) {
    std::vector<EndoNode> reading;
    std::vector<EndoNode> source;
    std::size_t i = at + 1;
    for (;;) {
        if (i >= tokens.size()) return std::unexpected(unterminated_error("choice"));
        const XmlToken& token = tokens[i];
        if (is_blank(token)) {
            ++i;
            continue;
        }
        if (is_close_named(token, "choice")) break;
        const XmlOpen* open = as_open(token);
        const bool is_reading = open && (open->name == "expan" || open->name == "corr" || open->name == "reg");
        const bool is_source = open && (open->name == "abbr" || open->name == "sic" || open->name == "orig");
        if (!is_reading && !is_source) return std::unexpected(unsupported_error(token, " in <choice>"));
        if (open->self_closing) {
            ++i;
            continue;
        }
        auto nested = convert_tei_content(tokens, i + 1, open->name, context);
        if (!nested) return std::unexpected(nested.error());
        (is_reading ? reading : source) = std::move(nested->run);
        i = nested->next;
    }
    if (reading.empty()) {
        append_run(out.run, std::move(source));
        return i + 1;
    }
    std::string transmitted = joined_pieces(source);
    if (transmitted.empty() || !parentheses_balance(transmitted)) {
        append_run(out.run, std::move(reading));
        return i + 1;
    }
    std::vector<EndoNode> content{plain_monosim("?~", std::move(transmitted))};
    append_run(content, std::move(reading));
    out.run.push_back(EndoNode{endo::Diaphane{std::move(content), {}, std::nullopt}});
    return i + 1;
}

Result<InlineResult> convert_tei_app(Tokens tokens, std::size_t start, TeiContext& context) {
    InlineResult out;
    for (std::size_t i = start;;) {
        if (i >= tokens.size()) return std::unexpected(unterminated_error("app"));
        const XmlToken& token = tokens[i];
        if (is_close_named(token, "app")) {
            out.next = i + 1;
            return out;
        }
        const XmlOpen* open = as_open(token);
        if (!open || open->name == "rdgGrp") {
            ++i;
        } else if (open->name == "lem" && !open->self_closing) {
            auto lemma = convert_tei_content(tokens, i + 1, "lem", context);
            if (!lemma) return std::unexpected(lemma.error());
            append_run(out.run, std::move(lemma->run));
            append_blocks(out.blocks, std::move(lemma->blocks));
            i = lemma->next;
        } else {
            auto next = skip_element(tokens, i);
            if (!next) return std::unexpected(next.error());
            i = *next;
        }
    }
}

Result<std::size_t> convert_token(Tokens tokens, std::size_t at, TeiContext& context, InlineResult& out) {
    const XmlOpen& open = *as_open(tokens[at]);
    if (open.self_closing) return at + 1;
    auto nested = annotations_element_content(tokens, at, context, out);
    if (!nested) return std::unexpected(nested.error());
    std::vector<EndoNode> content;
    if (open.name == "s") {
        auto id = attr_value(open, "xml:id");
        if (!id) id = attr_value(open, "n");
        std::string slug = id ? text_slug(*id) : std::string();
        if (slug.empty()) slug = std::to_string(++context.sentence_counter);
        content.push_back(make_slug_monosim("!.", slug));
    } else {
        if (auto lemma = attr_value(open, "lemma")) content.push_back(make_slug_monosim("!=", *lemma));
        auto pos = attr_value(open, "pos");
        if (!pos) pos = attr_value(open, "type");
        if (pos) content.push_back(make_slug_monosim("!/", *pos));
        if (auto msd = attr_value(open, "msd")) {
            std::replace(msd->begin(), msd->end(), '|', ',');
            content.push_back(make_slug_monosim("!%", *msd));
        }
    }
    if (auto ana = attr_value(open, "ana")) append_run(content, endo_nodes_from_pieces(*ana));
    append_run(content, std::move(nested->run));
    out.run.push_back(EndoNode{endo::Diaphane{std::move(content), {}, std::nullopt}});
    return nested->next;
}

}  // namespace tolvo::vemra::tei
