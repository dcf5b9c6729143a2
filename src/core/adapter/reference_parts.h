// A reference into another document, cut at its first "#" into the document it names and the
// place inside it: "other.json#/a/b", "page.html#intro". Adapters cut the references they hand
// to a run this way; joining the parts gives the reference back (less a "#" with nothing after).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tolvo {

struct ReferenceParts {
    std::string base;                     // the text before the first "#", possibly empty
    std::optional<std::string> fragment;  // the text after it; none without "#" or when empty
};

ReferenceParts split_fragment(std::string_view reference);

// `base` alone without a fragment, else `base`, "#" and the fragment.
std::string join_fragment(const ReferenceParts& parts);

}  // namespace tolvo
