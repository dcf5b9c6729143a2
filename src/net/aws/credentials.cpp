#include "net/aws/credentials.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "core/encoding/decoders.h"
#include "core/text/white_space.h"
#include "unicode/case.h"

namespace tolvo::aws {

namespace {

// A variable that is set and valid UTF-8; other values count as unset.
std::optional<std::string> env_text(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    std::string text(value);
    if (encoding_detail::valid_utf8_prefix(text) != text.size()) return std::nullopt;
    return text;
}

// A variable that holds something besides white space, trimmed.
std::optional<std::string> env_filled(const char* name) {
    std::optional<std::string> text = env_text(name);
    if (!text) return std::nullopt;
    const std::string_view trimmed = trim_white_space(*text);
    if (trimmed.empty()) return std::nullopt;
    return std::string(trimmed);
}

std::optional<std::string> read_home_file(std::string_view relative) {
    const std::optional<std::string> home = env_text("HOME");
    if (!home) return std::nullopt;
    std::ifstream in(*home + std::string(relative), std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream content;
    content << in.rdbuf();
    if (in.bad()) return std::nullopt;
    std::string text = std::move(content).str();
    if (encoding_detail::valid_utf8_prefix(text) != text.size()) return std::nullopt;
    return text;
}

std::string profile_name() { return env_text("AWS_PROFILE").value_or("default"); }

}  // namespace

std::optional<std::map<std::string, std::string>> parse_ini_sections(std::string_view text,
                                                                     std::string_view section) {
    std::map<std::string, std::string> pairs;
    bool inside = false;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = text.find('\n', start);
        std::string_view line = text.substr(start, end == std::string_view::npos ? end : end - start);
        if (line.ends_with('\r')) line.remove_suffix(1);
        line = trim_white_space(line);
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            inside = trim_white_space(line.substr(1, line.size() - 2)) == section;
        } else if (inside) {
            if (const std::size_t eq = line.find('='); eq != std::string_view::npos)
                pairs[lower_text(trim_white_space(line.substr(0, eq)))] =
                    std::string(trim_white_space(line.substr(eq + 1)));
        }
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    if (pairs.empty()) return std::nullopt;
    return pairs;
}

std::optional<AwsCredentials> aws_credentials() {
    std::optional<std::string> key = env_filled("AWS_ACCESS_KEY_ID");
    std::optional<std::string> secret = env_filled("AWS_SECRET_ACCESS_KEY");
    if (key && secret) {
        AwsCredentials credentials{std::move(*key), std::move(*secret), std::nullopt};
        // The token is kept exactly as set.
        if (env_filled("AWS_SESSION_TOKEN")) credentials.session_token = env_text("AWS_SESSION_TOKEN");
        return credentials;
    }
    const std::optional<std::string> file = read_home_file("/.aws/credentials");
    if (!file) return std::nullopt;
    std::optional<std::map<std::string, std::string>> section = parse_ini_sections(*file, profile_name());
    if (!section) return std::nullopt;
    const auto id = section->find("aws_access_key_id");
    const auto secret_key = section->find("aws_secret_access_key");
    if (id == section->end() || secret_key == section->end()) return std::nullopt;
    AwsCredentials credentials{id->second, secret_key->second, std::nullopt};
    if (const auto token = section->find("aws_session_token"); token != section->end())
        credentials.session_token = token->second;
    return credentials;
}

std::string aws_region(std::optional<std::string_view> explicit_region) {
    if (explicit_region) return std::string(*explicit_region);
    if (std::optional<std::string> region = env_filled("AWS_REGION")) return *region;
    if (std::optional<std::string> region = env_filled("AWS_DEFAULT_REGION")) return *region;
    if (const std::optional<std::string> file = read_home_file("/.aws/config")) {
        const std::string profile = profile_name();
        const std::string section = profile == "default" ? profile : "profile " + profile;
        if (std::optional<std::map<std::string, std::string>> pairs = parse_ini_sections(*file, section))
            if (const auto region = pairs->find("region"); region != pairs->end()) return region->second;
    }
    return "us-east-1";
}

}  // namespace tolvo::aws
