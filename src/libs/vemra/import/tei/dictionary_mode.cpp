#include "libs/vemra/import/tei/dictionary_mode.h"

#include <map>
#include <set>
#include <utility>

#include "core/text/white_space.h"
#include "libs/vemra/import/nesting.h"
#include "libs/vemra/kanonizo/kanonize.h"
#include "libs/vemra/import/tei/convert.h"
#include "libs/vemra/import/tei/entry_layout.h"
#include "libs/vemra/import/tei/passes.h"
#include "libs/vemra/import/xml/entities.h"
#include "libs/vemra/import/xml/tokenizer.h"
#include "libs/vemra/text/helpers.h"
#include "libs/vemra/text/names.h"
#include "unicode/utf8_text.h"

namespace tolvo::vemra::tei {
namespace {

para::SimBlock* entry_block(ParaNode& block) {
    auto* sim = block.node.get_if<para::SimBlock>();
    return sim && sim->sim == "!" ? sim : nullptr;
}

std::string entry_lemma_text(const para::SimBlock& entry) { return concat_text_nodes(entry.lemma()); }

// Letters and digits of the trimmed headword, other runs between them one
// "-", then "-" and the homograph number.
std::string entry_onym(const para::SimBlock& entry) {
    const std::string lemma(trim_white_space(entry_lemma_text(entry)));
    std::string out;
    bool gap = false;
    for (std::size_t i = 0; i < lemma.size();) {
        const std::size_t begin = i;
        const char32_t c = next_code_point(lemma, i);
        if (!is_alnum_char(c)) {
            gap = true;
            continue;
        }
        if (gap && !out.empty()) out += '-';
        gap = false;
        out.append(lemma, begin, i - begin);
    }
    if (entry.taxis().state == TaxisSlot::State::Written) out += "-" + std::to_string(entry.taxis().number);
    return out;
}

// The name an entry is published under before its number: headwords that
// differ only in what the name leaves out ("doom" and "doom.") are
// homographs, or the document would name two entries alike. None for a
// headword of no letter or digit, which only its number can name.
std::optional<std::string> homograph_key(const para::SimBlock& entry) {
    return onym_from_lemma(entry.lemma(), TaxisSlot::absent());
}

// Every entry of the dictionary in document order, the related entries
// inside an entry after it; the depth is the importer's own nesting bound.
void collect_entries(std::vector<ParaNode>& blocks, std::vector<para::SimBlock*>& out, std::uint32_t depth) {
    if (depth > kImportNestingLimit) return;
    for (ParaNode& block : blocks) {
        auto* sim = block.node.get_if<para::SimBlock>();
        if (!sim) continue;
        if (sim->sim == "!") out.push_back(sim);
        collect_entries(sim->grammata, out, depth + 1);
    }
}

// The homographs of one headword are numbered 1 to n, related entries as
// well: the document names every entry apart. The numbers the source gives
// ("n" is a free label in TEI) are kept when they tell the homographs apart
// within 1 to n, the others taking the numbers left in order; numbers that
// repeat or lie beyond the group renumber it in document order. An entry
// alone with its headword keeps only the number 1.
void number_group(const std::vector<para::SimBlock*>& group) {
    if (group.size() == 1) {
        para::SimBlock& entry = *group.front();
        if (entry.taxis().state == TaxisSlot::State::Written && entry.taxis().number != 1)
            entry.set_taxis(TaxisSlot::absent());
        return;
    }
    std::set<std::uint64_t> given;
    bool apart = true;
    for (const para::SimBlock* entry : group) {
        if (entry->taxis().state != TaxisSlot::State::Written) continue;
        const std::uint64_t n = entry->taxis().number;
        if (n < 1 || n > group.size() || !given.insert(n).second) apart = false;
    }
    std::uint64_t number = 0;
    for (para::SimBlock* entry : group) {
        if (apart && entry->taxis().state == TaxisSlot::State::Written) continue;
        do {
            ++number;
        } while (apart && given.contains(number));
        entry->set_taxis(TaxisSlot::written(number));
    }
}

void number_homographs(std::vector<ParaNode>& blocks) {
    std::vector<para::SimBlock*> entries;
    collect_entries(blocks, entries, 0);
    std::map<std::string, std::vector<para::SimBlock*>> groups;
    std::vector<para::SimBlock*> unnamed;
    for (para::SimBlock* entry : entries) {
        if (std::optional<std::string> key = homograph_key(*entry)) groups[*key].push_back(entry);
        else if (entry->taxis().state == TaxisSlot::State::Written) unnamed.push_back(entry);
    }
    std::set<std::string> onyms;
    for (const auto& [key, group] : groups) {
        number_group(group);
        for (const para::SimBlock* entry : group) onyms.insert(onym_from_lemma(entry->lemma(), entry->taxis()).value_or(""));
    }
    // A headword of no letter is named by its number alone; a number that
    // another entry's name already holds is dropped, and the entry is kept
    // unnamed.
    for (para::SimBlock* entry : unnamed) {
        if (!onyms.insert(std::to_string(entry->taxis().number)).second) entry->set_taxis(TaxisSlot::absent());
    }
}

struct DictionaryWalk {
    Tokens tokens;
    TeiContext context;
    std::vector<ParaNode> blocks;
    std::vector<std::pair<std::size_t, std::string>> ids;

