// Poems: epigraphs before the verse, stanzas as its strophes with the
// author beneath, and dates after it.
#include "libs/vemra/import/builders.h"
#include "libs/vemra/import/fb2/context.h"
#include "libs/vemra/import/tei/context.h"
#include "libs/vemra/import/xml/tokenizer.h"

namespace tolvo::vemra::fb2 {
namespace {

using Run = std::vector<EndoNode>;

// The "v" lines of a stanza, also those inside wrappers; one written
// self-closing is an empty line.
Result<std::pair<Strophe, std::size_t>> convert_stanza(const Fb2Context& context, Tokens tokens, std::size_t i) {
    Strophe lines;
    while (i < tokens.size()) {
        if (is_close_named(tokens[i], "stanza")) return std::pair{std::move(lines), i + 1};
        const XmlOpen* open = tei::as_open(tokens[i]);
        if (!open || open->self_closing) {
            if (open && open->name == "v") lines.emplace_back();
            ++i;
            continue;
        }
        if (open->name == "title" || open->name == "subtitle") {
            auto next = find_matching_close(tokens, i + 1, open->name);
            if (!next) return std::unexpected(std::move(next.error()));
            i = *next;
        } else if (open->name == "v") {
            auto line = convert_fb2_inline(context, tokens, i + 1, "v");
            if (!line) return std::unexpected(std::move(line.error()));
            lines.push_back(std::move(line->first));
            i = line->second;
        } else {
            ++i;
        }
    }
    return std::pair{std::move(lines), i};
}

}  // namespace

Result<std::pair<std::vector<ParaNode>, std::size_t>> convert_fb2_poem(const Fb2Context& context, Tokens tokens,
                                                                       std::size_t i) {
    std::vector<ParaNode> leading;
    std::vector<ParaNode> trailing;
    Run title;
    Run author;
    std::vector<Strophe> strophes;
    while (i < tokens.size() && !is_close_named(tokens[i], "poem")) {
        const XmlOpen* open = tei::as_open(tokens[i]);
        if (!open || open->self_closing) {
            ++i;
            continue;
        }
        const std::string& name = open->name;
        if (name == "title") {
            auto read = convert_fb2_title(context, tokens, i + 1);
            if (!read) return std::unexpected(std::move(read.error()));
            title = std::move(read->first);
            i = read->second;
        } else if (name == "epigraph") {
            auto inner = convert_fb2_blocks(context, tokens, i + 1, "epigraph", 0);
            if (!inner) return std::unexpected(std::move(inner.error()));
            leading.push_back(
                make_fb2_para_sim("\"/", {}, std::move(inner->blocks), std::move(inner->text_author), std::nullopt));
            i = inner->next;
        } else if (name == "stanza") {
            auto stanza = convert_stanza(context, tokens, i + 1);
            if (!stanza) return std::unexpected(std::move(stanza.error()));
            if (!stanza->first.empty()) strophes.push_back(std::move(stanza->first));
            i = stanza->second;
        } else if (name == "text-author" || name == "date") {
            auto run = convert_fb2_inline(context, tokens, i + 1, name);
            if (!run) return std::unexpected(std::move(run.error()));
            if (name == "date") {
                if (!run->first.empty()) trailing.push_back(make_fb2_sim_paragraph("-/", std::move(run->first)));
            } else {
                join_fb2_runs(author, std::move(run->first), " ");
            }
            i = run->second;
        } else {
            auto next = find_matching_close(tokens, i + 1, name);
            if (!next) return std::unexpected(std::move(next.error()));
            i = *next;
        }
    }
    if (i < tokens.size()) ++i;
    para::StichoiBlock verse;
    verse.sim = "~";
    verse.lemma = std::move(title);
    verse.strophes = std::move(strophes);
    verse.hypograph = std::move(author);
    std::vector<ParaNode> blocks = std::move(leading);
    blocks.push_back(ParaNode{std::move(verse)});
    extend_para_nodes(blocks, std::move(trailing));
    return std::pair{std::move(blocks), i};
}

}  // namespace tolvo::vemra::fb2
