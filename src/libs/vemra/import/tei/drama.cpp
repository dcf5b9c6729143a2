// Drama and verse at block level: speeches with their speaker prefix, said
// prose, cast lists, loose lines and verse in an anonymous block.
#include <algorithm>
#include <utility>

#include "core/text/ascii_case.h"
#include "libs/vemra/import/builders.h"
#include "libs/vemra/import/nesting.h"
#include "libs/vemra/import/tei/convert.h"
#include "libs/vemra/import/xml/tokenizer.h"

namespace tolvo::vemra::tei {
namespace {

// A converted line, trimmed; its side blocks join `extras`.
Result<std::pair<Stichos, std::size_t>> read_line(Tokens tokens, std::size_t at, std::string_view name,
                                                  TeiContext& context, std::vector<ParaNode>& extras) {
    auto content = convert_tei_content(tokens, at + 1, name, context);
    if (!content) return std::unexpected(content.error());
    trim_endo_nodes(content->run);
    append_blocks(extras, std::move(content->blocks));
    return std::pair{std::move(content->run), content->next};
}

// A note met in verse: its callout, and the footnote among the extras.
Result<std::pair<EndoNode, std::size_t>> read_verse_note(Tokens tokens, std::size_t at, TeiContext& context,
                                                         std::vector<ParaNode>& extras) {
    std::string label = next_note_label(context);
    auto body = convert_tei_note_body(tokens, at + 1, context);
    if (!body) return std::unexpected(body.error());
    extras.push_back(footnote_block(label, std::move(body->blocks)));
    return std::pair{footnote_callout(std::move(label)), body->next};
}

// The first significant token after the stage directions that open the
// speech at `start` (the start itself when none does); none when a stage
// direction is not closed.
std::optional<std::size_t> after_leading_stages(Tokens tokens, std::size_t start) {
    std::size_t i = skip_blanks(tokens, start);
    while (i < tokens.size() && is_open_named(tokens[i], "stage")) {
        Result<std::size_t> next = skip_element(tokens, i);
        if (!next) return std::nullopt;
        i = skip_blanks(tokens, *next);
    }
    return i;
}

// The speech holds lines and no prose, and begins with verse, stage
// directions before its first line aside.
bool is_verse_speech(Tokens tokens, std::size_t start) {
    bool lines = false;
    bool prose = false;
    for (std::size_t i = start; i < tokens.size() && !is_close_named(tokens[i], "sp"); ++i) {
        const XmlOpen* open = as_open(tokens[i]);
        if (!open) continue;
        lines = lines || open->name == "l";
        prose = prose || open->name == "p" || open->name == "ab" || open->name == "quote";
    }
    const std::optional<std::size_t> first = after_leading_stages(tokens, start);
    return lines && !prose && first && *first < tokens.size() &&
           (is_open_named(tokens[*first], "l") || is_open_named(tokens[*first], "lg"));
}

// The paragraph at `at` quotes verse and holds nothing else: lines, in
// quotations or line groups, with no words of its own between them.
bool quotes_lines_only(Tokens tokens, std::size_t at) {
    bool lines = false;
    for (std::size_t i = at + 1; i < tokens.size();) {
        const XmlToken& token = tokens[i];
        if (is_close_named(token, "p")) return lines;
        if (is_blank(token) || is_open_named(token, "q") || is_close_named(token, "q") || is_open_named(token, "lg") ||
            is_close_named(token, "lg")) {
            ++i;
            continue;
        }
        const XmlOpen* open = as_open(token);
        if (!open || open->name != "l") return false;
        lines = true;
        Result<std::size_t> next = skip_element(tokens, i);
        if (!next) return false;
        i = *next;
    }
    return false;
}

// The tags a verse speech reads through: its quotations and line groups, and
// the end of a paragraph whose quoted lines it has read.
bool passes_through_in_verse(const XmlToken& token) {
    return is_open_named(token, "q") || is_close_named(token, "q") || is_open_named(token, "lg") ||
           is_close_named(token, "lg") || is_close_named(token, "p");
}

// The speech holds lines beside its prose, and the verse reading takes all
// it holds: prose paragraphs, stage directions, notes and marks between the
// lines, the lines themselves also in quotations and line groups and quoted
// in a paragraph of their own.
bool is_mixed_verse_speech(Tokens tokens, std::size_t start) {
    bool lines = false;
    for (std::size_t i = start; i < tokens.size();) {
        const XmlToken& token = tokens[i];
        if (is_close_named(token, "sp")) return lines;
        if (is_blank(token) || passes_through_in_verse(token)) {
            ++i;
            continue;
        }
        const XmlOpen* open = as_open(token);
        if (!open) return false;
        const std::string& name = open->name;
        if (name == "p" && !open->self_closing && quotes_lines_only(tokens, i)) {
            // Its lines are read in it, and its end tag follows the last.
            lines = true;
            ++i;
            continue;
        }
        if (name != "l" && name != "p" && name != "stage" && name != "note" && !is_break(name) && !is_forme_work(name) &&
            name != "gap" && name != "milestone") {
            return false;
        }
        lines = lines || name == "l";
        Result<std::size_t> next = open->self_closing ? Result<std::size_t>(i + 1) : skip_element(tokens, i);
        if (!next) return false;
        i = *next;
    }
    return false;
}

// A speech without its speaker, which stage directions precede: their
// tokens, then the ones after the speaker up to and with the speech's end
// tag, and the index past that tag.
struct SpeechRest {
    std::vector<XmlToken> tokens;
    std::size_t end = 0;
};

Result<SpeechRest> speech_without_speaker(Tokens tokens, std::size_t start, std::size_t speaker, std::size_t after) {
    auto end = find_matching_close(tokens, after, "sp");
    if (!end) return std::unexpected(unterminated_error("sp"));
    SpeechRest rest{{tokens.begin() + static_cast<std::ptrdiff_t>(start),
                     tokens.begin() + static_cast<std::ptrdiff_t>(speaker)},
                    *end};
    rest.tokens.insert(rest.tokens.end(), tokens.begin() + static_cast<std::ptrdiff_t>(after),
                       tokens.begin() + static_cast<std::ptrdiff_t>(*end));
    return rest;
}

// A speech in verse is one verse block titled by its speaker, holding every
// line of the speech in one strophe; a stage direction or a paragraph of
// prose between its lines stands in its place as a line of its own, and a
// paragraph that only quotes verse gives its lines.
Result<BlocksResult> read_verse_speech(Tokens tokens, std::size_t start, std::vector<EndoNode> prefix,
                                       std::vector<ParaNode> speaker_extras, TeiContext& context) {
    Strophe lines;
    std::vector<ParaNode> extras;
    for (std::size_t i = start;;) {
        if (i >= tokens.size()) return std::unexpected(unterminated_error("sp"));
        const XmlToken& token = tokens[i];
        if (is_blank(token)) {
            ++i;
            continue;
        }
        if (is_close_named(token, "sp")) {
            BlocksResult out;
            std::vector<Strophe> strophes;
            strophes.push_back(std::move(lines));
            const std::string_view sim = prefix.empty() ? "~" : ":~";
            out.blocks.push_back(verse_block(sim, std::move(prefix), std::move(strophes)));
            append_blocks(out.blocks, std::move(speaker_extras));
            append_blocks(out.blocks, std::move(extras));
            out.next = i + 1;
            return out;
        }
        if (passes_through_in_verse(token)) {
            ++i;
            continue;
        }
        if (is_open_named(token, "p") && quotes_lines_only(tokens, i)) {
            // Read through to its lines; its end tag closes the last of them.
            ++i;
            continue;
        }
        const XmlOpen* open = as_open(token);
        if (!open) return std::unexpected(unsupported_error(token, " in a verse speech"));
        const std::string& name = open->name;
        Result<std::size_t> next = i + 1;
        if (name == "l" && !open->self_closing) {
            auto line = read_line(tokens, i, name, context, extras);
            if (!line) return std::unexpected(line.error());
            lines.push_back(std::move(line->first));
            next = line->second;
        } else if (name == "stage" && !open->self_closing) {
            auto stage = read_line(tokens, i, name, context, extras);
            if (!stage) return std::unexpected(stage.error());
            lines.push_back({endo_sim(":(", std::move(stage->first))});
            next = stage->second;
        } else if (name == "p" && !open->self_closing) {
            auto prose = read_line(tokens, i, name, context, extras);
            if (!prose) return std::unexpected(prose.error());
            if (!prose->first.empty()) lines.push_back({endo_sim(",", std::move(prose->first), {"p"})});
            next = prose->second;
        } else if (name == "l" || name == "stage" || name == "p") {
            // An empty line or stage direction holds nothing to read.
        } else if (is_break(name) || is_forme_work(name)) {
            next = skip_element(tokens, i);
        } else if (name == "gap") {
            lines.push_back({text_node(std::string(kGapText))});
            next = skip_element(tokens, i);
        } else if (name == "note") {
            if (!open->self_closing) {
                auto note = read_verse_note(tokens, i, context, extras);
                if (!note) return std::unexpected(note.error());
                if (lines.empty()) lines.emplace_back();
                lines.back().push_back(std::move(note->first));
                next = note->second;
            }
        } else if (name == "milestone") {
            if (auto node = milestone_of(*open)) lines.push_back({std::move(*node)});
            next = skip_element(tokens, i);
        } else {
            return std::unexpected(unsupported_error(token, " in a verse speech"));
        }
        if (!next) return std::unexpected(next.error());
        i = *next;
    }
}

// The notes that stand right after the speaker gloss it: their callouts
// follow the speaker's words, their footnotes join the speaker's extras.
Result<std::size_t> read_speaker_notes(Tokens tokens, std::size_t at, std::vector<EndoNode>& prefix,
                                       std::vector<ParaNode>& speaker_extras, TeiContext& context) {
    for (;;) {
        const std::size_t i = skip_blanks(tokens, at);
        if (i >= tokens.size() || !is_open_named(tokens[i], "note")) return at;
        if (as_open(tokens[i])->self_closing) {
            at = i + 1;
            continue;
        }
        auto note = read_verse_note(tokens, i, context, speaker_extras);
        if (!note) return std::unexpected(note.error());
        prefix.push_back(std::move(note->first));
        at = note->second;
    }
}

}  // namespace

Result<BlocksResult> convert_tei_speech(Tokens tokens, std::size_t start, std::optional<std::string> who,
                                        std::uint32_t level, TeiContext& context) {
    NestingGuard guard;
    if (!guard.entered()) return std::unexpected(nesting_limit_error());
    std::vector<EndoNode> prefix;
    std::vector<ParaNode> speaker_extras;
    // The speaker names the whole speech, also when stage directions come
    // before it: the speech is then read without the speaker, in its own
    // tokens, and ends where the speech does.
    const std::size_t first = skip_blanks(tokens, start);
    const std::size_t speaker_at = after_leading_stages(tokens, start).value_or(first);
    std::size_t i = start;
    SpeechRest rest;
    std::optional<std::size_t> end;
    if (speaker_at < tokens.size() && is_open_named(tokens[speaker_at], "speaker")) {
        std::size_t after = speaker_at + 1;
        if (!as_open(tokens[speaker_at])->self_closing) {
            auto speaker = convert_tei_content(tokens, speaker_at + 1, "speaker", context);
            if (!speaker) return std::unexpected(speaker.error());
            prefix = std::move(speaker->run);
            speaker_extras = std::move(speaker->blocks);
            after = speaker->next;
            if (!prefix.empty()) {
                auto notes = read_speaker_notes(tokens, after, prefix, speaker_extras, context);
                if (!notes) return std::unexpected(notes.error());
                after = *notes;
            }
        }
        i = after;
        if (speaker_at != first) {
            auto without = speech_without_speaker(tokens, start, speaker_at, after);
            if (!without) return std::unexpected(without.error());
            rest = std::move(*without);
            end = rest.end;
            tokens = rest.tokens;
            i = 0;
        }
    }
    if (who && !prefix.empty()) prefix.insert(prefix.begin(), make_slug_monosim("?:", *who));
    if (is_verse_speech(tokens, i) || is_mixed_verse_speech(tokens, i)) {
        auto verse = read_verse_speech(tokens, i, std::move(prefix), std::move(speaker_extras), context);
        if (verse && end) verse->next = *end;
        return verse;
    }
    const bool speech_notes = std::exchange(context.speech_notes, true);
    auto blocks = convert_tei_blocks(tokens, i, "sp", level, context);
    context.speech_notes = speech_notes;
    if (!blocks) return std::unexpected(blocks.error());
    BlocksResult out;
    if (prefix.empty()) {
        out.blocks = std::move(blocks->blocks);
    } else {
        out.blocks.push_back(para_sim(":", std::move(prefix), std::move(blocks->blocks)));
    }
    append_blocks(out.blocks, std::move(speaker_extras));
    out.next = end.value_or(blocks->next);
    return out;
}

Result<BlockResult> convert_tei_said(Tokens tokens, std::size_t at, TeiContext& context) {
    const XmlOpen& said = *as_open(tokens[at]);
    std::optional<std::string> who = attr_value(said, "who");
    if (who) who->erase(0, std::min(who->size(), who->find_first_not_of('#')));
    std::vector<EndoNode> leading;
    std::size_t i = skip_blanks(tokens, at + 1);
    while (i < tokens.size() && is_open_named(tokens[i], "milestone")) {
        if (auto node = milestone_of(*as_open(tokens[i]))) leading.push_back(std::move(*node));
        auto next = skip_element(tokens, i);
        if (!next) return std::unexpected(next.error());
        i = skip_blanks(tokens, *next);
    }
    std::vector<EndoNode> label;
    std::vector<ParaNode> extras;
    if (i < tokens.size() && is_open_named(tokens[i], "label")) {
        if (as_open(tokens[i])->self_closing) {
            ++i;
        } else {
            auto line = read_line(tokens, i, "label", context, extras);
            if (!line) return std::unexpected(line.error());
            label = std::move(line->first);
            i = line->second;
            auto last = std::find_if(label.rbegin(), label.rend(),
                                     [](const EndoNode& node) { return !node.node.holds_alternative<endo::Deixis>(); });
            if (last != label.rend()) {
                if (auto* text = last->node.get_if<endo::Text>()) {
                    while (!text->text.empty() && text->text.back() == '.') text->text.pop_back();
                }
            }
        }
    }
    auto content = convert_tei_content(tokens, i, "said", context);
    if (!content) return std::unexpected(content.error());
    trim_endo_nodes(content->run);
    std::vector<EndoNode> run = std::move(leading);
    append_run(run, std::move(content->run));
    append_blocks(extras, std::move(content->blocks));
    std::size_t next = skip_blanks(tokens, content->next);
    if (next < tokens.size() && is_close_named(tokens[next], "p")) {
        ++next;
    } else {
        next = content->next;
    }
    std::vector<ParaNode> children;
    if (!label.empty()) {
        if (who) label.insert(label.begin(), make_slug_monosim("?:", *who));
        children.push_back(paragraph_of(std::move(run)));
        append_blocks(children, std::move(extras));
        return BlockResult{para_sim(":", std::move(label), std::move(children)), {}, next};
    }
    if (attr_value(said, "who") || attr_value(said, "ana")) {
        std::vector<EndoNode> line = who_ana_monosims(said);
        append_run(line, std::move(run));
        children.push_back(paragraph_of({endo_sim(":-", std::move(line), said_params(said, false))}));
    } else {
        children.push_back(paragraph_of(std::move(run)));
    }
    append_blocks(children, std::move(extras));
    return BlockResult{ParaNode{para::Diaphane{std::move(children), {}, std::nullopt}}, {}, next};
}

Result<BlocksResult> convert_cast_list(Tokens tokens, std::size_t start, std::string_view name,
                                       TeiContext& context) {
    NestingGuard guard;
    if (!guard.entered()) return std::unexpected(nesting_limit_error());
    BlocksResult out;
    const std::string where = " in <" + std::string(name) + ">";
    for (std::size_t i = start;;) {
        if (i >= tokens.size()) return std::unexpected(unterminated_error(name));
        const XmlToken& token = tokens[i];
        if (is_blank(token)) {
            ++i;
            continue;
        }
        if (is_close_named(token, name)) {
            out.next = i + 1;
            return out;
        }
        const XmlOpen* open = as_open(token);
        if (!open || !(open->name == "castGroup" || open->name == "castItem" || open->name == "head" ||
                       open->name == "roleDesc")) {
            return std::unexpected(unsupported_error(token, where));
        }
        if (open->name == "castGroup") {
            if (open->self_closing) {
                ++i;
                continue;
            }
            auto group = convert_cast_list(tokens, i + 1, "castGroup", context);
            if (!group) return std::unexpected(group.error());
            append_blocks(out.blocks, std::move(group->blocks));
            i = group->next;
            continue;
        }
        if (open->self_closing && open->name == "roleDesc") {
            ++i;
            continue;
        }
        auto converted = element_content(tokens, i, *open, context);
        if (!converted) return std::unexpected(converted.error());
        InlineResult content = std::move(*converted);
        if (open->name == "castItem") {
            out.blocks.push_back(paragraph_with_sim(":!", std::move(content.run), xml_id_onym(*open)));
        } else if (open->name == "head") {
            out.blocks.push_back(paragraph_with_sim("#_", std::move(content.run), std::nullopt));
        } else if (!content.run.empty()) {
            out.blocks.push_back(paragraph_of(std::move(content.run)));
        }
        append_blocks(out.blocks, std::move(content.blocks));
        i = content.next;
    }
}

Result<BlockResult> convert_loose_lines(Tokens tokens, std::size_t at, TeiContext& context) {
    Strophe lines;
    std::vector<ParaNode> extras;
    std::size_t i = at;
    while (i < tokens.size()) {
        if (is_blank(tokens[i])) {
            ++i;
            continue;
        }
        const XmlOpen* open = as_open(tokens[i]);
        if (open && open->name == "stage" && !open->self_closing && !lines.empty()) {
            // A stage direction between the lines stands in its place in
            // the verse; one after the last line ends it.
            const std::optional<std::size_t> after = after_leading_stages(tokens, i);
            if (!after || *after >= tokens.size() || !is_open_named(tokens[*after], "l")) break;
            auto stage = read_line(tokens, i, "stage", context, extras);
            if (!stage) return std::unexpected(stage.error());
            lines.push_back({endo_sim(":(", std::move(stage->first))});
            i = stage->second;
            continue;
        }
        if (!open || open->name != "l") break;
        if (open->self_closing) {
            ++i;
            continue;
        }
        auto line = read_line(tokens, i, "l", context, extras);
        if (!line) return std::unexpected(line.error());
        lines.push_back(std::move(line->first));
        i = line->second;
    }
    std::vector<Strophe> strophes;
    strophes.push_back(std::move(lines));
    return BlockResult{verse_block("~", {}, std::move(strophes)), std::move(extras), i};
}

Result<BlockResult> convert_ab_verse(Tokens tokens, std::size_t start, const XmlOpen& ab, TeiContext& context) {
    std::vector<Strophe> strophes;
    Strophe current;
    std::vector<ParaNode> extras;
    for (std::size_t i = start;;) {
        if (i >= tokens.size()) return std::unexpected(unterminated_error("ab"));
        const XmlToken& token = tokens[i];
        if (is_blank(token) || is_open_named(token, "lg")) {
            ++i;
            continue;
        }
        if (is_close_named(token, "lg") || is_close_named(token, "ab")) {
            if (!current.empty()) strophes.push_back(std::move(current));
            current.clear();
            if (is_close_named(token, "ab")) {
                Genoses genoses;
                if (auto type = attr_value(ab, "type")) genoses.push_back(ascii_lower(*type));
                return BlockResult{verse_block("~", {}, std::move(strophes), std::move(genoses)), std::move(extras), i + 1};
            }
            ++i;
            continue;
        }
        const XmlOpen* open = as_open(token);
        if (!open || (open->name != "l" && open->name != "note")) {
            return std::unexpected(unsupported_error(token, " in an <ab> verse"));
        }
        if (open->self_closing) {
            ++i;
            continue;
        }
        if (open->name == "l") {
            auto line = read_line(tokens, i, "l", context, extras);
            if (!line) return std::unexpected(line.error());
            current.push_back(std::move(line->first));
            i = line->second;
            continue;
        }
        auto note = read_verse_note(tokens, i, context, extras);
        if (!note) return std::unexpected(note.error());
        if (!current.empty()) {
            current.back().push_back(std::move(note->first));
        } else if (!strophes.empty() && !strophes.back().empty()) {
            strophes.back().back().push_back(std::move(note->first));
        } else {
            current.push_back({std::move(note->first)});
        }
        i = note->second;
    }
}

}  // namespace tolvo::vemra::tei
