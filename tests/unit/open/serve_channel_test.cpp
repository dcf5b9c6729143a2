#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <signal.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include "exec/run/frame.h"
#include "open/serve/adapter.h"
#include "open/serve/channel.h"

namespace tolvo {
namespace {

std::string child_command(std::string_view mode, std::string_view extra = {}) {
    std::string command = "python3 " TOLVO_FIXTURES "/serve_child.py ";
    command += mode;
    if (!extra.empty()) command += " " + std::string(extra);
    return command;
}

std::unique_ptr<ServeChannel> open_child(std::string_view mode, const ServeLimits& limits = {},
                                         std::string_view extra = {}) {
    std::expected<std::unique_ptr<ServeChannel>, ServeError> channel =
        ServeChannel::open(child_command(mode, extra), limits);
    EXPECT_TRUE(channel.has_value()) << (channel ? "" : channel.error().text());
    return channel ? std::move(*channel) : nullptr;
}

ServeRequest request(const char* op, std::optional<NodeId> node = std::nullopt) {
    ServeRequest r = ServeRequest::object();
    r["op"] = op;
    if (node) r["node"] = *node;
    return r;
}

bool is_gone(pid_t pid) { return ::waitpid(pid, nullptr, WNOHANG) < 0 && errno == ECHILD; }

TEST(ServeChannel, AnEndlessLineMeetsTheByteLimit) {
    ServeLimits limits;
    limits.reply_bytes = 100'000;
    std::expected<std::unique_ptr<ServeChannel>, ServeError> opened =
        ServeChannel::open(child_command("endless"), limits);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().text(), "serve: reply longer than 100000 bytes");
}

TEST(ServeChannel, ASilentChildMeetsTheTimeLimit) {
    ServeLimits limits;
    limits.reply_time = std::chrono::milliseconds(300);
    std::expected<std::unique_ptr<ServeChannel>, ServeError> opened =
        ServeChannel::open(child_command("silent"), limits);
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().text(), "serve: no reply within 300 ms");
}

TEST(ServeChannel, RepeatsComeFromTheCache) {
    const std::string log = ::testing::TempDir() + "serve-log-" + std::to_string(::getpid());
    std::remove(log.c_str());
    std::unique_ptr<ServeChannel> channel = open_child("serve", {}, "log=" + log);
    ASSERT_TRUE(channel);
    EXPECT_FALSE(channel->frame_mode());
    EXPECT_EQ(compact_json(*channel->call(request("children", 1))), R"({"nodes":[3,4]})");
    EXPECT_EQ(compact_json(*channel->call(request("children", 1))), R"({"nodes":[3,4]})");
    // An "error" reply is the failure of that exchange only, and is asked again.
    ServeRequest failing = request("metadata", 3);
    failing["name"] = "fail";
    for (int i = 0; i < 2; ++i) EXPECT_EQ(channel->call(failing).error().text(), "serve: no metadata");
    EXPECT_TRUE(channel->child());
    // A child that has ended (the shell and the program it runs) still answers what it answered before.
    const pid_t pid = *channel->child();
    ::kill(-pid, SIGKILL);
    EXPECT_TRUE(channel->call(request("children", 1)));
    std::expected<ServeReply, ServeError> fresh = channel->call(request("children", 6));
    ASSERT_FALSE(fresh);
    EXPECT_TRUE(fresh.error().message == "server closed the stream" || fresh.error().kind == ServeError::Kind::Io)
        << fresh.error().message;
    EXPECT_TRUE(is_gone(pid));
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    const std::string fail = "{\"op\":\"metadata\",\"node\":3,\"name\":\"fail\"}\n";
    EXPECT_EQ(text.str(), "{\"op\":\"hello\",\"typed\":true}\n{\"op\":\"children\",\"node\":1}\n" + fail + fail);
    std::remove(log.c_str());
}

TEST(ServeChannel, FramesAreAgreedAndCarryTheSameReplies) {
    std::unique_ptr<ServeChannel> framed = open_child("musp");
    std::unique_ptr<ServeChannel> plain = open_child("musp-nok");
    ASSERT_TRUE(framed && plain);
    EXPECT_TRUE(framed->frame_mode());
    EXPECT_FALSE(plain->frame_mode());
    for (NodeId node : {0, 3, 6}) {
        for (const char* op : {"children", "properties", "name", "links"})
            EXPECT_EQ(compact_json(*framed->call(request(op, node))), compact_json(*plain->call(request(op, node))))
                << op << " " << node;
    }
}

TEST(ServeChannel, AFailureEndsTheChild) {
    std::unique_ptr<ServeChannel> channel = open_child("garbage");
    ASSERT_TRUE(channel);
    const pid_t pid = *channel->child();
    EXPECT_EQ(compact_json(*channel->call(request("name", 3))), R"({"name":"web"})");
    std::expected<ServeReply, ServeError> bad = channel->call(request("children", 0));
    ASSERT_FALSE(bad);
    EXPECT_TRUE(bad.error().message.starts_with("bad message: ")) << bad.error().message;
    EXPECT_FALSE(channel->child());
    EXPECT_TRUE(is_gone(pid));
    EXPECT_EQ(channel->call(request("name", 4)).error().message, bad.error().message);
    EXPECT_TRUE(channel->call(request("name", 3)));
}

TEST(ServeAdapter, DropKillsAndWaits) {
    std::expected<ServeAdapter, ServeError> adapter = ServeAdapter::open(child_command("serve"));
    ASSERT_TRUE(adapter);
    EXPECT_EQ(adapter->children(adapter->root()), (std::vector<NodeId>{1, 2, 6}));
    EXPECT_EQ(adapter->children(6), (std::vector<NodeId>{3, 5}));
    EXPECT_EQ(adapter->name(0), std::nullopt);
    EXPECT_EQ(adapter->locator(3), "#3");
    EXPECT_EQ(adapter->child_host(9), 9u);
    EXPECT_EQ(adapter->links(3), (std::vector<Link>{{"peer", 4}}));
    EXPECT_EQ(adapter->property(3, "none"), std::nullopt);
    const PropertyList properties = adapter->properties(3);
    ASSERT_EQ(properties.size(), 7u);
    EXPECT_TRUE(properties.back().second.is_null());
    // The program runs under the shell, the one child, which is waited for.
    const std::optional<Value> shell = adapter->property(2, "ppid");
    ASSERT_TRUE(shell);
    EXPECT_FALSE(is_gone(static_cast<pid_t>(shell->as_int())));
    { ServeAdapter gone = std::move(*adapter); }
    EXPECT_TRUE(is_gone(static_cast<pid_t>(shell->as_int())));
}

TEST(ServeAdapter, AFailedExchangeFailsTheRun) {
    std::expected<ServeAdapter, ServeError> adapter = ServeAdapter::open(child_command("die"));
    ASSERT_TRUE(adapter);
    push_run_frame();
    EXPECT_TRUE(adapter->children(0).empty());
    pop_run_frame();
    EXPECT_EQ(take_run_error(), "serve: server closed the stream");
}

}  // namespace
}  // namespace tolvo
