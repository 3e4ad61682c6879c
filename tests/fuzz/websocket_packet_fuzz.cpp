// libFuzzer target for the browser listener's packet handling: any message a browser peer sends
// is judged, decoded and routed, and must give at most one signal, carrying a record, for a packet
// that decoded to a record with one of the four client types, and the owner's typed hand-off only
// beside the signal of an input or an event; never a crash.
//
// The fuzz build makes it a libFuzzer program; the test build replays its corpus (see README).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>

#include "plume/bytes_codec.hpp"
#include "server/marrowby_websocket_gateway.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::shared_ptr<marrowby::MarrowbyWebSocketGateway> gateway = [] {
        auto g = std::make_shared<marrowby::MarrowbyWebSocketGateway>();
        return g;
    }();
    static int heard = 0;
    static int handed = 0;
    static std::string handed_type;
    static bool connected = false;
    if (!connected) {
        connected = true;
        gateway->input_handler = [](int64_t peer_id, const marrowby::protocol::InputPacket&) {
            if (peer_id != 7) std::abort();
            ++handed;
            handed_type = "input";
        };
        gateway->event_handler = [](int64_t peer_id, const marrowby::protocol::BrowserEvent&) {
            if (peer_id != 7) std::abort();
            ++handed;
            handed_type = "reliable_event";
        };
        for (const char* name : {"admission_requested", "input_received", "reliable_event_received", "ping_received"}) {
            gateway->connect(name, [](const plume::Array& args) {
                if (args.size() != 2 || args[0].as_int() != 7 || !args[1].is_dictionary()) std::abort();
                ++heard;
            });
        }
    }
    heard = 0;
    handed = 0;
    handed_type.clear();
    const std::span<const uint8_t> input(data, size);
    gateway->_receive(7, input);
    if (heard > 1 || handed > heard) std::abort();
    if (heard == 1) {
        const plume::BytesDecodeResult r = plume::decode_bytes(input, 65536);
        if (!r.ok() || !r.value.is_dictionary()) std::abort();
        const std::string type = r.value.dict().get_string("type");
        if (type != "admission" && type != "input" && type != "reliable_event" && type != "ping") std::abort();
        if ((type == "input" || type == "reliable_event") != (handed == 1)) std::abort();
        if (handed == 1 && handed_type != type) std::abort();
    }
    return 0;
}

#include "fuzz_replay.hpp"
