#include "core/syntax/library_entry.h"

#include "core/encoding/decoders.h"
#include "core/syntax/lexer.h"
#include "core/syntax/parse/pipeline_internal.h"

namespace tolvo {

std::string blank_comment_lines(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    const std::string_view line = text.substr(start, end - start);
    const std::size_t first = encoding_detail::skip_white_space(line, 0);
    if (first < line.size() && line[first] == '#') {
      for (std::size_t i = 0; i < line.size();) {
        encoding_detail::next_code_point(line, i);
        out.push_back(' ');
      }
    } else {
      out.append(line);
    }
    if (end == text.size()) return out;
    out.push_back('\n');
    start = end + 1;
  }
}

std::expected<std::vector<Definition>, TolvoError> validate_defs(std::string_view text,
                                                                 const MacroRunner* runner) {
  auto lexed = tokenize(blank_comment_lines(text));
  if (!lexed) return std::unexpected(std::move(lexed.error()));
  return parse_definitions_file(lexed->tokens, &lexed->spans, runner);
}

const Command* table_closing_of(const Query& query) {
  if (query.stages.empty()) return nullptr;
  const AggStage* last = query.stages.back().as<AggStage>();
  if (!last || (last->command.name != "table" && last->command.name != "pretty")) return nullptr;
  return &last->command;
}

bool query_closes_with_table(std::string_view text, const MacroRunner* runner) {
  auto lexed = tokenize(text);
  if (!lexed) return false;
  auto query = parse_tokens(lexed->tokens, &lexed->spans, {}, nullptr, runner);
  return query && table_closing_of(*query);
}

}  // namespace tolvo
