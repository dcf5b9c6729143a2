#include "core/target/display_target.h"

#include <array>

#include "core/encoding/encoding.h"
#include "core/text/ascii_case.h"

namespace tolvo {

namespace {

bool is_secret_key(std::string_view key) {
    static constexpr std::array<std::string_view, 5> kWords{"pass", "pwd", "secret", "token", "key"};
    const std::string lower = ascii_lower(key);
    for (std::string_view word : kWords)
        if (lower.find(word) != std::string::npos) return true;
    return false;
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The words of a keyword/value text ("host=db password=pw"), each "key=***"
// when its key names a secret. A value may be quoted in single quotes, with
// backslash escapes, as connection strings allow.
void append_masked_words(std::string& out, std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        if (is_blank(text[i])) {
            out.push_back(text[i++]);
            continue;
        }
        const std::size_t start = i;
        std::size_t eq = std::string_view::npos;
        while (i < text.size() && !is_blank(text[i])) {
            if (text[i] == '=' && eq == std::string_view::npos) {
                eq = i++;
                if (i < text.size() && text[i] == '\'') {
                    for (++i; i < text.size() && text[i] != '\''; ++i)
                        if (text[i] == '\\' && i + 1 < text.size()) ++i;
                    if (i < text.size()) ++i;
                }
                continue;
            }
            ++i;
        }
        const std::string_view word = text.substr(start, i - start);
        if (eq != std::string_view::npos && is_secret_key(text.substr(start, eq - start))) {
            out.append(text.substr(start, eq - start + 1));
            out += "***";
        } else {
            out.append(word);
        }
    }
}

// The options after "?": each "key=***" piece when its key names a secret.
// A shared access signature ("sas=") runs to the end of the options, so
// all of that is masked; its signature parameter "sig" is masked wherever
// it stands.
void append_masked_options(std::string& out, std::string_view options) {
    std::size_t start = 0;
    while (true) {
        const std::size_t amp = options.find('&', start);
        const std::string_view piece = options.substr(start, amp == std::string_view::npos ? amp : amp - start);
        const std::size_t eq = piece.find('=');
        const std::string key = eq == std::string_view::npos ? std::string() : ascii_lower(piece.substr(0, eq));
        if (key == "sas") {
            out += "sas=***";
            return;
        }
        if (eq != std::string_view::npos && (key == "sig" || is_secret_key(piece.substr(0, eq)))) {
            out.append(piece.substr(0, eq + 1));
            out += "***";
        } else {
            out.append(piece);
        }
        if (amp == std::string_view::npos) return;
        out.push_back('&');
        start = amp + 1;
    }
}

}  // namespace

std::string display_target(std::string_view target) {
    std::string out;
    out.reserve(target.size());
    const std::size_t scheme_end = target.find("://");
    std::string_view rest = target;
    if (scheme_end != std::string_view::npos) {
        out.append(target.substr(0, scheme_end + 3));
        rest.remove_prefix(scheme_end + 3);
    }
    const std::size_t question = rest.find('?');
    std::string_view main = rest.substr(0, question);
    // The userinfo runs to the last "@" before the options, so a password
    // holding "/", "#", ":" or "@" is masked whole.
    const std::size_t at = main.rfind('@');
    if (at != std::string_view::npos) {
        const std::size_t colon = main.substr(0, at).find(':');
        if (colon != std::string_view::npos) {
            append_masked_words(out, main.substr(0, colon));
            out += ":***";
            main.remove_prefix(at);
        }
    }
    append_masked_words(out, main);
    if (question != std::string_view::npos) {
        out.push_back('?');
        append_masked_options(out, rest.substr(question + 1));
    }
    return out;
}

std::string display_path(std::string_view path) {
    if (is_utf8(path)) return display_target(path);
    return display_target(decode_with_label(path, "utf-8").value_or(std::string()));
}

}  // namespace tolvo
