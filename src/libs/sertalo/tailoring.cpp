#include "libs/sertalo/tailoring.h"

#include <unicode/uchar.h>

#include <nlohmann/json.hpp>
#include <unordered_map>

#include "libs/sertalo/text.h"

namespace tolvo::sertalo {

namespace {

using Json = nlohmann::ordered_json;

bool white(std::uint32_t cp) { return u_isUWhiteSpace(static_cast<UChar32>(cp)); }

std::string_view trim(std::string_view s) {
    std::size_t b = 0;
    while (b < s.size()) {
        std::size_t i = b;
        if (!white(next_forward(s, i))) break;
        b = i;
    }
    std::size_t e = s.size();
    while (e > b) {
        std::size_t i = e;
        if (!white(next_backward(s, i))) break;
        e = i;
    }
    return s.substr(b, e - b);
}

std::vector<std::string> split_white(std::string_view s) {
    std::vector<std::string> out;
    std::string word;
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t at = i;
        if (white(next_forward(s, i))) {
            if (!word.empty()) out.push_back(std::move(word));
            word.clear();
        } else {
            word.append(s.substr(at, i - at));
        }
    }
    if (!word.empty()) out.push_back(std::move(word));
    return out;
}

std::optional<TailoringTier> tier_of(std::string_view word) {
    if (word == "perfect") return TailoringTier::Perfect;
    if (word == "deliberate") return TailoringTier::Deliberate;
    if (word == "approximate") return TailoringTier::Approximate;
    if (word == "unsupported") return TailoringTier::Unsupported;
    return std::nullopt;
}

std::unexpected<TailoringError> bad(std::string message) {
    return std::unexpected(TailoringError::malformed(std::move(message)));
}

bool one_code_point(const Json& v, std::uint32_t& cp) {
    return v.is_string() && single_code_point(v.get_ref<const std::string&>(), cp);
}

// An object's entries whose values are lists of single code points (precomposed, equivalents).
std::expected<MemberList, TailoringError> member_lists(const Json& doc, const char* key, const char* list_msg,
                                                       const char* entry_msg, const char* one_msg) {
    MemberList out;
    const auto it = doc.find(key);
    if (it == doc.end()) return out;
    if (!it->is_object()) return bad(key);
    for (const auto& [member, list] : it->items()) {
        if (!list.is_array()) return bad(list_msg);
        std::vector<std::uint32_t> cps;
        for (const Json& e : list) {
            if (!e.is_string()) return bad(entry_msg);
            std::uint32_t cp = 0;
            if (!one_code_point(e, cp)) return bad(one_msg);
            cps.push_back(cp);
        }
        out.emplace_back(member, std::move(cps));
    }
    return out;
}

}  // namespace

std::optional<CasePatterns> parse_case_patterns(std::string_view text) {
    if (text.empty()) return std::nullopt;
    CasePatterns bits = 0;
    std::size_t start = 0;
    for (;;) {
        const std::size_t bar = text.find('|', start);
        const std::string_view piece = text.substr(start, bar == std::string_view::npos ? bar : bar - start);
        if (piece == "ll") bits |= 1;
        else if (piece == "lU") bits |= 2;
        else if (piece == "Ul") bits |= 4;
        else if (piece == "UU") bits |= 8;
        else return std::nullopt;
        if (bar == std::string_view::npos) return bits;
        start = bar + 1;
    }
}

std::expected<BucketList, TailoringError> parse_bucket_list(std::string_view text) {
    BucketList out;
    std::unordered_map<std::uint32_t, std::uint64_t> seen;
    std::uint64_t number = 0;
    std::size_t pos = 0;
    while (pos <= text.size()) {
        const std::size_t nl = text.find('\n', pos);
        std::string_view line = text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
        const bool last = nl == std::string_view::npos;
        pos = last ? text.size() + 1 : nl + 1;
        if (last && line.empty()) break;
        ++number;
        if (line.ends_with('\r')) line.remove_suffix(1);
        line = trim(line);
        if (line.empty()) continue;
        if (line.starts_with("#!")) {
            const std::string_view body = trim(line.substr(2));
            std::size_t key_end = 0;
            std::size_t value_start = body.size();
            for (std::size_t i = 0; i < body.size();) {
                const std::size_t at = i;
                if (white(next_forward(body, i))) {
                    key_end = at;
                    value_start = i;
                    break;
                }
                key_end = i;
            }
            const std::string_view key = body.substr(0, key_end);
            const std::string_view value = trim(body.substr(value_start));
            if (key == "locale") out.locale = std::string(value);
            else if (key == "aliases") out.aliases = split_white(value);
            else if (key == "reorder") out.reorder = split_white(value);
            else if (key == "tier") {
                const auto tier = tier_of(value);
                if (!tier) return std::unexpected(TailoringError::unknown_directive(number, "tier " + std::string(value)));
                out.tier = tier;
            } else if (key != "cldr" && key != "gen") {
                return std::unexpected(TailoringError::unknown_directive(number, std::string(key)));
            }
            continue;
        }
        if (line.starts_with('#')) continue;
        std::vector<std::uint32_t> bucket;
        for (std::size_t i = 0; i < line.size();) {
            const std::uint32_t cp = next_forward(line, i);
            if (white(cp)) continue;
            const auto [slot, fresh] = seen.try_emplace(cp, number);
            if (!fresh) return std::unexpected(TailoringError::duplicate(number, cp, slot->second));
            bucket.push_back(cp);
        }
        if (bucket.empty()) return std::unexpected(TailoringError::empty_bucket(number));
        out.buckets.push_back(std::move(bucket));
    }
    return out;
}

