#include "runtime/state/stand_ins.hpp"

#include "plume/format.hpp"

namespace marrowby {

// ---- bridges ----

void MultiplayerBridgeStandIn::configure(const std::string&, const std::string&, const std::string&,
                                         const std::string&) {}

}  // namespace marrowby
