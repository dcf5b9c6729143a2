#include "libs/vemra/kanonizo/nesting.h"

#include <string>

#include "libs/vemra/kanonizo/failure.h"

namespace tolvo::vemra {
namespace {

// One node still to visit and the number of containers around it.
struct Pending {
    const ParaNode* block = nullptr;
    const EndoNode* inline_node = nullptr;
    std::size_t around = 0;
};

class NestingWalk {
public:
    std::expected<void, VemraError> run(const std::vector<ParaNode>& blocks) {
        push_blocks(blocks, 0);
        while (!stack_.empty()) {
            Pending next = stack_.back();
            stack_.pop_back();
            bool deep = next.block ? visit(*next.block, next.around) : visit(*next.inline_node, next.around);
            if (deep) {
                return std::unexpected(
                    kanonizo_error("nesting deeper than " + std::to_string(kMaxNesting) + " levels"));
            }
        }
        return {};
    }

private:
    void push_blocks(const std::vector<ParaNode>& blocks, std::size_t around) {
        for (const ParaNode& block : blocks) stack_.push_back({&block, nullptr, around});
    }
    void push_inlines(const std::vector<EndoNode>& nodes, std::size_t around) {
        for (const EndoNode& node : nodes) stack_.push_back({nullptr, &node, around});
    }

    // Queues the children; true when the node is a container one level too deep.
    bool visit(const ParaNode& block, std::size_t around) {
        std::size_t inner = around + 1;
        if (const auto* p = block.node.get_if<para::Paragraph>()) {
            push_inlines(p->content, around);
            return false;
        }
        if (const auto* b = block.node.get_if<para::SimBlock>()) {
            push_inlines(b->lemma(), inner);
            push_blocks(b->grammata, inner);
            push_inlines(b->hypograph(), inner);
        } else if (const auto* s = block.node.get_if<para::StichoiBlock>()) {
            push_inlines(s->lemma, inner);
            for (const Strophe& strophe : s->strophes) {
                for (const Stichos& stichos : strophe) push_inlines(stichos, inner);
            }
            push_inlines(s->hypograph, inner);
        } else if (const auto* d = block.node.get_if<para::Diaphane>()) {
            push_blocks(d->blocks, inner);
        } else if (const auto* e = block.node.get_if<para::Englossis>()) {
            push_blocks(e->blocks, inner);
        } else if (const auto* a = block.node.get_if<para::Axioma>()) {
            push_blocks(a->blocks, inner);
        } else {
            return false;
        }
        return inner > kMaxNesting;
    }

    bool visit(const EndoNode& node, std::size_t around) {
        std::size_t inner = around + 1;
        if (const auto* s = node.node.get_if<endo::SimSpan>()) {
            push_inlines(s->grammata, inner);
        } else if (const auto* d = node.node.get_if<endo::Diaphane>()) {
            push_inlines(d->content, inner);
        } else if (const auto* a = node.node.get_if<endo::Axioma>()) {
            push_inlines(a->content, inner);
        } else {
            return false;
        }
        return inner > kMaxNesting;
    }

    std::vector<Pending> stack_;
};

}  // namespace

std::expected<void, VemraError> check_nesting(const std::vector<ParaNode>& blocks) { return NestingWalk{}.run(blocks); }

}  // namespace tolvo::vemra
