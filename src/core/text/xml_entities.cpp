#include "core/text/xml_entities.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>

#include "core/text/xml_doctype.h"
#include "unicode/utf8_text.h"

namespace tolvo {

namespace {

constexpr std::string_view kXmlSpace = " \t\r\n";

bool is_xml_space(char c) { return kXmlSpace.find(c) != std::string_view::npos; }

std::size_t skip_xml_space(std::string_view text, std::size_t p) {
    while (p < text.size() && is_xml_space(text[p])) ++p;
    return p;
}

// Past the `close` found at or after `from`, or the end of the text.
std::size_t after_close(std::string_view text, std::size_t from, std::string_view close) {
    const std::size_t end = text.find(close, from);
    return end == std::string_view::npos ? text.size() : end + close.size();
}

// Past the ">" that ends the declaration or tag at `from`; a quoted
// stretch hides the ">" it holds.
std::size_t past_markup(std::string_view text, std::size_t from) {
    for (std::size_t p = from; p < text.size(); ++p) {
        const char c = text[p];
        if (c == '>') return p + 1;
        if (c == '"' || c == '\'') {
            p = text.find(c, p + 1);
            if (p == std::string_view::npos) return text.size();
        }
    }
    return text.size();
}

bool is_predefined(std::string_view name) {
    return name == "lt" || name == "gt" || name == "amp" || name == "apos" || name == "quot";
}

// The character a reference "#65" or "#x41" names, when it names one XML
// allows.
std::optional<char32_t> character_reference(std::string_view name) {
    if (!name.starts_with('#')) return std::nullopt;
    name.remove_prefix(1);
    const bool hex = name.starts_with('x');
    if (hex) name.remove_prefix(1);
    if (name.empty()) return std::nullopt;
    std::uint32_t value = 0;
    for (const char c : name) {
        int digit = -1;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (hex && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        if (digit < 0) return std::nullopt;
        value = value * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit);
        if (value > 0x10FFFF) return std::nullopt;
    }
    // The characters the XML reader lets a reference stand for.
    const bool allowed = (value >= 0x1 && value <= 0xD7FF) || (value >= 0xE000 && value <= 0xFFFD) || value >= 0x10000;
    if (!allowed) return std::nullopt;
    return static_cast<char32_t>(value);
}

// The name of the reference whose "&" stands at `amp`, when a ";" ends it
// before anything a name cannot hold.
std::optional<std::string_view> reference_name(std::string_view text, std::size_t amp) {
    const std::size_t end = text.find_first_of(" \t\r\n<&;'\"", amp + 1);
    if (end == std::string_view::npos || text[end] != ';' || end == amp + 1) return std::nullopt;
    return text.substr(amp + 1, end - amp - 1);
}

// The replacement text of a literal: its character references replaced,
// every other reference left for the expansion.
std::string replacement_text(std::string_view literal) {
    std::string out;
    std::size_t at = 0;
    for (std::size_t amp = literal.find('&'); amp != std::string_view::npos; amp = literal.find('&', at)) {
        out.append(literal.substr(at, amp - at));
        at = amp + 1;
        const std::optional<std::string_view> name = reference_name(literal, amp);
        const std::optional<char32_t> c = name ? character_reference(*name) : std::nullopt;
        if (!c) {
            out += '&';
            continue;
        }
        append_utf8(out, *c);
        at = amp + name->size() + 2;
    }
    out.append(literal.substr(at));
    return out;
}

// The general entities by name: the replacement text of an internal one,
// none for an external one (which still binds its name).
using Entities = std::unordered_map<std::string_view, std::optional<std::string>>;

// One entity declaration after its "<!ENTITY"; the position after it.
std::size_t declaration(std::string_view text, std::size_t p, Entities& entities) {
    p = skip_xml_space(text, p);
    if (p < text.size() && text[p] == '%') return past_markup(text, p);
    const std::size_t name_begin = p;
    while (p < text.size() && !is_xml_space(text[p]) && text[p] != '>' && text[p] != '"' && text[p] != '\'') ++p;
    const std::string_view name = text.substr(name_begin, p - name_begin);
    p = skip_xml_space(text, p);
    std::optional<std::string> replacement;
    if (p < text.size() && (text[p] == '"' || text[p] == '\'')) {
        const std::size_t close = text.find(text[p], p + 1);
        if (close == std::string_view::npos) return text.size();
        replacement = replacement_text(text.substr(p + 1, close - p - 1));
        p = close + 1;
    }
    if (!name.empty() && !is_predefined(name)) entities.try_emplace(name, std::move(replacement));
    return past_markup(text, p);
}

// The entities the internal subset [begin, end) declares, up to its first
// parameter-entity reference: what follows one may depend on the entity,
// which is not read.
Entities declared_entities(std::string_view text, std::size_t begin, std::size_t end) {
    Entities entities;
    const std::string_view subset = text.substr(0, end);
    for (std::size_t p = begin; p < end;) {
        const std::string_view rest = subset.substr(p);
        if (rest.starts_with("<!--")) {
            p = after_close(subset, p + 4, "-->");
        } else if (rest.starts_with("<?")) {
            p = after_close(subset, p + 2, "?>");
        } else if (rest.starts_with("<!ENTITY") && rest.size() > 8 && is_xml_space(rest[8])) {
            p = declaration(subset, p + 8, entities);
        } else if (rest.starts_with("<")) {
            p = past_markup(subset, p + 1);
        } else if (rest.starts_with('%')) {
            break;
        } else {
            ++p;
        }
    }
    return entities;
}

// Where the DOCTYPE's internal subset lies, and where the declaration ends;
// none without a DOCTYPE in the prolog or a subset in it.
struct Subset {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::size_t doctype_end = 0;
};

std::optional<Subset> internal_subset(std::string_view text) {
    std::size_t p = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    for (;;) {
        p = skip_xml_space(text, p);
        const std::string_view rest = text.substr(p);
        if (rest.starts_with("<?")) {
            p = after_close(text, p + 2, "?>");
        } else if (rest.starts_with("<!--")) {
            p = after_close(text, p + 4, "-->");
        } else if (rest.starts_with("<!DOCTYPE")) {
            break;
        } else {
            return std::nullopt;
        }
    }
    const std::optional<std::size_t> length = xml_doctype_length(text.substr(p));
    if (!length) return std::nullopt;
    const std::size_t doctype_end = p + *length;
    for (std::size_t q = p + 9; q < doctype_end; ++q) {
        const char c = text[q];
        if (c == '"' || c == '\'') {
            q = text.find(c, q + 1);
            if (q == std::string_view::npos || q >= doctype_end) return std::nullopt;
        } else if (c == '[') {
            const std::size_t close = text.rfind(']', doctype_end);
            return Subset{q + 1, close, doctype_end};
        } else if (c == '>') {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

class Expander {
public:
    Expander(std::string_view text, const Entities& entities) : text_(text), entities_(entities) {
        limit_ = text.size() + kXmlEntityGrowthLimit;
    }

    std::expected<XmlExpandedText, XmlEntityFailure> run(std::size_t from) {
        out_.reserve(text_.size() + text_.size() / 8);
        out_.append(text_.substr(0, from));
        if (!content(text_.substr(from), from)) return std::unexpected(std::move(failure_));
        return XmlExpandedText{std::move(out_), std::move(replacements_)};
    }

private:
    // `base` is the offset of `text` in the text as written; nested texts
    // (replacement texts) have none.
    static constexpr std::size_t kNested = std::string_view::npos;

    bool append(std::string_view bytes) {
        out_.append(bytes);
        if (out_.size() <= limit_) return true;
        return fail("entity references expand the text by more than " + std::to_string(kXmlEntityGrowthLimit) +
                    " bytes");
    }

    bool fail(std::string message) {
        failure_ = XmlEntityFailure{std::move(message), outer_at_};
        return false;
    }

    bool content(std::string_view text, std::size_t base) {
        std::size_t at = 0;
        while (at < text.size()) {
            const std::size_t mark = text.find_first_of("<&", at);
            if (mark == std::string_view::npos) break;
            if (!append(text.substr(at, mark - at))) return false;
            const std::string_view rest = text.substr(mark);
            std::size_t next = mark + 1;
            if (rest.starts_with("<!--")) {
                next = after_close(text, mark + 4, "-->");
            } else if (rest.starts_with("<![CDATA[")) {
                next = after_close(text, mark + 9, "]]>");
            } else if (rest.starts_with("<?")) {
                next = after_close(text, mark + 2, "?>");
            } else if (rest.starts_with("<!")) {
                next = mark + 1;
            } else if (text[mark] == '<') {
                if (!tag(text, mark, base, next)) return false;
                at = next;
                continue;
            } else {
                bool done = false;
                if (!reference(text, mark, base, 0, next, done)) return false;
                if (done) {
                    at = next;
                    continue;
                }
            }
            if (!append(text.substr(mark, next - mark))) return false;
            at = next;
        }
        return append(text.substr(at));
    }

    // The tag at `open`, its quoted values with their references expanded;
    // `next` is set past it.
    bool tag(std::string_view text, std::size_t open, std::size_t base, std::size_t& next) {
        std::size_t at = open;
        for (std::size_t p = open + 1; p < text.size(); ++p) {
            const char c = text[p];
            if (c == '>') {
                next = p + 1;
                return append(text.substr(at, next - at));
            }
            if (c != '"' && c != '\'') continue;
            std::size_t close = text.find(c, p + 1);
            if (close == std::string_view::npos) close = text.size();
            if (!append(text.substr(at, p + 1 - at))) return false;
            const std::size_t value_base = base == kNested ? kNested : base + p + 1;
            if (!attribute(text.substr(p + 1, close - p - 1), c, value_base, false)) return false;
            at = p = close;
        }
        next = text.size();
        return append(text.substr(at));
    }

    // An attribute value; a replacement text (`nested`) may bring no "<",
    // and the value's own quote in it is data, not the value's end.
    bool attribute(std::string_view value, char quote, std::size_t base, bool nested) {
        std::size_t at = 0;
        for (std::size_t p = 0; p < value.size(); ++p) {
            const char c = value[p];
            if (c == '&') {
                std::size_t next = p + 1;
                bool done = false;
                if (!append(value.substr(at, p - at))) return false;
                at = p;
                if (!reference(value, p, base, quote, next, done)) return false;
                if (done) {
                    at = next;
                    p = next - 1;
                }
            } else if (nested && c == '<') {
                return fail("the entity '" + std::string(open_.back()) + "' brings '<' into an attribute value");
            } else if (nested && c == quote) {
                if (!append(value.substr(at, p - at)) || !append(quote == '"' ? "&#34;" : "&#39;")) return false;
                at = p + 1;
            }
        }
        return append(value.substr(at));
    }

    // The reference at `amp` when it names a declared internal entity:
    // its replacement text expanded in the same setting (content, or an
    // attribute value quoted by `quote`), `done` set and `next` past it.
    bool reference(std::string_view text, std::size_t amp, std::size_t base, char quote, std::size_t& next,
                   bool& done) {
        const std::optional<std::string_view> name = reference_name(text, amp);
        if (!name) return true;
        const auto found = entities_.find(*name);
        if (found == entities_.end() || !found->second) return true;
        const bool outermost = open_.empty();
        if (outermost) outer_at_ = base + amp;
        if (std::ranges::find(open_, *name) != open_.end()) {
            return fail("the entity '" + std::string(*name) + "' refers to itself");
        }
        if (open_.size() >= kXmlEntityDepthLimit) {
            return fail("entity references nest deeper than " + std::to_string(kXmlEntityDepthLimit) + " levels");
        }
        const std::size_t begin = out_.size();
        open_.push_back(found->first);
        const bool expanded =
            quote == 0 ? content(*found->second, kNested) : attribute(*found->second, quote, kNested, true);
        open_.pop_back();
        if (!expanded) return false;
        next = amp + name->size() + 2;
        done = true;
        if (outermost) replacements_.push_back({begin, out_.size(), base + amp, base + next});
        return true;
    }

    std::string_view text_;
    const Entities& entities_;
    std::size_t limit_ = 0;
    std::string out_;
    std::vector<XmlExpandedText::Replacement> replacements_;
    std::vector<std::string_view> open_;
    std::size_t outer_at_ = 0;
    XmlEntityFailure failure_;
};

}  // namespace

std::size_t XmlExpandedText::written_offset(std::size_t expanded) const {
    const auto after = std::ranges::upper_bound(replacements, expanded, {}, &Replacement::expanded_begin);
    if (after == replacements.begin()) return expanded;
    const Replacement& last = *(after - 1);
    if (expanded < last.expanded_end) return last.written_begin;
    return last.written_end + (expanded - last.expanded_end);
}

std::expected<std::optional<XmlExpandedText>, XmlEntityFailure> expand_xml_entities(std::string_view text) {
    const std::optional<Subset> subset = internal_subset(text);
    if (!subset) return std::nullopt;
    const Entities entities = declared_entities(text, subset->begin, subset->end);
    if (std::ranges::none_of(entities, [](const auto& entry) { return entry.second.has_value(); })) {
        return std::nullopt;
    }
    auto expanded = Expander(text, entities).run(subset->doctype_end);
    if (!expanded) return std::unexpected(std::move(expanded.error()));
    return std::optional<XmlExpandedText>(std::move(*expanded));
}

}  // namespace tolvo
