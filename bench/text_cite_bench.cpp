// Cites every paragraph of a text model holding 100,000 paragraphs, each
// followed by a page milestone (or a given count), and times it against the
// peer in the same run: the same citations found by scanning the milestones
// backwards from the end for each position, as a model without the sorted
// search would. Then builds 100,000 nested blockquotes and reports the time
// to build, read the innermost text and drop the model.
// Usage: text_cite_bench [count]

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "text/model/model.h"

namespace {

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    using namespace tolvo;
    const int count = argc > 1 ? std::atoi(argv[1]) : 100000;
    std::vector<DraftBlock> drafts;
    for (int i = 0; i < count; ++i) {
        drafts.push_back(draft::Paragraph{"p"});
        drafts.push_back(draft::Milestone{kAtEnd, "page", std::to_string(i)});
    }
    const TextModel model = TextModel::build(std::move(drafts));

    auto start = std::chrono::steady_clock::now();
    std::size_t found = 0;
    for (BlockIndex b = 1; b < model.blocks.size(); b += 2) found += model.block_cite(b).has_value();
    const double indexed = seconds_since(start);

    // The peer: (host, milestone) pairs in block order, scanned backwards per position.
    std::vector<std::pair<BlockIndex, BlockIndex>> milestones;
    for (BlockIndex b = 1; b < model.blocks.size(); ++b)
        if (model.block(b).kind == TextBlockKind::Milestone) milestones.emplace_back(model.block(b).parent, b);
    start = std::chrono::steady_clock::now();
    std::size_t scanned = 0;
    for (BlockIndex b = 1; b < model.blocks.size(); b += 2) {
        for (auto it = milestones.rbegin(); it != milestones.rend(); ++it) {
            if (it->first < b) {
                ++scanned;
                break;
            }
        }
    }
    const double linear = seconds_since(start);
    std::printf("cite %d paragraphs over %d milestones: sorted search %.3f s (%zu), backward scan %.3f s (%zu)\n",
                count, count, indexed, found, linear, scanned);

    start = std::chrono::steady_clock::now();
    {
        std::vector<DraftBlock> nested;
        for (int i = 0; i < count; ++i) nested.push_back(draft::Open{std::nullopt, container::Blockquote{}});
        nested.push_back(draft::Text{"deep"});
        for (int i = 0; i < count; ++i) nested.push_back(draft::Close{});
        const TextModel deep = TextModel::build(std::move(nested));
        const bool shared = deep.text(0).data() == deep.text(static_cast<BlockIndex>(count)).data();
        std::printf("%d nested blockquotes: every level's text %s, ", count,
                    shared ? "one range of one buffer" : "copied");
    }
    std::printf("built, read and dropped in %.3f s\n", seconds_since(start));
}
