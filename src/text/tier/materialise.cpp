#include "text/tier/materialise.h"

#include <algorithm>
#include <utility>

#include "unicode/properties.h"
#include "unicode/utf8_text.h"
#include "unicode/word_break.h"

namespace tolvo {
namespace {

enum Column { kLexeme, kPos, kFeatures, kSemantics, kHead, kRelation };

// A text that is absent, empty or "_" counts as absent.
const std::string* present(const std::optional<std::string>& text) {
    return text && !text->empty() && *text != "_" ? &*text : nullptr;
}

bool is_blank(std::string_view segment) {
    std::size_t i = 0;
    while (i < segment.size())
        if (!is_white_space(next_code_point(segment, i))) return false;
    return true;
}

bool on_boundary(std::string_view text, std::size_t at) {
    return at == text.size() || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80;
}

const SentenceEntry& entry_at(std::span<const SentenceEntry> entries, std::size_t p) {
    for (const SentenceEntry& e : entries)
        if (p >= e.start && p < e.end) return e;
    return entries.back();
}

// Feature pairs of "k=v|k=v" or "k=v,k=v": none when any item lacks "=".
std::vector<std::pair<std::string_view, std::string_view>> feature_pairs(std::string_view features) {
    std::vector<std::pair<std::string_view, std::string_view>> pairs;
    const char sep = features.find('|') != std::string_view::npos ? '|' : ',';
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = features.find(sep, start);
        const std::string_view item = features.substr(start, at == std::string_view::npos ? at : at - start);
        const std::size_t eq = item.find('=');
        if (eq == std::string_view::npos) return {};
        pairs.emplace_back(item.substr(0, eq), item.substr(eq + 1));
        if (at == std::string_view::npos) return pairs;
        start = at + 1;
    }
}

// The "alt" text of a further reading: its lexeme, part of speech and
// features that are present ("_" counts here), joined with blanks.
std::string alternative(const AnalysisEntry& r) {
    std::string out;
    for (int c : {kLexeme, kPos, kFeatures}) {
        const auto& t = r.fields[c];
        if (!t || t->empty()) continue;
        if (!out.empty()) out += ' ';
        out += *t;
    }
    return out;
}

struct Pending {
    std::uint32_t token;
    std::string head;
};

}  // namespace

void materialise_tokens(AnnotationLayer& layer, std::string_view text, std::uint32_t block,
                        std::vector<InlineAnalysis> analyses, std::span<const SentenceEntry> entries,
                        std::uint32_t& word_number) {
    std::stable_sort(analyses.begin(), analyses.end(),
                     [](const InlineAnalysis& a, const InlineAnalysis& b) { return a.start < b.start; });
    std::vector<std::pair<std::string, std::uint32_t>> labels;
    std::vector<Pending> heads;
    // A word the reader gave, with its analyses.
    auto push_analysed = [&](const InlineAnalysis& x) {
        const AnalysisEntry no_reading{};
        const auto& a = (x.entries.empty() ? no_reading : x.entries.front()).fields;
        const SentenceEntry& e = entry_at(entries, x.start);
        const std::string_view form = text.substr(x.start, x.end - x.start);
        AnnotatedToken t = layer.plain_token(form, ++word_number, e.number, static_cast<std::uint32_t>(x.start),
                                             block, e.block);
        if (const std::string* lexeme = present(a[kLexeme])) t.lemma = layer.names.intern(*lexeme);
        std::optional<std::string_view> upos;
        if (const std::string* pos = present(a[kPos])) {
            const std::size_t slash = pos->find('/');
            upos = std::string_view(*pos).substr(0, slash);
            if (!upos->empty() && *upos != "_") t.upos = layer.names.intern(*upos);
            if (slash != std::string::npos) {
                const std::string_view xpos = std::string_view(*pos).substr(slash + 1);
                if (!xpos.empty() && xpos != "_") t.xpos = layer.names.intern(xpos);
            }
        }
        if (const std::string* features = present(a[kFeatures])) {
            t.feats = layer.names.intern(*features);
            for (const auto& [k, v] : feature_pairs(*features))
                t.attrs.emplace_back(layer.names.intern(k), layer.names.intern(v));
        }
        if (const std::string* relation = present(a[kRelation])) t.deprel = layer.names.intern(*relation);
        if (const std::string* label = present(x.label)) t.id_text = layer.names.intern(*label);
        t.token_class = upos == "NUM" ? TokenClass::Number : upos == "PUNCT" ? TokenClass::Punct : t.token_class;
        if (a[kSemantics] && !a[kSemantics]->empty())
            t.attrs.emplace_back(layer.names.intern("sem"), layer.names.intern(*a[kSemantics]));
        for (std::size_t r = 1; r < x.entries.size(); ++r)
            t.attrs.emplace_back(layer.names.intern("alt"), layer.names.intern(alternative(x.entries[r])));
        const auto index = static_cast<std::uint32_t>(layer.annotated_tokens.size());
        layer.push_annotated_token(e.block, std::move(t));
        if (const std::string* label = present(x.label)) labels.emplace_back(*label, index);
        if (const std::string* head = present(a[kHead])) heads.push_back(Pending{index, *head});
    };
    auto push_plain = [&](std::size_t from, std::size_t to) {
        const std::string_view segment = text.substr(from, to - from);
        if (is_blank(segment)) return;
        const SentenceEntry& e = entry_at(entries, from);
        layer.push_annotated_token(
            e.block, layer.plain_token(segment, ++word_number, e.number, static_cast<std::uint32_t>(from), block, e.block));
    };
    // Each stretch the word breaks give is cut where a given word starts or
    // ends inside it: words the reader gave touching each other ("do" and
    // "n't") are tokens each, and what no given word covers stays plain.
    std::size_t consumed = 0;
    std::size_t cursor = 0;
    WordBreakWalk walk(text);
    std::size_t p = 0;
    for (std::size_t end = walk.next(); end != WordBreakWalk::npos; p = end, end = walk.next()) {
        std::size_t at = std::max(p, consumed);
        while (at < end) {
            while (cursor < analyses.size() && analyses[cursor].start < at) ++cursor;
            if (cursor >= analyses.size() || analyses[cursor].start >= end) {
                push_plain(at, end);
                break;
            }
            const InlineAnalysis& x = analyses[cursor++];
            if (x.end <= x.start || x.end > text.size() || !on_boundary(text, x.start) || !on_boundary(text, x.end))
                continue;
            if (x.start > at) push_plain(at, x.start);
            push_analysed(x);
            at = consumed = x.end;
        }
    }
    for (const Pending& h : heads) {
        const auto found = std::find_if(labels.begin(), labels.end(), [&](const auto& l) { return l.first == h.head; });
        if (found != labels.end()) layer.annotated_tokens[h.token].head = found->second;
    }
}

}  // namespace tolvo
