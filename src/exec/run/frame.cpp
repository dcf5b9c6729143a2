#include "exec/run/frame.h"

#include "exec/run/call_scope.h"

#include <atomic>
#include <cstdint>

#include "exec/run/run_serial.h"

#include "core/interrupt/interrupt.h"

namespace tolvo {

namespace {

struct CallEntry {
    std::uint64_t serial = 0;
    bool implicit = false;  // the outermost run, standing for a call the host did not mark
    std::vector<std::function<void()>> at_end;
};

struct RunThreadState {
    std::vector<RunContext> stack;
    std::vector<std::uint64_t> serials;  // one for each frame of the stack
    std::optional<RunContext> default_frame;
    std::vector<CallEntry> calls;  // the calls under way, innermost last
    std::vector<std::function<void()>> at_end;  // called when the stack empties
};

// Shared by every thread, so that no two frames anywhere have one number.
std::atomic<std::uint64_t> last_run_serial{0};

RunThreadState& thread_state() {
    thread_local RunThreadState state;
    return state;
}

RunContext& current_frame() {
    RunThreadState& state = thread_state();
    if (!state.stack.empty()) return state.stack.back();
    if (!state.default_frame) state.default_frame.emplace();
    return *state.default_frame;
}

const RunContext* current_frame_if_any() {
    RunThreadState& state = thread_state();
    if (!state.stack.empty()) return &state.stack.back();
    return state.default_frame ? &*state.default_frame : nullptr;
}

void begin_call(RunThreadState& state, bool implicit) {
    state.calls.push_back(CallEntry{last_run_serial.fetch_add(1, std::memory_order_relaxed) + 1, implicit, {}});
}

// Ends the innermost call: what was kept open for it is closed, the last kept first.
void end_call(RunThreadState& state) noexcept {
    if (state.calls.empty()) return;
    std::vector<std::function<void()>> ends = std::move(state.calls.back().at_end);
    state.calls.pop_back();
    for (auto end = ends.rbegin(); end != ends.rend(); ++end) (*end)();
}

SharedNodeIds* children_slot(RunContext& frame, AdapterIdentity adapter, NodeId node) {
    auto it = frame.children_cache.find(AdapterNodeKey{adapter, node});
    return it == frame.children_cache.end() ? nullptr : &it->second;
}

}  // namespace

std::size_t AdapterNodeKeyHash::operator()(const AdapterNodeKey& key) const noexcept {
    SipHasher13 hasher(keys_.k0, keys_.k1);
    hasher.write_u64(reinterpret_cast<std::uintptr_t>(key.adapter));
    hasher.write_u64(key.node);
    return static_cast<std::size_t>(hasher.finish());
}

void push_run_frame(std::optional<RunOptions> options) {
    // Values that fail as predicates (library values) report through the failure channel.
    set_run_error_sink(&record_run_error);
    RunThreadState& state = thread_state();
    RunContext frame;
    if (options) {
        frame.options = std::move(*options);
    } else if (!state.stack.empty()) {
        frame.options = state.stack.back().options;
    }
    if (state.stack.empty() && state.calls.empty()) begin_call(state, true);
    state.stack.push_back(std::move(frame));
    state.serials.push_back(last_run_serial.fetch_add(1, std::memory_order_relaxed) + 1);
}

void pop_run_frame() {
    RunThreadState& state = thread_state();
    if (state.stack.empty()) return;
    RunContext popped = std::move(state.stack.back());
    state.stack.pop_back();
    state.serials.pop_back();
    // A nested failure must fail the run that contains it: hand it to the frame below, which
    // keeps its own first message if it has one. The popped frame keeps its copy so the nested
    // caller can still take it.
    if (popped.failure && !state.stack.empty()) {
        RunContext& below = state.stack.back();
        if (!below.failure) below.failure = popped.failure;
    }
    state.default_frame = std::move(popped);
    if (state.stack.empty()) {
        // A call may register another end of its own: those wait for the next outermost run.
        std::vector<std::function<void()>> ends = std::exchange(state.at_end, {});
        for (std::function<void()>& end : ends) end();
        if (!state.calls.empty() && state.calls.back().implicit) end_call(state);
    }
}

bool at_outermost_run_end(std::function<void()> end) {
    RunThreadState& state = thread_state();
    if (state.stack.empty()) return false;
    state.at_end.push_back(std::move(end));
    return true;
}

CallScope::CallScope() { begin_call(thread_state(), false); }

CallScope::~CallScope() { end_call(thread_state()); }

std::uint64_t current_call_serial() {
    const RunThreadState& state = thread_state();
    return state.calls.empty() ? 0 : state.calls.back().serial;
}

bool host_call_under_way() {
    const RunThreadState& state = thread_state();
    return !state.calls.empty() && !state.calls.back().implicit;
}

bool at_call_end(std::function<void()> end) {
    RunThreadState& state = thread_state();
    if (state.calls.empty()) return false;
    state.calls.back().at_end.push_back(std::move(end));
    return true;
}

std::vector<std::string> current_run_slice() {
    RunThreadState& state = thread_state();
    std::vector<std::string> texts;
    if (!state.default_frame) return texts;
    auto& refs = state.default_frame->unresolved_references;
    texts.reserve(refs.size());
    while (!refs.empty()) texts.push_back(std::move(refs.extract(refs.begin()).value()));
    return texts;
}

std::vector<RunContext>& run_stack_tls() { return thread_state().stack; }

std::size_t run_stack_depth() { return thread_state().stack.size(); }

std::uint64_t current_run_serial() {
    const RunThreadState& state = thread_state();
    return state.serials.empty() ? 0 : state.serials.back();
}

void record_run_error(std::string message) {
    RunContext& frame = current_frame();
    if (!frame.failure) frame.failure = std::move(message);
}

std::optional<std::string> take_run_error() {
    RunThreadState& state = thread_state();
    if (!state.default_frame) return std::nullopt;
    return std::exchange(state.default_frame->failure, std::nullopt);
}

bool run_failed() {
    const std::vector<RunContext>& stack = run_stack_tls();
    return !stack.empty() && stack.back().failure.has_value();
}

bool run_interrupted() {
    // Only a run on the stack is asked: the frame a finished run leaves behind is no run.
    std::vector<RunContext>& stack = run_stack_tls();
    if (stack.empty() || !stack.back().options.interrupted || !stack.back().options.interrupted()) return false;
    record_run_error("the run was interrupted");
    return true;
}

bool run_interrupted_at_tick() {
    thread_local std::uint32_t ticks = 0;
    if (++ticks < kInterruptTicks) return false;
    const bool stopped = run_interrupted();
    // Once stopped, every later tick asks again (the watch then answers at once): a loop that
    // only leaves at a tick is often one of many its caller still runs, each of which must end
    // at its first unit, not after a full count of them.
    ticks = stopped ? kInterruptTicks - 1 : 0;
    return stopped;
}

std::optional<RunInstant> run_now() {
    const RunContext* frame = current_frame_if_any();
    return frame ? frame->options.now : std::nullopt;
}

std::optional<std::uint64_t> run_quantifier_bound() {
    const RunContext* frame = current_frame_if_any();
    return frame ? frame->options.quantifier_bound : std::nullopt;
}

std::optional<std::uint64_t> run_node_budget() {
    const RunContext* frame = current_frame_if_any();
    return frame && frame->options.budget ? frame->options.budget->nodes : std::nullopt;
}

std::pair<bool, std::optional<RunInstant>> run_provenance_clock() {
    const RunContext* frame = current_frame_if_any();
    if (!frame) return {false, std::nullopt};
    return {frame->options.node_instants_only, frame->options.now};
}

std::optional<std::string> run_locale() {
    const RunContext* frame = current_frame_if_any();
    return frame ? frame->options.locale : std::nullopt;
}

std::shared_ptr<const SentenceSplitter> run_sentence_splitter() {
    const RunContext* frame = current_frame_if_any();
    return frame ? frame->options.sentence_splitter : nullptr;
}

std::shared_ptr<const DocumentReaders> run_document_readers() {
    const RunContext* frame = current_frame_if_any();
    return frame ? frame->options.document_readers : nullptr;
}

RunOptions current_run_options() {
    const RunContext* frame = current_frame_if_any();
    return frame ? frame->options : RunOptions{};
}

std::shared_ptr<const RunLibrary> find_named_handler(std::string_view name) {
    const RunContext* frame = current_frame_if_any();
    if (!frame) return nullptr;
    for (const auto& library : frame->options.libraries)
        if (library && library->name() == name) return library;
    return nullptr;
}

std::optional<EnvironmentRecord> find_environment(std::string_view name) {
    const RunContext* frame = current_frame_if_any();
    if (!frame) return std::nullopt;
    for (const EnvironmentRecord& env : frame->options.environments)
        if (env.name == name) return env;
    return std::nullopt;
}

std::optional<NodeId> lookup_locator_binding(std::string_view locator) {
    const RunContext* frame = current_frame_if_any();
    if (!frame) return std::nullopt;
    auto it = frame->options.locator_bindings.find(locator);
    if (it == frame->options.locator_bindings.end()) return std::nullopt;
    return it->second;
}

bool shell_allowed() {
    const RunContext* frame = current_frame_if_any();
    if (!frame) return false;
    if (frame->options.allow_shell) return true;
    for (const EnvironmentRecord& env : frame->options.environments)
        if (env.shell) return true;
    return false;
}

std::optional<Value> bound_value() {
    const RunContext* frame = current_frame_if_any();
    if (!frame || frame->bound_values.empty()) return std::nullopt;
    return frame->bound_values.back();
}

void push_bound_value(const Value& value) { current_frame().bound_values.push_back(value); }

void pop_bound_value() {
    RunContext& frame = current_frame();
    if (!frame.bound_values.empty()) frame.bound_values.pop_back();
}

void push_prov_collector() { current_frame().prov_collectors.emplace_back(); }

std::optional<ProvenanceCollector> pop_prov_collector() {
    RunContext& frame = current_frame();
    if (frame.prov_collectors.empty()) return std::nullopt;
    ProvenanceCollector collector = std::move(frame.prov_collectors.back());
    frame.prov_collectors.pop_back();
    return collector;
}

void clear_prov_collector() {
    RunContext& frame = current_frame();
    if (frame.prov_collectors.empty()) return;
    ProvenanceCollector& collector = frame.prov_collectors.back();
    collector.entries.clear();
    collector.elided = 0;
}

void prov_note_node(NodeId node) {
    RunContext& frame = current_frame();
    if (frame.prov_collectors.empty()) return;
    provenance_add_entry(frame.prov_collectors.back(), node, frame.ord);
}

bool prov_collecting() { return !current_frame().prov_collectors.empty(); }

void prov_merge_into_collector(const ProvenanceSet& set) {
    RunContext& frame = current_frame();
    if (frame.prov_collectors.empty()) return;
    provenance_absorb(frame.prov_collectors.back(), set);
}

std::shared_ptr<MemoTable> run_path_memo_get(AdapterIdentity adapter, std::string_view key) {
    RunContext& frame = current_frame();
    auto by_adapter = frame.memo_indexes.find(adapter);
    if (by_adapter == frame.memo_indexes.end()) return nullptr;
    auto it = by_adapter->second.find(key);
    return it == by_adapter->second.end() ? nullptr : it->second;
}

std::shared_ptr<MemoTable> run_path_memo_insert(AdapterIdentity adapter, std::string key,
                                                std::shared_ptr<MemoTable> index) {
    auto& indexes = current_frame().memo_indexes[adapter];
    auto [it, inserted] = indexes.try_emplace(std::move(key), index);
    if (inserted) return nullptr;
    return std::exchange(it->second, std::move(index));
}

SharedNodeIds cached_children_get(AdapterIdentity adapter, NodeId node) {
    RunContext& frame = current_frame();
    SharedNodeIds* slot = children_slot(frame, adapter, node);
    return slot ? *slot : nullptr;
}

void cached_children_insert(AdapterIdentity adapter, NodeId node, SharedNodeIds children) {
    RunContext& frame = current_frame();
    if (frame.children_cache.size() >= kChildrenCacheLimit) frame.children_cache.clear();
    frame.children_cache.insert_or_assign(AdapterNodeKey{adapter, node}, std::move(children));
}

namespace {

std::shared_ptr<const void> link_cache_get(const std::optional<LinkCacheEntry>& cache,
                                           AdapterIdentity adapter, NodeId node) {
    if (cache && cache->key == AdapterNodeKey{adapter, node}) return cache->links;
    return nullptr;
}

}  // namespace

std::shared_ptr<const void> cached_links_get(AdapterIdentity adapter, NodeId node) {
    return link_cache_get(current_frame().links_cache, adapter, node);
}

void cached_links_set(AdapterIdentity adapter, NodeId node, std::shared_ptr<const void> links) {
    current_frame().links_cache = LinkCacheEntry{{adapter, node}, std::move(links)};
}

std::shared_ptr<const void> cached_backlinks_get(AdapterIdentity adapter, NodeId node) {
    return link_cache_get(current_frame().backlinks_cache, adapter, node);
}

void cached_backlinks_set(AdapterIdentity adapter, NodeId node, std::shared_ptr<const void> links) {
    current_frame().backlinks_cache = LinkCacheEntry{{adapter, node}, std::move(links)};
}

bool note_unresolved_reference(std::string text) {
    return !current_frame().unresolved_references.insert(std::move(text)).second;
}

std::uint32_t current_ord() {
    const RunContext* frame = current_frame_if_any();
    return frame ? frame->ord : 0;
}

void set_current_ord(std::uint64_t base, std::uint64_t index) {
    current_frame().ord = static_cast<std::uint32_t>(base + index + 1);
}

}  // namespace tolvo
