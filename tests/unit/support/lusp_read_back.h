// Reads a lusp document of the shapes the writer produces back into its points, the way a lusp
// reader places them: every point as "namepath=value", in document order. An element written
// without its number (a row "A+:=", a section "[A]", an append "A+=", a list "A;=") takes the
// next number of its array's counter, one counter per array path, starting at 0. Type and
// provenance lines, directives and comments are skipped; "$$" is read as one "$".
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tolvo::lusp::test {

inline std::vector<std::string> split_at(std::string_view text, char at) {
  std::vector<std::string> pieces;
  for (std::size_t start = 0;;) {
    const std::size_t end = text.find(at, start);
    pieces.emplace_back(text.substr(start, end - start));
    if (end == std::string_view::npos) return pieces;
    start = end + 1;
  }
}

inline std::vector<std::string> read_back(std::string_view document) {
  std::vector<std::string> points;
  std::map<std::string, int> counters;
  std::string section;              // the namespace of the open section's element
  std::vector<std::string> blocks;  // open namespace blocks, innermost last, as full paths
  auto scope = [&] { return blocks.empty() ? section : blocks.back(); };
  auto numbered = [&](const std::string& array) { return array + "/" + std::to_string(counters[array]++); };
  auto add = [&](const std::string& key, std::string_view value) {
    std::string text = key + "=";
    for (std::size_t i = 0; i < value.size(); ++i) {
      text += value[i];
      if (value[i] == '$' && i + 1 < value.size() && value[i + 1] == '$') ++i;
    }
    points.push_back(std::move(text));
  };
  auto add_record = [&](const std::string& ns, std::string_view record) {
    for (const std::string& piece : split_at(record, '|')) {
      const std::size_t eq = piece.find('=');
      add(ns + "::" + piece.substr(0, eq), std::string_view(piece).substr(eq + 1));
    }
  };
  for (std::string_view line : split_at(document, '\n')) {
    if (line.empty() || line.starts_with('.') || line.starts_with('!') || line.starts_with('?') ||
        line.starts_with('#'))
      continue;
    if (line == "[]") {
      section.clear();
      blocks.clear();
    } else if (line == "()") {
      if (!blocks.empty()) blocks.pop_back();
    } else if (line.starts_with('[') && line.ends_with(']')) {
      blocks.clear();
      section = numbered(std::string(line.substr(1, line.size() - 2)));
    } else if (line.starts_with('(') && line.ends_with(')')) {
      blocks.push_back(scope() + std::string(line.substr(1, line.size() - 2)));
    } else {
      std::size_t eq = 0;
      for (bool quoted = false; eq < line.size() && (quoted || line[eq] != '='); ++eq)
        if (line[eq] == '"') quoted = !quoted;
      const std::string key(line.substr(0, eq));
      const std::string_view value = line.substr(eq + 1);
      auto without = [&](std::size_t sigil) { return scope() + key.substr(0, key.size() - sigil); };
      if (key.ends_with("+:")) {
        add_record(numbered(without(2)), value);
      } else if (key.ends_with(':')) {
        add_record(without(1), value);
      } else if (key.ends_with('+') || key.ends_with(';')) {
        const std::string array = without(1);
        for (const std::string& item : key.ends_with(';') ? split_at(value, ';') : std::vector{std::string(value)})
          add(array + "::" + std::to_string(counters[array]++), item);
      } else {
        add(scope() + (key.find("::") == std::string::npos ? "::" : "") + key, value);
      }
    }
  }
  return points;
}

}  // namespace tolvo::lusp::test
