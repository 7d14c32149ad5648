#pragma once

// What the call routes share: reading their requests, and sending call events
// to the recipients the call registry names.

#include <string>
#include <vector>

#include "api/call_registry.hpp"
#include "api/context.hpp"
#include "app/limits.hpp"

namespace lumo::api {

CallRegistry::Settings callSettings(const app::Limits& limits);

// The fields of a call request: its JSON object body or its form body, then
// the query for what the body lacks.
json callFields(const Call& call);

// The asker as the registry sees it: the user on the session's device.
Party partyOf(const Call& call);

// A call's SDP or candidate: text, or a JSON object sent as one, within the message size.
std::string signalField(const json& fields, const char* key);

// "true" or "false" from a form's text or a JSON value.
std::string switchField(const json& fields, const char* key);

// Counts `n` invitations of the asker against its rate, or throws BadInput.
void countInvites(Context& ctx, const Call& call, int n);

// `record` to each recipient, one event id for all, live only.
void sendCallEvent(Context& ctx, store::PushRecord record, const std::vector<Recipient>& to);

// Who is in the call or ringing, as {id: name}.
json memberNames(const CallView& call);

}  // namespace lumo::api
