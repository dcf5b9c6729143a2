#include "formats/toml/reader.h"

#include "formats/json/document.h"
#include "formats/toml/date_time.h"
#include "core/text/utf8.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>

namespace tolvo {

namespace toml {

namespace {

using json::JsonError;
using json::JsonValue;
using json::KeyIndex;
using json::kMaxTreeNesting;
using json::kNoNode;

// The reader's own tree: tables keep what TOML's rules of definition need,
// and nodes have stable addresses while tables grow.
struct TNode {
    enum class Kind : std::uint8_t { Value, Table, Array };
    Kind kind = Kind::Table;
    JsonValue scalar;  // Value
    // Table: the member keys in order of definition, and their nodes.
    std::vector<std::string> keys;
    std::vector<std::unique_ptr<TNode>> values;
    std::vector<std::unique_ptr<TNode>> items;  // Array
    bool header_defined = false;   // named by a [table] header
    bool dotted_defined = false;   // made by a dotted key
    bool frozen = false;           // an inline table or a static array: never extended
    bool array_of_tables = false;  // made by [[header]]

    TNode* find(std::string_view key) const {
        if (index) {
            std::uint32_t at = index->find(key, keys);
            return at == kNoNode ? nullptr : values[at].get();
        }
        for (std::size_t i = 0; i < keys.size(); ++i)
            if (keys[i] == key) return values[i].get();
        return nullptr;
    }
    TNode* add(std::string key, Kind k) {
        auto node = std::make_unique<TNode>();
        node->kind = k;
        return add(std::move(key), std::move(node));
    }
    // The key must be new to the table.
    TNode* add(std::string key, std::unique_ptr<TNode> node) {
        if (index)
            index->intern(key, keys);
        else
            keys.push_back(std::move(key));
        values.push_back(std::move(node));
        if (!index && keys.size() > kScanLimit) {
            // Past a few members a table finds its keys through a map, so a
            // large table does not cost a scan per key.
            index = std::make_unique<KeyIndex>();
            std::vector<std::string> indexed;
            indexed.reserve(keys.size());
            for (const std::string& k : keys) index->intern(k, indexed);
            keys = std::move(indexed);
        }
        return values.back().get();
    }

private:
    static constexpr std::size_t kScanLimit = 16;
    std::unique_ptr<KeyIndex> index;
};

struct Failure {
    std::string message;
    std::size_t at;
};

JsonValue to_value(const TNode& n) {
    switch (n.kind) {
        case TNode::Kind::Value: return n.scalar;
        case TNode::Kind::Array: {
            JsonValue v = JsonValue::array();
            v.items.reserve(n.items.size());
            for (const auto& item : n.items) v.items.push_back(to_value(*item));
            return v;
        }
        case TNode::Kind::Table: {
            JsonValue v = JsonValue::object();
            v.members.reserve(n.keys.size());
            for (std::size_t i = 0; i < n.keys.size(); ++i) v.members.emplace_back(n.keys[i], to_value(*n.values[i]));
            return v;
        }
    }
    return {};
}

bool is_bare_key_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}
bool is_digit(char c) { return c >= '0' && c <= '9'; }

class TomlReader {
public:
    // A leading byte-order mark is no part of the document.
    explicit TomlReader(std::string_view text) : s_(text.starts_with("\xEF\xBB\xBF") ? text.substr(3) : text) {}

    std::expected<JsonValue, JsonError> read() {
        TNode root;
        TNode* current = &root;
        int current_depth = 1;  // open containers down to the current table, the document's own included
        std::optional<Failure> failure;
        while (!failure) {
            skip_ws();
            if (at_end()) break;
            char c = s_[i_];
            if (c == '#' || c == '\n' || c == '\r') {
                if (!end_of_line(failure)) break;
                continue;
            }
            if (c == '[') {
                current = header(root, current_depth, failure);
            } else {
                key_value(*current, current_depth, failure);
            }
            if (failure) break;
            end_of_line(failure);
        }
        if (failure) return std::unexpected(error_of(*failure));
        return to_value(root);
    }

private:
    bool at_end() const { return i_ >= s_.size(); }
    char peek(std::size_t k = 0) const { return i_ + k < s_.size() ? s_[i_ + k] : '\0'; }

    JsonError error_of(const Failure& f) const { return json::error_at_offset(f.message, s_, f.at); }

    void fail(std::optional<Failure>& failure, std::string message) const {
        if (!failure) failure = Failure{std::move(message), i_};
    }

