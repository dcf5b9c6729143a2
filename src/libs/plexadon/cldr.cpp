#include <cstdlib>

#include "libs/plexadon/bond_file.h"
#include "libs/plexadon/builtin_lists.h"
#include "libs/plexadon/read_text.h"

namespace tolvo::plexadon {
namespace {

constexpr std::string_view kBuiltinTags[] = {"de", "en", "es", "fr", "it", "pt", "ru"};

bool is_lower(char c) { return c >= 'a' && c <= 'z'; }
bool is_alnum(char c) { return is_lower(c) || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// [a-z]{2,3}(-[A-Za-z0-9]{1,8})*: a tag names a file in the cache, so it
// holds no separator or dot that could lead out of it.
bool is_language_tag(std::string_view tag) {
    std::size_t i = 0;
    while (i < tag.size() && is_lower(tag[i])) ++i;
    if (i < 2 || i > 3) return false;
    while (i < tag.size()) {
        if (tag[i] != '-') return false;
        const std::size_t start = ++i;
        while (i < tag.size() && is_alnum(tag[i])) ++i;
        if (i == start || i - start > 8) return false;
    }
    return true;
}

// [0-9]+(\.[0-9]+)*
bool is_release(std::string_view release) {
    std::size_t i = 0;
    for (;;) {
        const std::size_t start = i;
        while (i < release.size() && is_digit(release[i])) ++i;
        if (i == start) return false;
        if (i == release.size()) return true;
        if (release[i] != '.') return false;
        ++i;
    }
}

std::string builtin_tags_joined() {
    std::string out;
    for (std::string_view tag : kBuiltinTags) {
        if (!out.empty()) out += ", ";
        out += tag;
    }
    return out;
}

BondSet parse_list(std::string_view text) {
    IncludeContext context;
    auto set = parse_bond_file(text, context);
    // The built-in lists hold literals only and always parse.
    return set ? std::move(*set) : BondSet{};
}

}  // namespace

std::optional<std::filesystem::path> bond_cache_dir() {
    std::filesystem::path dir;
    if (const char* xdg = std::getenv("XDG_CACHE_HOME")) {
        dir = xdg;
    } else if (const char* home = std::getenv("HOME")) {
        dir = std::filesystem::path(home) / ".cache";
    } else {
        return std::nullopt;
    }
    return dir / "plexadon" / "cldr";
}

std::expected<BondSet, std::string> cldr_bonds(std::string_view tag, std::optional<std::string_view> release) {
    if (!release || *release == kBuiltinRelease) {
        const std::optional<std::string_view> list = builtin_list(tag);
        if (!list)
            return std::unexpected("no CLDR list for " + std::string(tag) + " (CLDR " + std::string(kBuiltinRelease) +
                                   " has: " + builtin_tags_joined() + ")");
        return parse_list(*list);
    }
    if (!is_language_tag(tag) || !is_release(*release)) return std::unexpected("no CLDR list for " + std::string(tag));
    const std::optional<std::filesystem::path> cache = bond_cache_dir();
    if (!cache) return std::unexpected(std::string("no cache directory (set HOME or XDG_CACHE_HOME)"));
    const std::filesystem::path file = *cache / std::string(*release) / (std::string(tag) + ".nodix");
    auto text = read_bond_text(file);
    if (!text)
        return std::unexpected("CLDR " + std::string(*release) + " is not the release this plexadon ships (" +
                               std::string(kBuiltinRelease) + ") and is not in the cache (" + file.string() +
                               "); run `nodix cldr get " + std::string(*release) + "`");
    IncludeContext context;
    auto set = parse_bond_file(*text, context);
    if (!set) return std::unexpected(file.string() + ": " + set.error().shown());
    return std::move(*set);
}

}  // namespace tolvo::plexadon
