#pragma once

// The service's abuse limits as live counters, shared by the routes.

#include <cstdint>
#include <string>

#include "app/limits.hpp"
#include "guard/backoff.hpp"
#include "guard/used_once.hpp"
#include "guard/window_counter.hpp"

namespace lumo::api {

struct Guards {
    explicit Guards(const app::Limits& limits);

    const app::Limits& limits;
    guard::WindowCounter smsPerPhone;  // one code per interval
    guard::WindowCounter smsPerPhoneDaily;
    guard::WindowCounter smsPerAddress;  // hourly
    guard::WindowCounter codeFailures;   // wrong codes per telephone; full means locked
    guard::Backoff signInPerAccount;
    guard::Backoff signInPerAddress;
    guard::WindowCounter sends;  // per user and minute
    guard::WindowCounter forwards;
    guard::WindowCounter lookups;         // per address and minute
    guard::WindowCounter profiles;        // per user and minute
    guard::WindowCounter friendRequests;  // per applicant and hour
    guard::WindowCounter callInvites;     // per user and minute: calls started, members rung
    guard::WindowCounter webhooks;        // per user and minute: official-account webhook relays
    guard::UsedOnce uploadSignatures;
};

// "请30秒后再试" / "请5分钟后再试": how long a refused caller waits.
std::string retryText(std::int64_t waitMs);

}  // namespace lumo::api
