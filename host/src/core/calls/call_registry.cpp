/*
 * Keeps peers, tracks and meters under the label of the window that made them, so each lookup
 * takes a label and fails for another window's ids. Lookups use find() and leave the map
 * unchanged, whereas window() creates the entry.
 */
#include "core/calls/call_registry.hpp"

#include "platform/platform.hpp"

namespace lumo {

// closeWindow() removes the entry it is given, so the map shrinks on each pass and the loop ends.
CallRegistry::~CallRegistry() {
    while (!windows_.empty()) closeWindow(windows_.begin()->first);
}

platform::PeerConnection* CallRegistry::peer(const std::string& label, const std::string& peerId) {
    auto window = windows_.find(label);
    if (window == windows_.end()) return nullptr;
    auto it = window->second.peers.find(peerId);
    return it == window->second.peers.end() ? nullptr : it->second.get();
}

bool CallRegistry::ownsLocal(const std::string& label, const std::string& trackId) const {
    auto window = windows_.find(label);
    return window != windows_.end() && window->second.localTracks.contains(trackId);
}

bool CallRegistry::owns(const std::string& label, const std::string& trackId) const {
    auto window = windows_.find(label);
    return window != windows_.end() &&
           (window->second.localTracks.contains(trackId) || window->second.remoteTracks.contains(trackId));
}

bool CallRegistry::forgetTrack(const std::string& label, const std::string& trackId) {
    auto window = windows_.find(label);
    if (window == windows_.end()) return false;
    window->second.meters.erase(trackId);
    // Both sets are erased from before the counts are added, so the track is gone from either one:
    // 1 + 0 gives true, 0 + 0 gives false.
    return window->second.localTracks.erase(trackId) + window->second.remoteTracks.erase(trackId) > 0;
}

bool CallRegistry::closePeer(const std::string& label, const std::string& peerId) {
    auto window = windows_.find(label);
    if (window == windows_.end()) return false;
    auto it = window->second.peers.find(peerId);
    if (it == window->second.peers.end()) return false;
    // The peer leaves the map before it is destroyed, so a lookup made while it closes no longer
    // finds it.
    auto closing = std::move(it->second);
    window->second.peers.erase(it);
    closing.reset();
    return true;
}

void CallRegistry::closeWindow(const std::string& label) {
    // Taking the whole entry out first means that calls arriving during the teardown find no
    // window, and forgetTrack() returns false for its tracks. Only local tracks are stopped
    // explicitly.
    auto node = windows_.extract(label);
    if (node.empty()) return;
    WindowCalls& calls = node.mapped();
    calls.meters.clear();
    calls.peers.clear();
    for (const auto& trackId : calls.localTracks) {
        try {
            if (engine_ != nullptr) engine_->stopTrack(trackId);
        } catch (const platform::PlatformError&) {
            // Ended already (device lost): nothing left to stop.
        }
    }
}

}  // namespace lumo
