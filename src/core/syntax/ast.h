// The expression tree of the query language: what the parser builds, the
// unparser prints and the executor runs.
//
// Every node owns its children by value or through `Box`; copies are deep
// and `==` compares whole trees (literal values by `values_equal`, compiled
// name tests by their source text). The parser bounds the nesting of every
// tree it builds (64 guarded levels, each of which adds at most a handful of
// tree levels), so recursive walks, copies and the destructors stay far from
// the native stack's limit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/syntax/box.h"
#include "core/value/value.h"

namespace tolvo {

class Regex;  // a compiled regular expression (core/text/regex.h)

struct Expr;
struct Condition;
struct Stage;
struct PathItem;
struct Query;

// ---------------------------------------------------------------------------
// Small pieces shared by operands and paths.

// Which register of a capsa is read: `$.` `$.N` `$.name` `@.` `%.` `%%.`.
enum class RegisterForm : std::uint8_t { Newest, Position, Named, Values, Fields, AllFields };

struct RegisterRef {
  RegisterForm form = RegisterForm::Newest;
  std::uint64_t position = 0;  // Position
  std::string name;            // Named

  static RegisterRef newest() { return {}; }
  static RegisterRef at(std::uint64_t n) { return {RegisterForm::Position, n, {}}; }
  static RegisterRef named(std::string n) { return {RegisterForm::Named, 0, std::move(n)}; }
  static RegisterRef of(RegisterForm f) { return {f, 0, {}}; }
  bool operator==(const RegisterRef&) const = default;
};

// The suffix that ends a path: `::key` (property), `:::key` (core metadata),
// `::::key` (adapter metadata). Only the property kind may lack a key.
enum class ProjectionKind : std::uint8_t { Property = 0, CoreMeta = 1, AdapterMeta = 2 };

struct Projection {
  ProjectionKind kind = ProjectionKind::Property;
  std::optional<std::string> key;
  bool operator==(const Projection&) const = default;
};

// `+` `-` `*` `div` `idiv` `mod` `x`.
enum class ArithOp : std::uint8_t { Add = 0, Sub = 1, Mul = 2, Div = 3, IDiv = 4, Mod = 5, MatMul = 6 };

// `=` `!=` `<` `<=` `>` `>=` `==` `!==` `*=`.
enum class CompareOp : std::uint8_t { Eq = 0, Ne = 1, Lt = 2, Le = 3, Gt = 4, Ge = 5, Match = 6, NotMatch = 7, Contains = 8 };

// A piece of a glob pattern: literal text or the star.
struct PatternSegment {
  bool star = false;
  std::string text;  // literal segments only
  static PatternSegment literal(std::string t) { return {false, std::move(t)}; }
  static PatternSegment wildcard() { return {true, {}}; }
  bool operator==(const PatternSegment&) const = default;
};

// One part of an index postfix: `[2..4]`, `[2]`, `["age"]`.
struct IndexRange {
  std::optional<std::int64_t> start;
  std::optional<std::int64_t> end;
  bool operator==(const IndexRange&) const = default;
};
struct IndexPosition {
  std::int64_t position = 0;
  bool operator==(const IndexPosition&) const = default;
};
struct IndexColumn {
  std::string name;
  bool operator==(const IndexColumn&) const = default;
};
using IndexPart = std::variant<IndexRange, IndexPosition, IndexColumn>;

// Where a branch starts.
enum class AnchorKind : std::uint8_t {
  Root = 0,        // nothing written
  Caret = 1,       // ^
  MarkName = 2,    // $$.name
  MarkNumber = 3,  // $$.N
  MarkNewest = 4,  // $$.
  Capsa = 5,       // ((@))
  CapsaNamed = 6,  // ((@name))
  NodeId = 7,      // ((!expr))
};

struct PathAnchor {
  AnchorKind kind = AnchorKind::Root;
  std::string name;          // MarkName, CapsaNamed
  std::uint64_t number = 0;  // MarkNumber
  Box<Expr> node;            // NodeId: the operand naming the start node
  bool operator==(const PathAnchor&) const = default;
};

// ---------------------------------------------------------------------------
// Name tests and the two small boolean languages over names.

enum class MatcherKind : std::uint8_t { Name, Glob, Regex, Any, Dot };

struct Matcher {
  MatcherKind kind = MatcherKind::Any;
  // Name: the exact name; Glob: the pattern as written; Regex: the pattern
  // text (inline flags kept in front as "(?flags)").
  std::string text;
  std::vector<PatternSegment> glob;     // Glob: the compiled parts
  std::shared_ptr<const Regex> regex;   // Regex: the compiled expression

