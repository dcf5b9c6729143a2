#pragma once

// The run frame: every query runs inside a `RunContext` on a per-thread stack. Nothing passes a
// frame down the call chain; the executor, adapters and built-ins reach the current frame (the
// top of the stack, else the thread's default frame) through the accessors below.

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/codec/document_readers.h"
#include "core/plan/budget.h"
#include "core/value/hash_keys.h"
#include "core/value/value.h"
#include "exec/run/library_call.h"
#include "exec/run/provenance.h"

namespace tolvo {

// The fixed current time of a run.
struct RunInstant {
    std::int64_t seconds = 0;
    std::uint32_t nanos = 0;
    friend bool operator==(const RunInstant&, const RunInstant&) = default;
};

// An environment mounted for a run: commands prefixed with `name` run its programs. `target` is,
// for the exec kind, the directory of its programs or the path of its single program; the shell
// kind does not read it.
struct EnvironmentRecord {
    std::string name;
    std::string target;
    bool shell = false;
};

// A library registered with a run: commands prefixed with its name call its functions. A library
// that overrides neither `function_spec` nor `call` declares no function.
class RunLibrary {
public:
    virtual ~RunLibrary() = default;
    virtual std::string name() const = 0;
    // Why the library cannot be used here, if it cannot.
    virtual std::optional<std::string> unusable_reason() const { return std::nullopt; }
    // The declaration of a function, or why there is none.
    virtual std::expected<FunctionSpec, std::string> function_spec(std::string_view function) const {
        return std::unexpected("library '" + name() + "' has no function '" + std::string(function) + "'");
    }
    virtual std::expected<Value, LibraryFailure> call(std::string_view function, const LibraryCall&) const {
        return std::unexpected(
            LibraryFailure{true, "library '" + name() + "' has no function '" + std::string(function) + "'"});
    }
};

class SentenceSplitter {
public:
    virtual ~SentenceSplitter() = default;
    virtual std::vector<std::string> split(std::string_view text) const = 0;
};

// Opaque per-run memo index built by the value-match and reverse-resolution indexes.
struct MemoTable;

// Identity of an adapter object: its address. Different objects never share entries.
using AdapterIdentity = const void*;

struct RunOptions {
    std::optional<RunInstant> now;
    std::optional<std::uint64_t> quantifier_bound;
    std::vector<EnvironmentRecord> environments;
    std::vector<std::shared_ptr<const RunLibrary>> libraries;
    std::optional<std::string> locale;
    std::map<std::string, NodeId, std::less<>> locator_bindings;
    std::shared_ptr<const SentenceSplitter> sentence_splitter;
    // The readers of decode(json|yaml|toml|xml); without them those schemes give null.
    std::shared_ptr<const DocumentReaders> document_readers;
    bool allow_shell = false;
    bool node_instants_only = false;
    // Caps on what the query's static plan may cost; a plan past them is refused before the run.
    std::optional<Budget> budget;
    // Build the static plan and hand it back with the answer, also without a budget.
    bool with_plan = false;
    // Asked at the executor's check points (stage and step boundaries, and every few thousand
    // nodes); true ends the run with nothing of it returned. Once it answers true it must keep
    // answering true: the caller knows why, and reports it.
    std::function<bool()> interrupted;
};

using NodeIdList = std::vector<NodeId>;
using SharedNodeIds = std::shared_ptr<const NodeIdList>;

// Key of the per-run caches that answer for one node of one adapter.
struct AdapterNodeKey {
    AdapterIdentity adapter = nullptr;
    NodeId node = 0;
    friend bool operator==(const AdapterNodeKey&, const AdapterNodeKey&) = default;
};

// SipHash-1-3 under keys drawn for each map, like every hash map of the executor.
class AdapterNodeKeyHash {
public:
    AdapterNodeKeyHash() : keys_(next_map_hash_keys()) {}
    std::size_t operator()(const AdapterNodeKey& key) const noexcept;

private:
    HashKeys keys_;
};

// One-entry cache of the links (or backlinks) of the node last asked for. The list type is the
// adapter contract's; it is kept type-erased here so the frame does not depend on the contract.
struct LinkCacheEntry {
    AdapterNodeKey key;
    std::shared_ptr<const void> links;
};

struct RunContext {
    RunOptions options;

