#include <algorithm>
#include <utility>

#include "core/text/white_space.h"
#include "libs/vemra/import/builders.h"
#include "libs/vemra/import/delimiters.h"
#include "libs/vemra/import/djot/djot.h"
#include "libs/vemra/import/inline.h"
#include "libs/vemra/import/nesting.h"
#include "libs/vemra/text/helpers.h"
#include "unicode/properties.h"
#include "unicode/utf8_text.h"

namespace tolvo::vemra {
namespace {

// The reference definitions of the document being imported on this thread.
thread_local DjotReferencesScope* current_references = nullptr;

bool is_uri_scheme_start(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A URI scheme, ":" and at least one character, with no white space or "<".
bool is_autolink(std::u32string_view text) {
    if (text.empty() || !is_uri_scheme_start(text.front())) return false;
    std::size_t colon = 1;
    while (colon < text.size() && text[colon] != ':') {
        char32_t c = text[colon];
        if (!is_ascii_alnum(c) && c != '+' && c != '-' && c != '.') return false;
        ++colon;
    }
    if (colon + 1 >= text.size()) return false;
    for (char32_t c : text) {
        if (is_white_space(c) || c == '<') return false;
    }
    return true;
}

// One call's walk over the characters.
struct DjotInline {
    explicit DjotInline(std::string_view text) : chars(code_points(text)) {}

    std::u32string chars;
    DelimiterCache cache{chars};
    DelimiterPairs parens{chars, U'(', U')'};
    InlineOutput out;

    std::u32string_view between(std::size_t from, std::size_t to) const {
        return std::u32string_view(chars).substr(from, to - from);
    }

    void emit(EndoNode node) { out.emit(std::move(node)); }

    std::expected<std::size_t, VemraError> emphasis(std::size_t i) {
        if (!emphasis_can_open(chars, i)) return 0;
        ClosingDelimiter closer = cache.find_closer(chars[i], i + 1);
        if (!closer.found) return 0;
        auto inner = parse_djot_inline(utf8_text(between(i + 1, closer.position)));
        if (!inner) return std::unexpected(std::move(inner.error()));
        emit(EndoNode{endo::SimSpan{utf8_text(std::u32string(1, chars[i])), std::move(*inner), {}, std::nullopt, 1}});
        return closer.position + 1;
    }

    // "<scheme:rest>" links to itself; "<name@host>" shows the address and
    // links to "mailto:" it.
    std::size_t autolink(std::size_t i) {
        ClosingDelimiter end = cache.find(U">", i + 1);
        if (!end.found) return 0;
        const std::u32string_view target = between(i + 1, end.position);
        if (is_autolink(target)) {
            emit(make_link_sim(utf8_text(target)));
        } else if (is_email_autolink(target)) {
            emit_labelled_link({EndoNode{endo::Text{utf8_text(target)}}}, "mailto:" + utf8_text(target));
        } else {
            return 0;
        }
        return end.position + 1;
    }

    // The label's nodes, " (", the link sim of the URL and ")".
    void emit_labelled_link(std::vector<EndoNode> label, std::string url) {
        for (EndoNode& node : label) emit(std::move(node));
        emit(EndoNode{endo::Text{" ("}});
        emit(make_link_sim(std::move(url)));
        emit(EndoNode{endo::Text{")"}});
    }

    // "[^label]"; a label may hold white space, each run of it read as one
    // space, as its definition's is.
    std::size_t footnote_reference(std::size_t i) {
        ClosingDelimiter end = cache.find(U"]", i + 2);
        if (!end.found || end.position == i + 2) return 0;
        for (char32_t c : between(i + 2, end.position)) {
            if (c == '[') return 0;
        }
        emit(EndoNode{endo::Deixis{"^", collapse_white_space(utf8_text(between(i + 2, end.position))), {}, std::nullopt}});
        return end.position + 1;
    }

    // "[text][label]", or "[text][]" with the text as its label: the URL of
    // the document's definition of that label; without one, the text.
    std::expected<std::size_t, VemraError> reference_link(std::size_t i, std::size_t label_end) {
        ClosingDelimiter reference_end = cache.find(U"]", label_end + 2);
        if (!reference_end.found) return 0;
        std::string label = utf8_text(between(i + 1, label_end));
        std::string reference = utf8_text(between(label_end + 2, reference_end.position));
        std::string url = djot_reference_url(reference.empty() ? label : reference);
        auto label_nodes = parse_djot_inline(label);
        if (!label_nodes) return std::unexpected(std::move(label_nodes.error()));
        if (url.empty()) {
            for (EndoNode& node : *label_nodes) emit(std::move(node));
        } else if (trim_white_space(label) == url) {
            emit(make_link_sim(std::move(url)));
        } else {
            emit_labelled_link(std::move(*label_nodes), std::move(url));
        }
        return reference_end.position + 1;
    }

    std::expected<std::size_t, VemraError> link(std::size_t i) {
        if (i > 0 && chars[i - 1] == '!') return 0;
        ClosingDelimiter label_end = cache.find(U"]", i + 1);
        if (label_end.found && label_end.position + 1 < chars.size() && chars[label_end.position + 1] == '[') {
            return reference_link(i, label_end.position);
        }
        if (!label_end.found || label_end.position + 1 >= chars.size() || chars[label_end.position + 1] != '(') return 0;
        // Parentheses inside the URL pair ("b_(c)"); an unpaired "(" runs to
        // the first ")".
        ClosingDelimiter url_end{false, chars.size()};
        if (auto paired = parens.closing(label_end.position + 1)) url_end = {true, *paired};
        else url_end = cache.find(U")", label_end.position + 2);
        if (!url_end.found) return 0;
        std::string label = utf8_text(between(i + 1, label_end.position));
        std::string url(trim_white_space(utf8_text(between(label_end.position + 2, url_end.position))));
        auto label_nodes = parse_djot_inline(label);
        if (!label_nodes) return std::unexpected(std::move(label_nodes.error()));
        std::string_view shown = trim_white_space(label);
        if (url.empty()) {
            for (EndoNode& node : *label_nodes) emit(std::move(node));
        } else if (shown.empty() || shown == url) {
            emit(make_link_sim(std::move(url)));
        } else {
            emit_labelled_link(std::move(*label_nodes), std::move(url));
        }
        return url_end.position + 1;
    }

    // A code span; one followed by "{=format}" is raw content for that
    // format alone, no text.
    std::size_t code(std::size_t i) {
        ClosingDelimiter end = cache.find(U"`", i + 1);
        if (!end.found) return 0;
        const std::size_t after = end.position + 1;
        if (between(after, std::min(after + 2, chars.size())) == U"{=") {
            ClosingDelimiter brace = cache.find(U"}", after + 2);
            if (brace.found) return brace.position + 1;
        }
        emit(EndoNode{endo::Verbatim{utf8_text(between(i + 1, end.position)), {}, std::nullopt}});
        return after;
    }

    // A backslash before ASCII punctuation makes that character ordinary.
    std::size_t escape(std::size_t i) {
        if (i + 1 >= chars.size() || !is_ascii_punctuation(chars[i + 1])) return 0;
        out.plain(chars[i + 1]);
        return i + 2;
    }

    // The position after the construct that starts at `i`, or 0 when the
    // character there is ordinary.
    std::expected<std::size_t, VemraError> construct(std::size_t i) {
        char32_t c = chars[i];
        bool next_is_caret = i + 1 < chars.size() && chars[i + 1] == '^';
        if (c == '*' || c == '_') return emphasis(i);
        if (c == '<') return autolink(i);
        if (c == '[') return next_is_caret ? footnote_reference(i) : link(i);
        if (c == '`') return code(i);
        if (c == '\\') return escape(i);
        return 0;
    }
};

}  // namespace

DjotReferencesScope::DjotReferencesScope(std::vector<std::pair<std::string, std::string>> given)
    : references(std::move(given)), outer_(current_references) {
    current_references = this;
}

DjotReferencesScope::~DjotReferencesScope() { current_references = outer_; }

bool djot_references_known() { return current_references != nullptr; }

std::string djot_reference_label(std::string_view label) { return collapse_white_space(trim_white_space(label)); }

std::string djot_reference_url(std::string_view label) {
    if (!current_references) return {};
    const std::string key = djot_reference_label(label);
    for (const auto& [name, url] : current_references->references) {
        if (name == key) return url;
    }
    return {};
}

std::expected<std::vector<EndoNode>, VemraError> parse_djot_inline(std::string_view text) {
    NestingGuard guard;
    if (!guard.entered()) return std::unexpected(nesting_error(Importer::Djot));
    DjotInline walk(text);
    return walk_inline(walk);
}

std::expected<void, VemraError> flush_djot_paragraph(std::vector<std::string>& pending, std::vector<ParaNode>& blocks) {
    return flush_paragraph(pending, blocks, parse_djot_inline);
}

}  // namespace tolvo::vemra
