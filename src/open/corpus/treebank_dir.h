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
// sorted path order, decoded by the label or detection. Links are never
// descended into; a link to a file is read only when the file is inside.
std::expected<std::vector<TreebankFile>, std::string> read_treebank_dir(const std::string& path,
                                                                        std::optional<std::string_view> label);

}  // namespace tolvo