    Result<std::size_t> open_at(std::size_t i) {
        const XmlOpen& open = *as_open(tokens[i]);
        const std::string& name = open.name;
        const bool empty = open.self_closing;
        if (name == "p" && !empty) {
            auto content = convert_tei_content(tokens, i + 1, "p", context);
            if (!content) return std::unexpected(content.error());
            if (!content->run.empty()) blocks.push_back(paragraph_of(std::move(content->run)));
            append_blocks(blocks, std::move(content->blocks));
            return content->next;
        }
        if (name == "head" && !empty) {
            auto content = convert_tei_content(tokens, i + 1, "head", context);
            if (!content) return std::unexpected(content.error());
            blocks.push_back(para_sim("#", std::move(content->run), {}, false));
            append_blocks(blocks, std::move(content->blocks));
            return content->next;
        }
        if (name == "entry") return entry_at(i);
        if (name == "teiHeader" && !empty) return read_tei_header(tokens, i + 1, blocks, context);
        if (name == "front" || name == "back" || name == "standOff") return skip_element(tokens, i);
        return i + 1;
    }

    Result<std::size_t> entry_at(std::size_t i) {
        const XmlOpen& open = *as_open(tokens[i]);
        auto n = attr_value(open, "n");
        const auto homograph = n ? parse_unsigned(*n) : std::nullopt;
        auto id = attr_value(open, "xml:id");
        if (!id) id = attr_value(open, "id");
        Result<BlockResult> entry = open.self_closing
                                        ? Result<BlockResult>(BlockResult{para_sim("!", {text_node("")}, {}, false), {}, i + 1})
                                        : convert_tei_entry(tokens, i + 1, "entry", homograph, context);
        if (!entry) return std::unexpected(entry.error());
        if (open.self_closing && homograph) entry->block.node.get<para::SimBlock>().set_taxis(TaxisSlot::written(*homograph));
        if (id) ids.emplace_back(blocks.size(), std::move(*id));
        blocks.push_back(std::move(entry->block));
        return entry->next;
    }
};

}  // namespace

Result<VemraDocument> import_dictionary(Tokens source) {
    const std::optional<std::vector<XmlToken>> laid_out = lay_out_entries(source);
    const Tokens tokens = laid_out ? Tokens(*laid_out) : source;
    DictionaryWalk walk{tokens, {}, {}, {}};
    for (std::size_t i = 0; i < tokens.size();) {
        Result<std::size_t> next = i + 1;
        if (const XmlText* text = as_text(tokens[i])) {
            std::string_view raw = text->text;
            while (raw.starts_with("\uFEFF")) raw.remove_prefix(3);
            std::string collapsed = collapse_white_space(decode_xml_entities(raw));
            if (!trim_white_space(collapsed).empty()) walk.blocks.push_back(paragraph_of({text_node(std::move(collapsed))}));
        } else if (as_open(tokens[i])) {
            next = walk.open_at(i);
        }
        if (!next) return std::unexpected(next.error());
        i = *next;
    }
    number_homographs(walk.blocks);
    std::map<std::string, std::string> onyms;
    for (auto& [position, id] : walk.ids) {
        auto* entry = entry_block(walk.blocks[position]);
        std::string onym = entry ? entry_onym(*entry) : std::string();
        if (!onym.empty()) onyms.insert_or_assign(id, std::move(onym));
    }
    rewrite_entry_refs(walk.blocks, onyms);
    return VemraDocument{"dexmira", std::move(walk.blocks), std::nullopt};
}

}  // namespace tolvo::vemra::tei
