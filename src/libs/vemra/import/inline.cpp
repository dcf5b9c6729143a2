#include "libs/vemra/import/inline.h"

#include "unicode/utf8_text.h"

namespace tolvo::vemra {

void InlineOutput::plain(char32_t c) { append_utf8(run_, c); }

void InlineOutput::emit(EndoNode node) {
    if (!run_.empty()) nodes_.push_back(EndoNode{endo::Text{std::exchange(run_, {})}});
    nodes_.push_back(std::move(node));
}

std::vector<EndoNode> InlineOutput::finish() && {
    if (!run_.empty()) nodes_.push_back(EndoNode{endo::Text{std::move(run_)}});
    return std::move(nodes_);
}

}  // namespace tolvo::vemra
