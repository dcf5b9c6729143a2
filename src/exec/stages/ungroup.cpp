#include "exec/stages/ungroup.h"

namespace tolvo {

CapsaList ungroup_expand(CapsaList capsae) {
    CapsaList out;
    out.reserve(capsae.size());
    for (Capsa& capsa : capsae) {
        if (capsa.members.empty()) {
            out.push_back(std::move(capsa));
            continue;
        }
        for (Capsa& member : capsa.members.take()) {
            member.registers.insert(member.registers.end(), capsa.registers.begin(), capsa.registers.end());
            out.push_back(std::move(member));
        }
    }
    return out;
}

}  // namespace tolvo
