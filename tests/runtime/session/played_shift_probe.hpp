#pragma once
// The real program played the way a player plays it: taps at the points the layout gives, held
// movement keys, the level-up cards tapped. The probe stands in only for the operations no layer
// defines yet, each drawing nothing or doing nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "game/map_library.hpp"
#include "plume/json.hpp"
#include "support/harness.hpp"

namespace played_shift {

using marrowby::testing::Harness;
using marrowby::testing::HarnessOptions;
using plume::Array;
using plume::Dictionary;
using plume::Key;
using plume::Variant;
using plume::Vector2;

class PlayedRuntime : public marrowby::RuntimeChaos {
public:
    PlayedRuntime() { set_name("Runtime"); }
    // Still to come: the online frame step and its overlays. Nothing of theirs shows in a solo shift.
    MARROWBY_OP_update_multiplayer_network { (void)delta; }
    MARROWBY_OP_mp_draw_remote_players {}
    MARROWBY_OP_draw_network_latency_overlay {}
};

inline HarnessOptions played_options() {
    HarnessOptions o;
    o.canvas = marrowby::testing::HarnessCanvas::Software;
    o.resources_dir = std::string(MARROWBY_BUILD_DIR) + "/res";
    o.make_runtime = [] { return std::make_shared<PlayedRuntime>(); };
    return o;
}

inline Vector2 centre(const Variant& rect) { return rect.as_rect2().get_center(); }

// The centre of the control named `name` on the current screen, as the layout lists it.
inline bool control_at(Harness& h, const std::string& name, Vector2& at) {
    for (const Variant& c : h.runtime().screen_controls(h.runtime().screen))
        if (c.dict().get("name", "").as_string() == name) {
            at = centre(c.dict().get("rect"));
            return true;
        }
    return false;
}

// Taps a point and lets one frame run, as a finger would.
inline void tap(Harness& h, Vector2 at) {
    h.click(at);
    h.step();
}

inline void tap_control(Harness& h, const std::string& name) {
    Vector2 at;
    ASSERT_TRUE(control_at(h, name, at)) << "no control " << name << " on " << h.runtime().screen;
    tap(h, at);
}

inline size_t mode_card(marrowby::RuntimeChaos& rt, const std::string& id) {
    for (size_t i = 0; i < rt.game_mode_defs.size(); ++i)
        if (rt.game_mode_defs[i].dict().get("id", "").as_string() == id) return i;
    return rt.game_mode_defs.size();
}

// Menu -> CLOCK IN -> single player -> the mode card; PNGs of each screen on the way.
inline void clock_in_to_mode(Harness& h, const std::string& mode, const std::string& picture_prefix = "") {
    auto& rt = h.runtime();
    ASSERT_EQ(rt.screen, "menu");
    if (!picture_prefix.empty()) h.save_frame_png(picture_prefix + "_menu");
    tap_control(h, "CLOCK IN");
    ASSERT_EQ(rt.screen, "player_mode_select");
    if (!picture_prefix.empty()) h.save_frame_png(picture_prefix + "_player_mode");
    tap(h, centre(rt.player_mode_rects()[0]));
    ASSERT_EQ(rt.screen, "mode_select");
    if (!picture_prefix.empty()) h.save_frame_png(picture_prefix + "_mode_select");
    const size_t card = mode_card(rt, mode);
    ASSERT_LT(card, rt.game_mode_defs.size()) << mode;
    tap(h, centre(rt.mode_rects()[card]));
}

// From the map select: the first map, the first difficulty, START.
inline void first_map_and_difficulty_to_start(Harness& h, const std::string& picture_prefix = "") {
    auto& rt = h.runtime();
    ASSERT_EQ(rt.screen, "map_select");
    if (!picture_prefix.empty()) h.save_frame_png(picture_prefix + "_map_select");
    tap(h, centre(rt.map_select_rects()[0]));
    ASSERT_EQ(rt.screen, "difficulty_select");
    if (!picture_prefix.empty()) h.save_frame_png(picture_prefix + "_difficulty_select");
    tap(h, centre(rt.difficulty_rects()[0]));
    ASSERT_EQ(rt.screen, "officer_select");
    if (!picture_prefix.empty()) h.save_frame_png(picture_prefix + "_officer_select");
    tap(h, centre(Variant(rt.start_shift_rect())));
    ASSERT_EQ(rt.screen, "game");
}

// The keys that walk toward `dir` (eight directions).
inline std::vector<Key> keys_toward(Vector2 dir) {
    std::vector<Key> keys;
    if (dir.length() < 0.01f) return keys;
    const Vector2 d = dir.normalized();
    if (d.x > 0.38f) keys.push_back(Key::D);
    if (d.x < -0.38f) keys.push_back(Key::A);
    if (d.y > 0.38f) keys.push_back(Key::S);
    if (d.y < -0.38f) keys.push_back(Key::W);
    return keys;
}

// A scripted officer: takes the first level-up card by tapping it, walks up to threats (the
// weapons fire on their own timers at what is in range), kites while hurt, collects drops and
// steps sideways when something stops it.
class ScriptedOfficer {
public:
    static constexpr double DECISION_SECONDS = 0.1;

