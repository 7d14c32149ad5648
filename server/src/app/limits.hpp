#pragma once

// Abuse limits of the service, set with "--limit NAME=VALUE".

#include <optional>
#include <string>
#include <string_view>

namespace lumo::app {

struct Limits {
    // Registration codes
    int codeLifetimeSeconds = 600;
    int codeFailuresPerLock = 5;  // wrong codes for one telephone, over all its codes
    int codeLockSeconds = 3600;
    int smsIntervalSeconds = 60;  // per telephone
    int smsPerPhoneDaily = 10;
    int smsPerAddressHourly = 20;
    // Sign-in
    int signInFreeFailures = 5;  // per account before delays start
    int signInFreeFailuresPerAddress = 20;
    int signInMaxDelaySeconds = 900;
    int passwordWorkers = 2;
    int passwordQueue = 64;  // waiting password checks before new ones are refused
    // Message writes and look-ups
    int storeWorkers = 4;
    int storeQueue = 4096;  // waiting message requests before new ones are refused
    // Connections
    int headerTimeoutSeconds = 30;
    int bodyIdleSeconds = 30;  // longest pause while a request body arrives
    int bindDeadlineSeconds = 20;
    int connectionsPerAddress = 256;
    // Sending
    int sendsPerMinute = 120;  // messages per user, forward copies included
    int forwardsPerMinute = 30;
    int forwardReceivers = 30;
    // Lookups without a session, per address
    int lookupsPerMinute = 60;
    // Profiles of users one has no relation with, per user
    int profilesPerMinute = 120;
    // Friend requests sent, repeats included, per user
    int friendRequestsPerHour = 30;
    // Members of one group, its owner included
    int groupMembers = 2000;
    // Calls
    int callRingSeconds = 60;       // an invitation nobody answers ends after this
    int callReconnectSeconds = 20;  // a participant whose device lost its push connections this long has left
    int callMembers = 9;            // participants of one call, its initiator included
    int calls = 10000;              // calls in progress on the service
    int callsPerUser = 3;           // calls in progress one user started
    int callInvitesPerMinute = 30;  // per user: calls started, members added or invited again
    // Official-account webhooks called on a user's behalf
    int webhookTimeoutMs = 5000;  // the whole exchange, connecting included
    int webhookWorkers = 4;
    int webhookQueue = 64;
    int webhooksPerMinute = 30;  // per user
};

// Sets one limit from "name=value"; the error text when that fails.
std::optional<std::string> setLimit(Limits& limits, std::string_view assignment);

std::string limitNames();

}  // namespace lumo::app
