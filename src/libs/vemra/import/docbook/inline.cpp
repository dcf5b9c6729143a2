// Inline content: text, emphasis, quotations, code, anchors, links, and
// footnotes with their references.
#include <utility>

#include "core/text/white_space.h"
#include "libs/vemra/import/builders.h"
#include "libs/vemra/import/docbook/convert.h"
#include "libs/vemra/import/links.h"
#include "libs/vemra/import/nesting.h"

namespace tolvo::vemra::docbook {
namespace {

EndoNode endo_sim(std::string_view sim, std::vector<EndoNode> children) {
    return EndoNode{endo::SimSpan{std::string(sim), std::move(children), {}, std::nullopt, 1}};
}

std::string_view emphasis_sim(const XmlOpen& open) {
    auto role = xml_attr(open.attrs, "role");
    return role == "bold" || role == "strong" ? "*" : "/";
}

// Past the end tag right at `at`, if there is one: an element read from its
// start tag alone (an empty-element tag has its end tag next to it).
std::size_t skip_end_tag(Tokens tokens, std::size_t at, std::string_view name) {
    return at < tokens.size() && is_close_named(tokens[at], name) ? at + 1 : at;
}

Result<std::size_t> convert_link(Tokens tokens, std::size_t at, std::uint64_t& counter, RunAt& run) {
    const XmlOpen& open = std::get<XmlOpen>(tokens[at]);
    auto href = xml_attr(open.attrs, "xlink:href");
    if (!href) href = xml_attr(open.attrs, "url");
    const std::string url(href ? trim_white_space(*href) : std::string_view{});
    auto converted = convert_docbook_inline(tokens, at + 1, open.name, counter);
    if (!converted) return std::unexpected(std::move(converted.error()));
    RunAt content = std::move(*converted);
    extend_para_nodes(run.notes, std::move(content.notes));
    if (url.empty()) {
        append_endo_nodes(run.nodes, std::move(content.nodes));
    } else {
        push_labelled_link(run.nodes, url, std::move(content.nodes));
    }
    return content.next;
}

Result<std::size_t> convert_inline_element(Tokens tokens, std::size_t at, std::uint64_t& counter, RunAt& run) {
    const XmlOpen& open = std::get<XmlOpen>(tokens[at]);
    const std::string& name = open.name;
    if (name == "emphasis" || name == "quote") {
        auto content = convert_docbook_inline(tokens, at + 1, name, counter);
        if (!content) return std::unexpected(std::move(content.error()));
        run.nodes.push_back(endo_sim(name == "quote" ? "\"\"" : emphasis_sim(open), std::move(content->nodes)));
        extend_para_nodes(run.notes, std::move(content->notes));
        return content->next;
    }
    if (name == "code" || name == "literal") {
        auto text = jats::xml_element_text(tokens, at + 1, name);
        if (!text) return std::unexpected(std::move(text.error()));
        run.nodes.push_back(EndoNode{endo::Verbatim{std::move(text->text), {}, std::nullopt}});
        return text->next;
    }
    if (name == "anchor") {
        auto anchor = docbook_anchor(tokens, at);
        if (!anchor) return std::unexpected(std::move(anchor.error()));
        run.nodes.push_back(std::move(anchor->anchor));
        return anchor->next;
    }
    if (name == "footnote") {
        std::string label = jats::next_footnote_label(counter);
        auto body = convert_docbook_blocks(tokens, at + 1, "footnote", counter);
        if (!body) return std::unexpected(std::move(body.error()));
        jats::push_footnote(run, std::move(label), std::move(body->blocks));
        return body->next;
    }
    if (name == "footnoteref") {
        auto linkend = jats::attr_value(open, "linkend");
        if (!linkend) return std::unexpected(docbook_error("footnoteref without linkend"));
        run.nodes.push_back(EndoNode{endo::Deixis{"^", std::move(*linkend), {}, std::nullopt}});
        return skip_end_tag(tokens, at + 1, name);
    }
    if (name == "link" || name == "ulink") return convert_link(tokens, at, counter, run);
    return std::unexpected(docbook_error(jats::unsupported(tokens[at], " inline")));
}

}  // namespace

Result<RunAt> convert_docbook_inline(Tokens tokens, std::size_t start, std::string_view end, std::uint64_t& counter) {
    NestingGuard guard;
    if (!guard.entered()) return std::unexpected(nesting_error(Importer::Docbook));
    RunAt run;
    for (std::size_t i = start; i < tokens.size();) {
        const XmlToken& token = tokens[i];
        if (const auto* text = std::get_if<XmlText>(&token)) {
            jats::push_inline_text(run.nodes, text->text);
            ++i;
            continue;
        }
        if (is_close_named(token, end)) {
            trim_endo_nodes(run.nodes);
            run.next = i + 1;
            return run;
        }
        if (!std::holds_alternative<XmlOpen>(token)) {
            return std::unexpected(docbook_error(jats::unsupported(token, " inline")));
        }
        auto next = convert_inline_element(tokens, i, counter, run);
        if (!next) return std::unexpected(std::move(next.error()));
        i = *next;
    }
    return std::unexpected(unterminated(end));
}

Result<AnchorAt> docbook_anchor(Tokens tokens, std::size_t at) {
    const XmlOpen& open = std::get<XmlOpen>(tokens[at]);
    auto name = xml_attr(open.attrs, "xml:id");
    if (!name) name = xml_attr(open.attrs, "id");
    if (!name) return std::unexpected(docbook_error("anchor without xml:id"));
    return AnchorAt{EndoNode{endo::Anchor{std::string(*name)}}, skip_end_tag(tokens, at + 1, "anchor")};
}

}  // namespace tolvo::vemra::docbook
