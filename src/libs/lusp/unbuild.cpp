#include "libs/lusp/unbuild.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <variant>
#include <vector>

#include "libs/lusp/text.h"
#include "core/text/white_space.h"

namespace tolvo::lusp {
namespace {

constexpr std::size_t kCompactLimit = 73;  // a compact line is shorter than this

struct PointEntry {
  std::vector<std::string> path;
  std::string field;  // empty for an element of a scalar array
  std::optional<std::string> annotation;
  std::string value;
  std::string index;  // the element number of a scalar array element, as written
};

struct Separator {};
using Entry = std::variant<std::string, Separator, PointEntry>;

enum class GroupKind { RootFields, NamespaceFields, RecordArray, ValueArray };

struct GroupKey {
  GroupKind kind = GroupKind::RootFields;
  std::vector<std::string> path;
  friend bool operator==(const GroupKey&, const GroupKey&) = default;
};

bool unbuild_is_digits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

bool unbuild_is_blank(char c) { return c == ' ' || c == '\t'; }

std::optional<std::vector<std::string>> parse_namespace_path(std::string_view ns) {
  if (ns.find('"') != std::string_view::npos) return std::nullopt;
  if (ns.starts_with('/')) ns.remove_prefix(1);
  std::vector<std::string> path;
  if (ns.empty()) return path;
  for (;;) {
    const std::size_t slash = ns.find('/');
    const std::string_view segment = ns.substr(0, slash);
    const bool named = is_identifier(segment.starts_with('@') ? segment.substr(1) : segment);
    if (!named && !unbuild_is_digits(segment)) return std::nullopt;
    path.emplace_back(segment);
    if (slash == std::string_view::npos) return path;
    ns.remove_prefix(slash + 1);
  }
}

std::string normalize_directive(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t pos = 0;
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; };
  while (pos < line.size()) {
    while (pos < line.size() && space(line[pos])) ++pos;
    const std::size_t start = pos;
    while (pos < line.size() && !space(line[pos])) ++pos;
    if (pos > start) words.push_back(line.substr(start, pos - start));
  }
  static constexpr std::string_view kHeaders[] = {".!lusp", ".!wusp", ".!musp", ".!husp", ".!gusp",
                                                 ".!pusp", ".!busp", ".!zdusp", ".!hqusp"};
  if (words.size() >= 2 && is_version_one(words[1]))
    for (std::string_view header : kHeaders)
      if (words[0] == header) {
        words.erase(words.begin() + 1);
        break;
      }
  std::string out;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i) out += ' ';
    out += words[i];
  }
  return out;
}

// The position of the first apostrophe outside double quotes.
std::size_t annotation_end(std::string_view line) {
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '"') {
      if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
        ++i;
        continue;
      }
      quoted = !quoted;
    } else if (!quoted && line[i] == '\'') {
      return i;
    }
  }
  return std::string_view::npos;
}

// The data point rules: a point, or the line (split from its annotation) passed through.
void read_point_line(std::string_view line, bool musp, std::vector<Entry>& entries) {
  std::optional<std::string> annotation;
  std::string_view content = line;
  if (line.starts_with('!')) {
    const std::size_t end = annotation_end(line);
    if (end == std::string_view::npos) {
      entries.emplace_back(std::string(line));
      return;
    }
    const std::string_view a = line.substr(1, end - 1);
    if (a.starts_with("str?"))
      annotation = "?" + std::string(a.substr(4));
    else if (a != "str")
      annotation = "!" + std::string(a);
    content = line.substr(end + 1);
  }
  const std::size_t eq = content.find('=');
  if (eq == std::string_view::npos) {
    entries.emplace_back(std::string(line));
    return;
  }
  const std::string_view key = content.substr(0, eq);
  const std::string_view raw = content.substr(eq + 1);
  auto pass_through = [&](std::string text) {
    if (annotation) entries.emplace_back(*annotation);
    entries.emplace_back(std::move(text));
  };
  std::string value;
  if (musp) {
    for (char c : raw) {
      value += c;
      if (c == '$') value += '$';
    }
  } else if (raw.find('$') != std::string_view::npos) {
    pass_through(std::string(content));
    return;
  } else {
    value = raw;
  }
  const std::size_t split = key.rfind("::");
  std::optional<std::vector<std::string>> path;
  if (split != std::string_view::npos) path = parse_namespace_path(key.substr(0, split));
  if (path) {
    const std::string_view field = key.substr(split + 2);
    if (is_identifier(field) || (unbuild_is_digits(field) && !path->empty() && path->back().starts_with('@'))) {
      const bool named = is_identifier(field);
      entries.emplace_back(PointEntry{std::move(*path), named ? std::string(field) : std::string(),
                                      std::move(annotation), std::move(value),
                                      named ? std::string() : std::string(field)});
      return;
    }
  }
  pass_through(std::string(key) + "=" + value);
}