std::expected<Tailoring, TailoringError> parse_tailoring_spec(std::string_view text) {
    Json doc;
    try {
        doc = Json::parse(text);
    } catch (const Json::parse_error& e) {
        return bad(e.what());
    }
    if (!doc.is_object()) return bad("not an object");
    Tailoring out;

    const auto locale = doc.find("locale");
    if (locale == doc.end()) return bad("missing locale");
    if (!locale->is_string()) return bad("locale is not a string");
    out.locale = locale->get<std::string>();

    if (const auto aliases = doc.find("aliases"); aliases != doc.end()) {
        if (!aliases->is_array()) return bad("aliases is not an array");
        for (const Json& a : *aliases) {
            if (!a.is_string()) return bad("alias is not a string");
            out.aliases.push_back(a.get<std::string>());
        }
    }

    const auto tier = doc.find("tier");
    std::optional<TailoringTier> t;
    if (tier != doc.end() && tier->is_string()) t = tier_of(tier->get_ref<const std::string&>());
    if (!t) return bad("missing or invalid tier");
    out.tier = *t;

    const auto alphabet = doc.find("alphabet");
    if (alphabet == doc.end() || !alphabet->is_array()) return bad("missing alphabet");
    for (const Json& entry : *alphabet) {
        if (entry.is_string()) {
            out.alphabet.push_back({entry.get<std::string>()});
        } else if (entry.is_array()) {
            std::vector<std::string> group;
            for (const Json& m : entry) {
                if (!m.is_string()) return bad("tie-group member is not a string");
                group.push_back(m.get<std::string>());
            }
            if (group.empty()) return bad("empty tie group");
            out.alphabet.push_back(std::move(group));
        } else {
            return bad("alphabet entry is neither string nor array");
        }
    }

    if (const auto digraphs = doc.find("digraphs"); digraphs != doc.end()) {
        if (!digraphs->is_array()) return bad("digraphs not an array");
        for (const Json& d : *digraphs) {
            if (!d.is_array()) return bad("digraph not a pair");
            Digraph g;
            if (d.size() >= 3) {
                const Json& third = d[2];
                std::optional<CasePatterns> cases;
                if (third.is_string()) cases = parse_case_patterns(third.get_ref<const std::string&>());
                if (!cases) return bad("digraph case patterns");
                g.cases = *cases;
            }
            if (d.size() < 1) return bad("digraph element");
            if (!one_code_point(d[0], g.first)) return bad("digraph element is not one codepoint");
            if (d.size() < 2) return bad("digraph element");
            if (!one_code_point(d[1], g.second)) return bad("digraph element is not one codepoint");
            out.digraphs.push_back(g);
        }
    }

    auto precomposed = member_lists(doc, "precomposed", "precomposed list", "precomposed entry",
                                    "precomposed entry is not one codepoint");
    if (!precomposed) return std::unexpected(precomposed.error());
    out.precomposed = std::move(*precomposed);
    auto equivalents = member_lists(doc, "equivalents", "equivalents list", "equivalent entry",
                                    "equivalent entry is not one codepoint");
    if (!equivalents) return std::unexpected(equivalents.error());
    out.equivalents = std::move(*equivalents);

    if (const auto derived = doc.find("derived"); derived != doc.end()) {
        if (!derived->is_object()) return bad("derived");
        for (const auto& [key, value] : derived->items()) {
            Derived d;
            if (!single_code_point(key, d.key)) return bad("derived key is not one codepoint");
            if (!value.is_array()) return bad("derived value");
            if (value.size() < 1 || !value[0].is_string()) return bad("derived member");
            d.member = value[0].get<std::string>();
            if (value.size() < 2 || !one_code_point(value[1], d.mark)) return bad("derived mark");
            out.derived.push_back(std::move(d));
        }
    }

    if (const auto decompositions = doc.find("decompositions"); decompositions != doc.end()) {
        if (!decompositions->is_object()) return bad("decompositions");
        for (const auto& [key, value] : decompositions->items()) {
            if (!value.is_array()) return bad("decomposition value");
            Decomposition d;
            if (value.size() < 1 || !one_code_point(value[0], d.base)) return bad("decomposition element");
            if (value.size() < 2 || !one_code_point(value[1], d.mark)) return bad("decomposition element");
            if (!single_code_point(key, d.key)) return bad("decomposition element");
            out.decompositions.push_back(d);
        }
    }

    if (const auto reorder = doc.find("reorder"); reorder != doc.end()) {
        if (!reorder->is_array()) return bad("reorder not an array");
        for (const Json& r : *reorder) {
            if (!r.is_string()) return bad("reorder group is not a string");
            out.reorder.push_back(r.get<std::string>());
        }
    }
    return out;
}

}  // namespace tolvo::sertalo
