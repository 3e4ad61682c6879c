#pragma once
// The dedicated server node. The authority simulation is not part of the build yet, so its start
// can only say so and end the process, which keeps a headless start honest about what is missing.
#include <string>

#include "plume/node.hpp"

namespace marrowby {

class MarrowbyServer : public plume::Node {
public:
    // Exit code of a server whose authoritative world can't be loaded.
    static constexpr int AUTHORITY_UNAVAILABLE_EXIT_CODE = 12;
    static constexpr const char* AUTHORITY_UNAVAILABLE_REASON =
        "Marrowby dedicated server cannot load the authoritative world implementation.";

    // Declares "server_boot_ready" and "server_boot_failed" (reason).
    MarrowbyServer();
    std::string class_name() const override { return "MarrowbyServer"; }

protected:
    // Emits exactly one of the two signals before it returns, then asks the tree to quit.
    void ready() override;
};

}  // namespace marrowby
