#pragma once
// The real runtime, booted through the harness, with a recording bridge in place of the native one
// and a linked test account: the co-op client's operations run as in the program, and what they
// hand the bridge and the payload handler is kept.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/harness.hpp"
#include "support/recording_bridge.hpp"
#include "support/recording_runtime.hpp"

namespace marrowby::testing {

class CoopProbe : public probe::RecordingRuntime {
public:
    CoopProbe() {
        account = std::make_shared<TestAccount>();
        account_bridge = account;
    }
    std::shared_ptr<MarrowbyMultiplayerBridgeBase> _load_native_multiplayer_bridge() override { return bridge; }
    MARROWBY_OP_handle_multiplayer_game_payload { payloads.emplace_back(from_id, payload); }
    MARROWBY_OP_start_game {
        ++starts;
        RecordingRuntime::start_game();
    }

    std::shared_ptr<RecordingBridge> bridge = std::make_shared<RecordingBridge>();
    std::shared_ptr<TestAccount> account;
    std::vector<std::pair<std::string, plume::Variant>> payloads;
    int starts = 0;
};

inline HarnessOptions coop_options() {
    HarnessOptions o;
    o.make_runtime = [] { return std::make_shared<CoopProbe>(); };
    return o;
}

// A lobby record as the game server sends it, with rows for the given player ids.
inline plume::Dictionary server_lobby(const std::string& host, const std::vector<plume::Dictionary>& rows,
                                      const std::string& lobby_id = "lobby-1") {
    plume::Array players;
    for (const auto& r : rows) players.push_back(r);
    return plume::Dictionary{{"lobby_id", lobby_id}, {"code", "ABC123"},          {"host_id", host},
                             {"status", "lobby"},    {"max_players", int64_t(4)}, {"players", players}};
}

inline plume::Dictionary lobby_state(const plume::Dictionary& lobby, bool authoritative) {
    return plume::Dictionary{{"type", "lobby_state"}, {"lobby", lobby}, {"authoritative", authoritative}};
}

// The start of a shift as the bridge hands it on; empty settings and profile take the defaults.
inline plume::Dictionary game_start(const std::string& host, const plume::Dictionary& settings = {},
                                    bool reconnected = false, const plume::Dictionary& profile = {}) {
    return plume::Dictionary{{"type", "game_start"},       {"settings", settings}, {"host_id", host},
                             {"reconnected", reconnected}, {"match_id", ""},       {"profile", profile}};
}

}  // namespace marrowby::testing
