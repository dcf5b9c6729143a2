// Names in the TEI namespace under a prefix: "<tei:TEI xmlns:tei=…>" is the
// same document as "<TEI xmlns=…>", whatever the prefix is called.
#include <string>
#include <vector>

#include "core/text/ascii_case.h"
#include "libs/vemra/import/tei/passes.h"

namespace tolvo::vemra::tei {
namespace {

constexpr std::string_view kTeiNamespace = "http://www.tei-c.org/ns/1.0";

struct Binding {
    std::string prefix;
    bool tei = false;
};

// The prefix declarations in scope, innermost last, and where each open
// element's own begin.
class PrefixScopes {
public:
    void enter(const XmlOpen& open) {
        starts_.push_back(bindings_.size());
        for (const XmlAttribute& attr : open.attrs) {
            // Attribute names come lower-cased, so prefixes compare so too.
            if (attr.name.starts_with("xmlns:")) bindings_.push_back({attr.name.substr(6), attr.value == kTeiNamespace});
        }
    }

    void leave() {
        if (starts_.empty()) return;
        bindings_.resize(starts_.back());
        starts_.pop_back();
    }

    // The name without its prefix when that prefix is bound to TEI's namespace.
    void drop_tei_prefix(std::string& name) const {
        const std::size_t colon = name.find(':');
        if (colon == std::string::npos) return;
        const std::string prefix = ascii_lower(std::string_view(name).substr(0, colon));
        for (auto binding = bindings_.rbegin(); binding != bindings_.rend(); ++binding) {
            if (binding->prefix != prefix) continue;
            if (binding->tei) name.erase(0, colon + 1);
            return;
        }
    }

private:
    std::vector<Binding> bindings_;
    std::vector<std::size_t> starts_;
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
