// The entries of a text's bibliography lists as refmira records.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "libs/vemra/import/tei/context.h"

namespace tolvo::vemra::tei {

struct BibliographyEntries {
    std::vector<ParaNode> entries;  // refmira `entry` blocks, in document order
    std::set<std::string> keys;
};

// Every "bibl" and "biblStruct" inside a "listBibl" outside the header;
// `reserved` holds the ids bibliography elements already use, which
// generated keys avoid.
Result<BibliographyEntries> read_bibliography(Tokens tokens, const std::set<std::string>& reserved);

}  // namespace tolvo::vemra::tei