GroupKey classify_point(const PointEntry& point) {
  if (point.field.empty()) return {GroupKind::ValueArray, point.path};
  if (point.path.empty()) return {GroupKind::RootFields, {}};
  std::size_t digit_segments = 0;
  std::size_t at = 0;
  for (std::size_t i = 0; i < point.path.size(); ++i)
    if (unbuild_is_digits(point.path[i])) {
      ++digit_segments;
      at = i;
    }
  if (digit_segments == 1 && at >= 1 && point.path[at - 1].starts_with('@'))
    return {GroupKind::RecordArray, std::vector<std::string>(point.path.begin(), point.path.begin() + at)};
  return {GroupKind::NamespaceFields, point.path};
}

std::string path_text(const std::vector<std::string>& path, std::size_t from = 0) {
  std::string out;
  for (std::size_t i = from; i < path.size(); ++i) out += "/" + path[i];
  return out;
}

// A group item: a point, or (null) a separator kept inside the group.
using Item = const PointEntry*;

// A reader numbers the elements it meets without a number (rows, sections, append and list
// lines) by one counter per array path, starting at 0. An element whose own number is not the
// one the counter gives next (a later part of an element whose points were interrupted by
// another group, or an element after a gap) must be written with its number, or it would be
// read as another element.
using ElementCounters = std::unordered_map<std::string, std::uint64_t>;

struct Group {
  GroupKey key;
  std::vector<Item> items;
  // RecordArray: the elements of this group are written with their numbers, every point in full.
  bool explicit_numbers = false;
  // ValueArray: the number the reader gives the group's first unnumbered element.
  std::uint64_t next_index = 0;
};

struct Block {
  enum Kind { Line, SeparatorBlock, GroupBlock } kind;
  std::string line;
  Group group;
};

bool passes_cell_test(const PointEntry& p) {
  if (p.annotation || !is_identifier(p.field)) return false;
  if (p.value.empty()) return true;
  return p.value.find('|') == std::string::npos && !unbuild_is_blank(p.value.front()) && !unbuild_is_blank(p.value.back()) &&
         p.value != "{}";
}

void write_full(const PointEntry& p, const std::string& key, std::vector<std::string>& out) {
  if (p.annotation) out.push_back(*p.annotation);
  out.push_back(key + "=" + p.value);
}

