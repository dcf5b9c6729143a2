#include <unicode/uchar.h>

#include <algorithm>
#include <map>

#include "core/text/utf8.h"
#include "libs/sertalo/text.h"
#include "libs/sertalo/weights.h"

namespace tolvo::sertalo {

namespace {

using PairMap = std::map<std::pair<std::uint32_t, std::uint32_t>, CollationElement>;

// The tertiary byte of the first base element of `text`'s first code point; 0x05 when there is
// none or it is 0.
std::uint8_t member_tertiary(std::string_view text, const BaseTable& base) {
    if (text.empty()) return 0x05;
    std::size_t i = 0;
    ElementRun run;
    if (!base.lookup(next_forward(text, i), run) || run.size() == 0) return 0x05;
    const std::uint8_t t = tertiary_of(run[0]);
    return t == 0 ? 0x05 : t;
}

std::expected<void, TailoringError> insert_member(std::string_view member, CollationElement e, SinglesMap& singles,
                                                  PairMap& pairs) {
    const std::u32string cps = code_points(member);
    if (cps.size() == 1) singles[cps[0]] = e;
    else if (cps.size() == 2) pairs[{cps[0], cps[1]}] = e;
    else return std::unexpected(TailoringError::malformed("alphabet entry " + quoted_text(member) +
                                                          " has more than two codepoints"));
    return {};
}

std::optional<CollationElement> member_element(std::string_view member, const SinglesMap& singles,
                                               const PairMap& pairs) {
    const std::u32string cps = code_points(member);
    if (cps.size() == 2) {
        if (const auto it = pairs.find({cps[0], cps[1]}); it != pairs.end()) return it->second;
    }
    if (!cps.empty()) {
        if (const auto it = singles.find(cps[0]); it != singles.end()) return it->second;
    }
    return std::nullopt;
}

std::optional<CollationElement> anchor_element(const std::vector<std::string>& bucket, const BaseTable& base) {
    std::uint32_t cp = 0;
    if (bucket.empty() || !single_code_point(bucket.front(), cp)) return std::nullopt;
    ElementRun run;
    if (!base.lookup(cp, run) || run.size() != 1 || primary_of(run[0]) == 0) return std::nullopt;
    return run[0] & ~CollationElement{0xFF};
}

// The first base element of a mark, when its secondary is not zero.
std::optional<CollationElement> mark_element(std::uint32_t mark, const BaseTable& base) {
    ElementRun run;
    if (!base.lookup(mark, run) || run.size() == 0 || secondary_of(run[0]) == 0) return std::nullopt;
    return run[0] & ~CollationElement{0xFF};
}

std::uint8_t case_tertiary(std::uint32_t cp) {
    if (u_isUUppercase(static_cast<UChar32>(cp))) return 0x87;
    if (u_isULowercase(static_cast<UChar32>(cp))) return 0x07;
    return 0x47;
}

void sort_unique(std::vector<std::uint32_t>& v) {
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
}

}  // namespace

std::expected<TailoredWeights, TailoringError> assign_tailored_weights(const Tailoring& tailoring,
                                                                      const BaseTable& base, const FoldTable& fold) {
    TailoredWeights out;
    out.tier = tailoring.tier;
    for (const Digraph& d : tailoring.digraphs)
        for (const Digraph& e : tailoring.digraphs)
            if (e.second == d.first) return std::unexpected(TailoringError::ambiguous_digraphs(d.first));
    if (!tailoring.reorder.empty()) {
        auto map = build_reorder_map(base, tailoring.reorder);
        if (!map) return std::unexpected(map.error());
        out.reorder = *map;
    }

    const std::size_t n = tailoring.alphabet.size();
    std::vector<std::optional<CollationElement>> anchors(n);
    std::vector<AnchorMark> marks(n);
    for (std::size_t i = 0; i < n; ++i) {
        anchors[i] = anchor_element(tailoring.alphabet[i], base);
        if (anchors[i]) marks[i] = {true, primary_of(*anchors[i])};
    }
    const std::vector<bool> chain = select_anchor_chain(marks);
    std::optional<std::uint32_t> p0;
    for (std::size_t i = 0; i < n && !p0; ++i)
        if (chain[i]) p0 = marks[i].primary;

    SinglesMap& singles = out.singles;
    PairMap pairs;
    std::uint32_t after = 0;
    std::uint32_t k = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::vector<std::string>& bucket = tailoring.alphabet[i];
        CollationElement e0 = 0;
        if (chain[i]) {
            e0 = *anchors[i];
            after = primary_of(e0);
            k = 0;
        } else {
            ++k;
            auto primary = placed_primary(after, p0, k, i);
            if (!primary) return std::unexpected(primary.error());
            e0 = make_element(*primary, 0x0500, member_tertiary(bucket.front(), base));
        }
        if (auto ok = insert_member(bucket.front(), e0, singles, pairs); !ok) return std::unexpected(ok.error());
        if (bucket.size() > 1) {
            const std::uint16_t s = secondary_of(e0);
            const std::uint8_t hi = static_cast<std::uint8_t>(s >> 8);
            if ((s & 0xFF) != 0 || hi == 0 || hi == 0xFF)
                return std::unexpected(TailoringError::secondary_gap_exhausted(s));
            for (std::size_t m = 1; m < bucket.size(); ++m) {
                if (m >= 127) return std::unexpected(TailoringError::secondary_gap_exhausted(s));
                const auto secondary = static_cast<std::uint16_t>(((hi + 1) << 8) | (2 * m + 2));
                const CollationElement e = make_element(primary_of(e0), secondary, member_tertiary(bucket[m], base));
                if (auto ok = insert_member(bucket[m], e, singles, pairs); !ok) return std::unexpected(ok.error());
            }
        }
        const auto in_bucket = [&](const std::string& key) {
            return std::find(bucket.begin(), bucket.end(), key) != bucket.end();
        };
        for (const auto& [key, cps] : tailoring.precomposed) {
            if (!in_bucket(key)) continue;
            const auto element = member_element(key, singles, pairs);
            if (!element)
                return std::unexpected(TailoringError::malformed("precomposed target " + quoted_text(key) +
                                                                 " is not in the alphabet"));
            for (std::uint32_t c : cps)
                if (!singles.contains(c)) singles[c] = with_tertiary(*element & ~CollationElement{0xFF}, case_tertiary(c));
        }
        for (const auto& [key, cps] : tailoring.equivalents) {
            if (!in_bucket(key)) continue;
            std::uint32_t kc = 0;
            const auto it = single_code_point(key, kc) ? singles.find(kc) : singles.end();
            if (it == singles.end())
                return std::unexpected(TailoringError::malformed("equivalents key " + quoted_text(key) +
                                                                 " is not a single-codepoint alphabet member"));
            const CollationElement element = it->second;
            for (std::uint32_t c : cps)
                if (!singles.contains(c)) singles[c] = element;
        }
    }