  static Matcher any() { return {MatcherKind::Any, {}, {}, {}}; }
  static Matcher dot() { return {MatcherKind::Dot, {}, {}, {}}; }
  static Matcher name(std::string n) { return {MatcherKind::Name, std::move(n), {}, {}}; }
  friend bool operator==(const Matcher& a, const Matcher& b) {
    return a.kind == b.kind && a.text == b.text;
  }
};

// A trait filter in conjunctive normal form: every group must hold; a group
// holds when one of its literals does. A literal is a name, or "!" + name
// for a negated one.
using NormalForm = std::vector<std::vector<std::string>>;

struct LabelMatcher {
  Matcher matcher;
  bool negated = false;
  bool operator==(const LabelMatcher&) const = default;
};
// The label selection of an edge step, in the shape of a NormalForm.
using LabelSelection = std::vector<std::vector<LabelMatcher>>;

// ---------------------------------------------------------------------------
// Branches.

struct Branch {
  std::optional<Projection> projection;
  PathAnchor anchor;
  std::vector<PathItem> steps;
  bool operator==(const Branch&) const;
};

// ---------------------------------------------------------------------------
// Operand expressions: 32 kinds, in this order (the order of ExprKind and of
// the variant's alternatives).

enum class ExprKind : std::uint8_t {
  Pattern, Path, Literal, Arith, Neg, Parens, Recall, Topic, Field, ValueMeta, PeerReg,
  Captures, List, Table, RecordArray, Range, Index, Ordinal, Param, Capture, Outer, Edge,
  Capsae, Seed, Piped, Now, Cond, Coalesce, Edges, Interp, Match, Context,
};

struct PatternExpr {  // "pattern": a glob of quoted texts and stars
  std::vector<PatternSegment> segments;
  bool operator==(const PatternExpr&) const = default;
};
struct PathExpr {  // "path": a node path from an anchor
  Branch branch;
  bool operator==(const PathExpr&) const = default;
};
struct LiteralExpr {  // "literal"
  Value value;
  friend bool operator==(const LiteralExpr& a, const LiteralExpr& b) {
    return values_equal(a.value, b.value);
  }
};
struct ArithExpr {  // "arith"
  Box<Expr> left;
  Box<Expr> right;
  ArithOp op = ArithOp::Add;
  bool operator==(const ArithExpr&) const = default;
};
struct NegExpr {  // "neg"
  Box<Expr> operand;
  bool operator==(const NegExpr&) const = default;
};
struct ParensExpr {  // "parens": a condition used as a value
  Box<Condition> condition;
  bool operator==(const ParensExpr&) const = default;
};
struct RecallExpr {  // "recall": $. $.N $.name @.
  RegisterRef reg;
  bool operator==(const RecallExpr&) const = default;
};
struct TopicExpr {  // "topic": $_
  bool operator==(const TopicExpr&) const = default;
};
struct FieldExpr {  // "field": base:name
  Box<Expr> base;
  std::string name;
  bool operator==(const FieldExpr&) const = default;
};
struct ValueMetaExpr {  // "value-meta": base:::key
  Box<Expr> base;
  std::string key;
  bool operator==(const ValueMetaExpr&) const = default;
};
struct PeerRegExpr {  // "peer-reg": path:.name
  Box<Expr> base;
  RegisterRef reg;
  bool operator==(const PeerRegExpr&) const = default;
};
struct CapturesExpr {  // "captures": %+
  bool operator==(const CapturesExpr&) const = default;
};
struct ListExpr {  // "list": @(…)
  std::vector<Expr> items;
  bool operator==(const ListExpr&) const;
};
struct RowField;
// One row of a table literal: a list row of items, or a record row of
// fields. The parser makes only record rows.
struct TableRow {
  bool is_record = true;
  std::vector<Expr> items;      // list row
  std::vector<RowField> fields;  // record row
  bool operator==(const TableRow&) const;
};
struct TableExpr {  // "table": #(…)
  std::vector<TableRow> rows;
  std::optional<std::vector<std::string>> header;
  bool operator==(const TableExpr&) const = default;
};
struct RecordArrayExpr {  // the record array @%(…), reflected as "list"
  std::vector<std::string> header;
  std::vector<std::vector<RowField>> rows;
  bool operator==(const RecordArrayExpr&) const;
};
struct RangeExpr {  // "range": start..end[..step]
  Box<Expr> start;
  Box<Expr> end;
  std::optional<Box<Expr>> step;
  bool operator==(const RangeExpr&) const = default;
};
struct IndexExpr {  // "index": base[first; second]
  Box<Expr> base;
  IndexPart first;
  std::optional<IndexPart> second;
  bool operator==(const IndexExpr&) const = default;
};
struct OrdinalExpr {  // "ordinal": $ord
  bool operator==(const OrdinalExpr&) const = default;
};
struct ParamExpr {  // "param": $name of a definition body
  std::string name;
  bool operator==(const ParamExpr&) const = default;
};
struct CaptureExpr {  // "capture": $N, N from 1
  std::uint64_t number = 1;
  bool operator==(const CaptureExpr&) const = default;
};
struct OuterExpr {  // "outer": the served node _ and the path after it
  Box<Branch> branch;
  bool operator==(const OuterExpr&) const = default;
};
struct EdgeExpr {  // "edge": $-
  std::optional<Projection> projection;
  bool operator==(const EdgeExpr&) const = default;
};
struct CapsaeExpr {  // "capsae": @*
  std::optional<Projection> projection;
  bool operator==(const CapsaeExpr&) const = default;
};
struct SeedExpr {  // "seed": the value fed into a piped expression
  bool operator==(const SeedExpr&) const = default;
};
struct PipedExpr {  // "piped": head | stages
  Box<Expr> head;
  std::vector<Stage> stages;
  bool operator==(const PipedExpr&) const;
};
struct NowExpr {  // "now": now()
  bool operator==(const NowExpr&) const = default;
};
struct CondExpr {  // "cond": c ? a : b
  Box<Condition> condition;
  Box<Expr> then;
  Box<Expr> otherwise;
  bool operator==(const CondExpr&) const = default;
};
struct CoalesceExpr {  // "coalesce": a ?? b
  Box<Expr> left;
  Box<Expr> right;
  bool operator==(const CoalesceExpr&) const = default;
};
struct EdgesExpr {  // "edges": @-
  std::optional<Projection> projection;
  bool operator==(const EdgesExpr&) const = default;
};
struct InterpPiece;
struct InterpExpr {  // "interp": "…${…}…"
  std::vector<InterpPiece> pieces;
  bool operator==(const InterpExpr&) const;
};
struct MatchArm;
struct MatchExpr {  // "match": (x ?= k ? r : … : else)
  Box<Expr> subject;
  std::vector<MatchArm> arms;
  Box<Expr> otherwise;
  bool operator==(const MatchExpr&) const;
};
enum class ContextKind : std::uint8_t { Whole = 0, Bound = 1 };
struct ContextExpr {  // "context": $* or $$N, with steps and a projection
  ContextKind kind = ContextKind::Whole;
  std::uint64_t number = 0;  // Bound: N from 1
  std::vector<PathItem> steps;
  std::optional<Projection> projection;
  bool operator==(const ContextExpr&) const;
};

struct Expr {
  using Node = std::variant<PatternExpr, PathExpr, LiteralExpr, ArithExpr, NegExpr, ParensExpr,
                            RecallExpr, TopicExpr, FieldExpr, ValueMetaExpr, PeerRegExpr,
                            CapturesExpr, ListExpr, TableExpr, RecordArrayExpr, RangeExpr,
                            IndexExpr, OrdinalExpr, ParamExpr, CaptureExpr, OuterExpr, EdgeExpr,
                            CapsaeExpr, SeedExpr, PipedExpr, NowExpr, CondExpr, CoalesceExpr,
                            EdgesExpr, InterpExpr, MatchExpr, ContextExpr>;
  Node node;

