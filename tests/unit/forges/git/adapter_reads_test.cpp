// A listing of the history told which properties the query reads asks git only for their fields,
// yet every property of every commit answers as it does without the list, the ones it left out
// read afterwards for all commits in one more run. The repository is made by `git` itself, and a
// `git` first on the search path logs each run.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include "core/value/text.h"
#include "exec/run/frame.h"
#include "forges/git/adapter.h"

namespace tolvo::git {
namespace {

namespace fs = std::filesystem;

// Dates fixed, so the ids are too: zones east and west, a merge, a second root merged in, a
// subject holding the record separator and a header-like line, an author name that is not UTF-8.
constexpr std::string_view kMakeRepo = R"sh(set -e
cd "$1"
export GIT_CONFIG_NOSYSTEM=1 GIT_CONFIG_GLOBAL=/dev/null HOME="$1" LC_ALL=C
export GIT_COMMITTER_NAME='Cy Kit' GIT_COMMITTER_EMAIL=cy@example.org GIT_AUTHOR_NAME='Eve Merge' GIT_AUTHOR_EMAIL=eve@example.org
at() { export GIT_AUTHOR_DATE="$1" GIT_COMMITTER_DATE="$1"; }
c() { GIT_AUTHOR_NAME="$1" GIT_AUTHOR_EMAIL="$2" git commit -q --allow-empty --cleanup=verbatim -m "$3"; }
git init -q -b main
echo one > a.txt; git add -A
at 2024-05-01T12:00:00+05:30; c 'Ann Lee' ann@example.org Start
mkdir src; echo x > src/x.c; git add -A
at 2024-05-02T09:00:00-08:00; c 'Bob Stone' bob@example.org "$(printf 'Grow\n\nA body.\n\n')"
git checkout -q -b side
echo s > side.txt; git add -A
at 2024-05-03T10:00:00+00:00; c 'Ann Lee' ann@example.org "$(printf 'Two\036commit 0000000000000000000000000000000000000000\nforged')"
git checkout -q main
echo two > a.txt; git add -A
at 2024-05-04T10:00:00+01:00; c "$(printf 'Caf\351 Owner')" cafe@example.org Main
at 2024-05-05T10:00:00+00:00; git merge -q --no-ff -m 'Merge side' side
git checkout -q --orphan other; git rm -rqf .; echo o > o.txt; git add -A
at 2024-05-06T10:00:00-03:00; c 'Dee Root' dee@example.org 'Other root'
git checkout -q -f main
at 2024-05-07T10:00:00+00:00; git merge -q --allow-unrelated-histories -m 'Merge other' other
git tag -a v1 -m release HEAD~1
)sh";

// Logs each run's arguments, fails the fill runs while the file `fail` is there, then runs git.
constexpr std::string_view kWrapper = R"sh(#!/bin/sh
echo "$*" >> "$LOG"
if [ -e "$FAIL" ]; then case " $* " in *" --no-walk=unsorted "*) echo 'no more' >&2; exit 1;; esac; fi
exec "$REAL" "$@"
)sh";

const std::vector<std::string> kProperties{"date",    "tree",    "hash",   "email",     "author",
                                           "parent",  "subject", "message", "changed", "committer"};

