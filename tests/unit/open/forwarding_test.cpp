// Every wrapping adapter hands every operation of the contract on: a plain forwarder
// (the base of the shared, boxed and encoded forms) all of them, and the routers (a
// composition, a mount) each one but those named below with the reason it keeps the default.
// An operation added to the contract fails this check until each wrapper forwards it or says
// why not, so a wrapper can no longer drop a source's road without a word.

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace tolvo::forwarding_test {
namespace {

std::string source_text(const std::string& relative) {
    std::ifstream in(std::string(TOLVO_FIXTURES) + "/../../src/" + relative);
    EXPECT_TRUE(in) << relative;
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The part of a header from the class's head to the end of its body.
std::string class_body(const std::string& text, const std::string& head) {
    const std::size_t from = text.find(head);
    EXPECT_NE(from, std::string::npos) << head;
    if (from == std::string::npos) return {};
    return text.substr(from, text.find("\n};", from) - from);
}

std::set<std::string> names_matching(const std::string& text, const std::regex& pattern) {
    std::set<std::string> out;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern); it != std::sregex_iterator(); ++it)
        out.insert((*it)[1].str());
    return out;
}

std::set<std::string> contract_operations() {
    const std::string body = class_body(source_text("core/adapter/adapter.h"), "class Adapter {");
    std::set<std::string> names = names_matching(body, std::regex(R"(virtual[^;{(]*?\b(\w+)\()"));
    names.erase("Adapter");
    return names;
}

std::set<std::string> overridden(const std::string& header, const std::string& head) {
    const std::string body = class_body(source_text(header), head);
    return names_matching(body, std::regex(R"(\b(\w+)\([^;{]*?\)\s*const\s*override)"));
}

struct Wrapper {
    const char* header;
    const char* head;
    // The operations it leaves to the contract's default, which reads through the ones it routes.
    std::set<std::string> defaults;
};

TEST(Forwarding, EveryWrapperHandsOnEveryOperation) {
    const std::set<std::string> contract = contract_operations();
    ASSERT_GT(contract.size(), 40u) << "the contract's operations were not found";
    const Wrapper wrappers[] = {
        {"core/adapter/holding.h", "class ForwardingAdapter : public Adapter {", {}},
        // A list of nodes may span several documents: no one of them keeps their classes.
        {"open/compose/compose.h", "class ComposeAdapter final : public Adapter {", {"property_classes"}},
        // The same, and the mount level's own names are its sources', which `name` gives; a
        // prefetch of nodes of several sources is a hint the default does without.
        {"open/mount/adapter.h", "class MountAdapter final : public Adapter {",
         {"property_classes", "append_name", "prefetch_properties"}},
    };
    for (const Wrapper& wrapper : wrappers) {
        const std::set<std::string> handed = overridden(wrapper.header, wrapper.head);
        for (const std::string& operation : contract) {
            const bool forwarded = handed.contains(operation);
            const bool left = wrapper.defaults.contains(operation);
            EXPECT_TRUE(forwarded || left) << wrapper.header << " does not hand on " << operation;
            EXPECT_FALSE(forwarded && left) << wrapper.header << " hands on " << operation
                                            << ", which it is said to leave to the default";
        }
        for (const std::string& operation : wrapper.defaults)
            EXPECT_TRUE(contract.contains(operation)) << operation << " is no operation of the contract";
    }
}

}  // namespace
}  // namespace tolvo::forwarding_test