    for (const Derived& d : tailoring.derived) {
        std::uint32_t mc = 0;
        const auto member = single_code_point(d.member, mc) ? singles.find(mc) : singles.end();
        if (member == singles.end())
            return std::unexpected(TailoringError::malformed("derived member " + quoted_text(d.member) +
                                                             " is not a single-codepoint alphabet member"));
        const auto mark = mark_element(d.mark, base);
        if (!mark)
            return std::unexpected(TailoringError::malformed("derived mark " + quoted_char(d.mark) +
                                                             " has no base secondary"));
        if (singles.contains(d.key)) continue;
        ElementRun run;
        std::uint8_t t = 0x05;
        if (base.lookup(d.key, run) && run.size() > 0 && tertiary_of(run[0]) != 0) t = tertiary_of(run[0]);
        singles[d.key] = make_element(primary_of(member->second), secondary_of(*mark), t);
    }

    for (const Digraph& d : tailoring.digraphs) {
        const auto it = pairs.find({d.first, d.second});
        if (it == pairs.end()) {
            std::string pair = "digraph [";
            append_utf8(pair, d.first);
            pair += ", ";
            append_utf8(pair, d.second);
            return std::unexpected(TailoringError::malformed(pair + "] has no matching alphabet entry"));
        }
        out.digraphs.push_back({it->second, d.first, d.second, d.cases});
    }

    for (const Decomposition& d : tailoring.decompositions) {
        const auto mark = mark_element(d.mark, base);
        if (!mark)
            return std::unexpected(TailoringError::malformed("decomposition mark " + quoted_char(d.mark) +
                                                             " has no base secondary"));
        out.decompositions.push_back({*mark, fold.fold(d.key), fold.fold(d.base)});
    }
    std::stable_sort(out.decompositions.begin(), out.decompositions.end(),
                     [](const DecompositionWeight& a, const DecompositionWeight& b) { return a.key < b.key; });
    out.decompositions.erase(std::unique(out.decompositions.begin(), out.decompositions.end(),
                                         [](const DecompositionWeight& a, const DecompositionWeight& b) {
                                             return a.key == b.key;
                                         }),
                             out.decompositions.end());

    for (const DigraphWeight& d : out.digraphs) {
        out.digraph_firsts.push_back(d.first);
        out.digraph_seconds.push_back(d.second);
    }
    for (const DecompositionWeight& dec : out.decompositions)
        for (const DigraphWeight& d : out.digraphs) {
            if (dec.base == d.first) out.digraph_firsts.push_back(dec.key);
            if (dec.base == d.second) out.digraph_seconds.push_back(dec.key);
        }
    sort_unique(out.digraph_firsts);
    sort_unique(out.digraph_seconds);

    if (out.reorder) {
        const ReorderMap& map = *out.reorder;
        for (auto& [cp, e] : singles) e = reorder_element(e, map);
        for (DigraphWeight& d : out.digraphs) d.element = reorder_element(d.element, map);
        for (DecompositionWeight& d : out.decompositions) d.element = reorder_element(d.element, map);
    }
    return out;
}

}  // namespace tolvo::sertalo
