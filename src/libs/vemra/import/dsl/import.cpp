// The dictionary document: title, languages, abbreviations, then one entry
// per card. Homographs are numbered, and every reference of the dictionary
// resolves through one map filled before the first entry is built.
#include "libs/vemra/import/dsl/dsl.h"

#include "libs/vemra/import/builders.h"
#include "libs/vemra/import/dsl/cards.h"
#include "libs/vemra/import/dsl/entry.h"
#include "libs/vemra/import/errors.h"
#include "libs/vemra/nodes/nodes.h"

namespace tolvo::vemra {
namespace {

using dsl::DslCard;
using dsl::DslContext;
using dsl::DslRefs;

// A card of the companion as the definition items read it.
struct CompanionCard {
    const std::vector<std::string>& headwords;
    const std::vector<std::string>& definitions;
};

struct CompanionReaders {
    std::string_view contents_code;
    const DslRefs& refs;

    DslContext card_context() const { return DslContext{{}, contents_code, refs}; }
    std::pair<std::vector<EndoNode>, std::vector<std::string>> parse_markup(const DslContext& context,
                                                                            const std::string& line) const {
        dsl::ParsedDslLine parsed = dsl::parse_dsl_inline(context, line);
        return {std::move(parsed.nodes), std::move(parsed.media)};
    }
    std::pair<std::string, std::string> read_headword(const std::string& line) const {
        return dsl::dsl_headword_forms(line);
    }
};

std::optional<ParaNode> abbreviations_block(std::string_view companion, std::string_view contents_code,
                                            const DslRefs& refs) {
    const dsl::DslDictionary parsed = dsl::parse_dsl_cards(companion);
    std::vector<CompanionCard> cards;
    for (const DslCard& card : parsed.cards) cards.push_back(CompanionCard{card.headwords, card.body});
    CompanionReaders readers{contents_code, refs};
    std::vector<ParaNode> items = dsl_definition_items(cards, readers);
    if (items.empty()) return std::nullopt;
    para::SimBlock list;
    list.bracket_matching = 0;
    list.sim = "::;";
    list.grammata = std::move(items);
    para::SimBlock block;
    block.sim = "[[";
    block.grammata.push_back(ParaNode{std::move(list)});
    return ParaNode{std::move(block)};
}

struct CardForms {
    std::string shown;
    std::string key;
    std::optional<std::uint64_t> taxis;
    std::string onym;
};

// Shown forms, homograph numbers and onyms of the cards with headwords.
std::vector<CardForms> card_forms(const std::vector<DslCard>& cards) {
    std::vector<CardForms> forms;
    std::map<std::string, std::uint64_t, std::less<>> shared;
    for (const DslCard& card : cards) {
        if (card.headwords.empty()) continue;
        auto [shown, key] = dsl::dsl_headword_forms(card.headwords.front());
        ++shared[shown];
        forms.push_back(CardForms{std::move(shown), std::move(key), std::nullopt, {}});
    }
    std::map<std::string, std::uint64_t, std::less<>> seen;
    for (CardForms& form : forms) {
        if (shared[form.shown] > 1) form.taxis = ++seen[form.shown];
        form.onym = dsl::dsl_autonym(form.shown, form.taxis ? TaxisSlot::written(*form.taxis) : TaxisSlot::absent());
    }
    return forms;
}

void add_refs(DslRefs& refs, std::string_view text, const std::string& onym) {
    for (std::string& key : dsl::dsl_lookup_keys(text)) refs.try_emplace(std::move(key), onym);
}

// Shown forms before sort keys before further headwords, earlier cards
// first: the first text to claim a key keeps it.
DslRefs reference_map(const std::vector<DslCard>& cards, const std::vector<CardForms>& forms) {
    DslRefs refs;
    for (const CardForms& form : forms) add_refs(refs, form.shown, form.onym);
    for (const CardForms& form : forms) add_refs(refs, form.key, form.onym);
    std::size_t k = 0;
    for (const DslCard& card : cards) {
        if (card.headwords.empty()) continue;
        for (std::size_t h = 1; h < card.headwords.size(); ++h) {
            auto [shown, key] = dsl::dsl_headword_forms(card.headwords[h]);
            add_refs(refs, shown, forms[k].onym);
            add_refs(refs, key, forms[k].onym);
        }
        ++k;
    }
    return refs;
}

std::expected<VemraDocument, VemraError> convert_dsl(std::string_view text, std::optional<std::string_view> companion) {
    const dsl::DslDictionary dictionary = dsl::parse_dsl_cards(text);
    if (dictionary.cards.empty() && !dictionary.name) {
        return std::unexpected(import_error(Importer::Dsl, "no cards and no #NAME header"));
    }
    const std::string contents_code =
        dictionary.contents_language ? dsl::dsl_language_code(*dictionary.contents_language) : std::string();
    const std::vector<CardForms> forms = card_forms(dictionary.cards);
    const DslRefs refs = reference_map(dictionary.cards, forms);

    VemraDocument document;
    document.dialektos = "dexmira";
    if (dictionary.name) {
        document.blocks.push_back(paragraph_with_sim("=", {EndoNode{endo::Text{*dictionary.name}}}, std::nullopt));
    }
    if (dictionary.index_language || dictionary.contents_language) {
        std::string codes;
        for (const auto& language : {dictionary.index_language, dictionary.contents_language}) {
            if (!language) continue;
            if (!codes.empty()) codes += ' ';
            codes += dsl::dsl_language_code(*language);
        }
        document.blocks.push_back(paragraph_with_sim("=/", {EndoNode{endo::Text{std::move(codes)}}}, std::nullopt));
    }
    if (companion) {
        if (auto block = abbreviations_block(*companion, contents_code, refs)) document.blocks.push_back(std::move(*block));
    }
    std::size_t k = 0;
    for (const DslCard& card : dictionary.cards) {
        if (card.headwords.empty()) continue;
        document.blocks.push_back(dsl::convert_dsl_card(card.headwords, card.body, forms[k++].taxis, contents_code, refs));
    }
    return document;
}

}  // namespace

std::expected<std::optional<std::string>, VemraError> dsl_header(std::string_view bytes) {
    auto text = dsl::decode_dsl_text(bytes);
    if (!text) return std::unexpected(std::move(text.error()));
    return dsl::parse_dsl_cards(*text).include;
}

std::expected<VemraDocument, VemraError> import_dsl(std::string_view bytes) {
    auto text = dsl::decode_dsl_text(bytes);
    if (!text) return std::unexpected(std::move(text.error()));
    return convert_dsl(*text, std::nullopt);
}

std::expected<VemraDocument, VemraError> import_dsl_with_companion(std::string_view bytes,
                                                                   std::string_view companion) {
    auto text = dsl::decode_dsl_text(bytes);
    if (!text) return std::unexpected(std::move(text.error()));
    auto companion_text = dsl::decode_dsl_text(companion);
    if (!companion_text) return std::unexpected(std::move(companion_text.error()));
    return convert_dsl(*text, *companion_text);
}

}  // namespace tolvo::vemra
