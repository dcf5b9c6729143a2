#include "libs/vemra/import/links.h"

#include <utility>

#include "core/text/white_space.h"
#include "libs/vemra/import/builders.h"

namespace tolvo::vemra {
namespace {

bool shows_url(const std::vector<EndoNode>& content, std::string_view url) {
    if (content.empty()) return true;
    if (content.size() != 1) return false;
    const auto* text = content.front().node.get_if<endo::Text>();
    return text && trim_white_space(text->text) == url;
}

}  // namespace

void push_labelled_link(std::vector<EndoNode>& nodes, std::string url, std::vector<EndoNode> content) {
    if (shows_url(content, url)) {
        nodes.push_back(make_link_sim(std::move(url)));
        return;
    }
    append_endo_nodes(nodes, std::move(content));
    nodes.push_back(EndoNode{endo::Text{" ("}});
    nodes.push_back(make_link_sim(std::move(url)));
    nodes.push_back(EndoNode{endo::Text{")"}});
}

}  // namespace tolvo::vemra
