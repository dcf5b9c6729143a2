// Mounting several targets: each opened as `open` opens it and named by the
// file stem of its target, either at once or when a query first needs it.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "open/mount/adapter.h"
#include "open/targets.h"

namespace tolvo {

// A scheme prefix whose reader takes the rest ("git:", "mail:", "text:",
// ...) and the options after a '?' set aside, the last component of the
// rest up to its last "." (a leading "." does not count); the whole target
// when there is no such stem or it is not UTF-8.
std::string mount_name(std::string_view target);

// Opens the targets in order under the same options, refusing a target whose
// name an earlier one took before opening it, and mounts them. The failure
// is the message to raise: an open's error chain, the name collision, or
// "mount: " and the mount's refusal. Every source opened for a failed call
// is dropped.
std::expected<MountAdapter, std::string> mount_targets(std::span<const std::string> targets,
                                                       const OpenOptions& options);

enum class MountOpening : std::uint8_t { Now, OnFirstUse };

// As above; with `OnFirstUse`, a target that plainly names a readable
// regular file (no scheme, no directory) is not read until a query needs
// it, and the plan prices it from its size and kind until then. Every other
// target, and one whose file cannot be read, is opened at once, so that the
// same errors are raised here.
std::expected<MountAdapter, std::string> mount_targets(std::span<const std::string> targets,
                                                       const OpenOptions& options, MountOpening opening);

// The static estimator of a file not opened yet, for the kinds read whole
// as text (JSON, JSON Lines, CSV, TSV, YAML, TOML, text, XML): its root
// takes the file's size in bytes, below which any number of nodes may lie;
// nothing for a path below the root or another kind, whose reader may read
// less than the file, or more.
SourceEstimator file_estimator(std::string path);

}  // namespace tolvo