    void skip_ws() {
        while (!at_end() && (s_[i_] == ' ' || s_[i_] == '\t')) ++i_;
    }

    // From "#" to the line break; a comment may hold tabs but no other control character.
    bool skip_comment(std::optional<Failure>& failure) {
        for (++i_; !at_end() && s_[i_] != '\n'; ++i_) {
            auto c = static_cast<unsigned char>(s_[i_]);
            if (c == '\r' && peek(1) == '\n') break;
            if ((c < 0x20 && c != '\t') || c == 0x7F) {
                fail(failure, "control character in a comment");
                return false;
            }
        }
        return true;
    }

    // Past white space and a comment, at a line break or the end.
    bool end_of_line(std::optional<Failure>& failure) {
        skip_ws();
        if (peek() == '#' && !skip_comment(failure)) return false;
        if (at_end()) return true;
        if (s_[i_] == '\n') {
            ++i_;
            return true;
        }
        if (s_[i_] == '\r' && peek(1) == '\n') {
            i_ += 2;
            return true;
        }
        fail(failure, "expected a line break");
        return false;
    }

    // White space, line breaks and comments, inside arrays.
    bool skip_ws_lines(std::optional<Failure>& failure) {
        for (;;) {
            skip_ws();
            if (peek() == '#') {
                if (!skip_comment(failure)) return false;
            } else if (peek() == '\n') {
                ++i_;
            } else if (peek() == '\r' && peek(1) == '\n') {
                i_ += 2;
            } else {
                return true;
            }
        }
    }

    std::optional<std::string> key_part(std::optional<Failure>& failure) {
        skip_ws();
        char c = peek();
        if (c == '"' || c == '\'') {
            if (peek(1) == c && peek(2) == c) {
                fail(failure, "a key cannot be a multi-line string");
                return std::nullopt;
            }
            return string_value(failure);
        }
        std::size_t start = i_;
        while (!at_end() && is_bare_key_char(s_[i_])) ++i_;
        if (i_ == start) {
            fail(failure, "expected a key");
            return std::nullopt;
        }
        return std::string(s_.substr(start, i_ - start));
    }

    std::vector<std::string> dotted_key(std::optional<Failure>& failure) {
        std::vector<std::string> parts;
        for (;;) {
            auto part = key_part(failure);
            if (!part) return {};
            parts.push_back(std::move(*part));
            skip_ws();
            if (peek() != '.') return parts;
            ++i_;
        }
    }

    // Descends through the tables that a header or dotted key names before its last part.
    // `depth` counts the open containers down to the table reached: one more
    // for a table, two for the last table of an array of tables.
    TNode* descend(TNode* table, const std::string& key, bool dotted, int& depth, std::optional<Failure>& failure) {
        TNode* next = table->find(key);
        ++depth;
        if (!next) {
            next = table->add(key, TNode::Kind::Table);
            next->dotted_defined = dotted;
            return next;
        }
        if (next->kind == TNode::Kind::Array && next->array_of_tables && !dotted) {
            ++depth;
            return next->items.back().get();
        }
        if (next->kind != TNode::Kind::Table || next->frozen || (dotted && next->header_defined)) {
            fail(failure, "duplicate key `" + key + "`");
            return nullptr;
        }
        return next;
    }

    // The table that a header names, with its depth in `depth`.
    TNode* header(TNode& root, int& depth, std::optional<Failure>& failure) {
        bool array = peek(1) == '[';
        i_ += array ? 2 : 1;
        std::vector<std::string> path = dotted_key(failure);
        if (failure) return nullptr;
        skip_ws();
        if (peek() != ']' || (array && peek(1) != ']')) {
            fail(failure, array ? "expected `]]`" : "expected `]`");
            return nullptr;
        }
        i_ += array ? 2 : 1;
        TNode* table = &root;
        depth = 1;
        // Arrays of tables on the way add a level each, so the depth is
        // checked as the path is followed, before anything is made past it.
        for (std::size_t k = 0; k + 1 < path.size(); ++k) {
            if (depth + 2 > kMaxTreeNesting) {
                fail(failure, "recursion limit exceeded");
                return nullptr;
            }
            table = descend(table, path[k], false, depth, failure);
            if (!table) return nullptr;
        }
        depth += array ? 2 : 1;
        if (depth > kMaxTreeNesting) {
            fail(failure, "recursion limit exceeded");
            return nullptr;
        }
        const std::string& last = path.back();
        TNode* existing = table->find(last);
        if (array) {
            if (!existing) {
                existing = table->add(last, TNode::Kind::Array);
                existing->array_of_tables = true;
            } else if (existing->kind != TNode::Kind::Array || !existing->array_of_tables) {
                fail(failure, "duplicate key `" + last + "`");
                return nullptr;
            }
            existing->items.push_back(std::make_unique<TNode>());
            return existing->items.back().get();
        }
        if (!existing) {
            existing = table->add(last, TNode::Kind::Table);
        } else if (existing->kind != TNode::Kind::Table || existing->header_defined || existing->dotted_defined ||
                   existing->frozen) {
            fail(failure, "duplicate table `" + last + "`");
            return nullptr;
        }
        existing->header_defined = true;
        return existing;
    }

