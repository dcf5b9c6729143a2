#include "text/readers/conllu/parse.h"

#include <array>
#include <charconv>

#include "core/syntax/token.h"
#include "core/text/ascii_case.h"
#include "core/text/white_space.h"

namespace tolvo {
namespace {

constexpr std::array<std::string_view, 10> kStandard{"ID",    "FORM", "LEMMA",  "UPOS", "XPOS",
                                                     "FEATS", "HEAD", "DEPREL", "DEPS", "MISC"};

std::string* standard_field(ConlluToken& t, std::size_t index) {
    std::array<std::string*, 10> fields{&t.id,   &t.form, &t.lemma,  &t.upos, &t.xpos,
                                        &t.feats, &t.head, &t.deprel, &t.deps, &t.misc};
    return fields[index];
}

// A column of the list: its standard member, or an extra name.
struct Column {
    int standard = -1;
    std::string extra_name;
};

std::vector<Column> columns_of(const std::vector<std::string_view>& names) {
    std::vector<Column> columns;
    columns.reserve(names.size());
    for (const std::string_view name : names) {
        Column c;
        std::string upper(name);
        for (char& ch : upper)
            if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
        for (std::size_t i = 0; i < kStandard.size(); ++i)
            if (upper == kStandard[i]) c.standard = static_cast<int>(i);
        if (c.standard < 0) {
            c.extra_name = std::string(name);
            for (char& ch : c.extra_name)
                if (ch == ':') ch = '-';
        }
        columns.push_back(std::move(c));
    }
    return columns;
}

std::vector<Column> default_columns() {
    return columns_of(std::vector<std::string_view>(kStandard.begin(), kStandard.end()));
}

std::vector<std::string_view> split_blanks(std::string_view text) {
    std::vector<std::string_view> names;
    std::size_t i = 0;
    while (i < text.size()) {
        if (const std::size_t blank = white_space_prefix(text.substr(i))) {
            i += blank;
            continue;
        }
        const std::size_t start = i;
        while (i < text.size() && white_space_prefix(text.substr(i)) == 0) ++i;
        names.push_back(text.substr(start, i - start));
    }
    return names;
}

// Digits with an optional leading "+", within 32 bits.
std::optional<std::uint32_t> id_number(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    for (const char c : text)
        if (c < '0' || c > '9') return std::nullopt;
    std::uint32_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::string line_error(std::size_t line, std::string_view what) {
    return "CoNLL-U line " + std::to_string(line) + ": " + std::string(what);
}

// "newdoc id = X" and its shorter shapes; the text after the marker's name.
ConlluMarker marker_of(std::string_view rest) {
    rest = trim_white_space(rest);
    if (rest.starts_with("id")) rest = trim_white_space(rest.substr(2));
    if (!rest.starts_with('=')) return {};
    return ConlluMarker{std::string(trim_white_space(rest.substr(1)))};
}

struct ConlluReader {
    ConlluDocument doc;
    ConlluSentence pending;
    std::vector<Column> columns = default_columns();

    void end_sentence() {
        if (pending.tokens.empty()) return;
        doc.sentences.push_back(std::move(pending));
        pending = {};
    }

    void comment(std::string_view c) {
        if (c.size() > 5 && c.starts_with("newdoc")) {
            pending.newdoc = marker_of(c.substr(6));
        } else if (c.size() > 5 && c.starts_with("newpar")) {
            pending.newpar = marker_of(c.substr(6));
        } else if (const std::size_t eq = c.find('='); eq != std::string_view::npos) {
            const std::string_view key = trim_white_space(c.substr(0, eq));
            const std::string_view value = trim_white_space(c.substr(eq + 1));
            if (key.starts_with("global.")) {
                if (key == "global.columns") columns = columns_of(split_blanks(value));
                doc.globals.emplace_back(std::string(key.substr(7)), std::string(value));
            } else {
                pending.comments.emplace_back(std::string(key), std::string(value));
            }
        }
    }

    std::optional<std::string> token_line(std::string_view line, std::size_t number) {
        std::vector<std::string_view> fields;
        for (std::size_t start = 0;;) {
            const std::size_t tab = line.find('\t', start);
            fields.push_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
            if (tab == std::string_view::npos) break;
            start = tab + 1;
        }
        if (fields.size() < 2) return line_error(number, "expected tab-separated columns");
        ConlluToken t;
        for (std::size_t i = 0; i < columns.size(); ++i) {
            const std::string_view field = i < fields.size() ? fields[i] : std::string_view("_");
            if (columns[i].standard >= 0)
                standard_field(t, static_cast<std::size_t>(columns[i].standard))->assign(field);
            else if (!field.empty() && field != "_")
                t.extra.emplace_back(columns[i].extra_name, std::string(field));
        }
        if (t.id.empty()) return line_error(number, "no token id");
        if (const std::size_t dash = t.id.find('-'); dash != std::string::npos) {
            const auto start = id_number(std::string_view(t.id).substr(0, dash));
            const auto end = id_number(std::string_view(t.id).substr(dash + 1));
            if (!start || !end || *end < *start)
                return line_error(number, "malformed multiword range " + debug_quote_text(t.id));
            t.range = std::pair{*start, *end};
            t.number = *start;
        } else if (const std::size_t dot = t.id.find('.'); dot != std::string::npos) {
            const auto n = id_number(std::string_view(t.id).substr(0, dot));
            if (!n) return line_error(number, "malformed empty-node id " + debug_quote_text(t.id));
            t.number = *n;
            t.empty = true;
        } else {
            const auto n = id_number(t.id);
            if (!n) return line_error(number, "malformed token id " + debug_quote_text(t.id));
            t.number = *n;
        }
        pending.tokens.push_back(std::move(t));
        return std::nullopt;
    }
};

}  // namespace

std::expected<ConlluDocument, std::string> parse_conllu(std::string_view text) {
    ConlluReader reader;
    std::size_t number = 0;
    while (!text.empty()) {
        const std::size_t cut = text.find('\n');
        std::string_view line = text.substr(0, cut);
        text.remove_prefix(cut == std::string_view::npos ? text.size() : cut + 1);
        ++number;
        while (line.ends_with('\r')) line.remove_suffix(1);
        if (trim_white_space(line).empty()) {
            reader.end_sentence();
        } else if (line.front() == '#') {
            reader.comment(trim_white_space(line.substr(1)));
        } else if (std::optional<std::string> error = reader.token_line(line, number)) {
            return std::unexpected(std::move(*error));
        }
    }
    reader.end_sentence();
    return std::move(reader.doc);
}

std::vector<std::pair<std::string_view, std::string_view>> conllu_pairs(std::string_view column) {
    std::vector<std::pair<std::string_view, std::string_view>> pairs;
    if (column.empty() || column == "_") return pairs;
    for (std::size_t start = 0;;) {
        const std::size_t bar = column.find('|', start);
        const std::string_view part =
            column.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start);
        const std::size_t eq = part.find('=');
        if (eq == std::string_view::npos)
            pairs.emplace_back(part, std::string_view());
        else
            pairs.emplace_back(part.substr(0, eq), part.substr(eq + 1));
        if (bar == std::string_view::npos) break;
        start = bar + 1;
    }
    return pairs;
}

bool conllu_no_space_after(std::string_view misc) {
    for (const auto& [key, value] : conllu_pairs(misc)) {
        if (value == "No" && ascii_equal_ignoring_case(key, "SpaceAfter")) return true;
    }
    return false;
}

}  // namespace tolvo
