#include "translate/jq/translate_jq.h"

#include "translate/jq/forms.h"
#include "translate/jq/lexer.h"

#include <algorithm>
#include <charconv>
#include <optional>

namespace tolvo {

namespace {

using Kind = JqTokenKind;

constexpr std::string_view missing_select_note =
    "select after a key: where the key is missing nothing is kept here; jq tests null and may keep it";
constexpr std::string_view order_note =
    "sort, unique, min and max: arrays and objects among the elements are ordered by their JSON text here; jq orders "
    "them by their contents";

// What the output so far denotes, for each node the stream `nodes_` reached:
// the node at a further path, the elements of one array, or a value.
enum class Shape { Path, Array, Value };

// How a path ended: on a slice, and whether it iterates (holds "[]").
struct PathEnd {
    bool sliced = false;
    bool iterates = false;
};

enum class Bracket { Step, Each, Slice };

// What a condition term or a whole condition reads, so that a pipe knows
// what it hands on: the input itself, a path, a literal, or a truth value.
struct Operand {
    enum class Kind { Identity, Path, Literal, Condition };
    enum class Literal { None, Number, Text, Null, True, False };
    Kind kind = Kind::Condition;
    std::string text;  // a path without its "::"; else the text as written
    Literal literal = Literal::None;
    std::string shown;       // a text literal as jq wrote it
    std::size_t offset = 0;  // where the operand begins
};

Operand operand(std::size_t offset, Operand::Kind kind, std::string text,
                Operand::Literal literal = Operand::Literal::None, std::string shown = {}) {
    return Operand{kind, std::move(text), literal, std::move(shown), offset};
}

bool is_array_function(std::string_view name) {
    static constexpr std::string_view names[] = {"add",  "min",     "max",    "sort", "first",
                                                 "last", "reverse", "unique", "join"};
    for (std::string_view known : names)
        if (known == name) return true;
    return false;
}

// The types each jq step reads, with jq's error for the others.
JqTypeRule key_rule(std::string_view key) {
    // A brace or a single quote would end the message early: such a key is left out of it.
    std::string shown = key.find_first_of("{}'") == std::string_view::npos ? " \"" + std::string(key) + "\"" : "";
    return {{"object", "null"},
            [shown](std::string_view type) { return "Cannot index " + std::string(type) + " with string" + shown; }};
}
JqTypeRule indexed_rule(std::vector<std::string_view> allowed, std::string_view with) {
    return {std::move(allowed), [with](std::string_view type) {
                return "Cannot index " + std::string(type) + " with " + std::string(with);
            }};
}
JqTypeRule described_rule(std::vector<std::string_view> allowed, std::string_view text) {
    return {std::move(allowed), [text](std::string_view type) { return std::string(type) + std::string(text); }};
}
JqTypeRule index_rule() { return indexed_rule({"array", "null"}, "number"); }
JqTypeRule slice_rule() { return indexed_rule({"array", "string", "null"}, "object"); }
JqTypeRule iterate_rule() {
    return {{"array", "object"}, [](std::string_view type) { return "Cannot iterate over " + std::string(type); }};
}
JqTypeRule keys_rule() { return described_rule({"object", "array"}, " has no keys"); }
JqTypeRule has_rule() {
    return {{"object", "null"},
            [](std::string_view type) { return "Cannot check whether " + std::string(type) + " has a string key"; }};
}

// What each array function reads, as jq defines it: through [] (add, join,
// unique), an index (first, last, reverse), or an array only (sort, min, max).
JqTypeRule array_function_rule(std::string_view name) {
    if (name == "add" || name == "join") return iterate_rule();
    if (name == "first" || name == "last" || name == "reverse") return index_rule();
    if (name == "sort") return described_rule({"array"}, " cannot be sorted, as it is not an array");
    if (name == "unique")
        return {{"array"}, [](std::string_view type) {
                    if (type == "object")
                        return std::string("object and array cannot be sorted, as they are not both arrays");
                    return "Cannot iterate over " + std::string(type);
                }};
    return {{"array"}, [](std::string_view type) {
                return std::string(type) + " and " + std::string(type) + " cannot be iterated over";
            }};
}

TranslateError unsupported(std::string message, std::optional<std::size_t> offset) {
    return TranslateError::unsupported(std::move(message), offset);
}

class JqParser {
public:
    JqParser(std::vector<JqToken> tokens, std::size_t end) : tokens_(std::move(tokens)), end_(end) {}

