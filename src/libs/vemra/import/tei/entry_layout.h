// How a dictionary lays its entries out before they are read one by one:
// an entry written inside another entry is an entry of the dictionary in
// its own right, and the entries a super-entry groups share its headword.
#pragma once

#include <optional>
#include <vector>

#include "libs/vemra/import/tei/context.h"

namespace tolvo::vemra::tei {

// The tokens with every entry nested in another entry moved to just after
// the outermost entry that holds it (in document order), and each entry of
// a super-entry that writes no form of its own given a copy of the
// super-entry's forms. None when the dictionary needs neither.
std::optional<std::vector<XmlToken>> lay_out_entries(Tokens tokens);

}  // namespace tolvo::vemra::tei
