// libFuzzer target for the service's router: any method, path, headers and body must give a reply
// in the envelope (or a page or a file), never a crash. Input: method, path and header lines up to
// a blank line, then the body. One private in-memory database serves every input.
//
// The fuzz build makes it a libFuzzer program; the test build replays its corpus (see README).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "service_fuzz_common.hpp"

using namespace marrowby::service;

namespace {

struct FuzzService {
    ServiceContext context;
    std::unique_ptr<Router> router;
    FuzzService() {
        std::string error;
        context.config.data_dir = "/nonexistent-marrowby-fuzz";
        context.config.admin_token_hash = hash_secret("fuzz-admin-token-fuzz-admin-token");
        context.db = ServiceDb::open(":memory:", service_migrations(), error);
        if (!context.db) std::abort();
        context.now = [] { return int64_t(1700000000); };
        router = std::make_unique<Router>(context);
        register_all_families(*router);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FuzzService service;
    const ServiceRequest request = fuzz::request_of(std::string_view(reinterpret_cast<const char*>(data), size));
    fuzz::check_reply(service.router->dispatch(request));
    return 0;
}

#include "fuzz_replay.hpp"