    Translated<Translation> run() {
        if (!tokens_.empty() && tokens_.front().kind == Kind::LBracket) {
            if (auto collected = collect(); !collected) return std::unexpected(collected.error());
        } else {
            auto shape = pipeline(Shape::Path);
            if (!shape) return std::unexpected(shape.error());
            shape_ = *shape;
        }
        if (auto left = no_leftover(); !left) return std::unexpected(left.error());
        out_.text = answer();
        return as_written(std::move(out_));
    }

private:
    // The answer for each node of the stream, as jq gives it.
    std::string answer() const {
        std::string per_item;
        if (shape_ == Shape::Path) {
            per_item = jq_value_of(rest_);
        } else if (shape_ == Shape::Array) {
            per_item = "(" + jq_array_of(elements_, element_rest_) + ")";
            // jq slices a text as it slices an array.
            if (text_slice_)
                per_item = "(" + jq_type_of(slice_base_) + " = \"string\" ? (" + slice_base_ + ":: | substr(" +
                           *text_slice_ + ")) : " + jq_type_of(slice_base_) + " = \"null\" ? null : " + per_item + ")";
        } else {
            per_item = value_;
        }
        if (summed_root_ && shape_ == Shape::Value && value_ == summed_root_->general && nodes_.empty())
            return jq_root_add_by_key(summed_root_->key,
                                      (root_tests_.empty() ? "" : "[" + root_tests_ + "] | ") + per_item);
        // The root's own tests come first, as a filter of the one item.
        if (!root_tests_.empty())
            return "^ | [" + root_tests_ + "]" + (nodes_.empty() ? "" : " | " + nodes_) + " | " + per_item;
        return stream() + " | " + per_item;
    }

    std::string stream() const { return nodes_.empty() ? "^" : nodes_; }

    // Each note is said once, where it first applies.
    void note(std::string_view text) {
        if (std::find(out_.notes.begin(), out_.notes.end(), text) == out_.notes.end()) out_.add_note(text);
    }

    const JqToken* peek(std::size_t ahead = 0) const {
        return position_ + ahead < tokens_.size() ? &tokens_[position_ + ahead] : nullptr;
    }
    bool at(Kind kind, std::size_t ahead = 0) const {
        const JqToken* token = peek(ahead);
        return token && token->kind == kind;
    }
    const JqToken* next_token() {
        const JqToken* token = peek();
        ++position_;
        return token;
    }
    // Where the next token begins, or the end of the filter.
    std::size_t here() const { return position_ < tokens_.size() ? tokens_[position_].offset : end_; }
    Translated<void> expect_token(Kind kind, std::string_view what) {
        const JqToken* token = peek();
        if (token && token->kind == kind) {
            ++position_;
            return {};
        }
        if (auto minus = no_subtraction(); !minus) return minus;
        return std::unexpected(TranslateError::syntax("expected " + std::string(what), here()));
    }
    // A sign is read with its number; a "-" met where a construct ends subtracts.
    Translated<void> no_subtraction() const {
        if (at(Kind::Minus)) return std::unexpected(unsupported("subtraction (-)", peek()->offset));
        return {};
    }
    Translated<void> no_leftover() const {
        const JqToken* token = peek();
        if (!token) return {};
        if (auto minus = no_subtraction(); !minus) return minus;
        return std::unexpected(TranslateError::syntax("unexpected trailing '" + token->display() + "'", token->offset));
    }

    Translated<Shape> pipeline(Shape shape) {
        auto current = stage(shape);
        while (current && at(Kind::Pipe)) {
            ++position_;
            current = stage(*current);
        }
        return current;
    }

    // What a path reads may change while it is read: kept so that the path
    // can be read again as the start of a condition.
    struct Reading {
        std::size_t position;
        std::string nodes, rest, root_tests;
        std::optional<std::vector<std::string_view>> item_types;
    };

    // A segment; a path that a comparison, "and" or "or" follows is read
    // again as the condition, whose truth is the value.
    Translated<Shape> stage(Shape shape) {
        const Reading before{position_, nodes_, rest_, root_tests_, item_types_};
        auto current = segment(shape);
        if (!current || *current != Shape::Path || !(at(Kind::Op) || at(Kind::And) || at(Kind::Or))) return current;
        position_ = before.position;
        nodes_ = before.nodes;
        rest_ = before.rest;
        root_tests_ = before.root_tests;
        item_types_ = before.item_types;
        return truth_value();
    }

    // A condition outside select: jq's true or false for each item.
    Translated<Shape> truth_value() {
        std::string outer = std::exchange(prefix_, rest_);
        const bool outer_tests = std::exchange(tests_on_item_, true);
        item_tests_.clear();
        auto read = piped_condition();
        prefix_ = std::move(outer);
        tests_on_item_ = outer_tests;
        if (!read) return std::unexpected(read.error());
        auto condition = truth(*read);
        if (!condition) return std::unexpected(condition.error());
        value_ = grouped(*condition + " ? true : false");
        count_.reset();
        ordered_.reset();
        return Shape::Value;
    }

