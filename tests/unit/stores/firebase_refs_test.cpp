// Reference fields of a Firebase database, which only a refs file names (the
// Python binding sets none), against the loopback fake
// tests/fakes/firebase_rest.py: the document's parse, the open through the
// dispatcher, links, resolution and containers.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "open/dispatch.h"
#include "stores/firebase/target.h"

namespace tolvo {
namespace {

struct RefsCase {
    const char* document;
    const char* error;  // empty: parses
};

class RefsDocument : public ::testing::TestWithParam<RefsCase> {};

TEST_P(RefsDocument, ParsesOrSaysWhy) {
    const std::expected<firebase::FirebaseRefs, firebase::FirebaseError> refs =
        firebase::parse_refs_document(GetParam().document);
    if (*GetParam().error == '\0') {
        ASSERT_TRUE(refs.has_value()) << refs.error().display();
        return;
    }
    ASSERT_FALSE(refs.has_value());
    EXPECT_EQ(refs.error().display().substr(0, std::string(GetParam().error).size()), GetParam().error);
}

constexpr const char* kShape = "firebase: refs document: expected {\"refs\": {\"field\": \"container\"}}";

INSTANTIATE_TEST_SUITE_P(
    Cases, RefsDocument,
    ::testing::Values(RefsCase{R"({"refs": {"owner": "users", "members/*": "users"}, "note": 1})", ""},
                      RefsCase{R"({"refs": {}})", ""}, RefsCase{"{}", kShape}, RefsCase{R"({"refs": []})", kShape},
                      RefsCase{R"({"refs": "users"})", kShape}, RefsCase{"[1]", kShape},
                      RefsCase{R"({"refs": {"owner": 1}})", "firebase: refs document: 'owner' target must be a string"},
                      RefsCase{"{\"refs\": {}} x", "firebase: refs document: "},
                      RefsCase{"not json", "firebase: refs document: "}));

TEST(RefsDocument, ALaterFieldOfOneNameWins) {
    const auto refs = firebase::parse_refs_document(R"({"refs": {"owner": "people", "owner": "users"}})");
    ASSERT_TRUE(refs.has_value());
    EXPECT_EQ(refs->at("owner"), "users");
}

// The fake as a child process, stopped and waited for at the end.
class FirebaseFake : public ::testing::Test {
protected:
    void SetUp() override {
        int out[2];
        ASSERT_EQ(pipe(out), 0);
        const std::string fake = std::string(TOLVO_FIXTURES) + "/../fakes/firebase_rest.py";
        const std::string fixture = std::string(TOLVO_FIXTURES) + "/stores/firebase.json";
        pid_ = fork();
        ASSERT_GE(pid_, 0);
        if (pid_ == 0) {
            dup2(out[1], 1);
            close(out[0]);
            close(out[1]);
            execl("/usr/bin/python3", "python3", fake.c_str(), fixture.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(out[1]);
        FILE* stream = fdopen(out[0], "r");
        char line[32] = {};
        ASSERT_NE(fgets(line, sizeof line, stream), nullptr);
        fclose(stream);
        const std::string port = std::string(line).substr(0, std::string(line).find('\n'));
        setenv("FIREBASE_DATABASE_EMULATOR_HOST", ("127.0.0.1:" + port).c_str(), 1);
        refs_ = ::testing::TempDir() + "firebase_refs.json";
    }

    void TearDown() override {
        unsetenv("FIREBASE_DATABASE_EMULATOR_HOST");
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        std::remove(refs_.c_str());
    }

    std::expected<OpenedSource, OpenError> open_with_refs(const std::string& document) {
        std::ofstream(refs_) << document;
        OpenOptions options;
        options.refs = refs_;
        return open_source("firebase://db.example/app?auth=TOKEN", options);
    }

    pid_t pid_ = -1;
    std::string refs_;
};

NodeId step(const Adapter& adapter, NodeId node, std::string_view name) {
    const std::vector<NodeId> found = adapter.children_named(node, name);
    EXPECT_EQ(found.size(), 1U) << name;
    return found.empty() ? 0 : found.front();
}

TEST_F(FirebaseFake, LinksFollowTheRefsByFieldName) {
    auto opened = open_with_refs(R"({"refs": {"owner": "users", "members/*": "users", "yes": "users",
                                              "num": "users", "title": "posts"}})");
    ASSERT_TRUE(opened.has_value()) << opened.error().display();
    const Adapter& db = opened->adapter;
    const NodeId posts = step(db, 0, "posts");
    const NodeId p1 = step(db, posts, "p1");
    std::vector<std::string> links;
    for (const Link& link : db.links(p1)) links.push_back(link.label + " " + opened->locator(link.node));
    // By field name; a list member or a target that holds null gives no link.
    EXPECT_EQ(links, (std::vector<std::string>{"members /users/alice", "members /users/bob", "num /users/42",
                                                "owner /users/alice", "yes /users/true"}));
    // A target is the node the container lists.
    EXPECT_EQ(db.links(p1)[0].node, step(db, step(db, 0, "users"), "alice"));
    EXPECT_EQ(db.resolve(p1, "owner", std::nullopt), db.links(p1)[0].node);
    EXPECT_EQ(db.resolve(p1, "owner", std::string_view("posts")), std::nullopt);
    EXPECT_EQ(db.resolve(p1, "missing", std::nullopt), std::nullopt);
    // A list field is no plain one: it resolves only asked with its "/*".
    EXPECT_EQ(db.resolve(p1, "members", std::nullopt), std::nullopt);
    const NodeId p2 = step(db, posts, "p2");
    EXPECT_EQ(db.resolve(p2, "owner", std::nullopt), std::nullopt);
    EXPECT_EQ(db.links(p2).size(), 1U);  // members holds the object {"x": "bob"}
    EXPECT_EQ(db.reference_label(db.links(p1)[0].node), std::optional<std::string>("users"));
    EXPECT_EQ(db.reference_label(posts), std::nullopt);
    EXPECT_EQ(db.reference_label(0), std::nullopt);
}

TEST_F(FirebaseFake, KeysNoRequestCanNameAreAbsent) {
    auto opened = open_with_refs(R"({"refs": {}})");
    ASSERT_TRUE(opened.has_value()) << opened.error().display();
    const Adapter& db = opened->adapter;
    const NodeId users = step(db, 0, "users");
    for (const char* key : {".", "..", ""}) {
        EXPECT_EQ(db.property(users, key), std::nullopt) << key;
        EXPECT_TRUE(db.children_named(users, key).empty()) << key;
    }
    EXPECT_TRUE(db.links(users).empty());
}

TEST_F(FirebaseFake, ABadRefsFileFailsTheOpen) {
    const auto bad = open_with_refs(R"({"refs": {"owner": 1}})");
    ASSERT_FALSE(bad.has_value());
    EXPECT_EQ(bad.error().display(), "parsing refs: firebase: refs document: 'owner' target must be a string");
    OpenOptions options;
    options.refs = refs_ + ".missing";
    const auto missing = open_source("firebase://db.example/app", options);
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().display().rfind("reading refs file ", 0), 0U) << missing.error().display();
}

}  // namespace
}  // namespace tolvo
