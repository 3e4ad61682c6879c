#pragma once
// The dedicated server node. It opens the authority world's library from the resources folder
// (generated/libmarrowby_authority_runtime.so) the way the boot loader opens the bundle; a server
// without it cannot run a shift and says so. The listeners are not part of the build yet, so even
// with the world at hand the start ends the process, which keeps a headless start honest about
// what is missing.
#include <string>

#include "plume/node.hpp"
#include "plume/versioned_library.hpp"
#include "server/authority/authority_interface.hpp"

namespace marrowby {

class MarrowbyServer : public plume::Node {
public:
    // Exit code of a server whose authoritative world can't be loaded.
    static constexpr int AUTHORITY_UNAVAILABLE_EXIT_CODE = 12;
    static constexpr const char* AUTHORITY_UNAVAILABLE_REASON =
        "Marrowby dedicated server cannot load the authoritative world implementation.";
    static constexpr const char* LISTENER_UNAVAILABLE_REASON =
        "Marrowby dedicated server has no native listener in this build.";

    // Declares "server_boot_ready" and "server_boot_failed" (reason).
    MarrowbyServer();
    std::string class_name() const override { return "MarrowbyServer"; }

    // The library's entry once ready() opened it; null when it could not.
    const MarrowbyAuthorityEntry* authority_entry() const { return authority_entry_; }

protected:
    // Emits exactly one of the two signals before it returns, then asks the tree to quit.
    void ready() override;

private:
    void fail(const std::string& reason);

    const MarrowbyAuthorityEntry* authority_entry_ = nullptr;
};

}  // namespace marrowby
