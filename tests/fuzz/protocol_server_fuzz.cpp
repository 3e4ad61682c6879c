// libFuzzer target for what the server takes from clients: browser packets, reliable events,
// movement input, admission requests and pings, each decoded and dispatched as the server node
// receives it, so a hostile client's record gives a struct or a counted refusal, never a crash.
//
// The fuzz build makes it a libFuzzer program; the test build replays its corpus (see README).
#include "protocol_fuzz_common.hpp"

using namespace marrowby::protocol;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    protocol_fuzz::quiet_logs();
    uint8_t pick = 0;
    plume::Variant record;
    if (!protocol_fuzz::split(data, size, pick, record)) return 0;
    switch (pick % 6) {
        case 0:
            protocol_fuzz::check_family<BrowserClientPacket>(record);
            protocol_fuzz::dispatch_all<BrowserClientPacket>(record);
            break;
        case 1:
            protocol_fuzz::check_family<ClientEvent>(record);
            protocol_fuzz::dispatch_all<ClientEvent>(record);
            break;
        case 2: protocol_fuzz::check_record<InputPacket>(record); break;
        case 3: protocol_fuzz::check_record<AdmissionPayload>(record); break;
        case 4: protocol_fuzz::check_record<PingRecord>(record); break;
        default:
            protocol_fuzz::check_family<BridgeMessage>(record);
            protocol_fuzz::dispatch_all<Action>(record);
            break;
    }
    return 0;
}

#include "fuzz_replay.hpp"
