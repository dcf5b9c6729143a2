// Reading the sections of messages out of the lines an IMAP server sent for UID FETCH commands. The
// lines come as curl received them, literals included, so a response is followed by the lengths
// its literals announce, never by what their bytes look like: a header line that reads like a
// tagged completion or an untagged response is only header text.
#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/text/ascii_case.h"
#include "services/mail/imap.h"

namespace tolvo::mail {

namespace {

std::optional<std::uint64_t> decimal(std::string_view text) {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// A value of a response: an atom (NIL and numbers among them), a string (quoted or a literal), or a
// parenthesised list, which is only skipped.
struct ReplyValue {
    enum class Kind : std::uint8_t { Atom, String, List } kind = Kind::Atom;
    std::string_view atom;
    std::string text;
};

class ReplyReader {
public:
    explicit ReplyReader(std::string_view text) : text_(text) {}

    bool at_end() const { return at_ >= text_.size(); }
    std::size_t position() const { return at_; }
    void seek(std::size_t at) { at_ = at; }

    bool take(char c) {
        if (at_ >= text_.size() || text_[at_] != c) return false;
        ++at_;
        return true;
    }

    // A line's end: a line feed, with the carriage return before it.
    bool take_line_end() {
        take('\r');
        return take('\n');
    }

    // A word up to a blank, a parenthesis, a quote, a brace or a line's end; the brackets of a
    // section (BODY[HEADER.FIELDS (A B)]) are part of it, whatever they enclose on the line.
    std::string_view word() {
        const std::size_t start = at_;
        while (at_ < text_.size()) {
            const char c = text_[at_];
            if (c == '[') {
                const std::size_t close = text_.find(']', at_);
                const std::size_t line_end = text_.find('\n', at_);
                if (close == std::string_view::npos || close > line_end) break;
                at_ = close + 1;
                continue;
            }
            if (c == ' ' || c == '(' || c == ')' || c == '"' || c == '{' || c == '\r' || c == '\n') break;
            ++at_;
        }
        return text_.substr(start, at_ - start);
    }

    // A literal's announcement {N} (or ~{N}) and line end were read up to `at_`: its N bytes.
    bool literal(std::string& into) {
        take('~');
        if (!take('{')) return false;
        const std::size_t close = text_.find('}', at_);
        if (close == std::string_view::npos) return false;
        const std::optional<std::uint64_t> size = decimal(text_.substr(at_, close - at_));
        at_ = close + 1;
        if (!size || !take_line_end() || *size > text_.size() - at_) return false;
        into.assign(text_.substr(at_, *size));
        at_ += *size;
        return true;
    }

    bool quoted(std::string& into) {
        if (!take('"')) return false;
        while (at_ < text_.size()) {
            char c = text_[at_++];
            if (c == '"') return true;
            if (c == '\r' || c == '\n') return false;
            if (c == '\\') {
                if (at_ >= text_.size()) return false;
                c = text_[at_++];
            }
            into += c;
        }
        return false;
    }

    std::optional<ReplyValue> value(int depth) {
        ReplyValue out;
        if (at_ >= text_.size()) return std::nullopt;
        const char c = text_[at_];
        if (c == '"' || c == '{' || c == '~') {
            out.kind = ReplyValue::Kind::String;
            if (!(c == '"' ? quoted(out.text) : literal(out.text))) return std::nullopt;
            return out;
        }
        if (c == '(') {
            if (depth > 32) return std::nullopt;
            ++at_;
            out.kind = ReplyValue::Kind::List;
            for (bool first = true; !take(')'); first = false) {
                if (!first && !take(' ')) return std::nullopt;
                if (!value(depth + 1)) return std::nullopt;
            }
            return out;
        }
        out.atom = word();
        if (out.atom.empty()) return std::nullopt;
        return out;
    }

    // The rest of a response that is not read item by item: its lines, and the literal that ends a
    // line's text, as often as one does.
    bool skip_response() {
        while (true) {
            const std::size_t line_feed = text_.find('\n', at_);
            if (line_feed == std::string_view::npos) return false;
            std::string_view line = text_.substr(at_, line_feed - at_);
            if (line.ends_with('\r')) line.remove_suffix(1);
            at_ = line_feed + 1;
            if (!line.ends_with('}')) return true;
            const std::size_t open = line.rfind('{');
            if (open == std::string_view::npos) return true;
            const std::optional<std::uint64_t> size = decimal(line.substr(open + 1, line.size() - open - 2));
            if (!size) return true;
            if (*size > text_.size() - at_) return false;
            at_ += *size;
        }
    }

private:
    std::string_view text_;
    std::size_t at_ = 0;
};

// The number N of an item name that is `prefix` followed by "<N>", or 0 for the prefix alone.
std::optional<std::uint64_t> section_origin(std::string_view name, std::string_view prefix) {
    if (name.size() < prefix.size() || !ascii_equal_ignoring_case(name.substr(0, prefix.size()), prefix))
        return std::nullopt;
    name.remove_prefix(prefix.size());
    if (name.empty()) return 0;
    if (!name.starts_with('<') || !name.ends_with('>')) return std::nullopt;
    return decimal(name.substr(1, name.size() - 2));
}

// The items of one FETCH response after "* N FETCH ": its UID, its size and the part of the
// section asked, when it holds the UID and the section. False when the response does not parse.
bool read_fetch_items(ReplyReader& reader, std::string_view section, std::vector<FetchedSection>& into) {
    if (!reader.take('(')) return false;
    const std::string prefix = "BODY[" + std::string(section) + "]";
    std::optional<std::uint64_t> uid;
    std::optional<std::uint64_t> size;
    std::optional<std::uint64_t> origin;
    std::string bytes;
    for (bool first = true; !reader.take(')'); first = false) {
        if (!first && !reader.take(' ')) return false;
        const std::string_view name = reader.word();
        if (name.empty() || !reader.take(' ')) return false;
        std::optional<ReplyValue> value = reader.value(0);
        if (!value) return false;
        if (ascii_equal_ignoring_case(name, "UID") && value->kind == ReplyValue::Kind::Atom) {
            uid = decimal(value->atom);
        } else if (ascii_equal_ignoring_case(name, "RFC822.SIZE") && value->kind == ReplyValue::Kind::Atom) {
            size = decimal(value->atom);
        } else if (value->kind == ReplyValue::Kind::String) {
            if (std::optional<std::uint64_t> at = section_origin(name, prefix)) {
                origin = at;
                bytes = std::move(value->text);
            }
        }
    }
    if (!reader.take_line_end()) return false;
    if (uid && origin) into.push_back(FetchedSection{*uid, *origin, size, std::move(bytes)});
    return true;
}

}  // namespace

std::string uid_set(std::span<const std::uint64_t> uids) {
    std::string out;
    for (std::size_t i = 0; i < uids.size();) {
        std::size_t last = i;
        while (last + 1 < uids.size() && uids[last] < UINT64_MAX && uids[last + 1] == uids[last] + 1) ++last;
        if (!out.empty()) out += ',';
        out += std::to_string(uids[i]);
        if (last > i) out += ':' + std::to_string(uids[last]);
        i = last + 1;
    }
    return out;
}

std::vector<FetchedSection> parse_fetched_sections(std::string_view replies, std::string_view section) {
    std::vector<FetchedSection> done;
    // The sections since the last tagged completion: the current command's.
    std::vector<FetchedSection> pending;
    ReplyReader reader(replies);
    while (!reader.at_end()) {
        const std::size_t start = reader.position();
        if (reader.take('*')) {
            if (!reader.take(' ')) return done;
            const std::string_view number = reader.word();
            const std::size_t after_number = reader.position();
            bool fetch = false;
            if (decimal(number) && reader.take(' ')) fetch = ascii_equal_ignoring_case(reader.word(), "FETCH");
            if (fetch && reader.take(' ')) {
                if (!read_fetch_items(reader, section, pending)) return done;
                continue;
            }
            reader.seek(after_number);
        } else if (!reader.take('+')) {
            // A tagged completion ends its command: OK keeps the command's sections.
            if (!reader.word().empty() && reader.take(' ')) {
                if (ascii_equal_ignoring_case(reader.word(), "OK"))
                    for (FetchedSection& part : pending) done.push_back(std::move(part));
                pending.clear();
            }
        }
        if (reader.position() == start && reader.take_line_end()) continue;
        if (!reader.skip_response()) return done;
    }
    return done;
}

}  // namespace tolvo::mail
