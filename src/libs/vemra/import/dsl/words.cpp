// The text services of the dictionary reader: plain texts, words, trimmed
// runs, headword forms, language codes and the onyms headwords give.
#include <array>

#include "core/text/white_space.h"
#include "libs/vemra/import/dsl/markup.h"
#include "libs/vemra/kanonizo/kanonize.h"
#include "libs/vemra/text/helpers.h"
#include "libs/vemra/text/names.h"
#include "unicode/normalize.h"

namespace tolvo::vemra::dsl {
namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 35> kLanguageCodes{{
    {"english", "en"},      {"russian", "ru"},      {"german", "de"},         {"french", "fr"},
    {"spanish", "es"},      {"italian", "it"},      {"portuguese", "pt"},     {"latin", "la"},
    {"greek", "el"},        {"ancientgreek", "grc"}, {"greekancient", "grc"}, {"ancient greek", "grc"},
    {"belarusian", "be"},   {"ukrainian", "uk"},    {"polish", "pl"},         {"czech", "cs"},
    {"bulgarian", "bg"},    {"serbian", "sr"},      {"croatian", "hr"},       {"dutch", "nl"},
    {"swedish", "sv"},      {"danish", "da"},       {"norwegian", "no"},      {"finnish", "fi"},
    {"hungarian", "hu"},    {"turkish", "tr"},      {"tatar", "tt"},          {"kazakh", "kk"},
    {"armenian", "hy"},     {"georgian", "ka"},     {"hebrew", "he"},         {"arabic", "ar"},
    {"chinese", "zh"},      {"japanese", "ja"},     {"korean", "ko"},
}};

std::string_view trim_text_start(std::string& text) {
    text.erase(0, text.size() - trim_leading_white_space(text).size());
    return text;
}

}  // namespace

std::string dsl_plain_text(const std::vector<EndoNode>& nodes) {
    std::string out;
    endo_plain_text(nodes, out);
    return out;
}

std::string join_words(std::string_view text) {
    std::string out;
    for (std::string_view word : white_space_words(text)) {
        if (!out.empty()) out += ' ';
        out += word;
    }
    return out;
}

void trim_run_ends(std::vector<EndoNode>& nodes) {
    if (!nodes.empty()) {
        if (auto* first = nodes.front().node.get_if<endo::Text>()) {
            if (trim_text_start(first->text).empty()) nodes.erase(nodes.begin());
        }
    }
    if (!nodes.empty()) {
        if (auto* last = nodes.back().node.get_if<endo::Text>()) {
            last->text.resize(trim_trailing_white_space(last->text).size());
            if (last->text.empty()) nodes.pop_back();
        }
    }
}

std::pair<std::string, std::string> dsl_headword_forms(std::string_view line) {
    const DslRefs no_refs;
    const std::string plain = dsl_plain_text(parse_dsl_inline(DslContext{{}, {}, no_refs}, line).nodes);
    std::string shown;
    std::string key;
    bool unsorted = false;
    for (char c : plain) {
        if (c == '{' || c == '}') {
            unsorted = c == '{';
            continue;
        }
        shown += c;
        if (!unsorted) key += c;
    }
    return {join_words(shown), join_words(key)};
}

std::string_view unquoted_value(std::string_view text) {
    text = trim_white_space(text);
    while (text.starts_with('"')) text.remove_prefix(1);
    while (text.ends_with('"')) text.remove_suffix(1);
    return text;
}

std::string dsl_language_code(std::string_view name) {
    std::string lowered(unquoted_value(name));
    for (char& c : lowered) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    for (const auto& [known, code] : kLanguageCodes) {
        if (lowered == known) return std::string(code);
    }
    for (char& c : lowered) {
        if (c == ' ') c = '-';
    }
    return lowered;
}

std::string dsl_autonym(std::string_view text, TaxisSlot taxis) {
    const std::vector<EndoNode> lemma{EndoNode{endo::Text{std::string(text)}}};
    std::optional<std::string> onym = onym_from_lemma(lemma, taxis);
    return onym && is_name_token(*onym) ? std::move(*onym) : std::string();
}

std::vector<std::string> dsl_lookup_keys(std::string_view text) {
    std::vector<std::string> keys{std::string(text)};
    std::string composed = nfc_text(text);
    if (composed != keys.front()) keys.push_back(std::move(composed));
    return keys;
}

}  // namespace tolvo::vemra::dsl
