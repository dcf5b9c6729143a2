#include "translate/jq/translate_jq.h"

#include "translate/jq/forms.h"
#include "translate/jq/lexer.h"
#include "translate/query_tree.h"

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

// A path whose first predicates test the node it starts from, before any
// step: what a stream of nodes becomes where tests come before its first step.
struct JqPath {
    std::vector<Predicate> head;
    JqSteps steps;
    bool empty() const { return head.empty() && steps.empty(); }
    bool operator==(const JqPath&) const = default;
};

// The predicates on the last step of `steps`, or on the path's head where it has none.
void add_tests(JqPath& path, std::vector<Predicate> tests) {
    for (Predicate& test : tests) {
        if (path.steps.empty())
            path.head.push_back(std::move(test));
        else
            add_predicate(path.steps, std::move(test));
    }
}

void append(JqPath& path, JqPath more) {
    add_tests(path, std::move(more.head));
    for (PathItem& step : more.steps) path.steps.push_back(std::move(step));
}

void append(JqPath& path, const JqSteps& more) { append(path, JqPath{{}, more}); }

// The path as steps: tests before any step stand on the item itself.
JqSteps steps_of_path(JqPath path) {
    if (path.head.empty()) return std::move(path.steps);
    JqSteps out = jq_fixed_steps("/*{0}");
    for (Predicate& test : path.head) add_predicate(out, std::move(test));
    for (PathItem& step : path.steps) out.push_back(std::move(step));
    return out;
}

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
    JqSteps path;                    // Path: the steps from the input
    std::optional<Condition> holds;  // Condition: what it tests
    std::optional<Expr> value;       // Literal: its value
    Literal literal = Literal::None;
    std::string shown;       // a literal as jq wrote it
    std::size_t offset = 0;  // where the operand begins
};

Operand path_operand(std::size_t offset, JqSteps path) {
    Operand out;
    out.kind = path.empty() ? Operand::Kind::Identity : Operand::Kind::Path;
    out.path = std::move(path);
    out.offset = offset;
    return out;
}

Operand condition_operand(std::size_t offset, Condition condition) {
    Operand out;
    out.holds = std::move(condition);
    out.offset = offset;
    return out;
}

