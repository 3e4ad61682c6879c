#pragma once
// A runtime on one small expedition map of its own (no walls, so a placed threat stays where it
// was put), recording floaters and sounds, sends and the completion it hands over.
#include <string>
#include <vector>

#include "game/map_library.hpp"
#include "plume/log.hpp"
#include "support/recording_runtime.hpp"

namespace expedition_test {

using plume::Array;
using plume::Dictionary;
using plume::Variant;
using plume::Vector2;

inline Array pt(double x, double y) { return Array{x, y}; }

inline Dictionary open_room(const char* name, Array spawns = {}) {
    return Dictionary{{"name", name},           {"interior", true}, {"spawn", pt(640, 430)},
                      {"enemy_spawns", spawns}, {"doors", Array()}, {"collision_mode", "shapes_v2"},
                      {"colliders", Array()}};
}

class ExpeditionProbe : public marrowby::probe::RecordingRuntime {
public:
    std::vector<Dictionary> sent;
    int completions = 0;

    MARROWBY_OP_mp_send { sent.push_back(message.duplicate(true)); }
    MARROWBY_OP_expedition_complete { ++completions; }

    // The map under `map_id` made of the given rooms; the run starts in `start`.
    void use_map(const std::string& map_id, const Dictionary& rooms, const std::string& start) {
        map_lib->inject_map_for_tests(map_id, Dictionary{{"name", "TEST"}, {"start_room", start}, {"rooms", rooms}});
        selected_game_mode = "expedition";
        selected_map = map_id;
        selected_difficulty = "standard";
        current_room = start;
        player_pos = Vector2(640, 430);
        enemies.clear();
        init_expedition_mode();
    }

    Array tagged(const std::string& tag) const {
        Array out;
        for (const Variant& e : enemies)
            if (e.as_dictionary().get("expedition_wave", "").as_string() == tag) out.append(e);
        return out;
    }
    int64_t stage() { return expedition_stage(); }
};

}  // namespace expedition_test