    void key_value(TNode& table, int depth, std::optional<Failure>& failure) {
        std::size_t key_start = i_;
        std::vector<std::string> path = dotted_key(failure);
        if (failure) return;
        skip_ws();
        if (peek() != '=') return fail(failure, "expected `=`");
        ++i_;
        skip_ws();
        if (depth + static_cast<int>(path.size()) - 1 > kMaxTreeNesting)
            return fail(failure, "recursion limit exceeded");
        TNode* target = &table;
        int target_depth = depth;
        for (std::size_t k = 0; k + 1 < path.size(); ++k) {
            target = descend(target, path[k], true, target_depth, failure);
            if (!target) return;
        }
        if (target->find(path.back())) {
            i_ = key_start;
            return fail(failure, "duplicate key `" + path.back() + "`");
        }
        auto value = parse_value(target_depth + 1, failure);
        if (!value) return;
        target->add(path.back(), std::move(value));
    }

    std::unique_ptr<TNode> scalar_node(JsonValue v) {
        auto n = std::make_unique<TNode>();
        n->kind = TNode::Kind::Value;
        n->scalar = std::move(v);
        return n;
    }

    std::unique_ptr<TNode> parse_value(int depth, std::optional<Failure>& failure) {
        char c = peek();
        if (c == '"' || c == '\'') {
            auto text = string_value(failure);
            if (!text) return nullptr;
            return scalar_node(JsonValue::of_text(std::move(*text)));
        }
        if (c == '[' || c == '{') {
            if (depth > kMaxTreeNesting) {
                fail(failure, "recursion limit exceeded");
                return nullptr;
            }
            return c == '[' ? array_value(depth, failure) : inline_table(depth, failure);
        }
        if (s_.substr(i_, 4) == "true" && !is_bare_key_char(peek(4))) {
            i_ += 4;
            return scalar_node(JsonValue::of_bool(true));
        }
        if (s_.substr(i_, 5) == "false" && !is_bare_key_char(peek(5))) {
            i_ += 5;
            return scalar_node(JsonValue::of_bool(false));
        }
        auto v = number_or_date(failure);
        if (!v) return nullptr;
        return scalar_node(std::move(*v));
    }

    std::unique_ptr<TNode> array_value(int depth, std::optional<Failure>& failure) {
        ++i_;
        auto arr = std::make_unique<TNode>();
        arr->kind = TNode::Kind::Array;
        arr->frozen = true;
        for (;;) {
            if (!skip_ws_lines(failure)) return nullptr;
            if (peek() == ']') {
                ++i_;
                return arr;
            }
            auto item = parse_value(depth + 1, failure);
            if (!item) return nullptr;
            arr->items.push_back(std::move(item));
            if (!skip_ws_lines(failure)) return nullptr;
            if (peek() == ',') {
                ++i_;
                continue;
            }
            if (peek() == ']') {
                ++i_;
                return arr;
            }
            fail(failure, "expected `,` or `]`");
            return nullptr;
        }
    }

    std::unique_ptr<TNode> inline_table(int depth, std::optional<Failure>& failure) {
        ++i_;
        auto table = std::make_unique<TNode>();
        skip_ws();
        if (peek() == '}') {
            ++i_;
            table->frozen = true;
            return table;
        }
        for (;;) {
            key_value(*table, depth + 1, failure);
            if (failure) return nullptr;
            skip_ws();
            if (peek() == ',') {
                ++i_;
                skip_ws();
                continue;
            }
            if (peek() == '}') {
                ++i_;
                freeze(*table);
                return table;
            }
            fail(failure, "expected `,` or `}`");
            return nullptr;
        }
    }

    static void freeze(TNode& n) {
        n.frozen = true;
        for (auto& member : n.values)
            if (member->kind == TNode::Kind::Table) freeze(*member);
    }

