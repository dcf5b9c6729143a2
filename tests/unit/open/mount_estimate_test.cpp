// The static plan over a mount whose sources may not be opened yet: the sum
// of two estimates, the estimate of an unopened source from its estimator's
// shapes, the mount's road between the two, and sources opened when a query
// first needs them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "core/plan/budget.h"
#include "core/plan/plan.h"
#include "core/syntax/parse/parser.h"
#include "exec/run/frame.h"
#include "exec/run/macro_expansion.h"
#include "exec/run/query_run.h"
#include "formats/json/adapter.h"
#include "open/dispatch.h"
#include "open/mount/adapter.h"
#include "open/mount/mounting.h"
#include "open/mount/shape.h"

namespace tolvo {
namespace {

using Range = std::pair<std::uint64_t, std::uint64_t>;

Estimate estimate(Range nodes, Latency latency, Confidence confidence, std::optional<Range> bytes = std::nullopt,
                  std::optional<std::uint32_t> requests = std::nullopt) {
    Estimate e;
    e.nodes = nodes;
    e.bytes = bytes;
    e.requests = requests;
    e.latency = latency;
    e.confidence = confidence;
    return e;
}

// ---- the sum of two estimates -------------------------------------------------

struct SumCase {
    const char* label;
    Estimate a;
    Estimate b;
    Estimate sum;
};

void PrintTo(const SumCase& c, std::ostream* out) { *out << c.label; }

class EstimateSum : public ::testing::TestWithParam<SumCase> {};

TEST_P(EstimateSum, OfDoingBoth) {
    const SumCase& c = GetParam();
    EXPECT_EQ(sum_estimates(c.a, c.b), c.sum);
}

constexpr auto M = Latency::Memory;
constexpr auto L = Latency::Local;
constexpr auto R = Latency::Remote;
constexpr auto G = Confidence::Guess;
constexpr auto B = Confidence::Bound;
constexpr auto X = Confidence::Exact;

INSTANTIATE_TEST_SUITE_P(
    MountEstimate, EstimateSum,
    ::testing::Values(
        SumCase{"unbounded_stays_unbounded", estimate({1, kUnbounded}, M, B), estimate({2, 3}, M, B),
                estimate({3, kUnbounded}, M, B)},
        SumCase{"saturates", estimate({kUnbounded - 1, kUnbounded - 1}, M, X), estimate({5, 5}, M, X),
                estimate({kUnbounded, kUnbounded}, M, X)},
        SumCase{"two_exact_stay_exact", estimate({1, 1}, M, X), estimate({2, 2}, M, X), estimate({3, 3}, M, X)},
        SumCase{"memory_and_remote_is_remote", estimate({0, 1}, M, X), estimate({0, 1}, R, X),
                estimate({0, 2}, R, X)},
        SumCase{"exact_and_guess_is_guess", estimate({0, 1}, L, X), estimate({0, 1}, M, G), estimate({0, 2}, L, G)},
        SumCase{"bytes_taken_from_the_other_side", estimate({0, 0}, M, X), estimate({0, 0}, M, X, Range{7, 9}),
                estimate({0, 0}, M, X, Range{7, 9})},
        SumCase{"bytes_kept_from_this_side", estimate({0, 0}, M, X, Range{7, 9}), estimate({0, 0}, M, X),
                estimate({0, 0}, M, X, Range{7, 9})},
        SumCase{"bytes_added_up_to_unbounded", estimate({0, 0}, M, X, Range{1, kUnbounded}),
                estimate({0, 0}, M, X, Range{2, 3}), estimate({0, 0}, M, X, Range{3, kUnbounded})},
        SumCase{"requests_the_one_present", estimate({0, 0}, M, X, std::nullopt, 0),
                estimate({0, 0}, M, X, std::nullopt, std::nullopt), estimate({0, 0}, M, X, std::nullopt, 0)},
        SumCase{"requests_added_up_to_u32", estimate({0, 0}, M, X, std::nullopt, UINT32_MAX - 1),
                estimate({0, 0}, M, X, std::nullopt, 5), estimate({0, 0}, M, X, std::nullopt, UINT32_MAX)}),
    [](const ::testing::TestParamInfo<SumCase>& info) { return std::string(info.param.label); });

// ---- the estimate from a shape --------------------------------------------------

SourceShape shape(std::vector<std::uint64_t> levels, std::uint64_t total, std::uint64_t most, bool covers,
                  bool bounds, std::optional<Range> bytes = std::nullopt, Latency latency = L) {
    SourceShape s;
    s.bytes = bytes;
    s.levels = std::move(levels);
    s.total = total;
    s.most = most;
    s.covers = covers;
    s.latency = latency;
    s.bounds = bounds;
    return s;
}

enum class StepKind { Child, NamedChild, Descendants, NamedDescendants, TestedChild, TraitedDescendants };

const std::vector<std::string> kTrait{"t"};
const Value kOne = Value::make_int(1);

StepRequest request_of(StepKind kind) {
    StepRequest r;
    r.descendants = kind == StepKind::Descendants || kind == StepKind::NamedDescendants ||
                    kind == StepKind::TraitedDescendants;
    if (kind == StepKind::NamedChild || kind == StepKind::NamedDescendants) r.name = "x";
    if (kind == StepKind::TestedChild) r.tests.push_back(StepValueTest{0, "p", &kOne, 0});
    if (kind == StepKind::TraitedDescendants) r.traits = kTrait;
    return r;
}

struct ShapeCase {
    const char* label;
    SourceShape shape;
    StepKind step;
    Estimate expected;
};

void PrintTo(const ShapeCase& c, std::ostream* out) { *out << c.label; }

class FromShape : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(FromShape, KeepsBytesAndLatencyAndPricesTheNodes) {
    const ShapeCase& c = GetParam();
    EXPECT_EQ(estimate_from_shape(c.shape, request_of(c.step)), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    MountEstimate, FromShape,
    ::testing::Values(
        ShapeCase{"child_by_its_level", shape({4, 9}, 13, 20, true, true, Range{100, 100}), StepKind::Child,
                  estimate({0, 4}, L, B, Range{100, 100}, 0)},
        ShapeCase{"child_without_levels_by_the_most", shape({}, 0, 20, false, true), StepKind::Child,
                  estimate({0, 20}, L, B, std::nullopt, 0)},
        ShapeCase{"named_child_within_its_level", shape({4}, 4, 20, true, false, std::nullopt, R),
                  StepKind::NamedChild, estimate({0, 4}, R, G, std::nullopt, 0)},
        ShapeCase{"all_levels_covered_reach_the_total", shape({4, 9}, 13, 13, true, true), StepKind::Descendants,
                  estimate({13, 13}, L, B, std::nullopt, 0)},
        ShapeCase{"all_levels_covered_without_a_most", shape({}, 13, kUnbounded, true, true),
                  StepKind::Descendants, estimate({13, kUnbounded}, L, B, std::nullopt, 0)},
        ShapeCase{"all_levels_not_covered", shape({}, 13, 50, false, true), StepKind::Descendants,
                  estimate({0, 50}, L, B, std::nullopt, 0)},
        ShapeCase{"a_name_keeps_only_the_most", shape({4, 9}, 13, 13, true, true), StepKind::NamedDescendants,
                  estimate({0, 13}, L, B, std::nullopt, 0)},
        ShapeCase{"a_value_test_is_not_counted", shape({4}, 4, 4, true, true), StepKind::TestedChild,
                  estimate({0, kUnbounded}, L, B, std::nullopt, 0)},
        ShapeCase{"a_trait_test_is_not_counted", shape({4}, 4, 4, true, true), StepKind::TraitedDescendants,
                  estimate({0, kUnbounded}, L, B, std::nullopt, 0)}),
    [](const ::testing::TestParamInfo<ShapeCase>& info) { return std::string(info.param.label); });

// ---- the estimate of an unopened source ----------------------------------------

using Shapes = std::map<std::vector<std::string>, SourceShape>;

// An estimator that knows the shapes of the given paths and counts how often it is asked.
SourceEstimator estimator_of(Shapes shapes, std::shared_ptr<int> asked = nullptr) {
    return [shapes = std::move(shapes), asked](std::span<const std::string> names,
                                               const StepRequest&) -> std::optional<SourceShape> {
        if (asked) ++*asked;
        const auto found = shapes.find(std::vector<std::string>(names.begin(), names.end()));
        if (found == shapes.end()) return std::nullopt;
        return found->second;
    };
}

const SourceShape kRoot = shape({2}, 0, 30, false, true, Range{64, 64});
const SourceShape kFound = shape({}, 0, 5, false, false, Range{8, 8}, R);

struct UnopenedCase {
    const char* label;
    Shapes shapes;
    std::vector<std::string> names;
    StepKind step;
    std::optional<Estimate> expected;
};

void PrintTo(const UnopenedCase& c, std::ostream* out) { *out << c.label; }

class Unopened : public ::testing::TestWithParam<UnopenedCase> {};

TEST_P(Unopened, AnswersFromTheEstimatorAlone) {
    const UnopenedCase& c = GetParam();
    EXPECT_EQ(estimate_unopened_source(estimator_of(c.shapes), c.names, request_of(c.step)), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    MountEstimate, Unopened,
    ::testing::Values(
        // A plain named child step.
        UnopenedCase{"known_child_is_exactly_one", {{{}, kRoot}, {{"a", "x"}, kFound}}, {"a"}, StepKind::NamedChild,
                     estimate({1, 1}, R, X, std::nullopt, 0)},
        UnopenedCase{"unknown_child_of_the_root_from_its_shape", {{{}, kRoot}}, {}, StepKind::NamedChild,
                     estimate({0, 2}, L, B, Range{64, 64}, 0)},
        UnopenedCase{"unknown_child_below_is_unbounded", {{{}, kRoot}}, {"a"}, StepKind::NamedChild,
                     estimate({0, kUnbounded}, L, B, std::nullopt, 0)},
        UnopenedCase{"unknown_child_without_a_root", {}, {}, StepKind::NamedChild, std::nullopt},
        // Any other step.
        UnopenedCase{"known_path_from_its_shape", {{{}, kRoot}, {{"a"}, kFound}}, {"a"}, StepKind::Descendants,
                     estimate({0, 5}, R, G, Range{8, 8}, 0)},
        UnopenedCase{"root_from_its_shape", {{{}, kRoot}}, {}, StepKind::Child,
                     estimate({0, 2}, L, B, Range{64, 64}, 0)},
        UnopenedCase{"unknown_path_is_unbounded", {{{}, kRoot}}, {"a", "b"}, StepKind::Descendants,
                     estimate({0, kUnbounded}, L, B, std::nullopt, 0)},
        UnopenedCase{"a_tested_child_is_no_plain_step", {{{}, kRoot}, {{"a", "x"}, kFound}}, {"a"},
                     StepKind::TestedChild, estimate({0, kUnbounded}, L, B, std::nullopt, 0)},
        UnopenedCase{"nothing_known", {}, {"a"}, StepKind::Child, std::nullopt}),
    [](const ::testing::TestParamInfo<UnopenedCase>& info) { return std::string(info.param.label); });

// ---- the mount's road -----------------------------------------------------------

BoxedAdapter json_source(std::string_view text) {
    std::expected<JsonAdapter, json::JsonError> adapter = parse_json(text);
    EXPECT_TRUE(adapter.has_value());
    return BoxedAdapter(std::make_unique<JsonAdapter>(std::move(*adapter)));
}

// A source that opens as the JSON text and counts its opens.
MountSource pending_json(std::string name, std::string text, Shapes shapes, std::shared_ptr<int> opens) {
    auto open = [text = std::move(text), opens]() -> std::expected<BoxedAdapter, std::string> {
        ++*opens;
        return json_source(text);
    };
    return unopened_source(name, name + ".json", std::move(open), estimator_of(std::move(shapes)));
}

MountAdapter mount_of(std::vector<MountSource> sources) {
    std::expected<MountAdapter, std::string> mount = MountAdapter::open(std::move(sources));
    EXPECT_TRUE(mount.has_value());
    return std::move(*mount);
}

TEST(MountRoad, ThreeUnopenedSourcesAnswerAtTheRootWithoutOpening) {
    auto opens = std::make_shared<int>(0);
    std::vector<MountSource> sources;
    for (const char* name : {"a", "b", "c"}) sources.push_back(pending_json(name, "{}", {{{}, kRoot}}, opens));
    const MountAdapter mount = mount_of(std::move(sources));
    EXPECT_EQ(mount.walk_path({}, request_of(StepKind::Child)), estimate({3, 3}, M, X, Range{0, 0}, 0));
    StepRequest named;
    named.name = "b";
    EXPECT_EQ(mount.walk_path({}, named), estimate({0, 1}, M, X, Range{0, 0}, 0));
    // Into the trees: each root's shape, plus the three roots themselves.
    EXPECT_EQ(mount.walk_path({}, request_of(StepKind::Descendants)),
              estimate({3, 93}, L, B, Range{192, 192}, 0));
    const std::vector<std::string> below{"b"};
    EXPECT_EQ(mount.walk_path(below, request_of(StepKind::Child)), estimate({0, 2}, L, B, Range{64, 64}, 0));
    EXPECT_EQ(mount.node_at_path(below, request_of(StepKind::Child)), std::nullopt);
    EXPECT_EQ(*opens, 0);
}

TEST(MountRoad, OpenSourcesAnswerForThemselvesAndUnknownNamesAreUnsupported) {
    auto opens = std::make_shared<int>(0);
    std::vector<MountSource> sources;
    sources.push_back(MountSource{"a", "a.json", json_source(R"({"x": [1, 2]})")});
    sources.push_back(pending_json("b", R"({"y": 1})", {{{}, kRoot}}, opens));
    const MountAdapter mount = mount_of(std::move(sources));
    const std::vector<std::string> a{"a"};
    EXPECT_EQ(mount.walk_path(a, request_of(StepKind::Child)),
              mount.sources()[0].adapter.walk_path({}, request_of(StepKind::Child)));
    const std::vector<std::string> nobody{"z"};
    EXPECT_EQ(mount.walk_path(nobody, request_of(StepKind::Child)), std::nullopt);
    EXPECT_EQ(*opens, 0);
}

TEST(MountRoad, OneSourceWithoutAnEstimateLeavesTheDescendantStepUnpriced) {
    auto opens = std::make_shared<int>(0);
    std::vector<MountSource> sources;
    sources.push_back(pending_json("a", "{}", {{{}, kRoot}}, opens));
    sources.push_back(pending_json("b", "{}", {}, opens));
    const MountAdapter mount = mount_of(std::move(sources));
    EXPECT_EQ(mount.walk_path({}, request_of(StepKind::Descendants)), std::nullopt);
    const std::vector<std::string> b{"b"};
    EXPECT_EQ(mount.walk_path(b, request_of(StepKind::Child)), std::nullopt);
}

TEST(MountRoad, ASourceOpensOnceWhenItsNodesAreFirstNeeded) {
    auto opens = std::make_shared<int>(0);
    std::vector<MountSource> sources;
    sources.push_back(pending_json("a", R"({"x": 1})", {{{}, kRoot}}, opens));
    sources.push_back(pending_json("b", R"({"y": 2})", {{{}, kRoot}}, opens));
    const MountAdapter mount = mount_of(std::move(sources));
    const std::vector<NodeId> a = mount.children_named(0, "a");
    ASSERT_EQ(a.size(), 1u);
    EXPECT_EQ(*opens, 1);
    EXPECT_FALSE(mount.sources()[0].pending);
    EXPECT_TRUE(mount.sources()[1].pending);
    const std::vector<NodeId> x = mount.children(a[0]);
    ASSERT_EQ(x.size(), 1u);
    EXPECT_EQ(mount.name(x[0]), "x");
    // Once open, the source prices its own steps.
    const std::vector<std::string> names{"a"};
    EXPECT_EQ(mount.walk_path(names, request_of(StepKind::Child)),
              mount.sources()[0].adapter.walk_path({}, request_of(StepKind::Child)));
    EXPECT_EQ(mount.children(0).size(), 2u);
    EXPECT_EQ(*opens, 2);
    EXPECT_EQ(mount.children(0).size(), 2u);
    EXPECT_EQ(*opens, 2);
}

TEST(MountRoad, AFailedOpenFailsEveryRunThatNeedsTheSource) {
    auto tries = std::make_shared<int>(0);
    std::vector<MountSource> sources;
    sources.push_back(MountSource{"a", "a.json", json_source("{}")});
    sources.push_back(unopened_source(
        "b", "b.json",
        [tries]() -> std::expected<BoxedAdapter, std::string> {
            ++*tries;
            return std::unexpected("reading b.json: gone");
        },
        estimator_of({{{}, kRoot}})));
    const MountAdapter mount = mount_of(std::move(sources));
    for (int run = 0; run < 2; ++run) {
        push_run_frame();
        const std::vector<NodeId> roots = mount.children(0);
        pop_run_frame();
        EXPECT_EQ(roots.size(), 2u);
        EXPECT_EQ(take_run_error(), "reading b.json: gone");
    }
    EXPECT_EQ(*tries, 1);
    push_run_frame();
    EXPECT_EQ(mount.children_named(0, "a").size(), 1u);
    pop_run_frame();
    EXPECT_EQ(take_run_error(), std::nullopt);
}

// ---- mounted files, opened now or when first needed ------------------------------

class MountedFiles : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() / ("tolvo-mount-estimate-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_ / "d");
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
    }
    void TearDown() override {
        std::filesystem::current_path(previous_);
        std::filesystem::remove_all(dir_);
    }
    static void write(const std::string& name, const std::string& text) { std::ofstream(name) << text; }

    std::filesystem::path dir_;
    std::filesystem::path previous_;
};

std::shared_ptr<MountAdapter> mounted(const std::vector<std::string>& targets, MountOpening opening) {
    std::expected<MountAdapter, std::string> mount = mount_targets(targets, OpenOptions{}, opening);
    EXPECT_TRUE(mount) << mount.error();
    if (!mount) return nullptr;
    return std::make_shared<MountAdapter>(std::move(*mount));
}

std::optional<Estimate> planned(const std::string& query, const Adapter& adapter) {
    std::expected<Query, TolvoError> parsed = parse_query_text(query);
    EXPECT_TRUE(parsed);
    if (!parsed) return std::nullopt;
    return estimate_plan(build_plan(*parsed, adapter));
}

std::expected<RunOutcome, TolvoError> run(const std::string& query, const std::shared_ptr<MountAdapter>& mount,
                                          const RunOptions& options = {}) {
    const MacroRunner runner = make_macro_runner();
    auto prepared = prepare_query(query, {}, mount, options, &runner);
    if (!prepared) return std::unexpected(std::move(prepared.error()));
    return execute_prepared(*prepared, *mount, options);
}

std::size_t reached(const std::string& query, const std::shared_ptr<MountAdapter>& mount) {
    std::expected<RunOutcome, TolvoError> outcome = run(query, mount);
    EXPECT_TRUE(outcome) << query << ": " << outcome.error().display();
    if (!outcome) return 0;
    const auto* nodes = std::get_if<std::vector<NodeId>>(&outcome->items);
    EXPECT_TRUE(nodes) << query;
    return nodes ? nodes->size() : 0;
}

TEST_F(MountedFiles, TheSameErrorsAreRaisedAtOnce) {
    write("a.json", "{}");
    for (MountOpening opening : {MountOpening::Now, MountOpening::OnFirstUse}) {
        const std::vector<std::string> missing{"a.json", "missing.json"};
        std::expected<MountAdapter, std::string> refused = mount_targets(missing, OpenOptions{}, opening);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error(), "reading missing.json: No such file or directory (os error 2)");
    }
}

TEST_F(MountedFiles, OnlyPlainFilesWaitToBeOpened) {
    write("a.json", R"({"x": 1})");
    write("d/inner.json", "{}");
    const std::shared_ptr<MountAdapter> mount = mounted({"a.json", "d"}, MountOpening::OnFirstUse);
    ASSERT_TRUE(mount);
    EXPECT_TRUE(mount->sources()[0].pending);
    EXPECT_FALSE(mount->sources()[1].pending);
    EXPECT_FALSE(mounted({"a.json", "d"}, MountOpening::Now)->sources()[0].pending);
}

TEST_F(MountedFiles, AnUnopenedFileIsPricedByItsSize) {
    const std::string text = R"({"x": [1, 2, 3]})";
    write("a.json", text);
    write("b.csv", "h\n1\n");
    write("c.yaml", "y: 1\n");
    const std::shared_ptr<MountAdapter> mount = mounted({"a.json", "b.csv", "c.yaml"}, MountOpening::OnFirstUse);
    ASSERT_TRUE(mount);
    const std::optional<Estimate> a = planned("/a/*", *mount);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->bytes, (Range{text.size(), text.size()}));
    EXPECT_EQ(a->nodes, (Range{0, kUnbounded}));
    EXPECT_EQ(a->confidence, Confidence::Bound);
    const std::optional<Estimate> all = planned("//*", *mount);
    ASSERT_TRUE(all);
    EXPECT_EQ(all->bytes, (Range{text.size() + 4 + 5, text.size() + 4 + 5}));
    // A byte budget below the file refuses before anything is read.
    RunOptions options;
    options.budget = Budget{std::nullopt, 10, std::nullopt, false};
    std::expected<RunOutcome, TolvoError> refused = run("/a/*", mount, options);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().display(), "refused: the plan estimates 16 bytes; the budget allows 10");
    EXPECT_TRUE(mount->sources()[0].pending);
    // Once read, the source prices its steps from what it holds.
    EXPECT_EQ(reached("/a/*", mount), 1u);
    EXPECT_FALSE(mount->sources()[0].pending);
    EXPECT_EQ(planned("/a/*", *mount), planned("/a/*", *mounted({"a.json", "b.csv", "c.yaml"}, MountOpening::Now)));
    EXPECT_TRUE(mount->sources()[1].pending);
}