  ExprKind kind() const { return static_cast<ExprKind>(node.index()); }
  template <class T> bool is() const { return std::holds_alternative<T>(node); }
  template <class T> T* as() { return std::get_if<T>(&node); }
  template <class T> const T* as() const { return std::get_if<T>(&node); }
  bool operator==(const Expr&) const = default;

  static Expr literal(Value v);
  static Expr topic();
};

// The reflection kind word of an expression ("path", "literal", …; the
// record array is "list").
std::string_view expr_kind_word(ExprKind kind);

struct RowField {
  std::optional<std::string> name;
  Expr value;
  bool operator==(const RowField&) const = default;
};

struct MatchArm {  // reflected as "when"
  Expr key;      // a regex arm: a text literal holding the pattern
  bool regex = false;
  Expr result;
  bool operator==(const MatchArm&) const = default;
};

// A piece of an interpolated string or shell literal.
enum class InterpPieceKind : std::uint8_t { Text, Value, Strict, Default };
struct InterpPiece {
  InterpPieceKind kind = InterpPieceKind::Text;
  std::string text;                    // Text
  Box<Expr> expr;                      // Value, Strict, Default
  std::optional<std::string> message;  // Strict: ${expr:? message}
  Box<Expr> fallback;                  // Default: ${expr:-fallback}
  bool operator==(const InterpPiece&) const = default;
};

// ---------------------------------------------------------------------------
// Conditions and predicates.

struct OrCond {
  Box<Condition> left;
  Box<Condition> right;
  bool operator==(const OrCond&) const = default;
};
struct AndCond {
  Box<Condition> left;
  Box<Condition> right;
  bool operator==(const AndCond&) const = default;
};
struct NotCond {
  Box<Condition> inner;
  bool operator==(const NotCond&) const = default;
};
struct CompareCond {
  Expr left;
  Expr right;
  CompareOp op = CompareOp::Eq;
  bool operator==(const CompareCond&) const = default;
};
struct ValueCond {  // an operand with no comparison after it
  Expr expr;
  bool operator==(const ValueCond&) const = default;
};

enum class ConditionKind : std::uint8_t { Or, And, Not, Compare, Value };

struct Condition {
  using Node = std::variant<OrCond, AndCond, NotCond, CompareCond, ValueCond>;
  Node node;
  ConditionKind kind() const { return static_cast<ConditionKind>(node.index()); }
  template <class T> bool is() const { return std::holds_alternative<T>(node); }
  template <class T> T* as() { return std::get_if<T>(&node); }
  template <class T> const T* as() const { return std::get_if<T>(&node); }
  bool operator==(const Condition&) const = default;
};

// The spelling of a comparison operator: "=", "!=", …, "*=".
std::string_view compare_op_spelling(CompareOp op);
// The spelling of an arithmetic operator: "+", …, "x".
std::string_view arith_op_spelling(ArithOp op);

struct PredicateSlice {
  std::optional<std::int64_t> start;
  std::optional<std::int64_t> end;
  bool operator==(const PredicateSlice&) const = default;
};
enum class PredicateKind : std::uint8_t { Condition, Position, Slice };
// One entry of a predicate list: `[cond]`, `[3]`, `[2..5]`.
struct Predicate {
  std::variant<Condition, std::int64_t, PredicateSlice> node;
  PredicateKind kind() const { return static_cast<PredicateKind>(node.index()); }
  const Condition* condition() const { return std::get_if<Condition>(&node); }
  Condition* condition() { return std::get_if<Condition>(&node); }
  bool positional() const { return kind() != PredicateKind::Condition; }
  bool operator==(const Predicate&) const = default;
};

// ---------------------------------------------------------------------------
// Steps and path items.

enum class AxisKind : std::uint8_t {
  Child = 0,               // /
  Descendant = 1,          // //   (reach)
  Universal = 2,           // *//
  Parent = 3,              // '\'
  Ancestor = 4,            // '\\' (reach)
  NextSibling = 5,         // >
  PrevSibling = 6,         // <
  FollowingSiblings = 7,   // >>   (reach)
  PrecedingSiblings = 8,   // <<   (reach)
  Out = 9,                 // ->
  In = 10,                 // <-
  Both = 11,               // --
  Resolve = 12,            // -->
  ReverseResolve = 13,     // <--
  ValueMatch = 14,         // =>
};

enum class Reach : std::uint8_t { None = 0, Question = 1, Bang = 2 };

// An axis with its payload.
struct Axis {
  AxisKind kind = AxisKind::Child;
  Reach reach = Reach::None;  // //, \\, >>, <<
  // -->: the name before it (::name-->); <--: the property in the argument
  // (unless property_any); =>: the name before it.
  std::optional<std::string> property;
  bool property_any = false;        // <--(…::*)
  std::optional<std::string> label;  // --> and <--: the name after the arrow
  // <-- and =>: the scope path of the argument.
  std::optional<std::vector<PathItem>> scope;
  std::string target;  // =>: the name after '::' in the argument
  bool operator==(const Axis&) const;
};

// The spelling of an axis code ("/", "//", "*//", …, "=>").
std::string_view axis_spelling(AxisKind kind);

struct Step {
  LabelSelection alts;  // the label selection of an edge step
  NormalForm traits;
  std::vector<Predicate> predicates;
  Matcher matcher;
  Axis axis;
  bool leaf = false;  // a trailing '$'
  bool operator==(const Step&) const = default;
};

struct Mark {  // ' .name ' in a path
  std::optional<std::string> name;
  bool operator==(const Mark&) const = default;
};

struct Quantifier {
  std::optional<std::uint64_t> max;  // none: no upper bound
  std::uint64_t min = 1;
  bool operator==(const Quantifier&) const = default;
  static Quantifier once() { return {1, 1}; }
};

struct PathGroup {  // ( … | … ) with its repetition and refinements
  Quantifier quantifier = Quantifier::once();
  std::vector<std::vector<PathItem>> alternatives;
  std::vector<Predicate> predicates;  // expression predicates only
  NormalForm traits;
  Reach reach = Reach::None;
  bool operator==(const PathGroup&) const;
};

struct PatternPush {  // .name(body) inside a group
  std::optional<std::string> name;
  // The body: a query (navigation and its pipeline) or an operand.
  std::variant<Box<Query>, Box<Expr>> body;
  bool operator==(const PatternPush&) const = default;
};

enum class PathItemKind : std::uint8_t { Step, Mark, Group, Push };

struct PathItem {
  std::variant<Step, Mark, PathGroup, PatternPush> node;
  PathItemKind kind() const { return static_cast<PathItemKind>(node.index()); }
  template <class T> bool is() const { return std::holds_alternative<T>(node); }
  template <class T> T* as() { return std::get_if<T>(&node); }
  template <class T> const T* as() const { return std::get_if<T>(&node); }
  bool operator==(const PathItem&) const = default;
};

// ---------------------------------------------------------------------------
// Commands and pipeline stages.

struct ArgLiteral {  // a constant operand
  Value value;
  friend bool operator==(const ArgLiteral& a, const ArgLiteral& b) {
    return values_equal(a.value, b.value);
  }
};
struct ArgExpr {  // any other operand
  Expr expr;
  bool operator==(const ArgExpr&) const = default;
};
struct ArgRange {  // an unquoted range word A..B, either side optional
  bool has_start = false;
  std::int64_t start = 0;
  bool has_end = false;
  std::int64_t end = 0;
  bool operator==(const ArgRange&) const = default;
};
struct ArgNamed {  // the delimiter of csv
  std::string name;
  Value value;
  friend bool operator==(const ArgNamed& a, const ArgNamed& b) {
    return a.name == b.name && values_equal(a.value, b.value);
  }
};
struct ArgOption {  // the option segment: -i, --name=value, --
  std::optional<Expr> value;
  std::string name;
  bool operator==(const ArgOption&) const = default;
};
struct ArgPairwise {  // a pairwise record field @(a; b) = @(1; 2)
  Expr names;
  Expr values;
  bool operator==(const ArgPairwise&) const = default;
};

enum class ArgKind : std::uint8_t { Literal, Expr, Range, Named, Option, Pairwise };

struct CommandArg {
  std::variant<ArgLiteral, ArgExpr, ArgRange, ArgNamed, ArgOption, ArgPairwise> node;
  ArgKind kind() const { return static_cast<ArgKind>(node.index()); }
  template <class T> bool is() const { return std::holds_alternative<T>(node); }
  template <class T> T* as() { return std::get_if<T>(&node); }
  template <class T> const T* as() const { return std::get_if<T>(&node); }
  bool operator==(const CommandArg&) const = default;
};

struct Command {
  // A built-in's name, or an environment command "env:program".
  std::string name;
  std::vector<CommandArg> args;  // in written order, options last
  bool operator==(const Command&) const = default;
};

struct CmdStage {  // "cmd": a command after '|'
  Command command;
  bool operator==(const CmdStage&) const = default;
};
struct PushStage {  // "push": | .name
  std::optional<std::string> name;
  bool operator==(const PushStage&) const = default;
};
struct SubcontextStage {  // "subcontext": | .name(/path …)
  Box<Query> query;
  std::optional<std::string> name;
  bool operator==(const SubcontextStage&) const = default;
};
struct ExprStage {  // "expr": | expression
  Expr expr;
  bool operator==(const ExprStage&) const = default;
};
struct ExprPushStage {  // "expr-push": | .name(expression)
  std::optional<std::string> name;
  Expr expr;
  bool operator==(const ExprPushStage&) const = default;
};
struct AggStage {  // "agg": a command after '@|'
  Command command;
  bool operator==(const AggStage&) const = default;
};
struct AggPushStage {  // "agg-push": @| .name(body)
  std::optional<std::string> name;
  Expr expr;
  bool operator==(const AggPushStage&) const = default;
};
struct AggRecordStage {  // "agg-record": @| %(…), @| %%(…)
  bool enriched = false;
  Command record;
  bool operator==(const AggRecordStage&) const = default;
};
struct AggRecallStage {  // "agg-recall": @| %. and the $ accessors
  RegisterRef reg;
  bool operator==(const AggRecallStage&) const = default;
};
struct SelectStage {  // "select": @| [n], @| [a..b]
  Predicate predicate;
  bool operator==(const SelectStage&) const = default;
};
struct FilterStage {  // "filter": | [cond]
  Condition condition;
  bool operator==(const FilterStage&) const = default;
};
struct RecallStage {  // "recall": | @. | %. | %%.
  RegisterRef reg;
  bool operator==(const RecallStage&) const = default;
};
struct RecordWithStage {  // "record-with": | %%(…)
  Command record;
  bool operator==(const RecordWithStage&) const = default;
};
struct RecordPushStage {  // "record-push": | .name%(…), | .name%%(…)
  bool enriched = false;
  std::optional<std::string> name;
  Command record;
  bool operator==(const RecordPushStage&) const = default;
};
struct SpreadStage {  // "spread": | ... and | ...?
  bool outer = false;
  bool operator==(const SpreadStage&) const = default;
};
struct FieldsPushStage {  // "fields-push": | .%
  bool operator==(const FieldsPushStage&) const = default;
};
struct NavStage {  // "nav": | /path
  Branch branch;
  bool operator==(const NavStage&) const = default;
};
struct AppendStage {  // "append": +| stage, +|! stage
  bool overwrite = false;
  Box<Stage> stage;
  bool operator==(const AppendStage&) const = default;
};
struct AppendRecordStage {  // "append", record form: +| %(…)
  bool overwrite = false;
  std::vector<RowField> fields;
  bool operator==(const AppendRecordStage&) const = default;
};
struct MapStage {  // "map": $| stage
  Box<Stage> stage;
  bool operator==(const MapStage&) const = default;
};
struct RepeatStage {  // "repeat": a push with a quantifier
  std::uint64_t min = 0;
  Box<Stage> stage;
  std::optional<std::uint64_t> max;
  bool operator==(const RepeatStage&) const = default;
};

enum class StageKind : std::uint8_t {
  Cmd, Push, Subcontext, Expr, ExprPush, Agg, AggPush, AggRecord, AggRecall, Select, Filter,
  Recall, RecordWith, RecordPush, Spread, FieldsPush, Nav, Append, AppendRecord, Map, Repeat,
};

struct Stage {
  using Node = std::variant<CmdStage, PushStage, SubcontextStage, ExprStage, ExprPushStage,
                            AggStage, AggPushStage, AggRecordStage, AggRecallStage, SelectStage,
                            FilterStage, RecallStage, RecordWithStage, RecordPushStage,
                            SpreadStage, FieldsPushStage, NavStage, AppendStage,
                            AppendRecordStage, MapStage, RepeatStage>;
  Node node;
  StageKind kind() const { return static_cast<StageKind>(node.index()); }
  template <class T> bool is() const { return std::holds_alternative<T>(node); }
  template <class T> T* as() { return std::get_if<T>(&node); }
  template <class T> const T* as() const { return std::get_if<T>(&node); }
  bool operator==(const Stage&) const = default;
};

// The reflection kind word of a stage ("cmd", "push", …; both append forms
// are "append").
std::string_view stage_kind_word(StageKind kind);

// ---------------------------------------------------------------------------
// A query: a union of branches with its pipeline, and the expressions joined
// to it by <=>.

struct Query {
  // The expressions joined by <=>, in written order; a joined Query never
  // has correlations of its own.
  std::vector<Query> correlations;
  std::vector<Branch> branches;
  std::vector<Stage> stages;
  // How many leading stages run before the join (with correlations only).
  std::size_t join_at = 0;
  // A joined expression written '<=> ?'.
  bool optional = false;
  bool operator==(const Query&) const = default;
};

}  // namespace tolvo