    Translated<Shape> segment(Shape shape) {
        const JqToken* token = peek();
        if (!token) return std::unexpected(TranslateError::syntax("expected a command, found end", end_));
        switch (token->kind) {
            case Kind::Dot: {
                if (shape == Shape::Array)
                    return std::unexpected(
                        unsupported("navigation on a sliced array (iterate the slice with [] first)", token->offset));
                if (shape == Shape::Value)
                    return std::unexpected(unsupported("navigation after a value-producing command", token->offset));
                auto end = path(rest_);
                if (!end) return std::unexpected(end.error());
                if (!end->sliced) return Shape::Path;
                return Shape::Array;
            }
            case Kind::DotDot:
                return std::unexpected(
                    unsupported("recursive descent .. (use Tolvo's // in a hand-written query)", token->offset));
            case Kind::LBracket:
                return std::unexpected(
                    unsupported("array construction inside a pipeline (only supported at the start)", token->offset));
            case Kind::Var: return std::unexpected(unsupported("the variable $" + token->text, token->offset));
            case Kind::Not:
                if (shape != Shape::Path)
                    return std::unexpected(unsupported("not after a value-producing command", token->offset));
                return truth_value();
            case Kind::Ident: return function(shape, *token);
            case Kind::Number:
            case Kind::Str:
                return std::unexpected(unsupported("the literal " + token->display() + " as a filter", token->offset));
            case Kind::Minus: return std::unexpected(unsupported("subtraction (-)", token->offset));
            default:
                return std::unexpected(
                    TranslateError::syntax("expected a command, found " + token->display(), token->offset));
        }
    }

    Translated<Shape> function(Shape shape, const JqToken& token) {
        const std::string& name = token.text;
        if (name == "map" && token.call) return map(shape, token.offset);
        if (name == "select" && token.call) {
            if (shape == Shape::Array)
                return std::unexpected(
                    unsupported("select on a sliced array (jq tests the whole array; iterate the slice with [] first)",
                                token.offset));
            if (shape == Shape::Value)
                return std::unexpected(unsupported("select after a value-producing command", token.offset));
            // A predicate needs a step to stand on; the bare input has none.
            if (nodes_.empty() && rest_.empty() && !in_body_)
                return std::unexpected(
                    unsupported("select on the whole input (start from a path: .[] | select(\u2026))", token.offset));
            ++position_;
            if (auto open = expect_token(Kind::LParen, "'(' after select"); !open) return std::unexpected(open.error());
            item_tests_.clear();
            // The condition tests the node the path reached, the next item.
            if (!rest_.empty()) item_types_.reset();
            auto read = piped_condition();
            if (!read) return std::unexpected(read.error());
            auto condition = truth(*read);
            if (!condition) return std::unexpected(condition.error());
            if (auto close = expect_token(Kind::RParen, "')' to close select"); !close)
                return std::unexpected(close.error());
            if (!rest_.empty()) note(missing_select_note);
            nodes_ += rest_ + std::exchange(item_tests_, std::string()) + "[" + *condition + "]";
            rest_.clear();
            return Shape::Path;
        }
        if (name == "keys" && !token.call) {
            if (shape != Shape::Path)
                return std::unexpected(unsupported("keys after a value-producing command", token.offset));
            ++position_;
            guard(rest_, rest_.size(), keys_rule(), false);
            value_ = jq_keys_of(rest_);
            count_ = "(" + rest_ + "/* @| count)";
            return Shape::Value;
        }
        if (name == "length" && !token.call) {
            ++position_;
            if (shape == Shape::Path) {
                value_ = jq_length_of(rest_);
            } else if (shape == Shape::Array) {
                value_ = "(" + elements_ + " @| count)";
                if (text_slice_)
                    value_ = "(" + jq_type_of(slice_base_) + " = \"string\" ? (" + slice_base_ + ":: | substr(" +
                             *text_slice_ + ") | cc) : " + value_ + ")";
            } else if (count_) {
                value_ = *count_;
            } else {
                return std::unexpected(unsupported("length after a value-producing command", token.offset));
            }
            count_.reset();
            return Shape::Value;
        }
        if (is_array_function(name)) return array_function(shape, token);
        return std::unexpected(unsupported("the " + name + " function", token.offset));
    }

    // map(f): the array of f of each element; f is a path, or selects and
    // paths, so that each element gives at most its one value.
    Translated<Shape> map(Shape shape, std::size_t offset) {
        if (shape == Shape::Value) return std::unexpected(unsupported("map after a value-producing command", offset));
        ++position_;
        if (auto open = expect_token(Kind::LParen, "'(' after map"); !open) return std::unexpected(open.error());
        const JqToken* first = peek();
        if (!first || (first->kind != Kind::Dot && !(first->kind == Kind::Ident && first->text == "select")))
            return std::unexpected(unsupported("map with a non-path body", offset));
        if (shape == Shape::Path) guard(rest_, rest_.size(), iterate_rule(), false);
        const std::string elements = shape == Shape::Path ? rest_ + "/*" : elements_;
        // map(.key) over the elements of one array: add may sum them without a test on each.
        std::optional<std::string> key;
        if (shape == Shape::Path && at(Kind::Dot) && at(Kind::RParen, 2) && (peek(1)->field || at(Kind::Str, 1)))
            key = peek(1)->text;
        std::string outer_nodes = std::exchange(nodes_, std::string());
        // After a map, each element's value stands at the path that map left.
        std::string outer_rest = std::exchange(rest_, shape == Shape::Array ? element_rest_ : std::string());
        const bool outer_body = std::exchange(in_body_, true);
        auto outer_types = std::exchange(item_types_, std::nullopt);
        auto body = pipeline(Shape::Path);
        in_body_ = outer_body;
        item_types_ = std::move(outer_types);
        if (!body) return std::unexpected(body.error());
        if (*body == Shape::Array && text_slice_) return std::unexpected(unsupported("a slice inside map", offset));
        if (*body != Shape::Path) return std::unexpected(unsupported("map with a non-path body", offset));
        if (auto close = expect_token(Kind::RParen, "')' to close map"); !close) return std::unexpected(close.error());
        elements_ = elements + nodes_;
        element_rest_ = rest_;
        keyed_.reset();
        if (key) keyed_ = Keyed{elements.substr(0, elements.size() - 2), *key, elements_};
        nodes_ = std::move(outer_nodes);
        rest_ = std::move(outer_rest);
        text_slice_.reset();
        return Shape::Array;
    }

