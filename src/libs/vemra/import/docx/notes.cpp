// Footnotes, endnotes and comments: a note part is tokenized at the first
// reference of its kind, and each note converted at the first reference of
// its id, so notes are numbered and defined in the order they are first
// referred to, from the body or from other notes.
#include <algorithm>
#include <utility>

#include "core/ooxml/wordml.h"
#include "libs/vemra/import/docx/context.h"
#include "libs/vemra/import/xml/tokenizer.h"

namespace tolvo::vemra::docx {
namespace {

struct NoteForm {
    std::string_view symbol;
    std::string_view letter;
    std::string_view part;
    std::string_view body;
};

constexpr NoteForm kNoteForms[3] = {
    {"^", "f", "word/footnotes.xml", "w:footnote"},
    {"^^^", "e", "word/endnotes.xml", "w:endnote"},
    {"^!", "c", "word/comments.xml", "w:comment"},
};

NoteKind kind_of_reference(std::string_view name) {
    if (name == "w:footnoteReference") return NoteKind::Footnote;
    if (name == "w:endnoteReference") return NoteKind::Endnote;
    return NoteKind::Comment;
}

// The bodies of the part by id; the separators and the continuation notice
// are left out.
Result<void> load_note_part(const DocxPackage& package, const NoteForm& form, NoteBodies& notes) {
    notes.loaded = true;
    std::optional<std::string> text = package_part_text(package, form.part);
    if (!text) return {};
    auto tokens = tokenize_xml(*text);
    if (!tokens) return std::unexpected(std::move(tokens.error()));
    notes.tokens = std::move(*tokens);
    for (std::size_t i = 0; i < notes.tokens.size(); ++i) {
        const XmlOpen* open = as_open(notes.tokens[i]);
        if (open == nullptr || open->name != form.body || open->self_closing) continue;
        const std::size_t start = i + 1;
        while (++i < notes.tokens.size() && !is_close_named(notes.tokens[i], form.body)) {
        }
        if (i == notes.tokens.size()) return std::unexpected(docx_unterminated(form.body));
        if (ooxml::is_text_note(docx_attr(*open, "w:type"))) notes.starts.insert_or_assign(std::string(docx_attr(*open, "w:id").value_or("")), start);
    }
    return {};
}

Result<std::vector<ParaNode>> convert_note(DocxContext& context, const NoteForm& form, const NoteBodies& notes,
                                           std::size_t start) {
    // A note is a story of its own: fields open around the reference neither
    // take its text nor end inside it.
    std::vector<FieldState> outer = std::exchange(context.fields, {});
    auto read = read_docx_blocks(context, notes.tokens, start, form.body);
    context.fields = std::move(outer);
    if (!read) return std::unexpected(std::move(read.error()));
    return structure_docx_blocks(std::move(read->blocks));
}

}  // namespace

Result<void> read_note_reference(DocxContext& context, const XmlOpen& open, std::vector<EndoNode>& nodes) {
    auto id = docx_attr(open, "w:id");
    if (!id) return {};
    const NoteForm& form = kNoteForms[static_cast<int>(kind_of_reference(open.name))];
    NoteBodies& notes = context.notes[static_cast<int>(kind_of_reference(open.name))];
    if (!notes.loaded) {
        if (auto done = load_note_part(context.package, form, notes); !done) return done;
    }
    auto start = notes.starts.find(*id);
    if (start == notes.starts.end()) return {};
    const std::string key = std::string(form.symbol) + ":" + std::string(*id);
    auto callout = context.callouts.find(key);
    if (callout == context.callouts.end()) {
        const auto same = std::count_if(context.note_definitions.begin(), context.note_definitions.end(),
                                        [&form](const NoteDefinition& d) { return d.symbol == form.symbol; });
        std::string onym = std::string(form.letter) + std::to_string(same + 1);
        callout = context.callouts.emplace(key, onym).first;
        // Defined before its body is read, so a note that refers to itself
        // finds its own callout instead of starting over.
        const std::size_t at = context.note_definitions.size();
        context.note_definitions.push_back(NoteDefinition{std::string(form.symbol), std::move(onym), {}});
        auto body = convert_note(context, form, notes, start->second);
        if (!body) return std::unexpected(std::move(body.error()));
        context.note_definitions[at].body = std::move(*body);
    }
    if (!context.in_bibliography())
        nodes.push_back(EndoNode{endo::Deixis{std::string(form.symbol), callout->second, {}, std::nullopt}});
    return {};
}

}  // namespace tolvo::vemra::docx