void write_file(const fs::path& path, std::string_view text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class GitReads : public testing::Test {
protected:
    static void SetUpTestSuite() {
        root_ = new fs::path(fs::temp_directory_path() / ("tolvo_git_reads." + std::to_string(::getpid())));
        fs::create_directories(*root_ / "repo");
        fs::create_directories(*root_ / "bin");
        write_file(*root_ / "make.sh", kMakeRepo);
        const std::string make = "sh '" + (*root_ / "make.sh").string() + "' '" + (*root_ / "repo").string() + "' > '" +
                                 (*root_ / "make.log").string() + "' 2>&1";
        ASSERT_EQ(std::system(make.c_str()), 0);
        // The real git, found before the logging one goes first on the search path.
        std::string real;
        if (FILE* pipe = popen("command -v git", "r")) {
            char line[4096];
            if (std::fgets(line, sizeof line, pipe) != nullptr) real = line;
            pclose(pipe);
        }
        while (!real.empty() && real.back() == '\n') real.pop_back();
        ASSERT_FALSE(real.empty());
        const fs::path wrapper = *root_ / "bin" / "git";
        write_file(wrapper, kWrapper);
        fs::permissions(wrapper, fs::perms::owner_all);
        saved_path_ = new std::string(std::getenv("PATH") ? std::getenv("PATH") : "");
        ::setenv("REAL", real.c_str(), 1);
        ::setenv("LOG", (*root_ / "runs.log").c_str(), 1);
        ::setenv("FAIL", (*root_ / "fail").c_str(), 1);
        ::setenv("PATH", ((*root_ / "bin").string() + ":" + *saved_path_).c_str(), 1);
    }

    static void TearDownTestSuite() {
        ::setenv("PATH", saved_path_->c_str(), 1);
        fs::remove_all(*root_);
        delete root_;
        delete saved_path_;
    }

    void SetUp() override {
        push_run_frame();
        fs::remove(*root_ / "runs.log");
        fs::remove(*root_ / "fail");
    }
    void TearDown() override { pop_run_frame(); }

    static GitAdapter open() {
        std::expected<GitAdapter, GitError> adapter = GitAdapter::open((*root_ / "repo").string(), DecodeOptions{});
        EXPECT_TRUE(adapter) << adapter.error().display();
        return std::move(*adapter);
    }

    // The runs logged since the test began whose arguments hold `part`.
    static std::vector<std::string> runs(std::string_view part) {
        std::vector<std::string> out;
        std::istringstream lines(read_file(*root_ / "runs.log"));
        for (std::string line; std::getline(lines, line);)
            if (line.find(part) != std::string::npos) out.push_back(line);
        return out;
    }

    static fs::path* root_;
    static std::string* saved_path_;
};

fs::path* GitReads::root_ = nullptr;
std::string* GitReads::saved_path_ = nullptr;

// The failure the run so far recorded; a new run goes on.
std::optional<std::string> run_error() {
    pop_run_frame();
    std::optional<std::string> failure = take_run_error();
    push_run_frame();
    return failure;
}

std::string names(const Adapter& adapter, const std::vector<NodeId>& nodes) {
    std::string out;
    for (const NodeId node : nodes) out += " " + adapter.name(node).value_or("?");
    return out;
}

std::string names(const Adapter& adapter, const std::vector<Link>& links) {
    std::string out;
    for (const Link& link : links) out += " " + link.label + ":" + adapter.name(link.node).value_or("?");
    return out;
}

// Everything a query may read of a commit, one line.
std::string shown(const GitAdapter& adapter, NodeId node) {
    std::string out = adapter.name(node).value_or("?");
    for (const std::string& key : kProperties) {
        const std::optional<Value> value = adapter.property(node, key);
        out += " | " + key + "=" + (value ? value_literal(*value) : "-");
    }
    const std::optional<Value> parents = adapter.metadata(node, "n-parents");
    out += " | n-parents=" + (parents ? value_literal(*parents) : "-");
    out += " | links" + names(adapter, adapter.links(node));
    out += " | backlinks" + names(adapter, adapter.backlinks(node));
    const NodeIdentity identity = adapter.node_identity(node);
    out += " | instant=" + (identity.instant ? value_literal(Value::make_instant(*identity.instant)) : "-");
    out += " | tree" + names(adapter, adapter.children(node));
    return out;
}

std::string shown(const GitAdapter& adapter, const std::vector<NodeId>& nodes) {
    std::string out;
    for (const NodeId node : nodes) out += shown(adapter, node) + "\n";
    return out;
}

std::vector<NodeId> candidates(const std::optional<StepCandidates>& answer) {
    std::vector<NodeId> out;
    if (answer)
        for (const Candidate& candidate : answer->candidates) out.push_back(candidate.first);
    return out;
}

// What a listing asks git for each commit: the placeholders of its format, in order.
std::string placeholders(const std::string& run) {
    const std::size_t at = run.find("--format=");
    if (at == std::string::npos) return "?";
    std::string out;
    for (std::size_t i = at; i < run.size() && run[i] != ' '; ++i)
        if (run[i] == '%' && i + 1 < run.size() && run[i + 1] != 'x') {
            out += out.empty() ? "" : " ";
            out += run.substr(i, run[i + 1] == 'a' || run[i + 1] == 'c' ? 3 : 2);
        }
    return out;
}

struct ReadsCase {
    const char* name;
    std::vector<std::string> reads;
    const char* asked;  // the placeholders the listing asks
    std::size_t fills;  // the runs that read what it left out, when every property is read after
};

void PrintTo(const ReadsCase& c, std::ostream* out) { *out << c.name; }

class GitReadsRows : public GitReads, public testing::WithParamInterface<ReadsCase> {};

TEST_P(GitReadsRows, EveryPropertyAnswersAsWithoutTheList) {
    const ReadsCase& c = GetParam();
    std::string expected;
    {
        const GitAdapter whole = open();
        const std::vector<NodeId> listed = whole.children(kCommitsNode);
        ASSERT_EQ(listed.size(), 7U);
        expected = shown(whole, listed);
    }
    ASSERT_FALSE(run_error());
    fs::remove(*root_ / "runs.log");
    const GitAdapter told = open();
    StepRequest request;
    request.reads = c.reads;
    const std::vector<NodeId> found = candidates(told.children_for_step(kCommitsNode, request));
    const std::vector<std::string> listings = runs(" rev-list --encoding=UTF-8 --all ");
    ASSERT_EQ(listings.size(), 1U);
    EXPECT_EQ(placeholders(listings[0]), c.asked);
    // The step's nodes are the listing's: a later step over the commits lists them again from it.
    EXPECT_EQ(told.children(kCommitsNode), found);
    EXPECT_EQ(shown(told, found), expected);
    EXPECT_FALSE(run_error());
    std::size_t fills = 0;
    for (const std::string& run : runs(" --no-walk=unsorted "))
        if (run.find("%B%x00") == std::string::npos) ++fills;
    EXPECT_EQ(fills, c.fills);
    EXPECT_EQ(runs(" rev-list --encoding=UTF-8 --all ").size(), 1U);
    EXPECT_TRUE(runs(" rev-list --no-walk ").empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GitReadsRows,
    testing::Values(
        ReadsCase{"HashOnly", {"hash"}, "", 1},
        ReadsCase{"Nothing", {}, "", 1},
        ReadsCase{"AuthorAndDate", {"hash", "author", "date"}, "%an %at %ad", 1},
        // A subject holding the record separator is the last field asked.
        ReadsCase{"Subject", {"subject"}, "%s", 1},
        ReadsCase{"Parent", {"parent", "committer"}, "%cn %P", 1},
        // A count of the parents reads them as the parent does.
        ReadsCase{"ParentCount", {"n-parents", "hash"}, "%P", 1},
        ReadsCase{"TextsAndTree", {"email", "tree", "subject"}, "%ae %s %T", 1},
        // The message, the changes and names of nothing are read apart or not at all.
        ReadsCase{"MessageAndChanges", {"message", "changed", "nothing"}, "", 1},
        ReadsCase{"Every", kProperties, "%an %ae %at %cn %s %T %P %ad", 0}),
    [](const testing::TestParamInfo<ReadsCase>& info) { return std::string(info.param.name); });

// A leading pick told what it reads reads those fields of the commits it keeps; listed whole
// afterwards, the history answers every field of them.
TEST_F(GitReads, ALeadingPickThenTheWholeHistory) {
    std::string expected;
    {
        const GitAdapter whole = open();
        expected = shown(whole, whole.children(kCommitsNode));
    }
    fs::remove(*root_ / "runs.log");
    const GitAdapter told = open();
    StepRequest request;
    request.leading = 3;
    request.reads = std::vector<std::string>{"subject"};
    const std::vector<NodeId> first = candidates(told.children_for_step(kCommitsNode, request));
    ASSERT_EQ(first.size(), 3U);
    const std::vector<std::string> listings = runs(" rev-list --encoding=UTF-8 --all ");
    ASSERT_EQ(listings.size(), 1U);
    EXPECT_NE(listings[0].find("--max-count=3"), std::string::npos);
    EXPECT_EQ(placeholders(listings[0]), "%s");
    std::string subjects;
    for (const NodeId node : first) subjects += value_literal(*told.property(node, "subject")) + " ";
    EXPECT_EQ(subjects, "\"Merge other\" \"Other root\" \"Merge side\" ");
    EXPECT_EQ(shown(told, told.children(kCommitsNode)), expected);
    EXPECT_FALSE(run_error());
}

// The children of a commit, asked before anything else, come from every commit's parents, which
// the listing did not ask.
TEST_F(GitReads, ChildrenAskedFirstReadTheParents) {
    const GitAdapter told = open();
    StepRequest request;
    request.reads = std::vector<std::string>{"hash"};
    const std::vector<NodeId> found = candidates(told.children_for_step(kCommitsNode, request));
    ASSERT_EQ(found.size(), 7U);
    // The root commit's child, and the second root's (the newest commit).
    EXPECT_EQ(names(told, told.backlinks(found[6])), " parent:" + *told.name(found[5]));
    EXPECT_EQ(names(told, told.backlinks(found[1])), " parent:" + *told.name(found[0]));
    EXPECT_EQ(runs(" --no-walk=unsorted ").size(), 1U);
    EXPECT_FALSE(run_error());
}

// A read of a field the listing left out while git fails answers nothing and fails the run,
// never an empty text; the next run asks again.
TEST_F(GitReads, AFailedReadOfTheRestIsAskedAgain) {
    std::string expected;
    {
        const GitAdapter whole = open();
        const std::vector<NodeId> listed = whole.children(kCommitsNode);
        expected = value_literal(*whole.property(listed[0], "author"));
    }
    const GitAdapter told = open();
    StepRequest request;
    request.reads = std::vector<std::string>{"hash"};
    const std::vector<NodeId> found = candidates(told.children_for_step(kCommitsNode, request));
    ASSERT_FALSE(found.empty());
    write_file(*root_ / "fail", "");
    EXPECT_FALSE(told.property(found[0], "author"));
    EXPECT_TRUE(told.backlinks(found.back()).empty());
    const std::optional<std::string> failure = run_error();
    ASSERT_TRUE(failure);
    EXPECT_EQ(*failure, "git: no more");
    fs::remove(*root_ / "fail");
    ASSERT_TRUE(told.property(found[0], "author"));
    EXPECT_EQ(value_literal(*told.property(found[0], "author")), expected);
    EXPECT_EQ(names(told, told.backlinks(found.back())), " parent:" + *told.name(found[found.size() - 2]));
    EXPECT_FALSE(run_error());
}

// A tree read whole numbers its entries as a walk goes through it, whichever road read it: files
// after a folder among the top's entries come after what the folder holds.
TEST_F(GitReads, AWholeTreeIsNumberedInTheOrderAWalkMeetsIt) {
    const fs::path order = *root_ / "order";
    fs::create_directories(order);
    write_file(*root_ / "order.sh", R"sh(set -e
cd "$1"
export GIT_CONFIG_NOSYSTEM=1 GIT_CONFIG_GLOBAL=/dev/null HOME="$1" GIT_AUTHOR_DATE=2024-05-01T00:00:00+00:00
export GIT_COMMITTER_DATE=2024-05-01T00:00:00+00:00 GIT_AUTHOR_NAME=A GIT_AUTHOR_EMAIL=a@example.org
export GIT_COMMITTER_NAME=C GIT_COMMITTER_EMAIL=c@example.org
git init -q -b main
mkdir -p b d/e g
echo 1 > b/x; echo 2 > c.txt; echo 3 > d/e/y; echo 4 > d/z; echo 5 > f.txt; echo 7 > i.txt
# More folders than are counted before a tree is listed: the tree is taken as large.
for n in $(seq -w 0 64); do mkdir g/$n; echo $n > g/$n/h; done
git add -A; git commit -q -m one
# Objects no commit reaches: a repository that holds this many may have trees worth listing in
# several runs at once.
seq 0 19999 | awk '{ printf "blob\ndata 6\n%06d\n", $1 }' | git fast-import --quiet
)sh");
    const std::string make = "sh '" + (*root_ / "order.sh").string() + "' '" + order.string() + "' > /dev/null 2>&1";
    ASSERT_EQ(std::system(make.c_str()), 0);
    std::vector<std::string> walk{"b", "b/x", "c.txt", "d", "d/e", "d/e/y", "d/z", "f.txt", "g"};
    for (int n = 0; n <= 64; ++n) {
        const std::string folder = "g/" + std::string(n < 10 ? "0" : "") + std::to_string(n);
        walk.push_back(folder);
        walk.push_back(folder + "/h");
    }
    walk.emplace_back("i.txt");
    // The commit's tree by the commit, in several runs at once; by its tree once its record is read.
    for (const bool record_first : {false, true}) {
        std::expected<GitAdapter, GitError> opened = GitAdapter::open(order.string(), DecodeOptions{});
        ASSERT_TRUE(opened) << opened.error().display();
        const GitAdapter& adapter = *opened;
        const std::vector<NodeId> head = adapter.children_named(kCommitsNode, "HEAD");
        ASSERT_EQ(head.size(), 1U);
        if (record_first) {
            ASSERT_TRUE(adapter.property(head[0], "subject"));
        }
        adapter.prefetch_subtree(head[0], nullptr);
        std::vector<std::string> met;
        std::vector<NodeId> ids;
        auto visit = [&](auto& self, NodeId node, const std::string& path) -> void {
            for (const NodeId child : adapter.children(node)) {
                const std::string at = (path.empty() ? "" : path + "/") + *adapter.name(child);
                met.push_back(at);
                ids.push_back(child);
                self(self, child, at);
            }
        };
        visit(visit, head[0], "");
        EXPECT_EQ(met, walk) << record_first;
        EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end())) << record_first;
        // By the commit: its three top folders at once, its top read as it was counted.
        EXPECT_EQ(runs(" ls-tree ").size(), record_first ? 1U : 3U) << record_first;
        // Whether to list a commit's tree in several runs at once is told by the repository's
        // objects counted from its files, with no run of git.
        EXPECT_EQ(runs(" count-objects ").size(), 0U) << record_first;
        fs::remove(*root_ / "runs.log");
    }
    EXPECT_FALSE(run_error());
}

}  // namespace
}  // namespace tolvo::git