    explicit ScriptedOfficer(Harness& h) : h_(h) {}

    // One decision and the frames it holds; false once the screen is no longer "game".
    bool act() {
        auto& rt = h_.runtime();
        if (rt.screen != "game") return false;
        if (rt.checkpoint_resume_prompt) {
            // Fallen with a checkpoint held: take the shift back from it, as a player would.
            ++checkpoint_returns;
            Vector2 at;
            if (!control_at(h_, "RETURN TO CHECKPOINT", at)) return false;
            tap(h_, at);
            return rt.screen == "game";
        }
        if (rt.upgrade_open) {
            ++cards_taken;
            tap(h_, centre(rt.upgrade_card_rects()[size_t(preferred_card(rt))]));
            return rt.screen == "game";
        }
        const Vector2 before = rt.player_pos;
        const Vector2 dir = choose_direction(rt);
        const int hold = std::max(1, int(std::lround(DECISION_SECONDS / h_.frame_delta())));
        frames += h_.hold_keys(keys_toward(dir), hold);
        stuck_ = dir.length() > 0.01f && rt.player_pos.distance_to(before) < 2.0f ? stuck_ + 1 : 0;
        return rt.screen == "game";
    }

    int frames = 0;
    int cards_taken = 0;
    int checkpoint_returns = 0;

private:
    // The baton reaches only what stands close: close in on the nearest threat, back off while
    // hurt, pick up drops when nothing is near.
    Vector2 choose_direction(marrowby::RuntimeChaos& rt) {
        const Vector2 me = rt.player_pos;
        Vector2 nearest;
        float nearest_d = 1e9f;
        bool boss = false;
        for (const Variant& e : rt.enemies) {
            const Dictionary d = e.dict();
            if (d.get("room", rt.current_room).as_string() != rt.current_room) continue;
            const Vector2 p = d.get("pos", Vector2()).as_vector2();
            if (p.distance_to(me) < nearest_d)
                nearest_d = p.distance_to(me), nearest = p, boss = d.get("boss", false).booleanize();
        }
        if (nearest_d >= 1e8f) {
            // The threats are elsewhere: back through the door toward them.
            const Vector2 door = door_toward_threats(rt);
            if (door != me) return (door - me).normalized();
        }
        (void)boss;
        const bool hurt = rt.player_hp < 0.35 * rt.player_max_hp;
        Vector2 dir;
        if (nearest_d < 1e8f && hurt && nearest_d < 220.0f) {
            // Circle away rather than straight back, and keep off the edges, where the doors are.
            const Vector2 away = (me - nearest).normalized();
            dir = away * 0.5f + Vector2(-away.y, away.x);
            const Vector2 middle(640, 392);
            if (std::abs(me.x - middle.x) > 480.0f || std::abs(me.y - middle.y) > 200.0f)
                dir += (middle - me).normalized();
            dir = dir.normalized();
        } else if (const Vector2 drop = nearest_drop(rt); drop != me && nearest_d > 200.0f) {
            dir = (drop - me).normalized();
        } else if (nearest_d < 1e8f && nearest_d > 34.0f) {
            dir = (nearest - me).normalized();
        } else if (nearest_d >= 1e8f) {
            // Nothing about: hold the middle of the play field.
            const Vector2 middle(640, 392);
            if (middle.distance_to(me) > 60.0f) dir = (middle - me).normalized();
        }
        // Pinned against something: step sideways, the other way each time it holds.
        if (stuck_ > 0) {
            const Vector2 side = stuck_ % 2 ? Vector2(-dir.y, dir.x) : Vector2(dir.y, -dir.x);
            dir = stuck_ > 3 ? side - dir * 0.5f : side;
            if (dir.length() < 0.01f) dir = Vector2(1, 0);
        }
        return dir;
    }

