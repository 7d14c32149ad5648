#pragma once
// What each window's page made of the call engine: its peers, the tracks it opened or received and
// its level meters. One page cannot reach another's; all of a page's goes when the page goes.
// Window thread only.

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "platform/rtc.hpp"

namespace lumo {

class CallRegistry {
public:
    struct WindowCalls {
        std::map<std::string, std::unique_ptr<platform::PeerConnection>> peers;
        std::set<std::string> localTracks;
        std::set<std::string> remoteTracks;
        std::map<std::string, std::unique_ptr<platform::Subscription>> meters;
    };

    explicit CallRegistry(platform::RtcEngine* engine) : engine_(engine) {}
    ~CallRegistry();
    CallRegistry(const CallRegistry&) = delete;
    CallRegistry& operator=(const CallRegistry&) = delete;

    std::string newPeerId() { return "peer-" + std::to_string(++lastPeer_); }
    std::string newStreamId() { return "stream-" + std::to_string(++lastStream_); }

    WindowCalls& window(const std::string& label) { return windows_[label]; }
    // Nothing when that window's page did not make the peer.
    platform::PeerConnection* peer(const std::string& label, const std::string& peerId);
    bool ownsLocal(const std::string& label, const std::string& trackId) const;
    bool owns(const std::string& label, const std::string& trackId) const;
    // Forgets a track that ended; true when the window had it (its page is then told).
    bool forgetTrack(const std::string& label, const std::string& trackId);
    // Closes the peer; its remote tracks end through the engine's events. False when not the window's.
    bool closePeer(const std::string& label, const std::string& peerId);
    // The page went away: its meters stop, its peers close, its capture stops, silently.
    void closeWindow(const std::string& label);

private:
    platform::RtcEngine* engine_;
    std::map<std::string, WindowCalls> windows_;
    std::uint64_t lastPeer_ = 0;
    std::uint64_t lastStream_ = 0;
};

}  // namespace lumo
