// libFuzzer target for what a client takes from the server: browser packets, reliable events,
// state packets, admission results and the game payloads the runtime handles, each decoded and
// dispatched as a client receives it, so any record gives a struct or a refusal, never a crash.
//
// The fuzz build makes it a libFuzzer program; the test build replays its corpus (see README).
#include "protocol_fuzz_common.hpp"

using namespace marrowby::protocol;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    protocol_fuzz::quiet_logs();
    uint8_t pick = 0;
    plume::Variant record;
    if (!protocol_fuzz::split(data, size, pick, record)) return 0;
    switch (pick % 5) {
        case 0:
            protocol_fuzz::check_family<BrowserServerPacket>(record);
            protocol_fuzz::dispatch_all<BrowserServerPacket>(record);
            break;
        case 1:
            protocol_fuzz::check_family<ServerEvent>(record);
            protocol_fuzz::dispatch_all<ServerEvent>(record);
            break;
        case 2: protocol_fuzz::check_record<StatePacket>(record); break;
        case 3: protocol_fuzz::check_record<AdmissionResult>(record); break;
        default:
            protocol_fuzz::check_family<GamePayloadIn>(record);
            protocol_fuzz::dispatch_all<GamePayloadIn>(record);
            break;
    }
    return 0;
}

#include "fuzz_replay.hpp"
