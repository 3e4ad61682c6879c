// Fixing the broken lights and windows of the officer's room by standing near them.
#include <algorithm>
#include <cmath>

#include "plume/format.hpp"
#include "runtime/service_hotel/runtime_service_hotel.hpp"

namespace marrowby {

namespace {
// Incident progress is also counted in seconds spent in reach.
constexpr double INCIDENT_FIX_SECONDS = 2.0;
}

void RuntimeServiceHotel::update_map_incidents(double delta) {
    const plume::Variant* list = room_incidents.find(current_room);
    if (list == nullptr || !list->is_array()) return;
    // Everything broken within reach is repaired at the same time, and the last such entry in the
    // list decides the status text.
    for (const plume::Variant& entry : list->as_array()) {
        if (!entry.is_dictionary()) continue;
        plume::Dictionary incident = entry.dict();
        if (incident.get("fixed", false).booleanize()) continue;
        const double progress = incident.get("progress", 0.0).as_float();
        if (incident.get("pos", plume::Vector2()).as_vector2().distance_to(player_pos) > INTERACTION_RANGE) {
            // Work fades at a fifth of the speed it builds up: one second of repair is gone after
            // five seconds away. It never drops below zero.
            incident.set("progress", std::max(0.0, progress - 0.2 * delta));
            continue;
        }
        const double worked = progress + delta;
        incident.set("progress", worked);
        const bool light = incident.get("type", "broken_light").as_string() == "broken_light";
        // The conversion cuts off the fraction. After 1.16 seconds, 0.58 * 100 comes out just
        // under 58 in floating point and would show 57% without the small addition.
        const int64_t percent = int64_t(std::clamp(worked / INCIDENT_FIX_SECONDS, 0.0, 1.0) * 100.0 + 1e-9);
        incident_status_text = plume::fmt(
            "%s %d%%",
            light ? "REPLACING LIGHT // CALLING MAINTENANCE..." : "SECURING BROKEN WINDOW // LOOKING FOR PLYWOOD...",
            percent);
        // A hair under two seconds of frames must still count as two seconds.
        if (worked >= INCIDENT_FIX_SECONDS - 1e-9) {
            // Set before the payout, so the next update skips this incident and it pays once.
            incident.set("fixed", true);
            complete_map_incident(incident);
        }
    }
}

}  // namespace marrowby
