// Crates: built from the map at each match, opened by an officer standing beside one for a while.
// The progress belongs to the crate, so an officer who takes over continues from it; the server
// draws the credits and the pickup.
#include <algorithm>
#include <cmath>

#include "server/authority/marrowby_authority_runtime.hpp"

namespace marrowby::authority {

using plume::Array;
using plume::Dictionary;
using plume::Vector2;

namespace {

// Progress is counted in seconds of attention, so an undisturbed officer needs 2.5 s beside the
// crate.
constexpr double CRATE_UNLOCK_SECONDS = 2.5;
constexpr double CRATE_INTERACTION_RADIUS = 64.0;
// Progress lost per second while nobody in reach is opening: a crate left at 1.25 takes 5 s to
// fall back to zero.
constexpr double CRATE_PROGRESS_DECAY = 0.25;
constexpr double CRATE_RADIUS = 12.0;
constexpr double CRATE_PICKUP_OFFSET = 26.0;
constexpr double PICKUP_BODY_RADIUS = 9.0;
constexpr double PICKUP_LIFE_SECONDS = 18.0;
constexpr int64_t CRATE_REWARD_POINTS = 4;
constexpr int64_t CRATE_CREDITS_LOW = 35, CRATE_CREDITS_HIGH = 110;

// `below` is an exclusive upper bound on the draw, so the rows must stay in rising order. A type's
// chance is its bound minus the one before it: creatine has 0.29 - 0.16 = 0.13.
struct CratePickupShare {
    double below;
    const char* type;
};
// Cumulative: a draw below the first bound is coffee, and so on; the rest is handcuffs.
constexpr CratePickupShare CRATE_PICKUPS[] = {{0.16, "coffee"},        {0.29, "creatine"}, {0.43, "donut"},
                                              {0.56, "pink_doughnut"}, {0.68, "slushie"},  {0.78, "shift_chew"},
                                              {0.87, "police_call"},   {0.93, "steroid"}};

// The size is tested before either element is read, and both coordinates must be finite before
// they are narrowed to float.
bool is_point_entry(const plume::VariantView& entry) {
    if (!entry.is_array()) return false;
    const plume::ArrayView a = entry.arr();
    return a.size() >= 2 && a[0].is_number() && a[1].is_number() && std::isfinite(a[0].as_float()) &&
           std::isfinite(a[1].as_float());
}

}  // namespace

// Starts from an empty table, so progress, openers and opened flags from an earlier call are gone.
// A room without usable entries still gets an empty list.
void AuthorityRuntime::_initialize_crates() {
    room_crates_.clear();
    const plume::DictionaryView rooms = map_lib_.get_map(map_id_).get("rooms").dict();
    for (const auto& [room_key, room] : rooms) {
        const std::string room_id = room_key.as_string();
        std::vector<Crate> crates;
        const plume::ArrayView entries = room.dict().get("crates").arr();
        for (size_t index = 0; index < entries.size(); ++index) {
            const plume::VariantView entry = entries[index];
            // A malformed entry is skipped, but it keeps its place in the numbering.
            if (!is_point_entry(entry)) continue;
            const Vector2 authored(float(entry.arr()[0].as_float()), float(entry.arr()[1].as_float()));
            Crate crate;
            // The index is that of the authored list, not of the crates kept: if entry 0 is
            // malformed, the next crate still ends in ":1".
            crate.uid = map_id_ + ":" + room_id + ":" + std::to_string(index);
            crate.pos = _safe_map_position(room_id, authored, CRATE_RADIUS);
            crates.push_back(std::move(crate));
        }
        room_crates_.emplace_back(room_id, std::move(crates));
    }
}

// Builds fresh records grouped by room. Opened crates stay listed, with `claimed_by` naming who
// opened them.
Dictionary AuthorityRuntime::room_crates() const {
    Dictionary out;
    for (const auto& [room_id, crates] : room_crates_) {
        Array list;
        for (const Crate& c : crates)
            list.push_back(Dictionary{{"uid", c.uid},
                                      {"pos", c.pos},
                                      {"opened", c.opened},
                                      {"progress", c.progress},
                                      {"opener_id", c.opener_id},
                                      {"claimed_by", c.claimed_by}});
        out[room_id] = list;
    }
    return out;
}

// Each unopened crate goes through the same steps: pick one opener, let progress decay if there is
// none, otherwise add delta, and pay out once the unlock time is reached. Several officers at one
// crate don't speed it up, since only the chosen one counts.
Array AuthorityRuntime::_update_crates(double delta) {
    Array events;
    for (auto& room : room_crates_) {
        // Named apart: a lambda below takes it, which a structured binding may not be.
        const std::string& room_id = room.first;
        for (Crate& crate : room.second) {
            if (crate.opened) continue;
            const Vector2 pos = crate.pos;
            // The conditions run in order, so the line-of-sight test, which needs the room's
            // geometry, is made only for an officer who can act, is in this room and is within 64
            // units.
            auto in_reach = [&](const Player& p) {
                return p.can_act() && p.room == room_id && double(p.pos.distance_to(pos)) <= CRATE_INTERACTION_RADIUS &&
                       _segment_clear(room_id, p.pos, pos, 2.0);
            };

            // The officer already opening keeps it, even with another one nearer.
            Player* opener = nullptr;
            // A reference, not a copy: it changes when `opener_id` is written further down, so it
            // is only good for the search that follows. An empty id matches nobody.
            const std::string& current = crate.opener_id;
            for (Player& p : players_)
                if (!current.empty() && p.id == current && in_reach(p)) opener = &p;
            if (opener == nullptr) {
                // Means nothing until an opener is set; the null test in the comparison lets the
                // first candidate through whatever its distance.
                double best = 0.0;
                for (Player& p : players_) {
                    if (!in_reach(p)) continue;
                    const double d = p.pos.distance_to(pos);
                    // Of two at the same distance the later-joined one.
                    if (opener == nullptr || d <= best) {
                        opener = &p;
                        best = d;
                    }
                }
            }

            // A NaN must not reach the std::min below: the comparison would be false, the unlock
            // time would be returned and the crate would open at once.
            double progress = std::isfinite(crate.progress) ? crate.progress : 0.0;
            if (opener == nullptr) {
                // Only the opener is forgotten at once; the progress drains gradually, so whoever
                // comes next continues from what is left.
                crate.progress = std::max(0.0, progress - CRATE_PROGRESS_DECAY * delta);
                crate.opener_id.clear();
                continue;
            }
            // The cap makes the last step land exactly on the unlock time, so the comparison below
            // ends reliably: 2.45 + 0.1 becomes 2.5.
            progress = std::min(CRATE_UNLOCK_SECONDS, progress + delta);
            crate.opener_id = opener->id;
            crate.progress = progress;
            if (progress < CRATE_UNLOCK_SECONDS) continue;

            // Set before the payout; the check at the top of the loop then skips this crate on
            // later steps, so it pays once.
            crate.opened = true;
            crate.claimed_by = opener->id;
            protocol::AuthoritativeCrate receipt;
            receipt.match_id = match_id_;
            receipt.crate_uid = crate.uid;
            receipt.room = room_id;
            receipt.x = pos.x;
            receipt.y = pos.y;
            // The credits are drawn first, then the pickup's type and its phase, all from `rng_`.
            // Reordering these draws changes what a given seed yields.
            receipt.credits = double(rng_.randi_range(CRATE_CREDITS_LOW, CRATE_CREDITS_HIGH));
            receipt.reward_points = CRATE_REWARD_POINTS;
            receipt.opener_id = opener->id;
            receipt.server_tick = tick_;
            _increment_contribution(opener->account_id, "objectives", 1);
            _increment_contribution(opener->account_id, "reward_points", double(CRATE_REWARD_POINTS));
            // The opener's copy, so a client that missed the event learns of it from a full packet.
            opener->crate_rewards.push_back(protocol::WorldEvent::encode(receipt));
            events.push_back(authority_event(0, receipt));
            // The pickup goes into `pickups_` and adds no event of its own here.
            _spawn_crate_pickup(room_id, pos);
        }
    }
    return events;
}

// One draw picks the type: 0.30 passes the bounds 0.16 and 0.29 and stops at 0.43, giving a donut.
// A draw of 0.93 or more matches no row and keeps the handcuffs.
void AuthorityRuntime::_spawn_crate_pickup(const std::string& room_id, Vector2 crate_pos) {
    const double roll = rng_.randf();
    const char* type = "handcuffs";
    for (const CratePickupShare& share : CRATE_PICKUPS)
        if (roll < share.below) {
            type = share.type;
            break;
        }
    const int64_t uid = next_pickup_uid_++;
    // The offset of 26 exceeds the two radii together, 12 + 9 = 21, so the requested spot lies
    // clear of the crate before the map adjusts it.
    const Vector2 spot =
        _safe_map_position(room_id, crate_pos + Vector2(float(CRATE_PICKUP_OFFSET), 0.0f), PICKUP_BODY_RADIUS);
    // Keyed by the uid as text, while the record holds it as a number.
    pickups_[std::to_string(uid)] = Dictionary{{"uid", uid},
                                               {"type", type},
                                               {"room", room_id},
                                               {"pos", spot},
                                               {"life", PICKUP_LIFE_SECONDS},
                                               {"phase", rng_.randf_range(0.0, plume::TAU)}};
}

}  // namespace marrowby::authority