Operand literal_operand(std::size_t offset, Operand::Literal literal, Expr value, std::string shown) {
    Operand out;
    out.kind = Operand::Kind::Literal;
    out.literal = literal;
    out.value = std::move(value);
    out.shown = std::move(shown);
    out.offset = offset;
    return out;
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

TranslateError jq_unsupported(std::string message, std::optional<std::size_t> offset) {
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
        return written(answer(), std::move(out_));
    }

private:
    // The answer for each node of the stream, as jq gives it.
    Query answer() const {
        std::vector<Stage> per_item;
        if (shape_ == Shape::Path) {
            per_item = jq_value_of(rest_);
        } else if (shape_ == Shape::Array) {
            Expr array = jq_array_of({elements_, {}}, element_rest_);
            // jq slices a text as it slices an array.
            if (text_slice_)
                array = chosen(jq_is(jq_type_of(slice_base_), "string"),
                               tolvo::piped(node_at(slice_base_, property()), {substring()}),
                               chosen(jq_is(jq_type_of(slice_base_), "null"), null_literal(), std::move(array)));
            per_item.push_back(value_stage(std::move(array)));
        } else {
            per_item.push_back(value_stage(*value_));
        }
        if (summed_root_ && shape_ == Shape::Value && value_ == summed_root_->general && nodes_.empty()) {
            std::vector<Stage> general;
            if (root_tests_) general.push_back({FilterStage{*root_tests_}});
            for (Stage& stage : per_item) general.push_back(std::move(stage));
            return jq_root_add_by_key(summed_root_->key, std::move(general));
        }
        // The root's own tests come first, as a filter of the one item.
        if (root_tests_) {
            std::vector<Stage> stages{{FilterStage{*root_tests_}}};
            if (!nodes_.empty()) {
                Branch nodes;
                nodes.steps = steps_of_path(nodes_);
                stages.push_back({NavStage{std::move(nodes)}});
            }
            for (Stage& stage : per_item) stages.push_back(std::move(stage));
            return query_over(AnchorKind::Caret, {}, std::move(stages));
        }
        if (nodes_.empty()) return query_over(AnchorKind::Caret, {}, std::move(per_item));
        return query_over(AnchorKind::Root, steps_of_path(nodes_), std::move(per_item));
    }

    // The stream of nodes as one value: the input itself where no step reached another node.
    Expr stream() const {
        if (nodes_.empty()) return node_at({}, std::nullopt, AnchorKind::Caret);
        return node_at(steps_of_path(nodes_));
    }

    // substr over the text slice's range.
    Stage substring() const {
        ArgRange range;
        range.has_start = text_slice_->start.has_value();
        range.start = text_slice_->start.value_or(0);
        range.has_end = text_slice_->end.has_value();
        range.end = text_slice_->end.value_or(0);
        return command_stage("substr", std::vector<CommandArg>{CommandArg{range}});
    }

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
        if (at(Kind::Minus)) return std::unexpected(jq_unsupported("subtraction (-)", peek()->offset));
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
        JqPath nodes;
        JqSteps rest;
        std::optional<Condition> root_tests;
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
        JqSteps outer = std::exchange(prefix_, rest_);
        const bool outer_tests = std::exchange(tests_on_item_, true);
        item_tests_.clear();
        auto read = piped_condition();
        prefix_ = std::move(outer);
        tests_on_item_ = outer_tests;
        if (!read) return std::unexpected(read.error());
        auto condition = truth(*read);
        if (!condition) return std::unexpected(condition.error());
        value_ = chosen(std::move(*condition), bool_literal(true), bool_literal(false));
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
                        jq_unsupported("navigation on a sliced array (iterate the slice with [] first)",
                                       token->offset));
                if (shape == Shape::Value)
                    return std::unexpected(jq_unsupported("navigation after a value-producing command", token->offset));
                auto end = path(rest_);
                if (!end) return std::unexpected(end.error());
                if (!end->sliced) return Shape::Path;
                return Shape::Array;
            }
            case Kind::DotDot:
                return std::unexpected(
                    jq_unsupported("recursive descent .. (use Tolvo's // in a hand-written query)", token->offset));
            case Kind::LBracket:
                return std::unexpected(
                    jq_unsupported("array construction inside a pipeline (only supported at the start)",
                                   token->offset));
            case Kind::Var: return std::unexpected(jq_unsupported("the variable $" + token->text, token->offset));
            case Kind::Not:
                if (shape != Shape::Path)
                    return std::unexpected(jq_unsupported("not after a value-producing command", token->offset));
                return truth_value();
            case Kind::Ident: return function(shape, *token);
            case Kind::Number:
            case Kind::Str:
                return std::unexpected(
                    jq_unsupported("the literal " + token->display() + " as a filter", token->offset));
            case Kind::Minus: return std::unexpected(jq_unsupported("subtraction (-)", token->offset));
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
                    jq_unsupported("select on a sliced array (jq tests the whole array; iterate the slice with [] first)",
                                   token.offset));
            if (shape == Shape::Value)
                return std::unexpected(jq_unsupported("select after a value-producing command", token.offset));
            // A predicate needs a step to stand on; the bare input has none.
            if (nodes_.empty() && rest_.empty() && !in_body_)
                return std::unexpected(
                    jq_unsupported("select on the whole input (start from a path: .[] | select(\u2026))",
                                   token.offset));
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
            append(nodes_, rest_);
            add_tests(nodes_, std::exchange(item_tests_, {}));
            add_tests(nodes_, {{std::move(*condition)}});
            rest_.clear();
            return Shape::Path;
        }
        if (name == "keys" && !token.call) {
            if (shape != Shape::Path)
                return std::unexpected(jq_unsupported("keys after a value-producing command", token.offset));
            ++position_;
            guard(rest_, rest_.size(), keys_rule(), false);
            value_ = jq_keys_of(rest_);
            count_ = tolvo::piped(node_at(jq_each_of(rest_)), jq_fixed_stages("@| count"));
            return Shape::Value;
        }
        if (name == "length" && !token.call) {
            ++position_;
            if (shape == Shape::Path) {
                value_ = jq_length_of(rest_);
            } else if (shape == Shape::Array) {
                value_ = tolvo::piped(node_at(elements_), jq_fixed_stages("@| count"));
                if (text_slice_)
                    value_ = chosen(jq_is(jq_type_of(slice_base_), "string"),
                                    tolvo::piped(node_at(slice_base_, property()), {substring(), command_stage("cc")}),
                                    std::move(*value_));
            } else if (count_) {
                value_ = *count_;
            } else {
                return std::unexpected(jq_unsupported("length after a value-producing command", token.offset));
            }
            count_.reset();
            return Shape::Value;
        }
        if (is_array_function(name)) return array_function(shape, token);
        return std::unexpected(jq_unsupported("the " + name + " function", token.offset));
    }

    // map(f): the array of f of each element; f is a path, or selects and
    // paths, so that each element gives at most its one value.
    Translated<Shape> map(Shape shape, std::size_t offset) {
        if (shape == Shape::Value)
            return std::unexpected(jq_unsupported("map after a value-producing command", offset));
        ++position_;
        if (auto open = expect_token(Kind::LParen, "'(' after map"); !open) return std::unexpected(open.error());
        const JqToken* first = peek();
        if (!first || (first->kind != Kind::Dot && !(first->kind == Kind::Ident && first->text == "select")))
            return std::unexpected(jq_unsupported("map with a non-path body", offset));
        if (shape == Shape::Path) guard(rest_, rest_.size(), iterate_rule(), false);
        const JqSteps elements = shape == Shape::Path ? jq_each_of(rest_) : elements_;
        // map(.key) over the elements of one array: add may sum them without a test on each.
        std::optional<std::string> key;
        if (shape == Shape::Path && at(Kind::Dot) && at(Kind::RParen, 2) && (peek(1)->field || at(Kind::Str, 1)))
            key = peek(1)->text;
        JqPath outer_nodes = std::exchange(nodes_, JqPath{});
        // After a map, each element's value stands at the path that map left.
        JqSteps outer_rest = std::exchange(rest_, shape == Shape::Array ? element_rest_ : JqSteps{});
        const bool outer_body = std::exchange(in_body_, true);
        auto outer_types = std::exchange(item_types_, std::nullopt);
        auto body = pipeline(Shape::Path);
        in_body_ = outer_body;
        item_types_ = std::move(outer_types);
        if (!body) return std::unexpected(body.error());
        if (*body == Shape::Array && text_slice_) return std::unexpected(jq_unsupported("a slice inside map", offset));
        if (*body != Shape::Path) return std::unexpected(jq_unsupported("map with a non-path body", offset));
        if (auto close = expect_token(Kind::RParen, "')' to close map"); !close) return std::unexpected(close.error());
        JqPath mapped{{}, elements};
        append(mapped, std::move(nodes_));
        elements_ = steps_of_path(std::move(mapped));
        element_rest_ = rest_;
        keyed_.reset();
        if (key) keyed_ = Keyed{JqSteps(elements.begin(), elements.end() - 1), *key, elements_};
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
            return std::unexpected(jq_unsupported(token.text + " after a value-producing command", token.offset));
        ++position_;
        std::string separator;
        if (token.text == "join") {
            if (!token.call) return std::unexpected(jq_unsupported("join without its separator", token.offset));
            if (auto open = expect_token(Kind::LParen, "'('"); !open) return std::unexpected(open.error());
            const JqToken* separator_token = next_token();
            if (!separator_token || separator_token->kind != Kind::Str)
                return std::unexpected(jq_unsupported(token.text + " with a non-literal argument", token.offset));
            if (auto close = expect_token(Kind::RParen, "')'"); !close) return std::unexpected(close.error());
            separator = separator_token->text;
        } else if (token.call) {
            return std::unexpected(jq_unsupported(token.text + " with an argument", token.offset));
        }
        if (shape == Shape::Path) guard(rest_, rest_.size(), array_function_rule(token.text), false);
        JqStream elements{jq_each_of(rest_), {}};
        JqSteps rest;
        if (shape == Shape::Array) {
            elements = {elements_, {}};
            rest = element_rest_;
        } else if (reordered) {
            elements = ordered_->first;
            rest = ordered_->second;
        }
        if (token.text == "sort" || token.text == "unique" || token.text == "min" || token.text == "max")
            note(order_note);
        value_ = jq_array_function(token.text, elements, rest, separator);
        if (!value_) return std::unexpected(jq_unsupported("the " + token.text + " function", token.offset));
        if (token.text == "add" && shape == Shape::Array && keyed_ && keyed_->elements == elements_) {
            // A key the query cannot name is refused as a path to it is.
            if (auto key = step_name(keyed_->key); !key) return std::unexpected(key.error());
            if (keyed_->array.empty() && nodes_.empty())
                summed_root_ = SummedRoot{keyed_->key, *value_};
            else
                value_ = jq_add_by_key(keyed_->array, keyed_->key, std::move(*value_));
        }
        count_.reset();
        ordered_.reset();
        if (auto ordered = jq_ordered(token.text, std::move(elements), rest)) {
            count_ = jq_stream_value(*ordered, jq_fixed_stages("@| count"));
            ordered_.emplace(std::move(*ordered), std::move(rest));
        }
        return Shape::Value;
    }

    // A path that begins with ".", appended to out; "[]" moves what the
    // path reached into the stream of nodes.
    Translated<PathEnd> path(JqSteps& out) {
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
                        jq_unsupported("indexing into a slice (iterate it with [] first)", token->offset));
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
                    elements_ = tested(jq_each_of(out), slice_predicate(text_slice_->start, text_slice_->end));
                }
                if (*read == Bracket::Each) {
                    guard(out, base, iterate_rule(), *quiet);
                    end.iterates = true;
                    iterate(out, jq_each_of(out));
                }
            } else {
                break;
            }
        }
        return end;
    }

    // In the stream a pipeline runs over, "[]" ends the path its items read:
    // what came before becomes the stream; in a condition it stays a path.
    void iterate(JqSteps& out, JqSteps reached) {
        if (&out != &rest_) {
            out = std::move(reached);
            return;
        }
        item_types_.reset();
        append(nodes_, reached);
        rest_.clear();
    }

    // A "?" after a step: jq gives nothing where the step would raise. In
    // a condition that nothing would leave the other operands of "or" to
    // decide, which no predicate can say.
    Translated<bool> question(const JqSteps& out) {
        if (!at(Kind::Question)) return false;
        if (&out != &rest_) return std::unexpected(jq_unsupported("? inside a condition", peek()->offset));
        ++position_;
        return true;
    }

    // The value at out's first `base` steps (the item where none) is
    // read by a step that takes the rule's types: where another may be
    // there, jq raises (or, quiet, gives nothing). A node that is there is
    // tested where it stands; a missing one is null, which the item tests.
    void guard(JqSteps& out, std::size_t base, const JqTypeRule& rule, bool quiet) {
        // The item passed a test already that leaves it no type this one refuses.
        if (base == 0 && item_types_ &&
            std::all_of(item_types_->begin(), item_types_->end(), [&](std::string_view type) {
                return std::find(rule.allowed.begin(), rule.allowed.end(), type) != rule.allowed.end();
            }))
            return;
        const bool missing_passes = std::find(rule.allowed.begin(), rule.allowed.end(), "null") != rule.allowed.end();
        if (base > 0 && !quiet && missing_passes) {
            // The test stands on the last step of the first `base`.
            JqSteps reached{std::move(out[base - 1])};
            add_predicate(reached, {jq_raise_unless(jq_item_type(), rule)});
            out[base - 1] = std::move(reached.front());
            return;
        }
        const JqSteps path(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(base));
        const Expr type = path.empty() ? jq_item_type() : jq_type_of(path);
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
    void guard_item(const JqSteps& out, Condition test) {
        if (&out != &rest_ && !tests_on_item_) {
            item_tests_.push_back({std::move(test)});
        } else if (!nodes_.empty() || in_body_) {
            add_tests(nodes_, {{std::move(test)}});
        } else {
            root_tests_ = root_tests_ ? all_of(std::move(*root_tests_), std::move(test)) : std::move(test);
        }
    }

    static Translated<void> append_key(JqSteps& out, std::string_view key) {
        // A key the query cannot name (one holding a quote) is refused.
        if (auto name = step_name(key); !name) return std::unexpected(name.error());
        out.push_back({child_step(std::string(key))});
        return {};
    }

    // "[...]" at the position.
    Translated<Bracket> bracket(JqSteps& out) {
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
            if (n >= 0)
                out.push_back({child_step(std::to_string(n))});
            else
                out.push_back({tested({{any_child()}}, position_predicate(n)).front()});
            return Bracket::Step;
        }
        if (auto colon = expect_token(Kind::Colon, "':' or ']' in a bracket segment"); !colon)
            return std::unexpected(colon.error());
        auto end = signed_index();
        if (!end) return std::unexpected(end.error());
        if (auto close = expect_token(Kind::RBracket, "']' to close the slice"); !close)
            return std::unexpected(close.error());
        TextSlice range;
        if (*start) {
            auto first = **start >= 0 ? checked_add(**start, 1, "the slice start") : Translated<long long>(**start);
            if (!first) return std::unexpected(first.error());
            range.start = *first;
        }
        if (*end) {
            auto last = **end >= 0 ? Translated<long long>(**end) : checked_add(**end, -1, "the slice end");
            if (!last) return std::unexpected(last.error());
            range.end = *last;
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
            return std::unexpected(jq_unsupported("the non-integer index " + token->text, token->offset));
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
                return std::unexpected(jq_unsupported(std::string(too_deep_reason), std::nullopt));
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
                    jq_unsupported("a pipe after a condition or a literal (only '| not' may follow one)", here()));
            ++position_;
            auto tested = truth(subject);
            if (!tested) return std::unexpected(tested.error());
            return condition_operand(subject.offset, negation(std::move(*tested)));
        }
        JqSteps outer = std::move(prefix_);
        prefix_ = subject.kind == OperandKind::Path ? subject.path : JqSteps{};
        auto stage = or_condition();
        prefix_ = std::move(outer);
        return stage;
    }

    // jq holds every value true but null and false, a missing key null.
    static Translated<Condition> truth(const Operand& operand) {
        switch (operand.kind) {
            case OperandKind::Path:
            case OperandKind::Identity: {
                const Expr type = jq_type_of(operand.path);
                return all_of(tolvo::comparison(type, CompareOp::Ne, text_literal("null")),
                              negation(all_of(jq_is(type, "boolean"), tolvo::comparison(node_at(operand.path, property()),
                                                                                 CompareOp::Eq, bool_literal(false)))));
            }
            case OperandKind::Literal:
                if (operand.literal == Literal::Null || operand.literal == Literal::False) return tolvo::truth(false);
                if (operand.literal == Literal::True) return tolvo::truth(true);
                // A bare number in brackets would select by position.
                return std::unexpected(
                    jq_unsupported("a literal as a truth value (jq holds every number and string true)",
                                   operand.offset));
            case OperandKind::Condition: break;
        }
        return *operand.holds;
    }

    // The input the filter at the position reads: the node below the pipe, or the input itself.
    Operand current(std::size_t offset) const { return path_operand(offset, prefix_); }

    Translated<Operand> or_condition() { return joined(Kind::Or, any_of, &JqParser::and_condition); }
    Translated<Operand> and_condition() { return joined(Kind::And, all_of, &JqParser::comparison); }

    // Operands read by `read`, separated by the word `word`, joined by `join`.
    Translated<Operand> joined(Kind word, Condition (*join)(Condition, Condition),
                               Translated<Operand> (JqParser::*read)()) {
        auto left = (this->*read)();
        if (!left || !at(word)) return left;
        auto tests = truth(*left);
        while (tests && at(word)) {
            ++position_;
            auto right = (this->*read)();
            if (!right) return std::unexpected(right.error());
            auto tested = truth(*right);
            if (!tested) return std::unexpected(tested.error());
            tests = join(std::move(*tests), std::move(*tested));
        }
        if (!tests) return std::unexpected(tests.error());
        return condition_operand(left->offset, std::move(*tests));
    }

    Translated<Operand> comparison() {
        auto left = condition_term();
        if (!left || !at(Kind::Op)) return left;
        const JqToken& op = *next_token();
        auto right = condition_term();
        if (!right) return right;
        auto compared = compare(*left, op.text, *right);
        if (!compared) return std::unexpected(compared.error());
        return condition_operand(left->offset, std::move(*compared));
    }

    // jq compares values of different types by the rank of their types
    // (null, false, true, numbers, texts, arrays, objects) and values of one
    // type by their contents: 10 is never "10".
    static Translated<Condition> compare(const Operand& left, std::string op, const Operand& right) {
        const bool left_value = left.kind == OperandKind::Path || left.kind == OperandKind::Identity;
        const bool right_value = right.kind == OperandKind::Path || right.kind == OperandKind::Identity;
        if (left.kind == OperandKind::Condition || right.kind == OperandKind::Condition)
            return std::unexpected(jq_unsupported("a comparison of a condition (" + op + ")", left.offset));
        if (left_value == right_value)
            return std::unexpected(jq_unsupported(
                std::string(left_value ? "a comparison of two paths (" : "a comparison of two literals (") + op + ")",
                left.offset));
        const Operand& value = left_value ? left : right;
        const Operand& literal = left_value ? right : left;
        if (!left_value) op = op == "<" ? ">" : op == ">" ? "<" : op == "<=" ? ">=" : op == ">=" ? "<=" : op;
        const JqSteps& path = value.path;
        const Expr type = jq_type_of(path);
        // The types in jq's order; booleans split by value.
        static constexpr std::string_view ranks[] = {"null", "boolean", "number", "string", "array", "object"};
        const std::size_t rank = literal.literal == Literal::Null     ? 0
                                 : literal.literal == Literal::Number ? 2
                                 : literal.literal == Literal::Text   ? 3
                                                                      : 1;
        auto is = [&](std::string_view name) { return jq_is(type, name); };
        const bool equality = op == "==" || op == "!=";
        auto compare_op = compare_op_of(equality ? "=" : op);
        if (!compare_op) return std::unexpected(compare_op.error());
        // The value is of the literal's type and compares so with it (equals it for !=).
        std::optional<Condition> same;
        if (literal.literal == Literal::Null) {
            same = equality || op == "<=" || op == ">=" ? is("null") : tolvo::truth(false);
        } else if (literal.literal == Literal::Number) {
            same = all_of(is("number"), tolvo::comparison(node_at(path, property()), *compare_op, *literal.value));
        } else if (literal.literal == Literal::Text) {
            // Texts compare by code point; a text that spells a number would compare as one.
            same = all_of(is("string"),
                          tolvo::comparison(interpolated({text_piece("s"), value_piece(node_at(path, property()))}),
                                     *compare_op, text_literal("s" + literal.shown)));
        } else {
            const bool truth = literal.literal == Literal::True;
            // false < true: the boolean each side of the operator keeps.
            std::string kept = equality     ? (truth ? "true" : "false")
                               : op == "<"  ? (truth ? "false" : "")
                               : op == ">"  ? (truth ? "" : "true")
                               : op == "<=" ? (truth ? "*" : "false")
                                            : (truth ? "true" : "*");
            same = kept.empty()  ? tolvo::truth(false)
                   : kept == "*" ? is("boolean")
                                 : all_of(is("boolean"), tolvo::comparison(node_at(path, property()), CompareOp::Eq,
                                                                    bool_literal(kept == "true")));
        }
        if (equality) return op == "==" ? std::move(*same) : negation(std::move(*same));
        Condition out = std::move(*same);
        const bool below = op == "<" || op == "<=";
        for (std::size_t r = 0; r < std::size(ranks); ++r)
            if (below ? r < rank : r > rank) out = any_of(std::move(out), is(ranks[r]));
        return out;
    }

    // A jq number as the query's literal of it.
    static Translated<Operand> number_operand(std::size_t offset, const std::string& text) {
        auto value = operand_of(text);
        if (!value) return std::unexpected(value.error());
        // A sign may read as the negation of the number after it.
        const Expr* number = &*value;
        if (const NegExpr* negated = number->as<NegExpr>()) number = &*negated->operand;
        const LiteralExpr* literal = number->as<LiteralExpr>();
        if (!literal || !(literal->value.is_int() || literal->value.is_float()))
            return std::unexpected(jq_unsupported("the number " + text, offset));
        return literal_operand(offset, Literal::Number, std::move(*value), text);
    }

    Translated<Operand> condition_term() {
        const JqToken* token = peek();
        if (!token) return std::unexpected(TranslateError::syntax("expected a condition, found end", end_));
        switch (token->kind) {
            case Kind::Dot: {
                JqSteps steps = prefix_;
                auto end = path(steps);
                if (!end) return std::unexpected(end.error());
                if (end->sliced) return std::unexpected(jq_unsupported("a slice inside a condition", token->offset));
                // jq tests once for each value the path yields, and selects the input as often.
                if (end->iterates) return std::unexpected(jq_unsupported("[] inside a condition", token->offset));
                return path_operand(token->offset, std::move(steps));
            }
            case Kind::LParen: {
                if (depth_ >= max_translate_depth)
                    return std::unexpected(jq_unsupported(std::string(too_deep_reason), std::nullopt));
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
                return condition_operand(token->offset, negation(std::move(*tested)));
            }
            case Kind::Minus: {
                ++position_;
                const std::size_t after = here();
                const JqToken* number = next_token();
                if (!number || number->kind != Kind::Number)
                    return std::unexpected(TranslateError::syntax("expected a number after '-'", after));
                return number_operand(token->offset, "-" + number->text);
            }
            case Kind::Number:
                ++position_;
                return number_operand(token->offset, token->text);
            case Kind::Str:
                ++position_;
                return literal_operand(token->offset, Literal::Text, text_literal(token->text), token->text);
            case Kind::Ident: {
                if (!token->call && (token->text == "null" || token->text == "true" || token->text == "false")) {
                    ++position_;
                    const Literal kind = token->text == "null"   ? Literal::Null
                                         : token->text == "true" ? Literal::True
                                                                 : Literal::False;
                    return literal_operand(token->offset, kind,
                                           kind == Literal::Null ? null_literal() : bool_literal(kind == Literal::True),
                                           token->text);
                }
                if (token->text != "has" || !token->call)
                    return std::unexpected(
                        jq_unsupported("the " + token->text + " function in a condition", token->offset));
                ++position_;
                if (auto open = expect_token(Kind::LParen, "'(' after has"); !open)
                    return std::unexpected(open.error());
                const JqToken* key = next_token();
                if (!key || key->kind != Kind::Str)
                    return std::unexpected(jq_unsupported("has with a non-literal key", token->offset));
                if (auto close = expect_token(Kind::RParen, "')' to close has"); !close)
                    return std::unexpected(close.error());
                // A key that is there, tested below the node the pipe stands on.
                JqSteps steps = prefix_;
                guard(steps, steps.size(), has_rule(), false);
                if (auto step = append_key(steps, key->text); !step) return std::unexpected(step.error());
                return condition_operand(token->offset, holds(node_at(std::move(steps))));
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
            return std::unexpected(jq_unsupported("an array collect of arrays (a slice or map inside [...])", 0));
        if (*shape == Shape::Path) {
            // The items are the nodes reached: the collect is one array over the whole input.
            if (nodes_.empty() && rest_.empty())
                return std::unexpected(jq_unsupported("[.] (an array of the whole input)", 0));
            element_rest_ = rest_;
            // One path: the array holds its value, null where it is missing,
            // or nothing where a "?" kept the input from being read.
            if (nodes_.empty()) {
                // No child step at all: the item itself.
                elements_ = jq_fixed_steps("/*{0}");
                if (root_tests_) add_predicate(elements_, {*std::exchange(root_tests_, std::nullopt)});
            } else {
                elements_ = steps_of_path(nodes_);
            }
            nodes_ = {};
            rest_.clear();
            shape_ = Shape::Array;
        } else {
            std::vector<Stage> gather{value_stage(*value_)};
            for (Stage& stage : jq_fixed_stages(R"(| json @| join(",") | "[${$_}]" | decode(json))"))
                gather.push_back(std::move(stage));
            value_ = tolvo::piped(stream(), std::move(gather));
            count_ = tolvo::piped(stream(), jq_fixed_stages("@| count"));
            nodes_ = {};
            shape_ = Shape::Value;
        }
        text_slice_.reset();
        while (shape_ != Shape::Path && at(Kind::Pipe)) {
            ++position_;
            const JqToken* token = peek();
            if (!token)
                return std::unexpected(
                    jq_unsupported("'end' after an array collect (only array functions follow)",
                                   tokens_.back().offset));
            if (token->kind != Kind::Ident || (token->call && token->text != "join") ||
                (token->text != "length" && !is_array_function(token->text)))
                return std::unexpected(jq_unsupported(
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
    JqSteps prefix_;  // the path a pipe in a condition hands on
    Shape shape_ = Shape::Path;
    JqPath nodes_;                          // the stream of nodes the answer is given for, from the root
    JqSteps rest_;                          // the path from each of them to the node the answer reads
    JqSteps elements_;                      // Array: the element nodes of each item's one array
    JqSteps element_rest_;                  // Array: the path from each element node to its value
    // Array from a slice: its range as the query counts (from 1, the end
    // included), for a text.
    struct TextSlice {
        std::optional<long long> start, end;
    };
    std::optional<TextSlice> text_slice_;
    JqSteps slice_base_;                    // the path the slice was taken of
    std::optional<Expr> value_;             // Value: the expression that answers for each item
    std::optional<Expr> count_;             // Value that is an array: its length
    // Array from map(.key): the path to the array (its element nodes are
    // its "/*", before any test on them), the key, and the elements the map
    // left (what `elements_` is while this holds).
    struct Keyed {
        JqSteps array;
        std::string key;
        JqSteps elements;
    };
    std::optional<Keyed> keyed_;
    // Value from add of map(.key) over the root array: the key, and the
    // answer for the root any values get (what `value_` is while this holds).
    struct SummedRoot {
        std::string key;
        Expr general;
    };
    std::optional<SummedRoot> summed_root_;
    // Value from sort, unique or reverse: its element nodes in order, and the path to each value.
    std::optional<std::pair<JqStream, JqSteps>> ordered_;
    bool tests_on_item_ = false;             // a condition's tests stand on the stream's item
    bool in_body_ = false;                   // translating the body of map
    std::optional<Condition> root_tests_;   // the tests the root passes first, joined
    std::vector<Predicate> item_tests_;     // predicates on the node a condition tests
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
