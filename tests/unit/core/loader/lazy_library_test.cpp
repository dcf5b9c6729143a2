// A library opened on first use: its functions are found and called, and a library or function
// that is not there fails with a message that names it and the package that ships it.

#include <gtest/gtest.h>

#include <string>
#include <zlib.h>

#include "core/loader/lazy_library.h"

namespace tolvo {
namespace {

constexpr LazyLibrary kZlib{"libz.so.1", "zlib1g"};
constexpr LazyLibrary kAbsent{"libtolvo-absent-test.so.9", "tolvo-absent-test"};

TEST(LazyLibrary, FindsAndCallsTheLibrarysFunction) {
    auto version = reinterpret_cast<const char* (*)()>(lazy_function(kZlib, "zlibVersion"));
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(std::string(version()), std::string(zlibVersion()));
    // Asked again, the library is opened once and the same function found.
    EXPECT_EQ(reinterpret_cast<void*>(version), lazy_function(kZlib, "zlibVersion"));
}

struct Failing {
    const char* label;
    LazyLibrary library;
    const char* function;
    std::string message;
};

class LazyLibraryFailure : public ::testing::TestWithParam<Failing> {};

TEST_P(LazyLibraryFailure, NamesTheLibraryAndThePackage) {
    const Failing& c = GetParam();
    try {
        lazy_function(c.library, c.function);
        ADD_FAILURE() << c.label << ": no failure";
    } catch (const MissingLibrary& e) {
        const std::string what = e.what();
        EXPECT_EQ(what.substr(0, c.message.size()), c.message) << what;
    }
    // A second call fails the same way.
    EXPECT_THROW(lazy_function(c.library, c.function), MissingLibrary) << c.label;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LazyLibraryFailure,
    ::testing::Values(
        Failing{"absent_library", kAbsent, "anything",
                "the shared library libtolvo-absent-test.so.9 (package tolvo-absent-test) cannot be loaded: "},
        Failing{"absent_function", kZlib, "tolvo_no_such_function",
                "the shared library libz.so.1 (package zlib1g) has no function tolvo_no_such_function"}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace tolvo
