#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "net/aws/credentials.h"

namespace tolvo::aws {
namespace {

using Map = std::map<std::string, std::string>;

struct IniCase {
    std::string text;
    std::string section;
    std::optional<Map> pairs;
};

class IniSections : public ::testing::TestWithParam<IniCase> {};

TEST_P(IniSections, Read) { EXPECT_EQ(parse_ini_sections(GetParam().text, GetParam().section), GetParam().pairs); }

INSTANTIATE_TEST_SUITE_P(
    Cases, IniSections,
    ::testing::Values(
        IniCase{"[default]\naws_access_key_id = AK\naws_secret_access_key=SK\n", "default",
                Map{{"aws_access_key_id", "AK"}, {"aws_secret_access_key", "SK"}}},
        // Keys match in any case; values keep theirs; CR LF lines.
        IniCase{"[dev]\r\nAWS_ACCESS_KEY_ID = AbC \r\n", "dev", Map{{"aws_access_key_id", "AbC"}}},
        // Section names match exactly.
        IniCase{"[Dev]\nk=v\n", "dev", std::nullopt},
        IniCase{"[ profile dev ]\nregion=eu-west-1\n", "profile dev", Map{{"region", "eu-west-1"}}},
        // A later pair replaces an earlier one, across repeated sections.
        IniCase{"[a]\nk=1\n[b]\nk=2\n[a]\nk=3\n", "a", Map{{"k", "3"}}},
        // Split at the first "="; no comment syntax; lines before any
        // section and lines without "=" ignored.
        IniCase{"k=0\n[a]\nx = a=b\n# c = d\njunk\n", "a", Map{{"x", "a=b"}, {"# c", "d"}}},
        IniCase{"[a]\nregion=\n", "a", Map{{"region", ""}}},
        IniCase{"[a]\n[b]\nk=v\n", "a", std::nullopt},
        IniCase{"", "default", std::nullopt}));

// The environment and HOME of one test, put back afterwards.
class AwsEnvironment : public ::testing::Test {
protected:
    void SetUp() override {
        home_ = std::filesystem::temp_directory_path() / ("tolvo-aws-" + std::to_string(::getpid()));
        std::filesystem::create_directories(home_ / ".aws");
        for (const char* name : kNames) {
            const char* value = std::getenv(name);
            saved_.emplace_back(name, value == nullptr ? std::nullopt : std::optional<std::string>(value));
            ::unsetenv(name);
        }
        ::setenv("HOME", home_.c_str(), 1);
    }
    void TearDown() override {
        for (const auto& [name, value] : saved_) {
            if (value) ::setenv(name, value->c_str(), 1);
            else ::unsetenv(name);
        }
        std::filesystem::remove_all(home_);
    }
    void write(const char* file, std::string_view text) { std::ofstream(home_ / ".aws" / file) << text; }

    static constexpr const char* kNames[] = {"HOME",        "AWS_ACCESS_KEY_ID",  "AWS_SECRET_ACCESS_KEY",
                                             "AWS_SESSION_TOKEN", "AWS_PROFILE", "AWS_REGION",
                                             "AWS_DEFAULT_REGION"};
    std::filesystem::path home_;
    std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

TEST_F(AwsEnvironment, EnvironmentPairComesFirst) {
    write("credentials", "[default]\naws_access_key_id=FILE\naws_secret_access_key=FS\n");
    ::setenv("AWS_ACCESS_KEY_ID", " ENV ", 1);
    ::setenv("AWS_SECRET_ACCESS_KEY", "ES", 1);
    ::setenv("AWS_SESSION_TOKEN", " tok ", 1);
    const std::optional<AwsCredentials> c = aws_credentials();
    ASSERT_TRUE(c);
    EXPECT_EQ(c->access_key_id, "ENV");
    EXPECT_EQ(c->secret_access_key, "ES");
    EXPECT_EQ(c->session_token, " tok ");  // kept exactly as set
}

TEST_F(AwsEnvironment, BlankKeyFallsBackToTheFileWithoutTheEnvironmentToken) {
    write("credentials", "[default]\nAWS_ACCESS_KEY_ID=FILE\naws_secret_access_key=FS\n");
    ::setenv("AWS_ACCESS_KEY_ID", "  ", 1);
    ::setenv("AWS_SECRET_ACCESS_KEY", "ES", 1);
    ::setenv("AWS_SESSION_TOKEN", "tok", 1);
    const std::optional<AwsCredentials> c = aws_credentials();
    ASSERT_TRUE(c);
    EXPECT_EQ(c->access_key_id, "FILE");
    EXPECT_EQ(c->session_token, std::nullopt);
}

TEST_F(AwsEnvironment, ProfileNamesBothSections) {
    write("credentials", "[default]\naws_access_key_id=D\naws_secret_access_key=D\n"
                         "[dev]\naws_access_key_id=DEV\naws_secret_access_key=S\naws_session_token=T\n");
    write("config", "[default]\nregion=us-west-1\n[profile dev]\nregion=eu-central-1\n");
    EXPECT_EQ(aws_credentials()->access_key_id, "D");
    EXPECT_EQ(aws_region(std::nullopt), "us-west-1");
    ::setenv("AWS_PROFILE", "dev", 1);
    EXPECT_EQ(aws_credentials()->access_key_id, "DEV");
    EXPECT_EQ(aws_credentials()->session_token, "T");
    EXPECT_EQ(aws_region(std::nullopt), "eu-central-1");
}

TEST_F(AwsEnvironment, MissingSecretGivesNone) {
    write("credentials", "[default]\naws_access_key_id=D\n");
    EXPECT_EQ(aws_credentials(), std::nullopt);
}

TEST_F(AwsEnvironment, RegionOrder) {
    EXPECT_EQ(aws_region(std::nullopt), "us-east-1");
    write("config", "[default]\nregion=\n");
    EXPECT_EQ(aws_region(std::nullopt), "");  // an empty region as written
    ::setenv("AWS_DEFAULT_REGION", " ap-south-1 ", 1);
    EXPECT_EQ(aws_region(std::nullopt), "ap-south-1");
    ::setenv("AWS_REGION", "eu-north-1", 1);
    EXPECT_EQ(aws_region(std::nullopt), "eu-north-1");
    EXPECT_EQ(aws_region(" given "), " given ");
}

}  // namespace
}  // namespace tolvo::aws
