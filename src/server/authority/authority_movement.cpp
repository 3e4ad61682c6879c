// Movement input: what a member's "player_state" may change of its officer.
#include <algorithm>
#include <cmath>

#include "server/authority/marrowby_authority_runtime.hpp"

namespace marrowby::authority {

namespace {

// A serial as an integer: negative ones count as 0.
int64_t serial_of(int64_t value) { return std::max<int64_t>(0, value); }

}  // namespace

// Sequences must strictly rise, so a repeated or late input is dropped whole, before it can touch
// the timing or the serials.
void AuthorityRuntime::apply_player_state(int64_t account_id, int64_t sequence, const protocol::PlayerState& in) {
    Player* p = player(account_id);
    if (p == nullptr || sequence <= p->last_sequence) return;

    const int64_t previous_serial = p->transition_serial;
    // A missing serial counts as the previous one, so it can't pass as fresh below.
    const int64_t incoming_serial = serial_of(in.transition_serial.value_or(previous_serial));
    const int64_t now = now_ms();

    // An officer who can't act doesn't move, but the sequence, time and serial still advance. The
    // time spent down therefore doesn't add to the first step afterwards, and a serial used
    // meanwhile is no longer fresh.
    if (!p->can_act()) {
        p->last_sequence = sequence;
        p->last_input_ms = now;
        p->transition_serial = std::max(previous_serial, incoming_serial);
        p->transition_accepted = false;
        return;
    }

    // Time since the last input, held between 1 ms and half a second, so a long silence doesn't
    // buy an equally long step.
    const double dt = std::clamp(double(std::max<int64_t>(1, now - p->last_input_ms)) / 1000.0, 0.001, 0.5);
    const std::string room = safe_token(in.room ? *in.room : p->room, 80);
    const double x = in.x ? *in.x : double(p->pos.x);
    const double y = in.y ? *in.y : double(p->pos.y);
    const bool finite = std::isfinite(x) && std::isfinite(y);
    const bool valid_room = _room_exists(room);
    p->transition_serial = std::max(previous_serial, incoming_serial);
    const bool fresh = incoming_serial > previous_serial;

    // A room change needs a finite position, an existing room, the transition flag and a fresh
    // serial. If one is missing, the officer keeps both room and position.
    if (room != p->room) {
        if (finite && valid_room && in.room_transition.value_or(false) && fresh) {
            p->room = room;
            p->pos = _safe_map_position(room, plume::Vector2(float(x), float(y)), PLAYER_BODY_RADIUS);
            p->accepted_transition_serial = incoming_serial;
            p->transition_accepted = true;
            p->contact_recovery = std::max(p->contact_recovery, TRANSITION_RECOVERY_SECONDS);
        } else {
            p->transition_accepted = false;
        }
    } else if (finite && valid_room) {
        // Far enough for any direction, near enough that the length stays finite.
        constexpr double REACH = 1e9;
        double dx = std::clamp(x, -REACH, REACH) - p->pos.x, dy = std::clamp(y, -REACH, REACH) - p->pos.y;
        const double length = std::sqrt(dx * dx + dy * dy);
        const double limit = MAX_POSITION_DELTA_PER_SECOND * dt + POSITION_GRACE;
        // Shortens the step but keeps its direction: with a limit of 100, a move of (300, 400) has
        // length 500 and becomes (60, 80).
        if (length > limit) {
            dx *= limit / length;
            dy *= limit / length;
        }
        p->pos = _clamp_position(plume::Vector2(float(p->pos.x + dx), float(p->pos.y + dy)));
        if (fresh) {
            p->accepted_transition_serial = incoming_serial;
            p->transition_accepted = true;
        }
    } else {
        p->transition_accepted = false;
    }

    if (in.facing) p->facing = safe_facing(*in.facing);
    // Reached by refused moves too, so the same input can't be tried again and the time allowance
    // starts anew.
    p->last_sequence = sequence;
    p->last_input_ms = now;
}

}  // namespace marrowby::authority
