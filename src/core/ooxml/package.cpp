#include "core/ooxml/package.h"

#include <array>
#include <cstdint>
#include <map>
#include <utility>

#include "unicode/utf8_text.h"

namespace tolvo::ooxml {

namespace {

struct Binding {
    std::string_view uri;
    std::string_view prefix;
};

// The namespaces the Office readers match by prefix, in their transitional and strict forms.
constexpr std::array<Binding, 10> kConventional{{
    {"http://schemas.openxmlformats.org/wordprocessingml/2006/main", "w"},
    {"http://purl.oclc.org/ooxml/wordprocessingml/main", "w"},
    {"http://schemas.openxmlformats.org/officeDocument/2006/relationships", "r"},
    {"http://purl.oclc.org/ooxml/officeDocument/relationships", "r"},
    {"http://schemas.openxmlformats.org/drawingml/2006/main", "a"},
    {"http://purl.oclc.org/ooxml/drawingml/main", "a"},
    {"urn:schemas-microsoft-com:vml", "v"},
    {"http://schemas.openxmlformats.org/markup-compatibility/2006", "mc"},
    {"http://schemas.openxmlformats.org/officeDocument/2006/math", "m"},
    {"http://purl.oclc.org/ooxml/officeDocument/math", "m"},
}};

std::optional<std::string_view> conventional_prefix(std::string_view uri) {
    for (const Binding& b : kConventional)
        if (b.uri == uri) return b.prefix;
    return std::nullopt;
}

bool is_conventional_name(std::string_view prefix) {
    for (const Binding& b : kConventional)
        if (b.prefix == prefix) return true;
    return false;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool ends_name(char c) { return is_space(c) || c == '>' || c == '/' || c == '=' || c == '<'; }

// Every namespace declaration of the text, as (prefix, URI); the default
// namespace has the empty prefix. Declarations are found wherever they are,
// without regard to scope: Office writers declare them on the root.
std::vector<std::pair<std::string_view, std::string_view>> declarations(std::string_view text) {
    std::vector<std::pair<std::string_view, std::string_view>> out;
    for (std::size_t at = text.find("xmlns"); at != std::string_view::npos; at = text.find("xmlns", at + 5)) {
        if (at == 0 || !is_space(text[at - 1])) continue;
        std::size_t i = at + 5;
        std::string_view prefix;
        if (i < text.size() && text[i] == ':') {
            const std::size_t start = ++i;
            while (i < text.size() && !ends_name(text[i])) ++i;
            prefix = text.substr(start, i - start);
            if (prefix.empty()) continue;
        }
        while (i < text.size() && is_space(text[i])) ++i;
        if (i >= text.size() || text[i] != '=') continue;
        ++i;
        while (i < text.size() && is_space(text[i])) ++i;
        if (i >= text.size() || (text[i] != '"' && text[i] != '\'')) continue;
        const std::size_t close = text.find(text[i], i + 1);
        if (close == std::string_view::npos) break;
        out.emplace_back(prefix, text.substr(i + 1, close - i - 1));
    }
    return out;
}

class PrefixRewrite {
public:
    explicit PrefixRewrite(std::string_view text) : text_(text) {}

    // False when nothing needs renaming.
    bool plan() {
        const auto found = declarations(text_);
        for (const auto& [prefix, uri] : found) {
            const std::optional<std::string_view> wanted = conventional_prefix(uri);
            if (!wanted) continue;
            if (prefix.empty()) default_prefix_ = std::string(*wanted);
            else if (prefix != *wanted) renames_.try_emplace(std::string(prefix), std::string(*wanted));
        }
        // The default declaration becomes a prefixed one unless another declaration gives that
        // prefix already, which would declare it twice.
        for (const auto& [prefix, uri] : found)
            if (!prefix.empty() && default_prefix_ && conventional_prefix(uri) == *default_prefix_)
                declare_default_ = false;
        if (renames_.empty() && !default_prefix_) return false;
        // A conventional name bound elsewhere would collide with a prefix renamed to it.
        for (const auto& [prefix, uri] : found) {
            if (prefix.empty() || conventional_prefix(uri) || !is_conventional_name(prefix)) continue;
            if (renames_.contains(std::string(prefix))) continue;
            renames_.try_emplace(std::string(prefix), "_" + std::string(prefix));
        }
        return true;
    }

    std::string run() {
        out_.reserve(text_.size() + text_.size() / 8);
        while (i_ < text_.size()) {
            const std::size_t lt = text_.find('<', i_);
            if (lt == std::string_view::npos) break;
            copy_to(lt);
            const std::string_view rest = text_.substr(i_);
            if (rest.starts_with("<!--")) copy_past("-->", 4);
            else if (rest.starts_with("<![CDATA[")) copy_past("]]>", 9);
            else if (rest.starts_with("<?")) copy_past("?>", 2);
            else if (rest.starts_with("<!")) copy_past(">", 2);
            else if (rest.starts_with("</")) end_tag();
            else start_tag();
        }
        copy_to(text_.size());
        return std::move(out_);
    }

private:
    void copy_to(std::size_t end) {
        out_.append(text_.substr(i_, end - i_));
        i_ = end;
    }

    void copy_past(std::string_view terminator, std::size_t opener) {
        const std::size_t end = text_.find(terminator, i_ + opener);
        copy_to(end == std::string_view::npos ? text_.size() : end + terminator.size());
    }

    std::string_view take_name() {
        const std::size_t start = i_;
        while (i_ < text_.size() && !ends_name(text_[i_])) ++i_;
        return text_.substr(start, i_ - start);
    }

    void put_name(std::string_view name, bool element) {
        const std::size_t colon = name.find(':');
        if (colon == std::string_view::npos) {
            if (default_prefix_ && element) out_ += *default_prefix_ + ":";
            else if (default_prefix_ && declare_default_ && name == "xmlns") name = *default_prefix_, out_ += "xmlns:";
            out_ += name;
            return;
        }
        std::string_view prefix = name.substr(0, colon);
        std::string_view local = name.substr(colon);
        if (!element && prefix == "xmlns") {
            out_ += "xmlns:";
            prefix = local.substr(1);
            local = {};
        }
        const auto renamed = renames_.find(prefix);
        out_ += renamed == renames_.end() ? prefix : std::string_view(renamed->second);
        out_ += local;
    }

    void end_tag() {
        out_ += "</";
        i_ += 2;
        put_name(take_name(), true);
        copy_past(">", 0);
    }

    void start_tag() {
        out_ += '<';
        ++i_;
        put_name(take_name(), true);
        while (i_ < text_.size()) {
            const char c = text_[i_];
            if (c == '>') {
                out_ += c;
                ++i_;
                return;
            }
            if (c == '<') return;
            if (is_space(c) || c == '/' || c == '=') {
                out_ += c;
                ++i_;
                continue;
            }
            if (c == '"' || c == '\'') {
                const std::size_t close = text_.find(c, i_ + 1);
                copy_to(close == std::string_view::npos ? text_.size() : close + 1);
                continue;
            }
            put_name(take_name(), false);
        }
    }

    std::string_view text_;
    std::size_t i_ = 0;
    std::string out_;
    std::map<std::string, std::string, std::less<>> renames_;
    std::optional<std::string> default_prefix_;
    bool declare_default_ = true;
};

// The attributes of the tag whose name ends at `i`, their values as written; `i` moves past the
// tag. A tag cut off by the end of the text gives the attributes read so far.
std::vector<std::pair<std::string_view, std::string_view>> tag_attributes(std::string_view text, std::size_t& i) {
    std::vector<std::pair<std::string_view, std::string_view>> out;
    while (i < text.size() && text[i] != '>' && text[i] != '<') {
        if (is_space(text[i]) || text[i] == '/') {
            ++i;
            continue;
        }
        const std::size_t start = i;
        while (i < text.size() && !ends_name(text[i])) ++i;
        const std::string_view name = text.substr(start, i - start);
        while (i < text.size() && is_space(text[i])) ++i;
        if (i >= text.size() || text[i] != '=') {
            if (name.empty()) ++i;
            continue;
        }
        ++i;
        while (i < text.size() && is_space(text[i])) ++i;
        if (i >= text.size() || (text[i] != '"' && text[i] != '\'')) continue;
        const std::size_t close = text.find(text[i], i + 1);
        if (close == std::string_view::npos) return out;
        out.emplace_back(name, text.substr(i + 1, close - i - 1));
        i = close + 1;
    }
    return out;
}

// An attribute value with its predefined entities and character references resolved; a
// reference that names nothing stays as written.
std::string unescaped(std::string_view value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const std::size_t semi = value[i] == '&' ? value.find(';', i) : std::string_view::npos;
        if (semi == std::string_view::npos) {
            out += value[i];
            continue;
        }
        const std::string_view ref = value.substr(i + 1, semi - i - 1);
        std::optional<std::uint32_t> c;
        if (ref == "amp") c = '&';
        else if (ref == "lt") c = '<';
        else if (ref == "gt") c = '>';
        else if (ref == "quot") c = '"';
        else if (ref == "apos") c = '\'';
        else if (ref.size() > 1 && ref[0] == '#') {
            const bool hex = ref[1] == 'x';
            std::uint32_t n = 0;
            bool digits = ref.size() > (hex ? 2U : 1U);
            for (char d : ref.substr(hex ? 2 : 1)) {
                const int v = d >= '0' && d <= '9' ? d - '0'
                              : hex && d >= 'a' && d <= 'f' ? d - 'a' + 10
                              : hex && d >= 'A' && d <= 'F' ? d - 'A' + 10
                                                            : -1;
                if (v < 0 || n > 0x10FFFF) digits = false;
                if (!digits) break;
                n = n * (hex ? 16 : 10) + static_cast<std::uint32_t>(v);
            }
            if (digits && n > 0 && n <= 0x10FFFF && (n < 0xD800 || n > 0xDFFF)) c = n;
        }
        if (!c) {
            out += value[i];
            continue;
        }
        append_utf8(out, *c);
        i = semi;
    }
    return out;
}

bool has_type(std::string_view type, std::string_view name) {
    return type.size() > name.size() && type.ends_with(name) && type[type.size() - name.size() - 1] == '/';
}

}  // namespace

std::vector<PackageRelationship> read_package_relationships(std::string_view text) {
    std::vector<PackageRelationship> out;
    std::size_t i = 0;
    while ((i = text.find('<', i)) != std::string_view::npos) {
        const std::string_view rest = text.substr(i);
        std::string_view past;
        if (rest.starts_with("<!--")) past = "-->";
        else if (rest.starts_with("<![CDATA[")) past = "]]>";
        else if (rest.starts_with("<?")) past = "?>";
        if (!past.empty()) {
            const std::size_t end = text.find(past, i + 2);
            if (end == std::string_view::npos) break;
            i = end + past.size();
            continue;
        }
        if (rest.starts_with("<!") || rest.starts_with("</")) {
            ++i;
            continue;
        }
        ++i;
        const std::size_t start = i;
        while (i < text.size() && !ends_name(text[i])) ++i;
        const std::string_view name = text.substr(start, i - start);
        const std::size_t colon = name.rfind(':');
        const std::vector<std::pair<std::string_view, std::string_view>> attributes = tag_attributes(text, i);
        if ((colon == std::string_view::npos ? name : name.substr(colon + 1)) != "Relationship") continue;
        PackageRelationship relationship;
        bool has_target = false;
        for (const auto& [attribute, value] : attributes) {
            if (attribute == "Id") relationship.id = unescaped(value);
            else if (attribute == "Type") relationship.type = unescaped(value);
            else if (attribute == "TargetMode") relationship.external = unescaped(value) == "External";
            else if (attribute == "Target") relationship.target = unescaped(value), has_target = true;
        }
        if (has_target) out.push_back(std::move(relationship));
    }
    return out;
}

std::string relationships_part_name(std::string_view part) {
    const std::size_t slash = part.rfind('/');
    const std::string_view folder = slash == std::string_view::npos ? std::string_view() : part.substr(0, slash + 1);
    const std::string_view base = slash == std::string_view::npos ? part : part.substr(slash + 1);
    return std::string(folder) + "_rels/" + std::string(base) + ".rels";
}

std::string resolve_part_name(std::string_view source, std::string_view target) {
    std::vector<std::string_view> segments;
    auto add = [&](std::string_view path) {
        while (!path.empty()) {
            const std::size_t slash = path.find('/');
            const std::string_view segment = path.substr(0, slash);
            if (segment == "..") {
                if (!segments.empty()) segments.pop_back();
            } else if (!segment.empty() && segment != ".") {
                segments.push_back(segment);
            }
            if (slash == std::string_view::npos) break;
            path.remove_prefix(slash + 1);
        }
    };
    if (!target.starts_with('/')) {
        const std::size_t slash = source.rfind('/');
        if (slash != std::string_view::npos) add(source.substr(0, slash));
    }
    add(target);
    std::string out;
    for (std::size_t k = 0; k < segments.size(); ++k) {
        if (k) out += '/';
        out += segments[k];
    }
    return out;
}

std::optional<std::string> related_part(const std::vector<PackageRelationship>& relationships,
                                        std::string_view source, std::string_view type) {
    for (const PackageRelationship& r : relationships)
        if (!r.external && has_type(r.type, type)) return resolve_part_name(source, r.target);
    return std::nullopt;
}

std::string main_part_name(const std::optional<std::string>& root_relationships, std::string_view fallback,
                           const std::function<bool(std::string_view)>& has_part) {
    if (root_relationships)
        if (std::optional<std::string> main = related_part(read_package_relationships(*root_relationships), "",
                                                           "officeDocument"))
            if (has_part(*main) || !has_part(fallback)) return *main;
    return std::string(fallback);
}

std::optional<std::string> conventional_prefixes(std::string_view text) {
    PrefixRewrite rewrite(text);
    if (!rewrite.plan()) return std::nullopt;
    return rewrite.run();
}

}  // namespace tolvo::ooxml
