#include "libs/lusp/rex.h"

#include <memory>

#include "libs/lusp/text.h"

namespace tolvo::lusp {
namespace {

constexpr std::size_t kMaxPatternBytes = 4096;
constexpr int kMaxDepth = 128;
constexpr std::uint32_t kMaxCount = 1024;
constexpr std::size_t kMaxInstructions = 200000;

enum class NodeTag : std::uint8_t { Literal, Any, Class, Start, End, Sequence, Alternation, Repeat };

struct RexNode {
  NodeTag tag = NodeTag::Sequence;
  char32_t ch = 0;
  bool negated = false;
  RexRanges ranges;
  std::vector<RexNode> children;  // Sequence, Alternation; Repeat: one child
  std::uint32_t min = 0;
  bool bounded = false;
  std::uint32_t max = 0;
};

// Decodes UTF-8; an invalid byte stands for itself so that nothing is lost.
std::vector<char32_t> decode(std::string_view text) {
  std::vector<char32_t> out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char b = static_cast<unsigned char>(text[i]);
    std::size_t length = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (length == 0 || i + length > text.size()) {
      out.push_back(b);
      ++i;
      continue;
    }
    char32_t cp = length == 1 ? b : length == 2 ? (b & 0x1F) : length == 3 ? (b & 0x0F) : (b & 0x07);
    bool valid = true;
    for (std::size_t k = 1; k < length; ++k) {
      const unsigned char cont = static_cast<unsigned char>(text[i + k]);
      if ((cont & 0xC0) != 0x80) valid = false;
      cp = (cp << 6) | (cont & 0x3F);
    }
    if (!valid) {
      out.push_back(b);
      ++i;
      continue;
    }
    out.push_back(cp);
    i += length;
  }
  return out;
}

int hex_value(char32_t c) {
  if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
  return -1;
}

class Parser {
 public:
  explicit Parser(std::vector<char32_t> text) : text_(std::move(text)) {}

  std::optional<RexNode> parse() {
    std::optional<RexNode> node = alternation(0);
    if (!node || pos_ != text_.size()) return std::nullopt;
    return node;
  }

 private:
  bool at_end() const { return pos_ >= text_.size(); }
  char32_t peek() const { return text_[pos_]; }

  std::optional<RexNode> alternation(int depth) {
    if (depth > kMaxDepth) return std::nullopt;
    std::optional<RexNode> first = sequence(depth);
    if (!first) return std::nullopt;
    if (at_end() || peek() != '|') return first;
    RexNode alt;
    alt.tag = NodeTag::Alternation;
    alt.children.push_back(std::move(*first));
    while (!at_end() && peek() == '|') {
      ++pos_;
      std::optional<RexNode> next = sequence(depth);
      if (!next) return std::nullopt;
      alt.children.push_back(std::move(*next));
    }
    return alt;
  }

