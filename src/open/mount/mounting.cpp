#include "open/mount/mounting.h"

#include <unordered_set>
#include <vector>

#include "core/encoding/encoding.h"
#include "core/syntax/token.h"
#include "core/target/display_target.h"
#include "core/target/path_parts.h"
#include "open/dispatch.h"

namespace tolvo {

std::string mount_name(std::string_view target) {
    std::string_view rest = target;
    if (rest.starts_with("git:")) rest.remove_prefix(4);
    const std::optional<std::string_view> file = path_file_name(rest);
    if (!file || file->empty()) return std::string(target);
    const std::size_t dot = file->rfind('.');
    const std::string_view stem = dot == std::string_view::npos || dot == 0 ? *file : file->substr(0, dot);
    if (stem.empty() || !is_utf8(stem)) return std::string(target);
    return std::string(stem);
}

std::expected<MountAdapter, std::string> mount_targets(std::span<const std::string> targets,
                                                       const OpenOptions& options) {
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
        std::expected<OpenedSource, OpenError> opened = open_source(target, options);
        if (!opened) return std::unexpected(opened.error().display());
        sources.push_back(MountSource{std::move(name), target, std::move(opened->adapter)});
    }
    std::expected<MountAdapter, std::string> mount = MountAdapter::open(std::move(sources));
    if (!mount) return std::unexpected("mount: " + mount.error());
    return mount;
}

}  // namespace tolvo
