// How long the exchanges in flight on one connection may wait for their answers: the idle limit
// for each message, and five times it for each exchange's whole reply. Exchanges in flight
// together share the connection's time: each stretch from one message to the next (the first from
// when the clock starts, before they are sent) is charged to the exchange the message that ends it
// belongs to. An exchange is so charged for the time its own answer took to come, and not for the
// answers of others that came before or between its messages, whatever order the server answers
// them in; and as every stretch is charged to one exchange, a server that keeps them all going
// slowly still ends one of them at its limit within the time they would take one after another.
#pragma once

#include <cstdint>

#include "core/interrupt/wait.h"

namespace tolvo::ldap {

class ReplyClock {
public:
    using Span = WaitClock::duration;

    ReplyClock(std::uint64_t idle_seconds, WaitClock::time_point now);

    std::uint64_t idle_seconds() const { return idle_seconds_; }
    std::uint64_t whole_seconds() const { return whole_seconds_; }

    // A stretch starts at `now`, charged to no exchange: after a wait that is none of theirs.
    void restart(WaitClock::time_point now) { since_ = now; }
    // The time left to an exchange charged `charged`: none once it passed its whole limit.
    Span left(Span charged) const;
    // When a wait for the next message that began at `now` meets the idle limit.
    WaitClock::time_point idle_end(WaitClock::time_point now) const;
    // When the stretch would be more than the exchange with the most time left, `most_left`,
    // could be charged: the next message must come before.
    WaitClock::time_point whole_end(Span most_left) const { return since_ + most_left; }
    // Ends the stretch at `now` with a message of the exchange charged `charged` so far, which is
    // charged it: whether that exchange is still within its whole limit.
    bool charge(Span& charged, WaitClock::time_point now);

private:
    std::uint64_t idle_seconds_;
    std::uint64_t whole_seconds_;
    Span whole_;
    WaitClock::time_point since_;
};

}  // namespace tolvo::ldap
