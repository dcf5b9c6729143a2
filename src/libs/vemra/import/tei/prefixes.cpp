// Names in the TEI namespace under a prefix: "<tei:TEI xmlns:tei=…>" is the
// same document as "<TEI xmlns=…>", whatever the prefix is called.
#include <map>
#include <string>
#include <vector>

#include "core/text/ascii_case.h"
#include "libs/vemra/import/tei/passes.h"

namespace tolvo::vemra::tei {
namespace {

constexpr std::string_view kTeiNamespace = "http://www.tei-c.org/ns/1.0";

// The prefix declarations in scope: for each prefix, whether each of its
// bindings, innermost last, is TEI's; and the prefixes each open element
// declares, so that leaving it unbinds them.
class PrefixScopes {
public:
    void enter(const XmlOpen& open) {
        declared_.emplace_back();
        for (const XmlAttribute& attr : open.attrs) {
            // Attribute names come lower-cased, so prefixes compare so too.
            if (!attr.name.starts_with("xmlns:")) continue;
            std::string prefix = attr.name.substr(6);
            bound_[prefix].push_back(attr.value == kTeiNamespace);
            declared_.back().push_back(std::move(prefix));
        }
    }

    void leave() {
        if (declared_.empty()) return;
        for (const std::string& prefix : declared_.back()) {
            auto bindings = bound_.find(prefix);
            bindings->second.pop_back();
            if (bindings->second.empty()) bound_.erase(bindings);
        }
        declared_.pop_back();
    }

    // The name without its prefix when that prefix is bound to TEI's namespace.
    void drop_tei_prefix(std::string& name) const {
        const std::size_t colon = name.find(':');
        if (colon == std::string::npos) return;
        auto bindings = bound_.find(ascii_lower(std::string_view(name).substr(0, colon)));
        if (bindings != bound_.end() && bindings->second.back()) name.erase(0, colon + 1);
    }

private:
    std::map<std::string, std::vector<bool>> bound_;
    std::vector<std::vector<std::string>> declared_;
};

}  // namespace

void drop_tei_prefixes(std::vector<XmlToken>& tokens) {
    PrefixScopes scopes;
    for (XmlToken& token : tokens) {
        if (auto* open = std::get_if<XmlOpen>(&token)) {
            scopes.enter(*open);
            scopes.drop_tei_prefix(open->name);
            if (open->self_closing) scopes.leave();
        } else if (auto* close = std::get_if<XmlClose>(&token)) {
            scopes.drop_tei_prefix(close->name);
            scopes.leave();
        }
    }
}

}  // namespace tolvo::vemra::tei
