// Mounting several targets: each opened as `open` opens it and named by the
// file stem of its target.
#pragma once

#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "open/mount/adapter.h"
#include "open/targets.h"

namespace tolvo {

// A leading "git:" set aside, the last component of the rest up to its last
// "." (a leading "." does not count); the whole target when there is no
// such stem or it is not UTF-8.
std::string mount_name(std::string_view target);

// Opens the targets in order under the same options, refusing a target whose
// name an earlier one took before opening it, and mounts them. The failure
// is the message to raise: an open's error chain, the name collision, or
// "mount: " and the mount's refusal. Every source opened for a failed call
// is dropped.
std::expected<MountAdapter, std::string> mount_targets(std::span<const std::string> targets,
                                                       const OpenOptions& options);

}  // namespace tolvo
