#pragma once

// Ends sessions: the one way a token stops being valid.

#include <string>
#include <vector>

#include "push/hub.hpp"
#include "store/store.hpp"

namespace lumo::app {

// Sign-out, takeover by another device and disabling an account all end here,
// so no push connection outlives the token it was bound with.
class Revocation {
public:
    Revocation(store::Store& store, push::Hub& hub) : store_(store), hub_(hub) {}

    // Revokes the sessions, then sends `notice` (when given) to every push
    // connection bound with one of them and closes it.
    void revoke(const std::vector<std::string>& tokenHashes, const push::FramePtr& notice = nullptr);

private:
    store::Store& store_;
    push::Hub& hub_;
};

}  // namespace lumo::app