// The group's lines; the answer says whether the group counts as multi-line.
bool render_group(const Group& group, std::vector<std::string>& out) {
  const GroupKey& key = group.key;
  const std::string p = path_text(key.path);
  bool clean = true;
  std::size_t n = 0;
  bool all_cells = true;
  for (Item item : group.items) {
    if (!item) {
      clean = false;
      continue;
    }
    ++n;
    all_cells = all_cells && passes_cell_test(*item);
  }
  auto joined = [&](std::string head, std::span<const Item> items) {
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (i) head += '|';
      head += items[i]->field + "=" + items[i]->value;
    }
    return head;
  };
  switch (key.kind) {
    case GroupKind::RootFields:
      for (Item item : group.items) {
        if (!item) out.emplace_back();
        else write_full(*item, item->field, out);
      }
      return false;
    case GroupKind::NamespaceFields: {
      bool digit_path = false;
      for (const std::string& s : key.path) digit_path = digit_path || unbuild_is_digits(s);
      if (digit_path || (n == 1 && clean)) {
        for (Item item : group.items) {
          if (!item) out.emplace_back();
          else write_full(*item, p + "::" + item->field, out);
        }
        return false;
      }
      if (clean && n >= 2 && all_cells) {
        std::string line = joined(p + ":=", group.items);
        if (line.size() < kCompactLimit) {
          out.push_back(std::move(line));
          return false;
        }
      }
      out.push_back("(" + p + ")");
      for (Item item : group.items) {
        if (!item) out.emplace_back();
        else write_full(*item, item->field, out);
      }
      out.emplace_back("()");
      return true;
    }
    case GroupKind::RecordArray: {
      if (group.explicit_numbers) {
        for (Item item : group.items) {
          if (!item) out.emplace_back();
          else write_full(*item, path_text(item->path) + "::" + item->field, out);
        }
        return false;
      }
      const std::size_t depth = key.path.size();
      std::vector<std::vector<Item>> elements;
      for (Item item : group.items) {
        if (item && (elements.empty() || elements.back().empty() || !elements.back().front() ||
                     elements.back().front()->path[depth] != item->path[depth]))
          elements.emplace_back();
        elements.back().push_back(item);
      }
      bool rows = all_cells;
      std::vector<std::string> row_lines;
      for (const std::vector<Item>& element : elements) {
        for (Item item : element) rows = rows && item && item->path.size() == depth + 1;
        if (!rows) break;
        row_lines.push_back(joined(p + "+:=", element));
        rows = row_lines.back().size() < kCompactLimit;
      }
      if (rows) {
        for (std::string& line : row_lines) out.push_back(std::move(line));
        return row_lines.size() >= 2;
      }
      for (const std::vector<Item>& element : elements) {
        out.push_back("[" + p + "]");
        std::optional<std::string> open;
        for (Item item : element) {
          if (!item) {
            out.emplace_back();
            continue;
          }
          if (item->path.size() == depth + 1) {
            if (open) out.emplace_back("()");
            open.reset();
          } else {
            std::string relative = path_text(item->path, depth + 1);
            if (open != relative) {
              if (open) out.emplace_back("()");
              out.push_back("(" + relative + ")");
              open = std::move(relative);
            }
          }
          write_full(*item, item->field, out);
        }
        if (open) out.emplace_back("()");
      }
      out.emplace_back("[]");
      return true;
    }
    case GroupKind::ValueArray: {
      std::vector<bool> implied;
      std::uint64_t next = group.next_index;
      for (Item item : group.items) {
        implied.push_back(!item || item->index == std::to_string(next));  // a separator takes no number
        if (item && implied.back()) ++next;
      }
      bool list = clean && n >= 2;
      std::string line = p + ";=";
      for (std::size_t i = 0; list && i < group.items.size(); ++i) {
        const PointEntry& item = *group.items[i];
        list = implied[i] && !item.annotation && !item.value.empty() && item.value.find(';') == std::string::npos &&
               !unbuild_is_blank(item.value.front()) && !unbuild_is_blank(item.value.back());
        if (i) line += ';';
        line += item.value;
      }
      if (list && line.size() < kCompactLimit) {
        out.push_back(std::move(line));
        return false;
      }
      const std::size_t before = out.size();
      for (std::size_t i = 0; i < group.items.size(); ++i) {
        const Item item = group.items[i];
        if (!item) {
          out.emplace_back();
          continue;
        }
        if (item->annotation) out.push_back(*item->annotation);
        out.push_back(implied[i] ? p + "+=" + item->value : p + "::" + item->index + "=" + item->value);
      }
      // With items written under their numbers the group reads like the other full-key forms,
      // which are never multi-line.
      const bool numbered = std::find(implied.begin(), implied.end(), false) != implied.end();
      return !numbered && out.size() - before >= 2;
    }
  }
  return false;
}

// Appends the group's blocks, counting its unnumbered elements as a reader will. A group of
// record elements is split where the elements change between those the counter numbers
// rightly and those that need their own number; a separator at such a split stands between
// the two parts.
void place_group(Group group, ElementCounters& counters, std::vector<Block>& blocks) {
  const GroupKind kind = group.key.kind;
  if (kind != GroupKind::ValueArray && kind != GroupKind::RecordArray) {
    blocks.push_back(Block{Block::GroupBlock, {}, std::move(group)});
    return;
  }
  std::uint64_t& next = counters[path_text(group.key.path)];
  if (kind == GroupKind::ValueArray) {
    group.next_index = next;
    for (Item item : group.items)
      if (item && item->index == std::to_string(next)) ++next;
    blocks.push_back(Block{Block::GroupBlock, {}, std::move(group)});
    return;
  }
  const std::size_t depth = group.key.path.size();
  Group run{group.key, {}};
  const std::string* number = nullptr;  // of the current element
  for (Item item : group.items) {
    if (item && (!number || *number != item->path[depth])) {
      number = &item->path[depth];
      const bool explicit_number = *number != std::to_string(next);
      if (!explicit_number) ++next;
      if (!run.items.empty() && explicit_number != run.explicit_numbers) {
        bool separated = false;
        while (!run.items.back()) {
          run.items.pop_back();
          separated = true;
        }
        blocks.push_back(Block{Block::GroupBlock, {}, std::move(run)});
        if (separated) blocks.push_back(Block{Block::SeparatorBlock, {}, {}});
        run = Group{group.key, {}};
      }
      run.explicit_numbers = explicit_number;
    }
    run.items.push_back(item);
  }
  blocks.push_back(Block{Block::GroupBlock, {}, std::move(run)});
}

