// libFuzzer target for the lobby action id parser: any token and kind are judged without crashing,
// and a valid id rebuilt as session:kind:serial parses to the same session and serial.
//
// The fuzz build makes it a libFuzzer program; the test build replays its corpus (see README).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "kit/lobby_action_guard.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    // The first line names the expected kind, the rest is the token.
    const size_t line = input.find('\n');
    const std::string_view kind = line == std::string_view::npos ? std::string_view("ready") : input.substr(0, line);
    const std::string_view token = line == std::string_view::npos ? input : input.substr(line + 1);

    using corvane::CorvaneLobbyActionGuard;
    const plume::Dictionary parsed = CorvaneLobbyActionGuard::parse_action_id(token, kind);
    if (!parsed.get_bool("valid")) {
        if (parsed.get_bool("accepted")) std::abort();
        return 0;
    }
    if (parsed.get_bool("legacy")) return 0;
    const std::string session = parsed.get_string("session");
    const int64_t serial = parsed.get_int("serial");
    if (session.empty() || serial <= 0) std::abort();
    const std::string cleaned_kind = corvane::guard_token(kind, CorvaneLobbyActionGuard::KIND_MAX_CHARACTERS);
    const std::string rebuilt = session + ":" + cleaned_kind + ":" + std::to_string(serial);
    const plume::Dictionary again = CorvaneLobbyActionGuard::parse_action_id(rebuilt, kind);
    if (!again.get_bool("valid") || again.get_bool("legacy") || again.get_string("session") != session ||
        again.get_int("serial") != serial)
        std::abort();
    return 0;
}

#include "fuzz_replay.hpp"