    bool hex_escape(int digits, std::string& out, std::optional<Failure>& failure) {
        std::uint32_t cp = 0;
        for (int k = 0; k < digits; ++k) {
            char h = peek();
            int v = (h >= '0' && h <= '9') ? h - '0'
                    : (h >= 'a' && h <= 'f') ? h - 'a' + 10
                    : (h >= 'A' && h <= 'F') ? h - 'A' + 10
                                             : -1;
            if (v < 0) {
                fail(failure, "invalid escape");
                return false;
            }
            cp = cp * 16 + static_cast<std::uint32_t>(v);
            ++i_;
        }
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            fail(failure, "invalid unicode code point");
            return false;
        }
        append_utf8(out, cp);
        return true;
    }

    std::optional<std::string> string_value(std::optional<Failure>& failure) {
        char q = peek();
        bool multi = peek(1) == q && peek(2) == q;
        i_ += multi ? 3 : 1;
        if (multi) {
            if (peek() == '\n') ++i_;
            else if (peek() == '\r' && peek(1) == '\n') i_ += 2;
        }
        std::string out;
        for (;;) {
            if (at_end()) {
                fail(failure, "unterminated string");
                return std::nullopt;
            }
            char c = s_[i_];
            if (c == q) {
                if (!multi) {
                    ++i_;
                    return out;
                }
                if (peek(1) == q && peek(2) == q) {
                    // Up to two more quotes just before the closing three belong to the text.
                    std::size_t run = 3;
                    while (run < 5 && peek(run) == q) ++run;
                    out.append(run - 3, q);
                    i_ += run;
                    return out;
                }
                out.push_back(c);
                ++i_;
                continue;
            }
            if (c == '\n' || (c == '\r' && peek(1) == '\n')) {
                if (!multi) {
                    fail(failure, "unterminated string");
                    return std::nullopt;
                }
                out.push_back('\n');
                i_ += c == '\r' ? 2 : 1;
                continue;
            }
            if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7F) {
                fail(failure, "control character in a string");
                return std::nullopt;
            }
            if (c == '\\' && q == '"') {
                ++i_;
                char e = peek();
                ++i_;
                switch (e) {
                    case 'b': out.push_back('\b'); break;
                    case 't': out.push_back('\t'); break;
                    case 'n': out.push_back('\n'); break;
                    case 'f': out.push_back('\f'); break;
                    case 'r': out.push_back('\r'); break;
                    case '"': out.push_back('"'); break;
                    case '\\': out.push_back('\\'); break;
                    case 'u':
                        if (!hex_escape(4, out, failure)) return std::nullopt;
                        break;
                    case 'U':
                        if (!hex_escape(8, out, failure)) return std::nullopt;
                        break;
                    default: {
                        // A line-ending backslash joins the lines, dropping the white space between.
                        std::size_t k = i_ - 1;
                        while (k < s_.size() && (s_[k] == ' ' || s_[k] == '\t')) ++k;
                        bool newline = k < s_.size() && (s_[k] == '\n' || (s_[k] == '\r' && k + 1 < s_.size() &&
                                                                              s_[k + 1] == '\n'));
                        if (!multi || !newline) {
                            --i_;
                            fail(failure, "invalid escape");
                            return std::nullopt;
                        }
                        i_ = k;
                        while (!at_end() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r')) ++i_;
                    }
                }
                continue;
            }
            out.push_back(c);
            ++i_;
        }
    }

    // Digits with single underscores between them, for the given base.
    static bool clean_digits(std::string_view t, int base, std::string& out) {
        if (t.empty() || t.front() == '_' || t.back() == '_') return false;
        for (std::size_t k = 0; k < t.size(); ++k) {
            char c = t[k];
            if (c == '_') {
                if (t[k + 1] == '_') return false;
                continue;
            }
            bool ok = base == 16 ? std::isxdigit(static_cast<unsigned char>(c)) != 0
                                 : (c >= '0' && c < static_cast<char>('0' + base));
            if (!ok) return false;
            out.push_back(c);
        }
        return true;
    }

