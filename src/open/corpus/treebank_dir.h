// The CoNLL-U files of a treebank directory, as named texts.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tolvo {

struct TreebankFile {
    std::string name;  // the path relative to the directory given
    std::string text;
};

// Every .conllu and .conllup file under the directory, depth first in
// sorted path order, decoded by the label or detection. A link back to a
// directory on the walk's own path is passed over, so a link cycle ends.
std::expected<std::vector<TreebankFile>, std::string> read_treebank_dir(const std::string& path,
                                                                        std::optional<std::string_view> label);

}  // namespace tolvo
