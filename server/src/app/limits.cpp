/*
 * Parses "NAME=VALUE" text and writes the number into one field of a Limits, found through a table
 * that pairs each name with a pointer to member. setLimit and limitNames both walk that table, so
 * a name that can be set is also one the error text and the usage text list. Fields that no
 * assignment names keep the defaults of the struct.
 */
#include "app/limits.hpp"

#include <charconv>
#include <utility>

namespace lumo::app {
namespace {

// A field can be set from the command line only through a row here, and the pointer type admits
// int members only.
constexpr std::pair<std::string_view, int Limits::*> kNames[] = {
    {"code-lifetime-s", &Limits::codeLifetimeSeconds},
    {"code-failures-per-lock", &Limits::codeFailuresPerLock},
    {"code-lock-s", &Limits::codeLockSeconds},
    {"sms-interval-s", &Limits::smsIntervalSeconds},
    {"sms-per-phone-daily", &Limits::smsPerPhoneDaily},
    {"sms-per-address-hourly", &Limits::smsPerAddressHourly},
    {"sign-in-free-failures", &Limits::signInFreeFailures},
    {"sign-in-free-failures-per-address", &Limits::signInFreeFailuresPerAddress},
    {"sign-in-max-delay-s", &Limits::signInMaxDelaySeconds},
    {"password-workers", &Limits::passwordWorkers},
    {"password-queue", &Limits::passwordQueue},
    {"store-workers", &Limits::storeWorkers},
    {"store-queue", &Limits::storeQueue},
    {"header-timeout-s", &Limits::headerTimeoutSeconds},
    {"body-idle-s", &Limits::bodyIdleSeconds},
    {"bind-deadline-s", &Limits::bindDeadlineSeconds},
    {"connections-per-address", &Limits::connectionsPerAddress},
    {"sends-per-minute", &Limits::sendsPerMinute},
    {"forwards-per-minute", &Limits::forwardsPerMinute},
    {"forward-receivers", &Limits::forwardReceivers},
    {"lookups-per-minute", &Limits::lookupsPerMinute},
    {"profiles-per-minute", &Limits::profilesPerMinute},
    {"friend-requests-per-hour", &Limits::friendRequestsPerHour},
    {"group-members", &Limits::groupMembers},
    {"call-ring-s", &Limits::callRingSeconds},
    {"call-reconnect-s", &Limits::callReconnectSeconds},
    {"call-members", &Limits::callMembers},
    {"calls", &Limits::calls},
    {"calls-per-user", &Limits::callsPerUser},
    {"call-invites-per-minute", &Limits::callInvitesPerMinute},
    {"webhook-timeout-ms", &Limits::webhookTimeoutMs},
    {"webhook-workers", &Limits::webhookWorkers},
    {"webhook-queue", &Limits::webhookQueue},
    {"webhooks-per-minute", &Limits::webhooksPerMinute},
};

}  // namespace

std::optional<std::string> setLimit(Limits& limits, std::string_view assignment) {
    // The first '=' splits, so "calls=5=6" gives the name "calls" and the text "5=6", which the
    // number check below turns down.
    auto eq = assignment.find('=');
    if (eq == std::string_view::npos) return "--limit expects NAME=VALUE";
    auto name = assignment.substr(0, eq);
    auto text = assignment.substr(eq + 1);
    for (auto [known, member] : kNames) {
        if (known != name) continue;
        int value = 0;
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        // from_chars reports empty and overflowing text in `ec`, but stops quietly at the first
        // odd character: for "60s" it yields 60 with `end` at the 's', so `end` must be compared
        // too.
        if (ec != std::errc{} || end != text.data() + text.size() || value <= 0)
            return "--limit " + std::string(name) + " expects a positive number";
        // Reached only after the checks, so a failed assignment leaves the old value. A repeated
        // name overwrites the earlier one.
        limits.*member = value;
        return std::nullopt;
    }
    return "unknown limit: " + std::string(name) + " (known: " + limitNames() + ")";
}

std::string limitNames() {
    std::string out;
    for (auto [name, _] : kNames) out += (out.empty() ? "" : ", ") + std::string(name);
    return out;
}

}  // namespace lumo::app
