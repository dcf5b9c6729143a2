#include "relational/snapshot.h"

#include "exec/run/call_scope.h"
#include "exec/run/frame.h"

namespace tolvo {

std::expected<std::string, std::string> QuerySnapshot::moment() {
    const std::uint64_t call = current_call_serial();
    if (owner_ != 0 && owner_ != call) {
        // The call it belongs to is still under way, and this one runs inside it.
        std::string message = std::string(label()) + (label().empty() ? "" : ": ") +
                              "the database is being read for another query; ask again once it has been";
        record_run_error(message);
        return std::unexpected(std::move(message));
    }
    if (broken_) return std::unexpected(*broken_);
    if (open_) {
        Health now = health();
        if (now.state == Health::State::Usable) return moment_;
        close();
        open_ = false;
        if (now.state == Health::State::Broken) {
            if (owner_ != 0) broken_ = now.message;
            return std::unexpected(std::move(now.message));
        }
    }
    // Kept for the call before anything is opened, so that nothing opened outlives the call.
    if (owner_ == 0 && call != 0) {
        std::weak_ptr<QuerySnapshot> self = weak_from_this();
        if (at_call_end([self] {
                if (std::shared_ptr<QuerySnapshot> snapshot = self.lock()) snapshot->end_call();
            }))
            owner_ = call;
    }
    std::expected<std::string, std::string> opened = open();
    if (!opened) {
        if (owner_ != 0) broken_ = opened.error();
        return opened;
    }
    moment_.swap(*opened);
    open_ = true;
    return moment_;
}

void QuerySnapshot::after_read() {
    if (owner_ != 0 || !open_) return;
    close();
    open_ = false;
}

void QuerySnapshot::end_call() {
    owner_ = 0;
    broken_.reset();
    if (!open_) return;
    close();
    open_ = false;
}

}  // namespace tolvo
