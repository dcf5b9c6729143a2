#include "services/ldap/reply_clock.h"

#include <algorithm>
#include <chrono>

#include "net/http/agent.h"

namespace tolvo::ldap {

namespace {

// Seconds as a span, saturating about 30 years on, far from the clock's overflow.
ReplyClock::Span seconds_span(std::uint64_t seconds) {
    constexpr std::uint64_t kFar = 1'000'000'000;
    return std::chrono::seconds(static_cast<std::int64_t>(std::min(seconds, kFar)));
}

}  // namespace

ReplyClock::ReplyClock(std::uint64_t idle_seconds, WaitClock::time_point now)
    : idle_seconds_(idle_seconds),
      whole_seconds_(http::request_deadline_seconds(idle_seconds)),
      whole_(seconds_span(whole_seconds_)),
      since_(now) {}

ReplyClock::Span ReplyClock::left(Span charged) const { return std::max(whole_ - charged, Span::zero()); }

WaitClock::time_point ReplyClock::idle_end(WaitClock::time_point now) const {
    return now + seconds_span(idle_seconds_);
}

bool ReplyClock::charge(Span& charged, WaitClock::time_point now) {
    charged += now - since_;
    since_ = now;
    return charged <= whole_;
}

}  // namespace tolvo::ldap
