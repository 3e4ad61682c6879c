// The per-frame service's smoothing steps: enemies toward their server positions and teammates
// toward their predicted positions. Nothing is smoothed until replication fills those records.
#include "runtime/networking/runtime_networking.hpp"

namespace marrowby {

void RuntimeNetworking::mp_smooth_authoritative_world(double delta) { (void)delta; }

void RuntimeNetworking::mp_smooth_remote_players(double delta, int64_t now_ms) {
    (void)delta;
    (void)now_ms;
}

}  // namespace marrowby
