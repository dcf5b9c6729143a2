#include "libs/plexadon/bond_file.h"

#include <system_error>

#include "core/io/read_file.h"
#include "core/text/white_space.h"
#include "libs/plexadon/read_text.h"
#include "unicode/utf8_text.h"

namespace tolvo::plexadon {
namespace fs = std::filesystem;
namespace {

std::vector<std::string_view> split_words(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t space = white_space_prefix(text.substr(i));
        if (space) {
            i += space;
            continue;
        }
        const std::size_t start = i;
        while (i < text.size() && white_space_prefix(text.substr(i)) == 0) {
            std::size_t step = i;
            next_code_point(text, step);
            i = step;
        }
        words.push_back(text.substr(start, i - start));
    }
    return words;
}

// Whether `inner` lies below the folder `root` (both canonical).
bool lies_below(const fs::path& root, const fs::path& inner) {
    auto r = root.begin();
    auto i = inner.begin();
    for (; r != root.end(); ++r, ++i) {
        if (i == inner.end() || *r != *i) return false;
    }
    return i != inner.end();
}

struct LineFailure {
    std::string message;
};

std::expected<void, LineFailure> read_cldr_line(std::string_view after, BondSet& set) {
    const std::vector<std::string_view> words = split_words(after);
    if (words.empty() || words.size() > 2)
        return std::unexpected(LineFailure{"#!cldr takes a language tag and an optional release: #!cldr en 48.2"});
    std::optional<std::string_view> release;
    if (words.size() == 2) release = words[1];
    auto list = cldr_bonds(words[0], release);
    if (!list) return std::unexpected(LineFailure{list.error()});
    set.merge(*list);
    return {};
}

std::expected<void, LineFailure> read_include_line(std::string_view path, IncludeContext& context, BondSet& set) {
    const std::string written(path);
    if (!context.base)
        return std::unexpected(LineFailure{"#!include needs a file to resolve against; load the .nodix from a path"});
    std::error_code ec;
    const fs::path joined = *context.base / fs::path(written);
    const fs::path canonical = fs::canonical(joined, ec);
    if (ec) return std::unexpected(LineFailure{"#!include " + written + ": " + system_error_text(ec.value())});
    // An include reaches no further than the folder of the outermost bond
    // file, so a file from elsewhere cannot make it read (and quote) others.
    const fs::path root = context.stack.empty() ? *context.base : context.stack.front().parent_path();
    if (!lies_below(root, canonical))
        return std::unexpected(LineFailure{"#!include " + written + ": outside the folder of the bond file"});
    for (const fs::path& open : context.stack)
        if (open == canonical)
            return std::unexpected(LineFailure{"#!include " + written + ": include cycle through " + canonical.string()});
    auto text = read_bond_text(canonical);
    if (!text) return std::unexpected(LineFailure{"#!include " + written + ": " + text.error()});
    IncludeContext inner{canonical.parent_path(), context.stack};
    inner.stack.push_back(canonical);
    auto included = parse_bond_file(*text, inner);
    if (!included) return std::unexpected(LineFailure{"#!include " + written + ": " + included.error().shown()});
    set.merge(*included);
    return {};
}

std::expected<void, LineFailure> read_directive(std::string_view rest, IncludeContext& context, BondSet& set) {
    if (rest.starts_with("cldr ")) return read_cldr_line(rest.substr(5), set);
    if (rest.starts_with("include ")) return read_include_line(trim_white_space(rest.substr(8)), context, set);
    return std::unexpected(
        LineFailure{"unknown directive #!" + std::string(rest) + " (have: #!cldr TAG [VERSION], #!include PATH)"});
}

std::expected<void, LineFailure> read_pattern_line(std::string_view line, BondSet& set) {
    std::string pattern;
    std::size_t i = 1;
    bool closed = false;
    while (i < line.size()) {
        const char c = line[i];
        if (c == '\\') {
            if (i + 1 >= line.size()) break;
            if (line[i + 1] != '/') pattern += '\\';
            pattern += line[i + 1];
            i += 2;
            continue;
        }
        if (c == '/') {
            closed = true;
            ++i;
            break;
        }
        pattern += c;
        ++i;
    }
    if (!closed) return std::unexpected(LineFailure{"unclosed /regex/"});
    const std::size_t flags_start = i;
    while (i < line.size() && line[i] == 'i') ++i;
    const std::string_view flags = line.substr(flags_start, i - flags_start);
    const std::string_view after = trim_white_space(line.substr(i));
    if (!after.empty() && after.front() != '#')
        return std::unexpected(
            LineFailure{"after the /regex/ only the flag `i` or a # comment may follow, not " + std::string(after)});
    RegexOptions options;
    options.caseless = !flags.empty();
    auto regex = Regex::compile(pattern, options);
    if (!regex) return std::unexpected(LineFailure{"bad regex: " + regex.error()});
    std::string source = "/" + pattern + "/" + std::string(flags);
    set.add_pattern(PatternBond{std::move(source), std::move(pattern), options.caseless, std::move(*regex)});
    return {};
}

void read_literal_line(std::string_view line, BondSet& set) {
    const std::size_t comment = line.find("  #");
    if (comment != std::string_view::npos) line = line.substr(0, comment);
    set.add_literal(std::string(trim_trailing_white_space(line)));
}

}  // namespace

std::expected<BondSet, ParseError> parse_bond_file(std::string_view text, IncludeContext& context) {
    BondSet set;
    std::size_t number = 0;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view raw = text.substr(start, end - start);
        if (raw.ends_with('\r') && end < text.size()) raw.remove_suffix(1);
        ++number;
        start = end + 1;
        const std::string_view line = trim_white_space(raw);
        if (line.empty()) continue;
        std::expected<void, LineFailure> done;
        if (line.starts_with("#!")) {
            done = read_directive(trim_white_space(line.substr(2)), context, set);
        } else if (line.front() == '#') {
            continue;
        } else if (line.front() == '/') {
            done = read_pattern_line(line, set);
        } else {
            read_literal_line(line, set);
        }
        if (!done) return std::unexpected(ParseError{number, std::move(done.error().message)});
    }
    set.rebuild_pattern_set();
    return set;
}

std::expected<BondSet, std::string> load_bond_file(const std::string& path) {
    auto text = read_bond_text(path);
    if (!text) return std::unexpected(text.error());
    std::error_code ec;
    const fs::path canonical = fs::canonical(fs::path(path), ec);
    if (ec) return std::unexpected(system_error_text(ec.value()));
    IncludeContext context{canonical.parent_path(), {canonical}};
    auto set = parse_bond_file(*text, context);
    if (!set) return std::unexpected(set.error().shown());
    return std::move(*set);
}

}  // namespace tolvo::plexadon
