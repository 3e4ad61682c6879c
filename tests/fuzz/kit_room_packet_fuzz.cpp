// libFuzzer target for the room server's packet path: any bytes are judged as JSON text of a
// record, and a "state" or "action" value within the value limits still is after it is written
// out and read back, as the relay sends it on.
//
// The fuzz build makes it a libFuzzer program; the test build replays its corpus (see README).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "kit/room_server.hpp"
#include "plume/json.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > static_cast<size_t>(corvane::CorvaneRoomServer::MAX_PACKET_BYTES)) return 0;
    const std::optional<plume::Dictionary> packet =
        corvane::parse_room_packet(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!packet) return 0;
    const std::string type = packet->get_string("type");
    const plume::Variant& value = packet->get(type == "state" ? "state" : "action");
    if (!corvane::within_room_value_limits(value)) return 0;
    const std::optional<plume::Dictionary> again = corvane::parse_room_packet(plume::json_write(value));
    if (!again || !corvane::within_room_value_limits(plume::Variant(*again))) std::abort();
    return 0;
}

#include "fuzz_replay.hpp"
