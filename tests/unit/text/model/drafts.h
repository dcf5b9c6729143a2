// A compact form of reader drafts for tests, one draft a line:
//   h LEVEL TEXT | p TEXT | text TEXT | speech SPEAKER|TEXT | verbatim TEXT
//   open blockquote|ul|ol START|item|entry NUMBER KEY|sense|note ID KIND [margin]  (KIND 0, 1, 2)
//   close [ATTRIBUTION] | callout KIND ID [AT]  (KIND 0, 1, 2 or "open")
//   ref INTERNAL TARGET [TEXT] | anchor ID | id ID | cit TARGET [LOCATOR] | bib KEY TEXT
//   span START END NAME | milestone SCHEME VALUE [AT] | attrs K=V ... | classes C ...
//   character ID NAME | index TEXT
//   verse LINE/LINE|LINE/LINE   (strophes split at "|", lines at "/")
//   table [HEADER,HEADER] ROW;ROW  (cells split at ",", a label as LABEL:TEXT)
// Headers and rows of a table are written "head=a,b,c rows=x,y,z;u,v,w".
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "text/model/model.h"

namespace tolvo::test {

inline std::vector<std::string> split_on(const std::string& text, char at) {
    std::vector<std::string> out;
    std::string piece;
    std::istringstream in(text);
    while (std::getline(in, piece, at)) out.push_back(piece);
    if (!text.empty() && text.back() == at) out.emplace_back();
    return out;
}

inline DraftBlock parse_draft(const std::string& line) {
    std::istringstream in(line);
    std::string word;
    in >> word;
    std::string rest;
    std::getline(in >> std::ws, rest);
    std::istringstream args(rest);
    auto next = [&] {
        std::string w;
        args >> w;
        return w;
    };
    auto tail = [&] {
        std::string t;
        std::getline(args >> std::ws, t);
        return t;
    };
    if (word == "h") {
        const int level = std::stoi(next());
        return draft::Heading{static_cast<std::uint8_t>(level), tail()};
    }
    if (word == "p") return draft::Paragraph{rest};
    if (word == "text") return draft::Text{rest};
    if (word == "verbatim") return draft::Verbatim{std::nullopt, rest};
    if (word == "index") return draft::IndexMark{rest};
    if (word == "speech") {
        const std::vector<std::string> parts = split_on(rest, '|');
        return draft::Speech{false, parts.at(0), parts.at(1)};
    }
    if (word == "open") {
        const std::string kind = next();
        if (kind == "blockquote") return draft::Open{std::nullopt, container::Blockquote{}};
        if (kind == "ul") return draft::Open{std::nullopt, container::UnorderedList{}};
        if (kind == "ol") return draft::Open{std::nullopt, container::OrderedList{std::stoull(next())}};
        if (kind == "item") {
            const std::string title = tail();
            return draft::Open{title.empty() ? std::nullopt : std::optional(title), container::Item{}};
        }
        if (kind == "sense") return draft::Open{std::nullopt, container::Sense{}};
        if (kind == "entry") {
            const std::string number = next();
            return draft::Open{std::nullopt, container::Entry{std::stoull(number), next()}};
        }
        const std::string id = next();
        const std::string note_kind = next();
        return draft::Open{std::nullopt, container::Note{id, next() == "margin",
                                                         static_cast<std::uint8_t>(std::stoi(note_kind))}};
    }
    if (word == "close") return draft::Close{rest.empty() ? std::nullopt : std::optional(rest)};
    if (word == "callout") {
        const std::string kind = next();
        const std::string id = next();
        const std::string at = next();
        return draft::Callout{static_cast<std::uint8_t>(kind == "open" ? kNoteKindOpen : std::stoi(kind)), false,
                              at.empty() ? std::nullopt : std::optional(static_cast<std::uint32_t>(std::stoul(at))),
                              id};
    }
    if (word == "ref") {
        const int internal = std::stoi(next());
        const std::string target = next();
        const std::string text = tail();
        return draft::Ref{static_cast<std::uint8_t>(internal), text.empty() ? std::nullopt : std::optional(text),
                          target};
    }
    if (word == "anchor") return draft::Anchor{rest};
    if (word == "id") return draft::Id{rest};
    if (word == "cit") {
        const std::string target = next();
        const std::string locator = tail();
        return draft::Cit{locator.empty() ? std::nullopt : std::optional(locator), target};
    }
    if (word == "bib") {
        const std::string key = next();
        return draft::Bib{std::nullopt, key, tail(), {}};
    }
    if (word == "span") {
        const auto start = static_cast<std::uint32_t>(std::stoul(next()));
        const auto end = static_cast<std::uint32_t>(std::stoul(next()));
        return draft::Span{start, end, next(), {}, {}};
    }
    if (word == "milestone") {
        const std::string scheme = next();
        const std::string value = next();
        const std::string at = next();
        return draft::Milestone{at.empty() ? kAtEnd : static_cast<std::uint32_t>(std::stoul(at)), scheme, value};
    }
    if (word == "attrs" || word == "classes") {
        AttrList attrs;
        std::vector<std::string> classes;
        for (std::string w = next(); !w.empty(); w = next()) {
            const std::size_t eq = w.find('=');
            if (word == "attrs") attrs.emplace_back(w.substr(0, eq), w.substr(eq + 1));
            else classes.push_back(w);
        }
        if (word == "attrs") return draft::Attrs{attrs};
        return draft::Classes{classes};
    }
    if (word == "character") {
        const std::string id = next();
        return draft::Character{id, tail(), "", {}};
    }
    if (word == "verse") {
        draft::Verse verse;
        for (const std::string& strophe : split_on(rest, '|')) verse.strophes.push_back(split_on(strophe, '/'));
        return verse;
    }
    draft::Table table;
    for (std::string w = next(); !w.empty(); w = next()) {
        if (w.starts_with("head=")) table.header = split_on(w.substr(5), ',');
        if (!w.starts_with("rows=")) continue;
        for (const std::string& row : split_on(w.substr(5), ';')) {
            std::vector<DraftCell> cells;
            for (const std::string& cell : split_on(row, ',')) {
                const std::size_t colon = cell.find(':');
                if (colon == std::string::npos) cells.push_back(DraftCell::plain(cell));
                else cells.push_back(DraftCell{cell.substr(colon + 1), cell.substr(0, colon)});
            }
            table.rows.push_back(std::move(cells));
        }
    }
    return table;
}

// The model built from drafts written one a line.
inline TextModel model_of(const std::string& compact) {
    std::vector<DraftBlock> drafts;
    for (const std::string& line : split_on(compact, '\n'))
        if (!line.empty()) drafts.push_back(parse_draft(line));
    return TextModel::build(std::move(drafts));
}

// Every block but the root as "PATH = TEXT", in block order.
inline std::vector<std::string> outline(const TextModel& model) {
    std::vector<std::string> out;
    for (BlockIndex b = 1; b < model.blocks.size(); ++b)
        out.push_back(model.text_node_path(b) + " = " + std::string(model.text(b)));
    return out;
}

// The block whose path is the given one.
inline NodeId node_at(const TextModel& model, const std::string& path) {
    for (BlockIndex b = 0; b < model.blocks.size(); ++b)
        if (model.text_node_path(b) == path) return b;
    return UINT64_MAX;
}

}  // namespace tolvo::test
