#pragma once
// What the service's fuzz targets share: a request read from fuzz text (method line, target line
// with its query, header lines up to a blank line, then the body) and the check every reply must
// pass (a status, and a keyed reply that is an object with "ok", and "error" when it is false).
#include <cstdlib>
#include <string>
#include <string_view>

#include "plume/json.hpp"
#include "service/service_router.hpp"

namespace marrowby::service::fuzz {

inline std::string_view next_line(std::string_view& text) {
    const size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    return line;
}

inline ServiceRequest request_of(std::string_view text) {
    ServiceRequest request;
    request.method = std::string(next_line(text));
    const std::string_view target = next_line(text);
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
    request.remote_address = "127.0.0.1";
    return request;
}

inline void check_reply(const ServiceReply& reply) {
    if (reply.status < 100 || reply.status > 599) std::abort();
    if (reply.content_type != "application/json") return;
    const plume::JsonParseResult parsed = plume::json_parse(reply.body);
    if (!parsed.ok || !parsed.value.is_dictionary()) std::abort();
    const plume::Dictionary record = parsed.value.as_dictionary();
    if (!record.get("ok", plume::Variant()).is_bool()) std::abort();
    if (!record.get("ok", false).as_bool() && !record.get("error", plume::Variant()).is_string()) std::abort();
}

}  // namespace marrowby::service::fuzz
