/*
 * Turns the configured limits into live counters, with windows in milliseconds, and words the wait
 * that a refused caller is told.
 */
#include "api/guards.hpp"

namespace lumo::api {
namespace {

constexpr std::int64_t kSecond = 1000;
constexpr std::int64_t kMinute = 60 * kSecond;
constexpr std::int64_t kHour = 60 * kMinute;
constexpr std::int64_t kDay = 24 * kHour;

}  // namespace

// The `limits` member is a reference, so the object passed in must outlive the Guards.
Guards::Guards(const app::Limits& l)
    : limits(l),
      smsPerPhone(1, l.smsIntervalSeconds * kSecond),
      smsPerPhoneDaily(l.smsPerPhoneDaily, kDay),
      smsPerAddress(l.smsPerAddressHourly, kHour),
      codeFailures(l.codeFailuresPerLock, l.codeLockSeconds * kSecond),
      signInPerAccount(l.signInFreeFailures, l.signInMaxDelaySeconds * kSecond),
      signInPerAddress(l.signInFreeFailuresPerAddress, l.signInMaxDelaySeconds * kSecond),
      sends(l.sendsPerMinute, kMinute),
      forwards(l.forwardsPerMinute, kMinute),
      lookups(l.lookupsPerMinute, kMinute),
      profiles(l.profilesPerMinute, kMinute),
      friendRequests(l.friendRequestsPerHour, kHour),
      callInvites(l.callInvitesPerMinute, kMinute),
      webhooks(l.webhooksPerMinute, kMinute) {}

std::string retryText(std::int64_t waitMs) {
    // Both branches round up, so a wait is never told too short: 1 ms gives 1秒, 60000 ms gives
    // 60秒, and 60001 ms gives 2分钟.
    if (waitMs <= kMinute) return "请" + std::to_string((waitMs + kSecond - 1) / kSecond) + "秒后再试";
    return "请" + std::to_string((waitMs + kMinute - 1) / kMinute) + "分钟后再试";
}

}  // namespace lumo::api
