#include "libs/lusp/denormalize.h"

#include <algorithm>
#include <unordered_map>

#include "libs/lusp/compiler.h"
#include "libs/lusp/text.h"

namespace tolvo::lusp {
namespace {

std::unexpected<LuspError> undefined() { return std::unexpected(LuspError::app(AppError::UndefinedReference)); }

bool denormalize_is_blank(char c) { return c == ' ' || c == '\t'; }

std::string_view denormalize_skip_blanks(std::string_view text) {
  while (!text.empty() && denormalize_is_blank(text[0])) text.remove_prefix(1);
  return text;
}

bool is_word_line(std::string_view content, std::string_view word) {
  if (!content.starts_with(word)) return false;
  return content.size() == word.size() || denormalize_is_blank(content[word.size()]);
}


// The values of earlier data points, held as places in the output written so far: each value
// is written once and never copied into the table. Keys are views into the input.
class Expander {
 public:
  explicit Expander(const std::string& out) : out_(out) {}

  std::expected<void, LuspError> expand(std::string_view raw, std::string& value) {
    for (std::size_t pos = 0; pos < raw.size();) {
      const std::size_t dollar = raw.find('$', pos);
      if (dollar == std::string_view::npos) {
        value.append(raw.substr(pos));
        break;
      }
      value.append(raw.substr(pos, dollar - pos));
      const std::string_view rest = raw.substr(dollar + 1);
      if (rest.starts_with('$')) {
        value += '$';
        pos = dollar + 2;
        continue;
      }
      if (rest.starts_with('.')) return std::unexpected(LuspError::other("unresolved variable in .wusp: " + std::string(raw)));
      if (rest.empty()) return undefined();
      const std::size_t n = field_reference_length(rest);
      if (n == 0) return undefined();
      const std::string_view name = rest.substr(0, n);
      key_.clear();
      if (name.find("::") == std::string_view::npos) key_ = "::";
      else if (!name.starts_with('/')) key_ = "/";
      key_.append(name);
      const auto found = places_.find(std::string_view(key_));
      if (found == places_.end()) return undefined();
      const auto [offset, length] = found->second;
      if (length > kExpansionLimit - value.size()) return std::unexpected(expansion_error());
      value.append(out_, offset, length);
      pos = dollar + 1 + n;
    }
    return {};
  }

  void define(std::string_view key, std::size_t offset, std::size_t length) {
    places_.insert_or_assign(key, std::pair<std::size_t, std::size_t>(offset, length));
  }

 private:
  const std::string& out_;
  std::string key_;
  std::unordered_map<std::string_view, std::pair<std::size_t, std::size_t>> places_;
};

}  // namespace

std::expected<std::string, LuspError> denormalize_stream(std::string_view text) {
  if (std::expected<std::size_t, LexErrorAt> header = check_stream_header(text, "wusp"); !header)
    return std::unexpected(LuspError::lex(header.error()));
  std::string out;
  out.reserve(text.size());
  Expander expander(out);
  // Without any "$" no value refers to another, and the table of earlier values stays empty.
  const bool references = text.find('$') != std::string_view::npos;
  bool verbatim = false, data = false;
  std::string value;
  for (std::size_t start = 0; start < text.size();) {
    // Everything written counts, so the room left below is never negative.
    if (out.size() > kExpansionLimit) return std::unexpected(expansion_error());
    std::size_t end = text.find('\n', start);
    end = end == std::string_view::npos ? text.size() : end + 1;
    const std::string_view line = text.substr(start, end - start);
    start = end;
    std::size_t content_end = line.size();
    while (content_end > 0 && (line[content_end - 1] == '\n' || line[content_end - 1] == '\r')) --content_end;
    const std::string_view content = line.substr(0, content_end);
    const std::string_view terminator = line.substr(content_end);
    const std::string_view trimmed = denormalize_skip_blanks(content);
    if (is_word_line(trimmed, ".!wusp")) {
      out += ".!musp";
      out.append(terminator);
      continue;
    }
    if (is_word_line(trimmed, ".!verbatim")) {
      std::string_view rest = denormalize_skip_blanks(trimmed.substr(10));
      while (!rest.empty() && denormalize_is_blank(rest.back())) rest.remove_suffix(1);
      if (!rest.empty() || verbatim || data) return std::unexpected(LuspError::app(AppError::VerbatimContext));
      verbatim = true;
      continue;
    }
    const bool plain = trimmed.empty() || trimmed.starts_with('#') || trimmed.starts_with("//") ||
                       trimmed.starts_with(".!") || trimmed.starts_with(".?");
    const std::size_t q = plain ? std::string_view::npos : line.find('\'');
    const std::size_t e = q == std::string_view::npos ? std::string_view::npos : find_unquoted_assignment(line, q + 1);
    if (e != std::string_view::npos && e < content_end) {
      const std::string_view key = line.substr(q + 1, e - q - 1);
      const std::string_view raw = content.substr(e + 1);
      out.append(line.substr(0, e + 1));
      const std::size_t offset = out.size();
      if (verbatim || raw.find('$') == std::string_view::npos) {
        out.append(raw);
      } else {
        value.clear();
        if (auto ok = expander.expand(raw, value); !ok) return std::unexpected(std::move(ok.error()));
        if (value.size() > kExpansionLimit - std::min(out.size(), kExpansionLimit))
          return std::unexpected(expansion_error());
        out += value;
      }
      if (references) expander.define(key, offset, out.size() - offset);
      out.append(terminator);
      data = true;
      continue;
    }
    if (trimmed.starts_with("!:")) {
      out.append(content.substr(0, content.size() - trimmed.size()));
      out += "!float:";
      out.append(line.substr(content.size() - trimmed.size() + 2));
      continue;
    }
    out.append(line);
  }
  if (out.size() > kExpansionLimit) return std::unexpected(expansion_error());
  return out;
}

}  // namespace tolvo::lusp
