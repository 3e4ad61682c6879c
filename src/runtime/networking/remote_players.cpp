// Teammates and enemies between server samples: frame-rate independent smoothing toward where the
// server put them, and the teammates drawn in the officer's room beneath the officer.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "plume/canvas.hpp"
#include "plume/format.hpp"
#include "game/label_layout.hpp"
#include "runtime/state/enemy_keys.hpp"
#include "runtime/networking/payload_reading.hpp"
#include "runtime/networking/runtime_networking.hpp"

namespace marrowby {

using plume::Color;
using plume::Dictionary;
using plume::HashedKey;
using plume::Rect2;
using plume::TextAlign;
using plume::Variant;
using plume::Vector2;
namespace read = payload_reading;

namespace {

const HashedKey kPos("pos"), kVisualPos("visual_pos"), kVelocity("velocity"), kSampleAt("sample_at_ms"),
    kLifeState("life_state"), kHp("hp"), kServerPos("server_pos"), kPhase("phase"), kFlash("flash"),
    kWindupRemaining("windup_remaining");

// A given life_state wins. Without one the state comes from hp, and a missing hp reads as 100, so
// a record holding neither counts as alive. Hp alone gives "alive" or "eliminated"; "downed" has
// to be sent as text.
std::string life_state_of(const Dictionary& mate) {
    const std::string given = read::text(mate, kLifeState, "");
    if (!given.empty()) return given;
    return read::number(mate, kHp, 100.0) > 0.0 ? "alive" : "eliminated";
}

// Blank names, account ids and bare numbers say nothing to a player.
std::string display_name(std::string name) {
    // Stripping comes first, so a name of spaces counts as blank and " 4411 " is seen as a bare
    // number; both become "Teammate".
    name = plume::strip_edges(name);
    if (name.empty() || plume::starts_with(name, "acct:") || plume::is_valid_int_text(name)) return "Teammate";
    return plume::utf8_cut(name, 24);
}

// A living teammate's box is 38 high. Any other life state adds a 12 high line for the state's
// word, making 50, and the drawing code moves the name, bar and numbers down by the same 12.
constexpr float TEAM_LABEL_WIDTH = 132.0f;
constexpr float TEAM_LABEL_HEIGHT = 38.0f;
constexpr float TEAM_LABEL_LIFE_LINE = 12.0f;

}  // namespace

// The share covered per frame is 1 - exp(-12 * delta), so the pace does not depend on frame rate:
// one step of 1/30 s covers about 0.33 of the gap, and two steps of 1/60 s at about 0.18 each
// leave the same remainder. Only visual_pos is written; pos stays as the server's sample.
void RuntimeNetworking::mp_smooth_remote_players(double delta, int64_t now_ms) {
    const float follow = float(1.0 - std::exp(-12.0 * delta));
    for (size_t i = 0; i < mp_remote_players.size(); ++i) {
        Variant& slot = mp_remote_players.value_at(i);
        if (!slot.is_dictionary()) continue;
        // The record is not stored back into the slot: the set() below counts on this handle
        // sharing the slot's record.
        Dictionary mate = slot.as_dictionary();
        const Vector2 target = read::point(mate, kPos, Vector2());
        // A teammate not yet smoothed has no visual_pos and starts at the target, so nobody glides
        // in from the origin.
        const Vector2 drawn = read::point(mate, kVisualPos, target);
        const Vector2 velocity = life_state_of(mate) == "alive" ? read::point(mate, kVelocity, Vector2()) : Vector2();
        // The prediction runs at most 0.1 s past the last sample, however late the next one is.
        const double age =
            std::clamp(double(std::max<int64_t>(0, now_ms - read::whole(mate, kSampleAt, now_ms))) / 1000.0, 0.0, 0.1);
        // With a velocity of 200 and a sample 0.25 s old, the age is held at 0.1 and the
        // prediction lies 20 units past the target. A missing or future sample time gives age 0,
        // which is the target itself.
        const Vector2 predicted = target + velocity * float(age);
        // A gap over 160 is taken as a jump and crossed at once; easing would drag the figure
        // across the room.
        mate.set(kVisualPos, drawn.distance_to(predicted) > 160.0f ? predicted : drawn.lerp(predicted, follow));
    }
}

// For enemies pos is itself the drawn place and server_pos the goal, the reverse of teammates,
// where pos is the goal. Whoever takes in a server position must therefore write server_pos and
// leave pos to this easing, unless a jump is wanted.
void RuntimeNetworking::mp_smooth_authoritative_world(double delta) {
    if (!mp_game_active || enemies.empty()) return;
    const float follow = float(1.0 - std::exp(-14.0 * delta));
    for (Variant& entry : enemies.items()) {
        if (!entry.is_dictionary()) continue;
        Dictionary enemy = entry.as_dictionary();
        const Vector2 pos = read::point(enemy, kPos, Vector2());
        const Vector2 server = read::point(enemy, kServerPos, pos);
        // Without a server_pos the goal equals pos and the enemy stays put. Gaps over 220 are
        // jumped.
        enemy.set(kPos, pos.distance_to(server) > 220.0f ? server : pos.lerp(server, follow));
        enemy.set(kPhase, read::number(enemy, kPhase, 0.0) + 3.4 * delta);
        // Flash and windup count down in seconds and stop at 0, so between samples they run out
        // without word from the server.
        enemy.set(kFlash, std::max(0.0, read::number(enemy, kFlash, 0.0) - delta));
        enemy.set(kWindupRemaining, std::max(0.0, read::number(enemy, kWindupRemaining, 0.0) - delta));
    }
}

// Works in two passes: the first draws the bodies and collects a label for each, the second places
// all labels together and draws them. Labels thus lie over every teammate's body, and each can be
// kept clear of the others.
void RuntimeNetworking::mp_draw_remote_players() {
    if (!mp_game_active || draw_canvas == nullptr) return;
    plume::Canvas& canvas = *draw_canvas;
    // Names as the lobby knows them win over the names in the state rows.
    Dictionary lobby_names;
    const Variant& rows = mp_lobby.get("players");
    if (rows.is_array())
        for (const Variant& row : rows.arr().items())
            if (row.is_dictionary() && row.dict().get("name").is_string())
                lobby_names.set(row.dict().get("id"), row.dict().get("name"));

    struct Label {
        std::string name, life;
        double hp = 0.0, max_hp = 1.0;
    };
    // These two lists run in step: entry i of both belongs to the same teammate, so they must be
    // pushed together.
    std::vector<Label> labels;
    std::vector<Rect2> wanted;
    for (size_t i = 0; i < mp_remote_players.size(); ++i) {
        const Variant& slot = mp_remote_players.value_at(i);
        if (!slot.is_dictionary()) continue;
        const Dictionary& mate = slot.dict();
        // A missing seen_at reads as -999, so from t = 0 on such a record is over 3 s old and is
        // skipped.
        if (t - read::number(mate, "seen_at", -999.0) > 3.0) continue;
        if (read::text(mate, "room", "") != current_room) continue;

        const Vector2 pos = read::point(mate, kVisualPos, read::point(mate, kPos, Vector2()));
        const std::string officer = read::text(mate, "officer", "company");
        const Dictionary items{{"item_left", item_part_for_loadout(read::text(mate, "left", ""), "left")},
                               {"item_right", item_part_for_loadout(read::text(mate, "right", ""), "right")}};
        const std::string life = life_state_of(mate);
        const bool alive = life == "alive";
        const Color tint = alive ? Color::white() : Color(0.55, 0.55, 0.58, 0.72);
        // Walking needs a speed above 4 and a record seen within 0.4 s. From 0.4 to 3 s without
        // news the teammate is still drawn, but standing.
        const bool walking = alive && read::point(mate, kVelocity, Vector2()).length() > 4.0f &&
                             t - read::number(mate, "seen_at", -999.0) <= 0.4;
        const std::string id = read::text(mate, "id", "");
        draw_modular_humanoid(pos, officer, read::text(mate, "facing", "front"), walking ? t * 7.0 : 0.0, walking,
                              officer == "vell" ? 1.04 : 1.0, tint, true, items);
        draw_expedition_officer_gear(pos, read::text(mate, "facing", "front"), 1.0, id);

        const Variant lobby_name = lobby_names.get(Variant(id), Variant());
        Label label;
        label.name = display_name(lobby_name.is_string() ? lobby_name.str() : read::text(mate, "name", ""));
        label.life = life;
        // The floor of 1 keeps the division for the bar valid, and the ceiling of 1e9 keeps the
        // casts to whole numbers in range.
        label.max_hp = std::clamp(read::number(mate, "max_hp", 100.0), 1.0, 1.0e9);
        label.hp = std::clamp(read::number(mate, kHp, 100.0), 0.0, 1.0e9);
        const float height = alive ? TEAM_LABEL_HEIGHT : TEAM_LABEL_HEIGHT + TEAM_LABEL_LIFE_LINE;
        // The box's lower edge is 40 above the teammate's position whatever its height, so the
        // extra life line makes it grow upward.
        wanted.emplace_back(pos.x - TEAM_LABEL_WIDTH / 2, pos.y - 40.0f - height, TEAM_LABEL_WIDTH, height);
        labels.push_back(std::move(label));
    }
    if (labels.empty()) return;

    // Officers start a shift on one spot: every label finds a place of its own, clear of the
    // officer's own plate and of the view's edges and top bar.
    const Rect2 own_plate(player_pos.x - 44.0f, player_pos.y - 67.0f, 88.0f, 33.0f);
    const Rect2 view(4.0f, 108.0f, 1272.0f, 608.0f);
    // The loop reads placed[i] for labels[i], so the result must hold one box per wanted box, in
    // the same order.
    const std::vector<Rect2> placed = place_labels(wanted, {own_plate}, view);
    for (size_t i = 0; i < labels.size(); ++i) {
        const Label& label = labels[i];
        const Rect2& box = placed[i];
        const bool alive = label.life == "alive";
        plume::CanvasGroup group(&canvas);
        canvas.draw_rect(box, Color(0.025, 0.045, 0.05, 0.82));
        float y = box.position.y + 12.0f;
        if (!alive) {
            canvas.draw_string({box.position.x, y}, plume::to_upper(label.life), 10,
                               Color::from_hex(label.life == "downed" ? "#efb56a" : "#ef777c"), TextAlign::CENTER,
                               box.size.x, box.size.x - 8.0f);
            y += TEAM_LABEL_LIFE_LINE;
        }
        canvas.draw_string({box.position.x, y}, label.name, 11, Color::from_hex(alive ? "#75ccd5" : "#aebbbc"),
                           TextAlign::CENTER, box.size.x, box.size.x - 8.0f);
        // Hp 25 of 100 fills 0.25: 16 of the bar's 64 units, in the low-health colour since it is
        // under 0.3. Hp above the maximum fills the bar and no more, while the text shows both
        // numbers as they are.
        const double fill = std::clamp(label.hp / label.max_hp, 0.0, 1.0);
        const Vector2 bar(box.get_center().x - 32.0f, y + 4.0f);
        canvas.draw_rect(Rect2(bar, Vector2(64, 5)), Color(0.08, 0.11, 0.12, 0.9));
        canvas.draw_rect(Rect2(bar, Vector2(float(64 * fill), 5)), Color::from_hex(fill < 0.3 ? "#ef777c" : "#72c8d4"));
        canvas.draw_string({box.position.x, y + 19.0f},
                           plume::format("%d / %d", {int64_t(label.hp), int64_t(label.max_hp)}), 9,
                           Color::from_hex("#e8eeeb"), TextAlign::CENTER, box.size.x, box.size.x - 8.0f);
    }
}

}  // namespace marrowby
