/*
 * Wraps a real world behind the AuthorityWorld interface, so a server under test runs as usual
 * while a test changes single outcomes. Calls go to the owned inner world, which holds the match
 * state; the wrapper adds two switches, both off at first. wrap_world swaps the wrapper into the
 * map and hands back a pointer for setting them, and run_to_tick then drives the server to a
 * chosen tick.
 */
#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "server/authority/authority_interface.hpp"

namespace marrowby::testing {

// The real world with two faults a test can switch on: the match ends in the step that reaches
// `finish_at_tick` (as when the last guard goes down), and full packets carry padding past the
// packet limit.
class WorldWrapper : public AuthorityWorld {
public:
    explicit WorldWrapper(std::unique_ptr<AuthorityWorld> inner) : inner_(std::move(inner)) {}
    void configure(const std::string& id, const plume::Dictionary& settings, int64_t seed) override {
        inner_->configure(id, settings, seed);
    }
    void add_player(int64_t account, const std::string& name, const std::string& role, const plume::Dictionary& profile,
                    int64_t peer) override {
        inner_->add_player(account, name, role, profile, peer);
    }
    void set_player_connected(int64_t account, bool connected) override {
        inner_->set_player_connected(account, connected);
    }
    void update_profile(int64_t account, const plume::Dictionary& profile) override {
        inner_->update_profile(account, profile);
    }
    void apply_player_state(int64_t account, int64_t sequence, const protocol::PlayerState& state) override {
        inner_->apply_player_state(account, sequence, state);
    }
    void update_network_metrics(int64_t account, const protocol::NetworkMetrics& metrics) override {
        inner_->update_network_metrics(account, metrics);
    }
    plume::Array handle_action(int64_t account, const protocol::Action::Message& action) override {
        return inner_->handle_action(account, action);
    }
    plume::Array step(double delta) override {
        plume::Array events = inner_->step(delta);
        // The tick is read after the inner step, so with finish_at_tick 3 the step that arrives at
        // 3 ends the match. Events go by reference, so what finishing adds is returned with that
        // same step.
        if (finish_at_tick > 0 && inner_->tick() >= finish_at_tick)
            inner_->_finish_match(false, "ALL GUARDS DOWN", events);
        return events;
    }
    bool is_finished() const override { return inner_->is_finished(); }
    bool was_successful() const override { return inner_->was_successful(); }
    void _finish_match(bool success, const std::string& reason, plume::Array& events) override {
        inner_->_finish_match(success, reason, events);
    }
    protocol::StatePacket snapshot_for(int64_t account, bool full, int64_t limit) override {
        protocol::StatePacket packet = inner_->snapshot_for(account, full, limit);
        // Padding comes after the inner call that was given the limit, so that call cannot trim
        // it: 4000 strings of 30 characters are 120,000 characters before encoding.
        if (pad_full_packets && full && packet.state.world) {
            packet.state.world->reports = std::vector<plume::Variant>(4000, plume::Variant(std::string(30, 'r')));
        }
        return packet;
    }
    protocol::StateBody shared_state(bool full) override {
        protocol::StateBody body = inner_->shared_state(full);
        if (pad_full_packets && full && body.world) {
            body.world->reports = std::vector<plume::Variant>(4000, plume::Variant(std::string(30, 'r')));
        }
        return body;
    }
    protocol::StatePacket member_state(int64_t account, bool full, int64_t limit) override {
        return inner_->member_state(account, full, limit);
    }
    protocol::MatchResult result_payload() const override { return inner_->result_payload(); }
    int64_t tick() const override { return inner_->tick(); }
    std::string match_id() const override { return inner_->match_id(); }
    plume::Dictionary player_record(int64_t account) const override { return inner_->player_record(account); }

    // Zero or less leaves the match to end by itself.
    int64_t finish_at_tick = 0;
    bool pad_full_packets = false;

private:
    // Must not be null: the forwarders dereference it unchecked.
    std::unique_ptr<AuthorityWorld> inner_;
};

// Puts a wrapper around the lobby's world; the wrapper, or null without a world.
inline WorldWrapper* wrap_world(std::map<std::string, std::unique_ptr<AuthorityWorld>>& worlds,
                                const std::string& lobby_id) {
    auto it = worlds.find(lobby_id);
    if (it == worlds.end() || !it->second) return nullptr;
    auto wrapper = std::make_unique<WorldWrapper>(std::move(it->second));
    // Taken before the move empties `wrapper`. The map entry owns the object, so the pointer lasts
    // until that entry is replaced or erased.
    WorldWrapper* raw = wrapper.get();
    it->second = std::move(wrapper);
    return raw;
}

// Frames of 16 ms (each runs one fixed-rate step or none) until the world has reached `tick`.
template <class Server>
void run_to_tick(Server& s, const AuthorityWorld& world, int64_t tick) {
    // The bound keeps a world that stops advancing from hanging the test: tick 100 allows at most
    // 310 calls. Hitting it raises no failure here.
    for (int64_t i = 0; i < 3 * tick + 10 && world.tick() < tick; ++i) s.step();
}

}  // namespace marrowby::testing
