// The scripture model that the USX, USFM and OSIS importers share: book,
// chapter and verse nodes of "ve-usfm", the USFM marker vocabulary, and the
// flushes of the open paragraph and the pending poetry.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "libs/vemra/import/errors.h"
#include "libs/vemra/import/xml/token.h"
#include "libs/vemra/model/document.h"
#include "libs/vemra/model/error.h"

namespace tolvo::vemra {

// The speaker that the words of Christ are attributed to, compared exactly
// in OSIS "who" values and written (as a slug) by USX and USFM.
inline constexpr std::string_view kWordsOfChristSpeaker = "Jesus";

// Unnumbered markers get their default level ("s" gives "s1", "mt" "mt1"),
// "s4" folds to "s3"; every other marker is returned as it is.
std::string normalize_marker(std::string_view marker);

// Markers that open a running paragraph, and markers of one-line headings,
// both compared with the normalised marker.
bool is_paragraph_marker(std::string_view normalised);
bool is_heading_marker(std::string_view normalised);

// The level of a raw poetry style: "q" gives "q1", "qm" "qm1"; "q0" to "q9",
// "qr", "qc" and "qm1" to "qm3" themselves; absent for any other style.
std::optional<std::string> poetry_level(std::string_view style);

// The book division "#" whose lemma is the code.
ParaNode book_para_sim(std::string code, std::vector<ParaNode> blocks);

// A paragraph of the one chapter monosim "##".
ParaNode chapter_paragraph(std::string number);
// The chapter's milestone alone, the one node of its paragraph.
EndoNode chapter_milestone(std::string number);
bool is_chapter_milestone(const EndoNode& node);

// A paragraph of one typed block "_" over the content.
ParaNode typed_block(std::string marker, std::vector<EndoNode> content);

// The character span "," typed by the marker.
EndoNode phrase(std::string marker, std::vector<EndoNode> children);

// The verse monosim "|", after a space unless the list is empty or already
// ends in a text whose last character is white space.
void push_verse_monosim(std::vector<EndoNode>& nodes, std::string number);

// Where a verse ends before the next begins (a USX "eid", an OSIS "eID" or
// the close of a verse container): the verse monosim "|" without a number,
// which the reference milestones turn into the end of the verse's citation.
EndoNode verse_end_mark();
bool is_verse_end_mark(const EndoNode& node);

// Spacing after a verse or another monosim: a space before an element that
// follows one, and before a text that does not begin with a space.
bool ends_with_monosim(const std::vector<EndoNode>& nodes);
void space_after_monosim(std::vector<EndoNode>& nodes);
void push_text_after_monosim(std::vector<EndoNode>& nodes, std::string text);

// "unexpected ", the token's debug form and where, after the importer's prefix.
VemraError unexpected_token_error(Importer importer, const XmlToken& token, std::string_view where);

// Pending lines and strophes of the open poetry of a book.
struct PendingPoetry {
    Strophe lines;
    std::vector<Strophe> strophes;

    bool open() const { return !lines.empty() || !strophes.empty(); }
    // Pending lines become one more strophe (a stanza break).
    void break_stanza();
};

// The pending lines as one more strophe, then all pending strophes as one
// poetry block "~"; both lists left empty.
void flush_stichoi(PendingPoetry& poetry, std::vector<ParaNode>& blocks);

// The open paragraph's content, trailing blank texts dropped, as a plain
// paragraph, or as a typed block when a marker is pending; nothing when no
// node remains. The content, the marker and the open flag are cleared.
void flush_usfm_paragraph(std::vector<EndoNode>& content, bool& open, std::optional<std::string>& marker,
                          std::vector<ParaNode>& blocks);

// Trailing texts that are blank after trimming removed.
void drop_trailing_blank_texts(std::vector<EndoNode>& nodes);

}  // namespace tolvo::vemra