    std::optional<JsonValue> number_or_date(std::optional<Failure>& failure) {
        std::size_t start = i_;
        // The token: everything up to a delimiter; a date may hold one blank before its time.
        while (!at_end()) {
            char c = s_[i_];
            if (c == ' ' && i_ - start == 10 && s_[start + 4] == '-' && i_ + 3 < s_.size() && is_digit(s_[i_ + 1]) &&
                is_digit(s_[i_ + 2]) && s_[i_ + 3] == ':') {
                ++i_;
                continue;
            }
            if (c == ' ' || c == '\t' || c == ',' || c == ']' || c == '}' || c == '#' || c == '\n' || c == '\r') break;
            ++i_;
        }
        std::string_view t = s_.substr(start, i_ - start);
        if (t.empty()) {
            fail(failure, "expected a value");
            return std::nullopt;
        }
        if (looks_like_date_time(t)) {
            if (auto fault = date_time_fault(t)) {
                i_ = start + fault->at;
                fail(failure, fault->message);
                return std::nullopt;
            }
            return JsonValue::of_text(std::string(t));
        }
        std::string_view body = t;
        bool negative = false;
        bool signed_ = body.front() == '+' || body.front() == '-';
        if (signed_) {
            negative = body.front() == '-';
            body.remove_prefix(1);
        }
        if (body == "inf") return JsonValue::of_float(negative ? -INFINITY : INFINITY);
        if (body == "nan") return JsonValue::of_float(std::numeric_limits<double>::quiet_NaN());
        std::string digits;
        if (!signed_ && body.size() > 2 && body[0] == '0' && (body[1] == 'x' || body[1] == 'o' || body[1] == 'b')) {
            int base = body[1] == 'x' ? 16 : body[1] == 'o' ? 8 : 2;
            std::uint64_t n = 0;
            if (clean_digits(body.substr(2), base, digits)) {
                auto r = std::from_chars(digits.data(), digits.data() + digits.size(), n, base);
                if (r.ec == std::errc() && n <= static_cast<std::uint64_t>(INT64_MAX)) return JsonValue::of_int(static_cast<std::int64_t>(n));
                i_ = start;
                fail(failure, "number out of range");
                return std::nullopt;
            }
        } else if (auto v = decimal(body, negative)) {
            return v;
        }
        i_ = start;
        fail(failure, "invalid value");
        return std::nullopt;
    }

    // Decimal integers (no leading zeros) and floats, with underscores between digits.
    static std::optional<JsonValue> decimal(std::string_view body, bool negative) {
        std::size_t split = body.find_first_of(".eE");
        std::string_view whole = body.substr(0, split);
        std::string digits;
        if (!clean_digits(whole, 10, digits)) return std::nullopt;
        if (digits.size() > 1 && digits[0] == '0') return std::nullopt;
        if (split == std::string_view::npos) {
            std::uint64_t n = 0;
            auto r = std::from_chars(digits.data(), digits.data() + digits.size(), n);
            if (r.ec != std::errc()) return std::nullopt;
            if (!negative) {
                if (n > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
                return JsonValue::of_int(static_cast<std::int64_t>(n));
            }
            if (n > (std::uint64_t{1} << 63)) return std::nullopt;
            return JsonValue::of_int(static_cast<std::int64_t>(0 - n));
        }
        std::string text = negative ? "-" + digits : digits;
        std::string_view rest = body.substr(split);
        if (rest.front() == '.') {
            std::size_t e = rest.find_first_of("eE");
            std::string frac;
            if (!clean_digits(rest.substr(1, e == std::string_view::npos ? std::string_view::npos : e - 1), 10, frac))
                return std::nullopt;
            text += "." + frac;
            rest = e == std::string_view::npos ? std::string_view() : rest.substr(e);
        }
        if (!rest.empty()) {
            std::string_view exp = rest.substr(1);
            std::string sign;
            if (!exp.empty() && (exp.front() == '+' || exp.front() == '-')) {
                sign = exp.front();
                exp.remove_prefix(1);
            }
            std::string ed;
            if (!clean_digits(exp, 10, ed)) return std::nullopt;
            text += "e" + sign + ed;
        }
        double d = 0;
        auto r = std::from_chars(text.data(), text.data() + text.size(), d);
        if (r.ptr != text.data() + text.size() || r.ec != std::errc()) return std::nullopt;
        return JsonValue::of_float(d);
    }

    std::string_view s_;
    std::size_t i_ = 0;
};

}  // namespace

std::expected<JsonValue, JsonError> read_toml(std::string_view text) { return TomlReader(text).read(); }

}  // namespace toml

std::expected<JsonAdapter, json::JsonError> parse_toml(std::string_view text, bool json2) {
    return json_adapter_from_reading(toml::read_toml(text), json2);
}

}  // namespace tolvo
