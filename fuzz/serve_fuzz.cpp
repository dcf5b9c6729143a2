// Whatever a served adapter's child writes: the input is the child's whole
// output, replies matched to requests by order alone, in
// JSON lines or, when the hello offers them, musp frames. The adapter opens
// or fails with "serve: ..." text, and a walk of the first nodes it names
// asks every operation once; a broken reply fails the exchange, never the
// process. The replies also go through the reply readers on their own.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_file.h"
#include "exec/run/frame.h"
#include "open/serve/adapter.h"
#include "open/serve/frames.h"
#include "open/serve/json.h"
#include "open/serve/values.h"

namespace {

void walk(const tolvo::ServeAdapter& adapter) {
    std::vector<tolvo::NodeId> pending{adapter.root()};
    std::set<tolvo::NodeId> seen;
    while (!pending.empty() && seen.size() < 8) {
        const tolvo::NodeId node = pending.front();
        pending.erase(pending.begin());
        if (!seen.insert(node).second) continue;
        for (const tolvo::NodeId child : adapter.children(node)) pending.push_back(child);
        (void)adapter.name(node);
        (void)adapter.parent(node);
        (void)adapter.traits(node);
        (void)adapter.properties(node);
        (void)adapter.property(node, "port");
        (void)adapter.default_value(node);
        (void)adapter.metadata(node, "kind");
        (void)adapter.links(node);
        (void)adapter.backlinks(node);
        (void)adapter.locator(node);
    }
}

// Each line alone as a JSON reply and the blank-line-separated frames as musp frames.
void read_replies(std::string_view output) {
    std::size_t frame_start = 0;
    for (std::size_t at = 0; at <= output.size();) {
        const std::size_t end = std::min(output.find('\n', at), output.size());
        const std::string_view line = output.substr(at, end - at);
        if (auto reply = tolvo::parse_reply_text(line)) (void)tolvo::decode_served_value(*reply);
        if (line.empty() || end == output.size()) {
            if (auto frame = tolvo::decode_frame(output.substr(frame_start, end - frame_start)))
                (void)tolvo::decode_served_value(*frame);
            frame_start = end + 1;
        }
        at = end + 1;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view output(reinterpret_cast<const char*>(data), size);
    read_replies(output);
    const std::string& path = tolvo_fuzz::scratch_path(".serve");
    if (!tolvo_fuzz::write_scratch(path, data, size)) return 0;
    tolvo::ServeLimits limits;
    limits.reply_time = std::chrono::milliseconds(2000);
    limits.reply_bytes = 1 << 20;
    // The child takes every request, so none meets a closed pipe, and its
    // output ends with the input.
    auto adapter = tolvo::ServeAdapter::open("cat " + path + "; exec cat >/dev/null", limits);
    if (!adapter) {
        if (adapter.error().message.empty()) std::abort();
        return 0;
    }
    walk(*adapter);
    (void)tolvo::take_run_error();
    return 0;
}