    std::vector<Value> bound_values;
    std::vector<ProvenanceCollector> prov_collectors;
    std::optional<std::string> failure;
    std::map<AdapterIdentity, std::map<std::string, std::shared_ptr<MemoTable>, std::less<>>> memo_indexes;
    std::unordered_map<AdapterNodeKey, SharedNodeIds, AdapterNodeKeyHash> children_cache;
    std::set<std::string, std::less<>> unresolved_references;
    std::optional<LinkCacheEntry> links_cache;
    std::optional<LinkCacheEntry> backlinks_cache;
    std::uint32_t ord = 0;
};

// Bound above which the children cache is emptied whole.
inline constexpr std::size_t kChildrenCacheLimit = 65536;

// Frame lifecycle.
void push_run_frame(std::optional<RunOptions> options = std::nullopt);
void pop_run_frame();
// Calls `end` once the outermost run under way ends (when its frame is popped, however the run
// ends): a source that keeps something open for one run (a snapshot) closes it there. False, with
// `end` not kept, when no run is under way.
bool at_outermost_run_end(std::function<void()> end);
std::vector<std::string> current_run_slice();
std::vector<RunContext>& run_stack_tls();
std::size_t run_stack_depth();

// Failure channel. The first message recorded in a frame wins; later ones are dropped. A failure
// of a nested frame (a reflected run, a macro body) reaches the frame below it when it is popped,
// so a nested failure never ends as a silent success of the enclosing run.
void record_run_error(std::string message);
std::optional<std::string> take_run_error();
// Whether the run in progress has recorded a failure (an interrupt included): nothing it still
// asks of a source can change its answer.
bool run_failed();

// Whether the current run must stop: its options' check said so. The first yes also records
// "the run was interrupted" as the run's failure, so that no part of the run reads as its result.
// `run_interrupted` asks every time (at stage and step boundaries); `run_interrupted_at_tick`
// counts one unit of work, a node, and asks only every kInterruptTicks units (core/interrupt).
bool run_interrupted();
bool run_interrupted_at_tick();

// Accessors of the current frame.
std::optional<RunInstant> run_now();
std::optional<std::uint64_t> run_quantifier_bound();
// The node cap of the run's budget, when it has one.
std::optional<std::uint64_t> run_node_budget();
std::pair<bool, std::optional<RunInstant>> run_provenance_clock();
std::optional<std::string> run_locale();
std::shared_ptr<const SentenceSplitter> run_sentence_splitter();
std::shared_ptr<const DocumentReaders> run_document_readers();
RunOptions current_run_options();
std::shared_ptr<const RunLibrary> find_named_handler(std::string_view name);
std::optional<EnvironmentRecord> find_environment(std::string_view name);
std::optional<NodeId> lookup_locator_binding(std::string_view locator);
bool shell_allowed();

std::optional<Value> bound_value();
void push_bound_value(const Value& value);
void pop_bound_value();

void push_prov_collector();
std::optional<ProvenanceCollector> pop_prov_collector();
// Empties the innermost collector, as if it were popped and a fresh one pushed.
void clear_prov_collector();
void prov_note_node(NodeId node);
// Whether a collector is open, so that `prov_note_node` would note anything: a source noting
// node after node asks once.
bool prov_collecting();
void prov_merge_into_collector(const ProvenanceSet& set);

std::shared_ptr<MemoTable> run_path_memo_get(AdapterIdentity adapter, std::string_view key);
std::shared_ptr<MemoTable> run_path_memo_insert(AdapterIdentity adapter, std::string key,
                                                std::shared_ptr<MemoTable> index);

SharedNodeIds cached_children_get(AdapterIdentity adapter, NodeId node);
void cached_children_insert(AdapterIdentity adapter, NodeId node, SharedNodeIds children);

std::shared_ptr<const void> cached_links_get(AdapterIdentity adapter, NodeId node);
void cached_links_set(AdapterIdentity adapter, NodeId node, std::shared_ptr<const void> links);
std::shared_ptr<const void> cached_backlinks_get(AdapterIdentity adapter, NodeId node);
void cached_backlinks_set(AdapterIdentity adapter, NodeId node, std::shared_ptr<const void> links);

// Adds the text; true when it was there already.
bool note_unresolved_reference(std::string text);

std::uint32_t current_ord();
void set_current_ord(std::uint64_t base, std::uint64_t index);

}  // namespace tolvo
