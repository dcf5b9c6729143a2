// The inline rules of the reStructuredText importer, over the characters of a text.
#include <algorithm>
#include <optional>
#include <string>

#include "core/text/ascii_case.h"
#include "core/text/white_space.h"

#include "libs/vemra/import/builders.h"
#include "libs/vemra/import/delimiters.h"
#include "libs/vemra/import/markdown/inline_rules.h"
#include "libs/vemra/import/rst/rst.h"
#include "libs/vemra/nodes/nodes.h"
#include "unicode/properties.h"
#include "unicode/utf8_text.h"

namespace tolvo::vemra {
namespace {

// The targets of the document being imported on this thread.
thread_local RstTargetsScope* current_targets = nullptr;

// A reference name as targets are found by it: lower case, white space runs
// made one space.
std::string normalised_name(std::string_view name) {
    std::string out;
    bool gap = false;
    for (char c : trim_white_space(name)) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
            gap = true;
            continue;
        }
        if (gap) out += ' ';
        gap = false;
        out += c;
    }
    return ascii_lower(out);
}

// The URL a named reference leads to, through targets that name another
// target ("`b`_"); empty for an internal target, none when no target has
// the name.
std::optional<std::string> named_target_url(const RstTargets& targets, std::string name) {
    for (int hops = 0; hops < 8; ++hops) {
        const auto found = std::ranges::find(targets.named, name, &std::pair<std::string, std::string>::first);
        if (found == targets.named.end()) return std::nullopt;
        std::string_view url = found->second;
        if (!url.ends_with('_')) return found->second;
        url.remove_suffix(1);
        if (url.starts_with('`') && url.ends_with('`') && url.size() >= 2) url = url.substr(1, url.size() - 2);
        name = normalised_name(url);
    }
    return std::nullopt;
}

bool has_white_space(std::u32string_view chars) {
    for (char32_t c : chars) {
        if (is_white_space(c)) return true;
    }
    return false;
}

bool is_mailbox_char(char32_t c) {
    return is_ascii_alnum(c) || c == U'.' || c == U'_' || c == U'%' || c == U'+' || c == U'-';
}

// Inline markup starts the text or follows white space or an opening mark.
bool may_start_markup(std::u32string_view chars, std::size_t i) {
    if (i == 0) return true;
    const char32_t before = chars[i - 1];
    return is_white_space(before) || std::u32string_view(U"'\"<([{-/").find(before) != std::u32string_view::npos;
}

class RstInline : public InlineWalk<RstInline> {
public:
    using InlineWalk::InlineWalk;

    // Reads what starts at `i`; the position after it.
    std::size_t step(std::size_t i) {
        char32_t c = chars_[i];
        bool doubled = i + 1 < chars_.size() && chars_[i + 1] == c;
        std::optional<std::size_t> next;
        if (c == U'*') next = emphasis(i, doubled ? 2 : 1);
        if (c == U'[' && i + 1 < chars_.size() && chars_[i + 1] == U'#') next = footnote_reference(i);
        if (c == U'`') next = doubled ? literal(i) : interpreted_or_reference(i);
        if (c == U':') next = interpreted(i);
        if (!next && (c == U'h' || c == U'f' || c == U'm')) next = standalone_uri(i);
        if (!next && is_mailbox_char(c) && c != U'.' && (i == 0 || !is_mailbox_char(chars_[i - 1]))) next = email(i);
        return next ? *next : plain(i);
    }

private:
    // ":role:`text`": the text as written; what a role does with it is the
    // role's business (a class name, a cross-reference, a formula).
    std::optional<std::size_t> interpreted(std::size_t i) {
        if (!may_start_markup(chars_, i)) return std::nullopt;
        std::size_t k = i + 1;
        // Letters and digits, single "-", "_", ".", ":" or "+" inside.
        while (k < chars_.size() && (is_ascii_alnum(chars_[k]) ||
                                     (k > i + 1 && std::u32string_view(U"-_.:+").find(chars_[k]) !=
                                                       std::u32string_view::npos &&
                                      k + 1 < chars_.size() && is_ascii_alnum(chars_[k + 1])))) {
            ++k;
        }
        if (k == i + 1 || k + 2 >= chars_.size() || chars_[k] != U':' || chars_[k + 1] != U'`' ||
            is_white_space(chars_[k + 2]) || chars_[k + 2] == U'`') {
            return std::nullopt;
        }
        auto close = search(U"`", k + 2);
        if (!close || is_white_space(chars_[*close - 1])) return std::nullopt;
        out_.add(EndoNode{endo::Text{utf8_text(chars_.substr(k + 2, *close - k - 2))}});
        return *close + 1;
    }

