#include "runtime/contract/runtime_contract.hpp"

#include <mutex>
#include <string>
#include <unordered_set>

#include "plume/log.hpp"

namespace marrowby {

// One line per missing operation per process: the online frame step and its overlays run every
// frame, and a line a frame would bury every other line of the log.
void contract_missing(const char* name) {
    static std::mutex mutex;
    static std::unordered_set<std::string> reported;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        if (!reported.insert(name).second) return;
    }
    plume::print_error(std::string("Marrowby runtime override missing: ") + name);
}

}  // namespace marrowby