    Translated<Shape> array_function(Shape shape, const JqToken& token) {
        // After sort, unique or reverse, a function that reads the elements
        // one by one (not add or join, whose order is their sum's) reads
        // them in the order left.
        const bool reordered = shape == Shape::Value && ordered_ && token.text != "add" && token.text != "join";
        if (shape == Shape::Value && !reordered)
            return std::unexpected(unsupported(token.text + " after a value-producing command", token.offset));
        ++position_;
        std::string argument;
        if (token.text == "join") {
            if (!token.call) return std::unexpected(unsupported("join without its separator", token.offset));
            if (auto open = expect_token(Kind::LParen, "'('"); !open) return std::unexpected(open.error());
            const JqToken* separator = next_token();
            if (!separator || separator->kind != Kind::Str)
                return std::unexpected(unsupported(token.text + " with a non-literal argument", token.offset));
            if (auto close = expect_token(Kind::RParen, "')'"); !close) return std::unexpected(close.error());
            argument = literal_text(separator->text);
        } else if (token.call) {
            return std::unexpected(unsupported(token.text + " with an argument", token.offset));
        }
        if (shape == Shape::Path) guard(rest_, rest_.size(), array_function_rule(token.text), false);
        std::string elements = rest_ + "/*";
        std::string rest;
        if (shape == Shape::Array) {
            elements = elements_;
            rest = element_rest_;
        } else if (reordered) {
            elements = ordered_->first;
            rest = ordered_->second;
        }
        if (token.text == "sort" || token.text == "unique" || token.text == "min" || token.text == "max")
            note(order_note);
        value_ = *jq_array_function(token.text, elements, rest, argument);
        if (token.text == "add" && shape == Shape::Array && keyed_ && keyed_->elements == elements_) {
            auto key = step_name(keyed_->key);
            if (!key) return std::unexpected(key.error());
            if (keyed_->array.empty() && nodes_.empty())
                summed_root_ = SummedRoot{*key, value_};
            else
                value_ = jq_add_by_key(keyed_->array, *key, value_);
        }
        count_.reset();
        ordered_.reset();
        if (auto ordered = jq_ordered(token.text, elements, rest)) {
            count_ = "(" + *ordered + " @| count)";
            ordered_.emplace(std::move(*ordered), std::move(rest));
        }
        return Shape::Value;
    }

    // A path that begins with ".", appended to out; "[]" moves what the
    // path reached into the stream of nodes.
    Translated<PathEnd> path(std::string& out) {
        if (auto dot = expect_token(Kind::Dot, "'.'"); !dot) return std::unexpected(dot.error());
        PathEnd end;
        while (const JqToken* token = peek()) {
            if (end.sliced) {
                if (token->kind == Kind::LBracket && at(Kind::RBracket, 1)) {
                    position_ += 2;
                    end.sliced = false;
                    end.iterates = true;
                    iterate(out, elements_);
                    continue;
                }
                if (token->kind == Kind::Dot || token->kind == Kind::Str || token->kind == Kind::LBracket ||
                    token->field)
                    return std::unexpected(
                        unsupported("indexing into a slice (iterate it with [] first)", token->offset));
                break;
            }
            if (token->kind == Kind::Dot) {
                ++position_;
            } else if (token->field || token->kind == Kind::Str) {
                ++position_;
                const std::size_t base = out.size();
                if (auto step = append_key(out, token->text); !step) return std::unexpected(step.error());
                auto quiet = question(out);
                if (!quiet) return std::unexpected(quiet.error());
                guard(out, base, key_rule(token->text), *quiet);
            } else if (token->kind == Kind::Question) {
                // A "?" after "." alone suppresses nothing that could fail.
                ++position_;
            } else if (token->kind == Kind::LBracket) {
                const std::size_t base = out.size();
                const std::optional<std::string> key =
                    at(Kind::Str, 1) ? std::optional<std::string>(peek(1)->text) : std::nullopt;
                auto read = bracket(out);
                if (!read) return std::unexpected(read.error());
                auto quiet = question(out);
                if (!quiet) return std::unexpected(quiet.error());
                end.sliced = *read == Bracket::Slice;
                if (*read == Bracket::Step) guard(out, base, key ? key_rule(*key) : index_rule(), *quiet);
                if (end.sliced) {
                    guard(out, base, slice_rule(), *quiet);
                    slice_base_ = out;
                    elements_ = out + "/*[" + *text_slice_ + "]";
                }
                if (*read == Bracket::Each) {
                    guard(out, base, iterate_rule(), *quiet);
                    end.iterates = true;
                    iterate(out, out + "/*");
                }
            } else {
                break;
            }
        }
        return end;
    }

