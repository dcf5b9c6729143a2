// The document information group, and the plain text of a group that it
// and bookmarks read.
#include <array>
#include <utility>

#include "core/text/utf8.h"
#include "text/readers/rtf/walk.h"

namespace tolvo::rtf {

namespace {

struct InfoField {
    std::string_view word;
    std::string_view key;
    bool date;
};

constexpr std::array<InfoField, 7> kInfoFields{{
    {"title", "title", false},
    {"author", "author", false},
    {"subject", "subject", false},
    {"doccomm", "description", false},
    {"keywords", "keywords", false},
    {"creatim", "created", true},
    {"revtim", "modified", true},
}};

std::string padded(std::int32_t n, std::size_t width) {
    const std::int64_t wide = n;
    std::string digits = std::to_string(wide < 0 ? -wide : wide);
    if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
    return wide < 0 ? "-" + digits : digits;
}

std::string read_date(RtfReader& reader) {
    std::int32_t parts[5] = {0, 1, 1, 0, 0};
    constexpr std::array<std::string_view, 5> kWords{"yr", "mo", "dy", "hr", "min"};
    walk_group(reader, [&](const RtfToken& token, std::uint64_t) {
        if (token.kind != RtfToken::Kind::ControlWord || !token.param) return;
        for (std::size_t i = 0; i < kWords.size(); ++i)
            if (token.text == kWords[i]) parts[i] = *token.param;
    });
    if (parts[0] == 0) return {};
    return padded(parts[0], 4) + "-" + padded(parts[1], 2) + "-" + padded(parts[2], 2) + "T" + padded(parts[3], 2) +
           ":" + padded(parts[4], 2) + ":00";
}

void set_field(DocumentMeta& meta, std::string_view key, const std::string& raw) {
    const std::string value = normalize_space(raw);
    if (value.empty()) return;
    meta.set(key, value);
    if (key == "title") meta.title = value;
    else if (key == "author") meta.author = value;
    else if (key == "description") meta.description = value;
    else if (key == "subject") meta.category = value;
    else if (key == "keywords") {
        std::size_t start = 0;
        for (std::size_t i = 0; i <= value.size(); ++i) {
            if (i < value.size() && value[i] != ';' && value[i] != ',') continue;
            meta.add_keyword(std::string_view(value).substr(start, i - start));
            start = i + 1;
        }
    }
}

}  // namespace

void read_info(RtfReader& reader) {
    std::uint64_t depth = 1;
    for (;;) {
        const RtfToken token = reader.tokens.next();
        if (token.kind == RtfToken::Kind::End) return;
        if (token.kind == RtfToken::Kind::GroupClose) {
            if (--depth == 0) return;
            continue;
        }
        if (token.kind != RtfToken::Kind::GroupOpen) continue;
        const RtfToken& head = reader.tokens.peek();
        if (head.kind != RtfToken::Kind::ControlWord) {
            ++depth;
            continue;
        }
        const InfoField* field = nullptr;
        for (const InfoField& f : kInfoFields)
            if (head.text == f.word) field = &f;
        if (field == nullptr) {
            skip_group(reader);
            continue;
        }
        reader.tokens.next();
        set_field(reader.meta, field->key, field->date ? read_date(reader) : group_plain_text(reader));
    }
}

std::string group_plain_text(RtfReader& reader) {
    std::string text;
    bool skip = false;
    std::optional<std::uint32_t> high;  // a high surrogate waiting for its low half
    walk_group(reader, [&](const RtfToken& token, std::uint64_t) {
        using K = RtfToken::Kind;
        const std::optional<std::uint32_t> pending = std::exchange(high, std::nullopt);
        if (token.kind == K::ControlWord) {
            if (token.text == "u") {
                skip = true;
                const std::optional<std::uint32_t> c = token.param ? rtf_unicode_value(*token.param) : std::nullopt;
                if (!c) return;
                if (is_high_surrogate(*c)) high = c;
                else if (is_low_surrogate(*c) && pending)
                    append_utf8(text, 0x10000 + ((*pending - 0xD800) << 10) + (*c - 0xDC00));
                else if (!is_low_surrogate(*c)) append_utf8(text, *c);
            } else if (token.text == "tab" || token.text == "line") {
                text += ' ';
            }
        } else if (token.kind == K::ControlSymbol) {
            if (token.value == '~') text += ' ';
        } else if (token.kind == K::Byte) {
            if (skip) skip = false, high = pending;
            else append_one_byte(text, token.value, *reader.encoding);
        } else if (token.kind == K::Text) {
            std::string_view rest = token.text;
            if (skip) {
                rest.remove_prefix(1);
                skip = false;
                if (rest.empty()) high = pending;
            }
            text += rest;
        }
    });
    return text;
}

}  // namespace tolvo::rtf
