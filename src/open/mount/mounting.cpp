#include "open/mount/mounting.h"

#include <algorithm>
#include <iterator>
#include <unordered_set>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "core/encoding/encoding.h"
#include "core/syntax/token.h"
#include "core/target/display_target.h"
#include "core/target/path_parts.h"
#include "open/dispatch.h"

namespace tolvo {

std::string mount_name(std::string_view target) {
    const std::string_view rest = without_options(scheme_rest(target));
    const std::optional<std::string_view> file = path_file_name(rest);
    if (!file || file->empty()) return std::string(target);
    const std::size_t dot = file->rfind('.');
    const std::string_view stem = dot == std::string_view::npos || dot == 0 ? *file : file->substr(0, dot);
    if (stem.empty() || !is_utf8(stem)) return std::string(target);
    return std::string(stem);
}

namespace {

// A target that opens as the file it names: no scheme or option before a
// ":", a regular file this process may read.
bool plain_readable_file(const std::string& target) {
    if (target.find_first_of(":?") != std::string::npos) return false;
    struct stat info {};
    return ::stat(target.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(target.c_str(), R_OK) == 0;
}

}  // namespace

SourceEstimator file_estimator(std::string path) {
    return [path = std::move(path)](std::span<const std::string> names,
                                    const StepRequest&) -> std::optional<SourceShape> {
        if (!names.empty()) return std::nullopt;
        static constexpr std::string_view kWholeText[] = {"json", "jsonl", "ndjson", "csv", "tsv", "yaml",
                                                          "yml",  "toml",  "txt",    "xml"};
        const std::string extension = lower_extension(path).value_or("");
        if (std::find(std::begin(kWholeText), std::end(kWholeText), extension) == std::end(kWholeText))
            return std::nullopt;
        struct stat info {};
        if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
        const auto size = static_cast<std::uint64_t>(info.st_size);
        SourceShape shape;
        shape.bytes = std::pair{size, size};
        shape.latency = Latency::Local;
        shape.bounds = true;
        return shape;
    };
}

std::expected<MountAdapter, std::string> mount_targets(std::span<const std::string> targets,
                                                       const OpenOptions& options) {
    return mount_targets(targets, options, MountOpening::Now);
}

std::expected<MountAdapter, std::string> mount_targets(std::span<const std::string> targets,
                                                       const OpenOptions& options, MountOpening opening) {
    std::unordered_set<std::string> taken;
    std::vector<MountSource> sources;
    sources.reserve(targets.size());
    for (const std::string& target : targets) {
        std::string name = mount_name(target);
        if (!taken.insert(name).second) {
            return std::unexpected("input " + debug_quote_text(display_target(target)) + " mounts as " +
                                   debug_quote_text(name) +
                                   ", colliding with an earlier input of the same stem \u2014 give each a distinct "
                                   "basename");
        }
        if (opening == MountOpening::OnFirstUse && plain_readable_file(target)) {
            auto open = [target, options]() -> std::expected<BoxedAdapter, std::string> {
                std::expected<OpenedSource, OpenError> opened = open_source(target, options);
                if (!opened) return std::unexpected(opened.error().display());
                return std::move(opened->adapter);
            };
            sources.push_back(unopened_source(std::move(name), target, std::move(open), file_estimator(target)));
            continue;
        }
        std::expected<OpenedSource, OpenError> opened = open_source(target, options);
        if (!opened) return std::unexpected(opened.error().display());
        sources.push_back(MountSource{std::move(name), target, std::move(opened->adapter)});
    }
    std::expected<MountAdapter, std::string> mount = MountAdapter::open(std::move(sources));
    if (!mount) return std::unexpected("mount: " + mount.error());
    return mount;
}

}  // namespace tolvo
