// From a vemra document to the text model: its dialektos resolved, the
// document canonicalised, its metadata read, its blocks converted and laid
// out; and the bibliography road, which makes its entries itself.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "libs/vemra/dialektos/dialektos.h"
#include "libs/vemra/model/document.h"
#include "text/readers/koine/koine.h"

namespace tolvo {

// An imported document. Its dialektos, and the dialektoi its islands name,
// come from the embedded library alone: an imported text never makes the
// reader open definition files of the working directory. A scheme the
// caller already applied is recorded on the model.
KoineResult koine_from_document(vemra::VemraDocument document, bool literary,
                                std::optional<std::string_view> applied_scheme = std::nullopt);

// A document loaded from a file: dialektoi are looked for in `base_dir`
// (the file's folder) before the embedded library. A scheme, when given,
// is applied before canonicalising and recorded on the model.
KoineResult koine_from_loaded_document(vemra::VemraDocument document, const std::string& base_dir, bool literary,
                                       std::optional<std::string_view> scheme);

DocumentMeta koine_document_meta(const std::vector<vemra::ParaNode>& blocks,
                                 const std::map<std::string, vemra::Sim>& sims);

// Alias to canonical name over refmira's "campi" then "genera" tables.
std::unordered_map<std::string, std::string> refmira_name_map(
    const std::map<std::string, vemra::Vocabulary>& vocabularies);
void attach_refmira_names(TextModel& model);

}  // namespace tolvo
