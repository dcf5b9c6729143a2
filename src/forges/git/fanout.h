// Several `git` commands against one repository run at once, each one's standard output handed
// over piece by piece as it comes, so that work git does one object after another in a single
// run is shared by several processes while this one reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "forges/git/runner.h"

namespace tolvo::git {

// Runs `git -C DIR -c core.quotepath=off ARGS...` for every list of `runs`, all at once, with an
// empty standard input and standard error sent nowhere; each piece of run i's standard output
// goes to `on_output(i, piece)` in the order that run wrote it, and `on_end(i)` follows its last
// piece. True when every run succeeded; false as soon as one is seen to end with another status
// (git cannot answer so); a failed start, output past `cap` bytes in all or a stop the user asks
// for is the error. Short of true, every run still going is ended, and the caller keeps nothing
// of what was handed over. No child outlives the call, whatever the callbacks throw.
std::expected<bool, GitError> run_git_together(const std::string& dir, const std::vector<std::vector<std::string>>& runs,
                                               const std::function<void(std::size_t run, std::string_view piece)>& on_output,
                                               const std::function<void(std::size_t run)>& on_end, std::uint64_t cap);

}  // namespace tolvo::git