TEST_F(MountedFiles, AFileThatCannotBeReadLaterFailsTheQuery) {
    write("a.json", "{}");
    write("b.json", "{}");
    const std::shared_ptr<MountAdapter> mount = mounted({"a.json", "b.json"}, MountOpening::OnFirstUse);
    ASSERT_TRUE(mount);
    write("b.json", "{");
    std::expected<RunOutcome, TolvoError> failed = run("/b/*", mount);
    ASSERT_FALSE(failed);
    std::expected<OpenedSource, OpenError> direct = open_source("b.json", OpenOptions{});
    ASSERT_FALSE(direct);
    EXPECT_NE(failed.error().display().find(direct.error().display()), std::string::npos)
        << failed.error().display();
}

struct MountShape {
    const char* label;
    std::vector<std::pair<std::string, std::string>> files;
};

void PrintTo(const MountShape& c, std::ostream* out) { *out << c.label; }

class PlanBounds : public MountedFiles, public ::testing::WithParamInterface<MountShape> {};

// Steps without brackets, whose answers are the nodes the steps visit.
const char* const kQueries[] = {"//*", "/*", "/a", "/a/*", "/a//*", "//x", "/*/*", "/x", "//x/*", "//y", "/*//*",
                                "/a/x", "/a/x/*"};