  // "\x" with two hexadecimal digits below 128.
  std::optional<char32_t> hex_escape() {
    if (pos_ + 2 > text_.size()) return std::nullopt;
    const int hi = hex_value(text_[pos_]), lo = hex_value(text_[pos_ + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    const int value = hi * 16 + lo;
    if (value >= 128) return std::nullopt;
    pos_ += 2;
    return static_cast<char32_t>(value);
  }

  std::optional<RexNode> sequence(int depth) {
    RexNode seq;
    seq.tag = NodeTag::Sequence;
    while (!at_end() && peek() != ')' && peek() != '|') {
      std::optional<RexNode> atom_node = atom(depth);
      if (!atom_node) return std::nullopt;
      std::optional<RexNode> quantified = quantifier(std::move(*atom_node));
      if (!quantified) return std::nullopt;
      seq.children.push_back(std::move(*quantified));
    }
    return seq;
  }

  std::optional<RexNode> atom(int depth) {
    const char32_t c = peek();
    ++pos_;
    RexNode node;
    switch (c) {
      case '^': node.tag = NodeTag::Start; return node;
      case '$': node.tag = NodeTag::End; return node;
      case '.': node.tag = NodeTag::Any; return node;
      case '(': {
        std::optional<RexNode> inner = alternation(depth + 1);
        if (!inner || at_end() || peek() != ')') return std::nullopt;
        ++pos_;
        return inner;
      }
      case '[': return char_class();
      case '*': case '+': case '?': case '{': return std::nullopt;
      case '\\': {
        if (at_end()) return std::nullopt;
        const char32_t e = peek();
        ++pos_;
        if (e == 'd') {
          node.tag = NodeTag::Class;
          node.ranges = std::make_shared<const std::vector<std::pair<char32_t, char32_t>>>(
              std::vector<std::pair<char32_t, char32_t>>{{'0', '9'}});
          return node;
        }
        if (e == 'x') {
          std::optional<char32_t> value = hex_escape();
          if (!value) return std::nullopt;
          node.tag = NodeTag::Literal;
          node.ch = *value;
          return node;
        }
        if (is_ascii_alnum(e)) return std::nullopt;
        node.tag = NodeTag::Literal;
        node.ch = e;
        return node;
      }
      default:
        node.tag = NodeTag::Literal;
        node.ch = c;
        return node;
    }
  }

  // One class character, possibly escaped; `digit_class` is set for "\d" when allowed.
  std::optional<char32_t> class_char(bool& digit_class, bool allow_digit_class) {
    if (at_end()) return std::nullopt;
    const char32_t c = peek();
    ++pos_;
    if (c != '\\') return c;
    if (at_end()) return std::nullopt;
    const char32_t e = peek();
    ++pos_;
    if (e == 'd' && allow_digit_class) {
      digit_class = true;
      return U'0';
    }
    if (e == 'x') return hex_escape();
    if (is_ascii_alnum(e)) return std::nullopt;
    return e;
  }

  std::optional<RexNode> char_class() {
    RexNode node;
    node.tag = NodeTag::Class;
    if (!at_end() && peek() == '^') {
      node.negated = true;
      ++pos_;
    }
    std::vector<std::pair<char32_t, char32_t>> ranges;
    bool first = true;
    for (;;) {
      if (at_end()) return std::nullopt;
      if (!first && peek() == ']') {
        ++pos_;
        break;
      }
      first = false;
      bool digit_class = false;
      std::optional<char32_t> low = class_char(digit_class, true);
      if (!low) return std::nullopt;
      if (digit_class) {
        ranges.emplace_back('0', '9');
        continue;
      }
      if (pos_ + 1 < text_.size() && peek() == '-' && text_[pos_ + 1] != ']') {
        ++pos_;
        bool unused = false;
        std::optional<char32_t> high = class_char(unused, false);
        if (!high) return std::nullopt;
        ranges.emplace_back(*low, *high);
      } else {
        ranges.emplace_back(*low, *low);
      }
    }
    node.ranges = std::make_shared<const std::vector<std::pair<char32_t, char32_t>>>(std::move(ranges));
    return node;
  }

  std::optional<std::uint32_t> number(std::size_t from, std::size_t to) const {
    if (from < to && text_[from] == '+') ++from;
    if (from >= to) return std::nullopt;
    std::uint64_t value = 0;
    for (std::size_t i = from; i < to; ++i) {
      if (text_[i] < '0' || text_[i] > '9') return std::nullopt;
      value = value * 10 + (text_[i] - '0');
      if (value > 0xFFFFFFFFu) return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
  }

  std::optional<RexNode> quantifier(RexNode atom_node) {
    if (at_end()) return atom_node;
    RexNode repeat;
    repeat.tag = NodeTag::Repeat;
    const char32_t c = peek();
    if (c == '*' || c == '+' || c == '?') {
      ++pos_;
      repeat.min = c == '+' ? 1 : 0;
      repeat.bounded = c == '?';
      repeat.max = 1;
    } else if (c == '{') {
      std::size_t close = pos_ + 1;
      while (close < text_.size() && text_[close] != '}') ++close;
      if (close >= text_.size()) return std::nullopt;
      std::size_t comma = pos_ + 1;
      while (comma < close && text_[comma] != ',') ++comma;
      if (comma == pos_ + 1) return std::nullopt;
      std::optional<std::uint32_t> min = number(pos_ + 1, comma);
      if (!min) return std::nullopt;
      repeat.min = *min;
      if (comma == close) {
        repeat.bounded = true;
        repeat.max = *min;
      } else if (comma + 1 == close) {
        repeat.bounded = false;
      } else {
        std::optional<std::uint32_t> max = number(comma + 1, close);
        if (!max || *max < *min) return std::nullopt;
        repeat.bounded = true;
        repeat.max = *max;
      }
      pos_ = close + 1;
    } else {
      return atom_node;
    }
    repeat.children.push_back(std::move(atom_node));
    return repeat;
  }

  std::vector<char32_t> text_;
  std::size_t pos_ = 0;
};

RexInst instruction(RexOp op, char32_t ch = 0) {
  RexInst inst;
  inst.op = op;
  inst.ch = ch;
  return inst;
}

class Compiler {
 public:
  bool node(const RexNode& n) {
    if (program.size() > kMaxInstructions) return false;
    switch (n.tag) {
      case NodeTag::Literal: emit(instruction(RexOp::Char, n.ch)); return true;
      case NodeTag::Any: emit(instruction(RexOp::Any)); return true;
      case NodeTag::Class: {
        RexInst inst = instruction(RexOp::Class);
        inst.negated = n.negated;
        inst.ranges = n.ranges;
        emit(std::move(inst));
        return true;
      }
      case NodeTag::Start: emit(instruction(RexOp::AssertStart)); return true;
      case NodeTag::End: emit(instruction(RexOp::AssertEnd)); return true;
      case NodeTag::Sequence:
        for (const RexNode& child : n.children)
          if (!node(child)) return false;
        return true;
      case NodeTag::Alternation: {
        std::vector<std::size_t> jumps;
        for (std::size_t i = 0; i + 1 < n.children.size(); ++i) {
          const std::size_t split = emit(instruction(RexOp::Split));
          if (!node(n.children[i])) return false;
          const std::size_t jump = emit(instruction(RexOp::Jump));
          program[split].first = static_cast<std::uint32_t>(split + 1);
          program[split].second = static_cast<std::uint32_t>(jump + 1);
          jumps.push_back(jump);
        }
        if (!node(n.children.back())) return false;
        for (std::size_t jump : jumps) program[jump].first = static_cast<std::uint32_t>(program.size());
        return true;
      }
      case NodeTag::Repeat: return repeat(n);
    }
    return false;
  }

  RexProgram program;

 private:
  std::size_t emit(RexInst inst) {
    program.push_back(std::move(inst));
    return program.size() - 1;
  }

  bool star(const RexNode& child) {
    const std::size_t e = emit(instruction(RexOp::Split));
    if (!node(child)) return false;
    RexInst jump = instruction(RexOp::Jump);
    jump.first = static_cast<std::uint32_t>(e);
    emit(std::move(jump));
    program[e].first = static_cast<std::uint32_t>(e + 1);
    program[e].second = static_cast<std::uint32_t>(program.size());
    return true;
  }

  bool repeat(const RexNode& n) {
    const RexNode& child = n.children.front();
    if (!n.bounded) {
      if (n.min > kMaxCount) return false;
      for (std::uint32_t i = 0; i < n.min; ++i)
        if (!node(child)) return false;
      return star(child);
    }
    if (n.max > kMaxCount || n.max < n.min) return false;
    for (std::uint32_t i = 0; i < n.min; ++i)
      if (!node(child)) return false;
    std::vector<std::size_t> splits;
    for (std::uint32_t i = n.min; i < n.max; ++i) {
      splits.push_back(emit(instruction(RexOp::Split)));
      if (!node(child)) return false;
    }
    for (std::size_t split : splits) {
      program[split].first = static_cast<std::uint32_t>(split + 1);
      program[split].second = static_cast<std::uint32_t>(program.size());
    }
    return true;
  }
};

struct Threads {
  std::vector<std::uint32_t> marks;
  std::vector<std::uint32_t> stack;

  // The closure of `start` at position `at` into `list`.
  void add(const RexProgram& program, std::uint32_t start, std::uint32_t generation, bool at_start, bool at_end,
           std::vector<std::uint32_t>& list) {
    stack.push_back(start);
    while (!stack.empty()) {
      const std::uint32_t pc = stack.back();
      stack.pop_back();
      if (marks[pc] == generation) continue;
      marks[pc] = generation;
      const RexInst& inst = program[pc];
      switch (inst.op) {
        case RexOp::AssertStart:
          if (at_start) stack.push_back(pc + 1);
          break;
        case RexOp::AssertEnd:
          if (at_end) stack.push_back(pc + 1);
          break;
        case RexOp::Split:
          stack.push_back(inst.second);
          stack.push_back(inst.first);
          break;
        case RexOp::Jump: stack.push_back(inst.first); break;
        default: list.push_back(pc); break;
      }
    }
  }
};

bool in_class(const RexInst& inst, char32_t c) {
  bool found = false;
  for (const auto& [low, high] : *inst.ranges)
    if (c >= low && c <= high) {
      found = true;
      break;
    }
  return found != inst.negated;
}

}  // namespace

std::optional<RexProgram> compile_rex(std::string_view pattern) {
  if (pattern.size() > kMaxPatternBytes) return std::nullopt;
  Parser parser(decode(pattern));
  std::optional<RexNode> tree = parser.parse();
  if (!tree) return std::nullopt;
  Compiler compiler;
  if (!compiler.node(*tree)) return std::nullopt;
  compiler.program.push_back(instruction(RexOp::Match));
  return std::move(compiler.program);
}

bool rex_is_match(const RexProgram& program, std::string_view text) {
  if (program.empty()) return false;
  const std::vector<char32_t> chars = decode(text);
  Threads threads;
  threads.marks.assign(program.size(), 0);
  std::uint32_t generation = 1;
  std::vector<std::uint32_t> current, next;
  threads.add(program, 0, generation, true, chars.empty(), current);
  for (std::size_t pos = 0;; ++pos) {
    for (std::uint32_t pc : current)
      if (program[pc].op == RexOp::Match) return true;
    if (pos >= chars.size()) return false;
    const char32_t c = chars[pos];
    ++generation;
    next.clear();
    const bool at_end = pos + 1 == chars.size();
    for (std::uint32_t pc : current) {
      const RexInst& inst = program[pc];
      const bool step = (inst.op == RexOp::Char && inst.ch == c) || inst.op == RexOp::Any ||
                        (inst.op == RexOp::Class && in_class(inst, c));
      if (step) threads.add(program, pc + 1, generation, false, at_end, next);
    }
    threads.add(program, 0, generation, false, at_end, next);
    std::swap(current, next);
  }
}

}  // namespace tolvo::lusp
