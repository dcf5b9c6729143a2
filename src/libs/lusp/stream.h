// Reading a lusp-family text into classified lines. Every text of the family (lusp sources, the
// wusp and musp streams, type and unit libraries) is line-oriented UTF-8 with line-feed ends;
// `read_lusp_stream` checks the text as a whole, then classifies each line without
// interpreting it. This is the reader that adapters and served frames use for canonical
// streams: a data point line of a canonical stream comes out as a `Content` line whose `text`
// is "!" ANNOTATION "'" NAMEPATH and whose `value` is the raw value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "libs/lusp/error.h"
#include "libs/lusp/text.h"

namespace tolvo::lusp {

// In this order; the number of a kind is its position.
enum class LineKind : std::uint8_t {
  Blank,         // empty or blanks only; or a line 1 beginning "#!"
  Comment,       // text: after the "#"
  Doc,           // text: after the "//"
  Decl,          // text: the whole line; a directive line (".!" or ".?")
  SectionOpen,   // text: between "[" and "]"
  SectionClose,  // "[]"
  NsOpen,        // text: between "(" and ")"
  NsClose,       // "()"
  Content,       // text: the key as written; value: the raw text after the first unquoted "="
  Meta,          // text: the whole line (annotation, definition, constraint or dimension line)
  VarSplat,      // text: the name after "$/."
};

// One classified line. The texts are views into the input, taken after the line's leading
// blanks and its trailing carriage return; the input must outlive them.
struct LuspLine {
  LineKind kind = LineKind::Blank;
  std::string_view text;
  std::string_view value;  // Content only
  std::size_t line = 0;    // 1-based
};

// The lines of the text in order, or the first lexical error. An empty text gives no lines.
std::expected<std::vector<LuspLine>, LexErrorAt> read_lusp_stream(std::string_view text, LexDialect dialect);

// The variant's name, with its text quoted in parentheses when it has one
// ("SectionClose", "Comment(\"x\")", "Content { left: \"a\", value: \"1\" }").
std::string line_debug(const LuspLine& line);

}  // namespace tolvo::lusp
