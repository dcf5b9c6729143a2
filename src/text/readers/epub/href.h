// References inside a book: hrefs decoded to member paths, resolved against a directory, and
// the links and ids of one content document rewritten into the book's one namespace of paths.
#pragma once

#include <string>
#include <string_view>

#include "text/model/records.h"

namespace tolvo::epub {

// The href cut at its first "#" and percent-decoded; undecoded when the bytes it gives are not
// UTF-8.
std::string decode_href(std::string_view href);

// Whether the text is a relative reference: no "://", no leading "/", and no scheme before a
// ":" at its start ("tel:", "urn:", "MAILTO:").
bool is_relative_href(std::string_view text);

// The archive path of `relative` read from the directory `base`: "." and empty segments
// dropped, ".." takes back one segment (none at the top); a leading "/" is no root.
std::string resolve_member_path(std::string_view base, std::string_view relative);

// The block with a link target or an id of the content document `href` (in `directory`)
// rewritten to a book path; every other block unchanged.
void rebase_block(DraftBlock& block, std::string_view href, std::string_view directory);

}  // namespace tolvo::epub
