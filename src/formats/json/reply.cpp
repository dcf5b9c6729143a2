#include "formats/json/reply.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "core/value/text.h"

namespace tolvo::json {

namespace {

void append_code_point(std::string& out, std::uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

class ReplyReader {
public:
    ReplyReader(std::string_view text, int max_nesting, NegativeZero zero)
        : text_(text), max_nesting_(max_nesting), zero_(zero) {}

    std::expected<JsonValue, std::string> read() {
        skip_space();
        JsonValue value;
        if (!value_at(value, 0)) return std::unexpected(std::move(error_));
        skip_space();
        if (pos_ != text_.size()) return fail("trailing characters after the value");
        return value;
    }

private:
    std::unexpected<std::string> fail(std::string_view what) {
        error_ = std::string(what) + " at byte " + std::to_string(pos_);
        return std::unexpected(error_);
    }
    bool stop(std::string_view what) {
        (void)fail(what);
        return false;
    }

    void skip_space() {
        while (pos_ < text_.size() &&
               (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\n' || text_[pos_] == '\r'))
            ++pos_;
    }

    bool literal(std::string_view word) {
        if (text_.substr(pos_, word.size()) != word) return stop("invalid literal");
        pos_ += word.size();
        return true;
    }

    bool value_at(JsonValue& out, int depth) {
        if (pos_ >= text_.size()) return stop("expected a value");
        switch (text_[pos_]) {
            case '{': return object_at(out, depth + 1);
            case '[': return array_at(out, depth + 1);
            case '"':
                out.kind = JsonValue::Kind::String;
                return string_at(out.text);
            case 't':
                out = JsonValue::of_bool(true);
                return literal("true");
            case 'f':
                out = JsonValue::of_bool(false);
                return literal("false");
            case 'n':
                out = JsonValue::null();
                return literal("null");
            default: return number_at(out);
        }
    }

    bool object_at(JsonValue& out, int depth) {
        if (depth > max_nesting_) return stop("nesting deeper than " + std::to_string(max_nesting_) + " levels");
        out = JsonValue::object();
        ++pos_;
        skip_space();
        if (pos_ < text_.size() && text_[pos_] == '}') {
            ++pos_;
            return true;
        }
        for (;;) {
            skip_space();
            if (pos_ >= text_.size() || text_[pos_] != '"') return stop("expected a member name");
            std::string name;
            if (!string_at(name)) return false;
            skip_space();
            if (pos_ >= text_.size() || text_[pos_] != ':') return stop("expected ':'");
            ++pos_;
            skip_space();
            out.members.emplace_back(std::move(name), JsonValue());
            if (!value_at(out.members.back().second, depth)) return false;
            skip_space();
            if (pos_ < text_.size() && text_[pos_] == ',') {
                ++pos_;
                continue;
            }
            if (pos_ < text_.size() && text_[pos_] == '}') {
                ++pos_;
                return true;
            }
            return stop("expected ',' or '}'");
        }
    }

    bool array_at(JsonValue& out, int depth) {
        if (depth > max_nesting_) return stop("nesting deeper than " + std::to_string(max_nesting_) + " levels");
        out = JsonValue::array();
        ++pos_;
        skip_space();
        if (pos_ < text_.size() && text_[pos_] == ']') {
            ++pos_;
            return true;
        }
        for (;;) {
            skip_space();
            out.items.emplace_back();
            if (!value_at(out.items.back(), depth)) return false;
            skip_space();
            if (pos_ < text_.size() && text_[pos_] == ',') {
                ++pos_;
                continue;
            }
            if (pos_ < text_.size() && text_[pos_] == ']') {
                ++pos_;
                return true;
            }
            return stop("expected ',' or ']'");
        }
    }

    bool hex4(std::uint32_t& out) {
        if (pos_ + 4 > text_.size()) return stop("incomplete \\u escape");
        out = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = text_[pos_ + i];
            out <<= 4;
            if (c >= '0' && c <= '9') out |= static_cast<std::uint32_t>(c - '0');
            else if (c >= 'a' && c <= 'f') out |= static_cast<std::uint32_t>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') out |= static_cast<std::uint32_t>(c - 'A' + 10);
            else return stop("invalid \\u escape");
        }
        pos_ += 4;
        return true;
    }

    bool string_at(std::string& out) {
        ++pos_;  // the opening quote
        for (;;) {
            const std::size_t start = pos_;
            while (pos_ < text_.size() && text_[pos_] != '"' && text_[pos_] != '\\' &&
                   static_cast<unsigned char>(text_[pos_]) >= 0x20)
                ++pos_;
            out.append(text_.substr(start, pos_ - start));
            if (pos_ >= text_.size()) return stop("unterminated string");
            const char c = text_[pos_];
            if (c == '"') {
                ++pos_;
                return true;
            }
            if (c != '\\') return stop("control character in a string");
            ++pos_;
            if (pos_ >= text_.size()) return stop("unterminated string");
            const char e = text_[pos_++];
            switch (e) {
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                case '/': out += '/'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u': {
                    std::uint32_t unit = 0;
                    if (!hex4(unit)) return false;
                    if (unit >= 0xD800 && unit < 0xDC00 && text_.substr(pos_, 2) == "\\u") {
                        const std::size_t back = pos_;
                        pos_ += 2;
                        std::uint32_t low = 0;
                        if (!hex4(low)) return false;
                        if (low >= 0xDC00 && low < 0xE000) {
                            append_code_point(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                            break;
                        }
                        pos_ = back;
                    }
                    // A surrogate without its other half names no character.
                    append_code_point(out, unit >= 0xD800 && unit < 0xE000 ? 0xFFFD : unit);
                    break;
                }
                default: pos_ -= 1; return stop("invalid escape");
            }
        }
    }

    bool number_at(JsonValue& out) {
        const std::size_t start = pos_;
        if (pos_ < text_.size() && text_[pos_] == '-') ++pos_;
        const std::size_t int_start = pos_;
        while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
        const std::size_t int_digits = pos_ - int_start;
        if (int_digits == 0) {
            pos_ = start;
            return stop("expected a value");
        }
        if (int_digits > 1 && text_[int_start] == '0') {
            pos_ = int_start;
            return stop("leading zero in a number");
        }
        bool integral = true;
        if (pos_ < text_.size() && text_[pos_] == '.') {
            integral = false;
            ++pos_;
            const std::size_t frac = pos_;
            while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
            if (pos_ == frac) return stop("expected a digit after '.'");
        }
        if (pos_ < text_.size() && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
            integral = false;
            ++pos_;
            if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) ++pos_;
            const std::size_t exp = pos_;
            while (pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9') ++pos_;
            if (pos_ == exp) return stop("expected a digit in the exponent");
        }
        const std::string_view token = text_.substr(start, pos_ - start);
        const bool negative = token.front() == '-';
        if (integral) {
            if (negative) {
                std::int64_t n = 0;
                const auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), n);
                if (ec == std::errc() && end == token.data() + token.size() && (n != 0 || zero_ == NegativeZero::Int)) {
                    out = JsonValue::of_int(n);
                    return true;
                }
            } else {
                std::uint64_t n = 0;
                const auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), n);
                if (ec == std::errc() && end == token.data() + token.size()) {
                    out = JsonValue();
                    out.kind = JsonValue::Kind::UInt;
                    out.uint = n;
                    return true;
                }
            }
        }
        // Fractions, exponents, "-0" (unless it is read as an integer) and integers past
        // 64 bits: the nearest double (an
        // infinity beyond its range).
        const std::string copy(token);
        out = JsonValue::of_float(std::strtod(copy.c_str(), nullptr));
        return true;
    }