    // In the stream a pipeline runs over, "[]" ends the path its items read:
    // what came before becomes the stream; in a condition it stays a path.
    void iterate(std::string& out, const std::string& reached) {
        if (&out != &rest_) {
            out = reached;
            return;
        }
        item_types_.reset();
        nodes_ += reached;
        rest_.clear();
    }

    // A "?" after a step: jq gives nothing where the step would raise. In
    // a condition that nothing would leave the other operands of "or" to
    // decide, which no predicate can say.
    Translated<bool> question(const std::string& out) {
        if (!at(Kind::Question)) return false;
        if (&out != &rest_) return std::unexpected(unsupported("? inside a condition", peek()->offset));
        ++position_;
        return true;
    }

    // The value at out's first `base` characters (the item where none) is
    // read by a step that takes the rule's types: where another may be
    // there, jq raises (or, quiet, gives nothing). A node that is there is
    // tested where it stands; a missing one is null, which the item tests.
    void guard(std::string& out, std::size_t base, const JqTypeRule& rule, bool quiet) {
        // The item passed a test already that leaves it no type this one refuses.
        if (base == 0 && item_types_ &&
            std::all_of(item_types_->begin(), item_types_->end(), [&](std::string_view type) {
                return std::find(rule.allowed.begin(), rule.allowed.end(), type) != rule.allowed.end();
            }))
            return;
        const bool missing_passes = std::find(rule.allowed.begin(), rule.allowed.end(), "null") != rule.allowed.end();
        if (base > 0 && !quiet && missing_passes) {
            out.insert(base, "[" + jq_raise_unless("::::type", rule) + "]");
            return;
        }
        const std::string path = out.substr(0, base);
        const std::string type = path.empty() ? std::string("::::type") : jq_type_of(path);
        guard_item(out, quiet ? jq_type_in(type, rule) : jq_raise_unless(type, rule));
        if (path.empty()) {
            std::vector<std::string_view> kept = rule.allowed;
            if (item_types_)
                std::erase_if(kept, [&](std::string_view type) {
                    return std::find(item_types_->begin(), item_types_->end(), type) == item_types_->end();
                });
            item_types_ = std::move(kept);
        }
    }

    // A test of the item a path at `out` starts from: the stream's item, the
    // root, or the node a condition tests.
    void guard_item(const std::string& out, const std::string& test) {
        if (&out != &rest_ && !tests_on_item_) {
            item_tests_ += "[" + test + "]";
        } else if (!nodes_.empty() || in_body_) {
            nodes_ += "[" + test + "]";
        } else {
            root_tests_ += (root_tests_.empty() ? "(" : " && (") + test + ")";
        }
    }

    static Translated<void> append_key(std::string& out, std::string_view key) {
        auto name = step_name(key);
        if (!name) return std::unexpected(name.error());
        out += "/" + *name;
        return {};
    }

    // "[...]" at the position.
    Translated<Bracket> bracket(std::string& out) {
        if (at(Kind::RBracket, 1)) {
            position_ += 2;
            return Bracket::Each;
        }
        if (at(Kind::Str, 1)) {
            const std::string key = peek(1)->text;
            position_ += 2;
            if (auto close = expect_token(Kind::RBracket, "']'"); !close) return std::unexpected(close.error());
            if (auto step = append_key(out, key); !step) return std::unexpected(step.error());
            return Bracket::Step;
        }
        const std::size_t open = peek()->offset;
        ++position_;
        auto start = signed_index();
        if (!start) return std::unexpected(start.error());
        if (at(Kind::RBracket)) {
            ++position_;
            if (!*start)
                return std::unexpected(TranslateError::syntax("expected ':' or ']' in a bracket segment", open));
            const long long n = **start;
            out += n >= 0 ? "/" + std::to_string(n) : "/*[" + std::to_string(n) + "]";
            return Bracket::Step;
        }
        if (auto colon = expect_token(Kind::Colon, "':' or ']' in a bracket segment"); !colon)
            return std::unexpected(colon.error());
        auto end = signed_index();
        if (!end) return std::unexpected(end.error());
        if (auto close = expect_token(Kind::RBracket, "']' to close the slice"); !close)
            return std::unexpected(close.error());
        std::string range;
        if (*start) {
            auto first = **start >= 0 ? checked_add(**start, 1, "the slice start") : Translated<long long>(**start);
            if (!first) return std::unexpected(first.error());
            range += std::to_string(*first);
        }
        range += "..";
        if (*end) {
            auto last = **end >= 0 ? Translated<long long>(**end) : checked_add(**end, -1, "the slice end");
            if (!last) return std::unexpected(last.error());
            range += std::to_string(*last);
        }
        element_rest_.clear();
        text_slice_ = range;
        return Bracket::Slice;
    }