TEST_P(PlanBounds, HoldTheNodesReachedOpenedOrNot) {
    std::vector<std::string> targets;
    for (const auto& [name, text] : GetParam().files) {
        write(name, text);
        targets.push_back(name);
    }
    for (MountOpening opening : {MountOpening::Now, MountOpening::OnFirstUse}) {
        const std::shared_ptr<MountAdapter> mount = mounted(targets, opening);
        ASSERT_TRUE(mount);
        // Each query is priced twice on the deferred mount: before any source is read, and
        // after the query itself has read what it needs.
        for (const char* query : kQueries) {
            for (int round = 0; round < 2; ++round) {
                const std::optional<Estimate> estimate = planned(query, *mount);
                const std::uint64_t count = reached(query, mount);
                if (!estimate) continue;
                EXPECT_LE(estimate->nodes.first, count) << query << " round " << round;
                EXPECT_GE(estimate->nodes.second, count) << query << " round " << round;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    MountEstimate, PlanBounds,
    ::testing::Values(
        MountShape{"json_json_csv", {{"a.json", R"({"x": [1, 2]})"}, {"b.json", R"({"y": 1})"}, {"c.csv", "h\n1\n"}}},
        MountShape{"one_json_and_yaml", {{"a.json", R"({"x": {"x": [1, {"x": 2}]}})"}, {"b.yaml", "x: [1, 2]\n"}}},
        MountShape{"empty_sources", {{"a.json", "{}"}, {"b.csv", "h\n"}}},
        MountShape{"named_like_members", {{"x.json", R"({"x": 1})"}, {"y.csv", "x\n1\n2\n"}, {"a.toml", "x = 3\n"}}},
        MountShape{"lines_and_xml", {{"a.txt", "one\ntwo\n"}, {"b.xml", "<r><x/><x><y/></x></r>"}}}),
    [](const ::testing::TestParamInfo<MountShape>& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace tolvo
