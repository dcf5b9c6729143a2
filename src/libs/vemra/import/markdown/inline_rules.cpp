#include "libs/vemra/import/markdown/inline_rules.h"

#include "libs/vemra/import/builders.h"
#include "unicode/properties.h"
#include "unicode/utf8_text.h"

namespace tolvo::vemra {

std::optional<std::size_t> StarClosers::find(std::size_t width, std::size_t from) {
    Answer& answer = answers_[width - 1];
    if (!answer.known || from < answer.start || (answer.found && *answer.found < from)) {
        answer = {true, from, scan(width, from)};
    }
    return answer.found;
}

std::optional<std::size_t> StarClosers::scan(std::size_t width, std::size_t from) const {
    std::size_t run = 0;
    for (std::size_t j = from; j < chars_.size(); ++j) {
        run = chars_[j] == U'*' ? run + 1 : 0;
        if (run < width) continue;
        std::size_t at = j + 1 - width;
        if (at == 0 || is_white_space(chars_[at - 1])) continue;
        if (width == 1 && (chars_[at - 1] == U'*' || (j + 1 < chars_.size() && chars_[j + 1] == U'*'))) continue;
        return at;
    }
    return std::nullopt;
}

std::u32string_view trim_chars(std::u32string_view chars) {
    while (!chars.empty() && is_white_space(chars.front())) chars.remove_prefix(1);
    while (!chars.empty() && is_white_space(chars.back())) chars.remove_suffix(1);
    return chars;
}

std::optional<std::size_t> find_delimiter(DelimiterCache& cache, std::u32string_view delimiter, std::size_t from) {
    ClosingDelimiter found = cache.find(delimiter, from);
    return found.found ? std::optional(found.position) : std::nullopt;
}

void InlineRun::add_char(char32_t c) { append_utf8(pending_, c); }

void InlineRun::add_chars(std::u32string_view chars) { append_utf8_text(pending_, chars); }

void InlineRun::add(EndoNode node) {
    flush();
    nodes_.push_back(std::move(node));
}

void InlineRun::add_all(std::vector<EndoNode> nodes) {
    flush();
    append_endo_nodes(nodes_, std::move(nodes));
}

void InlineRun::add_labelled_link(std::vector<EndoNode> label, std::string url) {
    add_all(std::move(label));
    add(EndoNode{endo::Text{" ("}});
    add(make_link_sim(std::move(url)));
    add(EndoNode{endo::Text{")"}});
}

std::vector<EndoNode> InlineRun::finish() {
    flush();
    return std::move(nodes_);
}

void InlineRun::flush() {
    if (!pending_.empty()) nodes_.push_back(EndoNode{endo::Text{std::move(pending_)}});
    pending_.clear();
}

}  // namespace tolvo::vemra
