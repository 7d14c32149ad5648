#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/revocation.hpp"
#include "push/push_session.hpp"
#include "store/store.hpp"

namespace lumo::app {

// The service's side of the push requests: bind, tags.
class PushGateway {
public:
    PushGateway(store::Store& store, push::Hub& hub, Revocation& revocation)
        : store_(store), hub_(hub), revocation_(revocation) {}

    // `upgradeToken` is the token presented on the WebSocket upgrade, if any.
    std::optional<push::model::ReplyBody> handle(const std::shared_ptr<push::PushSession>& session,
                                                 const push::model::SentBody& body, const std::string& upgradeToken);

private:
    push::model::ReplyBody bind(const std::shared_ptr<push::PushSession>& session, const push::model::SentBody& body,
                                const std::string& upgradeToken);

    store::Store& store_;
    push::Hub& hub_;
    Revocation& revocation_;
};

}  // namespace lumo::app
