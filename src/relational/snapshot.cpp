#include "relational/snapshot.h"

#include "exec/run/frame.h"

namespace tolvo {

std::expected<std::string, std::string> QuerySnapshot::moment() {
    if (broken_) return std::unexpected(*broken_);
    if (open_) {
        Health now = health();
        if (now.state == Health::State::Usable) return moment_;
        close();
        open_ = false;
        if (now.state == Health::State::Broken) {
            if (in_run_) broken_ = now.message;
            return std::unexpected(std::move(now.message));
        }
    }
    // The run's end is registered before the snapshot opens: memory that runs out registering it
    // leaves no snapshot open that nothing would close.
    if (!in_run_) {
        std::weak_ptr<QuerySnapshot> self = weak_from_this();
        in_run_ = at_outermost_run_end([self] {
            if (std::shared_ptr<QuerySnapshot> snapshot = self.lock()) snapshot->end_run();
        });
    }
    std::expected<std::string, std::string> opened = open();
    if (!opened) {
        if (in_run_) broken_ = opened.error();
        return opened;
    }
    open_ = true;
    moment_ = std::move(*opened);  // a move: nothing that may fail between the opening and its note
    return moment_;
}

void QuerySnapshot::after_read() {
    if (in_run_ || !open_) return;
    close();
    open_ = false;
}

void QuerySnapshot::end_run() {
    in_run_ = false;
    broken_.reset();
    if (!open_) return;
    close();
    open_ = false;
}

}  // namespace tolvo