    std::string_view text_;
    int max_nesting_;
    NegativeZero zero_;
    std::size_t pos_ = 0;
    std::string error_;
};

void write_compact(const JsonValue& value, std::string& out) {
    switch (value.kind) {
        case JsonValue::Kind::Null: out += "null"; return;
        case JsonValue::Kind::Bool: out += value.boolean ? "true" : "false"; return;
        case JsonValue::Kind::UInt: out += std::to_string(value.uint); return;
        case JsonValue::Kind::Int: out += std::to_string(value.sint); return;
        case JsonValue::Kind::Float:
            out += std::isfinite(value.number) ? format_float(value.number) : "null";
            return;
        case JsonValue::Kind::String: out += json_string(value.text); return;
        case JsonValue::Kind::Array: {
            out += '[';
            for (std::size_t i = 0; i < value.items.size(); ++i) {
                if (i > 0) out += ',';
                write_compact(value.items[i], out);
            }
            out += ']';
            return;
        }
        case JsonValue::Kind::Object: {
            out += '{';
            for (std::size_t i = 0; i < value.members.size(); ++i) {
                if (i > 0) out += ',';
                out += json_string(value.members[i].first);
                out += ':';
                write_compact(value.members[i].second, out);
            }
            out += '}';
            return;
        }
    }
}

}  // namespace

std::expected<JsonValue, std::string> read_reply(std::string_view text, int max_nesting, NegativeZero zero) {
    return ReplyReader(text, max_nesting, zero).read();
}

std::string compact_json(const JsonValue& value) {
    std::string out;
    write_compact(value, out);
    return out;
}

const JsonValue* member(const JsonValue& object, std::string_view name) {
    if (object.kind != JsonValue::Kind::Object) return nullptr;
    for (const auto& [key, value] : object.members)
        if (key == name) return &value;
    return nullptr;
}

const JsonValue* at_pointer(const JsonValue& root, std::string_view pointer) {
    const JsonValue* at = &root;
    while (!pointer.empty()) {
        if (pointer.front() != '/') return nullptr;
        pointer.remove_prefix(1);
        const std::size_t slash = pointer.find('/');
        const std::string_view raw = pointer.substr(0, slash);
        pointer = slash == std::string_view::npos ? std::string_view() : pointer.substr(slash);
        std::string token;
        for (std::size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] == '~' && i + 1 < raw.size() && (raw[i + 1] == '0' || raw[i + 1] == '1')) {
                token += raw[i + 1] == '0' ? '~' : '/';
                ++i;
            } else {
                token += raw[i];
            }
        }
        if (at->kind == JsonValue::Kind::Object) {
            at = member(*at, token);
        } else if (at->kind == JsonValue::Kind::Array) {
            std::size_t index = 0;
            const auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), index);
            if (token.empty() || ec != std::errc() || end != token.data() + token.size() ||
                (token.size() > 1 && token[0] == '0') || index >= at->items.size())
                return nullptr;
            at = &at->items[index];
        } else {
            return nullptr;
        }
        if (at == nullptr) return nullptr;
    }
    return at;
}

// The answer's own tree may be taken apart by its reader: the same lookups, writable.
JsonValue* at_pointer(JsonValue& root, std::string_view pointer) {
    return const_cast<JsonValue*>(at_pointer(static_cast<const JsonValue&>(root), pointer));
}

JsonValue* member(JsonValue& object, std::string_view name) {
    return const_cast<JsonValue*>(member(static_cast<const JsonValue&>(object), name));
}

}  // namespace tolvo::json
