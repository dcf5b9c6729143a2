// Line groups as verse blocks, and verse quoted inside prose flattened
// into one run whose lines are joined by " / ".
#include <utility>

#include "core/text/white_space.h"
#include "libs/vemra/import/builders.h"
#include "libs/vemra/import/nesting.h"
#include "libs/vemra/import/tei/convert.h"
#include "libs/vemra/import/xml/entities.h"
#include "libs/vemra/text/helpers.h"

namespace tolvo::vemra::tei {
namespace {

struct LineGroup {
    std::vector<EndoNode> head;
    Strophe current;
    std::vector<Strophe> strophes;
    std::vector<ParaNode> extras;

    void close_strophe() {
        if (!current.empty()) strophes.push_back(std::move(current));
        current.clear();
    }

    // A callout after the last line there is, or on a line of its own.
    void attach(EndoNode callout) {
        if (!current.empty()) {
            current.back().push_back(std::move(callout));
        } else if (!strophes.empty() && !strophes.back().empty()) {
            strophes.back().back().push_back(std::move(callout));
        } else {
            current.push_back({std::move(callout)});
        }
    }
};

Result<std::size_t> nested_group(Tokens tokens, std::size_t at, TeiContext& context, LineGroup& group) {
    group.close_strophe();
    auto nested = convert_line_group(tokens, at + 1, context);
    if (!nested) return std::unexpected(nested.error());
    auto& verse = nested->block.node.get<para::StichoiBlock>();
    if (!verse.lemma.empty()) {
        Stichos heading{endo_sim(",", std::move(verse.lemma), {"head"})};
        if (verse.strophes.empty()) {
            verse.strophes.push_back({std::move(heading)});
        } else {
            verse.strophes.front().insert(verse.strophes.front().begin(), std::move(heading));
        }
    }
    for (Strophe& strophe : verse.strophes) group.strophes.push_back(std::move(strophe));
    append_blocks(group.extras, std::move(nested->extras));
    return nested->next;
}

// The content of the element at `at`, its side blocks given to `extras`.
Result<InlineResult> content_of(Tokens tokens, std::size_t at, TeiContext& context, std::vector<ParaNode>& extras) {
    auto content = convert_tei_content(tokens, at + 1, as_open(tokens[at])->name, context);
    if (content) append_blocks(extras, std::move(content->blocks));
    return content;
}

void separate(std::vector<EndoNode>& run, std::string_view separator) {
    if (!run.empty()) run.push_back(text_node(std::string(separator)));
}

}  // namespace

Result<BlockResult> convert_line_group(Tokens tokens, std::size_t start, TeiContext& context) {
    NestingGuard guard;
    if (!guard.entered()) return std::unexpected(nesting_limit_error());
    LineGroup group;
    for (std::size_t i = start;;) {
        if (i >= tokens.size()) return std::unexpected(unterminated_error("lg"));
        const XmlToken& token = tokens[i];
        if (is_close_named(token, "lg")) {
            group.close_strophe();
            return BlockResult{verse_block("~", std::move(group.head), std::move(group.strophes)),
                               std::move(group.extras), i + 1};
        }
        if (is_blank(token)) {
            ++i;
            continue;
        }
        const XmlOpen* open = as_open(token);
        if (!open) return std::unexpected(unsupported_error(token, " in <lg>"));
        const std::string& name = open->name;
        Result<std::size_t> next = i + 1;
        if (open->self_closing && (name == "l" || name == "note" || name == "lg" || name == "head")) {
        } else if (name == "l") {
            auto line = content_of(tokens, i, context, group.extras);
            if (!line) return std::unexpected(line.error());
            group.current.push_back(std::move(line->run));
            next = line->next;
        } else if (name == "lg") {
            next = nested_group(tokens, i, context, group);
        } else if (is_break(name) || is_forme_work(name)) {
            next = skip_element(tokens, i);
        } else if (name == "gap") {
            group.current.push_back({text_node(std::string(kGapText))});
            next = skip_element(tokens, i);
        } else if (name == "head") {
            auto head = content_of(tokens, i, context, group.extras);
            if (!head) return std::unexpected(head.error());
            group.head = std::move(head->run);
            next = head->next;
        } else if (name == "note") {
            std::string label = next_note_label(context);
            auto body = convert_tei_note_body(tokens, i + 1, context);
            if (!body) return std::unexpected(body.error());
            group.attach(footnote_callout(label));
            group.extras.push_back(footnote_block(std::move(label), std::move(body->blocks)));
            next = body->next;
        } else if (name == "milestone") {
            if (auto node = milestone_of(*open)) group.current.push_back({std::move(*node)});
            next = skip_element(tokens, i);
        } else {
            return std::unexpected(unsupported_error(token, " in <lg>"));
        }
        if (!next) return std::unexpected(next.error());
        i = *next;
    }
}

Result<InlineResult> convert_verse_quote(Tokens tokens, std::size_t start, TeiContext& context) {
    NestingGuard guard;
    if (!guard.entered()) return std::unexpected(nesting_limit_error());
    InlineResult out;
    for (std::size_t i = start;;) {
        if (i >= tokens.size()) return std::unexpected(tei_import_error("unterminated verse <quote>"));
        const XmlToken& token = tokens[i];
        if (is_close_named(token, "quote")) {
            out.next = i + 1;
            return out;
        }
        if (is_close_named(token, "lg") || is_close_named(token, "sp") || is_blank(token)) {
            ++i;
            continue;
        }
        if (const XmlText* text = as_text(token)) {
            separate(out.run, " ");
            out.run.push_back(text_node(std::string(trim_white_space(collapse_white_space(decode_xml_entities(text->text))))));
            ++i;
            continue;
        }
        const XmlOpen* open = as_open(token);
        if (!open) return std::unexpected(unsupported_error(token, " in a verse quote"));
        const std::string& name = open->name;
        Result<std::size_t> next = i + 1;
        if (name == "lg" || name == "sp") {
        } else if (name == "gap") {
            out.run.push_back(text_node("\u2026"));
            next = skip_marker(tokens, i);
        } else if (is_break(name)) {
            next = skip_marker(tokens, i);
        } else if (name == "milestone") {
            auto node = milestone_of(*open);
            out.run.push_back(node ? std::move(*node) : text_node(" "));
            next = skip_marker(tokens, i);
        } else if (open->self_closing && (name == "l" || name == "quote" || name == "bibl" || name == "app" ||
                                          name == "note" || name == "q" || name == "speaker" || name == "placeName")) {
        } else if (name == "note") {
            next = skip_element(tokens, i);
        } else if (name == "quote") {
            auto nested = convert_verse_quote(tokens, i + 1, context);
            if (!nested) return std::unexpected(nested.error());
            append_blocks(out.blocks, std::move(nested->blocks));
            trim_endo_nodes(nested->run);
            separate(out.run, " / ");
            out.run.push_back(endo_sim(kQuotationSim, std::move(nested->run)));
            next = nested->next;
        } else if (name == "app") {
            auto app = convert_tei_app(tokens, i + 1, context);
            if (!app) return std::unexpected(app.error());
            append_blocks(out.blocks, std::move(app->blocks));
            trim_endo_nodes(app->run);
            if (!out.run.empty() && !app->run.empty()) out.run.push_back(text_node(" "));
            append_run(out.run, std::move(app->run));
            next = app->next;
        } else if (name == "l" || name == "q" || name == "speaker" || name == "placeName" || name == "bibl") {
            auto content = content_of(tokens, i, context, out.blocks);
            if (!content) return std::unexpected(content.error());
            if (name == "l" || name == "q") trim_endo_nodes(content->run);
            if (name == "l" || name == "speaker") separate(out.run, " / ");
            if (name == "bibl") separate(out.run, " ");
            if (name == "q") {
                out.run.push_back(endo_sim(kQuotationSim, std::move(content->run)));
            } else {
                append_run(out.run, std::move(content->run));
            }
            if (name == "bibl") out.run.push_back(text_node(" "));
            next = content->next;
        } else {
            return std::unexpected(unsupported_error(token, " in a verse quote"));
        }
        if (!next) return std::unexpected(next.error());
        i = *next;
    }
}

}  // namespace tolvo::vemra::tei