    // A standalone URI "http://…", "https://…", "ftp://…" or "mailto:…" where
    // markup may start: the characters a URI holds, up to the last letter,
    // digit or one of "_~*/=+", so that the sentence's punctuation and a
    // closing bracket stay out of it.
    std::optional<std::size_t> standalone_uri(std::size_t i) {
        if (!may_start_markup(chars_, i)) return std::nullopt;
        std::size_t path = 0;
        for (std::u32string_view scheme : {U"http://", U"https://", U"ftp://", U"mailto:"}) {
            if (chars_.substr(i).starts_with(scheme)) path = i + scheme.size();
        }
        if (path == 0) return std::nullopt;
        std::size_t end = path;
        for (std::size_t k = path; k < chars_.size() && (is_ascii_alnum(chars_[k]) ||
                                                         std::u32string_view(U"-_.!~*'()[];/:@&=+$,%?#")
                                                                 .find(chars_[k]) != std::u32string_view::npos);
             ++k) {
            if (is_ascii_alnum(chars_[k]) || std::u32string_view(U"_~*/=+").find(chars_[k]) != std::u32string_view::npos) {
                end = k + 1;
            }
        }
        if (end == path) return std::nullopt;
        out_.add(make_link_sim(utf8_text(chars_.substr(i, end - i))));
        return end;
    }

    // A standalone e-mail address "name@host.domain", linked as "mailto:".
    std::optional<std::size_t> email(std::size_t i) {
        std::size_t at = i;
        while (at < chars_.size() && is_mailbox_char(chars_[at])) ++at;
        if (at == i || at >= chars_.size() || chars_[at] != U'@' || chars_[at - 1] == U'.') return std::nullopt;
        std::size_t end = at + 1;
        std::size_t dots = 0;
        for (std::size_t k = end; k < chars_.size(); ++k) {
            const char32_t c = chars_[k];
            if (is_ascii_alnum(c) || c == U'-') {
                end = k + 1;
            } else if (c == U'.' && k > at + 1 && k + 1 < chars_.size() && is_ascii_alnum(chars_[k + 1]) &&
                       chars_[k - 1] != U'.') {
                ++dots;
            } else {
                break;
            }
        }
        if (dots == 0 || end == at + 1) return std::nullopt;
        std::string address = utf8_text(chars_.substr(i, end - i));
        out_.add_labelled_link({EndoNode{endo::Text{address}}}, "mailto:" + address);
        return end;
    }

    std::optional<std::size_t> emphasis(std::size_t i, std::size_t width) {
        std::size_t body = i + width;
        if (body >= chars_.size() || is_white_space(chars_[body])) return std::nullopt;
        auto close = closers_.find(width, body);
        if (!close) return std::nullopt;
        out_.add_all(single_endo_sim(width == 2 ? "**" : "*", RstInline(chars_.substr(body, *close - body)).run(), {}));
        return *close + width;
    }

    std::optional<std::size_t> footnote_reference(std::size_t i) {
        auto close = search(U"]_", i + 2);
        if (!close) return std::nullopt;
        out_.add(EndoNode{endo::Deixis{"^", utf8_text(chars_.substr(i + 2, *close - i - 2)), {}, std::nullopt}});
        return *close + 2;
    }

    std::optional<std::size_t> literal(std::size_t i) {
        auto close = search(U"``", i + 2);
        if (!close) return std::nullopt;
        out_.add(EndoNode{endo::Verbatim{utf8_text(chars_.substr(i + 2, *close - i - 2)), {}, std::nullopt}});
        return *close + 2;
    }

    // "`text`_" and "`text`__" lead to the target of that name or to the
    // next anonymous target, and stay as written without one; "`text`"
    // alone (or with a role after it) is interpreted text of the default
    // role, a title: its text.
    std::optional<std::size_t> interpreted_or_reference(std::size_t i) {
        if (auto embedded = reference(i)) return embedded;
        if (!may_start_markup(chars_, i)) return std::nullopt;
        auto close = search(U"`", i + 1);
        if (!close || *close == i + 1 || is_white_space(chars_[i + 1]) || is_white_space(chars_[*close - 1])) {
            return std::nullopt;
        }
        const std::string text = utf8_text(chars_.substr(i + 1, *close - i - 1));
        std::size_t after = *close + 1;
        const bool named = after < chars_.size() && chars_[after] == U'_';
        const bool anonymous = named && after + 1 < chars_.size() && chars_[after + 1] == U'_';
        if (anonymous) {
            after += 2;
        } else if (named) {
            after += 1;
        } else if (after + 1 < chars_.size() && chars_[after] == U':') {
            // A role written after the text: ":role:".
            std::size_t k = after + 1;
            while (k < chars_.size() && (is_ascii_alnum(chars_[k]) || chars_[k] == U'-' || chars_[k] == U'_')) ++k;
            if (k > after + 1 && k < chars_.size() && chars_[k] == U':') after = k + 1;
        }
        if (after < chars_.size() && is_ascii_alnum(chars_[after])) return std::nullopt;
        std::optional<std::string> url = named ? std::nullopt : std::optional<std::string>(std::string());
        if (current_targets && anonymous) {
            const std::vector<std::string>& targets = current_targets->targets.anonymous;
            if (current_targets->anonymous_used < targets.size()) url = targets[current_targets->anonymous_used];
            ++current_targets->anonymous_used;
        } else if (current_targets && named) {
            url = named_target_url(current_targets->targets, normalised_name(text));
        }
        if (!url) {
            out_.add(EndoNode{endo::Text{utf8_text(chars_.substr(i, after - i))}});
        } else if (url->empty()) {
            out_.add(EndoNode{endo::Text{text}});
        } else if (*url == text) {
            out_.add(make_link_sim(*url));
        } else {
            out_.add_labelled_link({EndoNode{endo::Text{text}}}, *url);
        }
        return after;
    }

