// Inline content of paragraph-like elements: styled spans, inline code,
// links out, references to sections and calls of notes.
#include <array>

#include "core/text/white_space.h"
#include "libs/vemra/import/builders.h"
#include "libs/vemra/import/fb2/context.h"
#include "libs/vemra/import/nesting.h"
#include "libs/vemra/import/tei/context.h"
#include "libs/vemra/import/xml/entities.h"
#include "libs/vemra/text/helpers.h"
#include "libs/vemra/text/lines.h"

namespace tolvo::vemra::fb2 {
namespace {

using Run = std::vector<EndoNode>;

EndoNode text_node(std::string text) { return EndoNode{endo::Text{std::move(text)}}; }

EndoNode inline_span(std::string_view sim, Run grammata, Genoses genoses = {}) {
    return EndoNode{endo::SimSpan{std::string(sim), std::move(grammata), std::move(genoses), std::nullopt, 1}};
}

// A note call becomes a deixis, a link to a known section a reference, an
// external address a link inline_span beside the visible text unless they agree.
void append_link(const Fb2Context& context, const XmlOpen& open, Run content, Run& run) {
    const std::string_view href = href_attr(open.attrs).value_or("");
    if (href.empty()) {
        append_endo_nodes(run, std::move(content));
    } else if (href.starts_with('#')) {
        const std::string_view id = href.substr(1);
        if (xml_attr(open.attrs, "type") == "note") {
            if (auto onym = known_text_or_none(fb2_onym(id), context.note_onyms)) {
                run.push_back(EndoNode{endo::Deixis{"^", std::move(*onym), {}, std::nullopt}});
                return;
            }
        } else if (context.section_ids.contains(std::string(id))) {
            run.push_back(EndoNode{endo::Monosim{">", std::string(id), {}, std::nullopt}});
            return;
        }
        append_endo_nodes(run, std::move(content));
    } else {
        std::string plain;
        fb2_plain_text(content, plain);
        EndoNode link = make_link_sim(std::string(href));
        if (content.empty() || trim_white_space(plain) == href) {
            run.push_back(std::move(link));
            return;
        }
        append_endo_nodes(run, std::move(content));
        run.push_back(text_node(" ("));
        run.push_back(std::move(link));
        run.push_back(text_node(")"));
    }
}

// The content of an element up to its end tag, untrimmed: the white space
// just inside an element is part of the text around it.
Result<std::pair<Run, std::size_t>> inline_run(const Fb2Context& context, Tokens tokens, std::size_t start,
                                               std::string_view close_name) {
    NestingGuard guard;
    if (!guard.entered()) return std::unexpected(fb2_depth_error());
    static constexpr std::array<std::string_view, 3> kAnnotations{"sub", "sup", "strikethrough"};
    Run run;
    // The blank that followed a span's last word, written before whatever
    // comes next unless that begins with a blank of its own.
    bool blank_after = false;
    auto write_blank = [&] {
        if (blank_after) run.push_back(text_node(" "));
        blank_after = false;
    };
    std::size_t i = start;
    while (i < tokens.size()) {
        const XmlToken& token = tokens[i];
        if (const XmlClose* close = tei::as_close(token)) {
            ++i;
            if (close->name == close_name) break;
            continue;
        }
        if (const XmlText* text = tei::as_text(token)) {
            std::string collapsed = collapse_white_space(decode_xml_entities(text->text));
            if (collapsed.starts_with(' ')) blank_after = false;
            if (!collapsed.empty()) {
                write_blank();
                run.push_back(text_node(std::move(collapsed)));
            }
            ++i;
            continue;
        }
        const XmlOpen& open = std::get<XmlOpen>(token);
        if (open.self_closing) {
            ++i;
            continue;
        }
        write_blank();
        if (open.name == "code") {
            auto [code, next] = nested_element_text(tokens, i + 1, "code");
            run.push_back(EndoNode{endo::Verbatim{std::move(code), {}, std::nullopt}});
            i = next;
            continue;
        }
        auto inner = inline_run(context, tokens, i + 1, open.name);
        if (!inner) return std::unexpected(std::move(inner.error()));
        i = inner->second;
        if (open.name != "strong" && open.name != "emphasis" && !tei::one_of(open.name, kAnnotations) &&
            open.name != "a") {
            append_endo_nodes(run, std::move(inner->first));
            continue;
        }
        // A span holds its words; the white space at its edges stands
        // beside it.
        const TrimmedEnds ends = trim_endo_nodes(inner->first);
        const auto* last = run.empty() ? nullptr : run.back().node.get_if<endo::Text>();
        if (ends.start && !(last && last->text.ends_with(' '))) run.push_back(text_node(" "));
        if (open.name == "strong") {
            run.push_back(inline_span("*", std::move(inner->first)));
        } else if (open.name == "emphasis") {
            run.push_back(inline_span("/", std::move(inner->first)));
        } else if (tei::one_of(open.name, kAnnotations)) {
            run.push_back(inline_span(",", std::move(inner->first), {open.name}));
        } else {
            append_link(context, open, std::move(inner->first), run);
        }
        blank_after = ends.end;
    }
    write_blank();
    return std::pair{std::move(run), i};
}

}  // namespace

Result<std::pair<Run, std::size_t>> convert_fb2_inline(const Fb2Context& context, Tokens tokens, std::size_t start,
                                                       std::string_view close_name) {
    auto converted = inline_run(context, tokens, start, close_name);
    if (converted) trim_endo_nodes(converted->first);
    return converted;
}

}  // namespace tolvo::vemra::fb2