    Translated<std::optional<long long>> signed_index() {
        const bool negative = at(Kind::Minus);
        if (negative) ++position_;
        const JqToken* token = peek();
        if (!token || token->kind != Kind::Number) {
            if (negative) return std::unexpected(TranslateError::syntax("expected a number after '-'", here()));
            return std::optional<long long>();
        }
        if (token->text.find('.') != std::string::npos)
            return std::unexpected(unsupported("the non-integer index " + token->text, token->offset));
        ++position_;
        long long value = 0;
        const char* begin = token->text.data();
        const char* end = begin + token->text.size();
        auto [stop, status] = std::from_chars(begin, end, value);
        if (status != std::errc() || stop != end)
            return std::unexpected(TranslateError::syntax("bad number " + token->text, token->offset));
        return std::optional<long long>(negative ? -value : value);
    }

    using OperandKind = Operand::Kind;
    using Literal = Operand::Literal;

    // A condition whose pipes hand each value on, "|" binding loosest: after
    // a path the next filter reads its paths below that node.
    Translated<Operand> piped_condition() {
        const std::size_t depth = depth_;
        auto left = or_condition();
        while (left && at(Kind::Pipe)) {
            if (depth_ >= max_translate_depth)
                return std::unexpected(unsupported(std::string(too_deep_reason), std::nullopt));
            ++depth_;
            ++position_;
            left = piped(std::move(*left));
        }
        depth_ = depth;
        return left;
    }

    Translated<Operand> piped(Operand subject) {
        if (subject.kind == OperandKind::Literal || subject.kind == OperandKind::Condition) {
            // Of the filters, only a negation reads a truth value.
            const bool last = !peek(1) || at(Kind::Pipe, 1) || at(Kind::RParen, 1);
            if (!at(Kind::Not) || !last)
                return std::unexpected(
                    unsupported("a pipe after a condition or a literal (only '| not' may follow one)", here()));
            ++position_;
            auto tested = truth(subject);
            if (!tested) return std::unexpected(tested.error());
            return operand(subject.offset, OperandKind::Condition, "!" + grouped(*tested));
        }
        std::string outer = std::move(prefix_);
        prefix_ = subject.kind == OperandKind::Path ? subject.text : std::string();
        auto stage = or_condition();
        prefix_ = std::move(outer);
        return stage;
    }

    static std::string path_of(const Operand& operand) {
        return operand.kind == OperandKind::Path ? operand.text : std::string();
    }

    // jq holds every value true but null and false, a missing key null.
    static Translated<std::string> truth(const Operand& operand) {
        switch (operand.kind) {
            case OperandKind::Path:
            case OperandKind::Identity: {
                const std::string type = jq_type_of(path_of(operand));
                return "(" + type + " != \"null\" && !(" + type + " = \"boolean\" && " + path_of(operand) +
                       ":: = false))";
            }
            case OperandKind::Literal:
                if (operand.literal == Literal::Null || operand.literal == Literal::False) return std::string("false");
                if (operand.literal == Literal::True) return std::string("true");
                // A bare number in brackets would select by position.
                return std::unexpected(
                    unsupported("a literal as a truth value (jq holds every number and string true)", operand.offset));
            case OperandKind::Condition: break;
        }
        return operand.text;
    }

    // The input the filter at the position reads: the node below the pipe, or the input itself.
    Operand current(std::size_t offset) const {
        if (prefix_.empty()) return operand(offset, OperandKind::Identity, "");
        return operand(offset, OperandKind::Path, prefix_);
    }

    Translated<Operand> or_condition() { return joined(Kind::Or, " || ", &JqParser::and_condition); }
    Translated<Operand> and_condition() { return joined(Kind::And, " && ", &JqParser::comparison); }

    // Operands read by `read`, separated by the word `word`, joined by `glue`.
    Translated<Operand> joined(Kind word, std::string_view glue, Translated<Operand> (JqParser::*read)()) {
        auto left = (this->*read)();
        if (!left || !at(word)) return left;
        auto text = truth(*left);
        while (text && at(word)) {
            ++position_;
            auto right = (this->*read)();
            if (!right) return std::unexpected(right.error());
            auto tested = truth(*right);
            if (!tested) return std::unexpected(tested.error());
            *text += std::string(glue) + *tested;
        }
        if (!text) return std::unexpected(text.error());
        return operand(left->offset, OperandKind::Condition, grouped(*text));
    }

    Translated<Operand> comparison() {
        auto left = condition_term();
        if (!left || !at(Kind::Op)) return left;
        const JqToken& op = *next_token();
        auto right = condition_term();
        if (!right) return right;
        auto compared = compare(*left, op.text, *right);
        if (!compared) return std::unexpected(compared.error());
        return operand(left->offset, OperandKind::Condition, std::move(*compared));
    }

