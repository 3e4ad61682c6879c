/*
 * Keeps short-lived on-screen texts in one array shared by drifting world texts and centred
 * announcements. New entries go to the end, so array order is age order, and both limits rely on
 * that to drop the oldest first. Each update then lowers the remaining life and removes what has
 * run out.
 */
#include <cmath>

#include "runtime/session/runtime_session.hpp"

namespace marrowby {

using plume::Dictionary;
using plume::Variant;

namespace {

// An entry that is not a dictionary counts as a world floater, so the world limit can push it out.
bool is_centred(const Variant& f) { return f.is_dictionary() && f.dict().get("center", false).as_bool(); }

// The first entry, oldest first, that `pick` accepts; -1 when none.
template <class Pick>
int64_t oldest(const plume::Array& list, Pick pick) {
    for (size_t i = 0; i < list.size(); ++i)
        if (pick(list[i])) return int64_t(i);
    return -1;
}

}  // namespace

void RuntimeSession::add_floater(const std::string& text, plume::Vector2 pos, plume::Color color, double life,
                                 bool center) {
    Dictionary f{{"text", text},     {"pos", pos},       {"color", color}, {"life", life},
                 {"max_life", life}, {"center", center}, {"sequence", 0}};
    if (!center) {
        floaters.push_back(f);
        // A burst of damage numbers pushes out the oldest world floater, one per add.
        if (int64_t(floaters.size()) > MAX_ACTIVE_WORLD_FLOATERS + MAX_CENTER_FLOATERS) {
            const int64_t i = oldest(floaters, [](const Variant& e) { return !is_centred(e); });
            if (i >= 0) floaters.remove_at(size_t(i));
        }
        return;
    }
    // A repeated announcement replaces its last showing rather than stacking.
    for (int64_t i = int64_t(floaters.size()) - 1; i >= 0; --i) {
        const Variant& e = floaters[size_t(i)];
        if (is_centred(e) && e.dict().get("text", "").as_string() == text) {
            floaters.remove_at(size_t(i));
            break;
        }
    }
    // Only announcements take a new number; world floaters keep 0.
    f.set("sequence", ++floater_sequence);
    floaters.push_back(f);
    int64_t centred = 0;
    for (const Variant& e : floaters) centred += is_centred(e) ? 1 : 0;
    for (; centred > MAX_CENTER_FLOATERS; --centred) floaters.remove_at(size_t(oldest(floaters, is_centred)));
}

void RuntimeSession::update_floaters(double delta) {
    // An infinite or NaN delta would spoil every remaining life at once.
    if (!std::isfinite(delta)) return;
    // Walks backwards, so a removal shifts only entries already handled.
    for (int64_t i = int64_t(floaters.size()) - 1; i >= 0; --i) {
        if (!floaters[size_t(i)].is_dictionary()) {
            floaters.remove_at(size_t(i));
            continue;
        }
        Dictionary f = floaters[size_t(i)].as_dictionary();
        const double life = f.get("life", 0.0).as_float() - delta;
        f.set("life", life);
        if (!f.get("center", false).as_bool()) {
            plume::Vector2 pos = f.get("pos", Variant()).as_vector2();
            // World texts rise 36 units per unit of delta: 0.5 lifts them by 18.
            pos.y -= float(36.0 * delta);
            f.set("pos", pos);
        }
        // Written as a negation so that a NaN life is removed too; a test for life <= 0 would keep
        // it for good.
        if (!(life > 0.0)) floaters.remove_at(size_t(i));
    }
}

}  // namespace marrowby
