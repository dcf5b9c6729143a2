// One line per draft, every field shown, so a case reads as the drafts it
// must give: `p 'text'`, `span 2-3 emphasis [classes] {k=v}` and so on.
#pragma once

#include <string>
#include <vector>

#include "text/model/records.h"

namespace tolvo::test {

inline std::string opt_text(const std::optional<std::string>& text) { return text ? "'" + *text + "'" : "-"; }

inline std::string list_text(const std::vector<std::string>& items) {
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i) out += (i ? "," : "") + items[i];
    return out + "]";
}

inline std::string attrs_text(const AttrList& attrs) {
    std::string out = "{";
    for (std::size_t i = 0; i < attrs.size(); ++i) out += (i ? "," : "") + attrs[i].first + "=" + attrs[i].second;
    return out + "}";
}

inline std::string container_text(const ContainerKind& kind) {
    if (std::holds_alternative<container::Blockquote>(kind)) return "quote";
    if (std::holds_alternative<container::UnorderedList>(kind)) return "ul";
    if (const auto* ol = std::get_if<container::OrderedList>(&kind)) return "ol " + std::to_string(ol->start);
    if (std::holds_alternative<container::Item>(kind)) return "item";
    if (const auto* note = std::get_if<container::Note>(&kind))
        return "note " + note->id + " " + std::to_string(note->note_kind);
    if (const auto* entry = std::get_if<container::Entry>(&kind))
        return "entry " + (entry->number ? std::to_string(*entry->number) : "-") + " " + opt_text(entry->key);
    return "sense";
}

inline std::string draft_line(const DraftBlock& block) {
    if (const auto* d = std::get_if<draft::Heading>(&block))
        return "h" + std::to_string(d->level) + " '" + d->text + "'";
    if (const auto* d = std::get_if<draft::Paragraph>(&block)) return "p '" + d->text + "'";
    if (const auto* d = std::get_if<draft::Speech>(&block))
        return std::string("speech ") + (d->dialogue ? "dialogue " : "") + d->speaker + ": '" + d->text + "'";
    if (const auto* d = std::get_if<draft::DialogueLine>(&block))
        return "line '" + d->text + "' " + list_text(d->classes) + " " + attrs_text(d->attrs);
    if (const auto* d = std::get_if<draft::Span>(&block))
        return "span " + std::to_string(d->start) + "-" + std::to_string(d->end) + " " + d->name + " " +
               list_text(d->classes) + " " + attrs_text(d->attrs);
    if (const auto* d = std::get_if<draft::HiddenSpan>(&block))
        return "hidden " + d->name + " '" + d->text + "' " + list_text(d->classes) + " " + attrs_text(d->attrs);
    if (const auto* d = std::get_if<draft::Milestone>(&block))
        return "milestone " + (d->at == kAtEnd ? std::string("end") : std::to_string(d->at)) + " " + d->scheme + " " +
               d->value;
    if (const auto* d = std::get_if<draft::Attrs>(&block)) return "attrs " + attrs_text(d->attrs);
    if (const auto* d = std::get_if<draft::Analysis>(&block)) {
        std::string out = "word " + std::to_string(d->start) + "-" + std::to_string(d->end) + " " + opt_text(d->label);
        for (const AnalysisEntry& entry : d->entries) {
            out += " (";
            for (int i = 0; i < 6; ++i) out += (i ? "|" : "") + entry.fields[i].value_or("");
            out += ")";
        }
        return out;
    }
    if (const auto* d = std::get_if<draft::SentenceMark>(&block))
        return "sentence " + std::to_string(d->start) + "-" + std::to_string(d->end) + " " + d->text;
    if (const auto* d = std::get_if<draft::Character>(&block))
        return "character " + opt_text(d->id) + " '" + d->name + "' '" + d->description + "' " + list_text(d->names);
    if (const auto* d = std::get_if<draft::Classes>(&block)) return "classes " + list_text(d->classes);
    if (const auto* d = std::get_if<draft::Text>(&block)) return "text '" + d->text + "'";
    if (const auto* d = std::get_if<draft::Open>(&block))
        return "open " + container_text(d->container) + " " + opt_text(d->title);
    if (const auto* d = std::get_if<draft::Close>(&block)) return "close " + opt_text(d->attribution);
    if (const auto* d = std::get_if<draft::Verbatim>(&block)) return "pre " + opt_text(d->lang) + " '" + d->text + "'";
    if (const auto* d = std::get_if<draft::Callout>(&block))
        return "noteref " + std::to_string(d->note_kind) + " " + d->id + " " + (d->at ? std::to_string(*d->at) : "-");
    if (const auto* d = std::get_if<draft::IndexMark>(&block)) return "index '" + d->text + "'";
    if (const auto* d = std::get_if<draft::Ref>(&block))
        return "ref " + std::to_string(d->internal) + " " + d->target + " " + opt_text(d->text);
    if (const auto* d = std::get_if<draft::Anchor>(&block)) return "anchor " + d->id;
    if (const auto* d = std::get_if<draft::Cit>(&block)) return "cit " + d->target + " " + opt_text(d->locator);
    if (const auto* d = std::get_if<draft::Bib>(&block))
        return "bib " + d->key + " " + opt_text(d->genus) + " " + attrs_text(d->fields);
    if (const auto* d = std::get_if<draft::Id>(&block)) return "id " + d->id;
    if (const auto* d = std::get_if<draft::Verse>(&block)) {
        std::string out = "verse " + opt_text(d->title) + " " + opt_text(d->attribution);
        for (const auto& strophe : d->strophes) out += " " + list_text(strophe);
        return out;
    }
    if (std::holds_alternative<draft::Strophe>(block)) return "strophe";
    if (const auto* d = std::get_if<draft::VerseLine>(&block))
        return "line '" + d->text + "'" + (d->line_class.empty() ? "" : " " + d->line_class);
    const auto& table = std::get<draft::Table>(block);
    std::string out = "table " + opt_text(table.caption) + " " + (table.header ? list_text(*table.header) : "-");
    for (const auto& row : table.rows) {
        out += " |";
        for (const DraftCell& cell : row)
            out += " " + (cell.label ? *cell.label + "=" : std::string()) + "'" + cell.text + "'";
    }
    return out;
}

inline std::vector<std::string> draft_lines(const std::vector<DraftBlock>& drafts) {
    std::vector<std::string> out;
    for (const DraftBlock& d : drafts) out.push_back(draft_line(d));
    return out;
}

}  // namespace tolvo::test