std::vector<Block> group_entries(const std::vector<Entry>& entries) {
  std::vector<Block> blocks;
  ElementCounters counters;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (const std::string* text = std::get_if<std::string>(&entries[i])) {
      blocks.push_back(Block{Block::Line, *text, {}});
      continue;
    }
    if (std::holds_alternative<Separator>(entries[i])) {
      blocks.push_back(Block{Block::SeparatorBlock, {}, {}});
      continue;
    }
    const PointEntry& first = std::get<PointEntry>(entries[i]);
    Group group{classify_point(first), {&first}};
    while (i + 1 < entries.size()) {
      const Entry& next = entries[i + 1];
      if (const PointEntry* point = std::get_if<PointEntry>(&next); point && classify_point(*point) == group.key) {
        group.items.push_back(point);
        ++i;
        continue;
      }
      if (!std::holds_alternative<Separator>(next)) break;
      std::size_t ahead = i + 2;
      while (ahead < entries.size() && std::holds_alternative<Separator>(entries[ahead])) ++ahead;
      const PointEntry* point = ahead < entries.size() ? std::get_if<PointEntry>(&entries[ahead]) : nullptr;
      if (!point || !(classify_point(*point) == group.key)) break;
      for (std::size_t s = i + 1; s < ahead; ++s) group.items.push_back(nullptr);
      i = ahead - 1;
    }
    place_group(std::move(group), counters, blocks);
  }
  return blocks;
}

std::string write_blocks(const std::vector<Block>& blocks) {
  std::vector<std::string> lines;
  bool emitted = false, after_separator = false, after_multi = false, after_directive = false;
  for (const Block& block : blocks) {
    if (block.kind == Block::SeparatorBlock) {
      after_separator = true;
      continue;
    }
    if (block.kind == Block::GroupBlock) {
      std::vector<std::string> group_lines;
      const bool multi = render_group(block.group, group_lines);
      if (emitted && (after_separator || after_multi || after_directive || multi)) lines.emplace_back();
      for (std::string& line : group_lines) lines.push_back(std::move(line));
      after_multi = multi;
      after_directive = false;
    } else {
      const std::string& line = block.line;
      const bool blank_before = line.starts_with(".!")
                                    ? after_separator || after_multi
                                    : after_separator || after_multi || (after_directive && !line.starts_with(".?"));
      if (emitted && blank_before) lines.emplace_back();
      lines.push_back(line);
      after_multi = false;
      after_directive = line.starts_with(".!") || line.starts_with(".?");
    }
    emitted = true;
    after_separator = false;
  }
  std::string out;
  for (const std::string& line : lines) {
    out += line;
    out += '\n';
  }
  return out;
}

}  // namespace

std::expected<std::string, LuspError> unbuild(std::string_view stream) {
  bool musp = true;
  if (!check_stream_header(stream, "musp")) {
    if (!check_stream_header(stream, "wusp"))
      return std::unexpected(
          LuspError::other("unbuild expects a canonical .musp or .wusp stream (with its format declaration)"));
    musp = false;
  }
  std::vector<Entry> entries;
  std::size_t pos = 0;
  while (pos < stream.size()) {
    const std::size_t end = stream.find('\n', pos);
    std::string_view line = stream.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
    pos = end == std::string_view::npos ? stream.size() : end + 1;
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    line = trim_leading_white_space(line);
    if (line.empty()) {
      if (!entries.empty() && !std::holds_alternative<Separator>(entries.back())) entries.emplace_back(Separator{});
    } else if (line.size() == 1) {
      read_point_line(line, musp, entries);
    } else if (line.starts_with("#!") && entries.empty()) {
      continue;
    } else if (line == ".!musp" || line == ".!wusp") {
      entries.emplace_back(std::string(".!lusp"));
    } else if (line.starts_with(".!") || line.starts_with(".?")) {
      entries.emplace_back(normalize_directive(line));
    } else {
      read_point_line(line, musp, entries);
    }
  }
  return write_blocks(group_entries(entries));
}

}  // namespace tolvo::lusp
