#include "exec/run/frame.h"

#include <gtest/gtest.h>

#include <thread>

namespace tolvo::frame_test {
namespace {

// Each test runs on a fresh thread so the per-thread stack and default frame start untouched.
template <class F>
void on_fresh_thread(F body) {
    std::thread worker(body);
    worker.join();
}

TEST(RunFrame, UntouchedThreadAnswersNone) {
    on_fresh_thread([] {
        EXPECT_FALSE(run_now());
        EXPECT_FALSE(run_quantifier_bound());
        EXPECT_EQ(current_ord(), 0u);
        EXPECT_FALSE(find_environment("py"));
        EXPECT_EQ(find_named_handler("py"), nullptr);
        EXPECT_FALSE(lookup_locator_binding("x"));
        EXPECT_FALSE(take_run_error());
        EXPECT_TRUE(current_run_slice().empty());
        EXPECT_FALSE(shell_allowed());
        EXPECT_EQ(run_stack_depth(), 0u);
    });
}

TEST(RunFrame, PushWithoutOptionsCopiesTopButStartsFreshState) {
    on_fresh_thread([] {
        RunOptions options;
        options.now = RunInstant{100, 5};
        options.quantifier_bound = 7;
        push_run_frame(options);
        record_run_error("outer");
        set_current_ord(0, 2);
        push_prov_collector();
        push_run_frame();
        EXPECT_EQ(run_now(), (RunInstant{100, 5}));
        EXPECT_EQ(run_quantifier_bound(), 7u);
        EXPECT_EQ(current_ord(), 0u);
        EXPECT_FALSE(pop_prov_collector());
        EXPECT_FALSE(run_stack_tls().back().failure);
        pop_run_frame();
        pop_run_frame();
    });
}

TEST(RunFrame, PushOnEmptyStackIgnoresDefaultFrame) {
    on_fresh_thread([] {
        RunOptions options;
        options.now = RunInstant{9, 0};
        push_run_frame(options);
        pop_run_frame();
        EXPECT_EQ(run_now(), (RunInstant{9, 0}));  // the popped frame is the default now
        push_run_frame();
        EXPECT_FALSE(run_now());
        pop_run_frame();
    });
}

TEST(RunFrame, PopOnEmptyStackKeepsDefaultFrame) {
    on_fresh_thread([] {
        push_run_frame();
        set_current_ord(4, 0);
        pop_run_frame();
        pop_run_frame();
        EXPECT_EQ(current_ord(), 5u);
        EXPECT_EQ(run_stack_depth(), 0u);
    });
}

TEST(RunFrame, SetCurrentOrdKeepsLow32Bits) {
    on_fresh_thread([] {
        push_run_frame();
        set_current_ord(0xFFFFFFFFull, 1);
        EXPECT_EQ(current_ord(), 1u);
        pop_run_frame();
    });
}

// Failure channel: first message wins, take empties, nested frames reach the enclosing run.
TEST(FailureChannel, FirstMessageWinsAndTakeEmpties) {
    on_fresh_thread([] {
        push_run_frame();
        record_run_error("first");
        record_run_error("second");
        pop_run_frame();
        EXPECT_EQ(take_run_error(), "first");
        EXPECT_FALSE(take_run_error());
    });
}

TEST(FailureChannel, RecordWithEmptyStackLandsInDefaultFrame) {
    on_fresh_thread([] {
        record_run_error("loose");
        EXPECT_EQ(take_run_error(), "loose");
    });
}

TEST(FailureChannel, NestedFailureFailsEnclosingRun) {
    on_fresh_thread([] {
        push_run_frame();
        push_run_frame();  // a reflected run or macro body
        record_run_error("inner failed");
        pop_run_frame();
        EXPECT_EQ(take_run_error(), "inner failed");  // the nested caller still sees it
        pop_run_frame();
        EXPECT_EQ(take_run_error(), "inner failed");
    });
}

TEST(FailureChannel, NestedFailureDoesNotReplaceEarlierOuterFailure) {
    on_fresh_thread([] {
        push_run_frame();
        record_run_error("outer first");
        push_run_frame();
        push_run_frame();
        record_run_error("deep");
        pop_run_frame();
        pop_run_frame();
        pop_run_frame();
        EXPECT_EQ(take_run_error(), "outer first");
    });
}

TEST(FailureChannel, DeeplyNestedFailureReachesTop) {
    on_fresh_thread([] {
        push_run_frame();
        for (int i = 0; i < 5; ++i) push_run_frame();
        record_run_error("deep");
        for (int i = 0; i < 5; ++i) pop_run_frame();
        EXPECT_EQ(run_stack_tls().back().failure, "deep");
        pop_run_frame();
        EXPECT_EQ(take_run_error(), "deep");
    });
}

TEST(FailureChannel, PreparationFrameFailureIsDroppedByNextRun) {
    on_fresh_thread([] {
        push_run_frame();
        record_run_error("from preparation");
        pop_run_frame();
        push_run_frame();
        pop_run_frame();
        EXPECT_FALSE(take_run_error());
    });
}

TEST(FailureChannel, FramesBelongToTheirThread) {
    on_fresh_thread([] {
        RunOptions options;
        options.now = RunInstant{5, 0};
        push_run_frame(options);
        record_run_error("on the first thread");
        on_fresh_thread([] {
            EXPECT_EQ(run_stack_depth(), 0u);
            EXPECT_FALSE(run_now());
            EXPECT_FALSE(take_run_error());
        });
        EXPECT_EQ(run_stack_depth(), 1u);
        pop_run_frame();
        EXPECT_EQ(take_run_error(), "on the first thread");
    });
}

TEST(Shell, AllowedByFlagOrShellEnvironment) {
    on_fresh_thread([] {
        RunOptions a;
        a.allow_shell = true;
        push_run_frame(a);
        EXPECT_TRUE(shell_allowed());
        pop_run_frame();
        RunOptions b;
        b.environments.push_back({"x", "/bin", false});
        push_run_frame(b);
        EXPECT_FALSE(shell_allowed());
        pop_run_frame();
        b.environments.push_back({"sh", "", true});
        push_run_frame(b);
        EXPECT_TRUE(shell_allowed());
        pop_run_frame();
    });
}

class NamedLibrary final : public RunLibrary {
public:
    NamedLibrary(std::string name, int tag) : name_(std::move(name)), tag(tag) {}
    std::string name() const override { return name_; }
    std::string name_;
    int tag;
};

TEST(RunFrame, LookupsReturnFirstInMountOrder) {
    on_fresh_thread([] {
        RunOptions options;
        options.environments = {{"py", "/a", false}, {"py", "/b", true}};
        options.libraries = {std::make_shared<NamedLibrary>("lib", 1), std::make_shared<NamedLibrary>("lib", 2)};
        options.locator_bindings.emplace("doc#1", 42);
        push_run_frame(options);
        EXPECT_EQ(find_environment("py")->target, "/a");
        auto lib = std::static_pointer_cast<const NamedLibrary>(find_named_handler("lib"));
        EXPECT_EQ(lib->tag, 1);
        EXPECT_EQ(find_named_handler("Lib"), nullptr);
        EXPECT_EQ(lookup_locator_binding("doc#1"), 42u);
        EXPECT_FALSE(lookup_locator_binding("doc#"));
        pop_run_frame();
    });
}

TEST(RunFrame, BoundValuesStackInnermostLast) {
    on_fresh_thread([] {
        EXPECT_FALSE(bound_value());
        pop_bound_value();  // nothing to pop: no effect
        push_run_frame();
        push_bound_value(Value::make_int(1));
        push_bound_value(Value::make_text("two"));
        EXPECT_TRUE(values_equal(*bound_value(), Value::make_text("two")));
        pop_bound_value();
        EXPECT_TRUE(values_equal(*bound_value(), Value::make_int(1)));
        push_run_frame();
        EXPECT_FALSE(bound_value());  // a new frame starts without bound values
        pop_run_frame();
        pop_run_frame();
    });
}

class Corpus final : public LibraryObject {
public:
    std::string describe() const override { return "corpus(3)"; }
    std::string display_text() const override { return "corpus"; }
};

TEST(FailureChannel, LibraryValueTruthReachesTheRun) {
    on_fresh_thread([] {
        set_run_error_sink(nullptr);
        push_run_frame();  // pushing a frame installs the channel
        EXPECT_FALSE(value_truthy(Value::make_library(std::make_shared<Corpus>())));
        pop_run_frame();
        auto failure = take_run_error();
        ASSERT_TRUE(failure);
        EXPECT_NE(failure->find("corpus(3)"), std::string::npos);
    });
}

TEST(ProvenanceCollectors, CapAtEightThenElide) {
    on_fresh_thread([] {
        push_run_frame();
        prov_note_node(1);  // no collector: nothing happens
        push_prov_collector();
        for (NodeId n = 1; n <= 9; ++n) prov_note_node(n);
        prov_note_node(3);
        auto collector = pop_prov_collector();
        ASSERT_TRUE(collector);
        ASSERT_EQ(collector->entries.size(), 8u);
        for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(collector->entries[i].node, i + 1);
        EXPECT_EQ(collector->elided, 1u);
        pop_run_frame();
    });
}

TEST(ProvenanceCollectors, MergeSaturatesElided) {
    on_fresh_thread([] {
        push_run_frame();
        push_prov_collector();
        ProvenanceSet big;
        big.elided = 1000;
        prov_merge_into_collector(big);
        ProvenanceSet huge;
        huge.elided = 4294967000u;
        prov_merge_into_collector(huge);
        EXPECT_EQ(pop_prov_collector()->elided, 4294967295u);
        pop_run_frame();
    });
}

TEST(ProvenanceCollectors, NoteUsesCurrentOrdinal) {
    on_fresh_thread([] {
        push_run_frame();
        push_prov_collector();
        prov_note_node(5);
        set_current_ord(0, 1);
        prov_note_node(5);
        prov_note_node(5);
        auto c = pop_prov_collector();
        ASSERT_EQ(c->entries.size(), 2u);
        EXPECT_EQ(c->entries[0], (ProvenanceEntry{5, 0}));
        EXPECT_EQ(c->entries[1], (ProvenanceEntry{5, 2}));
        pop_run_frame();
    });
}

TEST(RunCaches, ChildrenCacheKeyedByAdapterAndNode) {
    on_fresh_thread([] {
        int doc_a = 0, doc_b = 0;
        push_run_frame();
        auto list = std::make_shared<const NodeIdList>(NodeIdList{2, 3});
        cached_children_insert(&doc_a, 1, list);
        EXPECT_EQ(cached_children_get(&doc_a, 1), list);
        EXPECT_EQ(cached_children_get(&doc_b, 1), nullptr);  // another document's node 1
        pop_run_frame();
    });
}

TEST(RunCaches, ChildrenCacheEmptiedWholeAtLimit) {
    on_fresh_thread([] {
        int doc = 0;
        push_run_frame();
        auto list = std::make_shared<const NodeIdList>();
        for (NodeId n = 0; n < kChildrenCacheLimit; ++n) cached_children_insert(&doc, n, list);
        EXPECT_EQ(run_stack_tls().back().children_cache.size(), kChildrenCacheLimit);
        cached_children_insert(&doc, 999999, list);
        EXPECT_EQ(run_stack_tls().back().children_cache.size(), 1u);
        EXPECT_NE(cached_children_get(&doc, 999999), nullptr);
        pop_run_frame();
    });
}

TEST(RunCaches, LinkCacheHoldsOneExactPair) {
    on_fresh_thread([] {
        int a = 0, b = 0;
        push_run_frame();
        auto six = std::make_shared<int>(6);
        auto five = std::make_shared<int>(5);
        cached_links_set(&a, 6, six);
        EXPECT_EQ(cached_links_get(&a, 5), nullptr);
        cached_links_set(&a, 5, five);
        EXPECT_EQ(cached_links_get(&a, 5), five);
        EXPECT_EQ(cached_links_get(&b, 5), nullptr);
        EXPECT_EQ(cached_links_get(&a, 6), nullptr);
        EXPECT_EQ(cached_backlinks_get(&a, 5), nullptr);
        pop_run_frame();
    });
}

TEST(RunCaches, MemoInsertReturnsReplaced) {
    on_fresh_thread([] {
        int a = 0, b = 0;
        push_run_frame();
        auto first = std::shared_ptr<MemoTable>(reinterpret_cast<MemoTable*>(new int(1)),
                                                [](MemoTable* p) { delete reinterpret_cast<int*>(p); });
        auto second = std::shared_ptr<MemoTable>(reinterpret_cast<MemoTable*>(new int(2)),
                                                 [](MemoTable* p) { delete reinterpret_cast<int*>(p); });
        EXPECT_EQ(run_path_memo_insert(&a, "k", first), nullptr);
        EXPECT_EQ(run_path_memo_get(&b, "k"), nullptr);
        EXPECT_EQ(run_path_memo_insert(&a, "k", second), first);
        EXPECT_EQ(run_path_memo_get(&a, "k"), second);
        pop_run_frame();
    });
}

TEST(RunFrame, UnresolvedReferencesSortedAndTaken) {
    on_fresh_thread([] {
        push_run_frame();
        EXPECT_FALSE(note_unresolved_reference("b.json"));
        EXPECT_TRUE(note_unresolved_reference("b.json"));
        EXPECT_FALSE(note_unresolved_reference("B.json"));
        EXPECT_FALSE(note_unresolved_reference("\xc3\xa9.json"));
        pop_run_frame();
        EXPECT_EQ(current_run_slice(), (std::vector<std::string>{"B.json", "b.json", "\xc3\xa9.json"}));
        EXPECT_TRUE(current_run_slice().empty());
    });
}

}  // namespace
}  // namespace tolvo::frame_test
