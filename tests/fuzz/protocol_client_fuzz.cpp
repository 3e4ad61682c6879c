// libFuzzer target for what a client takes from the server: browser packets, reliable events,
// state packets, admission results and the game payloads the runtime handles, each decoded and
// dispatched as a client receives it, so any record gives a struct or a refusal, never a crash.
//
// The fuzz build makes it a libFuzzer program; the test build replays its corpus (see README).
#include "protocol_fuzz_common.hpp"

using namespace marrowby::protocol;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return protocol_fuzz::check_one_of(
        data, size,
        {protocol_fuzz::family<BrowserServerPacket>, protocol_fuzz::family<ServerEvent>,
         protocol_fuzz::check_record<StatePacket>, protocol_fuzz::check_record<AdmissionResult>,
         protocol_fuzz::family<GamePayloadIn>});
}

#include "fuzz_replay.hpp"