    // "`text <url>`_": the text, then the link; the link alone when the text
    // is empty or the URL itself. A second "_" (an anonymous reference) is
    // taken with it.
    std::optional<std::size_t> reference(std::size_t i) {
        auto end = search(U"`_", i + 1);
        if (!end || *end == i + 1 || chars_[*end - 1] != U'>' || search(U"`", i + 1) != end) return std::nullopt;
        std::size_t gt = *end - 1;
        std::optional<std::size_t> opening;
        for (std::size_t k = gt; k > i + 1 && !opening; --k) {
            if (chars_[k - 1] == U'<') opening = k - 1;
        }
        if (!opening || (*opening != i + 1 && !is_white_space(chars_[*opening - 1]))) return std::nullopt;
        std::size_t lt = *opening;
        std::u32string_view url = chars_.substr(lt + 1, gt - lt - 1);
        if (url.empty() || has_white_space(url) || url.back() == U'_') return std::nullopt;
        std::u32string_view display = trim_chars(chars_.substr(i + 1, lt - i - 1));
        if (display.empty() || display == url) {
            out_.add(make_link_sim(utf8_text(url)));
        } else {
            out_.add_labelled_link(RstInline(display).run(), utf8_text(url));
        }
        std::size_t after = *end + 2;
        return after < chars_.size() && chars_[after] == U'_' ? after + 1 : after;
    }

};

}  // namespace

RstTargetsScope::RstTargetsScope(RstTargets given) : targets(std::move(given)), outer_(current_targets) {
    current_targets = this;
}

RstTargetsScope::~RstTargetsScope() { current_targets = outer_; }

RstTargets rst_hyperlink_targets(const std::vector<std::string_view>& lines) {
    RstTargets targets;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = trim_leading_white_space(lines[i]);
        const std::size_t indent = lines[i].size() - line.size();
        std::optional<std::string> name;  // none for an anonymous target
        std::string_view url;
        if (line.starts_with("__ ")) {
            url = line.substr(3);
        } else if (line.starts_with(".. __:")) {
            url = line.substr(6);
        } else if (line.starts_with(".. _")) {
            std::string_view rest = line.substr(4);
            std::size_t colon = std::string_view::npos;
            if (rest.starts_with('`')) {
                const std::size_t close = rest.find('`', 1);
                if (close != std::string_view::npos && close + 1 < rest.size() && rest[close + 1] == ':') {
                    name = normalised_name(rest.substr(1, close - 1));
                    colon = close + 1;
                }
            } else {
                // The name ends at a colon before white space or the line's end.
                for (colon = rest.find(':'); colon != std::string_view::npos; colon = rest.find(':', colon + 1)) {
                    if (colon + 1 == rest.size() || rest[colon + 1] == ' ') break;
                }
                if (colon != std::string_view::npos) name = normalised_name(rest.substr(0, colon));
            }
            if (!name) continue;
            url = rest.substr(colon + 1);
        } else {
            continue;
        }
        // The URL goes on over the more indented lines under it, white space left out.
        std::string joined;
        auto add = [&joined](std::string_view part) {
            for (char c : part)
                if (c != ' ' && c != '\t') joined += c;
        };
        add(url);
        for (std::size_t j = i + 1; j < lines.size(); ++j) {
            const std::string_view more = trim_leading_white_space(lines[j]);
            if (more.empty() || lines[j].size() - more.size() <= indent) break;
            add(more);
        }
        if (name) {
            targets.named.emplace_back(std::move(*name), std::move(joined));
        } else {
            targets.anonymous.push_back(std::move(joined));
        }
    }
    return targets;
}

std::vector<EndoNode> parse_rst_inline(std::string_view text) {
    std::u32string chars = code_points(text);
    return RstInline(chars).run();
}

}  // namespace tolvo::vemra
