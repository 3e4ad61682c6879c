#include "runtime/contract/runtime_contract.hpp"

#include <string>

#include "plume/log.hpp"

namespace marrowby {

// One line per call, never counted or suppressed: each call of a missing operation is its own fault.
void contract_missing(const char* name) {
    plume::print_error(std::string("Marrowby runtime override missing: ") + name);
}

}  // namespace marrowby