    // jq compares values of different types by the rank of their types
    // (null, false, true, numbers, texts, arrays, objects) and values of one
    // type by their contents: 10 is never "10".
    static Translated<std::string> compare(const Operand& left, std::string op, const Operand& right) {
        const bool left_value = left.kind == OperandKind::Path || left.kind == OperandKind::Identity;
        const bool right_value = right.kind == OperandKind::Path || right.kind == OperandKind::Identity;
        if (left.kind == OperandKind::Condition || right.kind == OperandKind::Condition)
            return std::unexpected(unsupported("a comparison of a condition (" + op + ")", left.offset));
        if (left_value == right_value)
            return std::unexpected(unsupported(
                std::string(left_value ? "a comparison of two paths (" : "a comparison of two literals (") + op + ")",
                left.offset));
        const Operand& value = left_value ? left : right;
        const Operand& literal = left_value ? right : left;
        if (!left_value) op = op == "<" ? ">" : op == ">" ? "<" : op == "<=" ? ">=" : op == ">=" ? "<=" : op;
        const std::string path = path_of(value);
        const std::string type = jq_type_of(path);
        // The types in jq's order; booleans split by value.
        static constexpr std::string_view ranks[] = {"null", "boolean", "number", "string", "array", "object"};
        const std::size_t rank = literal.literal == Literal::Null     ? 0
                                 : literal.literal == Literal::Number ? 2
                                 : literal.literal == Literal::Text   ? 3
                                                                      : 1;
        auto is = [&](std::string_view name) { return type + " = \"" + std::string(name) + "\""; };
        const bool equality = op == "==" || op == "!=";
        std::string same;  // the value is of the literal's type and compares so with it (equals it for !=)
        if (literal.literal == Literal::Null) {
            same = equality || op == "<=" || op == ">=" ? is("null") : "false";
        } else if (literal.literal == Literal::Number) {
            same = is("number") + " && " + path + ":: " + (equality ? "=" : op) + " " + literal.text;
        } else if (literal.literal == Literal::Text) {
            // Texts compare by code point; a text that spells a number would compare as one.
            same = is("string") + " && \"s${" + path + "::}\" " + (equality ? "=" : op) + " " +
                   literal_text("s" + literal.shown);
        } else {
            const bool truth = literal.literal == Literal::True;
            // false < true: the boolean each side of the operator keeps.
            std::string kept = equality     ? (truth ? "true" : "false")
                               : op == "<"  ? (truth ? "false" : "")
                               : op == ">"  ? (truth ? "" : "true")
                               : op == "<=" ? (truth ? "*" : "false")
                                            : (truth ? "true" : "*");
            same = kept.empty()  ? "false"
                   : kept == "*" ? is("boolean")
                                 : is("boolean") + " && " + path + ":: = " + kept;
        }
        if (equality) {
            const std::string equal = grouped(same);
            return op == "==" ? equal : "!" + equal;
        }
        std::string text = grouped(same);
        const bool below = op == "<" || op == "<=";
        for (std::size_t r = 0; r < std::size(ranks); ++r)
            if (below ? r < rank : r > rank) text += " || " + is(ranks[r]);
        return grouped(text);
    }

    Translated<Operand> condition_term() {
        const JqToken* token = peek();
        if (!token) return std::unexpected(TranslateError::syntax("expected a condition, found end", end_));
        switch (token->kind) {
            case Kind::Dot: {
                std::string text = prefix_;
                auto end = path(text);
                if (!end) return std::unexpected(end.error());
                if (end->sliced) return std::unexpected(unsupported("a slice inside a condition", token->offset));
                // jq tests once for each value the path yields, and selects the input as often.
                if (end->iterates) return std::unexpected(unsupported("[] inside a condition", token->offset));
                if (text.empty()) return current(token->offset);
                return operand(token->offset, OperandKind::Path, std::move(text));
            }
            case Kind::LParen: {
                if (depth_ >= max_translate_depth)
                    return std::unexpected(unsupported(std::string(too_deep_reason), std::nullopt));
                ++position_;
                ++depth_;
                auto inner = piped_condition();
                --depth_;
                if (!inner) return inner;
                if (auto close = expect_token(Kind::RParen, "')' to close the group"); !close)
                    return std::unexpected(close.error());
                return inner;
            }
            case Kind::Not: {
                ++position_;
                auto tested = truth(current(token->offset));
                if (!tested) return std::unexpected(tested.error());
                return operand(token->offset, OperandKind::Condition, "!" + *tested);
            }
            case Kind::Minus: {
                ++position_;
                const std::size_t after = here();
                const JqToken* number = next_token();
                if (!number || number->kind != Kind::Number)
                    return std::unexpected(TranslateError::syntax("expected a number after '-'", after));
                return operand(token->offset, OperandKind::Literal, "-" + number->text, Literal::Number);
            }
            case Kind::Number:
                ++position_;
                return operand(token->offset, OperandKind::Literal, token->text, Literal::Number);
            case Kind::Str:
                ++position_;
                return operand(token->offset, OperandKind::Literal, literal_text(token->text), Literal::Text,
                               token->text);
            case Kind::Ident: {
                if (!token->call && (token->text == "null" || token->text == "true" || token->text == "false")) {
                    ++position_;
                    const Literal kind = token->text == "null"   ? Literal::Null
                                         : token->text == "true" ? Literal::True
                                                                 : Literal::False;
                    return operand(token->offset, OperandKind::Literal, token->text, kind);
                }
                if (token->text != "has" || !token->call)
                    return std::unexpected(
                        unsupported("the " + token->text + " function in a condition", token->offset));
                ++position_;
                if (auto open = expect_token(Kind::LParen, "'(' after has"); !open)
                    return std::unexpected(open.error());
                const JqToken* key = next_token();
                if (!key || key->kind != Kind::Str)
                    return std::unexpected(unsupported("has with a non-literal key", token->offset));
                if (auto close = expect_token(Kind::RParen, "')' to close has"); !close)
                    return std::unexpected(close.error());
                // A key that is there, tested below the node the pipe stands on.
                std::string text = prefix_;
                guard(text, text.size(), has_rule(), false);
                if (auto step = append_key(text, key->text); !step) return std::unexpected(step.error());
                return operand(token->offset, OperandKind::Condition, std::move(text));
            }
            default:
                return std::unexpected(
                    TranslateError::syntax("expected a condition, found " + token->display(), token->offset));
        }
    }

