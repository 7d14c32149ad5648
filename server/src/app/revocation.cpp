#include "app/revocation.hpp"

namespace lumo::app {

void Revocation::revoke(const std::vector<std::string>& tokenHashes, const push::FramePtr& notice) {
    if (tokenHashes.empty()) return;
    // Store first: a bind racing with this either sees the revocation or is
    // already in the hub and closed below.
    store_.revokeSessions(tokenHashes);
    hub_.closeSessions(tokenHashes, notice);
}

}  // namespace lumo::app
