// libFuzzer target for the service's router: any method, path, headers and body must give a reply
// in the envelope (or a page or a file), never a crash. Input: method, path and header lines up to
// a blank line, then the body. One private in-memory database serves every input.
//
// The fuzz build makes it a libFuzzer program; the test build replays its corpus (see README).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "plume/json.hpp"
#include "service/service_router.hpp"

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

std::string_view next_line(std::string_view& text) {
    const size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    return line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FuzzService service;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    ServiceRequest request;
    request.method = std::string(next_line(text));
    std::string_view target = next_line(text);
    const size_t q = target.find('?');
    request.path = std::string(target.substr(0, q));
    if (q != std::string_view::npos) {
        std::string_view query = target.substr(q + 1);
        while (!query.empty()) {
            const size_t amp = query.find('&');
            const std::string_view part = query.substr(0, amp);
            const size_t eq = part.find('=');
            if (eq != std::string_view::npos) request.query[std::string(part.substr(0, eq))] = part.substr(eq + 1);
            query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        }
    }
    for (std::string_view line = next_line(text); !line.empty(); line = next_line(text)) {
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
        request.headers.emplace_back(line.substr(0, colon), value);
    }
    request.body = std::string(text);
    request.from_loopback = true;

    const ServiceReply reply = service.router->dispatch(request);
    if (reply.status < 100 || reply.status > 599) std::abort();
    if (reply.content_type == "application/json") {
        // Every keyed reply is an object with a boolean "ok", and "error" when it is false.
        const plume::JsonParseResult parsed = plume::json_parse(reply.body);
        if (!parsed.ok || !parsed.value.is_dictionary()) std::abort();
        const plume::Dictionary record = parsed.value.as_dictionary();
        if (!record.get("ok", plume::Variant()).is_bool()) std::abort();
        if (!record.get("ok", false).as_bool() && !record.get("error", plume::Variant()).is_string()) std::abort();
    }
    return 0;
}

#include "fuzz_replay.hpp"