    // "[f]" at the start: one array of what f gives, to which length and the
    // array functions apply.
    Translated<void> collect() {
        ++position_;
        auto shape = pipeline(Shape::Path);
        if (!shape) return std::unexpected(shape.error());
        if (auto close = expect_token(Kind::RBracket, "']' to close the array collect"); !close)
            return std::unexpected(close.error());
        if (*shape == Shape::Array)
            return std::unexpected(unsupported("an array collect of arrays (a slice or map inside [...])", 0));
        if (*shape == Shape::Path) {
            // The items are the nodes reached: the collect is one array over the whole input.
            if (nodes_.empty() && rest_.empty())
                return std::unexpected(unsupported("[.] (an array of the whole input)", 0));
            elements_ = nodes_;
            element_rest_ = rest_;
            // One path: the array holds its value, null where it is missing,
            // or nothing where a "?" kept the input from being read.
            if (nodes_.empty()) {
                // No child step at all: the item itself.
                elements_ = "/*{0}";
                if (!root_tests_.empty()) elements_ += "[" + std::exchange(root_tests_, std::string()) + "]";
            }
            nodes_.clear();
            rest_.clear();
            shape_ = Shape::Array;
        } else {
            value_ = "(" + stream() + " | " + value_ + " | json" + R"( @| join(",") | "[${$_}]" | decode(json)))";
            count_ = "(" + stream() + " @| count)";
            nodes_.clear();
            shape_ = Shape::Value;
        }
        text_slice_.reset();
        while (shape_ != Shape::Path && at(Kind::Pipe)) {
            ++position_;
            const JqToken* token = peek();
            if (!token)
                return std::unexpected(
                    unsupported("'end' after an array collect (only array functions follow)", tokens_.back().offset));
            if (token->kind != Kind::Ident || (token->call && token->text != "join") ||
                (token->text != "length" && !is_array_function(token->text)))
                return std::unexpected(unsupported(
                    "'" + token->display() + "' after an array collect (only array functions follow)", token->offset));
            auto next = function(shape_, *token);
            if (!next) return std::unexpected(next.error());
            shape_ = *next;
        }
        return {};
    }

    std::vector<JqToken> tokens_;
    std::size_t end_ = 0;  // the filter's length in characters
    std::size_t position_ = 0;
    std::size_t depth_ = 0;
    std::string prefix_;  // the path a pipe in a condition hands on
    Shape shape_ = Shape::Path;
    std::string nodes_;                      // the stream of nodes the answer is given for, from the root
    std::string rest_;                       // the path from each of them to the node the answer reads
    std::string elements_;                   // Array: the element nodes of each item's one array
    std::string element_rest_;               // Array: the path from each element node to its value
    std::optional<std::string> text_slice_;  // Array from a slice: its range, for a text
    std::string slice_base_;                 // the path the slice was taken of
    std::string value_;                      // Value: the expression that answers for each item
    std::optional<std::string> count_;       // Value that is an array: its length
    // Array from map(.key): the path to the array (its element nodes are
    // its "/*", before any test on them), the key, and the elements the map
    // left (what `elements_` is while this holds).
    struct Keyed {
        std::string array, key, elements;
    };
    std::optional<Keyed> keyed_;
    // Value from add of map(.key) over the root array: the key, and the
    // answer for the root any values get (what `value_` is while this holds).
    struct SummedRoot {
        std::string key, general;
    };
    std::optional<SummedRoot> summed_root_;
    // Value from sort, unique or reverse: its element nodes in order, and the path to each value.
    std::optional<std::pair<std::string, std::string>> ordered_;
    bool tests_on_item_ = false;             // a condition's tests stand on the stream's item
    bool in_body_ = false;                   // translating the body of map
    std::string root_tests_;                 // the tests the root passes first, joined
    std::string item_tests_;                 // predicates on the node a condition tests
    std::optional<std::vector<std::string_view>> item_types_;  // the types the item passed a test for
    Translation out_;
};

}  // namespace

Translated<Translation> translate_jq(std::string_view source) {
    auto tokens = tokenize_jq(source);
    if (!tokens) return std::unexpected(tokens.error());
    return JqParser(std::move(*tokens), source_chars(source).size()).run();
}

}  // namespace tolvo
