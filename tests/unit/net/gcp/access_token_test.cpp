#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "net/gcp/access_token.h"

namespace tolvo::gcp {
namespace {

namespace fs = std::filesystem;

struct TokenCase {
    const char* label;
    std::optional<std::string> env_token;    // TOLVO_GCP_TOKEN, none: unset
    std::optional<std::string> account;
    std::optional<std::string> script_body;  // the fake gcloud after its argv logging; none: no program at all
    std::string expected;                    // the token, or the failure text
    bool fails = false;
    std::optional<std::string> expected_argv;  // one word a line; none: the program must not run
    bool prefix_only = false;                  // `expected` need only begin the failure text
};

class AccessToken : public ::testing::TestWithParam<TokenCase> {
protected:
    void SetUp() override {
        dir_ = fs::path(::testing::TempDir()) / "token";
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        saved_path_ = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    }
    void TearDown() override {
        ::unsetenv("TOLVO_GCP_TOKEN");
        ::unsetenv("TOLVO_GCLOUD");
        ::setenv("PATH", saved_path_.c_str(), 1);
        fs::remove_all(dir_);
    }

    fs::path dir_;
    std::string saved_path_;
};

std::string read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream out;
    out << in.rdbuf();
    return out.str();
}

TEST_P(AccessToken, Chain) {
    const TokenCase& c = GetParam();
    if (c.env_token) ::setenv("TOLVO_GCP_TOKEN", c.env_token->c_str(), 1);
    else ::unsetenv("TOLVO_GCP_TOKEN");
    const fs::path log = dir_ / "argv";
    if (c.script_body) {
        const fs::path script = dir_ / "gcloud";
        std::ofstream(script) << "#!/bin/sh\nPATH=/usr/bin:/bin\nprintf '%s\\n' \"$@\" > '" << log.string() << "'\n" << *c.script_body;
        fs::permissions(script, fs::perms::owner_all);
    }
    // Found on the search path, as a user's gcloud is.
    ::unsetenv("TOLVO_GCLOUD");
    ::setenv("PATH", dir_.c_str(), 1);

    const std::expected<std::string, std::string> token =
        gcp_access_token(c.account ? std::optional<std::string_view>(*c.account) : std::nullopt);
    ::setenv("PATH", saved_path_.c_str(), 1);

    ASSERT_EQ(token.has_value(), !c.fails) << (token ? *token : token.error());
    const std::string& got = token ? *token : token.error();
    if (c.prefix_only) EXPECT_TRUE(got.starts_with(c.expected)) << got;
    else EXPECT_EQ(got, c.expected);
    if (c.expected_argv) EXPECT_EQ(read_all(log), *c.expected_argv);
    else EXPECT_FALSE(fs::exists(log));
}

const std::string kArgv = "auth\nprint-access-token\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, AccessToken,
    ::testing::Values(
        TokenCase{"EnvironmentTrimmed", " \t tok-1 \n", std::nullopt, "echo from-gcloud\n", "tok-1", false, std::nullopt},
        TokenCase{"EnvironmentUnicodeBlanksTrimmed", "\xe2\x80\x83tok-2\xc2\xa0", std::nullopt, "echo from-gcloud\n",
                  "tok-2", false, std::nullopt},
        TokenCase{"BlankEnvironmentRunsGcloud", "  \n ", std::nullopt, "echo '  from-gcloud  '\n", "from-gcloud",
                  false, kArgv},
        TokenCase{"InvalidUnicodeEnvironmentRunsGcloud", "tok\xff", std::nullopt, "echo from-gcloud\n",
                  "from-gcloud", false, kArgv},
        TokenCase{"NoAccountTwoWords", std::nullopt, std::nullopt, "echo t\n", "t", false, kArgv},
        TokenCase{"EmptyAccountAfterDashes", std::nullopt, "", "echo t\n", "t", false, kArgv + "--\n\n"},
        TokenCase{"OptionLikeAccountStaysAnArgument", std::nullopt, "--impersonate-service-account=x@y.z",
                  "echo t\n", "t", false, kArgv + "--\n--impersonate-service-account=x@y.z\n"},
        TokenCase{"FailureQuotesStandardError", std::nullopt, "me@example.com",
                  "echo 'ERROR: not logged in' >&2\necho ignored\nexit 1\n",
                  "gcloud auth print-access-token failed: ERROR: not logged in", true,
                  kArgv + "--\nme@example.com\n"},
        TokenCase{"SignalIsAFailure", std::nullopt, std::nullopt, "echo ' killed ' >&2\nkill -9 $$\n",
                  "gcloud auth print-access-token failed: killed", true, kArgv},
        TokenCase{"EmptyOutputIsAnEmptyToken", std::nullopt, std::nullopt, "exit 0\n", "", false, kArgv},
        TokenCase{"InvalidOutputBytesBecomeReplacements", std::nullopt, std::nullopt, "printf 'a\\377b\\n'\n",
                  "a\xef\xbf\xbd" "b", false, kArgv},
        TokenCase{"LargeStandardErrorDoesNotStall", std::nullopt, std::nullopt,
                  "head -c 300000 /dev/zero | tr '\\0' x >&2\necho t\n", "t", false, kArgv},
        TokenCase{"MissingProgram", std::nullopt, std::nullopt, std::nullopt, "running gcloud: No such file or directory",
                  true, std::nullopt, true}),
    [](const ::testing::TestParamInfo<TokenCase>& info) { return std::string(info.param.label); });

TEST(GcloudProgram, NamedByTheEnvironment) {
    ::setenv("TOLVO_GCLOUD", "/opt/fake/gcloud", 1);
    EXPECT_EQ(gcloud_program(), "/opt/fake/gcloud");
    ::setenv("TOLVO_GCLOUD", "", 1);
    EXPECT_EQ(gcloud_program(), "gcloud");
    ::unsetenv("TOLVO_GCLOUD");
    EXPECT_EQ(gcloud_program(), "gcloud");
}

}  // namespace
}  // namespace tolvo::gcp
