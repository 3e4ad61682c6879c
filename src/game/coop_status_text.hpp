#pragma once
// The co-op status line as a player reads it: the service's and the server's refusal codes and the
// transports' own failure texts put in words that say what happened and what to do.
#include <string>
#include <string_view>

namespace marrowby {

struct CoopStatus {
    std::string text;
    bool refusal = false;  // something failed or was refused: drawn as a warning
};

// `status` as the co-op client holds it (upper case, parts joined by " // "); a text it does not
// know comes back unchanged, and not as a refusal.
CoopStatus coop_status_for_player(std::string_view status);

}  // namespace marrowby
