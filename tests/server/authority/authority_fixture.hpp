#pragma once
// A configured authority world on the authored yard map, with a clock that moves only when told.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "plume/clock.hpp"
#include "plume/files.hpp"
#include "plume/json.hpp"
#include "server/authority/marrowby_authority_runtime.hpp"

namespace marrowby::authority::testing {

inline const std::string YARD_MAP = "authority_yard";

inline plume::Dictionary yard_document() {
    const std::string path = std::string(MARROWBY_FIXTURES_DIR) + "/maps/authority_yard/map.json";
    return plume::json_parse_value(plume::read_text_file(path).value_or("")).as_dictionary();
}

class AuthorityWorldTest : public ::testing::Test {
protected:
    void SetUp() override {
        world_ = std::make_unique<AuthorityRuntime>();
        world_->set_clock(clock_);
        world_->map_library().inject_map_for_tests(YARD_MAP, yard_document());
        world_->configure("lobby-1", plume::Dictionary{{"map", YARD_MAP}}, 1234);
    }

    AuthorityRuntime& world() { return *world_; }

    // What a member sends goes through the declared messages first, as the server node decodes
    // it: a refused record never reaches the world.
    plume::Array act(int64_t account, const plume::Dictionary& record) {
        const auto decoded = protocol::Action::decode(plume::Variant(record));
        if (!decoded) return {};
        return world_->handle_action(account, decoded.value());
    }
    bool move(int64_t account, int64_t sequence, const plume::Dictionary& record) {
        const auto decoded = protocol::PlayerState::decode(plume::Variant(record));
        if (decoded) world_->apply_player_state(account, sequence, decoded.value());
        return decoded.ok();
    }
    bool report_metrics(int64_t account, const plume::Dictionary& record) {
        const auto decoded = protocol::NetworkMetrics::decode(plume::Variant(record));
        if (decoded) world_->update_network_metrics(account, decoded.value());
        return decoded.ok();
    }
    void advance_ms(int64_t ms) { clock_->advance_ms(ms); }
    int64_t now_ms() const { return clock_->monotonic_ms(); }

    // A player in the yard standing at pos, holding the given items.
    Player& join(int64_t account, plume::Vector2 pos, const std::string& left = "", const std::string& right = "",
                 plume::Array skills = {}) {
        world_->add_player(account, "Officer " + std::to_string(account), "player",
                           plume::Dictionary{{"left", left}, {"right", right}, {"skills", skills}}, account + 100);
        Player& p = *world_->player(account);
        p.pos = pos;
        return p;
    }

    // An enemy of the yard at pos with plenty of health; returns its key. The world numbers its own
    // spawns from 1, so a test that steps picks uids above them.
    std::string spawn_enemy(int64_t uid, plume::Vector2 pos, double hp = 1000.0, const std::string& room = "yard") {
        world_->put_enemy(Enemy::from_record(plume::Dictionary{{"uid", uid},
                                                               {"type", "clown"},
                                                               {"room", room},
                                                               {"pos", pos},
                                                               {"hp", hp},
                                                               {"max_hp", hp},
                                                               {"radius", 18.0},
                                                               {"boss", false},
                                                               {"flash", 0.0},
                                                               {"dazed", 0.0},
                                                               {"lit_close", 0.0}}));
        return std::to_string(uid);
    }
    plume::Dictionary enemy_record(const std::string& key) { return world_->enemy(std::stoll(key))->record(); }
    double enemy_hp(const std::string& key) { return enemy_record(key).get_float("hp"); }

    // Every player and enemy position finite and inside the play field, every health finite.
    void expect_world_sound() {
        for (const Player& p : world_->players()) {
            EXPECT_TRUE(p.pos.is_finite() && GAME_RECT.grow(0.001f).has_point(p.pos)) << p.id;
            EXPECT_TRUE(std::isfinite(p.hp)) << p.id;
        }
        for (const Enemy& e : world_->enemy_list()) {
            EXPECT_TRUE(e.pos.is_finite() && GAME_RECT.grow(0.001f).has_point(e.pos)) << e.uid;
            for (const double v : {e.hp, e.dazed, e.lit_close, e.flash}) EXPECT_TRUE(std::isfinite(v)) << e.uid;
        }
    }

    std::shared_ptr<plume::TestClock> clock_ = std::make_shared<plume::TestClock>(1'700'000'000.0, 5000);
    std::unique_ptr<AuthorityRuntime> world_;
};

}  // namespace marrowby::authority::testing
