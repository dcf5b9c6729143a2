// Scripture references: USFM-style references in the OSIS form, and the
// step that turns the chapter and verse monosims of a finished scripture
// document into reference milestones "book.chapter.verse".
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "libs/vemra/dialektos/dialektos.h"
#include "libs/vemra/model/document.h"

namespace tolvo::vemra {

// 'MAT 3:1-4' gives 'Matt.3.1-Matt.3.4', 'MAT 3-4' 'Matt.3-Matt.4', 'mat 5'
// 'Matt.5', 'MAT' 'Matt'. Absent for a book code outside the table, and for
// a chapter or verse (of the start or the end) that is empty or holds
// anything but ASCII digits.
std::optional<std::string> usx_ref_to_osis(std::string_view reference);

// What the milestone walk carries: the milestone name, the current book
// code and chapter, whether page and section milestones adopt the name, and
// the books vocabulary when there is one.
struct ReferenceContext {
    std::string_view name;
    std::string book;
    std::string chapter;
    bool adopt = false;
    const Vocabulary* books = nullptr;
    std::size_t books_seen = 0;
};

// The genos of a milestone without a value that ends the citation of the
// one before it (a verse's end).
inline constexpr std::string_view kCiteEndGenos = "end";

// Book divisions set the book (their lemma through the vocabulary) and
// restart the chapter; other sim blocks and groups are walked with the same
// context; paragraphs and stichos lines are converted.
void add_reference_milestones(std::vector<ParaNode>& blocks, ReferenceContext& context);

// Chapter and verse monosims replaced by milestones, page and section
// milestones renamed when they adopt the name, spans converted inside.
void convert_reference_milestones(std::vector<EndoNode>& nodes, ReferenceContext& context);

// Whether a milestone of that name stands anywhere in the blocks.
bool document_has_milestone(const std::vector<ParaNode>& blocks, std::string_view name);

// The whole document converted under the milestone name, the book codes
// resolved through the "books" vocabulary of the embedded "ve-usfm" (used
// unchanged when it cannot be had). Never fails.
void load_usfm_dialektos(VemraDocument& document, std::string_view milestone_name);

}  // namespace tolvo::vemra