    // A baton officer wants faster and longer swings and more health; the revive trial would
    // only lengthen the shift. Otherwise the first card.
    static int preferred_card(marrowby::RuntimeChaos& rt) {
        static const char* const WANTED[] = {"rate", "reach", "range", "vest", "coffee", "boots"};
        for (const char* key : WANTED)
            for (size_t i = 0; i < 3 && i < rt.upgrade_choices.size(); ++i)
                if (rt.upgrade_choices[i].as_string() == key) return int(i);
        for (size_t i = 0; i < 3 && i < rt.upgrade_choices.size(); ++i)
            if (rt.upgrade_choices[i].as_string() != "employee_month") return int(i);
        return 0;
    }

    // The middle of a door of this room that leads to a room holding a threat; the officer's own
    // spot when there is none.
    static Vector2 door_toward_threats(marrowby::RuntimeChaos& rt) {
        const plume::VariantView doors = rt.map_lib->get_room(rt.selected_map, rt.current_room).get("doors");
        if (!doors.is_array()) return rt.player_pos;
        for (const Variant& e : rt.enemies) {
            const std::string room = e.dict().get("room", "").as_string();
            for (const plume::VariantView door : doors.arr()) {
                if (!door.is_dictionary() || !door.dict().get("to_room").is_string()) continue;
                if (door.dict().get("to_room").str() != room) continue;
                return rt.map_lib->rect_from_array(door.dict().get("rect")).get_center();
            }
        }
        return rt.player_pos;
    }

    static Vector2 nearest_drop(marrowby::RuntimeChaos& rt) {
        Vector2 best = rt.player_pos;
        float best_d = 320.0f;
        for (const Array* list : {&rt.reports, &rt.pickups})
            for (const Variant& v : *list) {
                if (!v.is_dictionary()) continue;
                const Dictionary d = v.dict();
                if (d.get("room", rt.current_room).as_string() != rt.current_room) continue;
                const Vector2 p = d.get("pos", Vector2()).as_vector2();
                if (p.distance_to(rt.player_pos) < best_d) best_d = p.distance_to(rt.player_pos), best = p;
            }
        return best;
    }

    Harness& h_;
    int stuck_ = 0;
};

inline int count_lines_with(const std::vector<std::string>& lines, const std::string& part) {
    int n = 0;
    for (const auto& l : lines) n += l.find(part) != std::string::npos ? 1 : 0;
    return n;
}

// The "Marrowby" error lines of the run so far, one of each text. The harness links no native
// multiplayer library, so the online boot's line about it is the one expected.
inline std::vector<std::string> error_lines(const Harness& h) {
    std::vector<std::string> out;
    for (const auto& l : h.stderr_lines())
        if (l.find("Marrowby") != std::string::npos &&
            l.find("native multiplayer bridge could not be loaded") == std::string::npos &&
            std::find(out.begin(), out.end(), l) == out.end())
            out.push_back(l);
    return out;
}

inline Dictionary saved_record(const Harness& h) {
    const auto text = h.read_user_file("marrowby_save.json");
    if (!text) return Dictionary();
    const Variant parsed = plume::json_parse_value(*text);
    return parsed.is_dictionary() ? parsed.as_dictionary() : Dictionary();
}

}  // namespace played_shift
