#include "exec/stages/spread.h"

#include <optional>
#include <utility>
#include <vector>

namespace tolvo {

CapsaList spread_expand(CapsaList capsae, bool outer) {
    CapsaList out;
    for (Capsa& capsa : capsae) {
        const bool list_topic = capsa.topic && capsa.topic->is_list();
        std::vector<Value> elements;
        if (list_topic) elements = take_list(std::move(*capsa.topic)).value_or(ValueList());
        else if (capsa.topic && !capsa.topic->is_null()) elements.push_back(std::move(*capsa.topic));
        if (elements.empty() && outer) elements.emplace_back();
        const InheritedState lists = inherited_state(capsa);
        for (std::size_t i = 0; i < elements.size(); ++i) {
            Provenance provenance = list_topic ? provenance_part_at(capsa.provenance, i) : capsa.provenance;
            out.push_back(derive_capsa(lists, capsa.node, std::move(elements[i]), std::move(provenance)));
        }
    }
    return out;
}

}  // namespace tolvo
