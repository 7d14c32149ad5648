#pragma once

#include <memory>
#include <optional>
#include <string>

#include "push/push_session.hpp"
#include "store/store.hpp"

namespace lumo::app {

// The service's side of the push requests: bind, tags.
class PushGateway {
public:
    PushGateway(store::Store& store, push::Hub& hub) : store_(store), hub_(hub) {}

    // `upgradeToken` is the token presented on the WebSocket upgrade, if any.
    std::optional<push::model::ReplyBody> handle(const std::shared_ptr<push::PushSession>& session,
                                                 const push::model::SentBody& body, const std::string& upgradeToken);

private:
    push::model::ReplyBody bind(const std::shared_ptr<push::PushSession>& session, const push::model::SentBody& body,
                                const std::string& upgradeToken);

    store::Store& store_;
    push::Hub& hub_;
};

}  // namespace lumo::app
