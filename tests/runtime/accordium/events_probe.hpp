#pragma once
// The site probe with the shift's events live: the police stop, the speeding car, needs,
// encounters, radio calls and the manager's tour run their real bodies.
#include "runtime/accordium/site_probe.hpp"

namespace accordium_test {

class EventsProbe : public SiteProbe {
public:
    MARROWBY_OP_accordium_seed_rabbits { return RuntimeChaos::accordium_seed_rabbits(); }
    MARROWBY_OP_accordium_seed_officer_calls { return RuntimeChaos::accordium_seed_officer_calls(); }
    MARROWBY_OP_update_accordium_police { RuntimeChaos::update_accordium_police(delta); }
    MARROWBY_OP_update_accordium_speed_car { RuntimeChaos::update_accordium_speed_car(delta); }
    MARROWBY_OP_accordium_apply_needs { RuntimeChaos::accordium_apply_needs(delta); }
    MARROWBY_OP_update_accordium_ambient_events { RuntimeChaos::update_accordium_ambient_events(delta); }
    MARROWBY_OP_accordium_update_officer_calls { RuntimeChaos::accordium_update_officer_calls(delta); }
    MARROWBY_OP_update_accordium_manager_inspection { RuntimeChaos::update_accordium_manager_inspection(delta); }
    MARROWBY_OP_accordium_make_puddle { RuntimeChaos::accordium_make_puddle(pos, room_id, source); }

    // Every event of a shift rolled in.
    void roll_every_event() {
        for (const char* roll : {"cop_roll", "inspection_roll", "bird_rescue_roll", "wolf_roll", "paranormal_roll"})
            accordium_state[roll] = true;
    }
};

}  // namespace accordium_test
