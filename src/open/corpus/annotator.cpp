#include "open/corpus/annotator.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/encoding/decoders.h"
#include "core/process/child_spawn.h"

namespace tolvo {
namespace {

std::string system_error(int error) { return std::strerror(error); }

std::string status_text(int status) {
    if (WIFEXITED(status)) return "exit status: " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return "signal: " + std::to_string(WTERMSIG(status));
    return "status " + std::to_string(status);
}

// Waits for the child, retrying on interruption; its status, or the errno.
std::expected<int, int> wait_for(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return std::unexpected(errno);
    }
    return status;
}

}  // namespace

std::expected<std::string, std::string> run_annotator(std::string_view command, std::string_view text,
                                                      std::size_t output_cap) {
    const std::string shown(command);
    ChildPipe input, output;
    if (!input.open() || !output.open()) return std::unexpected("running annotator " + shown + ": " + system_error(errno));
    pid_t pid = 0;
    if (const int error = spawn_child("sh", true, {"sh", "-c", shown}, input.read.get(), output.write.get(),
                                      ChildStderr::Inherit, pid);
        error != 0)
        return std::unexpected("running annotator " + shown + ": " + system_error(error));
    input.read.reset();
    output.write.reset();
    ::fcntl(input.write.get(), F_SETFL, ::fcntl(input.write.get(), F_GETFL) | O_NONBLOCK);

    SigpipeBlock no_sigpipe;
    std::string out;
    std::string failure;
    std::size_t written = 0;
    if (text.empty()) input.write.reset();
    char buffer[65536];
    while (output.read.get() >= 0) {
        pollfd fds[2] = {{output.read.get(), POLLIN, 0}, {input.write.get(), POLLOUT, 0}};
        const nfds_t count = input.write.get() >= 0 ? 2 : 1;
        if (::poll(fds, count, -1) < 0) {
            if (errno == EINTR) continue;
            failure = "waiting for the annotator: " + system_error(errno);
            break;
        }
        if (count == 2 && (fds[1].revents & (POLLOUT | POLLERR | POLLHUP))) {
            const ssize_t n = ::write(input.write.get(), text.data() + written, text.size() - written);
            if (n < 0 && errno != EAGAIN && errno != EINTR) {
                // A command that stops reading its input is no failure of ours.
                if (errno != EPIPE) failure = "feeding the annotator: " + system_error(errno);
                input.write.reset();
            } else if (n > 0 && (written += static_cast<std::size_t>(n)) == text.size()) {
                input.write.reset();
            }
            if (!failure.empty()) break;
        }
        if (fds[0].revents & (POLLIN | POLLERR | POLLHUP)) {
            const ssize_t n = ::read(output.read.get(), buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                failure = "waiting for the annotator: " + system_error(errno);
                break;
            }
            if (n == 0) {
                output.read.reset();
                break;
            }
            out.append(buffer, static_cast<std::size_t>(n));
            if (out.size() > output_cap) {
                failure = "annotator " + shown + " wrote more than " + std::to_string(output_cap) + " bytes";
                break;
            }
        }
    }
    if (!failure.empty()) ::kill(pid, SIGKILL);
    input.write.reset();
    output.read.reset();
    const std::expected<int, int> status = wait_for(pid);
    if (!failure.empty()) return std::unexpected(std::move(failure));
    if (!status) return std::unexpected("waiting for the annotator: " + system_error(status.error()));
    if (!WIFEXITED(*status) || WEXITSTATUS(*status) != 0)
        return std::unexpected("annotator " + shown + " failed: " + status_text(*status));
    if (const std::size_t valid = encoding_detail::valid_utf8_prefix(out); valid != out.size())
        return std::unexpected("annotator output is not UTF-8: invalid UTF-8 at byte " + std::to_string(valid));
    return out;
}

}  // namespace tolvo
