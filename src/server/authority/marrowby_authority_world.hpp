#pragma once
// The authority world under a name of its own; it adds nothing, and the server node does not use it.
#include "server/authority/marrowby_authority_runtime.hpp"

namespace marrowby {

class MarrowbyAuthorityWorld : public authority::AuthorityRuntime {};

}  // namespace marrowby
