#pragma once
// The managed parts around a game's own authority object, which opens its native and browser
// listeners itself: the start-up checks of a managed server, ticket verification through the
// admission client, one admission per account up to a peer limit, registry heartbeats through a
// listener that is never started (fail-closed: exit 78), and the drain on a drain file (exit 0
// once no peer holds claims, 8 s after the drain began at the latest). Peers are named by text
// keys of the game's choosing. Put it in the tree before `start`.
//
// Signals:
//   accepted(peer_key, claims, hello)  the claims are kept for the peer
//   rejected(peer_key, reason)         the game drops the peer; the reason is one of the messages below
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "kit/dedicated_server.hpp"
#include "kit/server_admission_client.hpp"
#include "plume/clock.hpp"
#include "plume/http.hpp"
#include "plume/node.hpp"
#include "plume/variant.hpp"

namespace corvane {

inline constexpr std::string_view MANAGED_FULL_MESSAGE = "This lobby is full or updating. Choose another lobby.";
inline constexpr std::string_view MANAGED_UNCHECKED_MESSAGE =
    "Your lobby admission could not be checked. Rejoin through Multiplayer.";
inline constexpr std::string_view MANAGED_NOT_VALID_MESSAGE =
    "This admission is no longer available. Rejoin the lobby.";
inline constexpr std::string_view MANAGED_REFUSED_MESSAGE =
    "Your lobby admission was rejected. Rejoin with your CORVANE account.";
inline constexpr std::string_view MANAGED_DRAIN_MESSAGE = "The game is updating. Rejoin in a moment.";

// What the managed authority needs of the game's authority object.
class ManagedAuthorityServer {
public:
    virtual ~ManagedAuthorityServer() = default;
    // True when both listeners run.
    virtual bool start_server(int native_port, int web_port, const std::string& bind_address) = 0;
};

class CorvaneManagedAuthority : public plume::Node {
public:
    static constexpr double DRAIN_LIMIT_SECONDS = 8.0;
    static constexpr int64_t TICK_RATE = 60;
    static constexpr int64_t SNAPSHOT_RATE = 15;

    // HTTP settings from the website environment (GAME_CA_FILE, GAME_CONNECT_TO), the system clock.
    CorvaneManagedAuthority();
    explicit CorvaneManagedAuthority(plume::HttpSettings http, std::shared_ptr<plume::Clock> clock = nullptr);
    std::string class_name() const override { return "CorvaneManagedAuthority"; }

    // Reads the GAME_SERVER_* environment, checks it against the build, starts the authority's
    // listeners and the reporter; false (with an error line) when the managed server cannot run.
    bool start(std::shared_ptr<ManagedAuthorityServer> authority, const std::string& game_key,
               const std::string& protocol, int64_t maximum);
    // A peer's hello with "ticket", "allocation_id" and "allocation_token".
    void verify(const std::string& peer_key, const plume::Dictionary& hello);
    // The peer has left.
    void forget(const std::string& peer_key);

    bool draining() const { return draining_; }
    int64_t capacity() const { return capacity_; }
    size_t peers_with_claims() const { return claims_by_peer_.size(); }
    size_t pending_requests() const { return pending_.size(); }
    const std::shared_ptr<CorvaneDedicatedServer>& reporter() const { return reporter_; }

protected:
    void process(double delta) override;

private:
    struct Pending {
        std::string peer_key;
        plume::Dictionary hello;
    };
    void verification_accepted(int64_t serial, const plume::Dictionary& claims);
    void verification_refused(int64_t serial);
    bool claims_fit(const plume::Dictionary& claims) const;
    void report_disconnected(const plume::Dictionary& claims);
    void begin_drain();
    void end_process(const char* why);

    plume::HttpSettings http_;
    std::shared_ptr<plume::Clock> clock_;
    std::shared_ptr<ManagedAuthorityServer> authority_;
    std::shared_ptr<CorvaneServerAdmissionClient> admission_;
    std::shared_ptr<CorvaneDedicatedServer> reporter_;
    std::string game_key_;
    std::string protocol_;
    int64_t capacity_ = 2;
    std::map<std::string, plume::Dictionary> claims_by_peer_;
    std::map<int64_t, Pending> pending_;
    int64_t next_serial_ = 1;
    bool draining_ = false;
    double drain_seconds_ = 0.0;
    bool ended_ = false;
};

}  // namespace corvane
