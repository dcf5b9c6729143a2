// The group walk: every group of the document on an explicit stack of
// frames, each with its own character state.
#include <algorithm>
#include <memory>
#include <utility>

#include "core/text/utf8.h"
#include "core/text/white_space.h"
#include "text/readers/rtf/fields.h"
#include "text/readers/rtf/reader.h"

namespace tolvo::rtf {

namespace {

// Deeper groups are skipped whole, so that memory follows this bound and
// not the input.
constexpr std::size_t kMaxDepth = 4096;

using K = RtfToken::Kind;

struct Frame {
    RtfGroupState state;
    RtfParagraph* paragraph = nullptr;  // the paragraph given to this group
    bool first = true;
    bool star = false;
    std::uint32_t skip = 0;
    std::string collect;
    std::unique_ptr<RtfNote> note;  // set when this is a note group
    std::optional<std::size_t> field_start;
    std::optional<std::size_t> index_start;
    // Set on a group directly inside a note group: the drafts it makes go to
    // that note, and the main flow's drafts and lists wait here.
    RtfNote* host = nullptr;
    std::vector<DraftBlock> saved_blocks;
    std::vector<RtfListFrame> saved_lists;

    // Where this group's text and paragraph properties go.
    RtfParagraph& text_paragraph() { return note ? note->paragraph : *paragraph; }
};

constexpr std::string_view kSkippedDestinations[] = {
    "colortbl", "listtext", "pntext", "pnseclvl", "xmlnstbl", "template", "pgdsctbl", "rsidtbl",
    "revtbl", "protusertbl", "latentstyles", "mmathPr", "themedata", "colorschememapping", "datastore",
    "datafield", "generator", "userprops", "docvar", "wgrffmtfilter", "header", "headerl", "headerr",
    "headerf", "footer", "footerl", "footerr", "footerf", "ftnsep", "ftnsepc", "aftnsep", "aftnsepc",
    "pict", "shp", "shppict", "nonshppict", "object", "do", "tc", "txe", "fldtype", "bkmkend",
    // What a reader without nested tables shows in their place.
    "nonesttables",
};

constexpr std::string_view kInertWords[] = {
    "fldrslt", "sect", "page", "softpage", "softline", "column", "chdate", "chpgn", "chftn", "zwj", "zwnj",
    // A nested row's definition, which holds the word that ends the row.
    "nesttableprops",
};

bool listed(std::string_view word, const auto& table) {
    for (std::string_view w : table)
        if (w == word) return true;
    return false;
}

std::optional<std::string_view> word_text(std::string_view word) {
    if (word == "tab" || word == "line" || word == "emspace" || word == "enspace" || word == "qmspace") return " ";
    if (word == "bullet") return "\xE2\x80\xA2";
    if (word == "lquote") return "\xE2\x80\x98";
    if (word == "rquote") return "\xE2\x80\x99";
    if (word == "ldblquote") return "\xE2\x80\x9C";
    if (word == "rdblquote") return "\xE2\x80\x9D";
    if (word == "endash") return "\xE2\x80\x93";
    if (word == "emdash") return "\xE2\x80\x94";
    return std::nullopt;
}

// The depth that "\nestcell" and "\nestrow" end: the paragraph's own, or the
// deepest table open when the paragraph does not say.
std::size_t nested_depth(const RtfReader& reader, const RtfParagraph& paragraph) {
    if (paragraph.itap >= 2) return paragraph.itap;
    return std::max<std::size_t>(reader.tables.size(), 2);
}

// An "\itap" parameter: 0 outside tables, 1 in a table, 2 in a table nested in a cell, ...
std::uint8_t table_nesting(std::optional<std::int32_t> param) {
    return static_cast<std::uint8_t>(std::clamp<std::int32_t>(param.value_or(1), 0, static_cast<std::int32_t>(kMaxNestedTables)));
}

bool ascii_white(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

class GroupWalk {
public:
    explicit GroupWalk(RtfReader& reader) : reader_(reader) {}

    void run(RtfParagraph& top) {
        open_frame(RtfGroupState{}, &top);
        while (!frames_.empty()) {
            const RtfToken token = reader_.tokens.next();
            if (token.kind == K::End) {
                // Groups still open end here, without their end-of-group work.
                while (!frames_.empty()) drop_frame();
                return;
            }
            step(token);
        }
    }

private:
    Frame& top() { return frames_.back(); }

    void open_frame(const RtfGroupState& state, RtfParagraph* paragraph) {
        Frame frame;
        frame.state = state;
        frame.paragraph = paragraph;
        frames_.push_back(std::move(frame));
    }

    void open_child() {
        Frame& parent = top();
        parent.first = false;
        if (frames_.size() >= kMaxDepth) {
            skip_group(reader_);
            return;
        }
        RtfNote* host = parent.note.get();
        open_frame(parent.state, host ? &host->paragraph : parent.paragraph);
        if (host == nullptr) return;
        Frame& child = top();
        child.host = host;
        child.saved_blocks = std::exchange(reader_.blocks, {});
        child.saved_lists = std::exchange(reader_.list_stack, {});
    }

    // The frame goes; a group inside a note hands its drafts to the note.
    void drop_frame() {
        Frame& frame = top();
        if (frame.host != nullptr) {
            for (DraftBlock& d : reader_.blocks) frame.host->blocks.push_back(std::move(d));
            reader_.blocks = std::move(frame.saved_blocks);
            reader_.list_stack = std::move(frame.saved_lists);
        }
        frames_.pop_back();
    }

    // The group's rest was consumed by a table reader or a skip.
    void consumed() { drop_frame(); }

    void close_frame() {
        Frame& frame = top();
        if (frame.note) end_note(frame);
        if (frame.field_start) end_field(reader_, frame.text_paragraph(), *frame.field_start);
        if (frame.index_start) end_index(frame.text_paragraph(), *frame.index_start);
        if (frame.state.collecting && !trim_white_space(frame.collect).empty())
            reader_.field_instruction = std::move(frame.collect);
        drop_frame();
    }

    void end_note(Frame& frame) {
        RtfNote& note = *frame.note;
        end_note_paragraph(note);
        note.label = "n" + std::to_string(++reader_.note_count);
        frame.paragraph->pieces.push_back(piece::Note{
            note.label, static_cast<std::uint32_t>(frame.paragraph->text.size()), note.endnote});
        reader_.notes.push_back(std::move(note));
    }

    void step(const RtfToken& token) {
        const std::optional<std::uint32_t> pending = std::exchange(high_, std::nullopt);
        switch (token.kind) {
            case K::GroupOpen: open_child(); return;
            case K::GroupClose: close_frame(); return;
            case K::ControlSymbol: symbol(token.value); break;
            case K::Byte: bytes(token.value, pending); break;
            case K::Text: text(token.text, pending); break;
            case K::ControlWord: word(token, pending); return;
            case K::End: return;
        }
    }

    void symbol(std::uint8_t c) {
        Frame& frame = top();
        if (c == '*') {
            frame.star = true;
            return;
        }
        frame.first = false;
        if (c == '\\' || c == '{' || c == '}') put(std::string(1, static_cast<char>(c)));
        else if (c == '~') put(" ");
        else if (c == '_') put("-");
    }

    void bytes(std::uint8_t first, std::optional<std::uint32_t> pending) {
        Frame& frame = top();
        frame.first = false;
        if (frame.skip > 0) {
            --frame.skip;
            high_ = pending;
            return;
        }
        std::string run(1, static_cast<char>(first));
        while (reader_.tokens.peek().kind == K::Byte) run.push_back(static_cast<char>(reader_.tokens.next().value));
        const RtfGroupState& s = frame.state;
        const RangeEncodings encodings{&text_encoding(s, CharRange::Low), &text_encoding(s, CharRange::High),
                                       &text_encoding(s, CharRange::Double)};
        std::string decoded;
        append_ranged_bytes(decoded, run, encodings, s.range);
        put(decoded);
    }

    void text(std::string_view text, std::optional<std::uint32_t> pending) {
        Frame& frame = top();
        frame.first = false;
        const std::size_t dropped = std::min<std::size_t>(frame.skip, text.size());
        frame.skip -= static_cast<std::uint32_t>(dropped);
        text.remove_prefix(dropped);
        if (text.empty()) {
            high_ = pending;
            return;
        }
        put(text);
    }

    // Bytes of a kind of characters are in the character set of their font (the
    // associated font of that kind, else the run's font), else in the document's
    // code page. A double-byte code page holds no single high-ANSI byte: an ANSI
    // font's text in such a document, as Word writes it between Japanese or
    // Chinese runs, is in code page 1252.
    const Encoding& text_encoding(const RtfGroupState& s, CharRange range) const {
        std::optional<std::int32_t> number = s.range_fonts[static_cast<std::size_t>(range)];
        if (!number) number = s.font ? s.font : reader_.default_font;
        if (!number) return *reader_.encoding;
        const auto font = reader_.fonts.find(*number);
        if (font == reader_.fonts.end()) return *reader_.encoding;
        if (font->second.encoding) return *font->second.encoding;
        static const Encoding& western = *encoding_for_label("windows-1252");
        if (font->second.ansi && is_double_byte(*reader_.encoding)) return western;
        return *reader_.encoding;
    }

    // Text of this group: the field instruction being collected, or the paragraph's.
    void put(std::string_view text) {
        Frame& frame = top();
        if (frame.state.collecting) frame.collect += text;
        else emit_text(frame, text);
    }

    void emit_text(Frame& frame, std::string_view text) {
        if (frame.state.deleted) return;
        RtfParagraph& paragraph = frame.text_paragraph();
        std::string& out = paragraph.text;
        const std::size_t before = out.size();
        for (std::size_t i = 0; i < text.size();) {
            const unsigned char c = static_cast<unsigned char>(text[i]);
            std::size_t white = c < 0x80 ? (ascii_white(c) ? 1 : 0) : white_space_prefix(text.substr(i));
            if (white > 0) {
                if (!out.empty() && out.back() != ' ') out.push_back(' ');
                i += white;
                continue;
            }
            std::size_t j = i + 1;
            while (j < text.size() && static_cast<unsigned char>(text[j]) < 0x80 &&
                   !ascii_white(static_cast<unsigned char>(text[j])))
                ++j;
            out.append(text.substr(i, j - i));
            i = j;
        }
        const RtfGroupState& s = frame.state;
        if (out.size() > before && (s.code || s.italic || s.bold))
            paragraph.pieces.push_back(
                piece::Run{s.code, static_cast<std::uint32_t>(before), static_cast<std::uint32_t>(out.size())});
    }

    void unicode(Frame& frame, std::int32_t param, std::optional<std::uint32_t> pending) {
        frame.skip = frame.state.uc;
        const std::optional<std::uint32_t> c = rtf_unicode_value(param);
        if (!c) return;
        std::string out;
        if (is_high_surrogate(*c)) high_ = c;
        else if (!is_low_surrogate(*c)) append_utf8(out, *c);
        else if (pending) append_utf8(out, 0x10000 + ((*pending - 0xD800) << 10) + (*c - 0xDC00));
        if (!out.empty()) put(out);
    }

    void word(const RtfToken& token, std::optional<std::uint32_t> pending) {
        Frame& frame = top();
        const bool first = frame.first;
        frame.first = false;
        if (frame.state.collecting && !first) {
            // A formatting word inside an instruction separates words and
            // nothing more.
            frame.collect += ' ';
            return;
        }
        if (const std::optional<std::string_view> t = word_text(token.text)) {
            put(*t);
            return;
        }
        if (token.text == "u") {
            if (token.param) unicode(frame, *token.param, pending);
            return;
        }
        if (character_word(frame.state, token)) return;
        if (paragraph_word(frame, token)) return;
        if (first && destination(frame, token)) return;
    }

    bool character_word(RtfGroupState& s, const RtfToken& token) {
        const std::string_view w = token.text;
        const bool on = token.param != 0;
        if (w == "b") s.bold = on;
        else if (w == "i") s.italic = on;
        else if (w == "deleted") s.deleted = on;
        else if (w == "plain") {
            s.italic = s.bold = s.code = s.deleted = s.associated = false;
            s.font.reset(), s.range.reset();
            for (std::optional<std::int32_t>& f : s.range_fonts) f.reset();
        } else if (w == "deff") reader_.default_font = token.param;
        else if (w == "f") {
            const auto font = token.param ? reader_.fonts.find(*token.param) : reader_.fonts.end();
            const bool known = font != reader_.fonts.end();
            s.code = known && font->second.monospace;
            s.font = token.param;
            if (s.range) s.range_fonts[static_cast<std::size_t>(*s.range)] = token.param;
        } else if (w == "loch" || w == "hich" || w == "dbch") {
            s.range = w == "loch" ? CharRange::Low : w == "hich" ? CharRange::High : CharRange::Double;
            s.associated = true;
        } else if (w == "rtlch" || w == "ltrch") {
            // What follows is the font of a right-to-left or left-to-right run, not of a kind of characters.
            s.associated = false;
        } else if (w == "af") {
            if (s.associated && s.range) s.range_fonts[static_cast<std::size_t>(*s.range)] = token.param;
        } else if (w == "cs") {
            if (!token.param) return true;
            const auto style = reader_.styles.find(*token.param);
            if (style == reader_.styles.end()) return true;
            s.italic = s.italic || style->second.italic;
            s.bold = s.bold || style->second.bold;
        } else if (w == "uc") {
            s.uc = !token.param ? 1 : *token.param <= 0 ? 0 : static_cast<std::uint32_t>(*token.param);
        } else {
            return false;
        }
        return true;
    }

    bool paragraph_word(Frame& frame, const RtfToken& token) {
        const std::string_view w = token.text;
        RtfParagraph& p = frame.text_paragraph();
        if (w == "s") p.style = token.param;
        else if (w == "ls") p.list = std::pair{token.param.value_or(0), p.list ? p.list->second : std::uint8_t{0}};
        else if (w == "ilvl") {
            const std::int32_t level = std::clamp(token.param.value_or(0), 0, 8);
            p.list = std::pair{p.list ? p.list->first : 0, static_cast<std::uint8_t>(level)};
        } else if (w == "outlinelevel") {
            p.outline_level = token.param && *token.param >= 0 && *token.param <= 255
                                  ? std::optional<std::uint8_t>(static_cast<std::uint8_t>(*token.param))
                                  : std::nullopt;
        } else if (w == "pard") {
            p.style.reset(), p.list.reset(), p.outline_level.reset();
            p.in_table = false;
            p.itap = 0;
            p.numbering = Numbering::None;
        } else if (w == "intbl") frame.paragraph->in_table = true;
        else if (w == "itap") frame.paragraph->itap = table_nesting(token.param);
        else if (w == "par") {
            if (frame.note) end_note_paragraph(*frame.note);
            else end_paragraph(reader_, *frame.paragraph);
        } else if (w == "cell") end_cell(reader_, p, 1);
        else if (w == "nestcell") end_cell(reader_, p, nested_depth(reader_, *frame.paragraph));
        else if (w == "row") end_row(reader_, 1);
        else if (w == "nestrow") end_row(reader_, nested_depth(reader_, *frame.paragraph));
        // A row's definition may come before its cells or after them, just ahead of "\row", as
        // Word writes it: it leaves the cells read so far in place.
        else if (w == "trowd") table_level(reader_, table_depth(*frame.paragraph)).row_header = false;
        else if (w == "trhdr") table_level(reader_, table_depth(*frame.paragraph)).row_header = true;
        else if (w == "ftnalt") {
            if (frame.note) frame.note->endnote = true;
        } else return false;
        return true;
    }

    // The words that act only as the first of their group.
    bool destination(Frame& frame, const RtfToken& token) {
        const std::string_view w = token.text;
        RtfParagraph& p = frame.text_paragraph();
        if (w == "footnote") frame.note = std::make_unique<RtfNote>();
        else if (w == "field") frame.field_start = p.text.size();
        else if (w == "xe") frame.index_start = p.text.size();
        else if (w == "fldinst") frame.state.collecting = true;
        else if (w == "pn") {
            frame.paragraph->numbering = pn_is_bullet(reader_) ? Numbering::Bulleted : Numbering::Numbered;
            consumed();
        } else if (w == "bkmkstart") {
            read_bookmark(reader_, p);
            consumed();
        } else if (w == "fonttbl") read_font_table(reader_), consumed();
        else if (w == "stylesheet") read_stylesheet(reader_), consumed();
        else if (w == "listtable") read_list_table(reader_), consumed();
        else if (w == "listoverridetable") read_list_overrides(reader_), consumed();
        else if (w == "info") read_info(reader_), consumed();
        else if (listed(w, kSkippedDestinations) || (frame.star && !listed(w, kInertWords))) {
            skip_group(reader_);
            consumed();
        } else return false;
        return true;
    }

    RtfReader& reader_;
    std::vector<Frame> frames_;
    std::optional<std::uint32_t> high_;  // a "\u" high surrogate waiting for its low half
};

}  // namespace

void run_document(RtfReader& reader, RtfParagraph& top) {
    GroupWalk(reader).run(top);
}

}  // namespace tolvo::rtf
