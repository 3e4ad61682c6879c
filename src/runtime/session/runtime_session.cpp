#include "runtime/session/runtime_session.hpp"

namespace marrowby {

// The join-code field comes with the menu screens; until then there is nothing to set up.
void RuntimeSession::setup_multiplayer_join_input() { contract_missing("setup_multiplayer_join_input"); }
void RuntimeSession::sync_multiplayer_join_input() { contract_missing("sync_multiplayer_join_input"); }

}  // namespace marrowby
